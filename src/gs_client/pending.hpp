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
#include "gs_sim/monsters/monster_table.hpp"
#include "gs_sim/readers/mechanism_def.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "whorl/error.hpp"
#include "whorl/app.hpp"
#include "whorl/world.hpp"

namespace gs_sim {
struct ConfigTables;
}

namespace gs_client {

// ---- views

// The auto-fight's choice for one step.
struct AutoFightChoice {
    std::optional<gs_sim::SimId> target;
    glm::vec2 move{0.0f};
    std::uint8_t attack = 2;
    std::uint8_t guard = 0;
};
AutoFightChoice auto_fight_aim(whorl::World& world, gs_sim::SimId player, bool passive);

// Spawns a model of the model viewer at a spot (engine metres) turned by `yaw`.
void model_viewer_spawn(whorl::World& world, std::string_view path, std::uint64_t clip,
                        glm::vec3 spot, float yaw);

// The monster ability effect table's entry count; none when its file is missing.
std::optional<std::size_t> effects_load_monster_vfx();

// ---- screens' neighbours: actor views, effects and item views
// The models of the actor views: (loaded, total).
std::pair<std::size_t, std::size_t> model_bodies_loaded(whorl::World& world);
// Effects pre-warmed so far and the total queued; none when nothing is queued.
std::optional<std::pair<std::size_t, std::size_t>> effect_prewarm_progress(whorl::World& world);
// An item's display name, and the full asset path of its icon (none: no icon).
std::string item_display_name(whorl::World& world, std::int32_t item);
std::optional<std::string> item_icon_path(whorl::World& world, std::int32_t item);

}  // namespace gs_client

namespace gs_client {

// ---- systems of the screens, views, effects, audio and bot, named by their
// place in the client's wiring; each lands with its module.
// Each owner's systems in its own list, one a line, so that modules landing
// side by side each delete lines of their own list only.
#define GS_CLIENT_PENDING_SCREENS(X) \
    /* end */

#define GS_CLIENT_PENDING_HUD(X) \
    X(hud_dashboard_spawn) \
    X(inventory_window_spawn) \
    X(inventory_keys) \
    X(auto_loot_check) \
    X(inventory_window_update) \
    X(hud_updates) \
    /* end */

#define GS_CLIENT_PENDING_ACTOR_VIEWS(X) \
    X(fonts_replace_default) \
    X(combat_hud_spawn) \
    X(death_screen_spawn) \
    X(combat_view_first) \
    X(fp_camera_rig) \
    X(health_labels) \
    X(skill_hud) \
    X(projectile_views) \
    X(combat_view_last) \
    X(model_viewer_update) \
    X(monster_respawn) \
    X(monster_class_switch) \
    X(monster_animation) \
    X(monster_death_timer) \
    X(class_panel) \
    /* end */

#define GS_CLIENT_PENDING_FP_VIEWS(X) \
    X(held_weapon_views) \
    X(fp_body) \
    X(throwables_view) \
    X(fp_after_animation) \
    X(fp_before_transforms) \
    X(floor_collapse_views) \
    X(materials_apply_overrides) \
    /* end */

#define GS_CLIENT_PENDING_WORLD_VIEWS(X) \
    X(item_views_setup) \
    X(dungeon_view_setup) \
    X(map_viewer_enter) \
    X(map_cell_streaming) \
    X(map_sky) \
    X(world_view_visibility) \
    X(dungeon_view_build) \
    X(chest_lids) \
    X(interaction_prompt) \
    X(interaction_key) \
    X(dungeon_view_rooms) \
    X(portal_views) \
    X(dungeon_view_lights) \
    X(armory_layout) \
    /* end */

#define GS_CLIENT_PENDING_WORLD_VIEWS_2(X) \
    X(aura_decal_view) \
    X(ground_aim_marker) \
    X(waltz_view) \
    X(panther_view) \
    X(whirl_view_update) \
    X(whirl_body_spawn) \
    X(feature_views) \
    X(swing_door_views) \
    X(breakable_prop_views) \
    X(mechanism_views) \
    X(zone_views) \
    X(dragon_views) \
    X(actor_dressing) \
    X(projectile_trails) \
    /* end */

#define GS_CLIENT_PENDING_EFFECTS(X) \
    X(materials_load_overrides) \
    X(effects_load_library) \
    X(show_effect_view) \
    X(monster_ability_effects) \
    X(world_effects) \
    X(map_effects) \
    X(summon_lines) \
    X(thief_effects) \
    X(monster_bone_effects) \
    X(particles) \
    X(ribbons) \
    X(effect_prewarm) \
    /* end */

#define GS_CLIENT_PENDING_BOT(X) \
    X(bot_driver) \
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

// Actor views: the first player that appears becomes the local player.
void actor_view_spawner(whorl::World& world);

// ---- sub-plugins of the views and effects, and the effects' prewarm counter
void effects_prewarm_counter_setup(whorl::App& app);
void landscape_plugin(whorl::App& app);
void fx_material_plugin(whorl::App& app);
void cooldown_sweep_plugin(whorl::App& app);
void staff_view_plugin(whorl::App& app);
void skill_vfx_plugin(whorl::App& app);

}  // namespace gs_client
