/*
 * Reads 64-bit integers that configuration JSON may hold either as numbers or as decimal text, and
 * writes signed ones back as text. Both readers peek at the kind of the next value, remember its
 * offset, then consume it as a string or a number. Strings go through one shared digit parser that
 * works on an unsigned magnitude plus a sign, with limits chosen by the caller. Range and digit
 * failures become reader errors placed at the remembered offset, and nothing is clamped or
 * rounded.
 */
#include "gs_sim/config/config_values.hpp"

#include <fmt/core.h>

#include <charconv>
#include <limits>

namespace gs_sim {

using whorl::json::Kind;
using whorl::json::Number;
using whorl::json::Reader;
using whorl::json::Result;

namespace {

// Completes the phrase after "expected" in the floating point error, and is also handed to the
// reader's own type error, so both messages name the same accepted forms.
constexpr std::string_view kI64Expected = "a int64 as string or number";
constexpr std::string_view kU64Expected = "a uint64 as string or number";

enum class TextFailure { None, Empty, InvalidDigit, TooLarge, TooSmall };

// Sign and digits stay apart because the magnitude of the smallest int64, 9223372036854775808,
// fits in a uint64 but not in an int64. When failure is not None, value may hold just the digits
// read so far and must not be used.
struct Magnitude {
    bool negative = false;
    std::uint64_t value = 0;
    TextFailure failure = TextFailure::None;
};

// The whole text as an optional sign and decimal digits, nothing else.
Magnitude parse_decimal(std::string_view text, bool allow_minus, std::uint64_t positive_limit,
                        std::uint64_t negative_limit) {
    Magnitude m;
    if (text.empty()) {
        m.failure = TextFailure::Empty;
        return m;
    }
    std::size_t i = 0;
    if (text[0] == '+' || text[0] == '-') {
        m.negative = text[0] == '-';
        i = 1;
    }
    // A lone sign, or a minus where none is allowed, counts as a bad digit rather than as a range
    // error, so even "-0" is refused for unsigned targets.
    if (i == text.size() || (m.negative && !allow_minus)) {
        m.failure = TextFailure::InvalidDigit;
        return m;
    }
    // The loop below subtracts a digit from this limit without a check, so a limit that can be
    // reached here must be at least 9 or the subtraction wraps.
    const std::uint64_t limit = m.negative ? negative_limit : positive_limit;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            m.failure = TextFailure::InvalidDigit;
            return m;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Like the integer parser, the first problem met left to right is
        // the one reported: an overflow before a stray character wins.
        if (m.value > (limit - digit) / 10) {
            m.failure = m.negative ? TextFailure::TooSmall : TextFailure::TooLarge;
            return m;
        }
        // Cannot overflow, since the check above keeps the result within the limit. With the int64
        // maximum as limit and 922337203685477580 read so far, a final 7 passes because (limit -
        // 7) / 10 equals that value, while a final 8 gives a bound one lower and fails.
        m.value = m.value * 10 + digit;
    }
    return m;
}

const char* text_failure_message(TextFailure f) {
    switch (f) {
        case TextFailure::Empty:
            return "cannot parse integer from empty string";
        case TextFailure::InvalidDigit:
            return "invalid digit found in string";
        case TextFailure::TooLarge:
            return "number too large to fit in target type";
        case TextFailure::TooSmall:
            return "number too small to fit in target type";
        case TextFailure::None:
            break;
    }
    return "";
}

std::unexpected<whorl::json::Error> floating_type_error(const Reader& r, std::size_t at, double f,
                                                        std::string_view expected) {
    std::string shown;
    whorl::json::append_double(shown, f);
    return std::unexpected(r.error_at(
        at, fmt::format("invalid type: floating point `{}`, expected {}", shown, expected)));
}

}  // namespace

Result<std::int64_t> config_read_i64_number_or_string(Reader& r) {
    auto kind = r.peek();
    if (!kind) return std::unexpected(std::move(kind).error());
    // Taken before the value is consumed, so later errors point at where it starts and not past
    // its end.
    const std::size_t at = r.offset();
    if (*kind == Kind::String) {
        auto text = r.read_string();
        if (!text) return std::unexpected(std::move(text).error());
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        // The negative side gets one more than the positive side, which lets
        // "-9223372036854775808" through while the same digits without the minus are too large.
        const Magnitude m = parse_decimal(*text, true, kMax, kMax + 1);
        if (m.failure != TextFailure::None)
            return std::unexpected(r.error_at(at, text_failure_message(m.failure)));
        if (!m.negative) return static_cast<std::int64_t>(m.value);
        // Two's complement negation of the magnitude, exact also for the minimum.
        return static_cast<std::int64_t>(std::uint64_t{0} - m.value);
    }
    if (*kind == Kind::Number) {
        auto n = r.read_number();
        if (!n) return std::unexpected(std::move(n).error());
        switch (n->type) {
            case Number::Type::Unsigned:
                if (n->u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                    return std::unexpected(
                        r.error_at(at, "number too large to fit in target type"));
                }
                return static_cast<std::int64_t>(n->u);
            case Number::Type::Signed:
                return n->i;
            case Number::Type::Floating:
                break;
        }
        // Reached for floating values alone: they are refused outright and never truncated to an
        // integer.
        return floating_type_error(r, at, n->f, kI64Expected);
    }
    return std::unexpected(r.type_error(kI64Expected));
}

Result<std::uint64_t> config_read_u64_number_or_string(Reader& r) {
    auto kind = r.peek();
    if (!kind) return std::unexpected(std::move(kind).error());
    const std::size_t at = r.offset();
    if (*kind == Kind::String) {
        auto text = r.read_string();
        if (!text) return std::unexpected(std::move(text).error());
        constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
        // The zero negative limit is never consulted, because a minus sign is turned away before a
        // limit is picked.
        const Magnitude m = parse_decimal(*text, false, kMax, 0);
        if (m.failure != TextFailure::None)
            return std::unexpected(r.error_at(at, text_failure_message(m.failure)));
        return m.value;
    }
    if (*kind == Kind::Number) {
        auto n = r.read_number();
        if (!n) return std::unexpected(std::move(n).error());
        switch (n->type) {
            case Number::Type::Unsigned:
                return n->u;
            // Fails without looking at the value, which relies on the reader tagging non-negative
            // integers as Unsigned.
            case Number::Type::Signed:
                return std::unexpected(r.error_at(at, "number too small to fit in target type"));
            case Number::Type::Floating:
                break;
        }
        return floating_type_error(r, at, n->f, kU64Expected);
    }
    return std::unexpected(r.type_error(kU64Expected));
}

std::string config_write_i64_as_string(std::int64_t v) {
    char buffer[24];
    // to_chars writes no terminating null, so the string must be built from the returned end
    // pointer.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    (void)ec;  // 24 bytes hold every 64-bit integer
    return std::string(buffer, end);
}

}  // namespace gs_sim
