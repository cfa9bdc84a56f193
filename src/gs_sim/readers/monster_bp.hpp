#pragma once
// The prepared monster blueprint file `recovered/monster_bp.json`: one record
// per monster blueprint class of the parameters that the monster's behaviour,
// movement, model and kit need.
//
// The file is strict as a whole: any record that breaks its field rules
// rejects the whole file, which then yields an empty table and one warn line
// naming the file and the error's line and column. A missing file is an empty
// table too, but only worth a debug line.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/config/config_containers.hpp"
#include "gs_sim/config/config_record.hpp"
#include "whorl/json_reader.hpp"

namespace gs_sim {

// Every record of the file skips keys it does not have, and an array form
// longer than its record fails by its length.

#define GS_BP_DORMANT_FIELDS(F)           \
    F(std::optional<float>, sight_radius) \
    F(std::optional<float>, sight_angle)  \
    F(std::optional<bool>, senses)        \
    F(std::optional<bool>, gravity)       \
    F(std::optional<bool>, invisible)     \
    F(std::optional<bool>, attackable)    \
    F(std::optional<std::string>, wake_ability)
GS_CONFIG_RECORD_PREPARED(BpDormant, bp_dormant, GS_BP_DORMANT_FIELDS)

// The retreat keys are capitalised in the file.
#define GS_RETREAT_FIELDS(F)                    \
    F(double, chance, "Chance")                 \
    F(float, angle, "Angle")                    \
    F(float, distance_min, "DistanceMin")       \
    F(float, distance_max, "DistanceMax")       \
    F(float, location_radius, "LocationRadius") \
    F(float, speed, "Speed")                    \
    F(bool, focus_target, "FocusTarget")        \
    F(double, ability_chance, "AbilityChance")  \
    F(std::optional<std::string>, ability, "Ability")
GS_CONFIG_RECORD_PREPARED(Retreat, retreat, GS_RETREAT_FIELDS)

// The file's pairs: arrays of exactly two elements, a longer one failing by
// its length like the records.
namespace monster_bp_fields {
template <class A, class B>
using Pair = config::Pair<A, B, config::ExtraElements::InvalidLength>;
// (ability class name or none, weight or none)
using AbilityWeight = Pair<std::optional<std::string>, std::optional<double>>;
using AbilityWeights = std::vector<AbilityWeight>;
// One element of `alternatives`: (ability weights, tag texts), held in that
// order. Exports write the two halves either way round; as one is a list of
// pairs and the other a list of texts, (tag texts, ability weights) reads to
// the same element. Written back as (weights, texts).
struct Alternative {
    using Ordered = Pair<AbilityWeights, std::vector<std::string>>;
    using Swapped = Pair<std::vector<std::string>, AbilityWeights>;
};
using Alternatives = std::vector<Alternative>;
// (minimum or none, maximum or none)
using OptPair = Pair<std::optional<float>, std::optional<float>>;
}  // namespace monster_bp_fields

namespace config {
template <>
struct Codec<monster_bp_fields::Alternative> {
    using Ordered = monster_bp_fields::Alternative::Ordered;
    using value_type = value_type_t<Ordered>;
    static Result<void> read(Reader& r, value_type& out);
    static void write(Writer& w, const value_type& v, FloatForm floats) {
        Codec<Ordered>::write(w, v, floats);
    }
    static void sample(value_type& out, const SampleAt& at) { Codec<Ordered>::sample(out, at); }
};
}  // namespace config

using AbilityWeight = std::pair<std::optional<std::string>, std::optional<double>>;
using OptPair = std::pair<std::optional<float>, std::optional<float>>;
static_assert(
    std::is_same_v<config::value_type_t<monster_bp_fields::AbilityWeight>, AbilityWeight>);
static_assert(std::is_same_v<config::value_type_t<monster_bp_fields::OptPair>, OptPair>);

// Fields in the file's declared order (the array form of a record follows it).
#define GS_MONSTER_BP_FIELDS(F)                           \
    F(std::string, folder)                                \
    F(std::optional<std::string>, curve_row)              \
    F(bool, flyable)                                      \
    F(bool, dormantable)                                  \
    F(std::optional<float>, ability_interval)             \
    F(std::optional<float>, ability_range)                \
    F(std::optional<std::string>, npc_state)              \
    F(std::optional<float>, threat_lost_time)             \
    F(std::optional<float>, threat_lost_distance)         \
    F(std::optional<BpDormant>, dormant)                  \
    F(bool, hard)                                         \
    F(bool, wanderable)                                   \
    F(std::vector<std::optional<float>>, wander_interval) \
    F(std::optional<float>, mesh_scale)                   \
    F(std::optional<float>, sight_angle)                  \
    F(std::optional<std::string>, parent)                 \
    F(monster_bp_fields::AbilityWeights, abilities)       \
    F(std::optional<float>, ability_interval_deviation)   \
    F(monster_bp_fields::Alternatives, alternatives)      \
    F(std::vector<std::string>, ability_sets)             \
    F(std::optional<double>, retreat_chance)              \
    F(std::optional<float>, retreat_range)                \
    F(std::vector<Retreat>, retreats)                     \
    F(std::optional<double>, flank_chance)                \
    F(std::vector<std::string>, flank_blocked_tags)       \
    F(std::optional<std::int32_t>, flank_point_count)     \
    F(std::optional<std::int32_t>, flank_point_deviation) \
    F(std::optional<bool>, flank_direction_consistent)    \
    F(monster_bp_fields::OptPair, flank_angle)            \
    F(monster_bp_fields::OptPair, flank_time)             \
    F(std::optional<float>, flank_speed)                  \
    F(std::optional<float>, wander_radius)                \
    F(std::optional<float>, speed_low)                    \
    F(std::vector<std::optional<float>>, wander_idle)     \
    F(std::vector<std::optional<float>>, flee)            \
    F(std::optional<std::string>, combat_sound)           \
    F(std::optional<std::string>, alive_loop_sound)       \
    F(std::vector<std::string>, hit_sounds)               \
    F(std::vector<std::string>, hit_heavy_sounds)         \
    F(std::vector<std::string>, death_sounds)             \
    F(std::optional<std::uint8_t>, actor_type)            \
    F(std::optional<float>, evade_time)                   \
    F(std::vector<std::optional<float>>, combat_leave)
GS_CONFIG_RECORD_PREPARED(MonsterBp, monster_bp, GS_MONSTER_BP_FIELDS)

// The declarations above also make each record's key matcher, the one the
// reader matches keys with: monster_bp_match_field, bp_dormant_match_field
// and retreat_match_field (key -> field position, the field count for any
// other key).

// Blueprint class name -> record, in ascending byte order of the names; the
// file's top-level object, a repeated name keeping its later record.
using MonsterBpTable = std::map<std::string, MonsterBp, std::less<>>;

inline constexpr std::string_view kMonsterBpFile = "recovered/monster_bp.json";

// Parses the whole file; the error carries line and column.
whorl::json::Result<MonsterBpTable> parse_monster_bp(std::string_view bytes);

// Reads the file under `root`; a corrupt file logs one warn line and, like a
// missing one, gives an empty table.
MonsterBpTable load_monster_bp(const AssetRoot& root);

// The process's table, loaded on first use from the data root.
const MonsterBpTable& monster_bp_table();

}  // namespace gs_sim
