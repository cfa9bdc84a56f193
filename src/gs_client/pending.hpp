#pragma once
// Stand-ins for the services of neighbours whose code has not landed yet.
// Each keeps the name and the shape its caller relies on and does the least
// that leaves the caller's behaviour honest: loaders answer with an error
// that says the piece is not read yet, spawners spawn nothing. A module that
// lands defines the real one and deletes its stand-in here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "gs_sim/config/config_enums.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "gs_sim/readers/mechanism_def.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "whorl/error.hpp"
#include "whorl/app.hpp"
#include "whorl/world.hpp"
#include "whorl/commands.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/ui/node.hpp"
#include "gs_sim/core/components.hpp"
#include "whorl/system.hpp"
#include <glm/vec4.hpp>

namespace gs_sim {
struct ConfigTables;
struct ClassKit;
struct GameData;
struct ItemInstance;
}

namespace gs_client {

// ---- views


// ---- what the audio asks of the views and effects

// The first-person weapon-switch sound notifies (seconds, event) of a worn
// pair's key (the two kinds joined), or none.
std::optional<std::vector<std::pair<float, std::string>>> fp_weapon_switch_notifies(
    const whorl::World& world, std::string_view key);
// A sound property ("LaunchSound", "LoopSound", ...) of the effect tables'
// actor record that a monster's ability spawns through `via`; none when the
// ability has no record or the record no such sound.
std::optional<std::string> monster_actor_vfx_sound(const whorl::World& world, gs_sim::SimId owner,
                                                   std::uint8_t source, std::uint8_t ability,
                                                   const std::vector<std::string_view>& via,
                                                   std::string_view property);
// Whether that actor record exists.
bool monster_actor_vfx_for_ability(const whorl::World& world, gs_sim::SimId owner,
                                   std::uint8_t source, std::uint8_t ability,
                                   const std::vector<std::string_view>& via);
// The effect names that actor record lists (possibly none); none without a record.
std::optional<std::vector<std::string>> monster_actor_vfx_effect_names(
    const whorl::World& world, gs_sim::SimId owner, std::uint8_t source, std::uint8_t ability,
    const std::vector<std::string_view>& via);

// ---- what the world views use of the actor views, until those land
// Where a world label hangs: at the followed object's position, else at
// `at` (cm), raised by `offset` (cm); shown within `max_distance` cm.
struct WorldLabelAt {
    std::optional<gs_sim::SimId> follow;
    glm::vec3 at{0.0f};
    glm::vec3 offset{0.0f};
    float size = 16.0f;
    float max_distance = 2500.0f;
};
// A floating text over a world point in an sRGB colour; returns its entity.
whorl::Entity world_label_spawn(whorl::Commands& cmd, std::string text, glm::vec4 color,
                                WorldLabelAt where);

// ---- screens' neighbours: actor views, effects and item views
// The models of the actor views: (loaded, total).
std::pair<std::size_t, std::size_t> model_bodies_loaded(whorl::World& world);
// Effects pre-warmed so far and the total queued; none when nothing is queued.
std::optional<std::pair<std::size_t, std::size_t>> effect_prewarm_progress(whorl::World& world);
// ---- first-person views: the actor views' model helpers and view sword
// Whether a file exists under the asset root.
bool assets_file_exists(std::string_view path);

}  // namespace gs_client

namespace gs_client {

// ---- what the HUD and the inventory window need of the actor and world views

// Ticks of cooldown left for a class-kit skill (0 ready).
std::uint32_t skill_kit_cooldown_left(const gs_sim::ClassKit& kit, gs_sim::SkillKind kind);
// (charges now, maximum) for the charged kinds of the druid and priest kits.
std::optional<std::pair<std::uint8_t, std::uint8_t>> class_kit_skill_charges(const gs_sim::ClassKit& kit,
                                                                             gs_sim::SkillKind kind);

// ---- systems of the screens, views, effects, audio and bot, named by their
// place in the client's wiring; each lands with its module.
// Each owner's systems in its own list, one a line, so that modules landing
// side by side each delete lines of their own list only.
#define GS_CLIENT_PENDING_SCREENS(X) \
    /* end */

#define GS_CLIENT_PENDING_HUD(X) \
    /* end */

#define GS_CLIENT_PENDING_ACTOR_VIEWS(X) \
    /* end */

#define GS_CLIENT_PENDING_FP_VIEWS(X) \
    /* end */

#define GS_CLIENT_PENDING_WORLD_VIEWS(X) \
    /* end */

#define GS_CLIENT_PENDING_WORLD_VIEWS_2(X) \
    /* end */

#define GS_CLIENT_PENDING_EFFECTS(X) \
    /* end */

#define GS_CLIENT_PENDING_BOT(X) \
    /* end */

#define GS_CLIENT_PENDING_SYSTEMS(X) \
    GS_CLIENT_PENDING_SCREENS(X) \
    GS_CLIENT_PENDING_HUD(X) \
    GS_CLIENT_PENDING_ACTOR_VIEWS(X) \
    GS_CLIENT_PENDING_FP_VIEWS(X) \
    GS_CLIENT_PENDING_WORLD_VIEWS(X) \
    GS_CLIENT_PENDING_WORLD_VIEWS_2(X) \
    GS_CLIENT_PENDING_EFFECTS(X) \
    GS_CLIENT_PENDING_BOT(X) \
    /* end */

#define GS_CLIENT_DECLARE_SYSTEM(name) void name(whorl::World& world);
GS_CLIENT_PENDING_SYSTEMS(GS_CLIENT_DECLARE_SYSTEM)
#undef GS_CLIENT_DECLARE_SYSTEM


// ---- sub-plugins of the views and effects, and the effects' prewarm counter
void fx_material_plugin(whorl::App& app);
void cooldown_sweep_plugin(whorl::App& app);
void staff_view_plugin(whorl::App& app);
void skill_vfx_plugin(whorl::App& app);

}  // namespace gs_client
