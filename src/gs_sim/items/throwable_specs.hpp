#pragma once
// Throwable specs: what every throwable item (the flasks and the torch) does,
// built once from the item tables and the extracted blueprints.
//
// A flask's ability lies in its model's folder, the torch's one folder up;
// the ability names the spawned actor, and the actor's templates decide the
// landing: an area (a burning template), a wall (an earth template) or else a
// burst. Nothing fails the whole load: an item without a spec is one report
// line, which the game-data thread logs with the count of specs.
//
//   ThrowableSpecsLoad load = throwables_load_specs(tables, process_asset_root());
//   log.info("{}", throwables_load_summary(load));
//   world.insert_resource(ThrowableSpecs{std::move(load.specs)});
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "whorl/error.hpp"

namespace gs_sim {

struct AssetRoot;
struct ConfigTables;
struct DestroyableDef;

struct WoundEffect {
    double rate = 0.0;  // healing taken off while wounded
    float secs = 0.0f;
    bool operator==(const WoundEffect&) const = default;
};
struct AreaEffect {
    double damage = 0.0;  // fixed damage of each period
    float period_secs = 0.0f;
    float secs = 0.0f;
    std::optional<WoundEffect> wound;
    bool operator==(const AreaEffect&) const = default;
};
struct BurstSlow {
    double factor = 1.0;  // movement factor while slowed
    float secs = 0.0f;
    bool operator==(const BurstSlow&) const = default;
};

namespace throw_effect {
struct Burst {
    float radius = 0.0f;
    double damage = 0.0;
    std::optional<BurstSlow> slow;
    bool operator==(const Burst&) const = default;
};
struct Area {
    std::optional<AreaEffect> effect;
    float radius = 0.0f;
    float duration_secs = 0.0f;
    float interval_secs = 0.0f;
    bool operator==(const Area&) const = default;
};
struct Wall {
    std::uint32_t count = 0;
    float spacing = 0.0f;
    bool operator==(const Wall&) const = default;
};
struct Torch {
    bool operator==(const Torch&) const = default;
};
}  // namespace throw_effect
using ThrowEffect =
    std::variant<throw_effect::Burst, throw_effect::Area, throw_effect::Wall, throw_effect::Torch>;

struct ThrowableSpec {
    ThrowEffect effect;
    std::string name;  // the ability's name after "GA_ZHQ_Throw"
    std::shared_ptr<const DestroyableDef> wall_piece;  // walls only
    float release_secs = 0.0f;
    float end_secs = 0.0f;
    float up_offset = 0.0f;     // cm
    float right_offset = 0.0f;  // cm
    float pitch_adjust = 0.0f;  // degrees
    float yaw_adjust = 0.0f;    // degrees
    float speed = 0.0f;         // cm/s
    float gravity = 980.0f;     // cm/s^2
    float max_exist_secs = 0.0f;
    float cooldown_secs = 0.0f;
    float min_hold_secs = 0.0f;  // torch only
};
using ThrowableSpecMap = std::map<std::int32_t, std::shared_ptr<const ThrowableSpec>>;

// The resource: every throwable item's spec by item id.
struct ThrowableSpecs {
    ThrowableSpecMap specs;
};

// A wall never has more pieces than this, whatever the data says.
inline constexpr std::uint32_t kMaxWallPieces = 64;

struct ThrowableSpecsLoad {
    ThrowableSpecMap specs;
    std::vector<std::string> report;  // one line per throwable left out, table order
};
// Every throwable item of the tables with its blueprints read from `root`.
// Never fails: what cannot be built is a report line.
ThrowableSpecsLoad throwables_load_specs(const ConfigTables& tables, const AssetRoot& root);

// The matcher of the flask's ability-folder scan: "<stem>.json" where <stem>
// begins with "GA_ZHQ_Throw" gives <stem>; any other entry nothing.
std::optional<std::string> throwables_list_throw_abilities(
    const std::filesystem::directory_entry& entry);
// The loader's info line: "throwables: {n} flasks; not modelled: [...]".
std::string throwables_load_summary(const ThrowableSpecsLoad& load);
whorl::Result<AreaEffect> throwables_read_area_effect(const AssetRoot& root,
                                                      std::string_view effect_path);
whorl::Result<DestroyableDef> throwables_read_wall_piece(const AssetRoot& root,
                                                         std::string_view template_path);

}  // namespace gs_sim
