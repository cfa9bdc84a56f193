#include "whorl/gfx/render_plan.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

#include <glm/gtc/constants.hpp>

#include "whorl/gfx/occlusion.hpp"
#include "whorl/transform.hpp"

namespace whorl::gfx {

namespace {

bool visible(const World& w, Entity e) {
    const auto* v = w.get<InheritedVisibility>(e);
    return v == nullptr || v->visible;
}

glm::mat4 global_of(const World& w, Entity e) {
    if (const auto* g = w.get<GlobalTransform>(e)) return g->matrix;
    if (const auto* t = w.get<Transform>(e)) return t->matrix();
    return glm::mat4(1.0f);
}

// Squared distance from a point to a box (0 inside).
float distance2_to(const Aabb& box, glm::vec3 p) {
    glm::vec3 d = glm::max(glm::max(box.min - p, p - box.max), glm::vec3(0.0f));
    return glm::dot(d, d);
}

// The light set's index in `sets`, added when new.
std::uint32_t set_index(std::vector<std::vector<std::uint32_t>>& sets,
                        std::map<std::vector<std::uint32_t>, std::uint32_t>& known,
                        const std::vector<std::uint32_t>& set) {
    auto it = known.find(set);
    if (it != known.end()) return it->second;
    auto at = static_cast<std::uint32_t>(sets.size());
    known.emplace(set, at);
    sets.push_back(set);
    return at;
}

// One batch per run of one light set within a mesh-and-material group,
// nearest first; the runs keep the group's nearest-first order by their
// nearest member.
void batch_by_light_set(const std::vector<DrawItem>& list, std::vector<DrawItem>& out, std::vector<DrawBatch>& batches) {
    // Kept between calls, as are the lists below: the plan is made every
    // frame, and its scratch should not allocate once grown.
    thread_local std::vector<std::uint32_t> order;
    order.clear();
    for (const auto& d : list) {
        if (std::find(order.begin(), order.end(), d.light_set) == order.end()) order.push_back(d.light_set);
    }
    for (std::uint32_t set : order) {
        std::size_t start = out.size();
        for (const auto& d : list) {
            if (d.light_set == set) out.push_back(d);
        }
        batches.push_back({start, out.size() - start, set});
    }
}

// Groups draws by mesh and material (skinned and clipped ones alone), nearest
// group first.
void batch_opaque(std::vector<DrawItem>& items, std::vector<DrawBatch>& batches) {
    // Extended materials group apart from standard ones with the same index.
    auto group_of = [](const DrawItem& d) {
        return std::pair<std::uint64_t, std::uint64_t>(
            d.mesh.index, d.extended.is_null() ? d.material.index : ((1ull << 63) | d.extended.index));
    };
    thread_local std::vector<DrawItem> sorted, still;
    thread_local std::vector<std::pair<std::size_t, std::size_t>> groups;  // [first, end) of `sorted`
    // The groups in the order of their keys, each nearest first (draws at
    // equal distance in the order given).
    sorted.assign(items.begin(), items.end());
    std::stable_sort(sorted.begin(), sorted.end(), [&](const DrawItem& a, const DrawItem& b) {
        const auto ga = group_of(a), gb = group_of(b);
        if (ga != gb) return ga < gb;
        return a.distance < b.distance;
    });
    groups.clear();
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t end = i + 1;
        while (end < sorted.size() && group_of(sorted[end]) == group_of(sorted[i])) ++end;
        groups.emplace_back(i, end);
        i = end;
    }
    std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
        return sorted[a.first].distance < sorted[b.first].distance;
    });
    items.clear();
    for (const auto& [first, end] : groups) {
        // Skinned draws each have their own joints, clipped ones their own
        // cell: one batch each.
        still.clear();
        for (std::size_t i = first; i < end; ++i) {
            const DrawItem& d = sorted[i];
            if (d.skinned || d.clipped) {
                batches.push_back({items.size(), 1, d.light_set});
                items.push_back(d);
            } else {
                still.push_back(d);
            }
        }
        batch_by_light_set(still, items, batches);
    }
}

// A surface large enough to hide others: opaque with no cut-outs, of its own
// fixed shape (not skinned), and at least a metre on two axes (walls, floors,
// large props; a monster's body hides little and costs its triangles).
bool occludes(const DrawItem& d, const StandardMaterial& m, const Mesh& mesh) {
    if (d.skinned || m.alpha_mode != AlphaMode::Opaque || mesh.topology != Topology::Triangles) return false;
    const glm::vec3 extent = d.world_box.max - d.world_box.min;
    int large = 0;
    for (int a = 0; a < 3; ++a) large += extent[a] >= 1.0f ? 1 : 0;
    return large >= 2;
}

struct Occluder {
    const Mesh* mesh;
    glm::mat4 model;
    bool double_sided;
};

// Leaves out the draws the occluders hide. Skinned draws stay (their box is
// the bind pose's), and so do draws marked to skip culling.
void cull_occluded(World& world, FramePlan& plan, const std::vector<Occluder>& occluders) {
    if (occluders.empty()) return;
    thread_local OcclusionBuffer buffer;
    buffer.reset(plan.view.view_projection, plan.view.viewport_physical);
    for (const Occluder& o : occluders) buffer.add_occluder(*o.mesh, o.model, o.double_sided);
    auto hidden = [&](const DrawItem& d) {
        if (d.skinned || world.has<NoFrustumCulling>(d.entity)) return false;
        if (!d.clipped) return buffer.hidden(d.world_box);
        return buffer.hidden({glm::max(d.world_box.min, d.clip.min), glm::min(d.world_box.max, d.clip.max)});
    };
    const std::size_t left_out =
        std::erase_if(plan.opaque, hidden) + std::erase_if(plan.transparent, hidden) +
        std::erase_if(plan.custom_opaque, hidden);
    plan.occluded = static_cast<std::uint32_t>(left_out);
}

// The cells of a draw's box: per axis, one cell, or `ceil(extent / size)`
// equal cells when the extent is over one and a half cells; each grown by the
// seam.
std::vector<Aabb> light_cells(const Aabb& box) {
    std::array<int, 3> n{};
    glm::vec3 step{};
    for (int a = 0; a < 3; ++a) {
        const float extent = box.max[a] - box.min[a];
        n[a] = extent > 1.5f * kLightCellSize ? static_cast<int>(std::ceil(extent / kLightCellSize)) : 1;
        step[a] = extent / static_cast<float>(n[a]);
    }
    std::vector<Aabb> cells;
    for (int x = 0; x < n[0]; ++x) {
        for (int y = 0; y < n[1]; ++y) {
            for (int z = 0; z < n[2]; ++z) {
                const glm::vec3 at(x, y, z);
                Aabb c{box.min + step * at, box.min + step * (at + 1.0f)};
                c.min -= glm::vec3(kLightCellSeam);
                c.max += glm::vec3(kLightCellSeam);
                cells.push_back(c);
            }
        }
    }
    return cells;
}

// The part of a draw its fragments come from: its box, within its cell.
Aabb drawn_box(const DrawItem& d) {
    if (!d.clipped) return d.world_box;
    return {glm::max(d.world_box.min, d.clip.min), glm::min(d.world_box.max, d.clip.max)};
}

// A rectangle of the viewport in physical pixels from the bottom left: min
// x, min y, max x, max y.
using ScreenRect = glm::vec4;

// Where on the viewport the part of `box` before the near plane may show,
// grown by two pixels against rounding (a single-sampled fragment is shaded
// at its pixel's centre, on its triangle); none when no part of it is before
// the near plane.
std::optional<ScreenRect> screen_rect(const CameraView& view, const Aabb& box) {
    std::array<glm::vec4, 8> c{};
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 p((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                          (i & 4) ? box.max.z : box.min.z);
        c[static_cast<std::size_t>(i)] = view.view_projection * glm::vec4(p, 1.0f);
    }
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    auto add = [&](const glm::vec4& p) {
        const glm::vec2 ndc = glm::vec2(p) / p.w;
        lo = glm::min(lo, ndc);
        hi = glm::max(hi, ndc);
    };
    // The corners before the near plane (clip z >= -w), and where the box's
    // edges cross it: the visible part's outline lies within their hull.
    auto before = [](const glm::vec4& p) { return p.z + p.w; };
    bool any = false;
    for (std::size_t i = 0; i < 8; ++i) {
        const float a = before(c[i]);
        if (a >= 0.0f) {
            add(c[i]);
            any = true;
        }
        for (std::size_t bit = 1; bit < 8; bit <<= 1) {
            const std::size_t j = i | bit;
            if (j == i) continue;
            const float b = before(c[j]);
            if ((a < 0.0f) != (b < 0.0f)) add(glm::mix(c[i], c[j], a / (a - b)));
        }
    }
    if (!any) return std::nullopt;
    const glm::vec2 size = view.viewport_physical;
    lo = glm::clamp((lo * 0.5f + 0.5f) * size - 2.0f, glm::vec2(0.0f), size);
    hi = glm::clamp((hi * 0.5f + 0.5f) * size + 2.0f, glm::vec2(0.0f), size);
    // A projection that went wrong (a point on the eye's plane) shows anywhere.
    if (!std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(hi.x) || !std::isfinite(hi.y)) {
        return ScreenRect(0.0f, 0.0f, size);
    }
    return ScreenRect(lo, hi);
}

bool overlaps(const ScreenRect& r, const ScreenRect& tile) {
    return r.x < tile.z && r.z > tile.x && r.y < tile.w && r.w > tile.y;
}

ScreenRect bounding(const ScreenRect& a, const ScreenRect& b) {
    return {glm::min(glm::vec2(a), glm::vec2(b)), glm::max(glm::vec2(a.z, a.w), glm::vec2(b.z, b.w))};
}

// Cuts each opaque batch whose lights do not all reach the whole of it on
// screen into scissored runs of light tiles, each with the lights that may
// reach a pixel of it, in the set's order. A light left out of a tile adds
// nothing to any pixel there (the shader skips a point beyond a light's
// range), and the kept ones add in the same order, so every pixel gets the
// colour it gets from the whole batch; a tile is only cut out where its
// shorter set shortens the shader's light loop, which is what costs.
void split_into_light_tiles(FramePlan& plan, std::map<std::vector<std::uint32_t>, std::uint32_t>& known_sets) {
    thread_local std::vector<DrawBatch> out;
    thread_local std::vector<std::optional<ScreenRect>> reach;  // per light of the set
    thread_local std::vector<std::uint32_t> subset;
    thread_local std::vector<std::uint32_t> row;  // the light set of each tile of a row
    out.clear();
    const float tile = static_cast<float>(kLightTileSize);
    for (const DrawBatch& b : plan.opaque_batches) {
        // Copied: `set_index` may grow `light_sets`.
        const std::vector<std::uint32_t> set = plan.light_sets[b.light_set];
        const std::uint32_t loop = light_loop_length(set.size());
        if (loop <= 1 || b.count == 0 || plan.opaque[b.first].skinned) {
            out.push_back(b);
            continue;
        }
        // Where the batch shows, and where in that each light may reach: the
        // part of the light's range box within a draw's box.
        std::optional<ScreenRect> shown;
        reach.assign(set.size(), std::nullopt);
        for (std::size_t i = b.first; i < b.first + b.count; ++i) {
            const Aabb box = drawn_box(plan.opaque[i]);
            const auto r = screen_rect(plan.view, box);
            if (!r) continue;
            shown = shown ? bounding(*shown, *r) : *r;
            for (std::size_t k = 0; k < set.size(); ++k) {
                const LightItem& l = plan.lights[set[k]];
                std::optional<ScreenRect> lr;
                if (l.kind == LightItem::Kind::Directional) {
                    lr = r;
                } else {
                    const Aabb part{glm::max(box.min, l.position - glm::vec3(l.range)),
                                    glm::min(box.max, l.position + glm::vec3(l.range))};
                    if (glm::any(glm::greaterThan(part.min, part.max))) continue;
                    lr = screen_rect(plan.view, part);
                }
                if (lr) reach[k] = reach[k] ? bounding(*reach[k], *lr) : *lr;
            }
        }
        if (!shown || shown->z <= shown->x || shown->w <= shown->y) {
            out.push_back(b);
            continue;
        }
        const int x0 = static_cast<int>(shown->x / tile), y0 = static_cast<int>(shown->y / tile);
        const int x1 = static_cast<int>(std::ceil(shown->z / tile)), y1 = static_cast<int>(std::ceil(shown->w / tile));
        const std::size_t first_out = out.size();
        bool cut = false;
        for (int ty = y0; ty < y1; ++ty) {
            row.clear();
            for (int tx = x0; tx < x1; ++tx) {
                const ScreenRect t(glm::vec2(tx, ty) * tile, glm::vec2(tx + 1, ty + 1) * tile);
                subset.clear();
                for (std::size_t k = 0; k < set.size(); ++k) {
                    if (reach[k] && overlaps(*reach[k], t)) subset.push_back(set[k]);
                }
                const bool shorter = light_loop_length(subset.size()) < loop;
                cut = cut || shorter;
                row.push_back(shorter ? set_index(plan.light_sets, known_sets, subset) : b.light_set);
            }
            // Runs of tiles of one set, each one scissored batch; a run that
            // extends the one under it by a row grows it instead.
            for (int tx = x0; tx < x1;) {
                int end = tx + 1;
                while (end < x1 && row[static_cast<std::size_t>(end - x0)] == row[static_cast<std::size_t>(tx - x0)]) ++end;
                const glm::ivec4 rect(tx * kLightTileSize, ty * kLightTileSize, (end - tx) * kLightTileSize,
                                      kLightTileSize);
                const std::uint32_t light_set = row[static_cast<std::size_t>(tx - x0)];
                auto below = std::find_if(out.begin() + static_cast<std::ptrdiff_t>(first_out), out.end(), [&](const DrawBatch& o) {
                    return o.light_set == light_set && o.scissor.x == rect.x && o.scissor.z == rect.z &&
                           o.scissor.y + o.scissor.w == rect.y;
                });
                if (below != out.end()) {
                    below->scissor.w += kLightTileSize;
                } else {
                    DrawBatch t = b;
                    t.light_set = light_set;
                    t.scissored = true;
                    t.scissor = rect;
                    out.push_back(t);
                }
                tx = end;
            }
        }
        if (!cut) {
            out.resize(first_out);
            out.push_back(b);
        }
    }
    plan.opaque_batches.swap(out);
}

}  // namespace

Aabb world_box_of(const Aabb& box, const glm::mat4& model) {
    Aabb out{glm::vec3(std::numeric_limits<float>::max()), glm::vec3(std::numeric_limits<float>::lowest())};
    for (int i = 0; i < 8; ++i) {
        glm::vec3 c((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y, (i & 4) ? box.max.z : box.min.z);
        glm::vec3 w = glm::vec3(model * glm::vec4(c, 1.0f));
        out.min = glm::min(out.min, w);
        out.max = glm::max(out.max, w);
    }
    return out;
}

void lights_reaching(const std::vector<LightItem>& lights, const Aabb& box, bool reach_all,
                     std::vector<std::uint32_t>& set) {
    set.clear();
    // Kept between calls: a frame asks once per draw.
    thread_local std::vector<std::pair<float, std::uint32_t>> near;
    near.clear();
    for (std::uint32_t i = 0; i < lights.size(); ++i) {
        const LightItem& l = lights[i];
        if (l.kind == LightItem::Kind::Directional) {
            if (set.size() < kMaxLightsPerDraw) set.push_back(i);
            continue;
        }
        float d2 = distance2_to(box, l.position);
        if (reach_all || d2 < l.range * l.range) near.emplace_back(reach_all ? glm::length(box.center() - l.position) : d2, i);
    }
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [d, i] : near) {
        if (set.size() >= kMaxLightsPerDraw) break;
        set.push_back(i);
    }
}

std::optional<FramePlan> plan_frame(World& world, glm::vec2 viewport, float scale_factor) {
    FramePlan plan;
    bool found = false;
    {
        auto& cams = world.store<Camera3d>();
        for (std::uint32_t s = 0; s < cams.slot_count(); ++s) {
            Entity e = cams.entity_at(s);
            if (e.is_null() || !cams.at(s).active) continue;
            if (!found || cams.at(s).order > plan.camera.order) {
                plan.camera = cams.at(s);
                plan.camera_entity = e;
                found = true;
            }
        }
    }
    if (!found) return std::nullopt;
    Projection proj;
    if (const auto* p = world.get<Projection>(plan.camera_entity)) proj = *p;
    plan.view = camera_view(global_of(world, plan.camera_entity), proj, viewport, scale_factor);
    if (const auto* fog = world.get<DistanceFog>(plan.camera_entity)) plan.fog = *fog;
    AmbientLight ambient;
    if (const auto* a = world.get_resource<AmbientLight>()) ambient = *a;
    if (const auto* a = world.get<AmbientLight>(plan.camera_entity)) ambient = *a;
    plan.ambient = ambient.color * ambient.brightness;

    Frustum frustum = Frustum::from_matrix(plan.view.view_projection);
    glm::vec3 eye = plan.view.position();

    // Lights: directional ones first (they reach everything), then nearest
    // the camera; the first four shadowed point lights whose range is in view
    // get a shadow cube.
    {
        std::vector<std::pair<float, LightItem>> lights;
        const float inv4pi = 1.0f / (4.0f * glm::pi<float>());
        auto& points = world.store<PointLight>();
        for (std::uint32_t s = 0; s < points.slot_count(); ++s) {
            Entity e = points.entity_at(s);
            if (e.is_null() || !visible(world, e)) continue;
            const auto& l = points.at(s);
            LightItem li;
            li.position = glm::vec3(global_of(world, e)[3]);
            li.color = l.color * l.intensity * inv4pi;
            li.range = l.range;
            li.shadows = l.shadows_enabled;
            lights.emplace_back(glm::length(li.position - eye), li);
        }
        auto& spots = world.store<SpotLight>();
        for (std::uint32_t s = 0; s < spots.slot_count(); ++s) {
            Entity e = spots.entity_at(s);
            if (e.is_null() || !visible(world, e)) continue;
            const auto& l = spots.at(s);
            glm::mat4 g = global_of(world, e);
            LightItem li;
            li.kind = LightItem::Kind::Spot;
            li.position = glm::vec3(g[3]);
            li.direction = glm::normalize(-glm::vec3(g[2]));
            li.color = l.color * l.intensity * inv4pi;
            li.range = l.range;
            li.cos_inner = std::cos(l.inner_angle);
            li.cos_outer = std::cos(l.outer_angle);
            lights.emplace_back(glm::length(li.position - eye), li);
        }
        auto& dirs = world.store<DirectionalLight>();
        for (std::uint32_t s = 0; s < dirs.slot_count(); ++s) {
            Entity e = dirs.entity_at(s);
            if (e.is_null() || !visible(world, e)) continue;
            glm::mat4 g = global_of(world, e);
            LightItem li;
            li.kind = LightItem::Kind::Directional;
            glm::vec3 z = glm::vec3(g[2]);
            li.direction = glm::length(z) > 0.0f ? glm::normalize(-z) : glm::vec3(0, -1, 0);
            li.color = dirs.at(s).color * dirs.at(s).illuminance;
            lights.emplace_back(-1.0f, li);
        }
        std::stable_sort(lights.begin(), lights.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [dist, li] : lights) {
            if (li.shadows && li.kind == LightItem::Kind::Point && plan.shadows.size() < kMaxShadowedPointLights) {
                Aabb reach{li.position - glm::vec3(li.range), li.position + glm::vec3(li.range)};
                if (frustum.intersects(reach, glm::mat4(1.0f))) {
                    li.shadow_cube = static_cast<std::int32_t>(plan.shadows.size());
                    plan.shadows.push_back({static_cast<std::uint32_t>(plan.lights.size()), {}, {}});
                }
            }
            li.shadows = li.shadow_cube >= 0;
            plan.lights.push_back(li);
        }
    }
    std::map<std::vector<std::uint32_t>, std::uint32_t> known_sets;
    set_index(plan.light_sets, known_sets, {});
    std::vector<std::uint32_t> reaching;  // the set of the draw being placed

    // Fills the bounds, casters, culling and light set of a draw; false when
    // it is not seen.
    auto place = [&](DrawItem& d, const Mesh& mesh, Entity e, bool casts) {
        Aabb box = world.get<Aabb>(e) ? *world.get<Aabb>(e) : mesh.compute_aabb();
        d.world_box = world_box_of(box, d.model);
        if (casts) {
            for (auto& sv : plan.shadows) {
                const LightItem& l = plan.lights[sv.light];
                if (d.skinned || distance2_to(d.world_box, l.position) < l.range * l.range) sv.casters.push_back(d);
            }
        }
        // A skinned mesh moves with its joints: its bind-pose box says little.
        if (!d.skinned && !world.has<NoFrustumCulling>(e) && !frustum.intersects(box, d.model)) return false;
        d.distance = glm::length(glm::vec3(d.model * glm::vec4(box.center(), 1.0f)) - eye);
        lights_reaching(plan.lights, d.world_box, d.skinned, reaching);
        d.light_set = set_index(plan.light_sets, known_sets, reaching);
        return true;
    };

    // An opaque draw reached by many lights over a long box goes in cells,
    // each clipped to its cell with the lights of its cell; the cells out of
    // view are left out.
    auto put_opaque = [&](DrawItem& d) {
        if (d.skinned || plan.light_sets[d.light_set].size() <= kCellSplitLights) {
            plan.opaque.push_back(d);
            return;
        }
        const std::vector<Aabb> cells = light_cells(d.world_box);
        if (cells.size() == 1) {
            plan.opaque.push_back(d);
            return;
        }
        for (const Aabb& c : cells) {
            const Aabb part{glm::max(c.min, d.world_box.min), glm::min(c.max, d.world_box.max)};
            if (!frustum.intersects(part, glm::mat4(1.0f))) continue;
            DrawItem cell = d;
            cell.clipped = true;
            cell.clip = c;
            cell.distance = glm::length(part.center() - eye);
            lights_reaching(plan.lights, part, false, reaching);
            cell.light_set = set_index(plan.light_sets, known_sets, reaching);
            plan.opaque.push_back(cell);
        }
    };

    const auto* materials = world.get_resource<Assets<StandardMaterial>>();
    const auto* meshes = world.get_resource<Assets<Mesh>>();
    thread_local std::vector<Occluder> occluders;
    occluders.clear();
    if (materials != nullptr && meshes != nullptr) {
        auto& store = world.store<Mesh3d>();
        for (std::uint32_t s = 0; s < store.slot_count(); ++s) {
            Entity e = store.entity_at(s);
            if (e.is_null() || !visible(world, e)) continue;
            const auto* mm = world.get<MeshMaterial3d>(e);
            if (mm == nullptr) continue;
            const StandardMaterial* mat = materials->get(mm->handle);
            const Mesh* mesh = meshes->get(store.at(s).handle);
            if (mat == nullptr || mesh == nullptr || mesh->positions.empty()) continue;
            DrawItem d;
            d.entity = e;
            d.mesh = store.at(s).handle.id();
            d.material = mm->handle.id();
            d.model = global_of(world, e);
            d.skinned = world.has<SkinnedMesh>(e) && !mesh->joints.empty();
            const auto* sc = world.get<ShadowCasting>(e);
            d.casts_shadows = sc == nullptr || *sc == ShadowCasting::On;
            if (!place(d, *mesh, e, d.casts_shadows && !mat->is_transparent())) continue;
            const bool large = occludes(d, *mat, *mesh);
            if (plan.camera.occlusion_culling && large) occluders.push_back({mesh, d.model, mat->double_sided});
            const std::size_t triangles = (mesh->indices.empty() ? mesh->positions.size() : mesh->indices.size()) / 3;
            d.hides = large && triangles <= kDepthPrepassTriangles && d.world_box.min.y <= eye.y &&
                      d.world_box.max.y >= eye.y;
            if (mat->is_transparent()) {
                plan.transparent.push_back(d);
            } else {
                put_opaque(d);
            }
        }
    }
    const auto* extendeds = world.get_resource<Assets<ExtendedMaterial>>();
    if (extendeds != nullptr && meshes != nullptr) {
        auto& store = world.store<MeshExtendedMaterial>();
        for (std::uint32_t s = 0; s < store.slot_count(); ++s) {
            Entity e = store.entity_at(s);
            if (e.is_null() || !visible(world, e)) continue;
            const auto* m3 = world.get<Mesh3d>(e);
            const ExtendedMaterial* mat = extendeds->get(store.at(s).handle);
            const Mesh* mesh = m3 ? meshes->get(m3->handle) : nullptr;
            if (mat == nullptr || mesh == nullptr || mesh->positions.empty()) continue;
            DrawItem d;
            d.entity = e;
            d.mesh = m3->handle.id();
            d.extended = store.at(s).handle.id();
            d.model = global_of(world, e);
            d.skinned = world.has<SkinnedMesh>(e) && !mesh->joints.empty();
            const auto* sc = world.get<ShadowCasting>(e);
            d.casts_shadows = sc == nullptr || *sc == ShadowCasting::On;
            if (!place(d, *mesh, e, d.casts_shadows && !mat->base.is_transparent())) continue;
            if (mat->base.is_transparent()) {
                plan.transparent.push_back(d);
            } else {
                put_opaque(d);
            }
        }
    }
    const auto* customs = world.get_resource<Assets<CustomMaterial>>();
    if (customs != nullptr && meshes != nullptr) {
        auto& store = world.store<MeshCustomMaterial>();
        for (std::uint32_t s = 0; s < store.slot_count(); ++s) {
            Entity e = store.entity_at(s);
            if (e.is_null() || !visible(world, e)) continue;
            const auto* m3 = world.get<Mesh3d>(e);
            const CustomMaterial* mat = customs->get(store.at(s).handle);
            const Mesh* mesh = m3 ? meshes->get(m3->handle) : nullptr;
            if (mat == nullptr || mesh == nullptr || mesh->positions.empty()) continue;
            DrawItem d;
            d.entity = e;
            d.mesh = m3->handle.id();
            d.custom = store.at(s).handle.id();
            d.model = global_of(world, e);
            d.casts_shadows = false;
            if (!place(d, *mesh, e, false)) continue;
            (mat->blend == CustomBlend::Opaque ? plan.custom_opaque : plan.transparent).push_back(d);
        }
        std::stable_sort(plan.custom_opaque.begin(), plan.custom_opaque.end(),
                         [](const DrawItem& a, const DrawItem& b) { return a.distance < b.distance; });
    }
    if (plan.camera.occlusion_culling) cull_occluded(world, plan, occluders);
    batch_opaque(plan.opaque, plan.opaque_batches);
    // Both on a single-sampled target only. On a multisampled one the
    // software rasterizer runs all but the light loop of a fragment whose
    // samples all fail the depth test (see the scene shader's HIDDEN_SKIP),
    // so the pre-pass saves about what it costs; and a pixel only partly
    // covered is shaded at its centre, which may lie off the triangle, beyond
    // the draw's box, where a light that reaches no part of the box in the
    // tile could still reach. Tiles bounded for that (by the light's whole
    // range on screen, or by how far off the triangle a centre can lie) were
    // measured there: they added programs and saved no time.
    if (plan.camera.msaa_samples < 4) {
        if (plan.camera.depth_prepass) {
            for (const DrawBatch& b : plan.opaque_batches) {
                bool hides = true;
                for (std::size_t i = b.first; i < b.first + b.count; ++i) hides = hides && plan.opaque[i].hides;
                if (hides) plan.depth_prepass.push_back(b);
            }
        }
        if (plan.camera.light_tiles) split_into_light_tiles(plan, known_sets);
    }
    std::stable_sort(plan.transparent.begin(), plan.transparent.end(),
                     [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });
    if (plan.camera.depth_copy) {
        // A fragment of a multisampled draw is shaded at its pixel's centre,
        // at most a pixel off its triangle: the two pixels `screen_rect`
        // grows by hold it.
        std::optional<ScreenRect> read;
        for (const DrawItem& d : plan.transparent) {
            if (d.custom.is_null()) continue;
            const auto r = screen_rect(plan.view, d.world_box);
            if (r && r->z > r->x && r->w > r->y) read = read ? bounding(*read, *r) : *r;
        }
        if (read) {
            const glm::ivec2 lo(glm::floor(glm::vec2(read->x, read->y)));
            const glm::ivec2 hi(glm::ceil(glm::vec2(read->z, read->w)));
            plan.depth_copy_rect = glm::ivec4(lo, hi - lo);
        }
    }
    // Casters go by mesh (the depth pass ignores the material's looks).
    for (auto& sv : plan.shadows) {
        for (auto& d : sv.casters) d.light_set = 0;
        batch_opaque(sv.casters, sv.batches);
    }
    return plan;
}

}  // namespace whorl::gfx
