#pragma once
// The combat view: what every simulated actor looks like, the floating texts
// over the world, and the combat switches of the developer tools.
//
// One spawner reads the frame's events in order: a spawned event gives the
// actor its view (the local player's set-up as commands, a placeholder body,
// a monster model or figure with its label, a loot body, a projectile
// sphere), a hit event a rising damage number. From then on each view is kept
// by the system that follows it: `ActorView` parents by the actor follow,
// labels by the label system, which also removes them when their object is
// gone.
//
//   app.add_systems(Frame, chain(sys<&frame_events_transfer>(),
//                                sys<&combat_view_spawn_actor_views>(), ...));
//
// Axes: a simulation point (x, y, z) in cm, Z up, is shown at (x, z, y) * 0.01 m.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <glm/gtc/quaternion.hpp>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_client/views/view_parts.hpp"
#include "gs_client/views/weapon_view.hpp"
#include "whorl/assets.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/world.hpp"

namespace gs_client {

struct AutoAttack {
    bool on = false;
};

struct AutoSkill {
    std::uint32_t start_frame = 0;
    bool skill_q = false;
    bool skill_e = false;
};

struct AutoWalk {
    bool walk = false;
    bool sprint = false;
};

// The simulated actor an entity shows.
struct ActorView {
    gs_sim::SimId id;
};

// A label whose text is an actor's name and hit points.
struct HealthLabel {
    std::string name;
    gs_sim::SimId target;
};

// A name label's place on the screen this frame (UI pixels): its box's
// centre and half size, and its distance from the eye (cm).
struct PlacedLabel {
    whorl::Entity entity;
    std::optional<glm::vec2> at;
    glm::vec2 half{0.0f};
    float distance = 0.0f;
};
// The labels moved apart so that no two boxes meet: nearest first, a farther
// one whose box meets a nearer one's goes up above it (a few steps at most);
// one that finds no free place is not shown (`at` none).
std::vector<PlacedLabel> labels_apart(std::vector<PlacedLabel> labels);

// ---- tables

// "Fighter (F1)" for career 2; "?" for a number no class has.
std::string class_hotkey_label(std::uint32_t career);

// The Q and E skills a class may put on its keys; empty for other numbers.
std::span<const gs_sim::SkillKind> class_allowed_q(std::uint32_t career);
std::span<const gs_sim::SkillKind> class_allowed_e(std::uint32_t career);
// Whether the loadout (Q, E) may be sent for the class.
bool class_loadout_allowed(std::uint32_t career, gs_sim::SkillKind q, gs_sim::SkillKind e);

// "Name" or "Name x3".
std::string loot_label_text(std::string_view name, std::uint32_t count);

// A damage number's look: text, font size, colour and sideways jitter (cm).
struct DamageNumber {
    std::string text;
    float size = 32.0f;
    whorl::ui::Color colour;
    float jitter = 0.0f;
};
DamageNumber damage_number(double amount, bool critical, bool blocked);

// True when the list holds a petrifying entry (kinds 6 and 10).
bool buffs_any_petrified(const gs_sim::Buffs& buffs);

// The text of a health label: "Goblin  13 / 40", "... petrified", "Goblin  dead".
std::string health_label_text(std::string_view name, const gs_sim::Health& health,
                              const gs_sim::Buffs* buffs);

// ---- spawning and systems

void combat_view_spawn_actor_views(whorl::World& world);
void combat_view_health_labels(whorl::World& world);
void combat_view_actor_follow(whorl::World& world);

}  // namespace gs_client

// ---- the combat HUD: reticle, skill text, view sword

namespace gs_sim {
struct ClassKit;
struct Inventory;
}

namespace gs_client {

// The one UI text that says what the two skill slots are doing.
struct SkillHud {};

// "Mana", "Soul energy", "Shadow energy"; "Power" for other kinds.
std::string_view power_display_name(std::uint8_t kind);
// Whole seconds shown for `ticks`: the single-precision product with 1/30,
// rounded up (90 ticks read 3.0000002 and show 4).
std::uint32_t ticks_to_shown_seconds(std::uint32_t ticks);

// Ticks until the skill can be used; 0 means ready.
std::uint32_t class_kit_cooldown_left(const gs_sim::ClassKit& kit, gs_sim::SkillKind kind);
struct SkillChargeState {
    std::uint8_t charges = 0;
    std::uint8_t max = 0;
    std::uint32_t next = 0;  // ticks to the next charge
    bool operator==(const SkillChargeState&) const = default;
};
// For the druid's seeds and heals and the priest's two charged skills; none otherwise.
std::optional<SkillChargeState> class_kit_charges(const gs_sim::ClassKit& kit, gs_sim::SkillKind kind);
// (loaded, capacity) of the wielded crossbow; none without crossbow data.
std::optional<std::pair<std::uint32_t, std::uint32_t>> crossbow_ammo_state(const gs_sim::CrossbowState& state);

std::string combat_view_skill_state_text(const gs_sim::ClassKit& kit, gs_sim::SkillKind kind);
std::string combat_view_fighter_skill_text(const gs_sim::SkillKit& kit, gs_sim::SkillKind kind);
// Appends the crossbow line and one line per timed effect.
void combat_view_buff_words(std::string& text, const gs_sim::CrossbowState* crossbow,
                            const gs_sim::Inventory* inventory, const gs_sim::Buffs* buffs);

// Start-up: the reticle, the skill text and, under the one player camera, the view sword.
void combat_view_spawn_hud(whorl::World& world);
void combat_view_skill_hud(whorl::World& world);

// The view sword under `camera` with the placeholder sword and its three parts.
whorl::Entity view_sword_spawn(whorl::Commands& cmd, whorl::Entity camera,
                               whorl::Handle<whorl::gfx::StandardMaterial> metal,
                               whorl::Handle<whorl::gfx::StandardMaterial> wood,
                               whorl::Assets<whorl::gfx::Mesh>& meshes);
// The view sword's pose (relative to the camera) for the local character.
struct SwordPose {
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};
// Rotation Ry(yaw) * Rx(pitch) * Rz(roll).
glm::quat sword_euler(float yaw, float pitch, float roll);
// The placeholder's pose from the melee state and the whirlwind's spin ticks
// (none while not spinning); every fraction is held within [0, 1].
SwordPose view_sword_pose(const gs_sim::Melee* melee, std::optional<std::uint32_t> spin_ticks);
// The scale that keeps the first-person arms' apparent size: the camera's
// vertical field of view against the one the horizontal setting implies.
float view_sword_fov_scale(float fov_y, float aspect, float setting_degrees);
void combat_view_first_person_camera(whorl::World& world);

// ---- projectile looks and the skill area discs

// The colour of a projectile that keeps its sphere (sRGB), none: unchanged.
std::optional<glm::vec4> projectile_colour(std::uint8_t source, std::uint8_t colour_kind, float size_radius,
                                           float area_radius);
void combat_view_projectile_views(whorl::World& world);

// A disc entity: the character whose area it shows.
struct StormView {
    gs_sim::SimId id;
};
struct SkillAreaDisc {
    gs_sim::SimId owner;
    glm::vec3 centre{0.0f};  // cm
    float radius = 0.0f;     // cm
    glm::vec4 colour{0.0f};  // sRGB
    bool operator==(const SkillAreaDisc&) const = default;
};
struct SkillVfx;
struct EffectLibrary;
// Whether the effect tables draw the skill themselves.
bool skill_has_effect(const SkillVfx* table, const EffectLibrary* library, gs_sim::SkillKind kind);
std::optional<SkillAreaDisc> skill_area_of_kit(const SkillVfx* table, const EffectLibrary* library,
                                               gs_sim::SimId owner, const gs_sim::ClassKit& kit,
                                               glm::vec3 position);
void combat_view_storm_discs(whorl::World& world);

}  // namespace gs_client
