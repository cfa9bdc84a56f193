/*
 * Reads mechanisms and their levers from a floor's JSON, computes where parts stand at a motion
 * fraction, and derives what blocks movement. The pose path runs from mech_eased and
 * mech_part_turn_at through mechanism_part_pose to mechanism_part_world_box, whose boxes
 * mechanism_rises_when_open compares at both ends of the motion. mechanism_blockers uses that
 * answer to choose the mechanisms in the way, and nav_blocking_step turns obstacle boxes into a
 * node mask and labels. Part centres and pivots are in the mechanism's own frame until the pose
 * applies scale, yaw and origin, in that order.
 */
#include "gs_sim/readers/mechanism_def.hpp"

#include <cmath>
#include <glm/gtc/matrix_access.hpp>
#include <glm/mat3x3.hpp>
#include <numbers>

#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/bp_values.hpp"

namespace gs_sim {

namespace {

constexpr float kDegToRad = 0.017453292f;

float num_or(const Json& v, float fallback) { return jnumber_f32(v).value_or(fallback); }

// Each component falls back by itself: [5] with a fallback of 1, 1, 1 gives 5, 1, 1. Items past
// the third are ignored.
glm::vec3 vec_or(const Json& v, glm::vec3 fallback) {
    if (!v.is_array()) return fallback;
    glm::vec3 out = fallback;
    for (std::size_t i = 0; i < 3 && i < v.size(); ++i) {
        if (auto n = jnumber_f32(v[i])) out[static_cast<glm::length_t>(i)] = *n;
    }
    return out;
}

bool flag_of(const Json& v) { return v.is_boolean() && v.get<bool>(); }

std::string text_of(const Json& v) { return std::string(jtext(v).value_or("")); }

// A non-negative JSON integer's low 32 bits.
std::optional<std::uint32_t> low_u32(const Json& v) {
    if (!v.is_number_unsigned()) return std::nullopt;
    return static_cast<std::uint32_t>(v.get<std::uint64_t>());
}

SoundList sounds_of(const Json& v) {
    SoundList out;
    if (!v.is_object()) return out;
    for (const auto& [k, s] : v.items())
        if (auto entry = json_string_entry(k, s)) out.push_back(std::move(*entry));
    return out;
}

glm::vec3 rotate(glm::quat q, glm::vec3 v) { return q * v; }

}  // namespace

// The index must be the entry's position in the floor's own array, counting rejected entries too,
// because levers name their mechanism by that position.
std::optional<MechanismDef> read_mechanism_def(const Json& e, std::uint32_t index,
                                               const Json& floor_levers) {
    const Json& parts = jget(e, "parts");
    const Json& cls = jget(e, "class");
    if (!parts.is_array() || !cls.is_string()) return std::nullopt;
    MechanismDef d;
    d.index = index;
    d.cls = cls.get<std::string>();
    for (const auto& p : parts) {
        MechPart part;
        part.center = vec_or(jget(p, "center"), glm::vec3(0.0f));
        part.half = vec_or(jget(p, "half"), glm::vec3(0.0f));
        part.kind = low_u32(jget(p, "kind")).value_or(0);
        // An empty motion object still counts as a motion. Its zeros then replace the mechanism's
        // own travel and turn in mechanism_part_pose, so that part stays still.
        if (const Json& m = jget(p, "motion"); m.is_object()) {
            part.motion = MechMotion{vec_or(jget(m, "travel"), glm::vec3(0.0f)),
                                     vec_or(jget(m, "turn"), glm::vec3(0.0f)),
                                     vec_or(jget(m, "pivot"), glm::vec3(0.0f))};
        }
        d.parts.push_back(part);
    }
    if (const Json& nodes = jget(e, "nodes"); nodes.is_array()) {
        for (const auto& n : nodes) {
            d.nodes.push_back(MechNode{text_of(jget(n, "node")),
                                       vec_or(jget(n, "travel"), glm::vec3(0.0f)),
                                       vec_or(jget(n, "turn"), glm::vec3(0.0f))});
        }
    }
    if (const Json& bound = jget(e, "bound"); bound.is_array()) {
        for (const auto& b : bound) {
            if (auto v = low_u32(b)) d.bound.push_back(*v);
        }
    }
    d.pos = vec_or(jget(e, "pos"), glm::vec3(0.0f));
    d.yaw = num_or(jget(e, "yaw"), 0.0f);
    d.scale = vec_or(jget(e, "scale"), glm::vec3(1.0f));
    d.travel = vec_or(jget(e, "travel"), glm::vec3(0.0f));
    d.secs = num_or(jget(e, "secs"), 1.0f);
    const Json& turn = jget(e, "turn");
    if (auto n = jnumber_f32(turn)) {
        d.turn = glm::vec3(0.0f, 0.0f, *n);
    } else {
        d.turn = vec_or(turn, glm::vec3(0.0f));
    }
    d.pivot = vec_or(jget(e, "pivot"), glm::vec3(0.0f));
    d.sounds = sounds_of(jget(e, "sounds"));
    if (const Json& l = jget(e, "loop"); l.is_object()) {
        d.loop = MechLoop{flag_of(jget(l, "loop")), num_or(jget(l, "up"), 1.0f),
                          num_or(jget(l, "down"), 1.0f), num_or(jget(l, "start"), 0.0f)};
    }
    d.baked = flag_of(jget(e, "baked"));
    d.ease = flag_of(jget(e, "ease"));
    if (const Json& c = jget(e, "chain"); c.is_object()) {
        d.chain =
            MechChain{vec_or(jget(c, "fix"), glm::vec3(0.0f)),
                      vec_or(jget(c, "fastener"), glm::vec3(0.0f)), num_or(jget(c, "unit"), 25.0f)};
    }
    if (floor_levers.is_array()) {
        for (const auto& l : floor_levers) {
            auto owner = low_u32(jget(l, "mechanism"));
            const Json& m = jget(l, "mechanism");
            // Only an integer equal to the position matches, never its low bits.
            if (!owner || m.get<std::uint64_t>() != index) continue;
            LeverDef lv;
            lv.cls = text_of(jget(l, "class"));
            lv.pos = vec_or(jget(l, "pos"), glm::vec3(0.0f));
            lv.yaw = num_or(jget(l, "yaw"), 0.0f);
            lv.scale = vec_or(jget(l, "scale"), glm::vec3(1.0f));
            lv.hold_on = num_or(jget(l, "hold_on"), 1.0f);
            lv.hold_off = num_or(jget(l, "hold_off"), 1.0f);
            lv.reach = num_or(jget(l, "reach"), 250.0f);
            lv.interval = num_or(jget(l, "interval"), 1.0f);
            lv.handle = vec_or(jget(l, "handle"), glm::vec3(0.0f));
            lv.sounds = sounds_of(jget(l, "sounds"));
            d.levers.push_back(std::move(lv));
        }
    }
    return d;
}

// Parts, pivot and travel stay as they are because they are relative to the mechanism. Placing an
// already placed copy adds the second offset to the first.
MechanismDef place_mechanism_def(const MechanismDef& def, glm::vec3 offset) {
    MechanismDef out = def;
    out.pos += offset;
    for (auto& l : out.levers) l.pos += offset;
    return out;
}

std::optional<std::string> sound_pair_lookup(const SoundList& sounds, std::string_view key) {
    for (const auto& [k, s] : sounds) {
        if (k == key) return s;
    }
    return std::nullopt;
}

glm::quat yaw_quat_degrees(float degrees) {
    return glm::angleAxis(degrees * kDegToRad, glm::vec3(0, 0, 1));
}

// Interpolates spherically, with theta as half the turn's angle. For 90 degrees about Z and g =
// 0.5, theta is 45 degrees, both weights are about 0.541 and the result is a 45 degree turn.
glm::quat mech_part_turn_at(glm::vec3 t, float g) {
    const glm::quat full = glm::angleAxis(t.z * kDegToRad, glm::vec3(0, 0, 1)) *
                           glm::angleAxis(-t.y * kDegToRad, glm::vec3(0, 1, 0)) *
                           glm::angleAxis(-t.x * kDegToRad, glm::vec3(1, 0, 0));
    glm::quat q = full;
    // q and -q are the same rotation; the one with w >= 0 gives the shorter arc. A 270 degree turn
    // about Z thus runs as -90 degrees and stands at -45 halfway.
    if (q.w < 0) q = -q;
    const float c = q.w;  // dot with the identity
    const glm::quat id(1.0f, 0.0f, 0.0f, 0.0f);
    // Near the identity sin(theta) goes to zero and rounding may push c above 1, where acos has no
    // value, so a normalized linear blend is used.
    if (c > 0.9999999f) return glm::normalize(id * (1.0f - g) + q * g);
    const float theta = std::acos(c);
    const float s = std::sin(theta);
    return id * (std::sin((1.0f - g) * theta) / s) + q * (std::sin(g * theta) / s);
}

// f is not clamped. The ends 0 and 1 stay fixed and 0.25 becomes 0.15625, but 1.5 would give 0.
float mech_eased(const MechanismDef& def, float f) {
    return def.ease ? (3.0f - 2.0f * f) * f * f : f;
}

glm::quat mechanism_motion_pose_eased(const MechanismDef& def, float f) {
    return mech_part_turn_at(def.turn, mech_eased(def, f));
}

glm::vec3 mechanism_mover_position(const MechanismDef& def, glm::vec3 p, float f) {
    const glm::quat q = mech_part_turn_at(def.turn, mech_eased(def, f));
    return def.pivot + rotate(q, p - def.pivot) + f * def.travel;
}

PartPose mechanism_part_pose(const MechanismDef& def, glm::vec3 origin, const MechPart& part,
                             float f) {
    const float g = mech_eased(def, f);
    // A part's own motion replaces the mechanism's travel, turn and pivot as a set; the two are
    // not added.
    const MechMotion motion = part.motion.value_or(MechMotion{def.travel, def.turn, def.pivot});
    const glm::quat q = mech_part_turn_at(motion.turn, g);
    const glm::vec3 local =
        motion.pivot + rotate(q, part.center - motion.pivot) + g * motion.travel;
    const glm::quat zq = yaw_quat_degrees(def.yaw);
    PartPose pose;
    // Scale applies after the motion, so it stretches travel as well: a travel of 100 at scale 2
    // moves the part by 200.
    pose.centre = origin + rotate(zq, local * def.scale);
    glm::quat m = q;
    // A quaternion cannot hold a mirror, so each negative scale axis reverses turns about the
    // other two axes instead: with scale.x = -1, a 90 degree turn about Z becomes -90.
    if (def.scale.x < 0) m = glm::quat(m.w, m.x, -m.y, -m.z);
    if (def.scale.y < 0) m = glm::quat(m.w, -m.x, m.y, -m.z);
    if (def.scale.z < 0) m = glm::quat(m.w, -m.x, -m.y, m.z);
    pose.rotation = zq * m;
    pose.half = glm::abs(part.half * def.scale);
    return pose;
}

// Splits the part's rotation into a swing followed by a twist about Z. The twist becomes the box's
// yaw, and the swing is absorbed into the half sizes, so the box encloses a tilted part and may be
// larger than it.
MechBox mechanism_part_world_box(const MechanismDef& def, glm::vec3 origin, const MechPart& part,
                                 float f) {
    const PartPose pose = mechanism_part_pose(def, origin, part, f);
    const glm::quat r = pose.rotation;
    const float len = std::sqrt(r.z * r.z + r.w * r.w);
    // A half turn about a horizontal axis has no twist about Z; take none
    // rather than dividing by zero.
    const glm::quat twist =
        len > 0.0f ? glm::quat(r.w / len, 0.0f, 0.0f, r.z / len) : glm::quat(1, 0, 0, 0);
    constexpr float pi = std::numbers::pi_v<float>;
    const float yaw = 2.0f * std::atan2(twist.z, twist.w);
    // Wraps the angle: 270 degrees becomes 450, then 90, and finally -90. fmod keeps the sign of
    // its input, hence the correction for negative results.
    float h = std::fmod(yaw + pi, 2.0f * pi);
    if (h < 0) h += 2.0f * pi;
    const glm::quat swing = glm::conjugate(twist) * r;
    const glm::mat3 m = glm::mat3_cast(swing);
    MechBox box;
    box.centre = pose.centre;
    box.yaw = h - pi;
    for (int i = 0; i < 3; ++i) {
        box.half[i] = std::fabs(m[0][i]) * pose.half.x + std::fabs(m[1][i]) * pose.half.y +
                      std::fabs(m[2][i]) * pose.half.z;
    }
    return box;
}

// Compares half heights alone, so the origin passed does not matter. At scale 1, a part with
// halves 100, 10, 5 that turns 90 degrees about Y goes from 5 to 100, which clears the margin of
// 50.
bool mechanism_rises_when_open(const MechanismDef& def) {
    auto top = [&](float f) {
        float t = 0;
        for (const auto& p : def.parts) {
            if (p.kind == 2) continue;
            t = std::max(t, mechanism_part_world_box(def, glm::vec3(0.0f), p, f).half.z);
        }
        return t;
    };
    const float open = top(1.0f);
    const float shut = top(0.0f);
    return open > shut + 50.0f;
}

glm::vec3 yawed_offset_point(const Lever& l) {
    return l.pos + rotate(yaw_quat_degrees(l.yaw), l.scale * l.handle);
}

// The order of the words matters, and no words return h unchanged. Passing an earlier result as h
// continues that hash.
std::uint64_t mechanisms_state_hash(std::span<const std::uint64_t> words, std::uint64_t h) {
    for (std::uint64_t w : words) h = (h ^ w) * 0x100000001B3ull;
    return h;
}

}  // namespace gs_sim

namespace gs_sim {

std::vector<MechanismBlocker> mechanism_blockers(std::span<const MechanismView> mechanisms) {
    std::vector<MechanismBlocker> out;
    for (const auto& m : mechanisms) {
        if (m.state == nullptr || !m.state->def || m.state->def->loop) continue;
        const bool rises = mechanism_rises_when_open(*m.state->def);
        const float resting = m.state->on ? 1.0f : 0.0f;
        // The exact comparison needs progress to land on precisely 0 or 1 at rest; a non-rising
        // mechanism switched on still blocks at 0.6 and stops at 1.
        if (rises == m.state->on || m.state->progress != resting)
            out.push_back({m.id, m.pos, *m.state, rises});
    }
    return out;
}

NavBlocking nav_blocking_step(std::size_t node_count, float cell_size, glm::vec3 map_offset,
                              std::span<const MechBox> obstacles, const NodesInBox& nodes_in_box,
                              const LabelComponents& label_components) {
    std::vector<std::uint8_t> mask(node_count, 0);
    bool any = false;
    for (const auto& box : obstacles) {
        // The query works in the map's own coordinates, so the offset comes off first; cell_size
        // is the margin around the box.
        for (std::uint32_t n :
             nodes_in_box(box.centre - map_offset, box.yaw, box.half, cell_size)) {
            // A node past the graph cannot come from its own query; skip it
            // rather than write past the mask.
            if (n >= mask.size()) continue;
            mask[n] = 1;
            any = true;
        }
    }
    // An empty mask, not one of zeros, means that nothing is blocked, and the labelling is
    // skipped.
    if (!any) return {};
    // Must run before the mask is moved into the result.
    auto labels = label_components(mask);
    return NavBlocking{std::move(mask), std::move(labels)};
}

}  // namespace gs_sim
