#pragma once
// JSON documents for tree-shaped files (the profile, settings), held as
// nlohmann::json. Only this header pulls in nlohmann; the pull reader and the
// writer do not.
//
// Documents are parsed with the strict pull reader, so they obey exactly the
// same rules, nesting limit and error texts (with line and column) as files
// read straight into records. Numbers keep the reader's three kinds:
// non-negative integers become number_unsigned, negative integers
// number_integer, everything else ("1.0", "1e2", "-0", integers beyond 64
// bits) number_float. When an object repeats a key, the later value replaces
// the earlier one.

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>

#include "whorl/json_reader.hpp"
#include "whorl/json_writer.hpp"

namespace whorl::json {

using Document = nlohmann::json;

// Object members come out in ascending byte order of their keys: the object
// is a std::map<std::string, ...> compared with std::less<>, and
// std::char_traits<char> compares strings as unsigned char, i.e. byte by byte
// (so "Z" < "a" < "\xC3\xA9"), whatever the order in the file.
static_assert(std::is_same_v<Document::object_comparator_t, std::less<>>);
static_assert(std::is_same_v<Document::object_t,
                             std::map<std::string, Document, std::less<>,
                                      std::allocator<std::pair<const std::string, Document>>>>);

// Parses a whole document; trailing text after the top-level value fails.
Result<Document> parse_document(std::string_view text);

// Calls `f(const std::string& key, const Document& value)` for each member of
// `object` in ascending byte order of the keys. `object` must be an object.
template <class F>
void for_each_member(const Document& object, F&& f) {
    for (const auto& [key, value] : object.get_ref<const Document::object_t&>()) f(key, value);
}


}  // namespace whorl::json
