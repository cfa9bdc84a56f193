#pragma once
// Mechanism definitions read from the run layouts, and the pure pose functions
// that turn a definition and a motion fraction (0 off, 1 on) into part poses,
// world boxes, mover positions and lever handle points. The simulation, the
// navigation blockers and the views all place parts through these, so what
// the player sees and what blocks movement agree.
#include <cstdint>
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/core/components.hpp"

namespace gs_sim {

struct MechMotion {
    glm::vec3 travel{0.0f};
    glm::vec3 turn{0.0f};  // degrees about x, y, z
    glm::vec3 pivot{0.0f};
    bool operator==(const MechMotion&) const = default;
};

struct MechPart {
    glm::vec3 center{0.0f};
    glm::vec3 half{0.0f};
    std::uint32_t kind = 0;
    std::optional<MechMotion> motion;
    bool operator==(const MechPart&) const = default;
};

struct MechNode {
    std::string node;
    glm::vec3 travel{0.0f};
    glm::vec3 turn{0.0f};
    bool operator==(const MechNode&) const = default;
};

struct MechLoop {
    bool looped = false;
    float up = 1, down = 1, start = 0;
    bool operator==(const MechLoop&) const = default;
};

struct MechChain {
    glm::vec3 fix{0.0f};
    glm::vec3 fastener{0.0f};
    float unit = 25;
    bool operator==(const MechChain&) const = default;
};

using SoundList = std::vector<std::pair<std::string, std::string>>;

struct LeverDef {
    std::string cls;
    glm::vec3 pos{0.0f};
    float yaw = 0;  // degrees
    glm::vec3 scale{1.0f};
    float hold_on = 1, hold_off = 1;
    float reach = 250;
    float interval = 1;
    glm::vec3 handle{0.0f};
    SoundList sounds;
    bool operator==(const LeverDef&) const = default;
};

struct MechanismDef {
    std::vector<MechPart> parts;
    std::vector<MechNode> nodes;
    std::vector<std::uint32_t> bound;
    std::string cls;
    glm::vec3 pos{0.0f};
    float yaw = 0;  // degrees
    glm::vec3 scale{1.0f};
    glm::vec3 travel{0.0f};
    float secs = 1;
    glm::vec3 turn{0.0f};
    glm::vec3 pivot{0.0f};
    SoundList sounds;
    std::optional<MechLoop> loop;
    bool baked = false;
    bool ease = false;
    std::optional<MechChain> chain;
    std::vector<LeverDef> levers;
    std::uint32_t index = 0;
    bool operator==(const MechanismDef&) const = default;
};

// One element of a floor's "mechanisms" array at position `index`, with the
// floor's "levers" array; nothing when "parts" is not an array or "class" not
// a string.
std::optional<MechanismDef> read_mechanism_def(const Json& entry, std::uint32_t index,
                                               const Json& floor_levers);
// A copy moved by `offset` (its position and its levers' positions).
MechanismDef place_mechanism_def(const MechanismDef& def, glm::vec3 offset);
// The first sound paired with `key`.
std::optional<std::string> sound_pair_lookup(const SoundList& sounds, std::string_view key);

// Rotation for a turn triple in degrees at fraction g: Z(z)·Y(-y)·X(-x),
// interpolated from no rotation over the shorter arc.
glm::quat mech_part_turn_at(glm::vec3 turn_degrees, float g);
// Rotation about +Z by degrees.
glm::quat yaw_quat_degrees(float degrees);
// f, or its smoothstep when the definition eases.
float mech_eased(const MechanismDef& def, float f);

struct PartPose {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 centre{0.0f};
    glm::vec3 half{0.0f};
};
// An oriented box that turns about Z only; yaw in radians, in [-pi, pi).
struct MechBox {
    glm::vec3 centre{0.0f};
    float yaw = 0;
    glm::vec3 half{0.0f};
};

glm::quat mechanism_motion_pose_eased(const MechanismDef& def, float f);
glm::vec3 mechanism_mover_position(const MechanismDef& def, glm::vec3 p, float f);
PartPose mechanism_part_pose(const MechanismDef& def, glm::vec3 origin, const MechPart& part,
                             float f);
MechBox mechanism_part_world_box(const MechanismDef& def, glm::vec3 origin, const MechPart& part,
                                 float f);
bool mechanism_rises_when_open(const MechanismDef& def);
// A lever's handle point: its position plus the handle, scaled and turned by its yaw.
glm::vec3 yawed_offset_point(const Lever& lever);

// 64-bit FNV-1a folded over whole words.
inline constexpr std::uint64_t kFnvOffset64 = 0xCBF29CE484222325ull;
std::uint64_t mechanisms_state_hash(std::span<const std::uint64_t> words,
                                    std::uint64_t start = kFnvOffset64);

}  // namespace gs_sim

namespace gs_sim {

// A live mechanism as the blocker collection walks it.
struct MechanismView {
    SimId id;
    glm::vec3 pos{0.0f};
    const Mechanism* state = nullptr;
};
struct MechanismBlocker {
    SimId id;
    glm::vec3 pos{0.0f};
    Mechanism state;  // definition shared, part list copied
    bool rises = false;
};
// The mechanisms that stand in the way now: not looping, and either resting
// in their blocking pose (rising ones when on, the others when off) or moving.
std::vector<MechanismBlocker> mechanism_blockers(std::span<const MechanismView> mechanisms);

// One navigation map's blocked nodes and component labels; both empty when
// nothing is blocked. The graph queries come from the navigation module.
struct NavBlocking {
    std::vector<std::uint8_t> mask;
    std::vector<std::int32_t> labels;
};
using NodesInBox = std::function<std::vector<std::uint32_t>(glm::vec3 centre, float yaw,
                                                            glm::vec3 half, float margin)>;
using LabelComponents =
    std::function<std::vector<std::int32_t>(const std::vector<std::uint8_t>& mask)>;
NavBlocking nav_blocking_step(std::size_t node_count, float cell_size, glm::vec3 map_offset,
                              std::span<const MechBox> obstacles, const NodesInBox& nodes_in_box,
                              const LabelComponents& label_components);

}  // namespace gs_sim
