/*
 * Builds a level in the view from its imported glTF scene and its recovered JSON files, and
 * streams its cells by camera distance. map_view_build_level spawns the root, one MapCell entity
 * per usable cell, the sky and the lights; map_view_stream_cells then moves each cell through its
 * CellState. map_view_sky copies the MapSky component onto the camera, and map_view_viewer uses
 * all this to show a single map from a player start or from above. Positions in the files are
 * simulation centimetres turned by sim_to_view, except cell boxes, which are used as view metres.
 * Unreadable files count as empty, and bad entries are skipped or given defaults.
 */
#include "gs_client/world/map_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "data_root/data_root.hpp"
#include "gs_client/core/light_power.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/screens/settings.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/json_document.hpp"
#include "whorl/log.hpp"
#include "whorl/name.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"

namespace gs_client {

namespace {

using Json = nlohmann::json;
constexpr whorl::Logger log{"gs_client::map_view"};
constexpr float kDegToRad = 0.017453292f;
// A cell is requested and placed within 80 but unloaded only beyond 120, so a camera moving to and
// fro around one distance doesn't load and drop it over and over.
constexpr float kNearBand = 80.0f, kFarBand = 120.0f;
// Scene nodes that one run of map_view_stream_cells may place under a perspective camera, to
// spread the cost of spawning over several runs.
constexpr std::uint64_t kNodeBudget = 3000;

// A missing file and one that doesn't parse both give none; callers can't tell them apart and
// don't need to.
std::optional<Json> read_json_file(std::string_view relative) {
    auto text = gs_sim::process_asset_root().read(relative);
    if (!text) return std::nullopt;
    auto doc = whorl::json::parse_document(*text);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

// All three entries must be numbers, or the whole vector counts as missing; entries past the third
// are ignored.
std::optional<glm::vec3> vec3_of(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return std::nullopt;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_array() || it->size() < 3) return std::nullopt;
    for (int i = 0; i < 3; ++i)
        if (!(*it)[i].is_number()) return std::nullopt;
    return glm::vec3((*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>());
}

std::optional<double> number_of(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return std::nullopt;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// Bytes above 255 clamp; entries that are not unsigned integers, and missing
// ones, count as 255.
glm::vec4 color_of(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return glm::vec4(1.0f);
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_array()) return glm::vec4(1.0f);
    glm::vec4 c(1.0f);
    for (int i = 0; i < 3; ++i) {
        // For example [300, 128] gives (1.0, 0.502, 1.0): 300 clamps, 128 / 255 is 0.502, and the
        // missing blue counts as 255. Negative numbers aren't unsigned and so read as 255 too.
        const bool ok = static_cast<std::size_t>(i) < it->size() && (*it)[i].is_number_unsigned();
        const auto v = ok ? std::min<std::uint64_t>((*it)[i].get<std::uint64_t>(), 255) : 255;
        c[i] = static_cast<float>(v) / 255.0f;
    }
    return c;
}

// Light colours are linear while the files hold sRGB bytes, so each colour passes through here
// before it reaches a light. Alpha is dropped.
glm::vec3 linear(glm::vec4 srgb) { return glm::vec3(whorl::ui::Color::srgb(srgb.r, srgb.g, srgb.b).linear); }

// Looks along `dir` (view axes) with +Y up, or +Z up when nearly vertical.
glm::quat looking_along(glm::vec3 dir) {
    // An up vector parallel to the view direction leaves the rotation undefined. The limit of 0.99
    // switches within about 8 degrees of vertical and expects `dir` to have length 1.
    const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    return glm::quatLookAt(dir, up);
}

// Swaps Y and Z to go from simulation to view axes and normalises: (0, 0, -2) becomes (0, -1, 0),
// straight down. A missing vector gives none, so the caller chooses; one of zero or endless length
// gives -Z, since it can't be normalised.
std::optional<glm::vec3> view_direction(const Json& obj, std::string_view key) {
    auto d = vec3_of(obj, key);
    if (!d) return std::nullopt;
    glm::vec3 v(d->x, d->z, d->y);
    const float len = glm::length(v);
    if (!(len > 0.0f) || !std::isfinite(len)) return glm::vec3(0, 0, -1);
    return v / len;
}

// The path when it names a regular file (following links); a folder or a
// failing file system reads as missing.
std::optional<std::filesystem::path> regular_file(std::optional<std::filesystem::path> p) {
    // The overload with an error code reports failure through its result, where the other one
    // would throw.
    std::error_code ec;
    if (!p || !std::filesystem::is_regular_file(*p, ec)) return std::nullopt;
    return p;
}

// Scene paths are relative to the asset root, so "assets/" is put in front before the data root is
// searched.
bool has_scene(std::string_view path) { return data_file_if_exists("assets/" + std::string(path)).has_value(); }

void spawn_sky(whorl::World& world, std::string_view level, std::vector<whorl::Entity>& out) {
    const auto sky = read_json_file(fmt::format("recovered/maps/{}-sky.json", level));
    if (!sky || !sky->is_object()) return;
    // Outlives the references below that may bind to it. Each lookup asks contains first, because
    // operator[] on a const JSON object must not be given a missing key.
    const Json empty = Json::object();
    const Json& sun = sky->contains("sun") ? (*sky)["sun"] : empty;
    // Without a direction there is no sun light, but the MapSky below is still spawned.
    if (auto dir = view_direction(sun, "dir")) {
        whorl::gfx::DirectionalLight l;
        l.color = linear(color_of(sun, "color"));
        l.illuminance = static_cast<float>(number_of(sun, "Intensity").value_or(1.0) * 1500.0) * kLightPowerScale;
        whorl::Transform t;
        t.rotation = looking_along(*dir);
        out.push_back(world.spawn(l, t, whorl::Visibility::Inherited));
    }
    const Json& s = sky->contains("sky") ? (*sky)["sky"] : empty;
    const Json& fog = sky->contains("fog") ? (*sky)["fog"] : empty;
    // Spawned even when "sky" is missing; the ambient light is then white with a brightness of
    // 240.
    MapSky m;
    m.ambient = linear(color_of(s, "color"));
    m.brightness = static_cast<float>(number_of(s, "Intensity").value_or(1.0) * 240.0);
    if (fog.is_object() && fog.contains("inscattering") && fog["inscattering"].is_array()) {
        const auto& in = fog["inscattering"];
        glm::vec3 c(0.0f);
        for (int i = 0; i < 3; ++i)
            if (static_cast<std::size_t>(i) < in.size() && in[i].is_number()) c[i] = in[i].get<float>();
        // Keeps the fog's hue but scales its brightest channel to 0.12: (0.5, 1, 2) becomes (0.03,
        // 0.06, 0.12). The small starting value prevents a division by zero, so black fog stays
        // black.
        float top = 0.0001f;
        for (int i = 0; i < 3; ++i)
            if (!std::isnan(c[i])) top = std::max(top, c[i]);
        c = c / top * 0.12f;
        m.fog = glm::vec4(c, static_cast<float>(number_of(fog, "FogMaxOpacity").value_or(0.8)));
        // Centimetres to metres: the default of 3000 starts the fog at 30.
        m.fog_start = static_cast<float>(number_of(fog, "StartDistance").value_or(3000.0) * 0.01);
    }
    // Sky and lights aren't children of the level root; `out` is how the caller gets hold of them.
    out.push_back(world.spawn(m));
}

void spawn_lights(whorl::World& world, std::string_view level, glm::vec3 o, std::vector<whorl::Entity>& out) {
    const auto lights = data_json_values(fmt::format("recovered/maps/{}-lights.json", level));
    // Holds pointers into `lights`, which therefore has to stay alive and unchanged until the loop
    // ends.
    auto usable = map_view_usable_lights(lights);
    auto intensity = [](const Json* l) { return number_of(*l, "Intensity").value_or(1.0); };
    // Brightest first. strong_order gives a total order even for unusual floating-point values,
    // which the sort needs, and equal lights keep their order in the file.
    std::stable_sort(usable.begin(), usable.end(), [&](const Json* a, const Json* b) {
        return std::strong_order(intensity(a), intensity(b)) > 0;
    });
    std::size_t spawned = 0;
    for (const Json* l : usable) {
        const auto pos = vec3_of(*l, "pos");
        if (!pos) continue;
        // The offset is already in view metres, so it is added after the conversion.
        const glm::vec3 at = sim_to_view(*pos) + o;
        const glm::vec3 colour = linear(color_of(*l, "color"));
        const float power = static_cast<float>(intensity(l) * 60000.0) * kLightPowerScale;
        const double radius = number_of(*l, "AttenuationRadius").value_or(0.0);
        // A radius of 1500 gives a range of 15; zero, negative or missing radii get 10.
        const float range = radius > 0.0 ? static_cast<float>(radius * 0.01) : 10.0f;
        whorl::Entity e;
        // A light of any other kind, or of none, becomes a point light.
        if (l->contains("kind") && (*l)["kind"] == "spot") {
            whorl::gfx::SpotLight s;
            s.color = colour;
            s.intensity = power;
            s.range = range;
            s.outer_angle = static_cast<float>(number_of(*l, "OuterConeAngle").value_or(44.0)) * kDegToRad;
            // The inner cone may not be wider than the outer: 40 degrees inside 30 is cut to 30.
            s.inner_angle = std::min(static_cast<float>(number_of(*l, "InnerConeAngle").value_or(0.0)) * kDegToRad,
                                     s.outer_angle);
            whorl::Transform t = whorl::Transform::from_translation(at);
            // A spot without a direction shines straight down, where looking_along takes +Z as up.
            t.rotation = looking_along(view_direction(*l, "dir").value_or(glm::vec3(0, -1, 0)));
            e = world.spawn(s, t, whorl::Visibility::Inherited, MapLight{});
        } else {
            whorl::gfx::PointLight p;
            p.color = colour;
            p.intensity = power;
            p.range = range;
            e = world.spawn(p, whorl::Transform::from_translation(at), whorl::Visibility::Inherited, MapLight{});
        }
        out.push_back(e);
        ++spawned;
    }
    log.info("map {}: {} of {} lights", level, spawned, usable.size());
}

}  // namespace

// Searches the process's data root, whereas the overload below searches the root it is given; both
// accept regular files only.
std::optional<std::filesystem::path> data_file_if_exists(std::string_view relative) {
    return regular_file(data_root::find(relative));
}

std::optional<std::filesystem::path> data_file_if_exists(const gs_sim::AssetRoot& root, std::string_view relative) {
    return regular_file(root.find(relative));
}

// The elements are copied out, so they don't depend on the parsed document. A file that is
// missing, broken or no array gives an empty list.
std::vector<Json> data_json_values(std::string_view relative) {
    auto doc = read_json_file(relative);
    if (!doc || !doc->is_array()) return {};
    return doc->get<std::vector<Json>>();
}

// Leaves the position in simulation centimetres, the colour in sRGB and the intensity unscaled;
// map_view_stream_cells converts them when it places the cell. Only the range is already in
// metres.
std::optional<CellLight> map_view_read_light(const Json& light) {
    const auto pos = vec3_of(light, "pos");
    if (!pos) return std::nullopt;
    CellLight l;
    l.color = color_of(light, "color");
    l.position = *pos;
    l.intensity = static_cast<float>(number_of(light, "Intensity").value_or(1.0));
    const double r = number_of(light, "AttenuationRadius").value_or(0.0);
    l.range = r > 0.0 ? static_cast<float>(r * 0.01) : 10.0f;
    return l;
}

// A light without "Intensity" is kept, since its readers take 1.0 for it; zero and negative ones
// are dropped, as are those of the far-distance proxies. The result points into `lights`, so that
// vector must outlive it and not grow.
std::vector<const Json*> map_view_usable_lights(const std::vector<Json>& lights) {
    std::vector<const Json*> out;
    for (const Json& l : lights) {
        if (auto i = number_of(l, "Intensity"); i && !(*i > 0.0)) continue;
        if (l.is_object() && l.contains("actor") && l["actor"] == "WorldPartitionHLOD") continue;
        out.push_back(&l);
    }
    return out;
}

std::vector<whorl::Entity> map_view_build_level(whorl::World& world, std::string_view name, glm::vec3 offset_cm) {
    const std::string level = gs_sim::level_name_alias(name);
    const std::string scene = fmt::format("maps/Gloomspindle/Plugins/GameFeatures/ZhqMaps/Content/Scenes/{}/{}.gltf",
                                          gs_sim::level_family_name(level), level);
    std::vector<whorl::Entity> out;
    // Checked before anything is spawned, so an empty result means that the level wasn't built;
    // map_view_viewer relies on this.
    if (!has_scene(scene)) {
        log.error("map {} isn't imported (tools/import_assets)", scene);
        return out;
    }
    const glm::vec3 o = sim_to_view(offset_cm);
    const auto cells = data_json_values(fmt::format("recovered/maps/{}-cells.json", level));
    // One cell marked "always" is enough to keep the whole-level scene from loading; the cells
    // then bring in the geometry on their own.
    const bool any_always = std::any_of(cells.begin(), cells.end(), [](const Json& c) {
        return c.is_object() && c.contains("always") && c["always"].is_boolean() && c["always"].get<bool>();
    });
    auto& server = world.resource_mut<whorl::AssetServer>();
    // The LandscapeLevel component is what landscape_build_materials waits for. Cells hang under
    // this root, so its translation carries the level's offset to them.
    whorl::Entity root = world.spawn(whorl::Transform::from_translation(o), whorl::Visibility::Inherited,
                                     LandscapeLevel{level});
    if (!any_always) {
        world.insert(root, whorl::gfx::SceneInstance{server.load<whorl::gfx::Scene>(scene + "#Scene0")});
        world.observe<whorl::gfx::SceneReady>(root, &map_view_on_scene_ready);
    }
    out.push_back(root);
    for (const Json& c : cells) {
        if (!c.is_object() || !c.contains("scene") || !c["scene"].is_string()) continue;
        const auto lo = vec3_of(c, "min"), hi = vec3_of(c, "max");
        // Without both corners there is no distance to stream by, so the cell is left out.
        if (!lo || !hi) continue;
        const std::string path = c["scene"].get<std::string>();
        if (!has_scene(path)) continue;
        MapCell cell;
        cell.scene = path;
        if (c.contains("lights") && c["lights"].is_array())
            for (const Json& l : c["lights"])
                if (auto r = map_view_read_light(l)) cell.lights.push_back(*r);
        // Cells without a node count weigh 1000, so three of them fill the budget of 3000 exactly
        // and a fourth waits.
        cell.nodes = c.contains("nodes") && c["nodes"].is_number_unsigned() ? c["nodes"].get<std::uint64_t>() : 1000;
        // No sim_to_view here: the corners must already be in view axes and metres, as they are
        // compared with the camera's position.
        cell.box_min = *lo + o;
        cell.box_max = *hi + o;
        cell.resident = c.contains("always") && c["always"].is_boolean() && c["always"].get<bool>();
        const auto e = world.spawn(std::move(cell), whorl::Transform{}, whorl::Visibility::Inherited);
        world.set_parent(e, root);
    }
    // Counts the entries of the file, including those skipped above.
    log.info("map {}: {} streaming cells", level, cells.size());
    spawn_sky(world, level, out);
    spawn_lights(world, level, o, out);
    return out;
}

// Zero inside the box. The min and max put swapped corners right. A box from x = 0 to 20 seen from
// x = 100, with y and z inside, is 80 away, which still counts as near.
float box_distance(glm::vec3 p, glm::vec3 lo, glm::vec3 hi) {
    const glm::vec3 q = glm::clamp(p, glm::min(lo, hi), glm::max(lo, hi));
    return glm::distance(p, q);
}

namespace {
// The backlog this system last wrote.
struct StreamedLast {
    std::uint64_t cells = 0;
};
}  // namespace

// Walks the tree below `scene` depth first and removes each entity whose name begins with the
// proxy prefix, together with everything under it. The return value counts the removed roots, not
// their descendants.
std::size_t map_view_drop_hlod_proxies(whorl::World& world, whorl::Entity scene) {
    // The exported maps keep their far-distance proxies (instanced meshes
    // standing in for whole cells) beside the real geometry: drawn together
    // they would cover it.
    static constexpr std::string_view kProxy = "InstancedStaticMeshComponent";
    std::size_t dropped = 0;
    std::vector<whorl::Entity> stack;
    auto push_children = [&](whorl::Entity e) {
        if (const auto* children = world.get<whorl::Children>(e))
            for (auto it = children->entities.rbegin(); it != children->entities.rend(); ++it) stack.push_back(*it);
    };
    push_children(scene);
    while (!stack.empty()) {
        const whorl::Entity e = stack.back();
        stack.pop_back();
        // Cells are left out because their scenes get a pass of their own from the observer set
        // when they are placed.
        if (!world.is_alive(e) || world.get<MapCell>(e) != nullptr) continue;
        const auto* name = world.get<whorl::EntityName>(e);
        if (name != nullptr && name->value.size() >= 28 && name->value.starts_with(kProxy)) {
            world.despawn_recursive(e);
            ++dropped;
            continue;
        }
        push_children(e);
    }
    log.info("map scene: dropped {} HLOD proxy roots", dropped);
    return dropped;
}

void map_view_on_scene_ready(whorl::World& world, const whorl::Trigger<whorl::gfx::SceneReady>& t) {
    map_view_drop_hlod_proxies(world, t.target);
}

// Sorts each cell by distance and load state, then unloads the distant ones and places the loaded
// ones, nearest first. Without a 3D camera nothing changes. Entities are spawned and removed only
// after the query has ended.
void map_view_stream_cells(whorl::World& world) {
    std::optional<std::pair<glm::vec3, bool>> camera;
    whorl::query<const whorl::gfx::Camera3d&, const whorl::GlobalTransform&, const whorl::gfx::Projection*>(world)
        .for_each([&](const whorl::gfx::Camera3d&, const whorl::GlobalTransform& t, const whorl::gfx::Projection* p) {
            if (camera) return;
            // False for an orthographic camera, which sees the whole map: distance and budget are
            // then ignored and every loaded cell is placed at once. A camera without a projection
            // counts as perspective.
            const bool near = !p || std::holds_alternative<whorl::gfx::Perspective>(p->kind);
            camera = {t.translation(), near};
        });
    if (!camera) return;
    const auto [c, near] = *camera;
    auto& server = world.resource_mut<whorl::AssetServer>();
    struct Candidate {
        whorl::Entity e;
        float d;
    };
    std::vector<Candidate> candidates;
    std::vector<whorl::Entity> unload;
    std::uint64_t pending = 0;
    whorl::query<whorl::Entity, MapCell&>(world).for_each([&](whorl::Entity e, MapCell& cell) {
        const float d = box_distance(c, cell.box_min, cell.box_max);
        const bool far_ok = !near || cell.resident;
        if (cell.state == CellState::Placed || cell.state == CellState::Failed) {
            // Failed cells take the same way out as placed ones, which returns them to Unplaced
            // and allows another attempt.
            if (!far_ok && d > kFarBand) unload.push_back(e);
            return;
        }
        if (!far_ok && d > kNearBand) {
            // Between the two bands a requested cell keeps its handle but is neither placed nor
            // counted: asked for at 70, it waits at 100, and its request is dropped at 130.
            if (d > kFarBand && cell.state == CellState::Requested) {
                cell.scene_handle = {};
                cell.state = CellState::Unplaced;
            }
            return;
        }
        // Counts wanted cells that aren't in place yet; failures and placements below take theirs
        // off again, so the backlog is what remains.
        ++pending;
        if (cell.state == CellState::Unplaced) {
            cell.scene_handle = server.load<whorl::gfx::Scene>(cell.scene + "#Scene0");
            cell.state = CellState::Requested;
        }
        // Asks about the scene and everything it depends on, so a cell isn't placed while parts of
        // it are still loading.
        const auto state = server.recursive_dependency_load_state(cell.scene_handle.id().untyped());
        if (state == whorl::LoadState::Loaded) {
            candidates.push_back({e, d});
        } else if (state == whorl::LoadState::Failed) {
            // Kept as failed until the camera leaves it behind, then retried.
            log.warn("cell scene {} failed to load", cell.scene);
            cell.state = CellState::Failed;
            cell.scene_handle = {};
            --pending;
        }
    });
    for (whorl::Entity e : unload) {
        auto* cell = world.get_mut<MapCell>(e);
        // The cell's lights are children of the instance and go with it. Failed cells have no
        // instance.
        if (cell->instance) world.despawn_recursive(*cell->instance);
        cell->instance.reset();
        cell->scene_handle = {};
        cell->state = CellState::Unplaced;
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.d < b.d; });
    std::uint64_t nodes = 0;
    std::size_t placed = 0;
    for (const Candidate& k : candidates) {
        auto* cell = world.get_mut<MapCell>(k.e);
        // The first cell always passes, or one larger than the budget would never appear. With
        // cells of 2500 and 1000 nodes the second would make 3500 and waits for the next run.
        // Stopping instead of skipping keeps a small distant cell from overtaking a nearer one.
        if (near && placed > 0 && nodes + cell->nodes > kNodeBudget) break;
        nodes += cell->nodes;
        ++placed;
        --pending;
        const auto instance = world.spawn(whorl::gfx::SceneInstance{cell->scene_handle}, whorl::Transform{},
                                          whorl::Visibility::Inherited);
        world.set_parent(instance, k.e);
        // Each cell's scene brings its own far-distance proxies, so every instance needs this
        // observer.
        world.observe<whorl::gfx::SceneReady>(instance, &map_view_on_scene_ready);
        for (const CellLight& l : cell->lights) {
            whorl::gfx::PointLight p;
            p.color = linear(l.color);
            p.intensity = l.intensity * 60000.0f * kLightPowerScale;
            p.range = l.range;
            // Cell lights come in simulation centimetres: placed in view metres.
            const auto light = world.spawn(p, whorl::Transform::from_translation(sim_to_view(l.position)),
                                           whorl::Visibility::Inherited, MapLight{});
            // Under the instance, the light inherits the level's offset through the root; adding
            // it to the position as well would count it twice.
            world.set_parent(light, instance);
        }
        cell = world.get_mut<MapCell>(k.e);
        cell->instance = instance;
        cell->state = CellState::Placed;
    }
    // Written on change only: what else counts into the backlog (a test, a
    // loader) is not overwritten by a level with no cells at all.
    auto& last = world.init_resource<StreamedLast>();
    if (last.cells != pending) {
        world.resource_mut<StreamBacklog>().cells = pending;
        last.cells = pending;
    }
}

void map_view_sky(whorl::World& world) {
    std::vector<whorl::Entity> cameras;
    whorl::query<whorl::Entity, whorl::With<whorl::gfx::Camera3d>>(world).for_each(
        [&](whorl::Entity e) { cameras.push_back(e); });
    // With no 3D camera or several there is no single one to light, so nothing is recorded and the
    // next run tries again.
    if (cameras.size() != 1) return;
    const whorl::Entity cam = cameras[0];
    std::optional<std::pair<whorl::Entity, MapSky>> sky;
    whorl::query<whorl::Entity, const MapSky&>(world).for_each([&](whorl::Entity e, const MapSky& s) {
        // The first sky found wins when several levels are loaded.
        if (!sky) sky = {e, s};
    });
    // Remembers which sky entity was copied last, so that the camera's components aren't written
    // again on every run.
    struct Applied {
        std::optional<whorl::Entity> from;
    };
    auto* applied = world.get_resource_mut<Applied>();
    if (!applied) applied = &world.insert_resource(Applied{});
    if (sky) {
        // Compares the entity, not its values: changes made later to the same MapSky aren't
        // carried over.
        if (applied->from == sky->first) return;
        applied->from = sky->first;
        world.insert(cam, whorl::gfx::AmbientLight{sky->second.ambient, sky->second.brightness * kLightPowerScale});
        if (sky->second.fog) {
            whorl::gfx::DistanceFog fog;
            fog.color = *sky->second.fog;
            fog.start = sky->second.fog_start;
            // The fog reaches its end 180 metres after its start, so a start of 30 ends at 210.
            fog.end = sky->second.fog_start + 180.0f;
            world.insert(cam, fog);
        } else {
            // An earlier sky may have left its fog on the camera.
            world.remove<whorl::gfx::DistanceFog>(cam);
        }
    } else if (applied->from) {
        // The sky has gone with its level. Clearing the mark makes this happen once and lets the
        // next sky be applied.
        applied->from.reset();
        world.remove<whorl::gfx::AmbientLight>(cam);
        world.remove<whorl::gfx::DistanceFog>(cam);
    }
}

namespace {

// The viewer's placement markers: (colour, size in metres) of a category.
std::optional<std::pair<glm::vec3, float>> placement_marker_style(std::string_view cat, bool waiting) {
    // Must come before the table, which has its own entry for player starts that aren't waiting.
    if (cat == "player_start" && waiting) return std::pair{glm::vec3(0.05f, 0.4f, 0.1f), 0.8f};
    struct Style {
        std::string_view cat;
        glm::vec3 colour;
        float size;
    };
    static constexpr Style kStyles[] = {
        {"door", {1.0f, 0.5f, 0.1f}, 0.9f},          {"escape_door", {1.0f, 0.5f, 0.1f}, 0.9f},
        {"trap", {1.0f, 1.0f, 1.0f}, 1.2f},          {"chest", {1.0f, 0.85f, 0.1f}, 1.0f},
        {"altar", {0.75f, 0.3f, 1.0f}, 1.3f},        {"pickup", {1.0f, 0.5f, 0.8f}, 0.8f},
        {"monster", {1.0f, 0.15f, 0.1f}, 1.2f},      {"extract", {0.1f, 1.0f, 1.0f}, 1.6f},
        {"escape_point", {0.1f, 1.0f, 1.0f}, 1.6f},  {"arrival", {0.6f, 1.0f, 0.2f}, 0.8f},
        {"destroyable", {0.55f, 0.35f, 0.15f}, 0.5f}, {"spawn_unset", {0.35f, 0.35f, 0.35f}, 0.5f},
        {"patrol_point", {0.6f, 0.6f, 0.6f}, 0.4f},  {"escape_portal", {0.2f, 0.4f, 1.0f}, 1.0f},
        {"player_start", {0.2f, 1.0f, 0.3f}, 1.0f},
    };
    for (const auto& k : kStyles)
        if (k.cat == cat) return std::pair{k.colour, k.size};
    return std::nullopt;
}

void map_view_overview(whorl::World& world, std::string_view level, whorl::Entity camera) {
    auto& meshes = world.resource_mut<whorl::Assets<whorl::gfx::Mesh>>();
    // One sphere serves all markers; the transform's scale gives each its size.
    const auto sphere = meshes.add(whorl::gfx::uv_sphere(1.0f));
    std::map<std::string, whorl::Handle<whorl::gfx::StandardMaterial>, std::less<>> materials;
    std::size_t markers = 0;
    for (const Json& placement : data_json_values(fmt::format("recovered/maps/{}-placement.json", level))) {
        const auto pos = vec3_of(placement, "pos");
        if (!pos || !placement.contains("cat") || !placement["cat"].is_string()) continue;
        const std::string cat = placement["cat"].get<std::string>();
        const bool waiting = placement.contains("waiting") && placement["waiting"].is_boolean() &&
                             placement["waiting"].get<bool>();
        const auto style = placement_marker_style(cat, waiting);
        if (!style) continue;
        // Waiting and ordinary player starts share a category but not a colour, so the waiting
        // ones need their own key in the material cache.
        const std::string key = cat == "player_start" && waiting ? std::string("waiting") : cat;
        auto it = materials.find(key);
        if (it == materials.end()) {
            whorl::gfx::StandardMaterial m;
            m.base_color = glm::vec4(glm::vec3(whorl::ui::Color::srgb(style->first.r, style->first.g, style->first.b).linear), 1.0f);
            // Unlit, so a marker shows its category's colour whatever the light around it.
            m.unlit = true;
            it = materials.emplace(key, world.resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>().add(m)).first;
        }
        whorl::Transform t = whorl::Transform::from_translation(sim_to_view(*pos));
        t.scale = glm::vec3(style->second);
        world.spawn(whorl::gfx::Mesh3d{sphere}, whorl::gfx::MeshMaterial3d{it->second}, t, whorl::Visibility::Inherited);
        ++markers;
    }
    glm::vec2 lo(0.0f), hi(0.0f);
    if (auto info = read_json_file(fmt::format("recovered/maps/{}-info.json", level)); info && info->is_object()) {
        auto corner = [&](std::string_view key) {
            glm::vec2 out(0.0f);
            if (info->contains(key) && (*info)[std::string(key)].is_array()) {
                const Json& a = (*info)[std::string(key)];
                for (std::size_t i = 0; i < 2 && i < a.size(); ++i)
                    if (a[i].is_number()) out[static_cast<int>(i)] = a[i].get<float>();
            }
            return out;
        };
        lo = corner("min");
        hi = corner("max");
    }
    whorl::gfx::Orthographic ortho;
    // Centimetres to metres with 4 percent to spare: bounds from 0 to 10000 give a width of 104.
    ortho.min_width = 1.04f * (hi.x - lo.x) * 0.01f;
    ortho.min_height = 1.04f * (hi.y - lo.y) * 0.01f;
    ortho.near = 0.0f;
    ortho.far = 200.0f;
    world.insert(camera, whorl::gfx::Projection{ortho});
    auto* t = world.get_mut<whorl::Transform>(camera);
    // Centred over the bounds, with simulation Y becoming view Z. From a height of 3.5, with near
    // at 0, the camera leaves out everything above it, and far at 200 reaches down to -196.5.
    t->translation = glm::vec3((lo.x + hi.x) * 0.5f * 0.01f, 3.5f, (lo.y + hi.y) * 0.5f * 0.01f);
    // Straight down, with the view's +Z at the top of the screen.
    t->rotation = glm::quatLookAt(glm::vec3(0.0f, -1.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    log.info("map {}: overview with {} markers", level, markers);
}

}  // namespace

// Nothing here remembers an earlier call, so each one builds the level again; it belongs at
// start-up.
void map_view_viewer(whorl::World& world) {
    // Copied, because the world is changed below while the name is still in use.
    const auto map = world.resource<MapViewer>().map;
    if (!map) return;
    const std::string level = gs_sim::level_name_alias(*map);
    if (map_view_build_level(world, level, glm::vec3(0.0f)).empty()) return;
    const auto starts = data_json_values(fmt::format("recovered/maps/{}-starts.json", level));
    log.info("map {}: {} player starts", level, starts.size());
    std::vector<whorl::Entity> cams;
    whorl::query<whorl::Entity, whorl::With<whorl::gfx::Camera3d>, whorl::With<whorl::Transform>>(world).for_each(
        [&](whorl::Entity e) { cams.push_back(e); });
    // The level stays built without a single camera, but no view is set and no player is spawned.
    if (cams.size() != 1) return;
    const auto& viewer = world.resource<MapViewer>();
    glm::vec3 p(0.0f);
    float yaw = 0.0f;
    if (!starts.empty()) {
        // An index past the end takes the last start: 7 with three starts gives index 2.
        const auto& s = starts[std::min<std::size_t>(viewer.start_index, starts.size() - 1)];
        p = vec3_of(s, "pos").value_or(glm::vec3(0.0f));
        yaw = static_cast<float>(number_of(s, "yaw").value_or(0.0));
    }
    if (viewer.from_top) {
        map_view_overview(world, level, cams[0]);
        return;
    }
    // Swaps Y and Z and scales to metres, with the eye raised 80.773 cm: a start at (100, 200, 50)
    // gives about (1.0, 1.31, 2.0).
    world.get_mut<whorl::Transform>(cams[0])->translation = glm::vec3(p.x, p.z + 80.773f, p.y) * 0.01f;
    auto& look = world.resource_mut<LookAngles>();
    look.yaw = yaw * kDegToRad;
    look.pitch = -0.05f;
    if (!world.resource<MapViewer>().walked) return;
    auto cache = gs_sim::load_collision_cache(gs_sim::process_asset_root(), level);
    if (!cache) {
        // The map can still be looked at without collision data; only the walking player is
        // missing.
        log.error("map {}: {}", level, cache.error().chain());
        return;
    }
    // Logged before the push, which moves the cache away.
    log.info("map {}: collision {} meshes, {} instances", level, cache->meshes.size(), cache->instances.size());
    auto& queue = world.resource_mut<gs_sim::CommandQueue>();
    // The map is queued ahead of the actor that is to stand in it.
    gs_sim::command_queue_push(queue, gs_sim::cmd::LoadMap{std::make_shared<const gs_sim::CollisionCache>(std::move(*cache))});
    // `p` is passed in simulation centimetres as read from the file, not in the view metres used
    // for the camera.
    gs_sim::command_queue_push(queue, gs_sim::cmd::SpawnActor{p, 320.0f, gs_sim::Kind::Player});
}

}  // namespace gs_client
