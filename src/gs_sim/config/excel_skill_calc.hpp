#pragma once
// Skill calculation rows: formula references of class skills, and named skill
// numbers held as text (`excel_skill_calculate`, `excel_skill_num_exchange`).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gs_sim/config/config_record.hpp"
#include "whorl/error.hpp"

namespace gs_sim {

#define GS_EXCEL_SKILL_CALCULATE_FIELDS(F) \
    F(std::string, id)                     \
    F(std::string, formula_lua_id)         \
    F(std::string, ge_key)
GS_CONFIG_RECORD(ExcelSkillCalculate, excel_skill_calculate, GS_EXCEL_SKILL_CALCULATE_FIELDS)

// `value` is text ("2.5", "25%"); it becomes a number only when looked up.
#define GS_EXCEL_SKILL_NUM_EXCHANGE_FIELDS(F) \
    F(std::string, id)                        \
    F(std::string, value)                     \
    F(std::string, ge_key)                    \
    F(bool, as_percent)                       \
    F(std::int32_t, decimal)
GS_CONFIG_RECORD(ExcelSkillNumExchange, excel_skill_num_exchange,
                 GS_EXCEL_SKILL_NUM_EXCHANGE_FIELDS)

// A skill number's text as a number: blanks at both ends are dropped; a text
// that then ends in a percent sign is the number before the sign (taken as
// it stands, blanks not dropped again) divided by 100, so "25%" is 0.25 and
// "25 %" no number. The number is decimal, with an optional sign, fraction
// and exponent; infinities and NaN are no skill number.
whorl::Result<double> skill_number_from_text(std::string_view text);

// The number named `id`: the first row, in file order, whose `id` is exactly
// `id`. No such row fails with "ExcelSkillNumExchange <id>"; a value that is
// no number fails too. `as_percent` plays no part.
whorl::Result<double> excel_skill_num_lookup(std::span<const ExcelSkillNumExchange> rows,
                                             std::string_view id);

}  // namespace gs_sim
