#pragma once
// Strict reading of the prepared JSON files (monster blueprints, root motion,
// head heights): small combinators over the pull reader that read a value of
// an exact kind or fail with the reader's error, positioned at line and
// column.
//
// Records are accepted in two forms: an object keyed by field name (unknown
// keys skipped, a key given twice is an error) or an array of the field values
// in declared order (trailing fields may be left out; extra elements fail).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "whorl/json_reader.hpp"

namespace gs_sim::prepared {

using Reader = whorl::json::Reader;
template <class T>
using Res = whorl::json::Result<T>;
using Fail = std::unexpected<whorl::json::Error>;

// Passes on a failure: `GS_TRY(r.begin_array());`
#define GS_TRY(expr)                                                                  \
    do {                                                                              \
        if (auto gs_try_ = (expr); !gs_try_) return Fail(std::move(gs_try_).error()); \
    } while (false)

Res<std::string> text(Reader& r);
Res<bool> flag(Reader& r);
// Any JSON number, read as a 64-bit float.
Res<double> wide(Reader& r);
// Any JSON number, read as a 64-bit float and stored as a 32-bit one.
Res<float> number(Reader& r);

// `null` reads as nothing; anything else through `read`.
template <class T, class F>
Res<std::optional<T>> nullable(Reader& r, F&& read) {
    auto kind = r.peek();
    if (!kind) return Fail(std::move(kind).error());
    if (*kind == whorl::json::Kind::Null) {
        GS_TRY(r.read_null());
        return std::optional<T>{};
    }
    auto v = read(r);
    if (!v) return Fail(std::move(v).error());
    return std::optional<T>{std::move(*v)};
}

template <class T, class F>
Res<std::vector<T>> list(Reader& r, F&& read) {
    std::vector<T> out;
    GS_TRY(r.begin_array());
    for (;;) {
        auto more = r.next_element();
        if (!more) return Fail(std::move(more).error());
        if (!*more) break;
        auto v = read(r);
        if (!v) return Fail(std::move(v).error());
        out.push_back(std::move(*v));
    }
    return out;
}

// An array of exactly two elements.
template <class A, class B, class FA, class FB>
Res<std::pair<A, B>> pair(Reader& r, FA&& read_a, FB&& read_b) {
    const std::size_t at = r.offset();
    GS_TRY(r.begin_array());
    auto more = r.next_element();
    if (!more) return Fail(std::move(more).error());
    if (!*more) return Fail(r.error_at(at, "invalid length 0, expected a pair"));
    auto a = read_a(r);
    if (!a) return Fail(std::move(a).error());
    more = r.next_element();
    if (!more) return Fail(std::move(more).error());
    if (!*more) return Fail(r.error_at(at, "invalid length 1, expected a pair"));
    auto b = read_b(r);
    if (!b) return Fail(std::move(b).error());
    more = r.next_element();
    if (!more) return Fail(std::move(more).error());
    if (*more) return Fail(r.error_at(at, "invalid length, expected a pair"));
    return std::pair<A, B>{std::move(*a), std::move(*b)};
}

struct Field {
    std::string_view key;
    std::function<Res<void>(Reader&)> read;
};

// Reads one record by its field table. `present` gets one flag per field.
Res<void> record(Reader& r, std::span<const Field> fields, std::vector<bool>& present);

// A top-level object whose members are records; a repeated member replaces the
// earlier one. Only whitespace may follow.
template <class T, class F>
Res<std::map<std::string, T, std::less<>>> table(std::string_view bytes, F&& read_value) {
    Reader r{bytes};
    std::map<std::string, T, std::less<>> out;
    GS_TRY(r.begin_object());
    for (;;) {
        auto key = r.next_key();
        if (!key) return Fail(std::move(key).error());
        if (!*key) break;
        std::string name(**key);
        auto v = read_value(r);
        if (!v) return Fail(std::move(v).error());
        out.insert_or_assign(std::move(name), std::move(*v));
    }
    GS_TRY(r.finish());
    return out;
}

}  // namespace gs_sim::prepared
