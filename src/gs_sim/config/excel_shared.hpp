#pragma once
// Small records that many configuration rows nest: an integer pair, an integer
// triple, and the season limit that a coin amount may carry.
#include <cstdint>
#include <optional>

#include "gs_sim/config/config_record.hpp"

namespace gs_sim {

#define GS_D_INT_KV_FIELDS(F) \
    F(std::int32_t, k)        \
    F(std::int32_t, v)
GS_CONFIG_RECORD(DIntKV, d_int_kv, GS_D_INT_KV_FIELDS)

#define GS_D_INT_TRIPLE_FIELDS(F) \
    F(std::int32_t, a)            \
    F(std::int32_t, b)            \
    F(std::int32_t, c)
GS_CONFIG_RECORD(DIntTriple, d_int_triple, GS_D_INT_TRIPLE_FIELDS)

#define GS_D_LIMIT_OPTION_SEASON_FIELDS(F) F(std::int32_t, season_id)
GS_CONFIG_RECORD(DLimitOptionSeason, d_limit_option_season, GS_D_LIMIT_OPTION_SEASON_FIELDS)

#define GS_D_LIMIT_OPTION_FIELDS(F) F(std::optional<DLimitOptionSeason>, season)
GS_CONFIG_RECORD(DLimitOption, d_limit_option, GS_D_LIMIT_OPTION_FIELDS)

}  // namespace gs_sim
