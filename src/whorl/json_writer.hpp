#pragma once
// Streaming JSON writer into a std::string.
//
// Pretty style (the default) is the layout of the saved files:
//
//   {
//     "version": 1,
//     "bag": [],
//     "worn": {},
//     "skills": [
//       "Whirlwind",
//       "Charge"
//     ],
//     "value": 12.0
//   }
//
// Each member of a non-empty array or object sits on its own line, two spaces
// deeper than the line that opened it; members end with `,` except the last;
// the closing bracket returns to the opening line's indentation. Empty arrays
// and objects are written `[]` and `{}`. A key is followed by `: `. No line
// break follows the top-level value. Compact style writes the same tokens with
// no whitespace at all.
//
// Numbers: integers in plain decimal. Doubles (and floats) with the fewest
// significant digits that read back as the same value, in plain notation when
// 1e-5 <= |x| < 1e16, whole numbers ending in ".0" (12.0, 0.05, 0.0, -0.0),
// otherwise in exponent notation with a lowercase e and no '+' (1e16,
// 1.5e-7). JSON has no NaN or infinity: those are written as null.
//
// Strings: `"` and `\` escaped with a backslash; backspace, tab, line feed,
// form feed and carriage return as \b \t \n \f \r; other control characters
// as \u00xx (lowercase hex); everything else as its UTF-8 bytes. A byte that is
// not part of well-formed UTF-8 is written as U+FFFD, so the output always
// reads back.
//
// The writer trusts its caller for the call sequence (a key before each
// object member, one top-level value, balanced begin/end); debug builds assert it.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace whorl::json {

// Appends `v` in the writer's number form.
void append_double(std::string& out, double v);
void append_float(std::string& out, float v);
// Appends `s` as a quoted JSON string.
void append_quoted(std::string& out, std::string_view s);

class Writer {
public:
    enum class Style : std::uint8_t { Pretty, Compact };

    explicit Writer(Style style = Style::Pretty) : style_(style) {}

    Writer& begin_object();
    Writer& end_object();
    Writer& begin_array();
    Writer& end_array();
    // The key of the next object member; its value follows with any value call.
    Writer& key(std::string_view name);

    Writer& null();
    Writer& value(std::nullptr_t) { return null(); }
    Writer& value(bool b);
    Writer& value(double v);
    Writer& value(float v);
    Writer& value(std::string_view s);
    Writer& value(const char* s) { return value(std::string_view(s)); }
    Writer& value(const std::string& s) { return value(std::string_view(s)); }
    // Integers of any width and sign (not bool, not char).
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) Writer& value(T v) {
        if constexpr (std::is_signed_v<T>) {
            return signed_value(static_cast<std::int64_t>(v));
        } else {
            return unsigned_value(static_cast<std::uint64_t>(v));
        }
    }

    // key(name) then value(v).
    template <class T>
    Writer& member(std::string_view name, const T& v) {
        key(name);
        return value(v);
    }

    // The text so far.
    const std::string& text() const& noexcept { return out_; }
    std::string take() && noexcept { return std::move(out_); }

    // True once one top-level value is complete.
    bool done() const noexcept { return levels_.empty() && wrote_root_; }

private:
    Writer& signed_value(std::int64_t v);
    Writer& unsigned_value(std::uint64_t v);
    void before_value();
    void open(char bracket, bool is_object);
    void close(char bracket, bool is_object);
    void newline_indent(std::size_t depth);

    struct Level {
        bool is_object;
        bool has_members;
    };

    std::string out_;
    std::vector<Level> levels_;
    Style style_;
    bool after_key_ = false;
    bool wrote_root_ = false;
};

}  // namespace whorl::json
