#include "whorl/ui/draw.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <glm/common.hpp>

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
};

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
    gfx::UiDrawList& out;
    float s;  // window pixels per UI pixel
    const UiTextureSizes* sizes;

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
        return q;
    }

    void node(Entity e, const ComputedNode& cn, const Affine& m) {
        const glm::vec4 clip = clip_of(cn);
        const BorderRadius* br = w.get<BorderRadius>(e);
        const glm::vec4 radius = br ? resolve_radius(*br, cn.box.size) * s : glm::vec4(0.0f);
        if (const BackgroundColor* bg = w.get<BackgroundColor>(e); bg && bg->color.linear.a > 0.0f) {
            auto q = quad(gfx::UiQuadKind::Solid, m, cn.box.min, cn.box.size, bg->color.linear, clip);
            q.radius = radius;
            out.quads.push_back(q);
        }
        if (const ImageNode* img = w.get<ImageNode>(e)) image(*img, cn, m, clip, radius);
        if (const UiMaterialNode* mat = w.get<UiMaterialNode>(e)) {
            auto q = quad(gfx::UiQuadKind::Material, m, cn.box.min, cn.box.size, glm::vec4(1.0f), clip);
            q.texture = mat->material;
            std::copy(std::begin(mat->params), std::end(mat->params), q.params.begin());
            q.radius = radius;
            out.quads.push_back(q);
        }
        if (const BorderColor* bc = w.get<BorderColor>(e);
            bc && bc->color.linear.a > 0.0f && cn.border != glm::vec4(0.0f)) {
            auto q = quad(gfx::UiQuadKind::Border, m, cn.box.min, cn.box.size, bc->color.linear, clip);
            q.border = cn.border * s;
            q.radius = radius;
            out.quads.push_back(q);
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
        if (img.slice && tex && tex->x > 0.0f && tex->y > 0.0f) {
            for (const SlicePiece& p : nine_slice(*tex, *img.slice, cn.box.size)) {
                out.quads.push_back(piece(p.min, p.size, p.uv_min, p.uv_max));
            }
            return;
        }
        auto q = piece(glm::vec2(0.0f), cn.box.size, glm::vec2(0.0f), glm::vec2(1.0f));
        q.radius = radius;  // a rounded image is cut round
        out.quads.push_back(q);
    }

    void text(Entity e, const TextLayoutInfo& info, const ComputedNode& cn, const Affine& m,
              glm::vec4 clip) {
        const glm::vec2 content = cn.box.min + glm::vec2(cn.border.x + cn.padding.x, cn.border.z + cn.padding.z);
        const auto* atlas = w.get_resource<GlyphAtlas>();
        if (atlas == nullptr || info.atlas_generation != atlas->generation()) return;
        const glm::vec2 inv{1.0f / static_cast<float>(atlas->width()), 1.0f / static_cast<float>(atlas->height())};
        auto glyphs = [&](glm::vec2 offset, glm::vec4 color) {
            for (const TextGlyph& g : info.glyphs) {
                auto q = quad(gfx::UiQuadKind::Glyph, m, content + g.min + offset, g.size, color, clip);
                q.uv_min = glm::vec2(g.slot.x, g.slot.y) * inv;
                q.uv_max = glm::vec2(g.slot.x + g.slot.width, g.slot.y + g.slot.height) * inv;
                out.quads.push_back(q);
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

glm::vec2 logical_to_ui(const World& world, glm::vec2 logical) {
    float scale = 1.0f;
    if (const auto* s = world.get_resource<UiScale>(); s && s->value > 0.0f && std::isfinite(s->value)) {
        scale = s->value;
    }
    return logical / scale;
}

void build_ui_draw_list(World& w) {
    gfx::UiDrawList list;
    if (auto* old = w.get_resource_untracked<gfx::UiDrawList>()) {
        list = std::move(*old);
        list.quads.clear();
    }
    const float s = ui_physical_scale(w);
    if (auto vp = ui_viewport(w)) {
        list.viewport = glm::uvec2(glm::max(glm::round(*vp * s), glm::vec2(0.0f)));
    }
    if (const auto* atlas = w.get_resource<GlyphAtlas>(); atlas && atlas->revision() != list.atlas_revision) {
        list.atlas_width = atlas->width();
        list.atlas_height = atlas->height();
        list.atlas_revision = atlas->revision();
        list.atlas_pixels = atlas->pixels();
    }
    Builder b{w, list, s, w.get_resource<UiTextureSizes>()};
    // A node's map is its nearest transformed ancestors' maps composed.
    std::vector<Entity> order = ui_stack(w);
    std::unordered_map<std::uint32_t, Affine> map_of;
    map_of.reserve(order.size());
    for (Entity e : order) {
        const ComputedNode* cn = w.get<ComputedNode>(e);
        if (cn == nullptr || !cn->laid_out || !node_shown(w, e)) continue;
        Affine m;
        if (const Parent* p = w.get<Parent>(e)) {
            if (auto it = map_of.find(p->entity.index); it != map_of.end()) m = it->second;
        }
        if (const UiTransform* tr = w.get<UiTransform>(e)) m = m.then(about_centre(*tr, cn->box));
        map_of[e.index] = m;
        b.node(e, *cn, m);
    }
    w.insert_resource(std::move(list));
}

}  // namespace whorl::ui
