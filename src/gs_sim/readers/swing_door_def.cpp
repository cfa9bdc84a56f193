/*
 * Builds swing door definitions from blueprint exports and computes where their leaves stand. The
 * reader walks from the referenced class up through its parents, folding each class's defaults and
 * component templates into two JSON objects, then takes the leaves and the timing values from the
 * merged result. Because the walk starts at the most derived class, a merge may only fill gaps and
 * must not overwrite. The table keeps each outcome under a mutex, and the pose functions work only
 * from a door state and a leaf record.
 */
#include "gs_sim/readers/swing_door_def.hpp"

#include <fmt/core.h>

#include <array>
#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <utility>

#include "gs_sim/readers/bp_values.hpp"
#include "whorl/log.hpp"

namespace gs_sim {

namespace {

constexpr whorl::Logger log{"gs_sim::swing_door"};

const Json& channel_of(const Json& entry) { return jget(entry, "Channel"); }

// Keeps the derived entries first and appends parent entries for channels the derived list lacks.
// Derived [Pawn] with parent [Pawn, Projectile] gives the derived Pawn entry, then the parent's
// Projectile entry. The order matters because `first_pawn_response_blocks` stops at the first
// "Pawn" entry.
void merge_responses(Json& derived_body, const Json& parent_body) {
    Json* responses = &entry_or_insert_response_array(derived_body, "CollisionResponses");
    // A derived value of another kind holds no entries of its own.
    if (!responses->is_object()) *responses = Json::object();
    Json merged = Json::array();
    if (auto it = responses->find("ResponseArray"); it != responses->end() && it->is_array())
        merged = *it;
    // Parent entries are compared with this copy and not with the growing list, so two parent
    // entries for the same new channel are both kept.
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

glm::vec3 xyz_or(const Json& v, glm::vec3 fallback) {
    const Vec3f r = json_read_xyz_or(v, {fallback.x, fallback.y, fallback.z});
    return {r.x, r.y, r.z};
}

// "/Game/Doors/A" gives "A", and a path without a slash comes back whole. The result views into
// `path` and must not outlive it.
std::string_view last_segment(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The package path of the class's parent blueprint: the first generated class's
// "Super" when it names a package (not a native "/Script/" class).
std::optional<std::string> parent_class_path(const Json& exports) {
    for (const auto& exp : exports) {
        auto type = jtext(jget(exp, "Type"));
        if (!type || *type != "BlueprintGeneratedClass") continue;
        auto super = jtext(jpath(exp, {"Super", "ObjectPath"}));
        // Ending here, without looking at later exports, is what stops the class walk at a native
        // parent.
        if (!super || !super->starts_with('/') || super->starts_with("/Script/"))
            return std::nullopt;
        return ability_json_ref_package_path(*super);
    }
    return std::nullopt;
}

// Whether the "Response" of the body's first "Pawn" entry blocks: a custom
// leaf stands on that entry alone.
bool first_pawn_response_blocks(const Json& body) {
    const Json& entries = jpath(body, {"CollisionResponses", "ResponseArray"});
    if (!entries.is_array()) return false;
    for (const auto& entry : entries) {
        auto c = jtext(jget(entry, "Channel"));
        if (!c || *c != "Pawn") continue;
        auto r = jtext(jget(entry, "Response"));
        return r && r->size() > 2 && r->ends_with("::2");
    }
    return false;
}

// Turns v about Z by a radians, counterclockwise for positive a, and leaves z alone: a quarter
// turn takes (1, 0, 0) to (0, 1, 0).
glm::vec3 rot_z(float a, glm::vec3 v) {
    const float c = std::cos(a), s = std::sin(a);
    return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}

}  // namespace

// Call it for the most derived class first, then for each parent in turn. Derived {"SwingAngle":
// 90} with parent {"SwingAngle": 80, "MoveDuration": 1} keeps 90 and gains the duration. A null
// `derived` becomes an object, but any other non-object is left as it is.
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
        // A derived body of another kind overrides the parent's body as a whole, and a parent body
        // that is not an object has no members to give.
        if (!it->is_object() || !value.is_object()) continue;
        Json& body = *it;
        for (const auto& [key2, value2] : value.items()) {
            if (key2 != "CollisionResponses") {
                entry_or_insert_clone(body, key2, value2);
            } else {
                // The whole parent body is passed, since `merge_responses` looks up
                // "CollisionResponses" in it by itself.
                merge_responses(body, value);
            }
        }
    }
}

std::optional<std::uint32_t> swing_door_leaf_profile(const Json& box) {
    if (!box.is_object() || box.empty()) return std::nullopt;
    auto body_it = box.find("BodyInstance");
    if (body_it == box.end()) return std::nullopt;
    const Json& body = *body_it;
    const std::string_view profile = jtext(jget(body, "CollisionProfileName")).value_or("");
    if (profile == "ZhqInteractableDoor" || profile == "InteractionBlockPawn") return kLeafSolid;
    if (profile == "ZhqInteractableHollowDoor") return kLeafHollow;
    // A custom box that does not block pawns makes no leaf, whatever else it blocks.
    if (profile != "Custom" || !first_pawn_response_blocks(body)) return std::nullopt;
    // Blocking either channel is enough for a solid leaf; hollow needs both to be let through.
    const bool stops_something =
        json_collision_response_for_channel(&body, "Projectile") ||
        json_collision_response_for_channel(&body, "Zhq_TraceChannel_Sight");
    return stops_something ? kLeafSolid : kLeafHollow;
}

std::vector<LeafDef> swing_door_leaves(const Json& components) {
    struct Hinge {
        std::string_view hinge, box;
        float side;
    };
    // The opposite signs make the two leaves of a double door turn in opposite directions. The
    // table's order is also the order of the resulting leaves.
    static constexpr std::array<Hinge, 2> kHinges{
        {{"Hinge", "TraceBox_Door", -1.0f}, {"Hinge1", "TraceBox_Door1", 1.0f}}};
    std::vector<LeafDef> out;
    if (!components.is_object()) return out;
    for (const auto& h : kHinges) {
        auto hi = components.find(h.hinge);
        auto bi = components.find(h.box);
        // A hinge without its box, or a box without its hinge, is skipped, so a single door yields
        // one leaf.
        if (hi == components.end() || bi == components.end()) continue;
        auto profile = swing_door_leaf_profile(*bi);
        if (!profile) continue;
        LeafDef leaf;
        leaf.hinge = xyz_or(jget(*hi, "RelativeLocation"), glm::vec3(0.0f));
        leaf.box = xyz_or(jget(*bi, "RelativeLocation"), glm::vec3(0.0f));
        // The product is taken per axis: an extent of (32, 32, 32) scaled by (0.5, 1, 3) gives
        // (16, 32, 96).
        leaf.half = xyz_or(jget(*bi, "BoxExtent"), glm::vec3(32.0f)) *
                    xyz_or(jget(*bi, "RelativeScale3D"), glm::vec3(1.0f));
        leaf.side = h.side;
        leaf.profile = *profile;
        out.push_back(leaf);
    }
    return out;
}

// Collects the class chain first and checks it afterwards, because the door class may be any of
// the ancestors read and required values may come from a parent. A failure at any class fails the
// whole read.
whorl::Result<SwingDoorDef> swing_door_read_blueprint(const AssetRoot& root,
                                                      std::string_view reference) {
    constexpr std::string_view kDefaultPrefix = "Default__";
    constexpr std::string_view kTemplateSuffix = "_GEN_VARIABLE";
    auto fail = [](std::string message) -> whorl::Result<SwingDoorDef> {
        return std::unexpected(whorl::Error(std::move(message)));
    };

    Json defaults = Json::object();
    Json components = Json::object();
    std::vector<std::string> classes;
    std::optional<std::string> path = ability_json_ref_package_path(reference);
    while (path) {
        if (classes.size() >= kMaxSwingDoorClasses) break;
        auto doc = asset_json_loose_then_assets(root, *path);
        if (!doc) return fail(fmt::format("{} not decoded", *path));
        if (!doc->is_array()) return fail("not an export list");
        // The name is copied into the list because `last_segment` views into `path`, which is
        // replaced at the end of each pass.
        classes.emplace_back(last_segment(*path));
        for (const auto& exp : *doc) {
            auto name = jtext(jget(exp, "Name"));
            if (!name) continue;
            const Json& props = jget(exp, "Properties");
            if (name->starts_with(kDefaultPrefix)) {
                swing_door_merge_inherited_props(defaults, props);
            } else if (name->ends_with(kTemplateSuffix)) {
                // "Hinge_GEN_VARIABLE" becomes "Hinge", the name that `swing_door_leaves` looks
                // up.
                std::string component(name->substr(0, name->size() - kTemplateSuffix.size()));
                Json& merged = components[component];
                // A new entry starts as null. Making it an object here lets a template without
                // properties still count as an existing component.
                if (merged.is_null()) merged = Json::object();
                swing_door_merge_inherited_props(merged, props);
            }
        }
        path = parent_class_path(*doc);
    }

    bool is_door = false;
    std::string listed;
    for (const auto& c : classes) {
        if (c == "BP_SwingDoor") is_door = true;
        listed += fmt::format("{}\"{}\"", listed.empty() ? "" : ", ", c);
    }
    if (!is_door) return fail(fmt::format("{} is not a swing door ([{}])", reference, listed));

    SwingDoorDef def;
    def.leaves = swing_door_leaves(components);
    if (def.leaves.empty()) return fail(fmt::format("{}: no blocking leaf", reference));

    auto number = [&](std::string_view key) { return jnumber(jget(defaults, key)); };
    // Writes `out` only when the key holds a number and reports whether it did, which lets the
    // open time below try a second key.
    auto required = [&](std::string_view key, float& out) {
        auto v = number(key);
        if (v) out = to_f32(*v);
        return v.has_value();
    };
    if (!required("SwingAngle", def.swing_angle)) return fail("SwingAngle not decoded");
    if (!required("MoveDuration", def.move_duration)) return fail("MoveDuration not decoded");
    // The specific open time wins and "BaseInteractTime" stands in for it; the error names only
    // the latter.
    if (!required("OpenBaseInteractTime", def.open_base_interact_time) &&
        !required("BaseInteractTime", def.open_base_interact_time))
        return fail("BaseInteractTime not decoded");
    // Unlike the required values, a missing close time or interaction interval reads as 0.
    def.close_base_interact_time = static_cast<float>(number("CloseBaseInteractTime").value_or(0));
    if (!required("BaseInteractDistance", def.base_interact_distance))
        return fail("BaseInteractDistance not decoded");
    def.interaction_interval = static_cast<float>(number("InteractionInterval").value_or(0));
    // `front()` is the referenced class itself. The list cannot be empty here, since the door test
    // above needs a match in it.
    def.name = classes.front();
    return def;
}

std::shared_ptr<const SwingDoorDef> SwingDoorDefs::get(const AssetRoot& root,
                                                       std::string_view reference) {
    // Held while reading, so two threads asking for the same reference read it once.
    std::lock_guard lock(mutex_);
    // Failures are stored as null pointers, so a null found here is an answer too and nothing is
    // read or logged again. The key leaves out `root`, which therefore matters only on a
    // reference's first read.
    if (auto it = defs_.find(reference); it != defs_.end()) return it->second;
    std::shared_ptr<const SwingDoorDef> def;
    if (auto read = swing_door_read_blueprint(root, reference)) {
        def = std::make_shared<const SwingDoorDef>(std::move(*read));
    } else {
        log.debug("no swing door for {}: {}", reference, read.error().message());
    }
    defs_.emplace(std::string(reference), def);
    return def;
}

std::shared_ptr<const SwingDoorDef> swing_door_defs(std::string_view reference) {
    static SwingDoorDefs table;
    return table.get(process_asset_root(), reference);
}

// Eases the opening fraction, turns it into an angle about the hinge and places the scaled box
// from there. Half open, with side -1, a swing angle of 90, direction 1 and yaw 0, the leaf stands
// at -45 degrees.
LeafPose swing_door_leaf_pose(const SwingDoorState& door, glm::vec3 position, const LeafDef& leaf) {
    const float t = door.open;
    // The easing is flat at both ends: 0.25 gives 0.15625, 0.5 gives 0.5 and 1 gives 1. `open` is
    // not clamped, so it must lie in 0 to 1.
    const float s = (3.0f - 2.0f * t) * t * t;
    float side = leaf.side;
    // Mirroring one horizontal axis reverses the sense of rotation; mirroring both amounts to a
    // half turn and keeps it.
    if (door.scale.x * door.scale.y < 0) side = -side;
    const float swing = door.def ? door.def->swing_angle : 0.0f;
    LeafPose p;
    p.angle = s * side * (swing * 0.017453292f) * door.direction + door.yaw;
    // The hinge offset turns with the door's yaw alone, while the box offset turns with the leaf's
    // full angle, so the leaf swings around a fixed hinge.
    p.centre =
        position + rot_z(door.yaw, leaf.hinge * door.scale) + rot_z(p.angle, leaf.box * door.scale);
    // A mirrored scale would otherwise give negative half extents.
    p.half = glm::abs(leaf.half * door.scale);
    return p;
}

void swing_door_leaf_transforms(const SwingDoorState& door, glm::vec3 position,
                                std::vector<LeafPose>& out) {
    // Poses are appended and `out` is not cleared, so one vector can gather several doors.
    if (!door.def) return;
    for (const auto& leaf : door.def->leaves)
        out.push_back(swing_door_leaf_pose(door, position, leaf));
}

}  // namespace gs_sim
