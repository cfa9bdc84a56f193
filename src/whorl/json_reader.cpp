#include "whorl/json_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

#include "whorl/json_writer.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace whorl::json {

namespace {

inline unsigned char byte_of(char c) noexcept { return static_cast<unsigned char>(c); }

using detail::is_digit;
using detail::skip_ws;

inline bool is_ws(char c) noexcept { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

inline int hex_digit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    const char lower = static_cast<char>(c | 0x20);
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// Four hex digits at p, or -1.
inline int hex4(const char* p) noexcept {
    const int a = hex_digit(p[0]);
    const int b = hex_digit(p[1]);
    const int c = hex_digit(p[2]);
    const int d = hex_digit(p[3]);
    if ((a | b | c | d) < 0) return -1;
    return (a << 12) | (b << 8) | (c << 4) | d;
}

// Writes the UTF-8 bytes of cp at buf (room for 4); gives their count.
std::size_t put_utf8(char* buf, std::uint32_t cp) noexcept {
    std::size_t n = 0;
    if (cp < 0x80) {
        buf[n++] = static_cast<char>(cp);
    } else if (cp < 0x800) {
        buf[n++] = static_cast<char>(0xC0 | (cp >> 6));
        buf[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        buf[n++] = static_cast<char>(0xE0 | (cp >> 12));
        buf[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        buf[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        buf[n++] = static_cast<char>(0xF0 | (cp >> 18));
        buf[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        buf[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        buf[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return n;
}

// The grammar of one number, with the integer part accumulated on the way
// (it wraps past 19 digits; the caller checks), and for fractions and
// exponents the decimal significand and power of ten that the fast
// conversion below needs.
struct LexedNumber {
    const char* end = nullptr;
    const char* error_at = nullptr;  // set when malformed
    std::uint64_t mantissa = 0;
    std::size_t int_digits = 0;
    bool negative = false;
    bool floating = false;
    // Only for floating numbers: all digits as one integer while at most 19
    // of them are given (`exact`), and the power of ten that scales it.
    bool exact = true;
    std::uint64_t significand = 0;
    std::int64_t power = 0;
};

inline LexedNumber lex_number(const char* p, const char* end) noexcept {
    LexedNumber n;
    if (*p == '-') {
        n.negative = true;
        ++p;
    }
    if (p == end || !is_digit(*p)) {
        n.error_at = p;
        return n;
    }
    if (*p == '0') {
        ++p;
        n.int_digits = 1;
        if (p != end && is_digit(*p)) {
            n.error_at = p;
            return n;
        }
    } else {
        const char* digits = p;
        std::uint64_t m = 0;
        p = detail::take_digits(p, end, m);
        n.mantissa = m;
        n.int_digits = static_cast<std::size_t>(p - digits);
    }
    std::uint64_t significand = n.mantissa;
    std::size_t digits = n.int_digits;
    if (p != end && *p == '.') {
        ++p;
        if (p == end || !is_digit(*p)) {
            n.error_at = p;
            return n;
        }
        const char* fraction = p;
        p = detail::take_digits(p, end, significand);
        const auto fraction_digits = static_cast<std::size_t>(p - fraction);
        digits += fraction_digits;
        n.power = -static_cast<std::int64_t>(fraction_digits);
        n.floating = true;
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative_exponent = false;
        if (p != end && (*p == '+' || *p == '-')) negative_exponent = *p++ == '-';
        if (p == end || !is_digit(*p)) {
            n.error_at = p;
            return n;
        }
        std::int64_t exponent = 0;
        do {
            exponent = std::min<std::int64_t>(exponent * 10 + (*p - '0'), 1'000'000'000);
            ++p;
        } while (p != end && is_digit(*p));
        n.power += negative_exponent ? -exponent : exponent;
        n.floating = true;
    }
    n.exact = digits <= 19;
    n.significand = significand;
    n.end = p;
    return n;
}

// Exact powers of ten as doubles and floats.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr float kPow10f[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The nearest double of a lexed fraction, when one operation gives it: a
// significand below 2^53 and a power of ten up to 22 are both exact doubles,
// so one multiplication or division rounds once, to the nearest, as the
// full conversion would.
inline bool fast_double(const LexedNumber& n, double& out) noexcept {
    if (!n.exact || n.significand > (std::uint64_t{1} << 53) || n.power < -22 || n.power > 22)
        return false;
    double d = static_cast<double>(n.significand);
    d = n.power < 0 ? d / kPow10[-n.power] : d * kPow10[n.power];
    out = n.negative ? -d : d;
    return true;
}

// The same for floats: a significand below 2^24 and a power up to 10.
inline bool fast_float(const LexedNumber& n, float& out) noexcept {
    std::uint64_t m = n.floating ? n.significand : n.mantissa;
    std::int64_t power = n.floating ? n.power : 0;
    if (!n.floating && n.int_digits > 19) return false;
    if ((n.floating && !n.exact) || m > (std::uint64_t{1} << 24) || power < -10 || power > 10)
        return false;
    float f = static_cast<float>(m);
    f = power < 0 ? f / kPow10f[-power] : f * kPow10f[power];
    out = n.negative ? -f : f;
    return true;
}

// True when the decimal text [p, end) (digits only) fits in u64.
bool parse_u64_exact(const char* p, const char* end, std::uint64_t& out) noexcept {
    std::uint64_t v = 0;
    for (; p != end; ++p) {
        if (__builtin_mul_overflow(v, std::uint64_t{10}, &v)) return false;
        if (__builtin_add_overflow(v, static_cast<std::uint64_t>(*p - '0'), &v)) return false;
    }
    out = v;
    return true;
}

// `from_chars` reports both overflow and underflow as out of range. The two
// are told apart by the rough decimal magnitude of the text: a result out of
// range is either below 1e-323 or above 1e308, far from each other.
[[gnu::cold]] bool decimal_underflows(const char* p, const char* end) noexcept {
    if (*p == '-') ++p;
    long long magnitude = 0;  // position of the first significant digit, as a power of ten
    bool significant = false;
    while (p != end && is_digit(*p)) {
        if (*p != '0') significant = true;
        if (significant) ++magnitude;
        ++p;
    }
    if (p != end && *p == '.') {
        ++p;
        while (p != end && is_digit(*p)) {
            if (!significant) {
                if (*p != '0') {
                    significant = true;
                } else {
                    --magnitude;
                }
            }
            ++p;
        }
    }
    long long exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        for (; p != end && is_digit(*p); ++p) {
            exponent = std::min(exponent * 10 + (*p - '0'), 1'000'000'000LL);
        }
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent <= 0;
}

// 5^q for q from -19 to 0, as 128-bit numbers with the top bit set:
// truncated for q = 0, and for q < 0 the reciprocal 2^b / 5^-q rounded up.
struct Pow5 {
    std::uint64_t hi;
    std::uint64_t lo;
};
constexpr Pow5 kPow5[] = {
    {0xEC1E4A7DB69561A5ULL, 0x2B31E9E3D06C32E6ULL},  // 5^-19
    {0x9392EE8E921D5D07ULL, 0x3AFF322E62439FD0ULL},  // 5^-18
    {0xB877AA3236A4B449ULL, 0x09BEFEB9FAD487C3ULL},  // 5^-17
    {0xE69594BEC44DE15BULL, 0x4C2EBE687989A9B4ULL},  // 5^-16
    {0x901D7CF73AB0ACD9ULL, 0x0F9D37014BF60A11ULL},  // 5^-15
    {0xB424DC35095CD80FULL, 0x538484C19EF38C95ULL},  // 5^-14
    {0xE12E13424BB40E13ULL, 0x2865A5F206B06FBAULL},  // 5^-13
    {0x8CBCCC096F5088CBULL, 0xF93F87B7442E45D4ULL},  // 5^-12
    {0xAFEBFF0BCB24AAFEULL, 0xF78F69A51539D749ULL},  // 5^-11
    {0xDBE6FECEBDEDD5BEULL, 0xB573440E5A884D1CULL},  // 5^-10
    {0x89705F4136B4A597ULL, 0x31680A88F8953031ULL},  // 5^-9
    {0xABCC77118461CEFCULL, 0xFDC20D2B36BA7C3EULL},  // 5^-8
    {0xD6BF94D5E57A42BCULL, 0x3D32907604691B4DULL},  // 5^-7
    {0x8637BD05AF6C69B5ULL, 0xA63F9A49C2C1B110ULL},  // 5^-6
    {0xA7C5AC471B478423ULL, 0x0FCF80DC33721D54ULL},  // 5^-5
    {0xD1B71758E219652BULL, 0xD3C36113404EA4A9ULL},  // 5^-4
    {0x83126E978D4FDF3BULL, 0x645A1CAC083126EAULL},  // 5^-3
    {0xA3D70A3D70A3D70AULL, 0x3D70A3D70A3D70A4ULL},  // 5^-2
    {0xCCCCCCCCCCCCCCCCULL, 0xCCCCCCCCCCCCCCCDULL},  // 5^-1
    {0x8000000000000000ULL, 0x0000000000000000ULL},  // 5^0
};

__extension__ using U128 = unsigned __int128;

// The binary significand and biased exponent nearest to w * 10^q (w not
// zero), found from the product of w with the truncated power of five; the
// two words of the power suffice for up to 19 decimal digits. A result that
// would be subnormal or infinite is left undecided (false): a plain decimal
// never lands there.
template <int kMantissaBits, int kMinExponent, int kInfinitePower, int kEvenMin, int kEvenMax>
bool nearest_binary(std::uint64_t w, int q, std::uint64_t& bits) noexcept {
    if (q < -19 || q > 0) return false;
    const Pow5& p5 = kPow5[q + 19];
    const int lz = std::countl_zero(w);
    w <<= lz;
    const U128 first = static_cast<U128>(w) * p5.hi;
    std::uint64_t hi = static_cast<std::uint64_t>(first >> 64);
    std::uint64_t lo = static_cast<std::uint64_t>(first);
    constexpr std::uint64_t kPrecisionMask = ~std::uint64_t{0} >> (kMantissaBits + 3);
    if ((hi & kPrecisionMask) == kPrecisionMask) {
        const auto second_hi = static_cast<std::uint64_t>((static_cast<U128>(w) * p5.lo) >> 64);
        lo += second_hi;
        if (second_hi > lo) ++hi;
    }
    const int upper = static_cast<int>(hi >> 63);
    const int shift = upper + 64 - kMantissaBits - 3;
    std::uint64_t mantissa = hi >> shift;
    // floor(log2(10^q)) + 63, from a fixed-point log2(10).
    int power2 = (((152170 + 65536) * q) >> 16) + 63 + upper - lz - kMinExponent;
    if (power2 <= 0) return false;
    // Exactly halfway between two floats: ties go to the even one.
    if (lo <= 1 && q >= kEvenMin && q <= kEvenMax && (mantissa & 3) == 1 &&
        (mantissa << shift) == hi) {
        mantissa &= ~std::uint64_t{1};
    }
    mantissa += mantissa & 1;
    mantissa >>= 1;
    if (mantissa >= (std::uint64_t{2} << kMantissaBits)) {
        mantissa = std::uint64_t{1} << kMantissaBits;
        ++power2;
    }
    mantissa &= ~(std::uint64_t{1} << kMantissaBits);
    if (power2 >= kInfinitePower) return false;
    bits = (static_cast<std::uint64_t>(power2) << kMantissaBits) | mantissa;
    return true;
}

// The byte each one-letter escape stands for, by the letter; 0 for none.
constexpr auto kSimpleEscape = [] {
    std::array<char, 256> t{};
    t['"'] = '"';
    t['\\'] = '\\';
    t['/'] = '/';
    t['b'] = '\b';
    t['f'] = '\f';
    t['n'] = '\n';
    t['r'] = '\r';
    t['t'] = '\t';
    return t;
}();

// How many bytes of `a` and `b` agree, of the first `n`: a block at a time,
// so a row of member lines costs a compare or two a member and no branch
// that depends on the lengths of its keys.
std::size_t agreeing_bytes(const char* a, const char* b, std::size_t n) noexcept {
    std::size_t same = 0;
#if defined(__SSE2__)
    const auto block = [](const char* x, const char* y) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
    };
    // 64 bytes a step while they all agree.
    for (; same + 64 <= n; same += 64) {
        const __m128i all = _mm_and_si128(
            _mm_and_si128(block(a + same, b + same), block(a + same + 16, b + same + 16)),
            _mm_and_si128(block(a + same + 32, b + same + 32),
                          block(a + same + 48, b + same + 48)));
        if (_mm_movemask_epi8(all) != 0xFFFF) break;
    }
    for (; same + 16 <= n; same += 16) {
        const auto equal = static_cast<unsigned>(_mm_movemask_epi8(block(a + same, b + same)));
        if (equal != 0xFFFFu) return same + static_cast<std::size_t>(std::countr_zero(~equal));
    }
#endif
    while (same < n && a[same] == b[same]) ++same;
    return same;
}

}  // namespace

bool detail::nearest_double(std::uint64_t digits, int power, double& out) noexcept {
    if (digits == 0) {
        out = 0;
        return true;
    }
    std::uint64_t bits = 0;
    if (!nearest_binary<52, -1023, 0x7FF, -4, 23>(digits, power, bits)) return false;
    out = std::bit_cast<double>(bits);
    return true;
}

bool detail::nearest_float(std::uint64_t digits, int power, float& out) noexcept {
    if (digits == 0) {
        out = 0;
        return true;
    }
    std::uint64_t bits = 0;
    if (!nearest_binary<23, -127, 0xFF, -17, 10>(digits, power, bits)) return false;
    out = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    return true;
}

// ---------------------------------------------------------------------------
// Scanning

const char* detail::skip_ws_run(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
    // Indentation in pretty files makes long runs of spaces: take them 16 at a time.
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i tab = _mm_set1_epi8('\t');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i ws =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, lf)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, tab)));
        const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(ws)) & 0xFFFFu;
        if (other != 0) return p + __builtin_ctz(other);
        p += 16;
    }
#endif
    while (p != end && is_ws(*p)) ++p;
    return p;
}

// The first byte in [p, end) that a string scan must look at: `"`, `\`, a
// control character or a non-ASCII byte (which needs UTF-8 checking).
const char* detail::find_string_special_run(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    // Signed compare: bytes 0x80..0xFF are negative, so this one test catches
    // both control characters and non-ASCII bytes.
    const __m128i below_space = _mm_set1_epi8(' ');
    auto special = [&](const char* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                         _mm_cmplt_epi8(v, below_space))));
    };
    // Asset paths, long keys and free text run past the first 16 bytes the
    // caller looked at: two blocks a step, one branch for both.
    while (end - p >= 32) {
        const unsigned mask = special(p) | (special(p + 16) << 16);
        if (mask != 0) return p + __builtin_ctz(mask);
        p += 32;
    }
    if (end - p >= 16) {
        if (const unsigned mask = special(p); mask != 0) return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    for (; p != end; ++p) {
        const unsigned char c = byte_of(*p);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return p;
    }
    return end;
}

namespace {

// The first byte in [p, end) that the scan of a skipped string must look at:
// `"`, `\` or a control character. A skipped string is scanned, not decoded,
// so its bytes above 0x7F are passed over without a UTF-8 check: a member
// nobody reads cannot cost the file.
[[gnu::always_inline]] inline const char* find_skipped_string_special(const char* p,
                                                                      const char* end) noexcept {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i last_control = _mm_set1_epi8(0x1F);
    const __m128i zero = _mm_setzero_si128();
    auto special = [&](const char* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // Unsigned: only 0x00..0x1F saturate to zero.
        const __m128i control = _mm_cmpeq_epi8(_mm_subs_epu8(v, last_control), zero);
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), control)));
    };
    // Most skipped strings are short: one look at their first 16 bytes.
    if (end - p >= 16) {
        if (const unsigned mask = special(p); mask != 0) [[likely]]
            return p + __builtin_ctz(mask);
        p += 16;
    }
    while (end - p >= 32) {
        const unsigned mask = special(p) | (special(p + 16) << 16);
        if (mask != 0) return p + __builtin_ctz(mask);
        p += 32;
    }
    if (end - p >= 16) {
        if (const unsigned mask = special(p); mask != 0) return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    for (; p != end; ++p) {
        const unsigned char c = byte_of(*p);
        if (c == '"' || c == '\\' || c < 0x20) return p;
    }
    return end;
}

}  // namespace

// ---------------------------------------------------------------------------
// Errors

std::string Error::text() const {
    if (!has_position()) return message;
    return fmt::format("{} at line {} column {}", message, line, column);
}

std::optional<std::string_view> encoding_note(std::string_view text) noexcept {
    const auto byte = [&](std::size_t i) { return i < text.size() ? byte_of(text[i]) : 0x100u; };
    if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        return "the text starts with a UTF-8 byte-order mark, which JSON does not allow";
    const bool bom16 = (byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF);
    const bool zero_beside = text.size() >= 2 && ((byte(0) == 0) != (byte(1) == 0));
    if (bom16 || zero_beside) return "the text is UTF-16, not UTF-8";
    return std::nullopt;
}

[[gnu::cold, gnu::noinline]] Error Reader::error_here(const char* at,
                                                      std::string_view message) const {
    Error e;
    e.message = std::string(message);
    // A text in another encoding fails at once; its encoding is the reason.
    if (at - begin_ < 2)
        if (auto note = encoding_note(text())) e.message = fmt::format("{}: {}", *note, message);
    e.offset = static_cast<std::size_t>(at - begin_);
    e.line = 1 + static_cast<std::size_t>(std::count(begin_, at, '\n'));
    const char* line_start = at;
    while (line_start != begin_ && line_start[-1] != '\n') --line_start;
    // Columns count characters, so that they match what an editor shows.
    e.column = 1 + static_cast<std::size_t>(std::count_if(
                       line_start, at, [](char c) { return (byte_of(c) & 0xC0) != 0x80; }));
    return e;
}

[[gnu::cold, gnu::noinline]] std::unexpected<Error> Reader::fail(const char* at,
                                                                 std::string_view message) const {
    return std::unexpected(error_here(at, message));
}

Error Reader::error(std::string_view message) const { return error_here(pos_, message); }

Error Reader::error_at(std::size_t byte_offset, std::string_view message) const {
    const std::size_t size = static_cast<std::size_t>(end_ - begin_);
    return error_here(begin_ + std::min(byte_offset, size), message);
}

Error Reader::locate(Error e) const {
    if (e.has_position()) return e;
    return error_here(pos_, e.message);
}

// ---------------------------------------------------------------------------
// UTF-8

const char* detail::utf8_sequence_end(const char* p, const char* end) noexcept {
    const unsigned char c0 = byte_of(p[0]);
    const auto cont = [](char c) { return (byte_of(c) & 0xC0) == 0x80; };
    if (c0 < 0x80) return p + 1;
    if (c0 < 0xC2) return nullptr;  // a continuation byte, or an overlong 2-byte form
    if (c0 < 0xE0) {
        if (end - p < 2 || !cont(p[1])) return nullptr;
        return p + 2;
    }
    if (c0 < 0xF0) {
        if (end - p < 3) return nullptr;
        const unsigned char c1 = byte_of(p[1]);
        const unsigned char lo = c0 == 0xE0 ? 0xA0 : 0x80;  // overlong below U+0800
        const unsigned char hi = c0 == 0xED ? 0x9F : 0xBF;  // U+D800..U+DFFF are surrogates
        if (c1 < lo || c1 > hi || !cont(p[2])) return nullptr;
        return p + 3;
    }
    if (c0 < 0xF5) {
        if (end - p < 4) return nullptr;
        const unsigned char c1 = byte_of(p[1]);
        const unsigned char lo = c0 == 0xF0 ? 0x90 : 0x80;  // overlong below U+10000
        const unsigned char hi = c0 == 0xF4 ? 0x8F : 0xBF;  // above U+10FFFF
        if (c1 < lo || c1 > hi || !cont(p[2]) || !cont(p[3])) return nullptr;
        return p + 4;
    }
    return nullptr;
}

bool is_valid_utf8(std::string_view bytes) noexcept {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p != end) {
        if (byte_of(*p) < 0x80) {
            ++p;
            continue;
        }
        p = detail::utf8_sequence_end(p, end);
        if (p == nullptr) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Tokens

[[gnu::cold, gnu::noinline]] std::unexpected<Error> Reader::missing_colon(const char* at) const {
    return fail(at, at == end_ ? "EOF while parsing an object" : "expected `:`");
}

// After value_begin() failed: either the `:` owed after a key is still
// missing (nothing was consumed), or only whitespace was left.
[[gnu::cold, gnu::noinline]] std::unexpected<Error> Reader::value_error() const {
    if (value_at_ != nullptr) return missing_colon(pos_);
    return fail(end_, "EOF while parsing a value");
}

template <bool Decode>
Result<const char*> Reader::unescape(const char* p, std::size_t& decoded) {
    // p is at the backslash; with Decode, the bytes it stands for go to
    // scratch_ at `decoded`, which has room for four more.
    if (end_ - p < 2) return fail(end_, "EOF while parsing a string");
    const char simple = kSimpleEscape[byte_of(p[1])];
    if (simple == 0 && p[1] != 'u') return fail(p, "invalid escape");
    if (simple != 0) {
        if constexpr (Decode) scratch_[decoded++] = simple;
        return p + 2;
    }
    if (end_ - p < 6) {
        for (const char* q = p + 2; q != end_; ++q) {
            if (hex_digit(*q) < 0) return fail(p, "invalid escape");
        }
        return fail(end_, "EOF while parsing a string");
    }
    const int unit = hex4(p + 2);
    if (unit < 0) return fail(p, "invalid escape");
    std::uint32_t cp = static_cast<std::uint32_t>(unit);
    const char* next = p + 6;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(p, "lone trailing surrogate in hex escape");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        // A leading surrogate must be followed at once by an escaped trailing one.
        if (end_ - next < 6 || next[0] != '\\' || next[1] != 'u') {
            return fail(p, "lone leading surrogate in hex escape");
        }
        const int low = hex4(next + 2);
        if (low < 0) return fail(next, "invalid escape");
        if (low < 0xDC00 || low > 0xDFFF) return fail(p, "lone leading surrogate in hex escape");
        cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
        next += 6;
    }
    if constexpr (Decode) decoded += put_utf8(scratch_.data() + decoded, cp);
    return next;
}

template <bool Decode>
Result<std::string_view> Reader::scan_string_from(const char* const start, const char* p) {
    const char* run = start;  // start of the bytes not yet copied to scratch_
    // The decoded text is the first `decoded` bytes of scratch_, whose size
    // only grows: it is a buffer written in place, not resized per string.
    std::size_t decoded = 0;
    bool copied = false;
    // Copies the plain bytes [run, p), leaving room for what one escape
    // stands for (at most four bytes). The runs between escapes are mostly
    // short: one of up to 16 bytes is copied as a whole block of 16 (the
    // bytes past the run are written over later), which needs no call.
    const auto copy_run = [&]() __attribute__((always_inline)) {
        if constexpr (Decode) {
            const auto size = static_cast<std::size_t>(p - run);
            if (scratch_.size() - decoded < size + 16 + 4) [[unlikely]]
                scratch_.resize(std::max(decoded + size + 16 + 4, 2 * scratch_.size()));
            if (size <= 16 && end_ - run >= 16) [[likely]] {
                std::memcpy(scratch_.data() + decoded, run, 16);
            } else {
                std::memcpy(scratch_.data() + decoded, run, size);
            }
            decoded += size;
        }
    };
    for (bool first = true;; first = false) {
        if (!first) {
            if constexpr (Decode) {
                p = detail::find_string_special(p, end_);
            } else {
                p = find_skipped_string_special(p, end_);
            }
        }
        if (p == end_) [[unlikely]]
            return fail(p, "EOF while parsing a string");
        const char c = *p;
        if (c == '"') {
            pos_ = p + 1;
            if (!copied) return std::string_view(start, static_cast<std::size_t>(p - start));
            if constexpr (Decode) {
                copy_run();
                return std::string_view(scratch_.data(), decoded);
            }
            return std::string_view();
        }
        if (c == '\\') {
            copy_run();
            copied = true;
            // The one-letter escapes are decoded here; \u and errors take
            // the full path.
            if (end_ - p >= 2) {
                if (const char simple = kSimpleEscape[byte_of(p[1])]; simple != 0) [[likely]] {
                    if constexpr (Decode) scratch_[decoded++] = simple;
                    p += 2;
                    run = p;
                    continue;
                }
            }
            auto next = unescape<Decode>(p, decoded);
            if (!next) return std::unexpected(std::move(next).error());
            p = *next;
            run = p;
            continue;
        }
        if (byte_of(c) < 0x20) [[unlikely]]
            return fail(p, "control character (\\u0000-\\u001F) found while parsing a string");
        // Two- and three-byte sequences of the common ranges are checked
        // here; the rest of UTF-8 takes the full check.
        const unsigned char c0 = byte_of(c);
        if (c0 >= 0xC2 && c0 <= 0xDF && end_ - p >= 2 && (byte_of(p[1]) & 0xC0) == 0x80) {
            p += 2;
            continue;
        }
        if (c0 >= 0xE1 && c0 <= 0xEF && c0 != 0xED && end_ - p >= 3 &&
            (byte_of(p[1]) & 0xC0) == 0x80 && (byte_of(p[2]) & 0xC0) == 0x80) {
            p += 3;
            continue;
        }
        const char* after = detail::utf8_sequence_end(p, end_);
        if (after == nullptr) [[unlikely]]
            return fail(p, "invalid UTF-8 in string");
        p = after;
    }
}

Result<Number> Reader::scan_number(const char*& number_end) {
    const char* const start = pos_;
    const LexedNumber n = lex_number(start, end_);
    if (n.error_at != nullptr) [[unlikely]]
        return fail(n.error_at, "invalid number");
    number_end = n.end;
    if (!n.floating) {
        std::uint64_t m = n.mantissa;
        bool fits = n.int_digits < 20;
        if (!fits && n.int_digits == 20) {
            fits = parse_u64_exact(start + (n.negative ? 1 : 0), n.end, m);
        }
        if (fits) {
            if (!n.negative) {
                pos_ = n.end;
                return Number::of_unsigned(m);
            }
            if (m != 0 && m <= (std::uint64_t{1} << 63)) {
                pos_ = n.end;
                // Two's complement wrap is well defined for this conversion.
                return Number::of_signed(static_cast<std::int64_t>(0 - m));
            }
            if (m == 0) {
                pos_ = n.end;
                return Number::of_floating(-0.0);
            }
        }
        // Too large for 64 bits: falls through to floating point.
    }
    double d = 0;
    if (n.floating && fast_double(n, d)) [[likely]] {
        pos_ = n.end;
        return Number::of_floating(d);
    }
    if (n.floating && n.exact && n.power >= -19 && n.power <= 0 &&
        detail::nearest_double(n.significand, static_cast<int>(n.power), d)) {
        pos_ = n.end;
        return Number::of_floating(n.negative ? -d : d);
    }
    const auto [ptr, ec] = std::from_chars(start, n.end, d);
    if (ec == std::errc::result_out_of_range) {
        if (!decimal_underflows(start, n.end)) return fail(start, "number out of range");
        d = n.negative ? -0.0 : 0.0;
    } else if (ec != std::errc() || ptr != n.end) [[unlikely]] {
        return fail(start, "invalid number");
    }
    pos_ = n.end;
    return Number::of_floating(d);
}

Result<void> Reader::scan_literal(std::string_view word) {
    const char* p = pos_;
    if (static_cast<std::size_t>(end_ - p) >= word.size() &&
        std::memcmp(p, word.data(), word.size()) == 0) {
        pos_ = p + word.size();
        return {};
    }
    for (const char expected : word) {
        if (p == end_) return fail(p, "EOF while parsing a value");
        if (*p != expected) return fail(p, "expected ident");
        ++p;
    }
    return {};  // unreachable: the fast compare would have matched
}

// ---------------------------------------------------------------------------
// Values

Error Reader::type_error(std::string_view expected) {
    auto c = value_start();
    if (!c) return std::move(c).error();
    const char* const at = pos_;
    std::string found;
    switch (*c) {
        case 'n':
            if (auto ok = scan_literal("null"); !ok) return std::move(ok).error();
            found = "null";
            break;
        case 't':
            if (auto ok = scan_literal("true"); !ok) return std::move(ok).error();
            found = "boolean `true`";
            break;
        case 'f':
            if (auto ok = scan_literal("false"); !ok) return std::move(ok).error();
            found = "boolean `false`";
            break;
        case '"': {
            auto s = scan_string(pos_);
            if (!s) return std::move(s).error();
            found = "string ";
            append_quoted(found, *s);
            break;
        }
        case '[':
        case '{':
            if (depth_ >= kMaxDepth) return error_here(at, "recursion limit exceeded");
            found = *c == '[' ? "sequence" : "map";
            break;
        default: {
            if (*c != '-' && !is_digit(*c)) return error_here(at, "expected value");
            const char* number_end = nullptr;
            auto n = scan_number(number_end);
            if (!n) return std::move(n).error();
            switch (n->type) {
                case Number::Type::Unsigned:
                    found = fmt::format("integer `{}`", n->u);
                    break;
                case Number::Type::Signed:
                    found = fmt::format("integer `{}`", n->i);
                    break;
                case Number::Type::Floating:
                    found = "floating point `";
                    append_double(found, n->f);
                    found += '`';
                    break;
            }
            break;
        }
    }
    return error_here(at, fmt::format("invalid type: {}, expected {}", found, expected));
}

Result<void> Reader::read_null_slow() {
    auto c = value_start();
    if (!c) return std::unexpected(std::move(c).error());
    if (*c != 'n') return std::unexpected(type_error("null"));
    return scan_literal("null");
}

Result<Number> Reader::read_number() {
    auto c = value_start();
    if (!c) return std::unexpected(std::move(c).error());
    if (*c != '-' && !is_digit(*c)) return std::unexpected(type_error("a number"));
    const char* number_end = nullptr;
    return scan_number(number_end);
}

template <class T>
Result<T> Reader::read_unsigned(std::string_view type_name) {
    auto c = value_start();
    if (!c) return std::unexpected(std::move(c).error());
    if (*c != '-' && !is_digit(*c)) return std::unexpected(type_error(type_name));
    const char* const at = pos_;
    const char* number_end = nullptr;
    auto n = scan_number(number_end);
    if (!n) return std::unexpected(std::move(n).error());
    switch (n->type) {
        case Number::Type::Unsigned:
            if (n->u <= std::numeric_limits<T>::max()) return static_cast<T>(n->u);
            return fail(at,
                        fmt::format("invalid value: integer `{}`, expected {}", n->u, type_name));
        case Number::Type::Signed:
            return fail(at,
                        fmt::format("invalid value: integer `{}`, expected {}", n->i, type_name));
        case Number::Type::Floating:
            break;
    }
    std::string shown;
    append_double(shown, n->f);
    return fail(at,
                fmt::format("invalid type: floating point `{}`, expected {}", shown, type_name));
}

template <class T>
Result<T> Reader::read_signed(std::string_view type_name) {
    auto c = value_start();
    if (!c) return std::unexpected(std::move(c).error());
    if (*c != '-' && !is_digit(*c)) return std::unexpected(type_error(type_name));
    const char* const at = pos_;
    const char* number_end = nullptr;
    auto n = scan_number(number_end);
    if (!n) return std::unexpected(std::move(n).error());
    switch (n->type) {
        case Number::Type::Unsigned:
            if (n->u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return static_cast<T>(n->u);
            return fail(at,
                        fmt::format("invalid value: integer `{}`, expected {}", n->u, type_name));
        case Number::Type::Signed:
            if (n->i >= std::numeric_limits<T>::min()) return static_cast<T>(n->i);
            return fail(at,
                        fmt::format("invalid value: integer `{}`, expected {}", n->i, type_name));
        case Number::Type::Floating:
            break;
    }
    std::string shown;
    append_double(shown, n->f);
    return fail(at,
                fmt::format("invalid type: floating point `{}`, expected {}", shown, type_name));
}

// The inline fast paths fall back to these for every width.
template Result<std::uint64_t> Reader::read_unsigned<std::uint64_t>(std::string_view);
template Result<std::uint32_t> Reader::read_unsigned<std::uint32_t>(std::string_view);
template Result<std::uint16_t> Reader::read_unsigned<std::uint16_t>(std::string_view);
template Result<std::uint8_t> Reader::read_unsigned<std::uint8_t>(std::string_view);
template Result<std::int64_t> Reader::read_signed<std::int64_t>(std::string_view);
template Result<std::int32_t> Reader::read_signed<std::int32_t>(std::string_view);
template Result<std::int16_t> Reader::read_signed<std::int16_t>(std::string_view);
template Result<std::int8_t> Reader::read_signed<std::int8_t>(std::string_view);
template Result<std::string_view> Reader::scan_string_from<true>(const char*, const char*);

Result<double> Reader::read_f64_slow() {
    auto c = value_start();
    if (!c) return std::unexpected(std::move(c).error());
    if (*c != '-' && !is_digit(*c)) return std::unexpected(type_error("f64"));
    const char* number_end = nullptr;
    auto n = scan_number(number_end);
    if (!n) return std::unexpected(std::move(n).error());
    return n->to_double();
}

Result<float> Reader::read_f32_slow() {
    auto c = value_start();
    if (!c) return std::unexpected(std::move(c).error());
    if (*c != '-' && !is_digit(*c)) return std::unexpected(type_error("f32"));
    const char* const at = pos_;
    // The text is lexed once and rounded once, straight to float: going
    // through a double first would round twice.
    const LexedNumber n = lex_number(at, end_);
    if (n.error_at != nullptr) [[unlikely]]
        return fail(n.error_at, "invalid number");
    float f = 0;
    if (fast_float(n, f)) [[likely]] {
        pos_ = n.end;
        return f;
    }
    const auto [ptr, ec] = std::from_chars(at, n.end, f);
    if (ec == std::errc::result_out_of_range) {
        // Beyond the largest finite float, as for doubles beyond theirs.
        if (!decimal_underflows(at, n.end)) return fail(at, "number out of range");
        pos_ = n.end;
        return n.negative ? -0.0f : 0.0f;
    }
    if (ec != std::errc() || ptr != n.end) return fail(at, "invalid number");
    pos_ = n.end;
    return f;
}

// ---------------------------------------------------------------------------
// Containers

Result<void> Reader::open_slow(char bracket) {
    if (*pos_ != bracket)
        return std::unexpected(type_error(bracket == '{' ? "a map" : "a sequence"));
    if (depth_ >= kMaxDepth) return fail(pos_, "recursion limit exceeded");
    ++depth_;
    ++pos_;
    first_ = true;
    return {};
}

Key Reader::key_fault(Error e) {
    fault_ = std::move(e);
    return Key::fault();
}

Key Reader::fault_at(const char* at, std::string_view message) {
    return key_fault(error_here(at, message));
}

int Reader::element_fault_at(const char* at, std::string_view message) {
    fault_ = error_here(at, message);
    return -1;
}

Key Reader::next_key_slow() {
    assert(depth_ > 0 && value_at_ == nullptr &&
           "next_key() needs an open object whose last value was read");
    const char* p = skip_ws(pos_, end_);
    if (p == end_) return fault_at(p, "EOF while parsing an object");
    char c = *p;
    if (c == '}') {
        pos_ = p + 1;
        --depth_;
        first_ = false;
        return Key::end();
    }
    if (first_) {
        first_ = false;
    } else {
        if (c != ',') return fault_at(p, "expected `,` or `}`");
        p = skip_ws(p + 1, end_);
        if (p == end_) return fault_at(p, "EOF while parsing a value");
        c = *p;
        if (c == '}') return fault_at(p, "trailing comma");
    }
    if (c != '"') return fault_at(p, "key must be a string");
    pos_ = p;
    return key_here();
}

Key Reader::key_from(const char* start, const char* special) {
    auto key = scan_string_from<true>(start, special);
    if (!key) return key_fault(std::move(key).error());
    return key_ends<false>(*key);
}

int Reader::next_element_slow() {
    assert(depth_ > 0 && value_at_ == nullptr);
    const char* p = skip_ws(pos_, end_);
    if (p == end_) return element_fault_at(p, "EOF while parsing a list");
    if (*p == ']') {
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
    if (*p != ',') return element_fault_at(p, "expected `,` or `]`");
    p = skip_ws(p + 1, end_);
    if (p == end_) return element_fault_at(p, "EOF while parsing a value");
    if (*p == ']') return element_fault_at(p, "trailing comma");
    pos_ = p;
    return 1;
}

Result<void> Reader::finish() {
    assert(depth_ == 0 && value_at_ == nullptr && "finish() before the top-level value was read");
    const char* p = skip_ws(pos_, end_);
    if (!started_ && p == end_) return fail(p, "EOF while parsing a value");
    if (p != end_) return fail(p, "trailing characters");
    pos_ = p;
    return {};
}

std::size_t Reader::take_member_lines(const char* lines,
                                      std::span<const std::uint32_t> ends) noexcept {
    if (ends.size() < 2) return 0;
    // Before an object's first member its line has no comma.
    const std::uint32_t start = ends.front() + (first_ ? 1 : 0);
    const char* const want = lines + start;
    const std::size_t room = static_cast<std::size_t>(end_ - pos_);
    const std::size_t length = std::min<std::size_t>(ends.back() - start, room);
    const std::size_t same = agreeing_bytes(pos_, want, length);
    // The members whose whole line agrees.
    const auto reached = static_cast<std::uint32_t>(start + same);
    const auto past = std::upper_bound(ends.begin() + 1, ends.end(), reached);
    const auto taken = static_cast<std::size_t>(past - (ends.begin() + 1));
    if (taken == 0) return 0;
    pos_ += ends[taken] - start;
    first_ = false;
    return taken;
}

// ---------------------------------------------------------------------------
// Skipping

Result<const char*> Reader::skip_key(const char* p) {
    if (*p != '"') return fail(p, "key must be a string");
    pos_ = p;
    if (auto key = scan_string_from<false>(pos_ + 1, find_skipped_string_special(pos_ + 1, end_));
        !key)
        return std::unexpected(std::move(key).error());
    p = skip_ws(pos_, end_);
    if (p == end_) return fail(p, "EOF while parsing an object");
    if (*p != ':') return fail(p, "expected `:`");
    p = skip_ws(p + 1, end_);
    if (p == end_) return fail(p, "EOF while parsing a value");
    return p;
}

Result<void> Reader::skip_value() { return skip_any(true); }

Result<void> Reader::skip_value_unbounded() { return skip_any(false); }

Result<void> Reader::skip_any(bool budgeted) {
    if (auto c = value_start(); !c) return std::unexpected(std::move(c).error());
    const char* p = pos_;
    // Containers opened by this skip and still open; bit i is set when the
    // container at level i is an object. Within the depth budget 128 bits hold
    // them all; an unbudgeted skip grows `deeper` for the levels past those.
    static_assert(kMaxDepth <= 128);
    std::size_t level = 0;
    std::uint64_t objects[2] = {0, 0};
    std::vector<std::uint64_t> deeper;
    const auto bits_of = [&](std::size_t at) -> std::uint64_t& {
        return at < 128 ? objects[at >> 6] : deeper[(at - 128) >> 6];
    };
    const auto is_object = [&](std::size_t at) { return ((bits_of(at) >> (at & 63)) & 1) != 0; };

    for (;;) {
        // p is at the first byte of a value.
        bool complete = true;
        switch (*p) {
            case '{':
            case '[': {
                if (budgeted && depth_ + level >= kMaxDepth)
                    return fail(p, "recursion limit exceeded");
                if (level >= 128 && ((level - 128) >> 6) == deeper.size()) deeper.push_back(0);
                const bool object = *p == '{';
                const std::uint64_t bit = std::uint64_t{1} << (level & 63);
                if (object) {
                    bits_of(level) |= bit;
                } else {
                    bits_of(level) &= ~bit;
                }
                ++level;
                p = skip_ws(p + 1, end_);
                if (p == end_)
                    return fail(
                        p, object ? "EOF while parsing an object" : "EOF while parsing a list");
                if (*p == (object ? '}' : ']')) {
                    ++p;
                    --level;
                    break;
                }
                complete = false;
                if (object) {
                    auto value = skip_key(p);
                    if (!value) return std::unexpected(std::move(value).error());
                    p = *value;
                }
                break;
            }
            case '"': {
                pos_ = p;
                if (auto s = scan_string_from<false>(pos_ + 1,
                                                     find_skipped_string_special(pos_ + 1, end_));
                    !s)
                    return std::unexpected(std::move(s).error());
                p = pos_;
                break;
            }
            case 't':
            case 'f':
            case 'n': {
                pos_ = p;
                const std::string_view word = *p == 't' ? "true" : *p == 'f' ? "false" : "null";
                if (auto ok = scan_literal(word); !ok) return ok;
                p = pos_;
                break;
            }
            default: {
                if (*p != '-' && !is_digit(*p)) return fail(p, "expected value");
                const LexedNumber n = lex_number(p, end_);
                if (n.error_at != nullptr) return fail(n.error_at, "invalid number");
                p = n.end;
                break;
            }
        }
        if (!complete) continue;

        // After a complete value: close finished containers, or move to the next
        // member or element.
        for (;;) {
            if (level == 0) {
                pos_ = p;
                return {};
            }
            const bool object = is_object(level - 1);
            const char close = object ? '}' : ']';
            p = skip_ws(p, end_);
            if (p == end_)
                return fail(p, object ? "EOF while parsing an object" : "EOF while parsing a list");
            if (*p == close) {
                ++p;
                --level;
                continue;
            }
            if (*p != ',') return fail(p, object ? "expected `,` or `}`" : "expected `,` or `]`");
            p = skip_ws(p + 1, end_);
            if (p == end_) return fail(p, "EOF while parsing a value");
            // A skip knows no trailing comma: what follows the comma must be
            // a key ("key must be a string" at `}`) or a value ("expected
            // value" at `]`), as the configuration cache has always said.
            if (object) {
                auto value = skip_key(p);
                if (!value) return std::unexpected(std::move(value).error());
                p = *value;
            }
            break;
        }
    }
}

}  // namespace whorl::json
