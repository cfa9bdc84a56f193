/*
 * Turns blueprint JSON into swing-door leaves and works out where each leaf stands at a given
 * opening. Properties are merged first, so that the hinge and box templates carry their inherited
 * values; `swing_door_leaves` then reads them into `LeafDef` records. The pose functions use only
 * those records and the door's state, and keep nothing between calls.
 */
#include "gs_sim/swing_door_def.hpp"

#include <array>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "gs_sim/bp_values.hpp"
#include "whorl/log.hpp"

namespace gs_sim {

namespace {

constexpr whorl::Logger log{"gs_sim::swing_door"};

const Json& channel_of(const Json& entry) { return jget(entry, "Channel"); }

// Starts from the derived entries and appends the parent entries whose channel they lack. With
// derived channels A and B and parent channels B and C, the result is A, B, C, with B as the
// derived class set it.
void merge_responses(Json& derived_body, const Json& parent_body) {
    Json* responses = &derived_body["CollisionResponses"];
    if (responses->is_null()) *responses = Json::object();
    if (!responses->is_object()) {
        // Data never stops the program: a derived value of another kind is
        // kept as it is and the parent's responses are not merged into it.
        log.debug("CollisionResponses is not an object; parent responses not merged");
        return;
    }
    Json merged = Json::array();
    if (auto it = responses->find("ResponseArray"); it != responses->end() && it->is_array())
        merged = *it;
    // Copied before anything is appended, so parent entries are compared with the derived ones
    // only, not with each other.
    const Json derived_entries = merged;
    const Json& parent_entries = jpath(parent_body, {"CollisionResponses", "ResponseArray"});
    if (parent_entries.is_array()) {
        for (const auto& pe : parent_entries) {
            bool taken = false;
            for (const auto& de : derived_entries) {
                if (channel_of(de) == channel_of(pe)) {
                    taken = true;
                    break;
                }
            }
            if (!taken) merged.push_back(pe);
        }
    }
    (*responses)["ResponseArray"] = std::move(merged);
}

// The fallback stands in for the whole vector, when `v` is not an object; it does not fill single
// components.
glm::vec3 xyz_or(const Json& v, glm::vec3 fallback) {
    if (!v.is_object()) return fallback;
    Vec3f r = json_read_xyz(v);
    return {r.x, r.y, r.z};
}

glm::vec3 rot_z(float a, glm::vec3 v) {
    const float c = std::cos(a), s = std::sin(a);
    return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}

}  // namespace

// Keys already present win, so several ancestors merged into one object must come nearest first;
// otherwise a distant value would block a nearer one. "BodyInstance" is merged one level deeper,
// since a derived body often sets just some of its members.
void swing_door_merge_inherited_props(Json& derived, const Json& parent) {
    if (!parent.is_object()) return;
    if (derived.is_null()) derived = Json::object();
    if (!derived.is_object()) return;
    for (const auto& [key, value] : parent.items()) {
        if (key != "BodyInstance") {
            entry_or_insert_clone(derived, key, value);
            continue;
        }
        auto it = derived.find(key);
        if (it == derived.end()) {
            derived[key] = value;
            continue;
        }
        if (!it->is_object() || !value.is_object()) continue;
        Json& body = *it;
        for (const auto& [key2, value2] : value.items()) {
            if (key2 != "CollisionResponses") {
                entry_or_insert_clone(body, key2, value2);
            } else {
                merge_responses(body, value);
            }
        }
    }
}

std::vector<LeafDef> swing_door_leaves(const Json& components, bool (*accept_box)(const Json&),
                                       std::uint32_t (*profile_of)(const Json&)) {
    struct Hinge {
        std::string_view hinge, box;
        float side;
    };
    static constexpr std::array<Hinge, 2> kHinges{
        {{"Hinge", "TraceBox_Door", -1.0f}, {"Hinge1", "TraceBox_Door1", 1.0f}}};
    std::vector<LeafDef> out;
    // Leaves come out in table order, and a door with only one complete pair gets one leaf. A null
    // `accept_box` accepts each box; a null `profile_of` gives profile 0.
    for (const auto& h : kHinges) {
        auto hi = components.find(h.hinge);
        auto bi = components.find(h.box);
        if (hi == components.end() || bi == components.end()) continue;
        if (accept_box != nullptr && !accept_box(*bi)) continue;
        LeafDef leaf;
        leaf.hinge = xyz_or(jget(*hi, "RelativeLocation"), glm::vec3(0.0f));
        leaf.box = xyz_or(jget(*bi, "RelativeLocation"), glm::vec3(0.0f));
        leaf.half = xyz_or(jget(*bi, "BoxExtent"), glm::vec3(32.0f)) *
                    xyz_or(jget(*bi, "RelativeScale3D"), glm::vec3(1.0f));
        leaf.side = h.side;
        leaf.profile = profile_of != nullptr ? profile_of(*bi) : 0;
        out.push_back(leaf);
    }
    return out;
}

LeafPose swing_door_leaf_pose(const SwingDoorState& door, glm::vec3 position, const LeafDef& leaf) {
    const float t = door.open;
    // Smoothstep easing, slow at both ends: 0.25 gives 0.15625 and 0.5 gives 0.5. `open` is not
    // clamped here, so it must already lie in 0 to 1.
    const float s = (3.0f - 2.0f * t) * t * t;
    float side = leaf.side;
    // A scale mirrored on one of X and Y reverses the swing. Mirrored on both it amounts to a half
    // turn, the product is positive and the side stays.
    if (door.scale.x * door.scale.y < 0) side = -side;
    const float swing = door.def ? door.def->swing_angle : 0.0f;
    LeafPose p;
    // Degrees become radians here. With swing 90, side 1, direction 1, yaw 0 and `open` 0.5 the
    // angle is 45 degrees, about 0.785.
    p.angle = s * side * (swing * 0.017453292f) * door.direction + door.yaw;
    // The hinge turns with the door's yaw alone, while the box offset takes the full angle and so
    // circles the hinge.
    p.centre =
        position + rot_z(door.yaw, leaf.hinge * door.scale) + rot_z(p.angle, leaf.box * door.scale);
    // A mirrored scale would otherwise give negative half extents.
    p.half = glm::abs(leaf.half * door.scale);
    return p;
}

void swing_door_leaf_transforms(const SwingDoorState& door, glm::vec3 position,
                                std::vector<LeafPose>& out) {
    // Poses are appended and `out` is not cleared, so one list can gather several doors; a door
    // without a definition adds none.
    if (!door.def) return;
    for (const auto& leaf : door.def->leaves)
        out.push_back(swing_door_leaf_pose(door, position, leaf));
}

}  // namespace gs_sim
