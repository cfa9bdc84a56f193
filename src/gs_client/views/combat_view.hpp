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

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/commands.hpp"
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

// A text hanging at a world point, drawn as flat UI text.
struct WorldLabel {
    // Hangs at this object's simulated position when set.
    std::optional<gs_sim::SimId> follow;
    // Fades, rises and removes itself after this many seconds when set.
    std::optional<float> lifetime;
    // Added to the base point, cm in simulation axes.
    glm::vec3 offset{0.0f};
    float age = 0.0f;
    // cm climbed over the lifetime.
    float rise = 0.0f;
    // Font size in UI pixels; also centres the text.
    float size = 20.0f;
    // Hidden beyond this distance from the camera, cm.
    float max_distance = 2500.0f;
};

// A label whose text is an actor's name and hit points.
struct HealthLabel {
    std::string name;
    gs_sim::SimId target;
};

// ---- tables

// "Fighter (F1)" for career 2; "?" for a number no class has.
std::string class_hotkey_label(std::uint32_t career);

// The Q and E skills a class may put on its keys; empty for other numbers.
std::span<const gs_sim::SkillKind> class_allowed_q(std::uint32_t career);
std::span<const gs_sim::SkillKind> class_allowed_e(std::uint32_t career);
// Whether the loadout (Q, E) may be sent for the class.
bool class_loadout_allowed(std::uint32_t career, gs_sim::SkillKind q, gs_sim::SkillKind e);

// The label colour of a ground item by rarity; white for unknown rarities.
whorl::ui::Color loot_rarity_colour(std::int32_t rarity);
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

// Spawns a hidden label entity; the label system places and shows it.
whorl::Entity combat_view_spawn_world_label(whorl::Commands& cmd, std::string text,
                                            whorl::ui::Color colour, WorldLabel label);

void combat_view_spawn_actor_views(whorl::World& world);
void combat_view_health_labels(whorl::World& world);
void combat_view_actor_follow(whorl::World& world);

}  // namespace gs_client
