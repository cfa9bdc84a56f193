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

// ---- first-person views: the actor views' model helpers and view sword
// The entity the first-person camera sways in front of the view, and the
// sword shown on it while no model is.
struct ViewSword {};
struct PlaceholderSword {};
// Whether a file exists under the asset root.
bool assets_file_exists(std::string_view path);
// Binds the animated entities below `top` to its animation player.
void scene_mark_descendants(whorl::World& world, whorl::Entity top);
// The panther form's blend in [0, 1] and the view offset (world views).
struct PantherView {
    float blend = 0.0f;
    glm::vec3 offset{0.0f};
};

}  // namespace gs_client

namespace gs_client {

// ---- systems of the screens, views, effects, audio and bot, named by their
// place in the client's wiring; each lands with its module.
// Each owner's systems in its own list, one a line, so that modules landing
// side by side each delete lines of their own list only.
#define GS_CLIENT_PENDING_SCREENS(X) \
    X(settings_load) \
    X(pause_overlay_spawn) \
    X(settings_overlay_spawn) \
    X(run_hud_spawn) \
    X(loading_screen_spawn) \
    X(loading_screen_texts) \
    X(map_entry_loader) \
    X(entry_cover_update) \
    X(level_cleanup) \
    X(title_screen_spawn) \
    X(stash_screen_spawn) \
    X(result_screen_spawn) \
    X(menu_cleanup) \
    X(menu_button_interaction) \
    X(menu_button_style) \
    X(arena_button_press) \
    X(menu_actions) \
    X(update_pause_overlay) \
    X(settings_screen) \
    X(settings_apply_and_save) \
    X(fov_apply) \
    X(light_quality_apply) \
    X(class_pick) \
    X(stash_and_merchant) \
    X(run_end) \
    X(run_hud_text) \
    X(game_hud_visibility) \
    X(pause_key) \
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
    X(throwables_view) \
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

// Boot: once the game data is in, enters the start screen (the profile is
// not read yet).
void profile_load_at_boot(whorl::World& world);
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
