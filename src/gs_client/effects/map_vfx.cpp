// Map effects: the effects placed in a map's floors and at its escape
// points, played near the camera, at most 32 at a time.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "gs_client/effects/effects.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_sim/maps/crypt.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/json_document.hpp"
#include "whorl/log.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

// Keeps the set of playing map effects matched to the current crypt and the camera. When the map
// key changes, the floor files are decoded into one flat list in `MapVfx`. The escape points, the
// started set and the live entities all refer to that list by index, so they are emptied together
// with it. Each update then picks the wanted indexes around the camera, despawns live effects that
// dropped out and spawns the new ones through one command buffer. Effects of an escape point stay
// held back until `map_vfx_start_escape_point` marks them as started.
constexpr whorl::Logger log{"gs_client::map_vfx"};

using fx_json::at;

// A missing element reads as 0, and so does a number no float can hold: an
// infinite matrix entry would turn the whole rotation into NaN.
float num(const EffectJson& v, std::size_t i) {
    if (!v.is_array() || i >= v.size() || !v[i].is_number()) return 0.0f;
    const double d = v[i].get<double>();
    // The test is made on the double, before narrowing: 1e39 exceeds the float maximum and gives 0
    // instead of infinity.
    return std::fabs(d) <= std::numeric_limits<float>::max() ? static_cast<float>(d) : 0.0f;
}

// A missing or broken file reads as null.
EffectJson read_file(const gs_sim::AssetRoot& root, const std::string& rel) {
    return fx_json::read_file(root, rel).value_or(EffectJson{});
}

// The despawns are only queued, so the caller has to apply `cmd`; the index map is emptied at
// once. An entity may already be gone, hence the check.
void clear_live(whorl::CommandBuffer& cmd, whorl::World& world, MapVfx& m) {
    for (const auto& [i, e] : m.live)
        if (world.is_alive(e)) cmd.despawn_recursive(e);
    m.live.clear();
}

}  // namespace

// Turns a 3x3 matrix, stored as nine floats, into a unit quaternion. The branches choose the
// component with a large enough square, so `t` is at least 1 for finite input and the division by
// its root is well defined. The identity takes the last branch: t = 4, q = (0, 0, 0, 4), times
// 0.25 gives w = 1. Nine zeros take the first branch and give x = 1, w = 0, a half turn about x.
glm::quat map_vfx_rotation(const std::array<float, 9>& a) {
    glm::vec4 q;  // x, y, z, w
    float t = 0.0f;
    if (a[8] <= 0.0f && a[4] - a[0] <= 0.0f) {
        t = 1.0f - a[8] - (a[4] - a[0]);
        q = glm::vec4(t, a[1] + a[3], a[2] + a[6], a[5] - a[7]);
    } else if (a[8] <= 0.0f) {
        t = 1.0f - a[8] + (a[4] - a[0]);
        q = glm::vec4(a[1] + a[3], t, a[5] + a[7], a[6] - a[2]);
    } else if (a[0] + a[4] <= 0.0f) {
        t = 1.0f + a[8] - (a[0] + a[4]);
        q = glm::vec4(a[2] + a[6], a[5] + a[7], t, a[1] - a[3]);
    } else {
        t = 1.0f + a[8] + a[0] + a[4];
        q = glm::vec4(a[5] - a[7], a[6] - a[2], a[1] - a[3], t);
    }
    q *= 0.5f / std::sqrt(t);
    // A matrix that carries scale or shear leaves a length other than 1, so the result is
    // normalised; a zero, infinite or NaN length skips the division.
    const float len = glm::length(q);
    if (len > 0.0f && std::isfinite(len)) q /= len;
    // The `glm::quat` constructor takes w first, while `q` holds it last.
    return glm::quat(q.w, q.x, q.y, q.z);
}

std::optional<PlacedEffect> map_vfx_decode(const EffectJson& e, glm::vec3 o, const EffectLibrary& library) {
    const auto& sys = at(e, "system");
    if (!sys.is_string()) return std::nullopt;
    PlacedEffect p;
    p.name = effects_system_name(sys.get_ref<const std::string&>());
    if (!library.contains(p.name)) return std::nullopt;
    std::array<float, 9> rot{};
    for (std::size_t i = 0; i < 9; ++i) rot[i] = num(at(e, "rot"), i);
    p.rotation = map_vfx_rotation(rot);
    const auto& pos = at(e, "pos");
    // The floor offset is in source units and axes, so it is added before y and z swap and the
    // 0.01 scale applies. Position (100, 200, 300) with offset (0, 0, 50) becomes (1, 3.5, 2).
    p.position = glm::vec3(num(pos, 0) + o.x, num(pos, 2) + o.z, num(pos, 1) + o.y) * 0.01f;
    // The scale becomes uniform, the mean of the three magnitudes: (2, -2, 5) gives 3. Without an
    // array the default of `PlacedEffect` stays.
    if (const auto& s = at(e, "scale"); s.is_array())
        p.scale = (std::fabs(num(s, 0)) + std::fabs(num(s, 1)) + std::fabs(num(s, 2))) / 3.0f;
    return p;
}

// Appends one floor to the lists, so calls for several floors add up and earlier indexes stay
// valid. Returns how many entries named a system that the library lacks.
std::size_t map_vfx_add_floor(MapVfx& m, const EffectJson& placed, const EffectJson& escapes, glm::vec3 o,
                              const EffectLibrary& library) {
    std::size_t rejected = 0;
    auto add = [&](const EffectJson& e) {
        if (!at(e, "system").is_string()) return;  // skipped silently
        if (auto p = map_vfx_decode(e, o, library)) {
            m.placed.push_back(std::move(*p));
        } else {
            ++rejected;
        }
    };
    if (placed.is_array())
        for (const auto& e : placed) add(e);
    if (escapes.is_array())
        for (const auto& ep : escapes) {
            // Remembers where this point's effects begin. With 5 effects placed and 3 listed here,
            // one of them rejected, the point owns indexes 5 and 6.
            const std::size_t k = m.placed.size();
            if (const auto& list = at(ep, "effects"); list.is_array())
                for (const auto& e : list) add(e);
            EscapePoint point;
            const auto& pt = at(ep, "point");
            // Unlike the placed effects, the point keeps source units and axes, with z as height;
            // `map_vfx_start_escape_point` compares in the same space.
            point.position = glm::vec3(num(pt, 0), num(pt, 1), num(pt, 2)) + o;
            for (std::size_t i = k; i < m.placed.size(); ++i) point.effects.push_back(i);
            m.escape_points.push_back(std::move(point));
        }
    return rejected;
}

// `p` is in source units. The first point in list order within the limits wins, not the nearest,
// and starting it again changes nothing in the set. Nothing spawns here: the next `map_vfx_update`
// does that, subject to range and cap.
bool map_vfx_start_escape_point(MapVfx& m, glm::vec3 p) {
    for (const auto& e : m.escape_points) {
        const float dx = e.position.x - p.x, dy = e.position.y - p.y;
        if (std::sqrt(dx * dx + dy * dy) < 100.0f && std::fabs(e.position.z - p.z) < 300.0f) {
            log.info("map vfx: the escape point at [{:.0f}, {:.0f}, {:.0f}] starts its {} effects", p.x, p.y, p.z,
                     e.effects.size());
            m.started.insert(e.effects.begin(), e.effects.end());
            return true;
        }
    }
    return false;
}

// `c` is in the scaled, y-up space of the placed positions. Held-back escape effects are dropped
// before the cap, so they take no slot from others.
std::vector<std::size_t> map_vfx_wanted(const MapVfx& m, glm::vec3 c) {
    std::vector<std::pair<float, std::size_t>> cand;
    for (std::size_t i = 0; i < m.placed.size(); ++i) {
        if (m.escape_effects.contains(i) && !m.started.contains(i)) continue;
        const float d = glm::length(m.placed[i].position - c);
        if (d <= kMapVfxRange) cand.emplace_back(d, i);
    }
    // Equal distances keep their list order, so the choice at the cap does not flicker between
    // ties.
    std::stable_sort(cand.begin(), cand.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (cand.size() > kMapVfxMax) cand.resize(kMapVfxMax);
    std::vector<std::size_t> out;
    for (const auto& [d, i] : cand) out.push_back(i);
    return out;
}

void map_vfx_update(whorl::World& world) {
    auto& m = world.get_resource_mut<MapVfx>() ? world.resource_mut<MapVfx>() : world.init_resource<MapVfx>();
    const auto* library = world.get_resource<EffectLibrary>();
    const auto* crypt = world.get_resource<CurrentCrypt>();
    std::optional<std::string> name;
    if (crypt != nullptr && crypt->map) name = std::string(crypt->map->def.key);
    whorl::CommandBuffer cmd(world);
    // Leaving a crypt makes `name` empty, which also counts as a change and clears the old map's
    // state.
    if (name != m.map) {
        // Must come before the list is refilled, since the keys of `live` are indexes into the old
        // one.
        clear_live(cmd, world, m);
        m.placed.clear();
        m.escape_points.clear();
        m.escape_effects.clear();
        m.started.clear();
        m.map = name;
        if (name && library != nullptr) {
            const auto root = gs_sim::process_asset_root();
            const auto& def = crypt->map->def;
            std::size_t rejected = 0;
            for (std::uint32_t i = 0; i < def.floor_levels.size(); ++i) {
                const std::string floor(def.floor_levels[i]);
                rejected += map_vfx_add_floor(m, read_file(root, fmt::format("recovered/maps/{}-vfx.json", floor)),
                                              read_file(root, fmt::format("recovered/maps/{}-escape-vfx.json", floor)),
                                              gs_sim::crypt_floor_offset_at(def, i), *library);
            }
            // Done once all floors are in; `map_vfx_wanted` uses this set to tell escape effects
            // from the ordinary ones.
            for (const auto& e : m.escape_points) m.escape_effects.insert(e.effects.begin(), e.effects.end());
            log.info("map vfx: {} placed effects on {}, {} escape points' ({} not in the library)", m.placed.size(),
                     *name, m.escape_points.size(), rejected);
        }
    }
    std::optional<glm::vec3> camera;
    const auto* screen = world.get_resource<whorl::State<Screen>>();
    if (screen != nullptr && screen->current == Screen::Run)
        whorl::query<const whorl::gfx::Camera3d&, const whorl::GlobalTransform&>(world).for_each(
            [&](const whorl::gfx::Camera3d&, const whorl::GlobalTransform& g) {
                // The first camera the query yields is used; further ones are ignored.
                if (!camera) camera = g.translation();
            });
    std::vector<std::size_t> wanted;
    if (camera) {
        wanted = map_vfx_wanted(m, *camera);
    } else {
        // Without a camera in the Run screen, started escape points are forgotten and `wanted`
        // stays empty, so the loop below stops everything. The placed list is kept for the next
        // run on the same map.
        m.started.clear();
    }
    for (auto it = m.live.begin(); it != m.live.end();) {
        if (std::find(wanted.begin(), wanted.end(), it->first) != wanted.end()) {
            ++it;
            continue;
        }
        if (world.is_alive(it->second)) cmd.despawn_recursive(it->second);
        it = m.live.erase(it);
    }
    if (library != nullptr)
        for (std::size_t i : wanted) {
            // The test is on the index, not on the entity: an effect whose entity has gone is not
            // spawned again until it has left the wanted set.
            if (m.live.contains(i)) continue;
            const auto& p = m.placed[i];
            // A spawn that yields no entity leaves no entry, so it is tried again on the next
            // update.
            if (auto e = effects_spawn_named(cmd, *library, p.name, p.position, p.rotation, std::nullopt, p.scale))
                m.live.emplace(i, *e);
        }
    if (m.live.size() != m.reported) {
        m.reported = m.live.size();
        log.debug("map vfx: {} playing", m.reported);
    }
    cmd.apply(world);
}

void map_effects(whorl::World& world) { map_vfx_update(world); }

}  // namespace gs_client
