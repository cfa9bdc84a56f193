#pragma once
// Strict pull reader for JSON text (RFC 8259, nothing more).
//
// The reader walks a byte buffer it does not own and hands out one value at a
// time, so records can be read straight from the file's bytes without building
// a document tree. Strings without escapes come back as views into the buffer;
// strings with escapes are decoded into one scratch buffer that the reader
// reuses, so the fast path allocates nothing.
//
// Usage, for an object {"id": 7, "tags": ["a", "b"]}:
//
//   json::Reader r{text};
//   if (auto ok = r.begin_object(); !ok) return std::unexpected(ok.error());
//   for (;;) {
//     auto key = r.next_key();              // the key, or Key::end() at `}`
//     if (!key) return std::unexpected(key.error());
//     if (!*key) break;
//     if (**key == "id") { auto id = r.read_u32(); ... }
//     else if (auto skipped = r.skip_value(); !skipped) ...
//   }
//   if (auto ok = r.finish(); !ok) ...      // only whitespace may follow
//
// `read_members` and `read_elements` below wrap these loops.
//
// Rules enforced everywhere, also while skipping:
// - no trailing commas, comments, single quotes, BOM, NaN or Infinity;
// - numbers: no leading zeros, no leading '+', digits on both sides of '.';
// - strings: no raw control characters, only the JSON escapes, \u surrogates
//   must pair up (high then low);
// - at most kMaxDepth arrays and objects open at once; opening one more fails
//   (skip_value_unbounded, for values that are never read, has no such limit).
// A string that is read (a value or a key handed out) must also be
// well-formed UTF-8 (no overlongs, no encoded surrogates, nothing above
// U+10FFFF). A skipped one is only scanned for its end, escapes and control
// characters: ill-formed UTF-8 inside it passes, so a member nobody reads
// cannot fail the file.
// Reading a number whose magnitude is beyond the double range fails
// ("number out of range"); one below the smallest subnormal reads as a zero of
// its sign. Skipping checks the number grammar only.
//
// Syntax errors carry these messages (and the position of the offending
// byte): "EOF while parsing a value / a list / an object / a string",
// "expected value", "expected ident", "expected `,` or `]`",
// "expected `,` or `}`", "expected `:`", "key must be a string",
// "trailing comma", "trailing characters", "invalid number",
// "number out of range", "invalid escape", "lone leading surrogate in hex
// escape", "lone trailing surrogate in hex escape", "invalid UTF-8 in string",
// "control character (\u0000-\u001F) found while parsing a string",
// "recursion limit exceeded". An error in the first two bytes of a text that
// is not UTF-8 JSON at all says so first (`encoding_note`): "the text starts
// with a UTF-8 byte-order mark, which JSON does not allow: expected value".
//
// After an error the reader's position is unspecified: stop reading.

#include <fmt/core.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "whorl/same_bytes.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace whorl::json {

// A reading failure: a message and, when it has one, the byte offset in the
// text where it was found. Line and column are worked out from the offset when
// the error is made (a cold path), never tracked while reading.
struct Error {
    static constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);

    std::string message;
    std::size_t offset = kNoPosition;  // byte offset into the text
    std::size_t line = 0;              // 1-based; 0 without a position
    std::size_t column = 0;            // 1-based, in characters (UTF-8 code points)

    // An error without a position, for callers that detect a problem of their
    // own (a repeated key, say); `Reader::locate` attaches one later.
    static Error plain(std::string message_text) {
        Error e;
        e.message = std::move(message_text);
        return e;
    }

    bool has_position() const noexcept { return offset != kNoPosition; }

    // "expected `,` or `}` at line 3 column 14", or the bare message.
    std::string text() const;
};

// Inside whorl::json these shadow whorl::Error and whorl::Result on purpose:
// reading errors carry a position in the text. A loader that hands one on as
// a whorl::Error keeps the position by using its text():
// `whorl::Error(e.text())`.
template <class T>
using Result = std::expected<T, Error>;

enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

// A JSON number with its kind kept apart:
// - Unsigned: an integer without sign, fraction or exponent that fits in u64;
// - Signed: a negative integer that fits in i64;
// - Floating: everything else: a fraction or exponent ("1.0", "1e2"), "-0",
//   and integers too large for 64 bits.
struct Number {
    enum class Type : std::uint8_t { Unsigned, Signed, Floating };

    Type type = Type::Unsigned;
    union {
        std::uint64_t u = 0;
        std::int64_t i;
        double f;
    };

    static constexpr Number of_unsigned(std::uint64_t v) noexcept {
        Number n;
        n.type = Type::Unsigned;
        n.u = v;
        return n;
    }
    static constexpr Number of_signed(std::int64_t v) noexcept {
        Number n;
        n.type = Type::Signed;
        n.i = v;
        return n;
    }
    static constexpr Number of_floating(double v) noexcept {
        Number n;
        n.type = Type::Floating;
        n.f = v;
        return n;
    }

    // The value as a double, whatever the type (integers are rounded to nearest).
    constexpr double to_double() const noexcept {
        switch (type) {
            case Type::Unsigned:
                return static_cast<double>(u);
            case Type::Signed:
                return static_cast<double>(i);
            case Type::Floating:
                break;
        }
        return f;
    }

    // Same type and same value; floating values compare by bits, so -0 differs
    // from 0 and NaN cannot occur (the reader never produces it).
    friend constexpr bool operator==(const Number& a, const Number& b) noexcept {
        if (a.type != b.type) return false;
        switch (a.type) {
            case Type::Unsigned:
                return a.u == b.u;
            case Type::Signed:
                return a.i == b.i;
            case Type::Floating:
                break;
        }
        return std::bit_cast<std::uint64_t>(a.f) == std::bit_cast<std::uint64_t>(b.f);
    }
};

// What next_key() gives: the next member's key, or the end of the object.
// Read like an optional string_view: `if (!key->has_value()) break;`, `**key`.
class Key {
public:
    static constexpr Key end() noexcept { return Key(); }
    constexpr explicit Key(std::string_view text) noexcept
        : data_(text.data()), size_(text.size()) {}

    constexpr bool has_value() const noexcept { return data_ != nullptr; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    constexpr std::string_view operator*() const noexcept { return {data_, size_}; }

private:
    friend class Reader;
    constexpr Key() noexcept = default;
    // Inside the reader only: a failed step, whose error the reader keeps.
    static constexpr Key fault() noexcept {
        Key k;
        k.size_ = 1;
        return k;
    }
    constexpr bool is_fault() const noexcept { return data_ == nullptr && size_ != 0; }
    // The end is a null pointer rather than a flag: a key's text always points
    // into the text or the scratch buffer. (A separate flag byte, as in
    // std::optional, costs a store-forwarding stall on every key.)
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

class Reader {
public:
    // Arrays and objects nested this deep read; one more level fails with
    // "recursion limit exceeded". The same budget covers skipped values.
    static constexpr std::size_t kMaxDepth = 127;

    // `text` must outlive the reader and every view it returns.
    explicit Reader(std::string_view text) noexcept
        : begin_(text.data()), pos_(text.data()), end_(text.data() + text.size()) {}

    // The kind of the next value, without consuming it. Fails at the end of the
    // text or on a byte that cannot start a value.
    Result<Kind> peek();

    // Scalars. Each fails with "invalid type: <found>, expected <what>" when the
    // next value is of another kind.
    Result<void> read_null();
    // Consumes a null right after a key's `": "` and gives true; anything
    // else (another value, other spacing, an error to report) moves nothing
    // and gives false, for the caller to read the value in full.
    bool take_null() noexcept;
    Result<bool> read_bool();
    // The view is valid until the next call on this reader (it may point into
    // the scratch buffer).
    Result<std::string_view> read_string();
    Result<Number> read_number();

    // Typed numbers. A number of the wrong type fails with
    // "invalid type: floating point `1.5`, expected u32"; one out of range with
    // "invalid value: integer `256`, expected u8".
    Result<std::uint64_t> read_u64();
    Result<std::uint32_t> read_u32();
    Result<std::uint16_t> read_u16();
    Result<std::uint8_t> read_u8();
    Result<std::int64_t> read_i64();
    Result<std::int32_t> read_i32();
    Result<std::int16_t> read_i16();
    Result<std::int8_t> read_i8();
    // Any number; integers are converted to the nearest double.
    Result<double> read_f64();
    // Any number, rounded once from its decimal text to the nearest float; a
    // finite number beyond the float range fails.
    Result<float> read_f32();

    // Objects: begin_object() consumes `{`; then next_key() gives each key in
    // turn (escapes resolved; the view is valid until the next call) and
    // Key::end() after consuming `}`. Read or skip exactly one value per key.
    Result<void> begin_object();
    Result<Key> next_key();
    // A shortcut for readers that know which key usually comes next: when
    // the next member's key is exactly `key`, steps past it as next_key()
    // would and gives true; otherwise moves nothing and gives false (the
    // caller then takes next_key(), which reads the same key in full). `key`
    // must be plain text: no `"`, `\`, control character or non-ASCII byte,
    // so that equal bytes followed by a quote are the whole key. False is
    // always a safe answer; true comes for the pretty text the writer makes.
    bool next_key_is(std::string_view key) noexcept;
    // For a row of members whose text a reader knows before it looks, as
    // readers that take a null for an absent value meet rows of
    // `"key": null` by the dozen: `lines` holds the members in turn, each
    // on its line as the writer's pretty layout puts it (`,`, a newline,
    // member_indent() spaces, the member), member k's line from
    // lines[ends[k]] to lines[ends[k + 1]]. Steps past as many whole members
    // as the text holds byte for byte from here (before an object's first
    // member, without the comma its line starts with) and gives their
    // count; 0 moves nothing. The keys must be plain text, as for
    // next_key_is, and each member's value one the caller takes as it is.
    std::size_t take_member_lines(const char* lines,
                                  std::span<const std::uint32_t> ends) noexcept;
    // The same for one member's key: `line` holds the member's line up to
    // its value as the writer's pretty layout puts it (`,`, a newline,
    // member_indent() spaces, the key in quotes, `: `), `length` bytes of a
    // slot of kKeyLineSlot (more than `length`), readable up to
    // kKeyLineSlot bytes past its start + 1. When the text holds the line
    // byte for byte from here (before an object's first member, without its
    // comma) and the value's first byte after it, steps past the key as
    // next_key_is would and gives true; otherwise moves nothing and gives
    // false. The key must be plain text, as for next_key_is.
    static constexpr std::size_t kKeyLineSlot = 64;
    bool take_key_line(const char* line, std::size_t length) noexcept;
    // A short string of decimal digits only, as the next value ("42",
    // "0042": one to seven digits between the quotes), as data that writes
    // integers as text holds them: consumes it and gives true with the
    // digits' value. Anything else (other text, a longer one, a number, an
    // error to report) gives false, and reading the value in full still
    // finds it where it was.
    bool take_digit_text(std::uint64_t& value) noexcept;
    // The indentation the next member's line is guessed to have.
    unsigned member_indent() const noexcept { return indent_[depth_ + 1]; }

    // Arrays: begin_array() consumes `[`; next_element() is true while another
    // element follows (read or skip it) and false after consuming `]`.
    Result<void> begin_array();
    Result<bool> next_element();

    // Skips one whole value of any kind, checking its grammar as reading
    // would, but without converting numbers or checking the UTF-8 of its
    // strings and keys (see the rules above). Iterative: deep nesting costs
    // no stack.
    Result<void> skip_value();
    // As skip_value, but the skipped value takes no level of the nesting
    // budget, however deep it nests (it is still checked as strictly). For
    // values that are never read, such as members a reader ignores by name.
    Result<void> skip_value_unbounded();

    // Ends the document: only whitespace may follow the top-level value.
    // Fails on an empty document.
    Result<void> finish();

    std::size_t offset() const noexcept { return static_cast<std::size_t>(pos_ - begin_); }
    std::size_t depth() const noexcept { return depth_; }
    std::string_view text() const noexcept {
        return {begin_, static_cast<std::size_t>(end_ - begin_)};
    }

    // An error at the current position, or at a given byte offset.
    Error error(std::string_view message) const;
    Error error_at(std::size_t byte_offset, std::string_view message) const;
    // Gives an error without a position the current one.
    Error locate(Error e) const;
    // "invalid type: <found>, expected <expected>" for the next value; reads
    // the value (scalars) to describe it.
    Error type_error(std::string_view expected);

private:
    // The common cases of the calls below are inline (they run once per
    // token); anything unusual, and every error, goes to an out-of-line path.

    // Skips whitespace, consuming the `:` that is still owed after a key.
    Result<char> value_start();
    // The same without building a result: the value's first byte (pos_ is
    // there), or nullptr when value_error() tells what is wrong.
    const char* value_begin() noexcept;
    std::unexpected<Error> value_error() const;
    std::unexpected<Error> missing_colon(const char* at) const;
    Error error_here(const char* at, std::string_view message) const;
    std::unexpected<Error> fail(const char* at, std::string_view message) const;
    // `quote` is the opening quote, where pos_ is. Callers hand it over
    // from a register rather than have it read back from pos_.
    Result<std::string_view> scan_string(const char* quote);
    // Continues a string scan at `special`, the first byte after `start` that
    // is not plain ASCII text.
    template <bool Decode>
    Result<std::string_view> scan_string_from(const char* start, const char* special);
    template <bool Decode>
    Result<const char*> unescape(const char* backslash, std::size_t& decoded);
    Result<Number> scan_number(const char*& number_end);
    Result<void> scan_literal(std::string_view word);
    Result<const char*> skip_key(const char* quote);
    Result<void> skip_any(bool budgeted);
    Result<void> open_slow(char bracket);
    // The loops of read_members and read_elements step with these, which
    // keep a failure in fault_ instead of returning it: a Result that a call
    // out of line may write must live in memory, and every member and
    // element would pay for storing and reloading it.
    template <class F>
    friend Result<void> read_members(Reader& r, F&& on_member);
    template <class F>
    friend Result<void> read_elements(Reader& r, F&& on_element);
    Key step_key();
    static bool is_fault(const Key& key) noexcept { return key.is_fault(); }
    // 1 while another element follows, 0 at the end, -1 on failure.
    int step_element();
    Key fault_at(const char* at, std::string_view message);
    Key key_fault(Error e);
    Key next_key_slow();
    // With `Roomy`, the caller has checked that kKeyRoom bytes are left from
    // pos_, so the key's first 16 bytes and what follows a key that ends
    // among them need no bounds checks of their own.
    static constexpr std::ptrdiff_t kKeyRoom = 48;
    template <bool Roomy = false>
    Key key_here();
    // The general scan of a key from its first byte that is not plain text.
    Key key_from(const char* start, const char* special);
    template <bool Roomy>
    Key key_ends(std::string_view key) noexcept;
    const char* skip_indent(const char* p, std::uint8_t& guess) noexcept;
    int next_element_slow();
    int element_fault_at(const char* at, std::string_view message);
    template <class T>
    Result<T> read_unsigned_fast(std::string_view type_name);
    template <class T>
    Result<T> read_signed_fast(std::string_view type_name);
    template <class T>
    Result<T> read_unsigned(std::string_view type_name);
    template <class T>
    Result<T> read_signed(std::string_view type_name);
    Result<void> read_null_slow();
    Result<double> read_f64_slow();
    Result<float> read_f32_slow();

    const char* begin_;
    const char* pos_;
    const char* end_;
    std::size_t depth_ = 0;
    bool first_ = false;  // the next member/element is the first of its container
    // The indentation last seen on the lines of each open level, as the
    // guess for the next line (see skip_indent): the lines inside level d
    // at d + 1, the line closing it at d.
    std::uint8_t indent_[kMaxDepth + 2] = {};
    // Set while a key's `:` is still owed (it is consumed with the value).
    // After the usual `": "` the key scan already found where the value
    // starts, and this points there; otherwise it equals pos_ and the colon
    // is looked for when the value is read.
    const char* value_at_ = nullptr;
    bool started_ = false;  // a top-level value has been begun
    Error fault_;           // why the last step_key or step_element failed
    std::string scratch_;
};

// ---------------------------------------------------------------------------
// Inline fast paths

namespace detail {

[[gnu::always_inline]] inline bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Eight bytes of text as one word, first byte lowest.
inline std::uint64_t load8(const char* p) noexcept {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// Two bytes of text as one number, first byte lowest.
inline std::uint16_t load2(const char* p) noexcept {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap16(v);
    return v;
}
inline constexpr std::uint16_t kColonSpace = ':' | (' ' << 8);

// Four bytes of text as one number, first byte lowest.
inline std::uint32_t load4(const char* p) noexcept {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}
// A word of four letters as load4 reads it.
consteval std::uint32_t word4(const char (&w)[5]) noexcept {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(w[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(w[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(w[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(w[3])) << 24;
}

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whitespace runs past the first byte (indentation), taken in blocks.
const char* skip_ws_run(const char* p, const char* end) noexcept;

// The number of spaces at p, counting at most 16 (p + 16 must be readable).
[[gnu::always_inline]] inline unsigned leading_spaces16(const char* p) noexcept {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto spaces =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
    return static_cast<unsigned>(std::countr_zero(~spaces));
#else
    const std::uint64_t first = load8(p) ^ (kOnes * ' ');
    if (first != 0) return static_cast<unsigned>(std::countr_zero(first)) / 8;
    const std::uint64_t second = load8(p + 8) ^ (kOnes * ' ');
    return 8 + (second != 0 ? static_cast<unsigned>(std::countr_zero(second)) / 8 : 8);
#endif
}

#if defined(__SSE2__)
// Between two members or elements, pretty text holds `,`, a newline and the
// indentation of the level; before the first, just the newline and the
// indentation. For each indentation (0 to 15 spaces) these tables hold
// those bytes followed by a key's opening quote.
struct alignas(16) LinePattern {
    char bytes[16];
};
template <bool Comma>
inline constexpr auto kLinePatterns = [] {
    std::array<LinePattern, 16> t{};
    for (std::size_t g = 0; g < t.size(); ++g) {
        std::size_t i = 0;
        if (Comma) t[g].bytes[i++] = ',';
        t[g].bytes[i++] = '\n';
        for (std::size_t s = 0; s < g && i < 16; ++s) t[g].bytes[i++] = ' ';
        if (i < 16) t[g].bytes[i] = '"';
    }
    return t;
}();

// Per indentation, the bits (one per byte) that must match for the pattern
// to end with its quote (`WithQuote`) or just before it; more than 16 bits
// for the indentations that do not fit one look, which never match.
template <bool Comma, bool WithQuote>
inline constexpr auto kLineMasks = [] {
    std::array<std::uint32_t, 16> t{};
    for (std::uint32_t g = 0; g < t.size(); ++g) {
        t[g] = (std::uint32_t{1} << (g + (Comma ? 2 : 1) + (WithQuote ? 1 : 0))) - 1;
    }
    return t;
}();

// True when the text at p (16 readable bytes) starts with the line pattern
// of indentation g.
template <bool Comma, bool WithQuote>
[[gnu::always_inline]] inline bool line_matches(const char* p, unsigned g) noexcept {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i line =
        _mm_load_si128(reinterpret_cast<const __m128i*>(kLinePatterns<Comma>[g].bytes));
    const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, line)));
    const std::uint32_t need = kLineMasks<Comma, WithQuote>[g];
    return (bits & need) == need;
}
#endif

// Most calls land on a token directly, after a newline and the indentation
// of pretty text (up to 16 spaces, counted in one look), or after a single
// space; anything else takes the block scan.
[[gnu::always_inline]] inline const char* skip_ws(const char* p, const char* end) noexcept {
    if (p != end && static_cast<unsigned char>(*p) > ' ') [[likely]]
        return p;
    if (end - p > 17) {
        if (*p == '\n') {
            const char* const q = p + 1 + leading_spaces16(p + 1);
            if (static_cast<unsigned char>(*q) > ' ') return q;
            return skip_ws_run(q, end);
        }
        if (*p == ' ' && static_cast<unsigned char>(p[1]) > ' ') return p + 1;
    }
    return skip_ws_run(p, end);
}

// The first byte in [p, end) that ends plain string text: `"`, `\`, a control
// character or a non-ASCII byte (which needs UTF-8 checking); `end` if none.
const char* find_string_special_run(const char* p, const char* end) noexcept;

// The bytes of `x` that end plain string text, as their high bits. A borrow
// can only mark bytes above the first real one, so the lowest bit is exact.
inline std::uint64_t string_special_bits(std::uint64_t x) noexcept {
    const std::uint64_t quote = x ^ (kOnes * '"');
    const std::uint64_t backslash = x ^ (kOnes * '\\');
    const std::uint64_t is_quote = (quote - kOnes) & ~quote;
    const std::uint64_t is_backslash = (backslash - kOnes) & ~backslash;
    const std::uint64_t below_space = (x - kOnes * 0x20) & ~x;
    return (is_quote | is_backslash | below_space | x) & kHighBits;
}

#if defined(__SSE2__)
// The bytes among the 16 at p that end plain string text, one bit each.
[[gnu::always_inline]] inline unsigned string_special_mask16(const char* p) noexcept {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed compare: bytes 0x80..0xFF are negative, so this one test
    // catches both control characters and non-ASCII bytes.
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                                     _mm_cmplt_epi8(v, _mm_set1_epi8(' ')));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// Keys and most texts are short: their first 16 bytes are looked at here,
// in one look (two words without SSE2), before the block scan.
[[gnu::always_inline]] inline const char* find_string_special(const char* p,
                                                              const char* end) noexcept {
    if (end - p >= 16) {
#if defined(__SSE2__)
        if (const unsigned mask = string_special_mask16(p); mask != 0)
            return p + std::countr_zero(mask);
#else
        if (const std::uint64_t bits = string_special_bits(load8(p)); bits != 0)
            return p + std::countr_zero(bits) / 8;
        if (const std::uint64_t bits = string_special_bits(load8(p + 8)); bits != 0)
            return p + 8 + std::countr_zero(bits) / 8;
#endif
        return find_string_special_run(p + 16, end);
    }
    return find_string_special_run(p, end);
}

// How many of the bytes of `x`, from the first, are ASCII digits (0 to 8).
[[gnu::always_inline]] inline unsigned leading_digits(std::uint64_t x) noexcept {
    // Per byte, the high bit of x + 0x46 is set above '9' (up to 0xB9) and
    // that of x - 0x30 below '0' and from 0xBA up. Carries and borrows only
    // run upwards out of bytes that are not digits, so the lowest marked
    // byte is exact.
    const std::uint64_t marked = ((x + kOnes * 0x46) | (x - kOnes * 0x30)) & kHighBits;
    return static_cast<unsigned>(std::countr_zero(marked)) / 8;
}

// The value of the first `n` (1 to 8) bytes of `x`, all digits.
[[gnu::always_inline]] inline std::uint64_t digits_value(std::uint64_t x, unsigned n) noexcept {
    // Shifted so that the digits end at the top byte: the bytes let in below
    // are zeros, leading zeros of the same value.
    std::uint64_t v = (x & (kOnes * 0x0F)) << (8 * (8 - n));
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
         (((v >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
        32;
    return v;
}

inline constexpr std::uint64_t kPow10u[] = {1,      10,      100,      1000,     10000,
                                            100000, 1000000, 10000000, 100000000};

// Consumes the run of digits at `p`, up to `limit` (which must not pass the
// end of the text), eight at a time where the text allows, accumulating them
// onto `m` (which wraps past 19 digits).
[[gnu::always_inline]] inline const char* take_digits(const char* p, const char* limit,
                                                      std::uint64_t& m) noexcept {
    while (limit - p >= 8) {
        const std::uint64_t x = load8(p);
        const unsigned n = leading_digits(x);
        if (n < 8) [[likely]] {
            if (n != 0) m = m * kPow10u[n] + digits_value(x, n);
            return p + n;
        }
        m = m * kPow10u[8] + digits_value(x, 8);
        p += 8;
    }
    while (p != limit && is_digit(*p)) {
        m = m * 10 + static_cast<std::uint64_t>(*p - '0');
        ++p;
    }
    return p;
}

// The same for a run that starts on a digit, with `m` zero on entry: the
// first block needs no scaling.
[[gnu::always_inline]] inline const char* take_leading_digits(const char* p, const char* limit,
                                                              std::uint64_t& m) noexcept {
    if (limit - p >= 8) {
        const std::uint64_t x = load8(p);
        const unsigned n = leading_digits(x);
        if (n < 8) [[likely]] {
            m = digits_value(x, n);
            return p + n;
        }
        m = digits_value(x, 8);
        p += 8;
    }
    return take_digits(p, limit, m);
}

// The kind of value each byte starts, by the byte; kNoKind for none.
inline constexpr std::uint8_t kNoKind = 0xFF;
inline constexpr auto kKindOfByte = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(kNoKind);
    t['n'] = static_cast<std::uint8_t>(Kind::Null);
    t['t'] = t['f'] = static_cast<std::uint8_t>(Kind::Bool);
    t['"'] = static_cast<std::uint8_t>(Kind::String);
    t['['] = static_cast<std::uint8_t>(Kind::Array);
    t['{'] = static_cast<std::uint8_t>(Kind::Object);
    t['-'] = static_cast<std::uint8_t>(Kind::Number);
    for (char c = '0'; c <= '9'; ++c) t[static_cast<unsigned char>(c)] = t['-'];
    return t;
}();

// A byte that would continue a number past its integer digits.
inline constexpr auto kContinuesNumber = [] {
    std::array<bool, 256> t{};
    for (char c = '0'; c <= '9'; ++c) t[static_cast<unsigned char>(c)] = true;
    t['.'] = t['e'] = t['E'] = true;
    return t;
}();
[[gnu::always_inline]] inline bool continues_number(char c) noexcept {
    return kContinuesNumber[static_cast<unsigned char>(c)];
}

// A number of the shape nearly every file holds, `-?digits(.digits)?` with no
// exponent and at most 19 digits in all, as one integer and a power of ten
// (from -19 to 0). Everything else, errors included, is left to the general
// path.
struct PlainDecimal {
    std::uint64_t digits = 0;
    int power = 0;
    bool negative = false;
    bool fraction = false;
};

// The end of the plain number at `p` (a '-' or a digit), or nullptr when the
// text is not of that shape.
[[gnu::always_inline]] inline const char* lex_plain_decimal(const char* p, const char* end,
                                                            PlainDecimal& out) noexcept {
    out.negative = *p == '-';
    if (out.negative) ++p;
    if (p == end) return nullptr;
    // Most numbers with a fraction are short ("12.5", "999.99"): both runs
    // of digits and the byte after them are in one word, so the end is found
    // without a second load of the text or a look at a byte of its own.
    if (end - p >= 8) {
        const std::uint64_t x = load8(p);
        const unsigned n = leading_digits(x);
        if (n - 1 < 6 && static_cast<char>(x >> (8 * n)) == '.' &&
            (n == 1 || static_cast<char>(x) != '0')) {
            // The bytes past the word come in as zeros, which are no digits.
            const std::uint64_t f = x >> (8 * (n + 1));
            const unsigned k = leading_digits(f);
            if (k != 0 && n + 1 + k < 8 && !continues_number(static_cast<char>(f >> (8 * k)))) {
                out.digits = digits_value(x, n) * kPow10u[k] + digits_value(f, k);
                out.power = -static_cast<int>(k);
                out.fraction = true;
                return p + n + 1 + k;
            }
        }
    }
    const char* const first = p;
    std::uint64_t m = 0;
    if (*p == '0') {
        ++p;
    } else if (*p >= '1' && *p <= '9') {
        p = take_leading_digits(p, end, m);
    } else {
        return nullptr;
    }
    std::size_t digits = static_cast<std::size_t>(p - first);
    int power = 0;
    if (p != end && *p == '.') {
        const char* const fraction = ++p;
        p = take_digits(p, end, m);
        if (p == fraction) return nullptr;
        power = -static_cast<int>(p - fraction);
        digits += static_cast<std::size_t>(p - fraction);
        out.fraction = true;
    }
    // A digit here is one after a leading zero, a `.` one after a fraction:
    // the general path reports them.
    if (digits > 19 || (p != end && continues_number(*p))) return nullptr;
    out.digits = m;
    out.power = power;
    return p;
}

// The nearest double / float of digits * 10^power, for a plain decimal
// whose digits do not fit a single exact operation (power -19 to 0, digits
// not zero). False when undecided; the caller then converts the text.
bool nearest_double(std::uint64_t digits, int power, double& out) noexcept;
bool nearest_float(std::uint64_t digits, int power, float& out) noexcept;

inline constexpr double kPow10d[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                     1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
inline constexpr float kPow10f[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                    1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

}  // namespace detail

[[gnu::always_inline]] inline const char* Reader::value_begin() noexcept {
    const char* p = pos_;
    if (value_at_ != nullptr) {
        if (value_at_ != p) [[likely]] {
            p = value_at_;
            value_at_ = nullptr;
            pos_ = p;
            return p;
        }
        // Cleared only once the colon is consumed, so a caller that asks again
        // after a failed peek still finds it missing.
        if (p == end_ || *p != ':') [[unlikely]]
            return nullptr;
        value_at_ = nullptr;
        ++p;
    }
    p = detail::skip_ws(p, end_);
    pos_ = p;
    if (p == end_) [[unlikely]]
        return nullptr;
    started_ = true;
    return p;
}

[[gnu::always_inline]] inline Result<char> Reader::value_start() {
    if (const char* const p = value_begin()) [[likely]]
        return *p;
    return value_error();
}

[[gnu::always_inline]] inline Result<Kind> Reader::peek() {
    const char* const c = value_begin();
    if (c == nullptr) [[unlikely]]
        return value_error();
    const std::uint8_t kind = detail::kKindOfByte[static_cast<unsigned char>(*c)];
    if (kind == detail::kNoKind) [[unlikely]]
        return fail(pos_, "expected value");
    return static_cast<Kind>(kind);
}

[[gnu::always_inline]] inline Result<std::string_view> Reader::scan_string(const char* quote) {
    const char* const start = quote + 1;
    const char* const p = detail::find_string_special(start, end_);
    if (p != end_ && *p == '"') [[likely]] {
        pos_ = p + 1;
        return std::string_view(start, static_cast<std::size_t>(p - start));
    }
    return scan_string_from<true>(start, p);
}

[[gnu::always_inline]] inline Result<std::string_view> Reader::read_string() {
    const char* const c = value_begin();
    if (c == nullptr) [[unlikely]]
        return value_error();
    if (*c != '"') [[unlikely]]
        return std::unexpected(type_error("a string"));
    return scan_string(c);
}

[[gnu::always_inline]] inline Result<bool> Reader::read_bool() {
    const char* const c = value_begin();
    if (c == nullptr) [[unlikely]]
        return value_error();
    if (end_ - c >= 5) {
        // A whole word in one compare, and no branch on which word it is:
        // the values of a column are often as good as random. The product
        // is zero exactly when one of the words matches (neither factor
        // reaches 2^32), which keeps the compiler from testing them apart.
        const std::uint32_t word = detail::load4(c);
        const std::uint64_t not_true = word ^ detail::word4("true");
        const std::uint64_t not_false =
            (word ^ detail::word4("fals")) | static_cast<std::uint32_t>(c[4] ^ 'e');
        if (not_true * not_false == 0) [[likely]] {
            pos_ = c + 4 + static_cast<int>(not_true != 0);
            return not_true == 0;
        }
    }
    if (*c == 't') {
        if (auto ok = scan_literal("true"); !ok) return std::unexpected(std::move(ok).error());
        return true;
    }
    if (*c == 'f') {
        if (auto ok = scan_literal("false"); !ok) return std::unexpected(std::move(ok).error());
        return false;
    }
    return std::unexpected(type_error("a boolean"));
}

[[gnu::always_inline]] inline Result<void> Reader::read_null() {
    const char* const c = value_begin();
    if (c != nullptr && end_ - c >= 4 && detail::load4(c) == detail::word4("null")) [[likely]] {
        pos_ = c + 4;
        return {};
    }
    return read_null_slow();
}

[[gnu::always_inline]] inline bool Reader::take_null() noexcept {
    const char* const c = value_at_;
    // value_at_ differs from pos_ only when the key scan found the value's
    // first byte after `": "`.
    if (c != pos_ && c != nullptr && end_ - c >= 4 && detail::load4(c) == detail::word4("null"))
        [[likely]] {
        pos_ = c + 4;
        value_at_ = nullptr;
        return true;
    }
    return false;
}

[[gnu::always_inline]] inline Result<void> Reader::begin_object() {
    const char* const c = value_begin();
    if (c == nullptr) [[unlikely]]
        return value_error();
    if (*c != '{' || depth_ >= kMaxDepth) [[unlikely]]
        return open_slow('{');
    ++depth_;
    pos_ = c + 1;
    first_ = true;
    return {};
}

[[gnu::always_inline]] inline Result<void> Reader::begin_array() {
    const char* const c = value_begin();
    if (c == nullptr) [[unlikely]]
        return value_error();
    if (*c != '[' || depth_ >= kMaxDepth) [[unlikely]]
        return open_slow('[');
    ++depth_;
    pos_ = c + 1;
    first_ = true;
    return {};
}

template <bool Roomy>
[[gnu::always_inline]] inline Key Reader::key_ends(std::string_view key) noexcept {
    // Whitespace after the key is consumed now, so that an error a caller
    // raises about the key (a repeat, say) points just past it; the `:` is
    // consumed with the value.
    const char* const p = pos_;
    if ((Roomy || end_ - p >= 3) && detail::load2(p) == detail::kColonSpace &&
        static_cast<unsigned char>(p[2]) > ' ') [[likely]] {
        value_at_ = p + 2;
    } else {
        pos_ = detail::skip_ws(p, end_);
        value_at_ = pos_;
    }
    return Key(key);
}

template <bool Roomy>
[[gnu::always_inline]] inline Key Reader::key_here() {
    // A plain key is taken here without a Result of its own: one that the
    // general scan also writes would have to live in memory, and every key
    // would pay for storing and reloading it.
    const char* const start = pos_ + 1;
    const char* p = nullptr;
#if defined(__SSE2__)
    if constexpr (Roomy) {
        if (const unsigned mask = detail::string_special_mask16(start); mask != 0) [[likely]] {
            p = start + std::countr_zero(mask);
            if (*p == '"') [[likely]] {
                pos_ = p + 1;
                return key_ends<true>(
                    std::string_view(start, static_cast<std::size_t>(p - start)));
            }
            return key_from(start, p);
        }
        p = detail::find_string_special_run(start + 16, end_);
    } else {
        p = detail::find_string_special(start, end_);
    }
#else
    p = detail::find_string_special(start, end_);
#endif
    if (p != end_ && *p == '"') [[likely]] {
        pos_ = p + 1;
        return key_ends<false>(std::string_view(start, static_cast<std::size_t>(p - start)));
    }
    return key_from(start, p);
}

// Pretty text puts every member and element on a line of its own, indented
// by its level. The indentation is guessed from the last line of the same
// level and checked, rather than counted: the position of the next token
// then does not wait on the count.
[[gnu::always_inline]] inline const char* Reader::skip_indent(const char* p,
                                                              std::uint8_t& guess) noexcept {
    if (p != end_ && static_cast<unsigned char>(*p) > ' ') [[likely]]
        return p;
    if (end_ - p > 17 && *p == '\n') {
        const char* q = p + 1 + guess;
        // Kept opaque, so that the compiler does not compute it from the count.
        __asm__("" : "+r"(q));
        const unsigned n = detail::leading_spaces16(p + 1);
        if (n == guess && static_cast<unsigned char>(*q) > ' ') [[likely]]
            return q;
        q = p + 1 + n;
        if (n < 16) guess = static_cast<std::uint8_t>(n);
        if (static_cast<unsigned char>(*q) > ' ') return q;
        return detail::skip_ws_run(q, end_);
    }
    return detail::skip_ws(p, end_);
}

[[gnu::always_inline]] inline bool Reader::next_key_is(std::string_view key) noexcept {
#if defined(__SSE2__)
    // The line before the key (comma, newline, indentation) as step_key's
    // fast path takes it, then the key's bytes and its closing quote in
    // place of a scan for the quote.
    const std::size_t n = key.size();
    if (end_ - pos_ < kKeyRoom + static_cast<std::ptrdiff_t>(n)) return false;
    const unsigned g = indent_[depth_ + 1];
    const char* q = nullptr;
    if (!first_) [[likely]] {
        if (!detail::line_matches<true, true>(pos_, g)) return false;
        q = pos_ + 3 + g;
    } else {
        if (!detail::line_matches<false, true>(pos_, g)) return false;
        q = pos_ + 2 + g;
    }
    if (q[n] != '"' || !same_bytes(q, key.data(), n)) return false;
    first_ = false;
    pos_ = q + n + 1;
    key_ends<true>(std::string_view(q, n));
    return true;
#else
    (void)key;
    return false;
#endif
}

[[gnu::always_inline]] inline bool Reader::take_key_line(const char* line,
                                                         std::size_t length) noexcept {
#if defined(__SSE2__)
    // One look at 64 bytes, whatever the key's length: the bits past the
    // line are masked off rather than cut by a branch on the length.
    static_assert(kKeyLineSlot == 64);
    if (end_ - pos_ < static_cast<std::ptrdiff_t>(kKeyLineSlot)) return false;
    const std::size_t skip = first_ ? 1 : 0;
    const char* const want = line + skip;
    const std::size_t n = length - skip;
    const auto block = [&](std::size_t at) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(
                   _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pos_ + at)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(want + at))))))
               << at;
    };
    const std::uint64_t equal = block(0) | block(16) | block(32) | block(48);
    const std::uint64_t need = (std::uint64_t{1} << n) - 1;
    const char* const value = pos_ + n;
    if ((equal & need) != need || static_cast<unsigned char>(*value) <= ' ') return false;
    // As next_key_is leaves it: past the key's closing quote, with the value
    // found after `": "`.
    first_ = false;
    pos_ = value - 2;
    value_at_ = value;
    return true;
#else
    (void)line;
    (void)length;
    return false;
#endif
}

[[gnu::always_inline]] inline bool Reader::take_digit_text(std::uint64_t& value) noexcept {
    const char* const c = value_begin();
    if (c == nullptr || *c != '"' || end_ - c < 9) return false;
    const std::uint64_t x = detail::load8(c + 1);
    const unsigned n = detail::leading_digits(x);
    if (n == 0 || n == 8 || static_cast<char>(x >> (8 * n)) != '"') return false;
    value = detail::digits_value(x, n);
    pos_ = c + n + 2;
    return true;
}

[[gnu::always_inline]] inline Result<Key> Reader::next_key() {
    const Key key = step_key();
    if (key.is_fault()) [[unlikely]]
        return std::unexpected(std::move(fault_));
    return key;
}

[[gnu::always_inline]] inline Result<bool> Reader::next_element() {
    const int more = step_element();
    if (more < 0) [[unlikely]]
        return std::unexpected(std::move(fault_));
    return more != 0;
}

[[gnu::always_inline]] inline Key Reader::step_key() {
#if defined(__SSE2__)
    // The usual case, a comma line with the guessed indentation and the next
    // key, is taken in one look. (The last few bytes of a text take the
    // general path below.)
    if (end_ - pos_ >= kKeyRoom) [[likely]] {
        const unsigned g = indent_[depth_ + 1];
        if (!first_) [[likely]] {
            if (detail::line_matches<true, true>(pos_, g)) [[likely]] {
                pos_ += 2 + g;
                return key_here<true>();
            }
            // The closing line, indented as the level around.
            const unsigned h = indent_[depth_];
            if (detail::line_matches<false, false>(pos_, h) && pos_[1 + h] == '}') {
                pos_ += 2 + h;
                --depth_;
                return Key::end();
            }
        } else if (detail::line_matches<false, true>(pos_, g)) {
            first_ = false;
            pos_ += 1 + g;
            return key_here<true>();
        }
    }
#endif
    // After a value: a comma, or the line of the closing brace, indented as
    // the level around; before the first member, its own line.
    const char* p = skip_indent(pos_, indent_[first_ ? depth_ + 1 : depth_]);
    if (p != end_) [[likely]] {
        const char c = *p;
        if (c == ',' && !first_) {
            p = skip_indent(p + 1, indent_[depth_ + 1]);
            if (p != end_ && *p == '"') [[likely]] {
                pos_ = p;
                return key_here();
            }
        } else if (c == '}') {
            pos_ = p + 1;
            --depth_;
            first_ = false;
            return Key::end();
        } else if (c == '"' && first_) {
            first_ = false;
            pos_ = p;
            return key_here();
        }
    }
    return next_key_slow();
}

[[gnu::always_inline]] inline int Reader::step_element() {
#if defined(__SSE2__)
    // As for keys: a comma line with the guessed indentation, then the
    // element's first byte.
    if (end_ - pos_ > 16) [[likely]] {
        const unsigned g = indent_[depth_ + 1];
        if (!first_) [[likely]] {
            const char* const at = pos_ + 2 + g;
            if (detail::line_matches<true, false>(pos_, g) &&
                static_cast<unsigned char>(*at) > ' ' && *at != ']') [[likely]] {
                pos_ = at;
                return 1;
            }
            const unsigned h = indent_[depth_];
            if (detail::line_matches<false, false>(pos_, h) && pos_[1 + h] == ']') {
                pos_ += 2 + h;
                --depth_;
                return 0;
            }
        } else {
            const char* const at = pos_ + 1 + g;
            if (detail::line_matches<false, false>(pos_, g) &&
                static_cast<unsigned char>(*at) > ' ' && *at != ']') {
                first_ = false;
                pos_ = at;
                return 1;
            }
        }
    }
#endif
    const char* p = skip_indent(pos_, indent_[first_ ? depth_ + 1 : depth_]);
    if (p != end_) [[likely]] {
        const char c = *p;
        if (c == ']') {
            pos_ = p + 1;
            --depth_;
            first_ = false;
            return 0;
        }
        if (first_) {
            first_ = false;
            pos_ = p;
            return 1;
        }
        if (c == ',') {
            p = skip_indent(p + 1, indent_[depth_ + 1]);
            if (p != end_ && *p != ']') [[likely]] {
                pos_ = p;
                return 1;
            }
        }
    }
    return next_element_slow();
}

// Integers of up to 18 digits (19 for unsigned) without fraction or exponent
// are converted here; anything else takes the general path.
template <class T>
[[gnu::always_inline]] inline Result<T> Reader::read_unsigned_fast(std::string_view type_name) {
    const char* const c = value_begin();
    if (c == nullptr) [[unlikely]]
        return value_error();
    const char* p = c;
    if (*c >= '1' && *c <= '9') {
        // Up to seven digits and the byte after them come in one word.
        if (end_ - p >= 8) [[likely]] {
            const std::uint64_t x = detail::load8(p);
            const unsigned n = detail::leading_digits(x);
            if (n < 8 && !detail::continues_number(static_cast<char>(x >> (8 * n)))) [[likely]] {
                if (const std::uint64_t v = detail::digits_value(x, n);
                    v <= std::numeric_limits<T>::max()) [[likely]] {
                    pos_ = p + n;
                    return static_cast<T>(v);
                }
            }
        }
        const char* const limit = end_ - p > 19 ? p + 19 : end_;
        std::uint64_t v = 0;
        p = detail::take_leading_digits(p, limit, v);
        if ((p == end_ || !detail::continues_number(*p)) && v <= std::numeric_limits<T>::max())
            [[likely]] {
            pos_ = p;
            return static_cast<T>(v);
        }
    } else if (*c == '0' && (p + 1 == end_ || !detail::continues_number(p[1]))) {
        pos_ = p + 1;
        return T{0};
    }
    return read_unsigned<T>(type_name);
}

template <class T>
[[gnu::always_inline]] inline Result<T> Reader::read_signed_fast(std::string_view type_name) {
    const char* const c = value_begin();
    if (c == nullptr) [[unlikely]]
        return value_error();
    const char* p = c;
    const bool negative = *c == '-';
    if (negative) ++p;
    if (p != end_ && *p >= '1' && *p <= '9') {
        if (end_ - p >= 8) [[likely]] {
            const std::uint64_t x = detail::load8(p);
            const unsigned n = detail::leading_digits(x);
            if (n < 8 && !detail::continues_number(static_cast<char>(x >> (8 * n)))) [[likely]] {
                const auto magnitude = static_cast<std::int64_t>(detail::digits_value(x, n));
                const std::int64_t v = negative ? -magnitude : magnitude;
                if (v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max())
                    [[likely]] {
                    pos_ = p + n;
                    return static_cast<T>(v);
                }
            }
        }
        const char* const limit = end_ - p > 18 ? p + 18 : end_;
        std::uint64_t digits = 0;
        p = detail::take_leading_digits(p, limit, digits);
        // At most 18 digits: fits in i64 either way.
        std::int64_t v = static_cast<std::int64_t>(digits);
        if (negative) v = -v;
        if ((p == end_ || !detail::continues_number(*p)) && v >= std::numeric_limits<T>::min() &&
            v <= std::numeric_limits<T>::max()) [[likely]] {
            pos_ = p;
            return static_cast<T>(v);
        }
    } else if (!negative && *c == '0' && (p + 1 == end_ || !detail::continues_number(p[1]))) {
        pos_ = p + 1;
        return T{0};
    }
    return read_signed<T>(type_name);
}

// A plain decimal is rounded here, once, from its digits: with both the
// digits and the power of ten exact in the target type, one division rounds
// to the nearest as a full conversion would; otherwise the 128-bit product
// of the digits and the power decides. Anything else takes the general path.
[[gnu::always_inline]] inline Result<double> Reader::read_f64() {
    const char* const c = value_begin();
    if (c == nullptr) [[unlikely]]
        return value_error();
    detail::PlainDecimal d;
    if (*c == '-' || detail::is_digit(*c)) [[likely]] {
        if (const char* const e = detail::lex_plain_decimal(c, end_, d)) [[likely]] {
            double v = 0;
            if (!d.fraction) {
                // Up to 19 digits: the conversion rounds to nearest.
                v = static_cast<double>(d.digits);
            } else if (d.digits <= (std::uint64_t{1} << 53)) {
                v = static_cast<double>(d.digits) / detail::kPow10d[-d.power];
            } else if (!detail::nearest_double(d.digits, d.power, v)) [[unlikely]] {
                return read_f64_slow();
            }
            pos_ = e;
            return d.negative ? -v : v;
        }
    }
    return read_f64_slow();
}

[[gnu::always_inline]] inline Result<float> Reader::read_f32() {
    const char* const c = value_begin();
    if (c == nullptr) [[unlikely]]
        return value_error();
    detail::PlainDecimal d;
    if (*c == '-' || detail::is_digit(*c)) [[likely]] {
        if (const char* const e = detail::lex_plain_decimal(c, end_, d)) [[likely]] {
            float v = 0;
            if (d.digits <= (std::uint64_t{1} << 24) && d.power >= -10) {
                v = static_cast<float>(d.digits) / detail::kPow10f[-d.power];
            } else if (!detail::nearest_float(d.digits, d.power, v)) [[unlikely]] {
                return read_f32_slow();
            }
            pos_ = e;
            return d.negative ? -v : v;
        }
    }
    return read_f32_slow();
}

[[gnu::always_inline]] inline Result<std::uint64_t> Reader::read_u64() {
    return read_unsigned_fast<std::uint64_t>("u64");
}
[[gnu::always_inline]] inline Result<std::uint32_t> Reader::read_u32() {
    return read_unsigned_fast<std::uint32_t>("u32");
}
[[gnu::always_inline]] inline Result<std::uint16_t> Reader::read_u16() {
    return read_unsigned_fast<std::uint16_t>("u16");
}
[[gnu::always_inline]] inline Result<std::uint8_t> Reader::read_u8() {
    return read_unsigned_fast<std::uint8_t>("u8");
}
[[gnu::always_inline]] inline Result<std::int64_t> Reader::read_i64() {
    return read_signed_fast<std::int64_t>("i64");
}
[[gnu::always_inline]] inline Result<std::int32_t> Reader::read_i32() {
    return read_signed_fast<std::int32_t>("i32");
}
[[gnu::always_inline]] inline Result<std::int16_t> Reader::read_i16() {
    return read_signed_fast<std::int16_t>("i16");
}
[[gnu::always_inline]] inline Result<std::int8_t> Reader::read_i8() {
    return read_signed_fast<std::int8_t>("i8");
}

// Calls `on_member(std::string_view key) -> Result<void>` for each member of
// the next value, which must be an object. The callback must read or skip the
// member's value.
//
// Both loops are flattened: the callback is compiled into the loop with
// everything it calls whose code is in sight, nested read_members and
// read_elements included, so that a whole record reads as one function.
// A call per member and per nested container costs more than the reading
// itself: a frame, the reader's fields loaded again after it and a Result
// built in memory and tested on return (about 15 % of a typed table read).
// Work that should stay out of line goes in a [[gnu::noinline]] function.
template <class F>
[[gnu::flatten]] Result<void> read_members(Reader& r, F&& on_member) {
    if (auto ok = r.begin_object(); !ok) return ok;
    for (;;) {
        const Key key = r.step_key();
        if (!key.has_value()) [[unlikely]] {
            if (Reader::is_fault(key)) return std::unexpected(std::move(r.fault_));
            return {};
        }
        if (auto ok = on_member(*key); !ok) return ok;
    }
}

// Calls `on_element() -> Result<void>` for each element of the next value,
// which must be an array. The callback must read or skip the element.
template <class F>
[[gnu::flatten]] Result<void> read_elements(Reader& r, F&& on_element) {
    if (auto ok = r.begin_array(); !ok) return ok;
    for (;;) {
        const int more = r.step_element();
        if (more <= 0) [[unlikely]] {
            if (more < 0) return std::unexpected(std::move(r.fault_));
            return {};
        }
        if (auto ok = on_element(); !ok) return ok;
    }
}

// True when `bytes` is well-formed UTF-8 by the same rules the reader applies
// inside strings.
bool is_valid_utf8(std::string_view bytes) noexcept;

// What the first bytes of `text` tell of an encoding that is not JSON's
// UTF-8: "the text starts with a UTF-8 byte-order mark, which JSON does not
// allow" or "the text is UTF-16, not UTF-8" (a byte-order mark, or a zero
// byte beside the first character); nothing otherwise. Readers put it before
// their error, as the likely reason.
std::optional<std::string_view> encoding_note(std::string_view text) noexcept;

namespace detail {
// The end of the UTF-8 sequence that starts at the non-ASCII byte `p`, or
// nullptr when it is malformed or cut off by `end`.
const char* utf8_sequence_end(const char* p, const char* end) noexcept;
}  // namespace detail

}  // namespace whorl::json

// `fmt::format("{}", e)` gives `e.text()`, position included.
template <>
struct fmt::formatter<whorl::json::Error> {
    constexpr auto parse(fmt::format_parse_context& ctx) -> decltype(ctx.begin()) {
        auto it = ctx.begin();
        if (it != ctx.end() && *it != '}')
            ctx.on_error("invalid format for whorl::json::Error: use {}");
        return it;
    }
    template <class Context>
    auto format(const whorl::json::Error& e, Context& ctx) const -> decltype(ctx.out()) {
        return fmt::format_to(ctx.out(), "{}", e.text());
    }
};
