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
#include <utility>
#include <vector>

#include "gs_sim/blueprint.hpp"
#include "whorl/json_reader.hpp"

namespace gs_sim {

struct BpDormant {
    std::optional<float> sight_radius;
    std::optional<float> sight_angle;
    std::optional<bool> senses;
    std::optional<bool> gravity;
    std::optional<bool> invisible;
    std::optional<bool> attackable;
    std::optional<std::string> wake_ability;
    bool operator==(const BpDormant&) const = default;
};

struct Retreat {
    double chance = 0;
    float angle = 0;
    float distance_min = 0;
    float distance_max = 0;
    float location_radius = 0;
    float speed = 0;
    bool focus_target = false;
    double ability_chance = 0;
    std::optional<std::string> ability;
    bool operator==(const Retreat&) const = default;
};

// (ability class name or none, weight or none)
using AbilityWeight = std::pair<std::optional<std::string>, std::optional<double>>;
using OptPair = std::pair<std::optional<float>, std::optional<float>>;

// Fields in the file's declared order (the array form of a record follows it).
struct MonsterBp {
    std::string folder;
    std::optional<std::string> curve_row;
    bool flyable = false;
    bool dormantable = false;
    std::optional<float> ability_interval;
    std::optional<float> ability_range;
    std::optional<std::string> npc_state;
    std::optional<float> threat_lost_time;
    std::optional<float> threat_lost_distance;
    std::optional<BpDormant> dormant;
    bool hard = false;
    bool wanderable = false;
    std::vector<std::optional<float>> wander_interval;
    std::optional<float> mesh_scale;
    std::optional<float> sight_angle;
    std::optional<std::string> parent;
    std::vector<AbilityWeight> abilities;
    std::optional<float> ability_interval_deviation;
    std::vector<std::pair<std::vector<std::string>, std::vector<AbilityWeight>>> alternatives;
    std::vector<std::string> ability_sets;
    std::optional<double> retreat_chance;
    std::optional<float> retreat_range;
    std::vector<Retreat> retreats;
    std::optional<double> flank_chance;
    std::vector<std::string> flank_blocked_tags;
    std::optional<std::int32_t> flank_point_count;
    std::optional<std::int32_t> flank_point_deviation;
    std::optional<bool> flank_direction_consistent;
    OptPair flank_angle;
    OptPair flank_time;
    std::optional<float> flank_speed;
    std::optional<float> wander_radius;
    std::optional<float> speed_low;
    std::vector<std::optional<float>> wander_idle;
    std::vector<std::optional<float>> flee;
    std::optional<std::string> combat_sound;
    std::optional<std::string> alive_loop_sound;
    std::vector<std::string> hit_sounds;
    std::vector<std::string> hit_heavy_sounds;
    std::vector<std::string> death_sounds;
    std::optional<std::uint8_t> actor_type;
    std::optional<float> evade_time;
    std::vector<std::optional<float>> combat_leave;
    bool operator==(const MonsterBp&) const = default;
};

// Blueprint class name -> record, in ascending byte order of the names.
using MonsterBpTable = std::map<std::string, MonsterBp, std::less<>>;

inline constexpr std::string_view kMonsterBpFile = "recovered/monster_bp.json";

// Parses the whole file; the error carries line and column.
whorl::json::Result<MonsterBpTable> parse_monster_bp(std::string_view bytes);

// Reads the file under `root`; a corrupt file logs one warn line and, like a
// missing one, gives an empty table.
MonsterBpTable load_monster_bp(const AssetRoot& root);

// The process's table, loaded on first use from the data root.
const MonsterBpTable& monster_bp_table();

// A monster table row as far as the record lookup needs it.
struct MonsterRowRef {
    std::string_view name;
    std::string_view folder;
};
// The row's record: five rows use fixed keys; the rest match by folder,
// "hard", "curve_row" (ASCII case-insensitive) and the key's wording.
const MonsterBp* monster_bp_for_row(const MonsterBpTable& table, MonsterRowRef row);

}  // namespace gs_sim
