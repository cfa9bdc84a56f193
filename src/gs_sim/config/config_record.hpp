#pragma once
// Configuration records: one declaration gives a record's struct, its field
// list, its key matcher, its reader, its writer and its expected-type text.
//
// Declaring a record:
//
//   #define GS_D_ITEM_OFFSET_FIELDS(F)      (one F per line, each line but
//     F(std::int32_t, type_id)              the last ending in a backslash)
//     F(std::int32_t, count)
//     F(config::I64OrText, expire_offset)
//   GS_CONFIG_RECORD(DItemOffset, d_item_offset, GS_D_ITEM_OFFSET_FIELDS)
//
// at namespace scope (inside namespace gs_sim, where `config::` names this
// header's namespace; not in an unnamed namespace, where the parts of the
// record's code that a unit does not call would be warned about). Each
// F(Type, member) is one field, in declaration order: the member `member` of
// the struct, whose JSON key is the member's name spelled exactly
// (misspellings of the data included). A key that cannot be a C++ name gets
// it as a third argument: F(std::int32_t, class_id, "class").
// This gives:
//
//   struct DItemOffset { std::int32_t type_id{}; std::int32_t count{};
//                        std::int64_t expire_offset{}; ... operator== };
//                        (== compares every field, compiled in the unit)
//   std::size_t d_item_offset_match_field(std::string_view key);  // index, or 3
//   whorl::json::Result<DItemOffset> read_d_item_offset(whorl::json::Reader&);
//   void write_d_item_offset(whorl::json::Writer&, const DItemOffset&);
//   config::schema_of<DItemOffset>(): name, "struct DItemOffset", keys
//
// The record's code (the readers and writers of its fields) is compiled once,
// in the record's own unit: the .cpp of the header that declares it holds
//
//   GS_CONFIG_RECORD_CODE(DItemOffset)
//
// once per record, at the same namespace scope. Every other unit that includes
// the header sees only declarations (an `extern template` of the record's
// code), so including many record headers costs their parsing only.
//
// GS_CONFIG_RECORD_LENIENT declares a record whose reader skips keys it does
// not have instead of failing on them (the blueprint records and the profile).
// GS_CONFIG_RECORD_ALL_REQUIRED, for the cache's root record, also skips
// unknown keys but needs every field: after the object, the first absent
// field in declaration order fails ("missing field `k`"); an array of i < N
// elements fails ("invalid length i, expected struct Name with N elements").
// GS_CONFIG_RECORD_PREPARED, for the records of the prepared data files
// (monster blueprints, root motion, head heights), skips unknown keys like a
// lenient record, and an array with more elements than the record has fields
// fails by its length ("invalid length 5, expected fewer elements in array")
// instead of with "trailing characters".
//
// A single field is required when its type is wrapped: F(config::Required<
// std::vector<float>>, t). Its absent key fails the object form as above, and
// an array too short to reach the last required field fails the array form.
//
// A record may check its fields together once it has been read whole: declare
//   std::string config_record_check(const Name&);   // empty when fine
// in the record's namespace before the record (a forward declaration of the
// struct is enough); a non-empty text fails the read, positioned at the
// record's first byte.
//
// Field types: bool; the integer types; float, double; std::string; the data
// enums (config_enums.hpp); config::I64OrText and config::U64OrText (64-bit
// integers the data writes as numbers or as decimal text; the member is a
// plain std::int64_t / std::uint64_t); other records; std::vector<T> and
// std::optional<T> of any of these; pairs, tuples and maps keyed by text
// (config_containers.hpp, included by the records that use them). Every
// member starts value-initialised, which is also its value when its key is
// absent: 0, false, empty, none, the enum's constant numbered 0.
//
// Reading rules (the same generic reader serves every record):
// - the value is an object by keys or an array by field position; anything
//   else fails with "invalid type: <found>, expected struct <Name>";
// - object: keys matched exactly, byte for byte after unescaping; an unknown
//   key fails ("unknown field `k`, expected one of `a`, `b`") before its
//   value is looked at, or is skipped in a lenient record (any number of
//   times); a key given twice fails ("duplicate field `k`") before the second
//   value is read, even when both are equal; absent keys keep their default;
// - array: element i is field i; a short array leaves the rest at their
//   defaults; an element past the last field fails ("trailing characters",
//   or by the array's length in a prepared record);
// - the reader's nesting limit counts every object and array.
// The first failure ends the whole read; nothing partial is handed back.
//
// Every declared record is also entered in a registry (registered_records())
// so that tests can check all of them at once; a record is registered by any
// program that includes its header.
//
// Each field type also makes plausible sample values of itself (Codec<T>::
// sample), so that synthetic data for tests and benchmarks can be made from
// the declarations alone: every number non-zero and within its type, every
// text non-empty, every enum a named constant, every optional value present
// and every list, map and nested record filled, down to a nesting limit.
#include <algorithm>
#include <array>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "gs_sim/config/config_enums.hpp"
#include "whorl/json_reader.hpp"
#include "whorl/json_writer.hpp"

namespace gs_sim {

// 64-bit integers that the data gives as a JSON integer or as a JSON string of
// decimal digits with an optional sign ("42", "+42", "-7", "0042"; no blanks,
// no point, no exponent).
whorl::json::Result<std::int64_t> config_read_i64_number_or_string(whorl::json::Reader& r);
// The same for unsigned values; a leading '-' in the text is an invalid digit.
whorl::json::Result<std::uint64_t> config_read_u64_number_or_string(whorl::json::Reader& r);
// The decimal digits of `v` ("-7", "0"), as such values are written back.
std::string config_write_i64_as_string(std::int64_t v);

// The plain field readers: a flag, a 32-bit integer, a text (escapes
// resolved, a copy of its own), by the JSON reader's rules and with its
// failure texts ("invalid type: string \"1\", expected i32", ...).
[[gnu::always_inline]] inline whorl::json::Result<bool> config_read_bool(whorl::json::Reader& r) {
    return r.read_bool();
}
[[gnu::always_inline]] inline whorl::json::Result<std::int32_t> config_read_i32(
    whorl::json::Reader& r) {
    return r.read_i32();
}
[[gnu::always_inline]] inline whorl::json::Result<std::uint32_t> config_read_u32(
    whorl::json::Reader& r) {
    return r.read_u32();
}
[[gnu::always_inline]] inline whorl::json::Result<std::string> config_read_string(
    whorl::json::Reader& r) {
    auto s = r.read_string();
    if (!s) [[unlikely]]
        return std::unexpected(std::move(s).error());
    return std::string(s->data(), s->size());
}

namespace config {

using whorl::json::Reader;
using whorl::json::Result;
using whorl::json::Writer;

// Field types whose member is a plain integer but whose JSON may be text.
struct I64OrText {};
struct U64OrText {};

// How 32-bit float members are written: with the fewest digits that read back
// as the same float (files), or widened exactly to a double (0.1f as
// 0.10000000149011612), for value trees that compare numbers as doubles.
enum class FloatForm : std::uint8_t { Shortest, Widened };

// Where a sample value is made: its seed (which varies the value), its
// nesting depth, and how many elements its lists get (the same for every list
// of one record, so that parallel lists match).
struct SampleAt {
    std::uint64_t seed = 0;
    std::uint32_t depth = 0;
    std::uint32_t length = 1;
};
// Records nested deeper than this get empty lists and absent optional values,
// so that a record that holds itself still ends.
inline constexpr std::uint32_t kMaxSampleDepth = 6;

// The field types the record reader reads in place (see FieldDesc); every
// other type is read through its field's `read`.
enum class FieldKind : std::uint8_t {
    Other,
    Bool,
    I8,
    I16,
    I32,
    I64,
    U8,
    U16,
    U32,
    U64,
    F32,
    F64,
    Text,
    I64OrText,
    U64OrText,
};

struct FieldDesc {
    std::string_view key;
    Result<void> (*read)(Reader& r, void* record);
    void (*write)(Writer& w, const void* record, FloatForm floats);
    // Its key must be given (config::Required<T>).
    bool required = false;
    // Sets the field to a sample value of its type.
    void (*sample)(void* record, const SampleAt& at) = nullptr;
    // An optional field, for which `null` means none: a record is read into a
    // value-initialised one, so the record reader takes a null itself and
    // leaves the field as it is, without a call through `read`.
    bool nullable = false;
    // For the plain scalar fields (FieldKind), the kind and the member's byte
    // offset in the record: the record reader reads those in place, with no
    // call through `read` (which does the same for any other caller).
    FieldKind kind = FieldKind::Other;
    std::uint32_t offset = 0;
};

enum class UnknownKeys : std::uint8_t { Fail, Skip };
// Whether every field must be given (the cache's root record) or absent ones
// keep their defaults (every other record; single fields may still be
// required).
enum class Absent : std::uint8_t { Default, Fail };
// How an array form with more elements than there are fields (or tuple
// members) fails: "trailing characters" where the extra element begins (the
// configuration records), or "invalid length N, expected fewer elements in
// array" naming the array's whole length (the prepared data files).
enum class ExtraElements : std::uint8_t { TrailingCharacters, InvalidLength };

// Keys up to this length are bucketed by their exact length; longer keys
// share one bucket (and are compared whole, length included).
inline constexpr std::size_t kMaxBucketedKeyLength = 96;
inline constexpr std::size_t kMaxFields = 256;

// The pretty text of a record's members as the writer lays them out, made
// the first time an object of the record is met at an indentation (see
// read_record).
// - Null members: member i's line, `,\n` + the indentation + `"key": null`,
//   runs from text[ends[i]] to text[ends[i + 1]]; a field that cannot be
//   null has an empty line. run_end[i] is the first field from i on that
//   cannot.
// - Keys: member i's line up to its value, `,\n` + the indentation +
//   `"key": `, is the first key_length[i] bytes of its slot of
//   whorl::json::Reader::kKeyLineSlot bytes in keys; 0 for a line too long
//   for its slot.
struct MemberLines {
    std::string text;
    std::vector<std::uint32_t> ends;
    std::vector<std::uint16_t> run_end;
    std::string keys;
    std::vector<std::uint8_t> key_length;
};
// One MemberLines for each indentation the reader guesses (0 to 15 spaces),
// shared by every reader of the record's type on any thread.
struct MemberLinesByIndent {
    static constexpr std::size_t kIndents = 16;
    std::atomic<const MemberLines*> by_indent[kIndents] = {};
};

struct RecordSchema {
    std::string_view name;      // "DItemOffset"
    std::string_view expected;  // "struct DItemOffset"
    UnknownKeys unknown;
    Absent absent;
    std::span<const FieldDesc> fields;  // declaration order
    // Field positions grouped by key length: the keys of length L are
    // by_length[length_start[L] .. length_start[L + 1]).
    std::span<const std::uint16_t> by_length;
    std::span<const std::uint16_t> length_start;
    ExtraElements extra = ExtraElements::TrailingCharacters;
    // The array form needs at least this many elements: one past the last
    // required field (0 when none is).
    std::uint16_t min_elements = 0;
    // The lines of its members, by indentation.
    MemberLinesByIndent* member_lines = nullptr;

    std::size_t size() const noexcept { return fields.size(); }
};

template <std::size_t N>
struct KeyIndex {
    std::array<std::uint16_t, N> by_length{};
    std::array<std::uint16_t, kMaxBucketedKeyLength + 3> length_start{};
};

constexpr std::size_t key_bucket(std::size_t length) noexcept {
    return length <= kMaxBucketedKeyLength ? length : kMaxBucketedKeyLength + 1;
}

// Built at compile time for each record; a key listed twice, or one that JSON
// text must escape, stops the build.
template <std::size_t N>
consteval KeyIndex<N> make_key_index(const FieldDesc (&fields)[N]) {
    static_assert(N <= kMaxFields, "too many fields for one record");
    KeyIndex<N> index;
    std::array<std::size_t, kMaxBucketedKeyLength + 2> count{};
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (fields[j].key == fields[i].key) throw "a record lists the same key twice";
        }
        // The reader compares an expected key in place (Reader::next_key_is),
        // which holds for keys written without escapes only.
        for (const char c : fields[i].key) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || b >= 0x80 || c == '"' || c == '\\') throw "a key that needs escaping";
        }
        ++count[key_bucket(fields[i].key.size())];
    }
    std::size_t at = 0;
    for (std::size_t b = 0; b < count.size(); ++b) {
        index.length_start[b] = static_cast<std::uint16_t>(at);
        at += count[b];
    }
    index.length_start[count.size()] = static_cast<std::uint16_t>(at);
    std::array<std::size_t, kMaxBucketedKeyLength + 2> fill{};
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t b = key_bucket(fields[i].key.size());
        index.by_length[index.length_start[b] + fill[b]++] = static_cast<std::uint16_t>(i);
    }
    return index;
}

template <std::size_t N>
consteval std::uint16_t min_array_elements(const FieldDesc (&fields)[N], Absent absent) {
    if (absent == Absent::Fail) return static_cast<std::uint16_t>(N);
    std::size_t n = 0;
    for (std::size_t i = 0; i < N; ++i) {
        if (fields[i].required) n = i + 1;
    }
    return static_cast<std::uint16_t>(n);
}

// The position of the field whose key is exactly `key`, or schema.size() for
// any other key. Allocates nothing.
std::size_t match_field(const RecordSchema& schema, std::string_view key) noexcept;

// The generic record reader and writer behind every read_<record> and
// write_<record>; `record` points to a value-initialised record of the schema.
Result<void> read_record(Reader& r, const RecordSchema& schema, void* record);
void write_record(Writer& w, const RecordSchema& schema, const void* record, FloatForm floats);
// Sets every field of `record` to a sample value (see Codec<T>::sample).
void sample_record(const RecordSchema& schema, void* record, const SampleAt& at);

// The sample of element or member `i` of a value sampled at `at`, and the
// sample values of the scalar types, varied by the seed: integers from 1 to
// the type's range (a signed one sometimes -1, as the data writes "none"),
// numbers with a fractional part, texts in the shapes the data uses (names,
// asset paths, free text with a non-ASCII letter and a quote).
SampleAt sample_child(const SampleAt& at, std::size_t i) noexcept;
std::int64_t sample_integer(std::uint64_t seed, std::int64_t min, std::int64_t max) noexcept;
double sample_real(std::uint64_t seed) noexcept;
std::string sample_text(std::uint64_t seed);

// "unknown field `k`, expected one of `a`, `b`, `c`" ("expected `a`" for one
// key, "`a` or `b`" for two).
std::string unknown_field_message(const RecordSchema& schema, std::string_view key);

// The end of an array of fixed length whose extra elements fail as "trailing
// characters": `]` ends it; `,` then `]` is a trailing comma; `,` then
// anything else (end of text included), or any other character, is trailing
// characters; the end of the text is "EOF while parsing a list".
Result<void> close_fixed_array(Reader& r);
// Closes an array form of which `count` elements have been read, all it may
// hold: as close_fixed_array for TrailingCharacters; for InvalidLength a
// further element fails by the array's length once the rest has been skipped
// and counted ("," before "]" is still a trailing comma).
Result<void> end_fixed_array(Reader& r, std::size_t count, ExtraElements extra);

template <class T>
concept Record = requires(const T* p) {
    { config_record_schema(p) } -> std::same_as<const RecordSchema&>;
};

template <Record T>
const RecordSchema& schema_of() noexcept {
    return config_record_schema(static_cast<const T*>(nullptr));
}

// A record with a check of its own (see the top of this file).
template <class T>
concept CheckedRecord = Record<T> && requires(const T& v) {
    { config_record_check(v) } -> std::convertible_to<std::string>;
};

// ---------------------------------------------------------------------------
// Value codecs: how each field type is held, read and written.

template <class T>
struct Codec {
    using value_type = T;
    static Result<void> read(Reader& r, T& out);
    static void write(Writer& w, const T& v, FloatForm floats);
    static void sample(T& out, const SampleAt& at);
};

template <class T>
using value_type_t = typename Codec<T>::value_type;

// A field whose key must be given; held and read as a T.
template <class T>
struct Required {};

template <class T>
struct Codec<Required<T>> {
    using value_type = value_type_t<T>;
    static Result<void> read(Reader& r, value_type& out) { return Codec<T>::read(r, out); }
    static void write(Writer& w, const value_type& v, FloatForm floats) {
        Codec<T>::write(w, v, floats);
    }
    static void sample(value_type& out, const SampleAt& at) { Codec<T>::sample(out, at); }
};

template <class T>
inline constexpr bool kRequired = false;
template <class T>
inline constexpr bool kRequired<Required<T>> = true;

template <class T>
inline constexpr bool kHoldsOptional = false;
template <class T>
inline constexpr bool kHoldsOptional<std::optional<T>> = true;

template <class T>
inline constexpr FieldKind kFieldKind = FieldKind::Other;
template <class T>
inline constexpr FieldKind kFieldKind<Required<T>> = kFieldKind<T>;
template <>
inline constexpr FieldKind kFieldKind<bool> = FieldKind::Bool;
template <>
inline constexpr FieldKind kFieldKind<std::int8_t> = FieldKind::I8;
template <>
inline constexpr FieldKind kFieldKind<std::int16_t> = FieldKind::I16;
template <>
inline constexpr FieldKind kFieldKind<std::int32_t> = FieldKind::I32;
template <>
inline constexpr FieldKind kFieldKind<std::int64_t> = FieldKind::I64;
template <>
inline constexpr FieldKind kFieldKind<std::uint8_t> = FieldKind::U8;
template <>
inline constexpr FieldKind kFieldKind<std::uint16_t> = FieldKind::U16;
template <>
inline constexpr FieldKind kFieldKind<std::uint32_t> = FieldKind::U32;
template <>
inline constexpr FieldKind kFieldKind<std::uint64_t> = FieldKind::U64;
template <>
inline constexpr FieldKind kFieldKind<float> = FieldKind::F32;
template <>
inline constexpr FieldKind kFieldKind<double> = FieldKind::F64;
template <>
inline constexpr FieldKind kFieldKind<std::string> = FieldKind::Text;
template <>
inline constexpr FieldKind kFieldKind<I64OrText> = FieldKind::I64OrText;
template <>
inline constexpr FieldKind kFieldKind<U64OrText> = FieldKind::U64OrText;

template <>
struct Codec<I64OrText> {
    using value_type = std::int64_t;
    static Result<void> read(Reader& r, std::int64_t& out) {
        // Mostly a few digits as text: up to seven fit any range.
        if (std::uint64_t digits = 0; r.take_digit_text(digits)) {
            out = static_cast<std::int64_t>(digits);
            return {};
        }
        auto v = config_read_i64_number_or_string(r);
        if (!v) return std::unexpected(std::move(v).error());
        out = *v;
        return {};
    }
    static void write(Writer& w, std::int64_t v, FloatForm) {
        w.value(config_write_i64_as_string(v));
    }
    static void sample(std::int64_t& out, const SampleAt& at) {
        out = sample_integer(at.seed, -1, 100000);
    }
};

template <>
struct Codec<U64OrText> {
    using value_type = std::uint64_t;
    static Result<void> read(Reader& r, std::uint64_t& out) {
        if (r.take_digit_text(out)) return {};
        auto v = config_read_u64_number_or_string(r);
        if (!v) return std::unexpected(std::move(v).error());
        out = *v;
        return {};
    }
    static void write(Writer& w, std::uint64_t v, FloatForm);
    static void sample(std::uint64_t& out, const SampleAt& at) {
        out = static_cast<std::uint64_t>(sample_integer(at.seed, 1, 100000));
    }
};

// The code of a declared record: Name##ConfigCode_<void> (see the macros),
// compiled in the record's own unit. Lists of a record are read, written and
// sampled there too, so that a unit holding many lists of records (the
// root record's) only calls them.
template <class T>
concept HasRecordCode = requires {
    config_record_code(static_cast<const T*>(nullptr));
};
template <class T>
using RecordCode =
    std::remove_pointer_t<decltype(config_record_code(static_cast<const T*>(nullptr)))>;

// The generic readers of a list of T (`read_vec`: a JSON array, never null,
// elements in file order) and of an optional T (`read_option`: null is none,
// anything else a T), one instance per element type; `out` starts empty.
template <class T>
Result<void> read_vec(Reader& r, std::vector<value_type_t<T>>& out);
template <class T>
Result<void> read_option(Reader& r, std::optional<value_type_t<T>>& out);

// A list: a JSON array (never null), elements in file order.
template <class T>
struct ListCodec {
    using value_type = std::vector<value_type_t<T>>;
    // The data's lists hold one to a few elements: room for this many is
    // taken with the first, so that such a list is allocated once instead of
    // growing one, two, four. Large elements start with room for one, which
    // costs no more than growing would.
    static constexpr std::size_t kFirstCapacity =
        sizeof(value_type_t<T>) <= 64 ? 4 : sizeof(value_type_t<T>) <= 512 ? 2 : 1;
    // Growing moves every element, member by member for a record. Large
    // records (the attribute rows of a few kilobytes) therefore grow four
    // times at a time: forty rows are moved 21 times instead of 63, for at
    // most three times the room the rows need. Others double, as a vector
    // would on its own.
    static constexpr std::size_t kGrowth = sizeof(value_type_t<T>) > 512 ? 4 : 2;
    static Result<void> read(Reader& r, value_type& out) { return read_vec<T>(r, out); }
    static void write(Writer& w, const value_type& v, FloatForm floats) {
        w.begin_array();
        for (const auto& e : v) Codec<T>::write(w, e, floats);
        w.end_array();
    }
    static void sample(value_type& out, const SampleAt& at) {
        out.clear();
        if (at.depth > kMaxSampleDepth) return;
        for (std::size_t i = 0; i < at.length; ++i) {
            Codec<T>::sample(out.emplace_back(), sample_child(at, i));
        }
    }
};

template <class T>
struct Codec<std::vector<T>> {
    using value_type = std::vector<value_type_t<T>>;
    static Result<void> read(Reader& r, value_type& out) {
        if constexpr (HasRecordCode<T>) {
            return RecordCode<T>::read_list(r, out);
        } else {
            return ListCodec<T>::read(r, out);
        }
    }
    static void write(Writer& w, const value_type& v, FloatForm floats) {
        if constexpr (HasRecordCode<T>) {
            RecordCode<T>::write_list(w, v, floats);
        } else {
            ListCodec<T>::write(w, v, floats);
        }
    }
    static void sample(value_type& out, const SampleAt& at) {
        if constexpr (HasRecordCode<T>) {
            RecordCode<T>::sample_list(out, at);
        } else {
            ListCodec<T>::sample(out, at);
        }
    }
};

// An optional value: the literal null gives none (a word starting with n that
// is not null fails); anything else is read as a T and is present.
template <class T>
struct Codec<std::optional<T>> {
    using value_type = std::optional<value_type_t<T>>;
    static Result<void> read(Reader& r, value_type& out) { return read_option<T>(r, out); }
    static void write(Writer& w, const value_type& v, FloatForm floats) {
        if (v) {
            Codec<T>::write(w, *v, floats);
        } else {
            w.null();
        }
    }
    static void sample(value_type& out, const SampleAt& at) {
        out.reset();
        if (at.depth > kMaxSampleDepth) return;
        Codec<T>::sample(out.emplace(), at);
    }
};

template <class T>
Result<void> read_vec(Reader& r, std::vector<value_type_t<T>>& out) {
    if (auto ok = r.begin_array(); !ok) return ok;
    for (;;) {
        auto more = r.next_element();
        if (!more) return std::unexpected(std::move(more).error());
        if (!*more) return {};
        if (out.size() == out.capacity()) [[unlikely]]
            out.reserve(out.capacity() == 0 ? ListCodec<T>::kFirstCapacity
                                            : out.capacity() * ListCodec<T>::kGrowth);
        if (auto ok = Codec<T>::read(r, out.emplace_back()); !ok) return ok;
    }
}

template <class T>
Result<void> read_option(Reader& r, std::optional<value_type_t<T>>& out) {
    auto kind = r.peek();
    if (!kind) return std::unexpected(std::move(kind).error());
    if (*kind == whorl::json::Kind::Null) {
        out.reset();
        return r.read_null();
    }
    return Codec<T>::read(r, out.emplace());
}

template <class T>
inline constexpr bool kUnsupportedFieldType = false;

// The reader's call for a plain number or a boolean, as its codec and the
// record reader's in-place path both read it.
template <class T>
[[gnu::always_inline]] inline auto read_plain_scalar(Reader& r) {
    if constexpr (std::is_same_v<T, bool>) {
        return config_read_bool(r);
    } else if constexpr (std::is_same_v<T, std::int8_t>) {
        return r.read_i8();
    } else if constexpr (std::is_same_v<T, std::int16_t>) {
        return r.read_i16();
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return config_read_i32(r);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return r.read_i64();
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        return r.read_u8();
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        return r.read_u16();
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return config_read_u32(r);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return r.read_u64();
    } else if constexpr (std::is_same_v<T, float>) {
        return r.read_f32();
    } else {
        static_assert(std::is_same_v<T, double>);
        return r.read_f64();
    }
}

template <class T>
Result<void> Codec<T>::read(Reader& r, T& out) {
    auto store = [&out](auto result) -> Result<void> {
        if (!result) return std::unexpected(std::move(result).error());
        out = static_cast<T>(*result);
        return {};
    };
    if constexpr (std::is_arithmetic_v<T>) {
        return store(read_plain_scalar<T>(r));
    } else if constexpr (std::is_same_v<T, std::string>) {
        auto s = config_read_string(r);
        if (!s) return std::unexpected(std::move(s).error());
        out = std::move(*s);
        return {};
    } else if constexpr (DataEnumType<T>) {
        // The enum's own reader (read_en_item_rarity, ...), found by its type.
        return store(config_read_enum_field(static_cast<const T*>(nullptr), r));
    } else if constexpr (CheckedRecord<T>) {
        auto kind = r.peek();
        if (!kind) return std::unexpected(std::move(kind).error());
        const std::size_t at = r.offset();
        if (auto ok = read_record(r, schema_of<T>(), &out); !ok) return ok;
        const std::string problem = config_record_check(std::as_const(out));
        if (!problem.empty()) return std::unexpected(r.error_at(at, problem));
        return {};
    } else if constexpr (Record<T>) {
        return read_record(r, schema_of<T>(), &out);
    } else {
        static_assert(kUnsupportedFieldType<T>, "no reader for this field type");
    }
}

template <class T>
void Codec<T>::write(Writer& w, const T& v, FloatForm floats) {
    if constexpr (std::is_same_v<T, float>) {
        if (floats == FloatForm::Widened) {
            w.value(static_cast<double>(v));
        } else {
            w.value(v);
        }
    } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
        w.value(v);
    } else if constexpr (DataEnumType<T>) {
        write_enum(w, v);
    } else if constexpr (Record<T>) {
        write_record(w, schema_of<T>(), &v, floats);
    } else {
        static_assert(kUnsupportedFieldType<T>, "no writer for this field type");
    }
}

template <class T>
void Codec<T>::sample(T& out, const SampleAt& at) {
    if constexpr (std::is_same_v<T, bool>) {
        // Mostly true, so that a record of flags is rarely all defaults.
        out = at.seed % 3 != 2;
    } else if constexpr (std::is_integral_v<T>) {
        using Limits = std::numeric_limits<T>;
        // Up to 13 digits for the 64-bit types (times, large ids).
        constexpr std::int64_t max = static_cast<std::int64_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(Limits::max()), 9999999999999));
        out = static_cast<T>(sample_integer(at.seed, Limits::is_signed ? -1 : 1, max));
    } else if constexpr (std::is_floating_point_v<T>) {
        out = static_cast<T>(sample_real(at.seed));
    } else if constexpr (std::is_same_v<T, std::string>) {
        out = sample_text(at.seed);
    } else if constexpr (DataEnumType<T>) {
        // Past the first constant (often a "none") where there is another.
        const std::size_t kind = T::kCount > 1 ? 1 + at.seed % (T::kCount - 1) : 0;
        out = T::from_number(T::kNumbers[kind]);
    } else if constexpr (Record<T>) {
        sample_record(schema_of<T>(), &out, at);
    } else {
        static_assert(kUnsupportedFieldType<T>, "no sample for this field type");
    }
}

// ---------------------------------------------------------------------------
// Entry points

// Reads one value of type T (a record, list, optional, enum or scalar) at the
// reader's position.
template <class T>
Result<value_type_t<T>> read(Reader& r) {
    value_type_t<T> value{};
    if (auto ok = Codec<T>::read(r, value); !ok) return std::unexpected(std::move(ok).error());
    return value;
}

// Reads a whole document holding one value of type T; only whitespace may follow.
template <class T>
Result<value_type_t<T>> read_text(std::string_view text) {
    Reader r{text};
    auto value = read<T>(r);
    if (!value) return value;
    if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok).error());
    return value;
}

template <class T>
void write(Writer& w, const value_type_t<T>& v, FloatForm floats = FloatForm::Shortest) {
    Codec<T>::write(w, v, floats);
}

// ---------------------------------------------------------------------------
// Registry of declared records

struct RegisteredRecord {
    const RecordSchema* schema;
    std::size_t (*match_field)(std::string_view key) noexcept;
    // Reads `text` as one whole record and tells whether it equals the record
    // with every field at its default.
    Result<bool> (*reads_as_default)(std::string_view text);
    // Writes the record with every field at its default.
    void (*write_default)(Writer& w);
    // Writes a sample of the record (Codec<T>::sample) made from `seed`.
    void (*write_sample)(Writer& w, std::uint64_t seed);
    // Reads `text` as one whole record and writes it back, compact.
    Result<std::string> (*rewrite)(std::string_view text);
    // The record checks its fields together (config_record_check), which a
    // sample made field by field may fail.
    bool checked = false;
};

bool register_record(const RegisteredRecord& entry);
// Every record registered so far, in no particular order.
std::span<const RegisteredRecord> registered_records();

template <Record T>
Result<bool> reads_as_default(std::string_view text) {
    auto value = read_text<T>(text);
    if (!value) return std::unexpected(std::move(value).error());
    return *value == T{};
}

template <Record T>
void write_default(Writer& w) {
    write<T>(w, T{});
}

template <Record T>
void write_sample(Writer& w, std::uint64_t seed) {
    T value{};
    Codec<T>::sample(value, SampleAt{seed, 0, 1});
    write<T>(w, value);
}

template <Record T>
Result<std::string> rewrite(std::string_view text) {
    auto value = read_text<T>(text);
    if (!value) return std::unexpected(std::move(value).error());
    Writer w{Writer::Style::Compact};
    write<T>(w, *value);
    return std::move(w).take();
}

template <Record T>
std::size_t match_record_field(std::string_view key) noexcept {
    return match_field(schema_of<T>(), key);
}

// The registry's entry of a record, made in the record's own unit.
template <Record T>
const RegisteredRecord& registry_entry() noexcept {
    static const RegisteredRecord entry{&schema_of<T>(),      &match_record_field<T>,
                                        &reads_as_default<T>, &write_default<T>,
                                        &write_sample<T>,     &rewrite<T>,
                                        CheckedRecord<T>};
    return entry;
}

constexpr std::string_view pick_key(std::string_view member) noexcept { return member; }
constexpr std::string_view pick_key(std::string_view, std::string_view key) noexcept { return key; }

}  // namespace config
}  // namespace gs_sim

// ---------------------------------------------------------------------------
// The declaration macros. One expansion per field into plain code.

#define GS_CONFIG_MEMBER_(Type, member, ...) ::gs_sim::config::value_type_t<Type> member{};

#define GS_CONFIG_FIELD_(Type, member, ...)                                               \
    ::gs_sim::config::FieldDesc{                                                          \
        ::gs_sim::config::pick_key(#member __VA_OPT__(, ) __VA_ARGS__),                   \
        [](::whorl::json::Reader& r, void* p) {                                           \
            return ::gs_sim::config::Codec<Type>::read(r, static_cast<R*>(p)->member);    \
        },                                                                                \
        [](::whorl::json::Writer& w, const void* p, ::gs_sim::config::FloatForm f) {      \
            ::gs_sim::config::Codec<Type>::write(w, static_cast<const R*>(p)->member, f); \
        },                                                                                \
        ::gs_sim::config::kRequired<Type>,                                                \
        [](void* p, const ::gs_sim::config::SampleAt& at) {                               \
            ::gs_sim::config::Codec<Type>::sample(static_cast<R*>(p)->member, at);        \
        },                                                                                \
        ::gs_sim::config::kHoldsOptional<::gs_sim::config::value_type_t<Type>>,           \
        ::gs_sim::config::kFieldKind<Type>, GS_CONFIG_OFFSET_OF_(R, member)},

// A member's offset. Records holding a map are not standard-layout, for
// which offsetof is conditionally supported; GCC supports it for every class
// without virtual bases, which records never have (the warning is off around
// the schema's definition, see GS_CONFIG_RECORD_WITH_RULE_).
#define GS_CONFIG_OFFSET_OF_(R, member) static_cast<std::uint32_t>(offsetof(R, member))

// The record's code lives in the member functions of Name##ConfigCode_<void>:
// defined here, declared `extern template` so that only the unit that
// instantiates it (GS_CONFIG_RECORD_CODE) compiles them. The schema is a
// constant local to get(), so that nothing of it, and none of the field
// readers its lambdas call, is instantiated anywhere else. config_record_code
// only names that class for the list codecs (HasRecordCode); its value is
// never used. The record's == is declared here and defaulted in its unit.
#define GS_CONFIG_RECORD_WITH_RULE_(Name, snake, FIELDS, unknown, absent, extra)                \
    struct Name {                                                                               \
        FIELDS(GS_CONFIG_MEMBER_)                                                               \
        /* Defaulted in the record's unit. */                                                   \
        friend bool operator==(const Name&, const Name&);                                       \
    };                                                                                          \
    template <class = void>                                                                     \
    struct Name##ConfigCode_;                                                                   \
    inline Name##ConfigCode_<>* config_record_code(const Name*) { return nullptr; }             \
    inline const ::gs_sim::config::RecordSchema& config_record_schema(const Name*) noexcept;    \
    template <class>                                                                            \
    struct Name##ConfigCode_ {                                                                  \
        static const ::gs_sim::config::RecordSchema& get() noexcept;                            \
        static const ::gs_sim::config::RegisteredRecord& entry() noexcept;                      \
        static ::whorl::json::Result<void> read_list(::whorl::json::Reader& r,                  \
                                                     std::vector<Name>& out);                   \
        static void write_list(::whorl::json::Writer& w, const std::vector<Name>& v,            \
                               ::gs_sim::config::FloatForm floats);                             \
        static void sample_list(std::vector<Name>& out, const ::gs_sim::config::SampleAt& at);  \
    };                                                                                          \
    _Pragma("GCC diagnostic push")                                                              \
    _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")                                    \
    template <class V>                                                                          \
    const ::gs_sim::config::RecordSchema& Name##ConfigCode_<V>::get() noexcept {                \
        using R = Name;                                                                         \
        static constexpr ::gs_sim::config::FieldDesc fields[] = {FIELDS(GS_CONFIG_FIELD_)};     \
        static constexpr auto index = ::gs_sim::config::make_key_index(fields);                 \
        static constinit ::gs_sim::config::MemberLinesByIndent member_lines{};                  \
        static constexpr ::gs_sim::config::RecordSchema schema{                                 \
            #Name,                                                                              \
            "struct " #Name,                                                                    \
            unknown,                                                                            \
            absent,                                                                             \
            fields,                                                                             \
            index.by_length,                                                                    \
            index.length_start,                                                                 \
            extra,                                                                              \
            ::gs_sim::config::min_array_elements(fields, absent),                               \
            &member_lines};                                                                     \
        return schema;                                                                          \
    }                                                                                           \
    _Pragma("GCC diagnostic pop")                                                               \
    template <class V>                                                                          \
    const ::gs_sim::config::RegisteredRecord& Name##ConfigCode_<V>::entry() noexcept {          \
        return ::gs_sim::config::registry_entry<Name>();                                        \
    }                                                                                           \
    template <class V>                                                                          \
    ::whorl::json::Result<void> Name##ConfigCode_<V>::read_list(::whorl::json::Reader& r,       \
                                                                std::vector<Name>& out) {       \
        return ::gs_sim::config::ListCodec<Name>::read(r, out);                                 \
    }                                                                                           \
    template <class V>                                                                          \
    void Name##ConfigCode_<V>::write_list(::whorl::json::Writer& w, const std::vector<Name>& v, \
                                          ::gs_sim::config::FloatForm floats) {                 \
        ::gs_sim::config::ListCodec<Name>::write(w, v, floats);                                 \
    }                                                                                           \
    template <class V>                                                                          \
    void Name##ConfigCode_<V>::sample_list(std::vector<Name>& out,                              \
                                           const ::gs_sim::config::SampleAt& at) {              \
        ::gs_sim::config::ListCodec<Name>::sample(out, at);                                     \
    }                                                                                           \
    extern template struct Name##ConfigCode_<void>;                                             \
    inline const ::gs_sim::config::RecordSchema& config_record_schema(const Name*) noexcept {   \
        return Name##ConfigCode_<>::get();                                                      \
    }                                                                                           \
    inline std::size_t snake##_match_field(std::string_view key) noexcept {                     \
        return ::gs_sim::config::match_field(Name##ConfigCode_<>::get(), key);                  \
    }                                                                                           \
    inline ::whorl::json::Result<Name> read_##snake(::whorl::json::Reader& r) {                 \
        return ::gs_sim::config::read<Name>(r);                                                 \
    }                                                                                           \
    inline void write_##snake(::whorl::json::Writer& w, const Name& v) {                        \
        ::gs_sim::config::write<Name>(w, v);                                                    \
    }                                                                                           \
    inline const bool gs_config_registered_##Name##_ =                                          \
        ::gs_sim::config::register_record(Name##ConfigCode_<>::entry());

// In the record's own unit, once per record: compiles its code.
#define GS_CONFIG_RECORD_CODE(Name)          \
    template struct Name##ConfigCode_<void>; \
    bool operator==(const Name&, const Name&) = default;

#define GS_CONFIG_RECORD(Name, snake, FIELDS)                                             \
    GS_CONFIG_RECORD_WITH_RULE_(Name, snake, FIELDS, ::gs_sim::config::UnknownKeys::Fail, \
                                ::gs_sim::config::Absent::Default,                        \
                                ::gs_sim::config::ExtraElements::TrailingCharacters)
#define GS_CONFIG_RECORD_LENIENT(Name, snake, FIELDS)                                     \
    GS_CONFIG_RECORD_WITH_RULE_(Name, snake, FIELDS, ::gs_sim::config::UnknownKeys::Skip, \
                                ::gs_sim::config::Absent::Default,                        \
                                ::gs_sim::config::ExtraElements::TrailingCharacters)
#define GS_CONFIG_RECORD_ALL_REQUIRED(Name, snake, FIELDS)                                \
    GS_CONFIG_RECORD_WITH_RULE_(Name, snake, FIELDS, ::gs_sim::config::UnknownKeys::Skip, \
                                ::gs_sim::config::Absent::Fail,                           \
                                ::gs_sim::config::ExtraElements::TrailingCharacters)
#define GS_CONFIG_RECORD_PREPARED(Name, snake, FIELDS)                                    \
    GS_CONFIG_RECORD_WITH_RULE_(Name, snake, FIELDS, ::gs_sim::config::UnknownKeys::Skip, \
                                ::gs_sim::config::Absent::Default,                        \
                                ::gs_sim::config::ExtraElements::InvalidLength)
