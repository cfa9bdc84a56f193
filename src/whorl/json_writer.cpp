/*
 * Builds JSON text by appending to one growing string, with free functions for the number and
 * string forms and Writer for the structure. Scalars and opening brackets first pass through
 * before_value(), which adds the comma, line break and indentation their position calls for. For
 * object members key() does that work instead and sets after_key_, so that the value behind it
 * adds nothing. levels_ is the stack of open containers, and its size gives the indentation depth.
 * Written text is never revisited, so calls must come in document order.
 */
#include "whorl/json_writer.hpp"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "whorl/json_reader.hpp"

namespace whorl::json {

namespace {

// A template so that to_chars sees the original type: 0.1f gives 0.1, whereas widening it to
// double first would give 0.10000000149011612.
template <class F>
void append_floating(std::string& out, F v) {
    // Must come first: to_chars would write inf or nan here, and the digit loop below relies on
    // finding an `e`.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // Negative zero compares equal to zero, so signbit is what tells the two apart.
    if (v == 0) {
        out += std::signbit(v) ? "-0.0" : "0.0";
        return;
    }
    // Shortest round-trip digits, in scientific form: [-]d[.ddd]e(+|-)xx.
    char buf[48];
    const auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const char* p = buf;
    const char* const end = result.ptr;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    char digits[24];
    std::size_t count = 0;
    // Drops the point, so that 1234.5, given as 1.2345e+03, leaves digits 12345, count 5 and,
    // further down, exponent 3.
    for (; *p != 'e'; ++p) {
        if (*p != '.') digits[count++] = *p;
    }
    ++p;
    const bool negative_exponent = *p == '-';
    ++p;
    int exponent = 0;
    for (; p != end; ++p) exponent = exponent * 10 + (*p - '0');
    if (negative_exponent) exponent = -exponent;

    // The decimal exponent of the shortest digits decides the notation: plain
    // exactly when 1e-5 <= |v| < 1e16.
    if (exponent >= -5 && exponent < 16) {
        if (exponent >= 0) {
            // Number of digits before the point. 1234.5 has int_len 4 and splits into 1234 and 5;
            // 1200.0 has only the digits 12, so two zeros are padded before ".0".
            const auto int_len = static_cast<std::size_t>(exponent) + 1;
            if (count <= int_len) {
                out.append(digits, count);
                out.append(int_len - count, '0');
                out += ".0";
            } else {
                out.append(digits, int_len);
                out += '.';
                out.append(digits + int_len, count - int_len);
            }
        } else {
            out += "0.";
            // The point moves left past -exponent - 1 zeros: 0.05 is 5e-02, so one zero goes
            // between "0." and the 5.
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out.append(digits, count);
        }
        return;
    }
    out += digits[0];
    if (count > 1) {
        out += '.';
        out.append(digits + 1, count - 1);
    }
    out += 'e';
    if (exponent < 0) out += '-';
    char exp_buf[8];
    // Writing the exponent afresh drops the padding zero of to_chars, so 1.5e-07 becomes 1.5e-7.
    // The sign is already out, hence the absolute value.
    const auto exp_end = std::to_chars(exp_buf, exp_buf + sizeof exp_buf, std::abs(exponent)).ptr;
    out.append(exp_buf, exp_end);
}

// Bytes that a string may not hold as they are: `"`, `\` and control characters.
constexpr bool needs_escape(unsigned char c) noexcept { return c < 0x20 || c == '"' || c == '\\'; }

}  // namespace

void append_double(std::string& out, double v) { append_floating(out, v); }

void append_float(std::string& out, float v) { append_floating(out, v); }

void append_quoted(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    const char* p = s.data();
    const char* const end = p + s.size();
    // Start of the bytes passed over but not yet copied. Plain stretches are appended in one go,
    // and each special byte flushes the run before it and restarts it behind itself.
    const char* run = p;
    while (p != end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x80 && !needs_escape(c)) {
            ++p;
            continue;
        }
        out.append(run, p);
        if (c >= 0x80) {
            // A null result means that no well-formed sequence starts at p; otherwise the result
            // points just past the sequence.
            const char* after = detail::utf8_sequence_end(p, end);
            if (after != nullptr) {
                out.append(p, after);
                p = after;
            } else {
                out += "\xEF\xBF\xBD";  // U+FFFD: the text must stay valid UTF-8 to read back
                // Skips a single byte, so a valid character right after a stray one is still kept.
                ++p;
            }
            run = p;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default: {
                const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                out.append(esc, sizeof esc);
                break;
            }
        }
        ++p;
        run = p;
    }
    // Copies the tail after the last special byte, or the whole string if there was none.
    out.append(run, p);
    out += '"';
}

void Writer::newline_indent(std::size_t depth) {
    out_ += '\n';
    out_.append(2 * depth, ' ');
}

void Writer::before_value() {
    // key() has already written the separator and marked the member, so the flag is just consumed.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (levels_.empty()) {
        assert(!wrote_root_ && "a document holds one top-level value");
        wrote_root_ = true;
        return;
    }
    Level& top = levels_.back();
    assert(!top.is_object && "an object member needs key() first");
    if (top.has_members) out_ += ',';
    top.has_members = true;
    if (style_ == Style::Pretty) newline_indent(levels_.size());
}

void Writer::open(char bracket, bool is_object) {
    // Runs before the push, because the new container counts as a member of its parent, not of
    // itself.
    before_value();
    out_ += bracket;
    levels_.push_back({is_object, false});
}

void Writer::close(char bracket, bool is_object) {
    assert(!levels_.empty() && levels_.back().is_object == is_object && !after_key_);
    (void)is_object;
    // Read before the pop discards it. After the pop, the stack size is the depth of the line that
    // opened the container, which is where the closing bracket belongs.
    const bool had_members = levels_.back().has_members;
    levels_.pop_back();
    if (had_members && style_ == Style::Pretty) newline_indent(levels_.size());
    out_ += bracket;
}

Writer& Writer::begin_object() {
    open('{', true);
    return *this;
}

Writer& Writer::end_object() {
    close('}', true);
    return *this;
}

Writer& Writer::begin_array() {
    open('[', false);
    return *this;
}

Writer& Writer::end_array() {
    close(']', false);
    return *this;
}

Writer& Writer::key(std::string_view name) {
    // The after_key_ test catches two keys in a row with no value between them.
    assert(!levels_.empty() && levels_.back().is_object && !after_key_);
    Level& top = levels_.back();
    if (top.has_members) out_ += ',';
    top.has_members = true;
    if (style_ == Style::Pretty) newline_indent(levels_.size());
    append_quoted(out_, name);
    out_ += style_ == Style::Pretty ? ": " : ":";
    after_key_ = true;
    return *this;
}

Writer& Writer::null() {
    before_value();
    out_ += "null";
    return *this;
}

Writer& Writer::value(bool b) {
    before_value();
    out_ += b ? "true" : "false";
    return *this;
}

Writer& Writer::value(double v) {
    before_value();
    append_double(out_, v);
    return *this;
}

Writer& Writer::value(float v) {
    before_value();
    append_float(out_, v);
    return *this;
}

Writer& Writer::value(std::string_view s) {
    before_value();
    append_quoted(out_, s);
    return *this;
}

Writer& Writer::signed_value(std::int64_t v) {
    before_value();
    // Enough for the longest case, the 20 characters of -9223372036854775808.
    char buf[24];
    out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    return *this;
}

Writer& Writer::unsigned_value(std::uint64_t v) {
    before_value();
    char buf[24];
    out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    return *this;
}

}  // namespace whorl::json
