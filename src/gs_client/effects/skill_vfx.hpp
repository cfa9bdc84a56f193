#pragma once
// Skill effects: which library effects play for which moment of a class
// skill or a staff, where they stand, and when they start and end.
//
// The table (`SkillVfx`, read once from "recovered/effects/skill_vfx.json")
// lists per skill kind its triggers: a phase (charge 1, cast, hit, buff ...),
// an effect name, a socket, a view and a height. For the local player a
// trigger on a hand or the staff tip hangs on the first-person bone (or the
// camera) so that it moves with the view; everything else stands at the
// actor and follows it (`Follow`), or at a point in the world. The playback
// systems react to the frame's simulation events and to the simulation
// state, and keep what lasts in `SkillVfxState`.
//
//   auto p = skill_vfx_parse_phase("charge2");   // Charge(2)
//   auto s = skill_vfx_classify_socket("Bip001-HandLeft");  // LeftHand
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <unordered_map>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "gs_sim/core/id.hpp"
#include "whorl/app.hpp"
#include "whorl/entity.hpp"

namespace whorl {
class CommandBuffer;
class World;
}  // namespace whorl
namespace gs_sim {
struct AssetRoot;
}

namespace gs_client {

struct EffectLibrary;

enum class SkillVfxView : std::uint8_t { FirstPerson = 0, ThirdPerson = 1, Both = 2 };
enum class SkillVfxSocket : std::uint8_t { LeftHand = 0, RightHand = 1, Tip = 2, Root = 3, Other = 4, Head = 5 };

enum class SkillVfxPhaseTag : std::uint8_t {
    Charge = 0,
    Hold = 1,
    Reach = 2,
    Cast = 3,
    Projectile = 4,
    Impact = 5,
    Burst = 6,
    Hit = 7,
    Buff = 8,
    BuffSelf = 9,
    BuffStart = 10,
    End = 11,
    Area = 12,
};

// A phase: its tag and, for tags 0 to 5, its level (required for 0 to 2,
// optional for 3 to 5). Equality compares both.
struct SkillVfxPhase {
    SkillVfxPhaseTag tag = SkillVfxPhaseTag::Cast;
    std::optional<std::uint8_t> level;
    bool operator==(const SkillVfxPhase&) const = default;
};
// "Charge(1)", "Cast(2)", "Cast", "Burst".
std::string skill_vfx_phase_text(const SkillVfxPhase& p);
std::optional<SkillVfxPhase> skill_vfx_parse_phase(std::string_view text);
SkillVfxSocket skill_vfx_classify_socket(std::string_view text);

struct SkillVfxTrigger {
    std::string effect;
    float up_cm = 0.0f;
    SkillVfxView view = SkillVfxView::Both;
    SkillVfxSocket socket = SkillVfxSocket::Other;
    SkillVfxPhase phase;
    bool operator==(const SkillVfxTrigger&) const = default;
};

struct StaffVfxTrigger {
    std::string phase;
    std::string effect;
    SkillVfxView view = SkillVfxView::Both;
    bool operator==(const StaffVfxTrigger&) const = default;
};

struct SkillVfx {
    std::map<std::uint8_t, std::vector<SkillVfxTrigger>> skills;   // by SkillKind
    std::map<std::uint8_t, std::vector<StaffVfxTrigger>> staffs;   // by StaffElement
};

inline constexpr std::string_view kSkillVfxFile = "recovered/effects/skill_vfx.json";

// The table from the file's text (none: missing), with its log lines.
SkillVfx skill_vfx_from_text(std::optional<std::string_view> text, const gs_sim::AssetRoot& root);
// Start-up system: reads the file under the data root and replaces `SkillVfx`.
void skill_vfx_load(whorl::World& world);

// Whether a trigger of `view` plays in the first-person view (`first_person`)
// or in the third-person one: a trigger for both views always does.
bool skill_vfx_view_fits(SkillVfxView view, bool first_person);
// A staff's triggers as (phase, effect, view).
std::vector<std::tuple<std::string_view, std::string_view, SkillVfxView>> skill_vfx_staff_entries(
    const SkillVfx& table, std::uint8_t staff);
// The first effect spawned among a staff's triggers of `phase` whose view
// fits (`first_person`: first-person-only and both; else third-person-only
// and both), through `spawn`.
std::optional<whorl::Entity> effects_spawn_staff_phase(
    const std::vector<StaffVfxTrigger>& triggers, std::string_view phase, bool first_person,
    const std::function<std::optional<whorl::Entity>(std::string_view effect)>& spawn);

// ---- placement

struct FpSockets {
    std::optional<whorl::Entity> left_hand;
    std::optional<whorl::Entity> weapon_point;
    std::optional<whorl::Entity> right_hand;
};

// Keeps an effect at a simulation object, `height_cm` above its position.
struct Follow {
    gs_sim::SimId target;
    float height_cm = 0.0f;
    bool flag = false;  // carried for the staff views; read by nobody here
};

// What the effects need of the actor views, which own the first-person body
// and the view roots; hooks so that tests fake them.
struct SkillVfxViews {
    // Whether the entity is the first-person body.
    std::function<bool(const whorl::World&, whorl::Entity)> is_fp_body;
    // The view root of each object by its `SimId` value (the actor views'
    // index: a later view of an object replaces an earlier one).
    std::function<std::unordered_map<std::uint64_t, whorl::Entity>(whorl::World&)> actor_views;
};

struct SkillVfxContext {
    std::optional<gs_sim::SimId> local;
    const EffectLibrary* library = nullptr;
    FpSockets sockets;
    const whorl::World* world = nullptr;  // for the global transforms
    std::optional<whorl::Entity> camera;
};
SkillVfxContext skill_vfx_context(const whorl::World& world);

// The trigger for an actor: on a first-person socket of the local player,
// else at the actor's position (`pos`, cm), following it.
std::optional<whorl::Entity> skill_vfx_spawn_on_socket(const SkillVfxContext& cx, whorl::CommandBuffer& commands,
                                                       const SkillVfxTrigger& trigger, gs_sim::SimId actor,
                                                       std::optional<glm::vec3> pos);
// The trigger at a simulation point (cm) with a rotation (view frame).
std::optional<whorl::Entity> skill_vfx_spawn_at_point(const SkillVfxContext& cx, whorl::CommandBuffer& commands,
                                                      const SkillVfxTrigger& trigger, glm::vec3 point,
                                                      glm::quat rotation);

// ---- the step that spawns one lasting buff effect (the first-person views own it)
using SkillVfxPositions = std::map<gs_sim::SimId, glm::vec3>;
std::optional<whorl::Entity> skill_vfx_spawn_entry(const SkillVfxContext& cx, whorl::CommandBuffer& commands,
                                                   gs_sim::SimId actor, const SkillVfxPositions& positions,
                                                   const SkillVfxTrigger& entry);
// ---- end of that step's block

// ---- playback state

struct TrackedProjectile {
    glm::vec3 last{0.0f};
    glm::vec3 direction{1.0f, 0.0f, 0.0f};
    std::uint8_t skill = 0;
    std::optional<std::uint8_t> level;
};

struct SkillVfxState {
    std::map<gs_sim::SimId, std::vector<std::pair<SkillVfxPhase, whorl::Entity>>> held;
    std::map<gs_sim::SimId, std::uint8_t> release_levels;
    std::map<gs_sim::SimId, TrackedProjectile> projectiles;
    std::map<std::pair<gs_sim::SimId, std::uint8_t>, std::vector<whorl::Entity>> buffs;
    std::map<std::pair<gs_sim::SimId, std::uint8_t>, std::vector<whorl::Entity>> areas;
};

// The change tick up to which `skill_vfx_find_sockets` has looked at names.
struct SkillVfxNamesSeen {
    std::uint64_t tick = 0;
};

// The shot driver's own state.
struct SkillVfxShotsState {
    std::uint32_t seen = 0;
    std::optional<float> trigger;
    std::size_t next = 0;
};

// The staff's tip in the frame of the weapon socket it is held by: 51.5 cm
// along the staff, whose mount turns its length onto the socket's Z.
glm::vec3 skill_vfx_staff_tip();
// The shortest-arc rotation between two simulation vectors, as a view
// rotation (both converted (x, z, y) first); opposite vectors turn half
// about a perpendicular.
glm::quat skill_vfx_view_arc(glm::vec3 from_sim, glm::vec3 to_sim);
// "{name}_{ms:04}".
std::string skill_vfx_shot_name(std::string_view name, float offset);

// ---- systems
void skill_vfx_find_sockets(whorl::World& world);
void skill_vfx_play_events(whorl::World& world);
void skill_vfx_play_phases(whorl::World& world);
void skill_vfx_follow(whorl::World& world);
void skill_vfx_auto_release(whorl::World& world);
void skill_vfx_shots(whorl::World& world);

void skill_vfx_plugin(whorl::App& app);

}  // namespace gs_client
