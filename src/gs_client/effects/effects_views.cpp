// Summon lines between totems and their summons, the developer's effect
// preview and the prewarm of the effect pipelines.
#include <cmath>
#include <cstdlib>

#include <glm/geometric.hpp>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/skill_vfx.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_sim/combat/summon.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/gfx/renderer.hpp"
#include "whorl/log.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/system.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

constexpr whorl::Logger log{"gs_client::effects"};

// Turns the sim's z-up centimetres into the view's y-up metres by swapping y and z and scaling.
// For example (100, 200, 300) becomes (1, 3, 2).
glm::vec3 to_view(glm::vec3 p) { return glm::vec3(p.x, p.z, p.y) * 0.01f; }

// Folds ASCII letters only; other bytes pass through unchanged, so the result does not depend on
// the locale.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Plain, case-sensitive substring search, so callers that want to ignore case pass the name
// through lower() first. An empty word list gives false.
bool has_any(std::string_view s, std::initializer_list<std::string_view> words) {
    for (auto w : words)
        if (s.find(w) != std::string_view::npos) return true;
    return false;
}

}  // namespace

// ---- summon lines

std::optional<SummonLineEnds> summon_line_ends(const whorl::World& world, gs_sim::SimId summoned) {
    // Walks from the summoned creature's id to its entity, then through Summoned::owner to the
    // summoner. A failed step gives nullopt, which effects_summon_lines reads as "no line here":
    // it removes an existing line and does not start a new one.
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    if (index == nullptr) return std::nullopt;
    auto e = index->get(summoned);
    if (!e || !world.is_alive(*e)) return std::nullopt;
    const auto* s = world.get<gs_sim::Summoned>(*e);
    const auto* pos = world.get<whorl::physics::Position>(*e);
    if (s == nullptr || pos == nullptr) return std::nullopt;
    auto o = index->get(s->owner);
    if (!o || !world.is_alive(*o)) return std::nullopt;
    const auto* kit = world.get<gs_sim::MonsterKit>(*o);
    const auto* opos = world.get<whorl::physics::Position>(*o);
    // The owner counts as a totem by the prefix of its kit name, case included. Creatures summoned
    // by other monsters get no line.
    if (kit == nullptr || opos == nullptr || !kit->name.starts_with("Totem")) return std::nullopt;
    // The line runs from the totem to its summon, both already in view metres.
    return SummonLineEnds{to_view(opos->value), to_view(pos->value)};
}

// Works in two passes: first the existing lines are moved to their new ends or removed, then
// summoned creatures without a line get one. The ids noted in `seen` during the first pass keep
// the second from spawning duplicates.
void effects_summon_lines(whorl::World& world) {
    // The lines are copied out first because the loop below despawns entities directly in the
    // world, which must not happen while a query is walking it.
    std::vector<std::pair<whorl::Entity, gs_sim::SimId>> lines;
    whorl::query<whorl::Entity, const SummonLine&, const Beam&, const whorl::Transform&>(world).for_each(
        [&](whorl::Entity e, const SummonLine& l, const Beam&, const whorl::Transform&) { lines.emplace_back(e, l.summoned); });
    std::vector<gs_sim::SimId> seen;
    for (const auto& [e, id] : lines) {
        if (auto ends = summon_line_ends(world, id)) {
            // The pointers are used unchecked because the query above matched only entities that
            // have both a Transform and a Beam.
            world.get_mut<whorl::Transform>(e)->translation = ends->start;
            world.get_mut<Beam>(e)->end = ends->end;
            seen.push_back(id);
        } else {
            world.despawn_recursive(e);
        }
    }
    // The library is needed just for new lines, so existing ones have already been moved or
    // removed when it is missing.
    const auto* library = world.get_resource<EffectLibrary>();
    if (library == nullptr) return;
    std::vector<gs_sim::SimId> summoned;
    whorl::query<const gs_sim::SimId&, const gs_sim::Summoned&>(world).for_each(
        [&](const gs_sim::SimId& id, const gs_sim::Summoned&) { summoned.push_back(id); });
    whorl::CommandBuffer cmd(world);
    for (const auto id : summoned) {
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        auto ends = summon_line_ends(world, id);
        if (!ends) continue;
        auto e = effects_spawn_named(cmd, *library, "totem_summon_line", ends->start, glm::quat(1, 0, 0, 0), std::nullopt, 1.0f);
        if (!e) continue;
        log.info("summon line: to SimId({}), {:.1f} m", id.value, glm::length(ends->start - ends->end));
        // SummonLine and Beam are what the first pass queries for, so once the buffer is applied
        // the next call takes over moving this line.
        cmd.insert(*e, SummonLine{id}, Beam{ends->end, 0.0f}, LevelScoped{});
    }
    cmd.apply(world);
}

void summon_lines(whorl::World& world) { effects_summon_lines(world); }

// ---- the preview

float effects_preview_height_cm(std::string_view name) {
    // Height above the floor in centimetres, chosen by words in the lowercased name:
    // "thief_opendoor_cast" contains "cast" and is shown at 112, while "thief_wakeup" matches
    // nothing and sits at 2.
    return has_any(lower(name), {"hit_", "cast", "bullet", "spell", "missile", "projectile"}) ? 112.0f : 2.0f;
}

// Runs repeatedly and keeps its progress in ShowEffectState: `held` is a looping effect that stays
// up, `next` the earliest time for another spawn. Without a requested key it does nothing.
void effects_show_effect(whorl::World& world) {
    const auto* show = world.get_resource<ShowEffect>();
    if (show == nullptr || !show->key) return;
    const std::string& name = *show->key;
    auto& st = world.get_resource_mut<ShowEffectState>() ? world.resource_mut<ShowEffectState>()
                                                         : world.init_resource<ShowEffectState>();
    const auto* library = world.get_resource<EffectLibrary>();
    const auto* list = library != nullptr ? library->find(name) : nullptr;
    if (list == nullptr) {
        // `next` also serves as the "already reported" mark. Setting it to infinity logs an
        // unknown name once instead of on every call.
        if (st.next == 0.0f) {
            log.error("--effect {}: no such effect in _data/recovered/effects/effects.json", name);
            st.next = std::numeric_limits<float>::infinity();
        }
        return;
    }
    const auto* time = world.get_resource<whorl::Time>();
    const float t = time != nullptr ? time->elapsed_secs() : 0.0f;
    const auto* look = world.get_resource<LookAngles>();
    const float a = look != nullptr ? look->yaw : 0.0f;
    const float ca = std::cos(a), sa = std::sin(a);
    const std::string lc = lower(name);
    const float h = effects_preview_height_cm(name);
    // The spot is worked out in centimetres: 300 along the look yaw and 80 sideways from the fixed
    // point (-650, -400). At yaw 0, x = 300 - 650 = -350 and z = -400 + 80 = -320, which is -3.5 m
    // and -3.2 m.
    const float x = 300.0f * ca - 650.0f - 80.0f * sa;
    const float z = 300.0f * sa - 400.0f + 80.0f * ca;
    // Trails and missiles need motion to show anything of their shape, so a held one swings
    // sideways around its spot. With n between -1.5 and 1.5 the swing reaches 2.25 m to either
    // side.
    if (has_any(lc, {"trail", "missile", "projectile", "bullet"})) {
        if (st.held) {
            if (auto* tr = world.is_alive(*st.held) ? world.get_mut<whorl::Transform>(*st.held) : nullptr) {
                const float n = 1.5f * std::sin(2.0f * t);
                tr->translation = glm::vec3((x - 150.0f * sa * n) * 0.01f, h * 0.01f, (z + 150.0f * ca * n) * 0.01f);
            }
            return;
        }
    } else if (st.held) {
        return;
    }
    // Effects that are not held are spawned again no sooner than half a second after the previous
    // one.
    if (t < st.next) return;
    glm::quat rot;
    // These directions are in the sim's z-up axes, unlike the position, which is already in view
    // order. Hits turn their x axis back along the look yaw; bullets turn their z axis, and the
    // others their x axis, sideways along the swing.
    if (name.starts_with("hit_")) {
        rot = effects_shortest_arc(glm::vec3(1, 0, 0), glm::vec3(-ca, -sa, 0));
    } else if (lc.find("bullet") != std::string::npos) {
        rot = effects_shortest_arc(glm::vec3(0, 0, 1), glm::vec3(-sa, ca, 0));
    } else {
        rot = effects_shortest_arc(glm::vec3(1, 0, 0), glm::vec3(-sa, ca, 0));
    }
    whorl::CommandBuffer cmd(world);
    auto e = effects_spawn_named(cmd, *library, name, glm::vec3(x, h, z) * 0.01f, rot, std::nullopt, 1.0f);
    // One looping emitter is enough to make the whole effect last, so it is held instead of being
    // spawned again. Names containing "hit" are exempt and keep repeating.
    const bool loops = std::any_of(list->begin(), list->end(), [](const EmitterDef& d) { return d.loops; });
    if (e && loops && name.find("hit") == std::string::npos) st.held = e;
    st.next = t + 0.5f;
    cmd.apply(world);
}

void show_effect_view(whorl::World& world) { effects_show_effect(world); }

// ---- the prewarm

std::vector<std::pair<std::uint32_t, bool>> effects_prewarm_pairs(const FxMaterialDefs& defs) {
    // Collects the distinct pairs of permutation and lit flag, in the order of first appearance.
    // Formulas with (5, false), (5, true) and (5, false) give two pairs. Blend is left out because
    // it does not change the shader text: fx_shader_defines looks at these two values alone.
    std::vector<std::pair<std::uint32_t, bool>> out;
    for (const auto& [path, f] : defs.formulas) {
        const std::pair p(f.perm, f.lit);
        if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    }
    return out;
}

namespace {

// Copies the renderer's count of programs still to compile into the shared counter.
// effects_prewarm reads it to hold back new draws, and effect_prewarm_progress to know when the
// work is over.
void count_backlog(whorl::World& world) {
    const auto* counter = world.get_resource<FxPrewarmCounter>();
    const auto* stats = world.get_resource<whorl::gfx::RenderStats>();
    if (counter != nullptr && stats != nullptr) counter->value->store(stats->program_backlog);
}

}  // namespace

void effects_prewarm_counter_setup(whorl::App& app) {
    // The renderer draws in this world: its backlog is read after each frame.
    app.insert_resource(FxPrewarmCounter{});
    app.add_systems(whorl::PostFrame, whorl::sys<&count_backlog>());
}

// Gets effect programs compiled ahead of their first real use by spawning draws of an empty mesh
// with the real materials, a few at a time. The pending pairs and the countdown live in
// FxPrewarmQueue, so the work spreads over many calls.
void effects_prewarm(whorl::World& world) {
    const auto* real = world.get_resource<whorl::RealTime>();
    const float dt = real != nullptr ? real->time.delta_secs() : 0.0f;
    std::vector<whorl::Entity> old;
    whorl::query<whorl::Entity, FxPrewarm&>(world).for_each([&](whorl::Entity e, FxPrewarm& p) {
        // The draws are temporary: each is despawned once it is 30 s old. This runs before the
        // early returns below, so cleanup goes on after the queue has emptied.
        p.age += dt;
        if (p.age >= 30.0f) old.push_back(e);
    });
    for (auto e : old) world.despawn(e);
    const auto* defs = world.get_resource<FxMaterialDefs>();
    if (defs == nullptr) return;
    auto& q = world.get_resource_mut<FxPrewarmQueue>() ? world.resource_mut<FxPrewarmQueue>()
                                                       : world.init_resource<FxPrewarmQueue>();
    if (!q.planned) {
        // Marked as planned before the environment check, so GS_NO_PREWARM leaves the queue empty
        // for good and later calls stop at the empty test.
        q.planned = true;
        if (std::getenv("GS_NO_PREWARM") != nullptr) return;
        q.pending = effects_prewarm_pairs(*defs);
        q.total = q.pending.size();
        log.info("effect pipelines: {} to prewarm, {} every {} s", q.total, 2, 0.25);
    }
    if (q.pending.empty()) return;
    const auto* screen = world.get_resource<whorl::State<Screen>>();
    const bool playing = screen != nullptr && (screen->current == Screen::Run || screen->current == Screen::TestRoom ||
                                               screen->current == Screen::MapView);
    const auto [loaded, total] = model_bodies_loaded(world);
    if (!playing || loaded < total) {
        // Outside play, or while models are loading, the countdown is held at 3 s or more. The
        // first draws therefore start about 3 s after both conditions are met.
        q.wait = std::max(q.wait, 3.0f);
        return;
    }
    q.wait -= dt;
    if (q.wait > 0.0f) return;
    // When more than two programs are waiting, the call gives up without resetting `wait`, so the
    // next call checks again at once instead of after another 0.25 s.
    if (const auto* c = world.get_resource<FxPrewarmCounter>(); c != nullptr && c->value->load() > 2) return;
    q.wait = 0.25f;
    auto* meshes = world.get_resource_mut<whorl::Assets<whorl::gfx::Mesh>>();
    auto* store = world.get_resource_mut<whorl::Assets<whorl::gfx::CustomMaterial>>();
    auto* shaders = world.get_resource_mut<FxShaders>();
    // One mesh built from no particles is shared by the prewarm draws: it gives the renderer
    // something to draw with, yet shows nothing.
    if (meshes != nullptr && q.empty_mesh.is_null()) q.empty_mesh = meshes->add(effects_build_particle_mesh({}));
    auto* server = world.get_resource_mut<whorl::AssetServer>();
    const auto root = gs_sim::process_asset_root();
    whorl::CommandBuffer cmd(world);
    // At most two pairs per batch, so five pairs take three batches. A pair is popped before its
    // resources are checked, so one that cannot be prepared is dropped, not tried again.
    for (int k = 0; k < 2 && !q.pending.empty(); ++k) {
        const auto pair = q.pending.back();
        q.pending.pop_back();
        const FxFormula* def = nullptr;
        for (const auto& [path, f] : defs->formulas)
            if (f.perm == pair.first && f.lit == pair.second) {
                def = &f;
                break;
            }
        if (def == nullptr || store == nullptr || shaders == nullptr) continue;
        std::vector<std::optional<whorl::Handle<whorl::Texture>>> slots;
        for (const auto& t : def->textures) slots.push_back(assets_load_image_if_exists(server, root, t));
        FxMaterial m = fx_debug_mode(static_cast<std::uint8_t>(def->blend), def->perm, 0, slots);
        // Set before fx_material_custom, which includes `lit` in the key that picks the program.
        m.lit = def->lit;
        auto h = store->add(fx_material_custom(*shaders, m));
        // Culling is off so that the draw reaches the renderer wherever the camera looks; an
        // FxPrewarm component lets the ageing pass find it later.
        cmd.spawn(whorl::Transform{}, whorl::GlobalTransform{}, whorl::Visibility::Inherited, whorl::InheritedVisibility{},
                  whorl::gfx::Mesh3d{q.empty_mesh}, whorl::gfx::MeshCustomMaterial{h}, whorl::gfx::NoFrustumCulling{},
                  whorl::gfx::ShadowCasting::Off, FxPrewarm{});
    }
    if (q.pending.empty()) log.info("effect pipelines: all {} prewarm draws started", q.total);
    cmd.apply(world);
}

void effect_prewarm(whorl::World& world) { effects_prewarm(world); }

std::optional<std::pair<std::size_t, std::size_t>> effect_prewarm_progress(whorl::World& world) {
    const auto* q = world.get_resource<FxPrewarmQueue>();
    if (q == nullptr || q->total == 0) return std::nullopt;
    // Not begun (the prewarm waits for the models and a quiet moment): no
    // effect is being prepared, and a "0 / n" note would only say so.
    if (q->pending.size() == q->total) return std::nullopt;
    // Finished once every draw has started and the renderer has no program
    // left to compile: the note goes.
    const auto* backlog = world.get_resource<FxPrewarmCounter>();
    if (q->pending.empty() && (backlog == nullptr || backlog->value->load() == 0)) return std::nullopt;
    // Counts started draws against the total: with 10 planned and 7 pending this is (3, 10). It
    // stays at (10, 10) while the renderer is still compiling.
    return std::pair(q->total - q->pending.size(), q->total);
}

}  // namespace gs_client
