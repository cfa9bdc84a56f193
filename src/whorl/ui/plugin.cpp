/*
 * Keeps each UI node's `ComputedNode` in step with the world. One system records texture sizes,
 * lays out the trees that changed, runs text layout and builds the draw list, in that order.
 * `update_ui_layout` finds the roots to redo, copies each tree into a `LayoutTree`, computes it
 * and writes back boxes, clips and clamped scroll offsets; the drawing order is renumbered only
 * when the tree's shape or an index changed. `UiLayoutState` holds the tick and the inputs of the
 * last run, against which the next run decides what is stale.
 */
#include "whorl/ui/plugin.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include <glm/common.hpp>

#include "whorl/assets.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/query.hpp"
#include "whorl/schedule.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/draw.hpp"
#include "whorl/ui/image.hpp"
#include "whorl/ui/interaction.hpp"
#include "whorl/ui/layout.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/text.hpp"

namespace whorl::ui {

namespace {

// What the layout step remembers between runs.
struct UiLayoutState {
    // While false, the first run lays out every tree whatever the fields below hold.
    bool ran = false;
    Tick last = 0;
    glm::vec2 viewport{0.0f};
    float physical_scale = 0.0f;
    std::uint64_t fonts_revision = 0;
};

// None also when the parent exists but is not a node, so a node hung under a plain entity is the
// root of its own layout tree.
std::optional<Entity> node_parent(const World& w, Entity e) {
    const Parent* p = w.get<Parent>(e);
    if (p == nullptr || !w.has<Node>(p->entity)) return std::nullopt;
    return p->entity;
}

template <class C>
void collect_changed(World& w, Tick since, std::vector<Entity>& out) {
    // An entity with several changed components is appended several times; `update_ui_layout`
    // drops the repeats when it gathers roots.
    query<Entity, Changed<C>>(w, since).for_each([&](Entity e) { out.push_back(e); });
}

// The sizes a text measured at, kept between layouts so that an unchanged
// text is not shaped again.
struct TextMeasureMemo {
    // The fields down to `fonts_revision` are the key: if one differs from the text's present
    // state, `measure_for` replaces the memo whole, entries included.
    std::string value;
    FontId font;
    float size = 0.0f;
    float scale = 0.0f;
    bool wrap = true;
    std::uint64_t fonts_revision = 0;
    struct Entry {
        // The wrap width the size was measured at; none means the text was not held to a width.
        std::optional<float> max_width;
        glm::vec2 size{0.0f};
    };
    // A ring of four: `next` is the slot written next and `count` stops at 4, so a fifth distinct
    // width overwrites the first entry.
    Entry entries[4];
    std::uint8_t count = 0, next = 0;
};

// Text wins over an image when an entity has both. An empty function means the box has no content
// size of its own, as for plain containers or for text while there is no `Fonts` resource.
MeasureFn measure_for(World& w, Entity e) {
    if (const Text* t = w.get<Text>(e)) {
        Fonts* fonts = w.get_resource_untracked<Fonts>();
        if (fonts == nullptr) return {};
        const TextFont* tf = w.get<TextFont>(e);
        const TextLayout* tl = w.get<TextLayout>(e);
        TextStyle st;
        st.font = text_font_id(*fonts, tf);
        st.size = tf ? tf->size : TextFont{}.size;
        st.scale = ui_physical_scale(w);
        const bool wrap = !tl || tl->linebreak == LineBreak::WordBoundary;
        TextMeasureMemo* memo = w.get_mut<TextMeasureMemo>(e);
        // This check runs each time the tree is rebuilt, before any measuring, so the lambda below
        // can trust the memo's key and look only at the width.
        if (memo == nullptr || memo->value != t->value || !(memo->font == st.font) || memo->size != st.size ||
            memo->scale != st.scale || memo->wrap != wrap || memo->fonts_revision != fonts->revision()) {
            w.insert(e, TextMeasureMemo{t->value, st.font, st.size, st.scale, wrap, fonts->revision(), {}, 0, 0});
        }
        // Two words of capture keep the function free of allocations; the
        // memo is looked up at each call, as inserting others may move it.
        World* world = &w;
        return [world, e](std::optional<float> width, std::optional<float>, std::optional<float> avail) {
            TextMeasureMemo* m = world->get_mut<TextMeasureMemo>(e);
            Fonts* f = world->get_resource_untracked<Fonts>();
            if (m == nullptr || f == nullptr) return glm::vec2(0.0f);
            // A fixed width comes before the available one. With no fixed width and 200 available,
            // wrapping text is shaped at 200; without wrapping the limit is none, and all widths
            // share one entry.
            std::optional<float> max_width = m->wrap ? (width ? width : avail) : std::nullopt;
            glm::vec2 size{0.0f};
            bool found = false;
            for (std::uint8_t i = 0; i < m->count; ++i) {
                // Exact comparison, where none matches only none; a width that differs in the last
                // bit is shaped again.
                if (m->entries[i].max_width == max_width) {
                    size = m->entries[i].size;
                    found = true;
                    break;
                }
            }
            if (!found) {
                TextStyle ts;
                ts.font = m->font;
                ts.size = m->size;
                ts.scale = m->scale;
                ts.max_width = max_width;
                size = shape_text_memo(*f, m->value, ts).size;
                m->entries[m->next] = {max_width, size};
                m->next = static_cast<std::uint8_t>((m->next + 1) % 4);
                m->count = std::min<std::uint8_t>(static_cast<std::uint8_t>(m->count + 1), 4);
            }
            // A held width is returned as given: text 90 wide in a box held to 120 reports 120,
            // with the height it has when wrapped at 120.
            return glm::vec2(width ? *width : size.x, size.y);
        };
    }
    if (const ImageNode* img = w.get<ImageNode>(e)) {
        // Captured by value, so a size recorded later is seen only by a new measure.
        // `update_ui_layout` sees to that by rebuilding every tree when `UiTextureSizes` changes.
        std::optional<glm::vec2> natural;
        if (const auto* sizes = w.get_resource<UiTextureSizes>()) natural = sizes->find(img->texture);
        return [natural](std::optional<float> width, std::optional<float> height, std::optional<float>) {
            return image_content_size(natural, width, height);
        };
    }
    return {};
}

// The subtree under `root` in depth-first order, parents before children;
// `laid_out` is false under a node that is out of layout.
void add_subtree(World& w, Entity root, LayoutTree& tree, std::vector<Entity>& entities,
                 std::vector<bool>& laid_out, std::vector<LayoutTree::Id>& parents) {
    // An explicit stack instead of recursion. The caller clears the tree and the three lists
    // together beforehand, as each node's tree id must equal its position in them.
    struct Step {
        Entity e;
        LayoutTree::Id parent;
        bool in;
    };
    thread_local std::vector<Step> stack;
    stack.clear();
    stack.push_back({root, LayoutTree::kNone, true});
    while (!stack.empty()) {
        Step s = stack.back();
        stack.pop_back();
        const Node* n = w.get<Node>(s.e);
        if (n == nullptr) continue;
        LayoutTree::Id id = tree.add(*n, s.parent, measure_for(w, s.e));
        entities.push_back(s.e);
        parents.push_back(s.parent);
        // Nodes out of layout are still added, so that `write_results` reaches them and marks them
        // as not laid out; the flag carries down to the whole subtree.
        bool in = s.in && n->in_layout;
        laid_out.push_back(in);
        if (const Children* c = w.get<Children>(s.e)) {
            // Pushed last to first, so that the first child is popped first and siblings enter the
            // tree in their own order.
            for (auto it = c->entities.rbegin(); it != c->entities.rend(); ++it) {
                if (w.has<Node>(*it)) stack.push_back({*it, id, in});
            }
        }
    }
}

// None means unclipped, so the other box is returned as it is. Boxes that do not meet give an
// empty box rather than a negative size: for 0..100 and 150..200, `lo` is 150 and `hi`, 100 at
// first, is raised to 150.
std::optional<UiBox> intersect(std::optional<UiBox> a, std::optional<UiBox> b) {
    if (!a) return b;
    if (!b) return a;
    glm::vec2 lo = glm::max(a->min, b->min);
    glm::vec2 hi = glm::max(glm::min(a->max(), b->max()), lo);
    return UiBox{lo, hi - lo};
}

// Writes global boxes, clips and scroll clamps for a laid-out tree.
void write_results(World& w, const LayoutTree& tree, const std::vector<Entity>& entities,
                   const std::vector<bool>& laid_out, const std::vector<LayoutTree::Id>& parents) {
    // What a node hands down to its children, stored at its own position so that they find it
    // through `parents`.
    struct Frame {
        glm::vec2 origin;  // the parent's border-box corner, after its scroll
        std::optional<UiBox> clip;
    };
    thread_local std::vector<Frame> frames;
    frames.resize(entities.size());
    for (std::size_t i = 0; i < entities.size(); ++i) {
        Entity e = entities[i];
        const LayoutResult& r = tree.box(static_cast<LayoutTree::Id>(i));
        const Node& n = *w.get<Node>(e);
        glm::vec2 origin{0.0f};
        std::optional<UiBox> clip;
        // Tree ids are positions in `entities`; parents come first.
        if (parents[i] != LayoutTree::kNone) {
            origin = frames[parents[i]].origin;
            clip = frames[parents[i]].clip;
        }
        ComputedNode cn;
        cn.box = UiBox{origin + r.position, r.size};
        cn.border = r.border;
        cn.padding = r.padding;
        cn.content_size = r.content_size;
        cn.clip = clip;
        cn.laid_out = laid_out[i];
        // The tree's result means nothing here, and when the root itself is out of layout nothing
        // was computed; the node gets an empty box at its parent's corner.
        if (!cn.laid_out) cn.box = UiBox{origin, glm::vec2(0.0f)};
        const ComputedNode* old = w.get<ComputedNode>(e);
        // Carried over so that the comparison at the end of the loop sees only layout changes;
        // `assign_stack_indices` is what changes the index.
        if (old != nullptr) cn.stack_index = old->stack_index;

        // What this node's children see: its scroll and its clip.
        glm::vec2 scroll{0.0f};
        const glm::vec2 content_box = glm::max(
            r.size - glm::vec2(r.border.x + r.border.y + r.padding.x + r.padding.y,
                               r.border.z + r.border.w + r.padding.z + r.padding.w),
            glm::vec2(0.0f));
        if (const ScrollPosition* sp = w.get<ScrollPosition>(e)) {
            // Content 500 high in a content box of 300 can scroll by 200 at most, so a stored
            // offset of 250 becomes 200. An axis that does not scroll allows only 0.
            glm::vec2 max_off = glm::max(r.content_size - content_box, glm::vec2(0.0f));
            if (n.overflow.x != OverflowAxis::Scroll) max_off.x = 0.0f;
            if (n.overflow.y != OverflowAxis::Scroll) max_off.y = 0.0f;
            glm::vec2 off = sp->offset;
            // Must come before the clamp, which would not reliably turn NaN into a number.
            if (!std::isfinite(off.x)) off.x = 0.0f;
            if (!std::isfinite(off.y)) off.y = 0.0f;
            off = glm::clamp(off, glm::vec2(0.0f), max_off);
            // The clamped value is written back only when it differs, so a scroll position already
            // in range is not marked as changed.
            if (off != sp->offset) w.get_mut<ScrollPosition>(e)->offset = off;
            scroll = off;
        }
        // A node's own clip is its padding box and applies to its children only; `cn.clip` above
        // holds just the ancestors' clips, so the node's border stays visible.
        std::optional<UiBox> own;
        if (n.overflow.x != OverflowAxis::Visible || n.overflow.y != OverflowAxis::Visible) {
            // Clipping one axis still needs a whole rectangle: the visible axis runs from -1e9 to
            // 1e9, which leaves the ancestors' limits on it as they are.
            const float big = 1e9f;
            UiBox pad{cn.box.min + glm::vec2(r.border.x, r.border.z),
                      glm::max(r.size - glm::vec2(r.border.x + r.border.y, r.border.z + r.border.w),
                               glm::vec2(0.0f))};
            if (n.overflow.x == OverflowAxis::Visible) {
                pad.min.x = -big;
                pad.size.x = 2 * big;
            }
            if (n.overflow.y == OverflowAxis::Visible) {
                pad.min.y = -big;
                pad.size.y = 2 * big;
            }
            own = pad;
        }
        // Scrolling moves the children's origin up and left, while the clip stays where the node
        // is.
        frames[i] = Frame{cn.box.min - scroll, intersect(clip, own)};

        if (old != nullptr) {
            // Compared first, so that an unchanged node is not opened for writing and does not
            // count as changed.
            if (!(*old == cn)) *w.get_mut<ComputedNode>(e) = cn;
        } else {
            w.insert(e, cn);
        }
    }
}

// Numbers the nodes from 0 in drawing order. Nodes without a `ComputedNode` still use up a number,
// and an index that is already right is not written.
void assign_stack_indices(World& w) {
    std::vector<Entity> order = ui_stack(w);
    std::uint32_t i = 0;
    for (Entity e : order) {
        const ComputedNode* cn = w.get<ComputedNode>(e);
        if (cn != nullptr && cn->stack_index != i) w.get_mut<ComputedNode>(e)->stack_index = i;
        ++i;
    }
}

// How far the texture events have been read into `UiTextureSizes`.
struct UiTextureSizeCursor {
    std::uint64_t at = 0;
};

// An image node names an asset server texture by its index: its natural size
// is the texture's, recorded when the texture is added, changed or removed.
void record_texture_sizes(World& w) {
    const auto* events = w.get_resource<Events<AssetEvent<Texture>>>();
    const auto* textures = w.get_resource<Assets<Texture>>();
    if (events == nullptr || textures == nullptr) return;
    std::vector<AssetId<Texture>> touched;
    events->read_from(w.resource_mut<UiTextureSizeCursor>().at,
                      [&](const AssetEvent<Texture>& e) { touched.push_back(e.id); });
    // Leaves before `resource_mut` marks the sizes as changed; otherwise `update_ui_layout` would
    // lay out every tree on each run.
    if (touched.empty()) return;
    auto& sizes = w.resource_mut<UiTextureSizes>().sizes;
    for (AssetId<Texture> id : touched) {
        // The event's kind does not matter, only what the texture is now: one that was added and
        // then removed since the last read has its size erased.
        const Texture* t = textures->get(id);
        if (t != nullptr && t->width > 0 && t->height > 0) {
            sizes[UiTexture{id.index}] = glm::vec2(static_cast<float>(t->width), static_cast<float>(t->height));
        } else {
            sizes.erase(UiTexture{id.index});
        }
    }
}

// Sizes come first so that a texture recorded in this run already counts in this run's layout.
void layout_system(World& w) {
    record_texture_sizes(w);
    update_ui_layout(w);
    update_text_layout(w);
    build_ui_draw_list(w);
}

}  // namespace

// The open window's physical size is preferred to the configured resolution. For example,
// 2560x1440 at factor 2 is 1280x720 logical, and a `UiScale` of 1.25 makes it 1024x576 UI pixels.
// None without a primary window.
std::optional<glm::vec2> ui_viewport(const World& world) {
    const auto* pw = world.get_resource<gfx::PrimaryWindow>();
    if (pw == nullptr) return std::nullopt;
    const auto& res = pw->settings.resolution;
    glm::vec2 logical{static_cast<float>(res.width), static_cast<float>(res.height)};
    float factor = res.effective_scale_factor();
    if (pw->open && pw->physical_width > 0 && factor > 0.0f) {
        logical = glm::vec2(static_cast<float>(pw->physical_width),
                            static_cast<float>(pw->physical_height)) / factor;
    }
    float scale = 1.0f;
    if (const auto* s = world.get_resource<UiScale>()) scale = s->value;
    // Written as a negated comparison so that NaN also falls back to 1, as zero, negative and
    // infinite scales do.
    if (!(scale > 0.0f) || !std::isfinite(scale)) scale = 1.0f;
    return logical / scale;
}

// The nearest entity with a say decides: `Visible` shows a node even under a hidden parent, and
// other values pass the question up. The walk also goes through parents that are not nodes;
// reaching the top means shown.
bool node_shown(const World& w, Entity e) {
    std::optional<Entity> at = e;
    for (std::size_t guard = 0; at && guard < 100000; ++guard) {
        // A propagated result speaks for the whole path above.
        if (const InheritedVisibility* iv = w.get<InheritedVisibility>(*at)) return iv->visible;
        if (const Visibility* v = w.get<Visibility>(*at)) {
            if (*v == Visibility::Hidden) return false;
            if (*v == Visibility::Visible) return true;
        }
        const Parent* p = w.get<Parent>(*at);
        at = p ? std::optional<Entity>(p->entity) : std::nullopt;
    }
    return true;
}

// Every root node starts a context, and so does every node with a `GlobalZIndex`, however deep it
// sits. Contexts without an index count as 0, and the stable sort keeps equal ones in query order.
std::vector<Entity> ui_contexts(World& w) {
    struct Context {
        int global;
        Entity root;
    };
    std::vector<Context> contexts;
    query<Entity, With<Node>>(w).for_each([&](Entity e) {
        const GlobalZIndex* g = w.get<GlobalZIndex>(e);
        if (g != nullptr || !node_parent(w, e)) contexts.push_back({g ? g->value : 0, e});
    });
    std::stable_sort(contexts.begin(), contexts.end(),
                     [](const Context& a, const Context& b) { return a.global < b.global; });
    std::vector<Entity> out;
    out.reserve(contexts.size());
    for (const Context& c : contexts) out.push_back(c.root);
    return out;
}

// Climbs by the same rule that `ui_contexts` uses to start a context, so the result is one of its
// roots.
Entity ui_context_of(const World& w, Entity e) {
    for (std::size_t guard = 0; guard < 100000; ++guard) {
        if (w.has<GlobalZIndex>(e)) return e;
        auto p = node_parent(w, e);
        if (!p) return e;
        e = *p;
    }
    return e;
}

// Appends the context's nodes from bottom to top, each parent before its children. `out` is not
// cleared, which lets `ui_stack` join all contexts into one list.
void ui_context_members(World& w, Entity root, std::vector<Entity>& out) {
    std::vector<Entity> stack{root};
    std::vector<std::pair<int, Entity>> kids;
    while (!stack.empty()) {
        Entity e = stack.back();
        stack.pop_back();
        out.push_back(e);
        const Children* ch = w.get<Children>(e);
        if (ch == nullptr) continue;
        kids.clear();
        bool ordered = false;
        for (Entity k : ch->entities) {
            // A child with a `GlobalZIndex` is left out with its subtree, since it heads a context
            // of its own and would otherwise be listed twice.
            if (!w.has<Node>(k) || w.has<GlobalZIndex>(k)) continue;
            const ZIndex* z = w.get<ZIndex>(k);
            ordered = ordered || z != nullptr;
            kids.emplace_back(z ? z->value : 0, k);
        }
        // Children without a `ZIndex` count as 0: values 1, none and -1 come out as -1, none, 1.
        // When no child has one, the list is already in order.
        if (ordered) {
            std::stable_sort(kids.begin(), kids.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(it->second);
    }
}

std::vector<Entity> ui_stack(World& w) {
    std::vector<Entity> out;
    for (Entity c : ui_contexts(w)) ui_context_members(w, c, out);
    return out;
}

void update_ui_layout(World& w) {
    auto& state = w.init_resource<UiLayoutState>();
    const Tick since = state.last;
    // Without a window the layout still runs, against a viewport of zero size.
    const glm::vec2 viewport = ui_viewport(w).value_or(glm::vec2(0.0f));
    const float physical_scale = ui_physical_scale(w);
    const auto* fonts = w.get_resource<Fonts>();
    const std::uint64_t fonts_revision = fonts ? fonts->revision() : 0;
    // These inputs can affect any tree, so a change in one of them lays out every root instead of
    // searching for changed nodes.
    const bool all = !state.ran || viewport != state.viewport || physical_scale != state.physical_scale ||
                     fonts_revision != state.fonts_revision ||
                     w.resource_ticks<UiTextureSizes>().second > since;

    // A removal lays out again only the tree it was in, found through the
    // entity when it lives on. A despawned node needs nothing of its own: its
    // parent's child list changed, and its children lost their parent.
    std::vector<Entity> touched;
    bool removals = false;
    // Each removal asks for a new drawing order; `lays_out` says whether the entity's tree must be
    // laid out too.
    auto note_removals = [&](const auto& list, bool lays_out) {
        for (const auto& r : list) {
            if (r.tick <= since) continue;
            removals = true;
            if (lays_out && w.is_alive(r.entity)) touched.push_back(r.entity);
        }
    };
    note_removals(w.removed<Node>(), true);
    note_removals(w.removed<Children>(), true);
    note_removals(w.removed<Parent>(), true);
    // Indices only order the drawing.
    note_removals(w.removed<ZIndex>(), false);
    note_removals(w.removed<GlobalZIndex>(), false);

    // Drawing order changes only with the tree's shape or its indices, not
    // with the viewport or the scale.
    bool restack = !state.ran || removals || !query<Entity, Added<Node>>(w, since).empty();
    std::vector<Entity> roots;
    if (all) {
        query<Entity, With<Node>>(w).for_each([&](Entity e) {
            if (!node_parent(w, e)) roots.push_back(e);
        });
    } else {
        std::vector<Entity> changed;
        collect_changed<Node>(w, since, changed);
        collect_changed<ImageNode>(w, since, changed);
        collect_changed<Text>(w, since, changed);
        collect_changed<TextFont>(w, since, changed);
        collect_changed<TextLayout>(w, since, changed);
        collect_changed<Children>(w, since, changed);
        collect_changed<Parent>(w, since, changed);
        collect_changed<ScrollPosition>(w, since, changed);
        collect_changed<ZIndex>(w, since, changed);
        collect_changed<GlobalZIndex>(w, since, changed);
        restack = restack || !query<Entity, Changed<Children>>(w, since).empty() ||
                  !query<Entity, Changed<Parent>>(w, since).empty() ||
                  !query<Entity, Changed<ZIndex>>(w, since).empty() ||
                  !query<Entity, Changed<GlobalZIndex>>(w, since).empty();
        for (Entity e : touched) {
            if (w.has<Node>(e)) {
                changed.push_back(e);
                continue;
            }
            // No longer a node: the tree above it lost a box, and its node
            // children are roots now.
            if (const Parent* p = w.get<Parent>(e)) changed.push_back(p->entity);
            if (const Children* c = w.get<Children>(e)) {
                // May add entities that are dead or not nodes; the loop below skips them.
                for (Entity k : c->entities) changed.push_back(k);
            }
        }
        // Many changed nodes share a tree (a redrawn screen is all new): the
        // walk up stops at the first node whose root this pass already knows.
        thread_local std::unordered_map<std::uint32_t, Entity> root_known;
        thread_local std::vector<Entity> path;
        root_known.clear();
        // Roots already queued, so that a tree with many changed nodes is laid out once.
        std::set<std::uint32_t> have;
        for (Entity e : changed) {
            if (!w.is_alive(e) || !w.has<Node>(e)) continue;
            path.clear();
            Entity at = e;
            std::optional<Entity> r;
            for (std::size_t guard = 0; guard < 100000; ++guard) {
                // If A is the root of B and B the parent of C, handling C first records A for all
                // three; a later change in B then ends at its first lookup.
                if (auto it = root_known.find(at.index); it != root_known.end()) {
                    r = it->second;
                    break;
                }
                path.push_back(at);
                auto p = node_parent(w, at);
                if (!p) {
                    r = at;
                    break;
                }
                at = *p;
            }
            // Reached only when the walk used up its step limit; the last entity reached then
            // stands in as the root.
            if (!r) r = at;
            for (Entity on : path) root_known.emplace(on.index, *r);
            if (have.insert(r->index).second) roots.push_back(*r);
        }
    }

    if (!roots.empty()) {
        // Kept from frame to frame (per thread) so that refilling it costs no allocation.
        thread_local LayoutTree tree;
        thread_local std::vector<Entity> entities;
        thread_local std::vector<bool> laid_out;
        thread_local std::vector<LayoutTree::Id> parents;
        for (Entity root : roots) {
            tree.clear();
            entities.clear();
            laid_out.clear();
            parents.clear();
            add_subtree(w, root, tree, entities, laid_out, parents);
            // `laid_out[0]` is the root's own flag, and exists because only nodes are queued as
            // roots. A root out of layout skips the computation, but its results are still
            // written.
            if (laid_out[0]) tree.compute(0, viewport);
            write_results(w, tree, entities, laid_out, parents);
        }
    }
    // Must follow `write_results`, which gives new nodes the `ComputedNode` that the index is
    // stored in.
    if (restack) assign_stack_indices(w);
    auto& st = w.resource_mut<UiLayoutState>();
    st.ran = true;
    st.viewport = viewport;
    st.physical_scale = physical_scale;
    st.fonts_revision = fonts_revision;
    // Taken after all of this pass's writes, so that its own clamped scroll offsets do not set off
    // another layout on the next run.
    st.last = w.change_tick();
    // Writes made after this point, even outside any system, are newer.
    w.increment_change_tick();
}

void UiPlugin::build(App& app) {
    app.add_plugins(gfx::InputPlugin{});
    // The layout system takes the texture sizes and their cursor as present, so they are made
    // here; `UiLayoutState` is made by `update_ui_layout` on its first run.
    app.init_resource<UiScale>();
    app.init_resource<UiTextureSizes>();
    app.init_resource<UiTextureSizeCursor>();
    app.init_resource<Fonts>();
    app.init_resource<GlyphAtlas>();
    app.add_systems(PreFrame, sys<&update_ui_interaction>());
    // The draw list reads propagated visibility: built before it, a node shown
    // or hidden this frame would change on screen a frame late.
    app.add_systems(PostFrame, sys<&layout_system>().after(VisibilityPropagate));
}

}  // namespace whorl::ui
