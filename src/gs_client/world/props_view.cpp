/*
 * Keeps the part lists of blueprint classes and turns them into entities, then uses them to dress
 * chests and, through the weapon table, items lying on the ground. The lists come from built-in
 * tables overlaid by a JSON file, merged on first use and kept as a world resource. Lookups hand
 * out a list only if all its meshes exist; dressing then spawns one entity per record, so a
 * record's index also finds its entity. That rests on one rule, a parent comes before its
 * children, which the file reader enforces. Other functions work out a node's place and box from
 * the records alone, with nothing spawned.
 */
#include "gs_client/world/props_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "gs_client/views/fp_body.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/world/items_view.hpp"
#include "gs_client/world/view_math.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/config/excel_loot.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/maps/crypt.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/log.hpp"
#include "whorl/panic.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"

namespace gs_client {

namespace {

constexpr whorl::Logger log{"gs_client::props_view"};
using Json = nlohmann::json;

constexpr std::string_view kSceneAssets = "models/ZhqMaps/SceneAssets/";

// An empty parent marks the root record, and a record without a mesh is a bare transform for
// others to hang from. Bounds are in the mesh's own units, before the record's scale is applied.
BlueprintPart rec(std::string node, std::optional<std::uint16_t> parent, std::optional<std::string> mesh = {},
                  glm::vec3 t = glm::vec3(0.0f), glm::quat r = glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                  glm::vec3 s = glm::vec3(1.0f), glm::vec3 bmin = glm::vec3(0.0f),
                  glm::vec3 bmax = glm::vec3(0.0f)) {
    BlueprintPart p;
    p.node = std::move(node);
    p.parent = parent;
    p.mesh = std::move(mesh);
    p.translation = t;
    p.rotation = r;
    p.scale = s;
    p.bounds_min = bmin;
    p.bounds_max = bmax;
    return p;
}

std::string asset(std::string_view rest) { return std::string(kSceneAssets) + std::string(rest); }

// (x, y, z, w) as the records write them.
glm::quat xyzw(float x, float y, float z, float w) { return glm::quat(w, x, y, z); }

// The mesh is scaled by 0.3, so its recorded height of 8.17 comes to about 2.45. The effect point
// hangs from the root, not from the mesh, and therefore stays at a true height of 2.
std::shared_ptr<const BlueprintPartList> altar_parts() {
    BlueprintPartList l;
    l.push_back(rec("ObjectNode", {}));
    l.push_back(rec("Altar", 0, asset("StaticMesh/Meshes/SM_Holyhands_01/SM_Holyhands_02.glb"), {}, {}, glm::vec3(0.3f),
                    {-2.2356f, 0.0f, -2.5196f}, {1.6702f, 8.1749f, 1.706f}));
    l.push_back(rec("VFX", 0, {}, {0.0f, 2.0f, 0.0f}));
    return std::make_shared<const BlueprintPartList>(std::move(l));
}

// The axe is a child of record 1, `MoveNode`, while both tracks belong to the root: turning that
// node swings the axe and leaves the tracks in place. The axe's bounds run from y -3.59 to 0, so
// it hangs below its pivot.
std::shared_ptr<const BlueprintPartList> swing_blade_parts() {
    const std::string track = asset("TrapsPack/Models/SM_Traps_01_Track_01.glb");
    const glm::vec3 tmin{-0.15f, -0.0054f, -0.9941f}, tmax{0.15f, 0.0446f, 1.0059f};
    BlueprintPartList l;
    l.push_back(rec("BoxTrigger", {}));
    l.push_back(rec("MoveNode", 0));
    // This half turn is about Z and the next one about X; both put the track's thickness below its
    // origin, and the X turn also reverses its length. The first piece then covers z -1.99 to 0.01
    // and the second -0.01 to 1.99, meeting in the middle.
    l.push_back(rec("SM_Traps_01_Track_01", 0, track, {0.0f, 0.0f, -1.0f}, xyzw(0, 0, 1, 0), glm::vec3(1.0f), tmin, tmax));
    l.push_back(rec("SM_Traps_01_Track_02", 0, track, {0.0f, 0.0f, 1.0f}, xyzw(-1, 0, 0, 0), glm::vec3(1.0f), tmin, tmax));
    l.push_back(rec("SM_Traps_03_Axe_01", 1, asset("TrapsPack/Models/SM_Traps_03_Axe_01.glb"), {}, {}, glm::vec3(1.0f),
                    {-0.0812f, -3.5945f, -0.7988f}, {0.0791f, 0.0001f, 0.7998f}));
    return std::make_shared<const BlueprintPartList>(std::move(l));
}

// Records nest as root, `MoveNode`, first spike, other spikes, so moving `MoveNode` carries all
// the spikes while the floor plate, a child of the root, stays put.
std::shared_ptr<const BlueprintPartList> floor_spike_parts() {
    const std::string spike = asset("TrapsPack/Models/SM_Traps_01_Floor_spike_01.glb");
    const glm::vec3 smin{-0.0204f, 0.0f, -0.0204f}, smax{0.0204f, 0.8019f, 0.0204f};
    BlueprintPartList l;
    l.push_back(rec("BoxTrigger", {}));
    l.push_back(rec("MoveNode", 0, {}, {0.0f, -0.1f, 0.0f}));
    l.push_back(rec("Spikes", 1, spike, {0.4f, 0.0f, 0.0f}, {}, glm::vec3(1.0f), smin, smax));
    // Eighty more on the 0.2 m grid, relative to the first spike.
    int n = 0;
    // The x and z computed here are in the frame of `MoveNode`, but the parent is record 2, which
    // sits at x 0.4; hence the subtraction. The first pass gives x -1.2, stored as -1.6, and the
    // parent's 0.4 brings it back to -1.2.
    for (int i = 0; i < 9 && n < 80; ++i) {
        for (int k = 0; k < 9 && n < 80; ++k) {
            const float x = -1.2f + 0.2f * static_cast<float>(i);
            const float z = -0.8f + 0.2f * static_cast<float>(k);
            ++n;
            l.push_back(rec(fmt::format("SM_Traps_01_Floor_spike_{:02}", n), 2, spike,
                            {x - 0.4f, 0.0f, z}, {}, glm::vec3(1.0f), smin, smax));
        }
    }
    l.push_back(rec("StaticMesh", 0, asset("TrapsPack/Models/SM_Traps_01_Floor_01.glb"), {}, {}, glm::vec3(1.0f),
                    {-1.0f, 0.0f, -1.0f}, {1.0f, 0.073f, 1.0f}));
    return std::make_shared<const BlueprintPartList>(std::move(l));
}

// No bounds are recorded for these two meshes, so both corners stay zero and a box asked of
// `props_view_node_aabb` shrinks to the node's own origin.
std::shared_ptr<const BlueprintPartList> fire_statue_parts() {
    BlueprintPartList l;
    l.push_back(rec("DefaultSceneRoot", {}));
    l.push_back(rec("SM_Gargoyle_2", 0, asset("Ft_Gothic_castle/Meshes/SM_Gargoyle_2.glb"), {0.0f, 0.4652f, -0.0695f}));
    l.push_back(rec("SM_Gargoyle_stand", 0, asset("Mythical_statues/Models/SM_Gargoyle_stand.glb"), {}, {},
                    {0.8f, 1.0f, 0.8f}));
    return std::make_shared<const BlueprintPartList>(std::move(l));
}

std::shared_ptr<const BlueprintPartList> door_07_parts() {
    BlueprintPartList l;
    l.push_back(rec("ObjectNode", {}));
    // The door leaf hangs from this node so that it turns about its edge and not its middle. The
    // leaf's origin lands at z -0.55 - 0.0194 = -0.5694, and its bounds start 0.0025 from there
    // and reach 1.1478 along its own z.
    l.push_back(rec("Hinge", 0, {}, {0.0f, 0.0f, -0.55f}));
    l.push_back(rec("Door", 1, asset("FantasyDungeon2/Meshes/Door/SM_Door01.glb"), {0.0f, 0.0f, -0.0194f}, {},
                    glm::vec3(1.0f), {-0.0674f, 0.0199f, 0.0025f}, {0.0677f, 2.6133f, 1.1478f}));
    l.push_back(rec("Entrance", 0, asset("FantasyDungeon2/Meshes/Door/SM_Entrance02.glb"), {}, {}, glm::vec3(1.0f),
                    {-0.5965f, 0.0f, -1.3969f}, {0.5964f, 3.6644f, 1.3969f}));
    l.push_back(rec("Hinge1", 0, {}, {0.0f, 0.0f, 1.0f}));
    return std::make_shared<const BlueprintPartList>(std::move(l));
}

std::shared_ptr<const BlueprintPartList> chest_wood_01_parts() {
    BlueprintPartList l;
    l.push_back(rec("ObjectNode", {}));
    l.push_back(rec("Chest", 0, asset("AncientTreasures/Meshes/SM_Chest_01c.glb"), {}, {}, glm::vec3(1.0f),
                    {-0.7238f, 0.0f, -0.3629f}, {0.7075f, 0.5435f, 0.4572f}));
    // The lid's origin lies at the rear rim, with its bounds running from about 0 to 0.73 in z, so
    // a turn about X opens it like a hinge. `props_view_dress_actors` finds this record by the
    // name "Lid"; renaming it would leave the chest without a `ChestLid`.
    l.push_back(rec("Lid", 0, asset("AncientTreasures/Meshes/SM_Chest_01d.glb"), {0.0f, 0.535f, -0.36f}, {},
                    glm::vec3(1.0f), {-0.5922f, -0.0121f, -0.0025f}, {0.5902f, 0.0492f, 0.7305f}));
    return std::make_shared<const BlueprintPartList>(std::move(l));
}

// ---- the parts file

std::optional<float> number(const Json& v) {
    // Whole numbers pass as well, so a file may write 1 for 1.0.
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return static_cast<float>(d);
}

// The length must match exactly and one bad element spoils the whole array; no partial result
// comes back.
template <std::size_t N>
std::optional<std::array<float, N>> numbers(const Json& v) {
    if (!v.is_array() || v.size() != N) return std::nullopt;
    std::array<float, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        auto f = number(v[i]);
        if (!f) return std::nullopt;
        out[i] = *f;
    }
    return out;
}

// `index` is the record's position in its class, against which the parent is checked. Node name,
// rotation, translation, scale and bounds are required, while the mesh may be missing or null. The
// first problem ends the read with an error, and the caller then drops the class.
whorl::Result<BlueprintPart> read_record(const Json& r, std::size_t index) {
    if (!r.is_object()) return std::unexpected(whorl::Error("a record is not an object"));
    BlueprintPart p;
    const auto node = r.find("node");
    if (node == r.end() || !node->is_string()) return std::unexpected(whorl::Error("a record has no \"node\""));
    p.node = node->get<std::string>();
    if (const auto m = r.find("mesh"); m != r.end() && !m->is_null()) {
        if (!m->is_string()) return std::unexpected(whorl::Error("\"mesh\" is not a string"));
        p.mesh = m->get<std::string>();
    }
    const auto rot = r.find("rotation");
    const auto tr = r.find("translation");
    const auto sc = r.find("scale");
    const auto bo = r.find("bounds");
    if (rot == r.end() || tr == r.end() || sc == r.end() || bo == r.end())
        return std::unexpected(whorl::Error(fmt::format("record {} lacks a transform or its bounds", index)));
    const auto q = numbers<4>(*rot);
    const auto t = numbers<3>(*tr);
    const auto s = numbers<3>(*sc);
    if (!q || !t || !s) return std::unexpected(whorl::Error(fmt::format("record {} has a malformed transform", index)));
    if (!bo->is_array() || bo->size() != 2)
        return std::unexpected(whorl::Error(fmt::format("record {} has malformed bounds", index)));
    const auto bmin = numbers<3>((*bo)[0]);
    const auto bmax = numbers<3>((*bo)[1]);
    if (!bmin || !bmax) return std::unexpected(whorl::Error(fmt::format("record {} has malformed bounds", index)));
    p.rotation = xyzw((*q)[0], (*q)[1], (*q)[2], (*q)[3]);
    p.translation = {(*t)[0], (*t)[1], (*t)[2]};
    p.scale = {(*s)[0], (*s)[1], (*s)[2]};
    p.bounds_min = {(*bmin)[0], (*bmin)[1], (*bmin)[2]};
    p.bounds_max = {(*bmax)[0], (*bmax)[1], (*bmax)[2]};
    if (const auto par = r.find("parent"); par != r.end() && !par->is_null()) {
        // Only an unsigned whole number below the record's own index passes, so -1, 1.0 and a
        // record naming itself are refused. Record 0 can therefore have no parent at all, and
        // cycles cannot be written. `props_view_dress` depends on this order.
        if (!par->is_number_unsigned() || par->get<std::uint64_t>() >= index)
            return std::unexpected(
                whorl::Error(fmt::format("record {} names parent {}, which is not an earlier record", index, par->dump())));
        p.parent = static_cast<std::uint16_t>(par->get<std::uint64_t>());
    } else if (index != 0) {
        return std::unexpected(whorl::Error(fmt::format("record {} has no parent", index)));
    }
    return p;
}

// Removes the suffix at most once, and only from a name of at least `min_len` characters: "BP_X_C"
// becomes "BP_X", and "BP_X_C_C" becomes "BP_X_C".
std::string_view drop_suffix(std::string_view n, std::string_view suffix, std::size_t min_len) {
    if (n.size() >= min_len && n.ends_with(suffix)) n.remove_suffix(suffix.size());
    return n;
}

}  // namespace

// The five altars share one list through the same pointer, so they differ in name only. A class of
// the same name in the parts file takes the place of an entry here.
std::vector<BlueprintClass> props_view_builtin_classes() {
    std::vector<BlueprintClass> out;
    const auto altars = altar_parts();
    for (const char* name : {"BP_Altar_Attack", "BP_Altar_Clarity", "BP_Altar_Defend", "BP_Altar_Heal", "BP_Altar_Speed"})
        out.push_back({name, altars});
    out.push_back({"BP_Trap_FireStatue_02", fire_statue_parts()});
    out.push_back({"BP_Trap_FloorSpikes", floor_spike_parts()});
    out.push_back({"BP_Trap_SwingBlade", swing_blade_parts()});
    out.push_back({"BP_FantasyDungeon_Door_07", door_07_parts()});
    out.push_back({"BP_TreasureChest_Wood_01", chest_wood_01_parts()});
    return out;
}

// Faults are handled at two levels: text that is not JSON or has no class array fails as a whole,
// while a faulty class is logged and left out so that the others still load.
whorl::Result<std::vector<BlueprintClass>> props_view_read_class_parts(std::string_view text) {
    // With exceptions turned off, bad text gives a discarded value, tested on the next line.
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded()) return std::unexpected(whorl::Error("not JSON"));
    if (!doc.is_object()) return std::unexpected(whorl::Error("the top level is not an object"));
    const auto classes = doc.find("classes");
    if (classes == doc.end() || !classes->is_array())
        return std::unexpected(whorl::Error("no \"classes\" array"));
    std::vector<BlueprintClass> out;
    for (std::size_t ci = 0; ci < classes->size(); ++ci) {
        const Json& c = (*classes)[ci];
        const auto name = c.is_object() ? c.find("name") : c.end();
        // The object test comes first because `name` may only be read through when the class is an
        // object that has one.
        if (!c.is_object() || name == c.end() || !name->is_string()) {
            log.warn("class_parts.json: class {} has no name; left out", ci);
            continue;
        }
        const std::string n = name->get<std::string>();
        // An alias shares the list of a class already read from this same file. Built-in classes
        // are not searched, and a class left out above cannot be referred to either. When a name
        // occurs twice, the later list is taken.
        if (const auto same = c.find("same_as"); same != c.end() && same->is_string()) {
            const std::string other = same->get<std::string>();
            std::shared_ptr<const BlueprintPartList> shared;
            for (const auto& prev : out)
                if (prev.name == other) shared = prev.parts;
            if (!shared) {
                log.warn("class_parts.json: class {} is the same as {}, which comes nowhere before it; left out", n, other);
                continue;
            }
            out.push_back({n, shared});
            continue;
        }
        const auto parts = c.find("parts");
        if (parts == c.end() || !parts->is_array()) {
            log.warn("class_parts.json: class {} has no \"parts\" array; left out", n);
            continue;
        }
        BlueprintPartList list;
        std::optional<whorl::Error> bad;
        // Records refer to each other by position, so dropping just the bad one would shift every
        // parent after it; the whole class goes instead.
        for (std::size_t i = 0; i < parts->size(); ++i) {
            auto p = read_record((*parts)[i], i);
            if (!p) {
                bad = std::move(p).error();
                break;
            }
            list.push_back(std::move(*p));
        }
        if (bad) {
            log.warn("class_parts.json: class {} left out: {}", n, bad->message());
            continue;
        }
        // An empty "parts" array gets this far and is stored, but `props_view_usable` later turns
        // an empty list down.
        out.push_back({n, std::make_shared<const BlueprintPartList>(std::move(list))});
    }
    return out;
}

// File classes win over built-in ones of the same name, and new names are added at the end. Since
// added classes are searched as well, a name that occurs twice in the file ends up with its later
// list.
BlueprintParts props_view_merge_classes(std::vector<BlueprintClass> builtin, std::vector<BlueprintClass> file) {
    BlueprintParts t;
    t.classes = std::move(builtin);
    for (auto& c : file) {
        bool replaced = false;
        for (auto& b : t.classes) {
            if (b.name == c.name) {
                b.parts = c.parts;
                replaced = true;
                break;
            }
        }
        if (!replaced) t.classes.push_back(std::move(c));
    }
    return t;
}

// The first call reads the file and stores the merged table; later calls return the stored one, so
// a changed file is not picked up while that resource exists. A file that cannot be read is passed
// over silently and a malformed one is logged, and in both cases the built-in classes are stored.
const BlueprintParts& props_view_table(whorl::World& world) {
    if (const auto* t = world.get_resource<BlueprintParts>()) return *t;
    std::vector<BlueprintClass> file;
    const auto root = gs_sim::process_asset_root();
    if (auto text = root.read("recovered/class_parts.json")) {
        if (auto classes = props_view_read_class_parts(*text)) {
            file = std::move(*classes);
            log.info("blueprint parts: {} classes from recovered/class_parts.json", file.size());
        } else {
            log.warn("recovered/class_parts.json: {}; only the built-in classes are used", classes.error().message());
        }
    }
    world.insert_resource(props_view_merge_classes(props_view_builtin_classes(), std::move(file)));
    return world.resource<BlueprintParts>();
}

// Compares the name as given, with no suffix removed, and returns null for an unknown class.
std::shared_ptr<const BlueprintPartList> props_view_find_exact(const BlueprintParts& table, std::string_view name) {
    for (const auto& c : table.classes)
        if (c.name == name) return c.parts;
    return nullptr;
}

// One missing mesh rejects the whole list, so a prop is never shown with pieces lacking. A list
// made only of bare transforms is rejected too, since it would show nothing.
bool props_view_usable(const BlueprintPartList& parts, const AssetExists& exists) {
    if (parts.empty()) return false;
    bool any = false;
    for (const auto& p : parts) {
        if (!p.mesh) continue;
        any = true;
        if (!exists(*p.mesh)) return false;
    }
    return any;
}

// Accepts the class with or without its "_C" ending. Null can mean an unknown class or one whose
// meshes are not all there; callers treat both alike.
std::shared_ptr<const BlueprintPartList> props_view_find_usable_exact(const BlueprintParts& table,
                                                                      const AssetExists& exists,
                                                                      std::string_view name) {
    auto parts = props_view_find_exact(table, drop_suffix(name, "_C", 2));
    if (parts && props_view_usable(*parts, exists)) return parts;
    return nullptr;
}

// Tries the plain name first and then reads a "_DistantLoad" name as the class it was made from.
std::shared_ptr<const BlueprintPartList> props_view_find_class(const BlueprintParts& table,
                                                               const AssetExists& exists,
                                                               std::string_view name) {
    if (auto first = props_view_find_usable_exact(table, exists, name)) return first;
    std::string_view n = name;
    if (n.size() > 11 && n.ends_with("_DistantLoad")) {
        // The ending has 12 characters, and a "_C" may stand before it: "BP_X_C_DistantLoad"
        // becomes "BP_X_C" and then "BP_X".
        n.remove_suffix(12);
        n = drop_suffix(n, "_C", 2);
    } else {
        n = drop_suffix(n, "_C", 2);
    }
    auto parts = props_view_find_exact(table, n);
    if (parts && props_view_usable(*parts, exists)) return parts;
    return nullptr;
}

// The returned function refers to the server and does not own it, so it must not outlive it. The
// path test runs first, and a path it refuses is never looked up among the files.
AssetExists props_view_exists(const whorl::AssetServer& server) {
    return [&server](std::string_view path) { return model_path_is_safe(path) && assets_file_exists(server, path); };
}

// The index returned also fits the entity list from `props_view_dress`. When names repeat, the
// first record counts.
std::optional<std::size_t> props_view_find_node(const BlueprintPartList& parts, std::string_view node) {
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i].node == node) return i;
    return std::nullopt;
}

whorl::Handle<whorl::gfx::Scene> props_view_scene(whorl::AssetServer& server, std::string_view model) {
    return server.load<whorl::gfx::Scene>(std::string(model) + "#Scene0");
}

// The handle is kept in a world resource, so it outlasts this call. The search before adding stops
// the list from growing when many props use the same model.
void props_view_preload_model(whorl::World& world, std::string_view model) {
    auto handle = props_view_scene(world.resource_mut<whorl::AssetServer>(), model);
    auto& held = world.init_resource<PropPreloads>().scenes;
    if (std::ranges::find(held, handle) == held.end()) held.push_back(std::move(handle));
}

whorl::Handle<whorl::AnimationClip> props_view_clip(whorl::AssetServer& server, std::string_view file) {
    return server.load<whorl::AnimationClip>(std::string(file) + "#Animation0");
}

// Works like the model preload, with a separate list because clip handles are of another type.
void props_view_preload_clip(whorl::World& world, std::string_view file) {
    auto handle = props_view_clip(world.resource_mut<whorl::AssetServer>(), file);
    auto& held = world.init_resource<PropPreloads>().clips;
    if (std::ranges::find(held, handle) == held.end()) held.push_back(std::move(handle));
}

void props_view_preload(whorl::World& world, const BlueprintPartList& parts) {
    for (const auto& p : parts)
        if (p.mesh) props_view_preload_model(world, *p.mesh);
}

// Spawns a root under `parent` and below it one entity for each record, meshless ones included.
// The result is parallel to `parts` and leaves the extra root out, so a caller can take an index
// from `props_view_find_node` straight to its entity. Everything is queued, and appears once the
// caller applies the buffer.
std::vector<whorl::Entity> props_view_dress(whorl::Commands& cmd, whorl::AssetServer& server,
                                            const BlueprintPartList& parts, whorl::Entity parent,
                                            const whorl::Transform& root) {
    const whorl::Entity r = cmd.spawn(root, whorl::Visibility::Inherited).set_parent(parent).id();
    std::vector<whorl::Entity> out;
    out.reserve(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto& p = parts[i];
        whorl::Entity up = r;
        if (p.parent) {
            // The parent's entity is looked up in `out`, which so far holds only records before
            // this one. A later parent would read past the end, so a list that breaks the order
            // stops the program here.
            if (*p.parent >= i) whorl::panic(fmt::format("blueprint record {} names parent {}", i, *p.parent));
            up = out[*p.parent];
        }
        whorl::Transform t;
        t.translation = p.translation;
        // The file reader checks that the four numbers are finite but not that they form a unit
        // quaternion, so the length is put right here.
        t.rotation = view_normalized(p.rotation);
        t.scale = p.scale;
        auto e = cmd.spawn(t, whorl::Visibility::Inherited);
        e.set_parent(up);
        if (p.mesh) e.insert(whorl::gfx::SceneInstance{props_view_scene(server, *p.mesh)});
        out.push_back(e.id());
    }
    return out;
}

// Climbs from the node to its root, folding each parent's transform into the result, so it needs
// no spawned entities. "World" here means the frame the root record is placed in. Scales multiply
// per axis, so shear from a turned child under an uneven scale is not represented.
NodeTransform props_view_node_world_transform(const BlueprintPartList& parts, std::size_t index) {
    if (index >= parts.size()) whorl::panic(fmt::format("blueprint record {} of {}", index, parts.size()));
    NodeTransform n;
    n.rotation = view_normalized(parts[index].rotation);
    n.translation = parts[index].translation;
    n.scale = parts[index].scale;
    const BlueprintPart* cur = &parts[index];
    std::size_t steps = 0;
    while (cur->parent) {
        // A chain without a cycle has fewer steps than there are records, so the counter catches a
        // loop that would otherwise never end.
        if (*cur->parent >= parts.size() || ++steps > parts.size())
            whorl::panic(fmt::format("blueprint parent {} of {}", *cur->parent, parts.size()));
        const BlueprintPart& p = parts[*cur->parent];
        const glm::quat rp = view_normalized(p.rotation);
        n.rotation = rp * n.rotation;
        // The offset is scaled, then turned, then shifted by the parent. For the built-in door,
        // the leaf's z of -0.0194 under a hinge at -0.55 gives -0.5694. This uses the child's
        // translation as gathered so far, so the order of climbing matters.
        n.translation = p.translation + rp * (p.scale * n.translation);
        n.scale = p.scale * n.scale;
        cur = &p;
    }
    return n;
}

// Carries the eight corners of the recorded bounds through the node's transform and encloses them.
// For a turned node the box is therefore larger than the mesh may need, but it never cuts into the
// recorded bounds.
NodeBox props_view_node_aabb(const BlueprintPartList& parts, std::size_t index) {
    const NodeTransform n = props_view_node_world_transform(parts, index);
    const auto& p = parts[index];
    constexpr float big = std::numeric_limits<float>::max();
    // Starts inside out, with the largest value as minimum, so that the first corner sets both
    // ends.
    NodeBox b{glm::vec3(big), glm::vec3(-big)};
    for (int c = 0; c < 8; ++c) {
        // Each bit of `c` picks one axis: 5 is binary 101, giving maximum x, minimum y and maximum
        // z.
        const glm::vec3 corner((c & 1) ? p.bounds_max.x : p.bounds_min.x, (c & 2) ? p.bounds_max.y : p.bounds_min.y,
                               (c & 4) ? p.bounds_max.z : p.bounds_min.z);
        const glm::vec3 q = n.translation + n.rotation * (n.scale * corner);
        b.min = glm::min(b.min, q);
        b.max = glm::max(b.max, q);
    }
    return b;
}

std::optional<std::string> props_view_chest_class(const gs_sim::ConfigTables* tables, std::uint32_t source) {
    // The loot table is keyed by signed numbers, so a source above the signed range would turn
    // negative in the cast; it skips the table instead.
    if (tables && source <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        if (auto look = gs_sim::loot_chest_look(tables->excel_loot_source_map, static_cast<std::int32_t>(source)))
            return std::string(*look);
    }
    // Reached only when the table has no look for the source, so a row for 0 takes precedence over
    // this class.
    if (source == 0) return std::string(kGoblinThiefChest);
    return std::nullopt;
}

// The chest named by the source comes first, then the fallback chest if that class is unknown or
// lacks a mesh. The result can still be null when the fallback is not usable either, and callers
// must check.
std::shared_ptr<const BlueprintPartList> props_view_chest_parts(const BlueprintParts& table, const AssetExists& exists,
                                                                const gs_sim::ConfigTables* tables,
                                                                std::uint32_t source) {
    std::shared_ptr<const BlueprintPartList> parts;
    if (auto name = props_view_chest_class(tables, source)) parts = props_view_find_usable_exact(table, exists, *name);
    if (!parts) parts = props_view_find_usable_exact(table, exists, kFallbackChest);
    return parts;
}

// Null at any step, be it no game data, no tables or no config, gives null, which
// `props_view_chest_class` accepts.
const gs_sim::ConfigTables* props_view_config(const whorl::World& world) {
    const auto* game = world.get_resource<gs_sim::GameData>();
    return game && game->tables ? game->tables->config.get() : nullptr;
}

// Goes through the same choice as `props_view_dress_actors`, with the planned chest's `type` as
// the source, so that the models requested early are the ones shown when the two numbers agree.
void props_view_chests_preload(whorl::World& world, const gs_sim::FloorPlan& plan) {
    if (plan.chests.empty()) return;
    const BlueprintParts& table = props_view_table(world);
    const AssetExists exists = props_view_exists(world.resource<whorl::AssetServer>());
    const gs_sim::ConfigTables* config = props_view_config(world);
    for (const gs_sim::PlannedChest& c : plan.chests)
        if (const auto parts = props_view_chest_parts(table, exists, config, c.type)) props_view_preload(world, *parts);
}

ViewClock view_clock(const whorl::World& world) {
    const auto* v = world.get_resource<whorl::VirtualTime>();
    if (v == nullptr) return {};
    return {v->time.delta_secs(), v->time.elapsed_secs()};
}

// Gives each new loot body its look once: chests get a class's parts, ground items a single model.
// Bodies are gathered first and changed through the buffer, so the query is not disturbed while it
// runs.
void props_view_dress_actors(whorl::World& world) {
    if (!world.has_resource<gs_sim::GameData>()) return;
    std::vector<std::pair<whorl::Entity, gs_sim::SimId>> bodies;
    whorl::query<whorl::Entity, const LootBody&, whorl::Without<Dressed>>(world).for_each(
        [&](whorl::Entity e, const LootBody& b) { bodies.emplace_back(e, b.id); });
    if (bodies.empty()) return;
    const BlueprintParts& table = props_view_table(world);
    auto& server = world.resource_mut<whorl::AssetServer>();
    const AssetExists exists = props_view_exists(server);
    const auto& index = world.resource<gs_sim::SimIndex>();
    const gs_sim::ConfigTables* config = props_view_config(world);
    whorl::CommandBuffer buffer(world);
    whorl::Commands cmd(buffer);
    for (const auto& [body, id] : bodies) {
        const auto sim = gs_sim::sim_index_get(index, id);
        // The simulation entity is not indexed, so the body stays unmarked and is looked at again
        // next frame.
        if (!sim) continue;
        // Marked before a model is chosen, so a body with nothing suitable keeps its first look
        // and is not searched for again every frame.
        cmd.entity(body).insert(Dressed{});
        if (const auto* c = world.get<gs_sim::Container>(*sim)) {
            const auto parts = props_view_chest_parts(table, exists, config, c->loot_source);
            if (!parts) continue;
            // The old children are cleared only once a replacement is certain. The list read here
            // is the one from before the buffer runs, so the parts queued next are not among those
            // removed.
            if (const auto* kids = world.get<whorl::Children>(body))
                for (whorl::Entity k : kids->entities) cmd.despawn_recursive(k);
            const auto es = props_view_dress(cmd, server, *parts, body,
                                             whorl::Transform::from_translation({0.0f, -0.3f, 0.0f}));
            // Entities and records share their index, so the lid's record leads directly to the
            // entity to mark; a class without that node simply gets no lid marker.
            if (const auto lid = props_view_find_node(*parts, "Lid")) cmd.entity(es[*lid]).insert(ChestLid{id});
            continue;
        }
        const auto* g = world.get<gs_sim::GroundItem>(*sim);
        if (!g) continue;
        const std::int32_t item = g->item.item.item_id;
        if (item == kRitualScroll) {
            const auto* pos = world.get<whorl::physics::Position>(*sim);
            const glm::vec3 p = pos ? pos->value : glm::vec3(0.0f);
            log.info("ritual scroll SimId({}) at [{:.0f}, {:.0f}, {:.0f}]", id.value, p.x, p.y, p.z);
        }
        std::optional<std::string> model;
        for (const auto& row : weapon_model_table()) {
            if (row.id == item) {
                model = row.path;
                break;
            }
        }
        // A table row for the scroll takes precedence, and this model fills in only when there is
        // none.
        if (!model && item == kRitualScroll) model = std::string(kRitualScrollModel);
        // With no model to put in its place, the body keeps its plain mesh.
        if (!model || !exists(*model)) continue;
        // The plain mesh sits on the body itself, so it is taken off there, while the model
        // becomes a child with its own quarter turn about Y and a drop of 0.04, leaving the body's
        // transform untouched.
        buffer.remove<whorl::gfx::Mesh3d>(body);
        buffer.remove<whorl::gfx::MeshMaterial3d>(body);
        whorl::Transform t;
        t.rotation = view_ry(1.5707964f);
        t.translation = {0.0f, -0.04f, 0.0f};
        cmd.spawn(t, whorl::Visibility::Inherited,
                  whorl::gfx::SceneInstance{props_view_scene(server, *model)})
            .set_parent(body);
    }
    buffer.apply(world);
}

}  // namespace gs_client
