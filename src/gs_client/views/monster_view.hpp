#pragma once
// The monster view: placeholder figures for monsters whose model files are
// missing, their name and health labels, the figure's placement and swing
// from the simulated attack, the automatic fight's steering, and the switches
// of the test arena (automatic fight, class switch, time dead).
//
// A figure's root carries `MonsterBody`; its swinging pivot (a two-legged
// figure's weapon arm, a four-legged figure's head) carries `MonsterArm` with
// the share of the swing it takes. `monster_view_animate` places the root at
// the monster's position every frame, leans it through the attack and lays it
// down when the monster is dead; it removes the figure once the monster has
// left the simulation.
//
//   if (!monster_model_load(world, cmd, id, name))
//       monster_placeholder_spawn(cmd, id, name, meshes, materials, server);
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "gs_client/core/lib.hpp"
#include "gs_client/views/view_parts.hpp"
#include "gs_sim/core/components.hpp"
#include "whorl/assets.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/world.hpp"

namespace gs_client {

struct AutoFight {
    std::optional<float> seconds;
    bool on = false;
    bool passive = false;
};

struct DevClassAt {
    std::optional<std::pair<std::uint32_t, CareerTypeValue>> at;
};

// Time the local player has been dead, seconds.
struct DeadFor {
    float seconds = 0.0f;
};

// How a monster's placeholder figure looks (colours are sRGB).
struct MonsterLook {
    glm::vec4 skin{0.25f, 0.38f, 0.18f, 1.0f};
    glm::vec4 body{0.35f, 0.24f, 0.15f, 1.0f};
    // Metres; a four-legged figure's body length.
    float height = 1.1f;
    float radius = 0.28f;
    bool four_legged = false;
    // 0 club, 1 dagger, 2 sword, 3 hammer, 4 pole arm, 5 claws, 6 bow, 7 crossbow, 8 staff.
    std::uint8_t weapon = 0;
    bool operator==(const MonsterLook&) const = default;
};
MonsterLook monster_placeholder_look(std::string_view name);

// The root of a placeholder figure: the monster it shows.
struct MonsterBody {
    gs_sim::SimId id;
};
// A pivot of a figure that turns by this share of the figure's swing.
struct MonsterArm {
    float scale = 1.0f;
};


// Builds the figure of monster `id` under a new root carrying `MonsterBody`,
// its parts' meshes and materials taken from (and added to) `shared`.
whorl::Entity monster_placeholder_spawn(whorl::Commands& cmd, gs_sim::SimId id, std::string_view name,
                                        whorl::Assets<whorl::gfx::Mesh>& meshes,
                                        whorl::Assets<whorl::gfx::StandardMaterial>& materials,
                                        whorl::AssetServer& server, PlaceholderAssets& shared);
// The label height of a look above the monster's position, cm.
float monster_label_offset(const MonsterLook& look);
// The monster's name and health label, empty until the label system fills it.
whorl::Entity monster_label_spawn(whorl::Commands& cmd, gs_sim::SimId id, std::string_view name);

// A figure's lean and swing (radians) for the monster's state.
struct BodyPose {
    float lean = 0.0f;
    float swing = 0.0f;
};
// Dead figures lie; the phases of the attack's first window set the pose.
// Each phase's fraction is held within [0, 1], so an attack without windows
// or a tick inside a later window leaves the figure at its end pose instead
// of turning it without bound.
BodyPose monster_body_pose(const gs_sim::Melee& melee, const gs_sim::Health& health);

// Whether a monster's label hides: dormant and disguised, or dormant without a sight radius.
bool monster_ai_hides_label(const gs_sim::MonsterAi& ai);

void monster_view_animate(whorl::World& world);

// The automatic fight's choice for one step: the target (none: nothing to
// fight, the look unchanged), the walking direction, the attack byte (0
// strike, 2 not) and the guard byte (1 holds off while the target swings).
struct AutoFightChoice {
    std::optional<gs_sim::SimId> target;
    glm::vec2 move{0.0f};
    std::uint8_t attack = 2;
    std::uint8_t guard = 0;
};
// Turns the look toward the nearest living monster and says what to do.
AutoFightChoice auto_fight_aim(whorl::World& world, gs_sim::SimId player, bool passive);

}  // namespace gs_client

// ---- the test arena's death screen, respawn and class panel

namespace gs_client {

struct ClientCombatData;

// The death-screen text and the class-panel text.
struct DeathScreen {};
struct ClassPanel {};

// "Swordmaster" .. "Druid" for careers 1 to 8, "?" for any other.
std::string_view career_name(std::uint32_t career);
// The careers on F1 to F8.
inline constexpr std::array<std::uint8_t, 8> kClassKeys{2, 1, 4, 3, 5, 6, 7, 8};
// "Class: Fighter\n> F1 Fighter\n  F2 Swordmaster ...".
std::string class_panel_text(std::uint32_t current);
// Where a new local character stands (cm) and the yaw it looks along.
struct ArenaSpawn {
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
};
ArenaSpawn arena_spawn_point(bool arena);
// The move speed of a class from the client's data; 330 without data.
float arena_class_speed(const ClientCombatData* data, std::uint32_t career);

void monster_view_spawn_death_screen(whorl::World& world);
void monster_view_death_timer(whorl::World& world);
void monster_view_class_panel(whorl::World& world);
void monster_view_respawn(whorl::World& world);
void monster_view_class_switch(whorl::World& world);

}  // namespace gs_client
