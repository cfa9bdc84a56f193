/*
 * Turns the text of named skill numbers into doubles. The lookup scans the rows for an id and
 * hands that row's text to the converter, which trims it, splits off a percent sign and leaves the
 * rest to one strict decimal parse. Failures travel back as error values, not exceptions.
 */
#include "gs_sim/config/excel_skill_calc.hpp"

#include <fmt/core.h>

#include <charconv>
#include <cmath>
#include <system_error>

namespace gs_sim {

// The code of the records declared in the header, compiled here once.
GS_CONFIG_RECORD_CODE(ExcelSkillCalculate)
GS_CONFIG_RECORD_CODE(ExcelSkillNumExchange)
namespace {

constexpr bool is_blank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim_blanks(std::string_view s) noexcept {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// The whole text as one finite decimal number.
bool parse_decimal(std::string_view s, double& out) noexcept {
    // std::from_chars takes a leading minus but no plus, so the plus is removed first; the second
    // sign test keeps "+-5" from being read as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return false;
    }
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, out, std::chars_format::general);
    // The parse must reach the end, or "2.5x" would pass as 2.5; the finite test refuses "inf" and
    // "nan", which from_chars accepts.
    return ec == std::errc{} && ptr == end && std::isfinite(out);
}

}  // namespace

whorl::Result<double> skill_number_from_text(std::string_view text) {
    const std::string_view trimmed = trim_blanks(text);
    const bool percent = trimmed.ends_with('%');
    // A lone "%" leaves an empty number here, which parse_decimal refuses.
    const std::string_view number = percent ? trimmed.substr(0, trimmed.size() - 1) : trimmed;
    double value = 0.0;
    if (!parse_decimal(number, value)) {
        return std::unexpected(
            whorl::Error(fmt::format("skill number `{}` is not a number", text)));
    }
    return percent ? value / 100.0 : value;
}

whorl::Result<double> excel_skill_num_lookup(std::span<const ExcelSkillNumExchange> rows,
                                             std::string_view id) {
    for (const ExcelSkillNumExchange& row : rows) {
        if (row.id != id) continue;
        auto value = skill_number_from_text(row.value);
        if (!value)
            return std::unexpected(
                std::move(value).error().context(fmt::format("ExcelSkillNumExchange {}", id)));
        return value;
    }
    return std::unexpected(whorl::Error(fmt::format("ExcelSkillNumExchange {}", id)));
}

}  // namespace gs_sim
