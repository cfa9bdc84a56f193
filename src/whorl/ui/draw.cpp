#include "whorl/ui/draw.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include <glm/common.hpp>

#include "whorl/gfx/window.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/glyph_atlas.hpp"
#include "whorl/ui/plugin.hpp"
#include "whorl/ui/text.hpp"

namespace whorl::ui {

namespace {

// A 2D affine map of UI pixels to window pixels.
struct Affine {
    glm::vec2 x{1.0f, 0.0f}, y{0.0f, 1.0f}, t{0.0f};
    glm::vec2 apply(glm::vec2 p) const { return t + p.x * x + p.y * y; }
    glm::vec2 apply_dir(glm::vec2 d) const { return d.x * x + d.y * y; }
    Affine then(const Affine& inner) const {  // this after inner
        return Affine{apply_dir(inner.x), apply_dir(inner.y), apply(inner.t)};
    }
    bool identity() const { return x == glm::vec2(1.0f, 0.0f) && y == glm::vec2(0.0f, 1.0f) && t == glm::vec2(0.0f); }
};

// The window-to-clip frame of a clip drawn under `m` (UI px to UI px) at `s`
// window px per UI px: a window pixel p = s * m(u) is tested as s * u.
struct ClipFrame {
    glm::vec2 x{1.0f, 0.0f}, y{0.0f, 1.0f}, t{0.0f};
};

ClipFrame clip_frame(const Affine& m, float s) {
    if (m.identity()) return {};
    const float det = m.x.x * m.y.y - m.y.x * m.x.y;
    if (std::abs(det) < 1e-12f || !std::isfinite(det)) {
        // A node scaled to nothing shows nothing: a frame that sends every pixel far away.
        return ClipFrame{glm::vec2(0.0f), glm::vec2(0.0f), glm::vec2(1e10f)};
    }
    // The inverse of the linear part, by columns.
    const glm::vec2 ix = glm::vec2(m.y.y, -m.x.y) / det, iy = glm::vec2(-m.y.x, m.x.x) / det;
    const glm::vec2 t = -(ix * m.t.x + iy * m.t.y) * s;
    return ClipFrame{ix, iy, t};
}

Affine about_centre(const UiTransform& tr, const UiBox& box) {
    const glm::vec2 c = box.min + box.size * 0.5f;
    const float cs = std::cos(tr.rotation), sn = std::sin(tr.rotation);
    // Clockwise on screen (y down).
    Affine a;
    a.x = glm::vec2(cs, sn) * tr.scale.x;
    a.y = glm::vec2(-sn, cs) * tr.scale.y;
    a.t = c - a.apply_dir(c);
    return a;
}

struct Builder {
    World& w;
    std::vector<gfx::UiQuad>* quads;  // the layer being built
    float s;  // window pixels per UI pixel
    const UiTextureSizes* sizes;
    ClipFrame frame;  // of the clip of the node being drawn

    glm::vec4 clip_of(const ComputedNode& cn) const {
        if (!cn.clip) return glm::vec4(-1e9f, -1e9f, 1e9f, 1e9f);
        return glm::vec4(cn.clip->min * s, cn.clip->max() * s);
    }
    // A quad over `box` (UI px) under the map `m` (UI px to UI px).
    gfx::UiQuad quad(gfx::UiQuadKind kind, const Affine& m, glm::vec2 min, glm::vec2 size,
                     glm::vec4 color, glm::vec4 clip) const {
        gfx::UiQuad q;
        q.kind = kind;
        q.origin = m.apply(min) * s;
        q.axis_x = m.apply_dir(glm::vec2(size.x, 0.0f)) * s;
        q.axis_y = m.apply_dir(glm::vec2(0.0f, size.y)) * s;
        q.size = size * s;
        q.color = color;
        q.clip = clip;
        q.clip_x = frame.x;
        q.clip_y = frame.y;
        q.clip_t = frame.t;
        return q;
    }

    void node(Entity e, const ComputedNode& cn, const Affine& m) {
        const glm::vec4 clip = clip_of(cn);
        const BorderRadius* br = w.get<BorderRadius>(e);
        const glm::vec4 radius = br ? resolve_radius(*br, cn.box.size) * s : glm::vec4(0.0f);
        if (const BackgroundColor* bg = w.get<BackgroundColor>(e); bg && bg->color.linear.a > 0.0f) {
            auto q = quad(gfx::UiQuadKind::Solid, m, cn.box.min, cn.box.size, bg->color.linear, clip);
            q.radius = radius;
            quads->push_back(q);
        }
        if (const ImageNode* img = w.get<ImageNode>(e)) image(*img, cn, m, clip, radius);
        if (const UiMaterialNode* mat = w.get<UiMaterialNode>(e)) {
            auto q = quad(gfx::UiQuadKind::Material, m, cn.box.min, cn.box.size, glm::vec4(1.0f), clip);
            q.texture = mat->material.id().index;
            std::copy(std::begin(mat->params), std::end(mat->params), q.params.begin());
            q.radius = radius;
            quads->push_back(q);
        }
        if (const BorderColor* bc = w.get<BorderColor>(e);
            bc && bc->color.linear.a > 0.0f && cn.border != glm::vec4(0.0f)) {
            auto q = quad(gfx::UiQuadKind::Border, m, cn.box.min, cn.box.size, bc->color.linear, clip);
            q.border = cn.border * s;
            q.radius = radius;
            quads->push_back(q);
        }
        if (const TextLayoutInfo* info = w.get<TextLayoutInfo>(e)) text(e, *info, cn, m, clip);
    }

    void image(const ImageNode& img, const ComputedNode& cn, const Affine& m, glm::vec4 clip,
               glm::vec4 radius) {
        auto piece = [&](glm::vec2 min, glm::vec2 size, glm::vec2 uv0, glm::vec2 uv1) {
            if (img.flip_x) {
                uv0.x = 1.0f - uv0.x;
                uv1.x = 1.0f - uv1.x;
            }
            if (img.flip_y) {
                uv0.y = 1.0f - uv0.y;
                uv1.y = 1.0f - uv1.y;
            }
            auto q = quad(img.texture.id != 0 ? gfx::UiQuadKind::Image : gfx::UiQuadKind::Solid, m,
                          cn.box.min + min, size, img.color.linear, clip);
            q.texture = img.texture.id;
            q.uv_min = uv0;
            q.uv_max = uv1;
            return q;
        };
        std::optional<glm::vec2> tex = sizes ? sizes->find(img.texture) : std::nullopt;
        // A texture not loaded yet (or that failed) has nothing to show: the
        // node's background, if any, stands alone until it arrives, instead
        // of a box of the image's tint over it. The list is rebuilt when the
        // texture's size is recorded.
        if (img.texture.id != 0 && !tex) return;
        if (img.slice && tex && tex->x > 0.0f && tex->y > 0.0f) {
            for (const SlicePiece& p : nine_slice(*tex, *img.slice, cn.box.size)) {
                quads->push_back(piece(p.min, p.size, p.uv_min, p.uv_max));
            }
            return;
        }
        auto q = piece(glm::vec2(0.0f), cn.box.size, glm::vec2(0.0f), glm::vec2(1.0f));
        q.radius = radius;  // a rounded image is cut round
        quads->push_back(q);
    }

    void text(Entity e, const TextLayoutInfo& info, const ComputedNode& cn, const Affine& m,
              glm::vec4 clip) {
        const glm::vec2 content = cn.box.min + glm::vec2(cn.border.x + cn.padding.x, cn.border.z + cn.padding.z);
        const auto* atlas = w.get_resource<GlyphAtlas>();
        if (atlas == nullptr || info.atlas_generation != atlas->generation()) return;
        const glm::vec2 inv{1.0f / static_cast<float>(atlas->width()), 1.0f / static_cast<float>(atlas->height())};
        auto glyphs = [&](glm::vec2 offset, glm::vec4 color) {
            // What every glyph of the run shares is set once; each glyph then
            // copies it and writes only its own place and atlas slot.
            gfx::UiQuad proto;
            proto.kind = gfx::UiQuadKind::Glyph;
            proto.color = color;
            proto.clip = clip;
            proto.clip_x = frame.x;
            proto.clip_y = frame.y;
            proto.clip_t = frame.t;
            const std::size_t first = quads->size();
            quads->resize(first + info.glyphs.size(), proto);
            gfx::UiQuad* out = quads->data() + first;
            if (m.identity()) {
                for (const TextGlyph& g : info.glyphs) {
                    gfx::UiQuad& q = *out++;
                    q.origin = (content + g.min + offset) * s;
                    q.size = g.size * s;
                    q.axis_x = glm::vec2(q.size.x, 0.0f);
                    q.axis_y = glm::vec2(0.0f, q.size.y);
                    q.uv_min = glm::vec2(g.slot.x, g.slot.y) * inv;
                    q.uv_max = glm::vec2(g.slot.x + g.slot.width, g.slot.y + g.slot.height) * inv;
                }
                return;
            }
            for (const TextGlyph& g : info.glyphs) {
                gfx::UiQuad& q = *out++;
                q.origin = m.apply(content + g.min + offset) * s;
                q.axis_x = m.apply_dir(glm::vec2(g.size.x, 0.0f)) * s;
                q.axis_y = m.apply_dir(glm::vec2(0.0f, g.size.y)) * s;
                q.size = g.size * s;
                q.uv_min = glm::vec2(g.slot.x, g.slot.y) * inv;
                q.uv_max = glm::vec2(g.slot.x + g.slot.width, g.slot.y + g.slot.height) * inv;
            }
        };
        if (const TextShadow* sh = w.get<TextShadow>(e)) glyphs(sh->offset, sh->color.linear);
        const TextColor* tc = w.get<TextColor>(e);
        glyphs(glm::vec2(0.0f), tc ? tc->color.linear : glm::vec4(1.0f));
    }
};

}  // namespace

glm::vec4 resolve_radius(const BorderRadius& r, glm::vec2 size) {
    const float half = std::max(std::min(size.x, size.y) * 0.5f, 0.0f);
    float v = r.max ? half : std::clamp(std::isfinite(r.px) ? r.px : 0.0f, 0.0f, half);
    return glm::vec4(v);
}

std::vector<SlicePiece> nine_slice(glm::vec2 tex, const NineSlice& sl, glm::vec2 box, float px_per_texel) {
    std::vector<SlicePiece> out;
    auto fin = [](float v) { return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f; };
    float l = std::min(fin(sl.left), tex.x), r = std::min(fin(sl.right), tex.x - std::min(fin(sl.left), tex.x));
    float t = std::min(fin(sl.top), tex.y), b = std::min(fin(sl.bottom), tex.y - std::min(fin(sl.top), tex.y));
    // Corners keep their size, scaled down together when the box is too
    // small for them, and up by no more than the cap.
    float scale = std::max(fin(sl.max_corner_scale), 0.0f) * px_per_texel;
    if (l + r > 0.0f) scale = std::min(scale, box.x / ((l + r) * 1.0f));
    if (t + b > 0.0f) scale = std::min(scale, box.y / ((t + b) * 1.0f));
    scale = std::max(scale, 0.0f);
    const float xs[4] = {0.0f, l * scale, box.x - r * scale, box.x};
    const float ys[4] = {0.0f, t * scale, box.y - b * scale, box.y};
    const float us[4] = {0.0f, l / tex.x, (tex.x - r) / tex.x, 1.0f};
    const float vs[4] = {0.0f, t / tex.y, (tex.y - b) / tex.y, 1.0f};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            glm::vec2 min{xs[col], ys[row]}, max{xs[col + 1], ys[row + 1]};
            if (max.x - min.x <= 0.0f || max.y - min.y <= 0.0f) continue;
            out.push_back({min, max - min, glm::vec2(us[col], vs[row]), glm::vec2(us[col + 1], vs[row + 1])});
        }
    }
    return out;
}

namespace {

// The layers of the last frame, by context, and what they were built for.
struct DrawCache {
    bool built = false;
    Tick last = 0;
    float scale = 0.0f;
    std::uint32_t atlas_width = 0, atlas_height = 0;
    std::uint64_t atlas_generation = 0;
    std::vector<Entity> contexts;
    // Writable here; handed out read-only. A layer no one else holds is
    // refilled in place, which spares the allocator and fresh pages.
    std::unordered_map<std::uint32_t, std::pair<Entity, std::shared_ptr<std::vector<gfx::UiQuad>>>> layers;
};

template <class C>
bool any_removed(const World& w, Tick since) {
    for (const auto& r : w.removed<C>()) {
        if (r.tick > since) return true;
    }
    return false;
}

// Marks the contexts of the entities whose C changed.
template <class C>
void mark_changed(World& w, Tick since, std::set<std::uint32_t>& dirty) {
    query<Entity, Changed<C>>(w, since).for_each([&](Entity e) {
        if (w.has<Node>(e)) dirty.insert(ui_context_of(w, e).index);
    });
}

// The map of everything above a context's root: its ancestors' transforms.
Affine map_above(const World& w, Entity root) {
    std::vector<Entity> up;
    for (const Parent* p = w.get<Parent>(root); p != nullptr && up.size() < 100000; p = w.get<Parent>(p->entity)) {
        up.push_back(p->entity);
    }
    Affine m;
    for (auto it = up.rbegin(); it != up.rend(); ++it) {
        const UiTransform* tr = w.get<UiTransform>(*it);
        const ComputedNode* cn = w.get<ComputedNode>(*it);
        if (tr != nullptr && cn != nullptr) m = m.then(about_centre(*tr, cn->box));
    }
    return m;
}

}  // namespace

void build_ui_draw_list(World& w) {
    DrawCache cache = w.remove_resource<DrawCache>().value_or(DrawCache{});
    const Tick since = cache.last;
    const float s = ui_physical_scale(w);
    const auto* atlas = w.get_resource<GlyphAtlas>();

    // What invalidates every layer: the scale, the atlas's shape or glyph
    // places, texture sizes, the window, or the tree's shape.
    bool all = !cache.built || cache.scale != s || w.resource_ticks<UiTextureSizes>().second > since ||
               w.resource_ticks<gfx::PrimaryWindow>().second > since;
    if (atlas != nullptr) {
        all = all || atlas->width() != cache.atlas_width || atlas->height() != cache.atlas_height ||
              atlas->generation() != cache.atlas_generation;
    }
    // The contexts and their order follow the tree's shape alone: a new scale
    // or window redraws every layer but finds the same contexts.
    const bool reshaped = !cache.built || !query<Entity, Added<Node>>(w, since).empty() ||
                          !query<Entity, Changed<Children>>(w, since).empty() ||
                          !query<Entity, Changed<Parent>>(w, since).empty() ||
                          !query<Entity, Changed<ZIndex>>(w, since).empty() ||
                          !query<Entity, Changed<GlobalZIndex>>(w, since).empty() ||
                          any_removed<Node>(w, since) || any_removed<Parent>(w, since) ||
                          any_removed<ZIndex>(w, since) || any_removed<GlobalZIndex>(w, since) ||
                          any_removed<UiTransform>(w, since);
    std::set<std::uint32_t> dirty;
    if (!all) {
        mark_changed<ComputedNode>(w, since, dirty);
        mark_changed<BackgroundColor>(w, since, dirty);
        mark_changed<BorderColor>(w, since, dirty);
        mark_changed<BorderRadius>(w, since, dirty);
        mark_changed<ImageNode>(w, since, dirty);
        mark_changed<UiMaterialNode>(w, since, dirty);
        mark_changed<TextLayoutInfo>(w, since, dirty);
        mark_changed<TextColor>(w, since, dirty);
        mark_changed<TextShadow>(w, since, dirty);
        mark_changed<UiTransform>(w, since, dirty);
        mark_changed<Visibility>(w, since, dirty);
        mark_changed<InheritedVisibility>(w, since, dirty);
        // A removed look changes its node's context; which one is not known.
        all = any_removed<BackgroundColor>(w, since) || any_removed<BorderColor>(w, since) ||
              any_removed<ImageNode>(w, since) || any_removed<TextLayoutInfo>(w, since) ||
              any_removed<UiMaterialNode>(w, since) || any_removed<TextShadow>(w, since) ||
              any_removed<BorderRadius>(w, since);
    }
    if (reshaped) cache.contexts = ui_contexts(w);
    if (all || reshaped || !dirty.empty()) {
        // The list is rebuilt below; letting go of its layers now lets the
        // rebuilt ones reuse their memory.
        if (auto* list = w.get_resource_untracked<gfx::UiDrawList>()) list->layers.clear();
    }

    bool rebuilt_any = all || reshaped;
    std::unordered_map<std::uint32_t, std::pair<Entity, std::shared_ptr<std::vector<gfx::UiQuad>>>> layers;
    layers.reserve(cache.contexts.size());
    Builder b{w, nullptr, s, w.get_resource<UiTextureSizes>(), {}};
    std::vector<Entity> members;
    // Each node's map, and the map under which its clip was cut (its
    // clipping ancestor's).
    struct Maps {
        Affine draw, clip;
    };
    // By entity index, valid where the stamp is the context's: a lookup per
    // node without hashing, and no clearing between contexts.
    struct MapSlot {
        std::uint32_t stamp = 0;
        Maps maps;
    };
    thread_local std::vector<MapSlot> map_of;
    thread_local std::uint32_t stamp = 0;
    for (Entity c : cache.contexts) {
        auto old = cache.layers.find(c.index);
        const bool keep = !all && old != cache.layers.end() && old->second.first == c && !dirty.contains(c.index);
        if (keep) {
            layers.emplace(c.index, std::move(old->second));
            continue;
        }
        rebuilt_any = true;
        std::shared_ptr<std::vector<gfx::UiQuad>> quads;
        if (old != cache.layers.end() && old->second.second && old->second.second.use_count() == 1) {
            quads = std::move(old->second.second);
            quads->clear();
        } else {
            quads = std::make_shared<std::vector<gfx::UiQuad>>();
        }
        members.clear();
        ui_context_members(w, c, members);
        if (++stamp == 0) {
            for (MapSlot& m : map_of) m.stamp = 0;
            stamp = 1;
        }
        const Affine above = map_above(w, c);
        b.quads = quads.get();
        for (Entity e : members) {
            const ComputedNode* cn = w.get<ComputedNode>(e);
            if (cn == nullptr || !cn->laid_out || !node_shown(w, e)) continue;
            Affine m = above;
            Affine clip_m = above;
            if (const Parent* p = w.get<Parent>(e)) {
                const std::uint32_t pi = p->entity.index;
                if (pi < map_of.size() && map_of[pi].stamp == stamp) {
                    const Maps& pm = map_of[pi].maps;
                    m = pm.draw;
                    // A clip that differs from the parent's was cut by the
                    // parent, in the parent's frame; else it is the parent's.
                    const ComputedNode* pcn = w.get<ComputedNode>(p->entity);
                    const bool same = pcn != nullptr && pcn->clip.has_value() == cn->clip.has_value() &&
                                      (!cn->clip || (pcn->clip->min == cn->clip->min && pcn->clip->size == cn->clip->size));
                    clip_m = same ? pm.clip : m;
                }
            }
            if (const UiTransform* tr = w.get<UiTransform>(e)) m = m.then(about_centre(*tr, cn->box));
            if (e.index >= map_of.size()) map_of.resize(e.index + 1);
            map_of[e.index] = MapSlot{stamp, Maps{m, clip_m}};
            b.frame = clip_frame(clip_m, s);
            b.node(e, *cn, m);
        }
        layers.emplace(c.index, std::make_pair(c, std::move(quads)));
    }
    cache.layers = std::move(layers);

    const bool atlas_new = atlas != nullptr && (!w.get_resource<gfx::UiDrawList>() ||
                                                w.get_resource<gfx::UiDrawList>()->atlas_revision != atlas->revision());
    if (rebuilt_any || atlas_new || !w.has_resource<gfx::UiDrawList>()) {
        gfx::UiDrawList list;
        list.layers.reserve(cache.contexts.size());
        for (Entity c : cache.contexts) {
            if (auto it = cache.layers.find(c.index); it != cache.layers.end()) list.layers.push_back(it->second.second);
        }
        if (auto vp = ui_viewport(w)) list.viewport = glm::uvec2(glm::max(glm::round(*vp * s), glm::vec2(0.0f)));
        if (atlas != nullptr) {
            list.atlas_width = atlas->width();
            list.atlas_height = atlas->height();
            list.atlas_revision = atlas->revision();
            list.atlas_pixels = atlas->shared_pixels();
        }
        w.insert_resource(std::move(list));
    }
    cache.built = true;
    cache.scale = s;
    if (atlas != nullptr) {
        cache.atlas_width = atlas->width();
        cache.atlas_height = atlas->height();
        cache.atlas_generation = atlas->generation();
    }
    cache.last = w.change_tick();
    w.insert_resource(std::move(cache));
    w.increment_change_tick();
}

}  // namespace whorl::ui
