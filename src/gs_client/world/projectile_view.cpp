/*
 * Dresses the weapons that hover before the camera and those in flight. One pass reads the local
 * player's charge, then bobs, removes or adds the swords parented to the camera so that their
 * slots run from 0 up to the charge level. The other pass matches actor views to living simulation
 * projectiles, turns those it recognises anew each frame from the clock or their velocity, and
 * swaps the plain mesh for a model once, leaving a marker so later frames only turn it. Both
 * passes queue their spawns, inserts and removals in a command buffer applied at the end, while
 * transforms are written at once.
 */
#include "gs_client/world/projectile_view.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/views/throwables_view.hpp"
#include "gs_client/world/props_view.hpp"
#include "gs_client/world/view_math.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/items/throwable_specs.hpp"
#include "gs_sim/maps/run.hpp"
#include "gs_sim/skills/class_skills.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace gs_client {

namespace {

namespace gfx = whorl::gfx;
using whorl::Transform;
using whorl::Visibility;

constexpr float kTau = 6.2831853f;

// Without a virtual clock the time stays 0, so bobbing and spinning simply stand still.
float engine_seconds(const whorl::World& world) {
    const auto* v = world.get_resource<whorl::VirtualTime>();
    return v ? v->time.elapsed_secs() : 0.0f;
}

// Two checks are needed: the index may not know the id, and an entity it does name may already be
// gone from the world.
std::optional<whorl::Entity> live(const whorl::World& world, gs_sim::SimId id) {
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    if (!index) return std::nullopt;
    auto e = gs_sim::sim_index_get(*index, id);
    if (e && !world.is_alive(*e)) return std::nullopt;
    return e;
}

// The item the owner wears in a slot of the data enum, or none.
std::optional<std::int32_t> worn_item(const whorl::World& world, gs_sim::SimId owner, std::int32_t slot) {
    const auto e = live(world, owner);
    const auto* inv = e ? world.get<gs_sim::Inventory>(*e) : nullptr;
    if (!inv) return std::nullopt;
    for (const auto& [part, item] : inv->worn)
        if (part.number() == slot) return item.item.item_id;
    return std::nullopt;
}

// The first row with the id wins; an item with no row gives none, and the caller then keeps the
// plain mesh.
std::optional<std::string> table_model(std::int32_t item) {
    for (const auto& row : weapon_model_table())
        if (row.id == item) return row.path;
    return std::nullopt;
}

// Spawned at the origin without rotation and then parented, so the effect sits on the parent's own
// origin and moves with it. With no library loaded nothing is spawned.
void child_effect(whorl::CommandBuffer& buffer, const EffectLibrary* library, std::string_view name,
                  whorl::Entity parent) {
    if (!library) return;
    if (auto e = effects_spawn_named(buffer, *library, name, glm::vec3(0.0f), glm::quat(1, 0, 0, 0), std::nullopt, 1.0f))
        buffer.set_parent(*e, parent);
}

// The child's identity transform lets the model take its whole pose and scale from the parent,
// which the update passes steer.
void model_child(whorl::Commands& cmd, whorl::AssetServer& server, const std::string& path, whorl::Entity parent) {
    cmd.spawn(Transform{}, Visibility::Inherited, gfx::SceneInstance{server.load<gfx::Scene>(path + "#Scene0")})
        .set_parent(parent);
}

}  // namespace

// Places are relative to the camera, with -Z ahead: even slots lie to the right and odd ones to
// the left, the second pair further out and slightly lower. Any slot from 4 up shares the last
// place, so the lookup never leaves the array.
glm::vec3 projectile_view_slot(std::uint8_t slot) {
    static constexpr std::array<glm::vec3, 4> kSlots = {glm::vec3(0.42f, -0.32f, -0.85f), glm::vec3(-0.42f, -0.32f, -0.85f),
                                                       glm::vec3(0.72f, -0.38f, -0.95f), glm::vec3(-0.72f, -0.38f, -0.95f)};
    return kSlots[slot < 4 ? slot : 3];
}

std::optional<std::string_view> projectile_view_trail(std::string_view kind) {
    if (kind == "Torch") return "sys:PS_Torch_Fire_FX_01";
    if (kind == "SmokePotion") return "flask_smoke_trail";
    if (kind == "EarthPotion") return "flask_earth_trail";
    if (kind == "BurningPotion") return "flask_fire_trail";
    if (kind == "ThunderPotion") return "flask_thunder_trail";
    return std::nullopt;
}

// The simulation has Z up and counts in cm, the view has Y up, hence the swapped components and
// the 0.01. A velocity of (0, 0, 100) becomes (0, 1, 0), so the model's +X ends up pointing
// straight up. A standing projectile has no direction and falls back to +X, which leaves the model
// unturned.
glm::quat projectile_view_flight_rotation(glm::vec3 v) {
    glm::vec3 d = view_normalized_or_zero(glm::vec3(v.x, v.z, v.y) * 0.01f);
    if (d == glm::vec3(0.0f)) d = {1.0f, 0.0f, 0.0f};
    return view_shortest_arc({1.0f, 0.0f, 0.0f}, d);
}

void projectile_view_update(whorl::World& world) {
    // Stays 0 when there is no local player, no living actor or kit, or another skill is charging;
    // the query below then clears every held sword.
    std::uint8_t count = 0;
    if (const auto* lp = world.get_resource<LocalPlayer>(); lp && lp->id) {
        const auto e = live(world, *lp->id);
        const auto* kit = e ? world.get<gs_sim::ClassKit>(*e) : nullptr;
        if (kit && kit->charging.kind == gs_sim::skill::kFlyingSwords) {
            // The sword master's own count of flying swords, 4 for any other kit.
            const auto* sm = std::get_if<gs_sim::class_params::Swordmaster>(&kit->params);
            const std::uint8_t max_level = sm ? sm->q_sword_count : 4;
            // Capped at 4 whatever the kit allows, because the slot places and the `present` array
            // hold four entries.
            count = std::min<std::uint8_t>(gs_sim::class_skills_charge_level(kit->charging.ticks, max_level), 4);
        }
    }
    const float t = engine_seconds(world);
    std::array<bool, 4> present{};
    // Swords beyond the count are only noted here and despawned once the query has finished
    // walking the entities.
    std::vector<whorl::Entity> gone;
    whorl::query<whorl::Entity, const HeldSword&, whorl::Mut<Transform>>(world).for_each(
        [&](whorl::Entity e, const HeldSword& s, whorl::Mut<Transform> tr) {
            // As count is at most 4, this test also keeps the index into `present` in range.
            if (s.slot < count) {
                present[s.slot] = true;
                // Only the translation is rewritten, so the rotation and scale given at spawn
                // last. The bob is 0.015 either way with a period of about 2.5 s, and the slot
                // number shifts the phase by one radian each so that the swords do not rise
                // together.
                tr->translation = projectile_view_slot(s.slot) +
                                  glm::vec3(0.0f, 0.015f * std::sin(static_cast<float>(s.slot) + 2.5f * t), 0.0f);
            } else {
                gone.push_back(e);
            }
        });
    whorl::CommandBuffer buffer(world);
    whorl::Commands cmd(buffer);
    for (auto e : gone) cmd.despawn_recursive(e);
    const auto cameras = whorl::query<whorl::Entity, whorl::With<PlayerCamera>>(world).entities();
    auto& server = world.resource_mut<whorl::AssetServer>();
    // A sword needs exactly one camera to hang from. When there is none, or several, or the model
    // file is missing, nothing is spawned and the empty slots are tried again next frame.
    if (cameras.size() == 1 && count > 0 && assets_file_exists(server, kSwordModel)) {
        // Half angles, applied right to left: a quarter turn about Z brings the model's +X to +Y,
        // then -0.45 rad about X tips it forward, leaving it at roughly (0, 0.90, -0.43).
        const glm::quat held = glm::quat(std::cos(-0.225f), std::sin(-0.225f), 0.0f, 0.0f) *
                               glm::quat(std::cos(0.7853982f), 0.0f, 0.0f, std::sin(0.7853982f));
        const auto* library = world.get_resource<EffectLibrary>();
        for (std::uint8_t slot = 0; slot < count; ++slot) {
            if (present[slot]) continue;
            Transform tr = Transform::from_translation(projectile_view_slot(slot));
            tr.rotation = held;
            tr.scale = glm::vec3(0.8f);
            const whorl::Entity sword =
                cmd.spawn(HeldSword{slot}, tr, Visibility::Inherited, gfx::ShadowCasting::Off).set_parent(cameras[0]).id();
            model_child(cmd, server, std::string(kSwordModel), sword);
            child_effect(buffer, library, "sys:FX_SwordMaster_Cast03", sword);
        }
    }
    buffer.apply(world);
}

void projectile_view_trails(whorl::World& world) {
    const float t = engine_seconds(world);
    // Copies of what the loop needs, taken before any transform is changed; `done` tells whether
    // the view already carries `ThrownWeapon`.
    struct View {
        whorl::Entity e;
        gs_sim::SimId id;
        bool done;
    };
    std::vector<View> views;
    whorl::query<whorl::Entity, const ActorView&, whorl::Has<ThrownWeapon>, whorl::With<Transform>>(world).for_each(
        [&](whorl::Entity e, const ActorView& v, bool done) { views.push_back({e, v.id, done}); });
    if (views.empty()) return;
    const auto* specs = world.get_resource<gs_sim::ThrowableSpecs>();
    const auto* library = world.get_resource<EffectLibrary>();
    auto& server = world.resource_mut<whorl::AssetServer>();
    whorl::CommandBuffer buffer(world);
    whorl::Commands cmd(buffer);
    for (const auto& v : views) {
        const auto sim = live(world, v.id);
        const auto* p = sim ? world.get<gs_sim::Projectile>(*sim) : nullptr;
        // Actor views also stand for things that are not projectiles, or whose projectile has
        // ended; these are left alone.
        if (!p) continue;
        auto* tr = world.get_mut<Transform>(v.e);
        if (p->thrown_item && specs) {
            // A spec entry can be present yet null, so both are tested. An item without a usable
            // spec falls through to the skill branch below.
            if (auto it = specs->specs.find(static_cast<std::int32_t>(*p->thrown_item));
                it != specs->specs.end() && it->second) {
                const std::string kind(gs_sim::row_name_stem(it->second->name));
                // One and a half turns a second about Z, computed from the clock rather than added
                // up, so frame rate has no influence on it.
                const float a = kTau * 1.5f * t;
                tr->rotation = glm::quat(std::cos(a * 0.5f), 0.0f, 0.0f, std::sin(a * 0.5f));
                // The spin above has to run every frame, but the model and trail must be attached
                // only once.
                if (v.done) continue;
                const std::string model = throwable_model_path(kind);
                cmd.entity(v.e).insert(ThrownWeapon{});
                buffer.remove<gfx::Mesh3d>(v.e);
                buffer.remove<gfx::MeshMaterial3d>(v.e);
                if (assets_file_exists(server, model)) model_child(cmd, server, model, v.e);
                if (auto trail = projectile_view_trail(kind)) child_effect(buffer, library, *trail, v.e);
                continue;
            }
        }
        // Past this point only skill attacks matter; projectiles from other sources keep their
        // plain look.
        if (!p->spec || p->spec->source != static_cast<std::uint8_t>(gs_sim::AttackSource::Skill)) continue;
        const gs_sim::SkillKind kind = p->spec->variant;
        std::optional<std::string> model;
        // An empty slot compares unequal to the shield, so it fails here too. The skill is an item
        // skill in general, and the worn item decides whether this is the shield.
        if (kind == gs_sim::kSkillItem && worn_item(world, p->owner, 2) == kDarkElfShield) {
            // A quarter turn about X is applied to the model first, then three turns a second
            // about the view's vertical axis.
            const float a = kTau * 3.0f * t;
            tr->rotation = glm::quat(std::cos(a * 0.5f), 0.0f, std::sin(a * 0.5f), 0.0f) *
                           glm::quat(std::cos(0.7853982f), std::sin(0.7853982f), 0.0f, 0.0f);
            model = table_model(kDarkElfShield);
        } else if (kind == gs_sim::skill::kFlyingSwords || kind == gs_sim::skill::kFlyingBlades) {
            tr->rotation = projectile_view_flight_rotation(p->velocity);
            if (kind == gs_sim::skill::kFlyingSwords) {
                model = std::string(kSwordModel);
            } else if (auto worn = worn_item(world, p->owner, 1)) {
                model = table_model(*worn);
            }
        } else {
            continue;
        }
        // Without a model to show, the view keeps its plain mesh and stays unmarked, so the lookup
        // is repeated next frame.
        if (v.done || !model || !assets_file_exists(server, *model)) continue;
        cmd.entity(v.e).insert(ThrownWeapon{});
        buffer.remove<gfx::Mesh3d>(v.e);
        buffer.remove<gfx::MeshMaterial3d>(v.e);
        model_child(cmd, server, *model, v.e);
        if (kind == gs_sim::skill::kFlyingSwords) {
            child_effect(buffer, library, "sys:FX_common_attack06", v.e);
            child_effect(buffer, library, "sys:FX_SwordMaster_cast99_Temp2", v.e);
        }
    }
    buffer.apply(world);
}

}  // namespace gs_client
