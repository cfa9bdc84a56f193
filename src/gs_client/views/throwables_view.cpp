/*
 * Shows thrown flasks and lit torches on screen and turns key presses into throw commands for the
 * simulation. `throwables_view` runs the parts in a fixed order each time it is called, and they
 * leave the simulation alone except through the command queue, which `push` fills. The display
 * parts compare simulation state with the view entities already spawned, remove those whose cause
 * has ended and spawn the missing ones. What must outlast a call is kept in small world resources
 * such as `WallEnds` and `AutoTorchStep`. `view_glass_material` stands apart: it swaps in
 * replacement materials for glass and blood on newly loaded models.
 */
#include "gs_client/views/throwables_view.hpp"

#include "gs_client/core/light_power.hpp"
#include "gs_client/world/view_queries.hpp"

#include "whorl/color.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/query.hpp"
#include "whorl/world.hpp"
#include <algorithm>
#include <cmath>
#include <set>

#include <glm/gtc/quaternion.hpp>

#include "gs_client/core/input.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/screens/settings.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/features/destroyables.hpp"
#include "gs_sim/items/throwables.hpp"
#include "gs_sim/maps/run.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/log.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"

namespace gs_client {

namespace {

// The kept materials and the change tick this system last looked at.
struct ViewMaterialOverrides {
    // Made at the first glass seen, then shared by every later one.
    std::optional<whorl::Handle<whorl::gfx::StandardMaterial>> glass;
    // One entry per blood id already met. Ids come from the nine rows of `view_blood_color`, so
    // the linear search stays short.
    std::vector<std::pair<std::string, whorl::Handle<whorl::gfx::StandardMaterial>>> blood;
    // Names added after this tick are still to be handled.
    whorl::Tick seen = 0;
};

// The tint is given in sRGB and converted, because the base color is held in linear light. The
// alpha of 0.18 only shows through because the mode is set to Blend.
whorl::gfx::StandardMaterial glass_material() {
    whorl::gfx::StandardMaterial m;
    m.base_color = glm::vec4(whorl::srgb_to_linear(glm::vec3(0.9f, 0.95f, 1.0f)), 0.18f);
    m.perceptual_roughness = 0.05f;
    m.reflectance = 0.6f;
    m.alpha_mode = whorl::gfx::AlphaMode::Blend;
    return m;
}

// Unlike the glass tint, `c` goes in without conversion, so the rows of `view_blood_color` must
// already be linear.
whorl::gfx::StandardMaterial blood_material(const std::array<float, 3>& c) {
    whorl::gfx::StandardMaterial m;
    m.base_color = glm::vec4(c[0], c[1], c[2], 1.0f);
    m.perceptual_roughness = 0.1f;
    m.reflectance = 0.5f;
    return m;
}

}  // namespace

// Exact match on the three-digit id. An unknown id gives nullopt, and `view_glass_material` then
// leaves the entity's own material in place.
std::optional<std::array<float, 3>> view_blood_color(std::string_view id) {
    struct Row {
        std::string_view id;
        std::array<float, 3> c;
    };
    static constexpr Row kRows[] = {
        {"114", {0.3f, 0.001f, 0.001f}},   {"116", {0.5f, 0.427f, 0.053f}},  {"117", {0.022f, 0.067f, 0.405f}},
        {"118", {0.401f, 0.401f, 0.401f}}, {"121", {0.854f, 0.227f, 0.0f}},  {"122", {0.114f, 0.735f, 0.854f}},
        {"123", {0.024f, 0.854f, 0.231f}}, {"124", {0.092f, 0.132f, 0.432f}}, {"125", {0.074f, 0.136f, 0.854f}},
    };
    for (const auto& r : kRows)
        if (r.id == id) return r.c;
    return std::nullopt;
}

// Works in two passes: the query gathers entities whose material name was added since the last
// call, then the loop gives each a kept or newly made material. Entities already handled are not
// visited again, so the cost follows what was just loaded.
void view_glass_material(whorl::World& world) {
    // Headless runs have no material collection: nothing to replace.
    if (!world.has_resource<whorl::Assets<whorl::gfx::StandardMaterial>>()) return;
    auto& kept = world.init_resource<ViewMaterialOverrides>();
    const whorl::Tick since = kept.seen;
    // Names are copied out, because the loop below inserts components on these same entities and
    // that must not happen while the query is still walking them.
    std::vector<std::pair<whorl::Entity, std::string>> fresh;
    whorl::Query<whorl::Entity, const whorl::gfx::GltfMaterialName&, whorl::Added<whorl::gfx::GltfMaterialName>>(
        world, since)
        .for_each([&](whorl::Entity e, const whorl::gfx::GltfMaterialName& n) { fresh.emplace_back(e, n.value); });
    auto& materials = world.resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>();
    auto& state = world.resource_mut<ViewMaterialOverrides>();
    for (const auto& [e, name] : fresh) {
        std::optional<whorl::Handle<whorl::gfx::StandardMaterial>> give;
        constexpr std::string_view kBlood = "MI_vfx_blood_";
        if (name == "MI_Glass") {
            if (!state.glass) state.glass = materials.add(glass_material());
            give = state.glass;
        } else if (name.size() >= 16 && std::string_view(name).starts_with(kBlood)) {
            // The prefix is 13 characters long, so the length of 16 checked above guarantees a
            // full three-character id. Whatever follows is ignored: `MI_vfx_blood_117_a` gives
            // `117`.
            const std::string id = name.substr(kBlood.size(), 3);
            if (auto color = view_blood_color(id)) {
                for (const auto& [k, h] : state.blood)
                    if (k == id) give = h;
                // Reached with nothing to give only on the first sight of this id. The new handle
                // is kept, so later entities with the same id share one material.
                if (!give) {
                    give = materials.add(blood_material(*color));
                    state.blood.emplace_back(id, *give);
                }
            }
        }
        // Other names, and blood ids without a color, leave `give` empty and the entity untouched.
        if (give) world.insert(e, whorl::gfx::MeshMaterial3d{*give});
    }
    // Names added from here on carry a later tick than the one kept.
    world.resource_mut<ViewMaterialOverrides>().seen = world.change_tick();
    // The advance has to follow the store above. The other way round, a name added later at the
    // new tick would not count as newer than the kept one and would be skipped.
    world.increment_change_tick();
}

}  // namespace gs_client

// ---------------------------------------------------------------- flasks and torches

namespace gs_client {

namespace {

constexpr whorl::Logger tlog{"gs_client::throwables_view"};

// Simulation centimetres with Z up become view metres with Y up: (100, 200, 300) gives (1, 3, 2).
// Swapping two axes also mirrors the space, so yaw angles change sign on the way to the view.
glm::vec3 to_view(glm::vec3 p) { return glm::vec3(p.x * 0.01f, p.z * 0.01f, p.y * 0.01f); }

std::optional<gs_sim::SimId> local_player(const whorl::World& world) { return local_player_id(world); }

std::optional<whorl::Entity> entity_of(const whorl::World& world, gs_sim::SimId id) {
    return sim_entity(world, id);
}

// Creates the queue when it is not there yet, so a command pushed early is kept instead of lost.
void push(whorl::World& world, gs_sim::SimCommand c) {
    if (!world.has_resource<gs_sim::CommandQueue>()) world.insert_resource(gs_sim::CommandQueue{});
    gs_sim::command_queue_push(world.resource_mut<gs_sim::CommandQueue>(), std::move(c));
}

// Falls back to 0 without a tick count, so callers need no check of their own.
std::uint64_t tick_of(const whorl::World& world) {
    const auto* t = world.get_resource<gs_sim::TickCount>();
    return t ? t->value : 0;
}

std::uint32_t frame_of(const whorl::World& world) {
    const auto* f = world.get_resource<whorl::FrameCount>();
    return f ? f->value : 0;
}

// Without a clock the step is 0 and timed animations stand still.
float frame_secs(const whorl::World& world) {
    return world.has_resource<whorl::Time>() ? world.resource<whorl::Time>().delta_secs() : 0.0f;
}

std::string_view kind_name(const gs_sim::ThrowableSpec& spec) { return gs_sim::row_name_stem(spec.name); }

struct KeysMemory {
    std::optional<std::uint64_t> auto_pushed;  // the tick of the last automatic throw
};
// 0: nothing done; 1: potion asked for; 2: potion used, finished.
struct AutoDrinkStep {
    std::uint8_t step = 0;
};
// `step` counts the entries of `kTimes` already carried out, so 4 means finished. `start` is the
// tick of the first call at or past the configured frame, and the times are measured from it.
struct AutoTorchStep {
    std::uint8_t step = 0;
    std::optional<std::uint64_t> start;
    bool holding = false;  // the right button held down for the raise
};
// The player id that last got the kit. A different local id, as after joining anew, gets its own.
struct ArenaKitMemory {
    std::optional<gs_sim::SimId> given;
};
// Ids of expired walls whose end effect has been started. An id leaves the set once its wall is
// gone from the simulation.
struct WallEnds {
    std::set<std::uint64_t> played;
};

}  // namespace

// Only the torch has a path of its own. Any other kind is put into the potion pattern unchecked,
// so `SmokePotion` gives a file ending in `SM_AlchemicalPotion_SmokePotion.glb`.
std::string throwable_model_path(std::string_view kind) {
    if (kind == "Torch")
        return "models/Gloomspindle/Content/ZHQ/Equipment/Item/Torch/WP_Torch_0001/Mesh/SM_Torch_Handheld_01.glb";
    return std::string("models/Gloomspindle/Content/ZHQ/Equipment/Item/AlchemicalPotion/CSM_AlchemicalPotion/"
                       "SM_AlchemicalPotion_") +
           std::string(kind) + ".glb";
}

// The results are names looked up in the effect library. A kind without a landing effect, the
// torch among them, gives nullopt and the landing is passed over.
std::optional<std::string_view> throwable_landing_effect(std::string_view kind) {
    if (kind == "SmokePotion") return "flask_smoke_area";
    if (kind == "EarthPotion") return "flask_wall";
    if (kind == "BurningPotion") return "flask_fire_area";
    if (kind == "ThunderPotion") return "flask_thunder_blast";
    return std::nullopt;
}

// Fades the burning ground over its last two seconds, at 30 ticks per second. Nullopt means it is
// too early to fade and the alpha should be left as it is. With 30 ticks left the result is 0.5,
// with 15 it is 0.25 and with 0 it is 0.
std::optional<float> throwable_decal_alpha(std::uint64_t remaining) {
    const float secs = static_cast<float>(remaining) * (1.0f / 30.0f);
    if (secs >= 2.0f) return std::nullopt;
    return std::min(secs * 0.5f, 1.0f);
}

// Grows a wall from five eighths of its final size to the full size within a quarter second, then
// holds it. For `scale` 1.6 that is 1.0 at `t` 0, 1.3 at 0.125 and 1.6 from 0.25 on.
float throwable_wall_scale(float t, float scale) {
    const float f = std::min(4.0f * t, 1.0f);
    return (0.5f + 0.3f * f) * (scale / 0.8f);
}

// Each row can fire by its key or by the automatic slot. The cooldown and the `Throwing` state are
// tested only for the automatic throw; a key press is sent regardless and the simulation decides
// about it.
void throwables_view_keys(whorl::World& world) {
    const auto local = local_player(world);
    const auto* specs = world.get_resource<gs_sim::ThrowableSpecs>();
    if (!local || specs == nullptr) return;
    const auto* auto_flask = world.get_resource<AutoFlask>();
    // 0: no automatic throw (slots are 1 to 5).
    const std::uint64_t slot = auto_flask && auto_flask->slot ? *auto_flask->slot : 0;
    const auto player = entity_of(world, *local);
    const std::uint64_t tick = tick_of(world);
    auto& memory = world.init_resource<KeysMemory>();
    bool ready = false;
    if (slot != 0 && player && !world.has<gs_sim::Throwing>(*player)) {
        const auto* cd = world.get<gs_sim::FlaskCooldown>(*player);
        // No cooldown component means nothing to wait for. `until` itself is the first tick at
        // which a throw is allowed again.
        ready = cd == nullptr || tick >= cd->until;
    }
    // Frames between two ticks would queue the same throw again, and the
    // simulation would answer each copy with a refusal notice: once per tick.
    if (ready && memory.auto_pushed == tick) ready = false;
    const Keys keys = world.has_resource<Keys>() ? world.resource<Keys>() : Keys{};
    const auto* input = world.get_resource<whorl::gfx::ButtonInput<whorl::gfx::KeyCode>>();
    struct Row {
        std::uint64_t slot;
        KeyAction action;
        std::string_view kind;
    };
    // The slot numbers are those of `AutoFlask`, and the kinds must match what `kind_name` yields
    // for the item specs.
    static constexpr Row kRows[] = {{1, KeyAction::Flask1, "BurningPotion"},
                                    {2, KeyAction::Flask2, "ThunderPotion"},
                                    {3, KeyAction::Flask3, "SmokePotion"},
                                    {4, KeyAction::Flask4, "EarthPotion"},
                                    {5, KeyAction::Torch, "Torch"}};
    for (const Row& r : kRows) {
        const bool pressed = input != nullptr && play_input_open(world) && input->just_pressed(keys.of(r.action));
        const bool automatic = slot == r.slot && ready;
        if (!pressed && !automatic) continue;
        // Marked before the bag is searched, so a tick without a matching flask also counts as
        // tried and is not searched again by the next frame.
        if (automatic) world.resource_mut<KeysMemory>().auto_pushed = tick;
        if (r.kind == "Torch") {
            // Drawing the torch needs no bag entry, so this comes before the inventory is looked
            // at.
            push(world, gs_sim::cmd::DrawTorch{*local});
            continue;
        }
        const auto* inv = player ? world.get<gs_sim::Inventory>(*player) : nullptr;
        if (inv == nullptr) continue;
        // Takes the first bag entry of the wanted kind and stops, so one press throws one flask.
        // The command carries the entry's `uid`, which names that very item, not its item id.
        // Items that are no throwables have no usable spec and are passed over.
        for (const auto& entry : inv->bag) {
            auto it = specs->specs.find(entry.item.item.item_id);
            if (it == specs->specs.end() || !it->second || kind_name(*it->second) != r.kind) continue;
            push(world, gs_sim::cmd::ThrowItem{*local, entry.item.uid});
            break;
        }
    }
}

// Plays the landing effect for each `ThrowLanded` event of the frame. As read here, `u32s[0]` is
// the item id, `f32s[1]` the duration in seconds and `vectors[0]` the landing point in simulation
// centimetres. A duration of 0 or less is passed on as none.
void throwables_view_flask_effects(whorl::World& world) {
    const auto* specs = world.get_resource<gs_sim::ThrowableSpecs>();
    const auto* events = world.get_resource<FrameEvents>();
    if (specs == nullptr || events == nullptr) return;
    const auto* library = world.get_resource<EffectLibrary>();
    // Spawns are recorded here and carried out by the final `apply`, so the world does not change
    // while `events` and `library` point into it.
    whorl::CommandBuffer cmd(world);
    for (const auto& ev : events->events) {
        if (ev.kind != gs_sim::SimEventKind::ThrowLanded) continue;
        const auto item = static_cast<std::int32_t>(ev.u32s[0]);
        auto it = specs->specs.find(item);
        if (it == specs->specs.end() || !it->second) continue;
        const auto effect = throwable_landing_effect(kind_name(*it->second));
        if (!effect) continue;
        const float duration = ev.f32s[1];
        std::optional<whorl::Entity> e;
        if (library != nullptr)
            e = effects_spawn_named(cmd, *library, *effect, to_view(ev.vectors[0]), glm::quat(1, 0, 0, 0),
                                    duration > 0.0f ? std::optional<float>(duration) : std::nullopt, 1.0f);
        const glm::vec3 p = ev.vectors[0];
        tlog.debug("flask {} landed at Vec3({}, {}, {}): {} {}", item, p.x, p.y, p.z, *effect,
                   e ? "playing" : "not in the effect library");
    }
    cmd.apply(world);
}

// Keeps one decal per burning area, matched by thrower and start tick, since one player may have
// several areas alight. Decals whose area has left the list are removed, the rest are faded by
// `throwable_decal_alpha`, and areas without a decal get one.
void throwables_view_fire_ground(whorl::World& world) {
    const auto* areas = world.get_resource<gs_sim::FlaskAreas>();
    const auto* tick_res = world.get_resource<gs_sim::TickCount>();
    if (areas == nullptr || tick_res == nullptr) return;
    const std::uint64_t tick = tick_res->value;
    auto* materials = world.get_resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>();
    auto* meshes = world.get_resource_mut<whorl::Assets<whorl::gfx::Mesh>>();
    auto find = [&](std::uint64_t source, std::uint64_t start) -> const gs_sim::FlaskArea* {
        for (const auto& a : areas->list)
            if (a.thrower.value == source && a.start_tick == start) return &a;
        return nullptr;
    };
    std::vector<whorl::Entity> gone;
    std::set<std::pair<std::uint64_t, std::uint64_t>> shown;
    whorl::query<whorl::Entity, const FireGround&, const whorl::gfx::MeshMaterial3d*>(world).for_each(
        [&](whorl::Entity e, const FireGround& g, const whorl::gfx::MeshMaterial3d* m) {
            const auto* area = find(g.source, g.start);
            if (area == nullptr) {
                gone.push_back(e);
                return;
            }
            shown.insert({g.source, g.start});
            // The ticks are unsigned: with `end_tick` 100 at tick 110 a plain subtraction would
            // wrap to a huge number and the decal would not fade. Here it gives 0.
            const std::uint64_t remaining = area->end_tick > tick ? area->end_tick - tick : 0;
            const auto alpha = throwable_decal_alpha(remaining);
            if (!alpha || m == nullptr || materials == nullptr) return;
            if (auto* mat = materials->get_mut(m->handle)) mat->base_color.a = *alpha;
        });
    // Removal waits until the query has finished, as despawning changes the storage it walks.
    for (whorl::Entity e : gone) world.despawn_recursive(e);
    if (materials == nullptr || meshes == nullptr) return;
    const auto* server = world.get_resource_mut<whorl::AssetServer>();
    whorl::Handle<whorl::Texture> texture;
    bool loaded = false;
    // Copies of what the spawn loop needs, so it does not read the area list while it adds
    // entities and assets to the world.
    std::vector<std::tuple<std::uint64_t, std::uint64_t, glm::vec3>> fresh;
    for (const auto& a : areas->list) {
        if (!a.effect || shown.contains({a.thrower.value, a.start_tick})) continue;
        // Also recorded here, so two list entries with the same thrower and start tick give one
        // decal.
        shown.insert({a.thrower.value, a.start_tick});
        fresh.emplace_back(a.thrower.value, a.start_tick, a.center);
    }
    for (const auto& [source, start, centre] : fresh) {
        // The texture is requested only when there is a new area, and once for all areas of this
        // call.
        if (!loaded && server != nullptr) {
            texture = world.resource_mut<whorl::AssetServer>().load<whorl::Texture>(
                "textures/Gloomspindle/Content/ZHQ/VFX/Textures/TX_FX_Decal_104.png");
            loaded = true;
        }
        // Every decal gets its own material because the fade writes the alpha into it. A shared
        // one would make all burning areas fade together.
        whorl::gfx::StandardMaterial m;
        m.base_color = glm::vec4(1.0f, 0.45f, 0.18f, 1.0f);
        m.base_color_texture = texture;
        m.alpha_mode = whorl::gfx::AlphaMode::Blend;
        m.unlit = true;
        auto mat = world.resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>().add(m);
        auto mesh = world.resource_mut<whorl::Assets<whorl::gfx::Mesh>>().add(whorl::gfx::plane({1.665f, 1.665f}));
        // Raised by 5 cm on the simulation's Z, which is 0.05 m up in the view, to lift the flat
        // plane off the area's centre height.
        world.spawn(whorl::gfx::Mesh3d{mesh}, whorl::gfx::MeshMaterial3d{mat},
                    whorl::Transform::from_translation(to_view(centre + glm::vec3(0.0f, 0.0f, 5.0f))),
                    whorl::Visibility::Inherited, whorl::gfx::ShadowCasting::Off, FireGround{source, start});
    }
}

// Gives each lit simulation object a flame effect and a point light, tied to it by `TorchGlow`.
// The glow's place is read once, when it is spawned.
void throwables_view_torch_glow(whorl::World& world) {
    std::map<std::uint64_t, glm::vec3> lit;
    std::vector<std::uint64_t> lit_order;
    whorl::query<const gs_sim::SimId&, const whorl::physics::Position&, whorl::With<gs_sim::Lit>>(world).for_each(
        [&](const gs_sim::SimId& id, const whorl::physics::Position& p) {
            lit[id.value] = p.value;
            lit_order.push_back(id.value);
        });
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    std::vector<std::pair<whorl::Entity, std::optional<whorl::Entity>>> gone;
    std::set<std::uint64_t> glowing;
    whorl::query<whorl::Entity, const TorchGlow&>(world).for_each([&](whorl::Entity e, const TorchGlow& g) {
        std::optional<whorl::Entity> obj = index ? index->get(gs_sim::SimId{g.sim_id}) : std::nullopt;
        // A glow stays only while its object is indexed, alive, still `Lit` and has a position.
        // Failing any of these ends it.
        const bool still = obj && world.is_alive(*obj) && world.has<gs_sim::Lit>(*obj) && lit.contains(g.sim_id);
        if (still) {
            glowing.insert(g.sim_id);
        } else {
            gone.emplace_back(e, g.effect);
        }
    });
    for (auto [e, effect] : gone) {
        // The flame is an entity of its own and may already have ended, hence the check before it
        // is removed along with the light.
        if (effect && world.is_alive(*effect)) world.despawn_recursive(*effect);
        world.despawn_recursive(e);
    }
    const auto* library = world.get_resource<EffectLibrary>();
    whorl::CommandBuffer cmd(world);
    for (std::uint64_t id : lit_order) {
        if (glowing.contains(id)) continue;
        // Guards against the same id turning up twice in `lit_order`, which would stack two
        // lights.
        glowing.insert(id);
        // 35 cm above the object's position; flame and light share this point.
        const glm::vec3 at = to_view(lit[id] + glm::vec3(0.0f, 0.0f, 35.0f));
        std::optional<whorl::Entity> effect;
        if (library != nullptr)
            effect = effects_spawn_named(cmd, *library, "sys:PS_Torch_Fire_FX_01", at, glm::quat(1, 0, 0, 0),
                                         std::nullopt, 1.0f);
        whorl::gfx::PointLight light;
        light.color = whorl::ui::Color::srgb(1.0f, 182.0f / 255.0f, 103.0f / 255.0f).linear;
        light.intensity = 360000.0f * kLightPowerScale;
        light.range = 6.0f;
        light.shadows_enabled = false;
        // The effect entity is stored beside the id so that a later call can remove the flame when
        // the torch goes out.
        cmd.spawn(light, whorl::Transform::from_translation(at), whorl::Visibility::Inherited, TorchGlow{id, effect},
                  LevelScoped{});
    }
    cmd.apply(world);
}

// Handles both ends of a wall's life: new walls grow by `WallRise`, and expired ones play their
// end effect once.
void throwables_view_expiring(whorl::World& world) {
    const float dt = frame_secs(world);
    std::vector<whorl::Entity> risen;
    whorl::query<whorl::Entity, WallRise&, whorl::Transform&>(world).for_each(
        [&](whorl::Entity e, WallRise& r, whorl::Transform& t) {
            r.t += dt;
            t.scale = glm::vec3(throwable_wall_scale(r.t, r.scale));
            // The scale is set before this test, so the last step has already written the full
            // size when `WallRise` is dropped. At a quarter second the growth in
            // `throwable_wall_scale` is complete.
            if (4.0f * r.t >= 1.0f) risen.push_back(e);
        });
    for (whorl::Entity e : risen) world.remove<WallRise>(e);
    const std::uint64_t tick = tick_of(world);
    struct Wall {
        std::uint64_t id;
        glm::vec3 position;
        float yaw;
        bool expired;
    };
    std::vector<Wall> walls;
    whorl::query<const gs_sim::SimId&, const gs_sim::Destroyable&, const gs_sim::Expires&>(world).for_each(
        [&](const gs_sim::SimId& id, const gs_sim::Destroyable& d, const gs_sim::Expires& x) {
            walls.push_back({id.value, d.position, d.yaw, gs_sim::expires_remaining_secs(x, tick) <= 0.0});
        });
    auto& ends = world.init_resource<WallEnds>();
    // Forgets walls that no longer exist, which keeps the set from growing over a long run. An
    // expired wall still present keeps its mark.
    std::erase_if(ends.played, [&](std::uint64_t id) {
        return std::ranges::none_of(walls, [&](const Wall& w) { return w.id == id; });
    });
    const auto* library = world.get_resource<EffectLibrary>();
    whorl::CommandBuffer cmd(world);
    for (const Wall& w : walls) {
        // A wall may stay in the world for several frames after its time is up; the mark keeps the
        // effect from starting again in each of them.
        if (!w.expired || ends.played.contains(w.id)) continue;
        ends.played.insert(w.id);
        // A yaw about the simulation's Z axis is a turn about the view's Y
        // axis, the other way round (as the walls themselves are shown).
        const glm::quat rot = glm::angleAxis(-w.yaw, glm::vec3(0.0f, 1.0f, 0.0f));
        if (library != nullptr)
            effects_spawn_named(cmd, *library, "flask_wall_end", to_view(w.position), rot, std::nullopt, 1.0f);
    }
    cmd.apply(world);
}

// Runs from the frame set in `AutoDrink`, one step per call: ask for a healing potion, then use
// one. The second step repeats the bag search each call until the simulation has carried out the
// first command and the potion is there.
void throwables_view_auto_drink(whorl::World& world) {
    const auto* drink = world.get_resource<AutoDrink>();
    const auto local = local_player(world);
    if (drink == nullptr || !drink->value || !local) return;
    auto& state = world.init_resource<AutoDrinkStep>();
    if (state.step >= 2 || frame_of(world) < *drink->value) return;
    constexpr std::int32_t kHealingPotion = 100013;
    if (state.step == 0) {
        state.step = 1;
        push(world, gs_sim::cmd::InventoryEdit{gs_sim::edit::GiveRolled{*local, kHealingPotion}});
        return;
    }
    const auto e = entity_of(world, *local);
    const auto* inv = e ? world.get<gs_sim::Inventory>(*e) : nullptr;
    if (inv == nullptr) return;
    // Any healing potion in the bag will do, including one carried before the request.
    for (const auto& entry : inv->bag)
        if (entry.item.item.item_id == kHealingPotion) {
            push(world, gs_sim::cmd::UseItem{*local, entry.item.uid});
            world.resource_mut<AutoDrinkStep>().step = 2;
            return;
        }
}

// Plays a fixed sequence from the frame set in `AutoTorch`: draw at 0 s, raise at 3 s, lower at 5
// s and attack at 7.5 s, counted in simulation ticks.
void throwables_view_auto_torch(whorl::World& world) {
    const auto* torch = world.get_resource<AutoTorch>();
    const auto local = local_player(world);
    if (torch == nullptr || !torch->value || !local || frame_of(world) < *torch->value) return;
    auto& state = world.init_resource<AutoTorchStep>();
    const std::uint64_t tick = tick_of(world);
    if (!state.start) state.start = tick;
    // The `min` keeps the unsigned difference at 0 should the tick count fall below the start.
    // Started at tick 100, tick 190 gives 3 s and makes the raise due.
    const float elapsed = static_cast<float>(tick - std::min(tick, *state.start)) * (1.0f / 30.0f);
    static constexpr float kTimes[] = {0.0f, 3.0f, 5.0f, 7.5f};
    // A loop, not a single test, so that a long frame spanning several times still carries out
    // every due step in order. The check against 4 comes first because it guards the index into
    // `kTimes`.
    while (state.step < 4 && elapsed >= kTimes[state.step]) {
        switch (state.step) {
            case 0: push(world, gs_sim::cmd::DrawTorch{*local}); break;
            case 1: push(world, gs_sim::cmd::Secondary{*local, 1}); break;
            case 2: push(world, gs_sim::cmd::Secondary{*local, 0}); break;
            default: push(world, gs_sim::cmd::Attack{*local, 0}); break;
        }
        ++world.resource_mut<AutoTorchStep>().step;
    }
    // Held raised from the draw until the lowering, as by a button held down.
    const std::uint8_t step = world.resource<AutoTorchStep>().step;
    // `step` is 1 after the draw and 2 after the raise, so the button state is repeated in each
    // call until step 3, the lowering.
    if (step == 1 || step == 2) push(world, gs_sim::cmd::Secondary{*local, 1});
    // The input system reports the secondary button's real state with every
    // tick, after these pushes, and would lower the torch at once: the raise
    // holds the button down as a player would, until the lowering.
    auto& st = world.resource_mut<AutoTorchStep>();
    if (auto* mouse = world.get_resource_mut<whorl::gfx::ButtonInput<whorl::gfx::MouseButton>>()) {
        if (step == 1 || step == 2) {
            mouse->press(whorl::gfx::MouseButton::Right);
            st.holding = true;
        } else if (st.holding) {
            // Released only if this function pressed it, and only once. Afterwards the player's
            // own use of the button is left alone.
            mouse->release(whorl::gfx::MouseButton::Right);
            st.holding = false;
        }
    }
}

// Fills the bag once per local player id when the arena is on. The wanted ids are gathered from
// the specs first and then sent as inventory commands.
void throwables_view_arena_kit(whorl::World& world) {
    const auto local = local_player(world);
    const auto* specs = world.get_resource<gs_sim::ThrowableSpecs>();
    const auto* arena = world.get_resource<Arena>();
    if (!local || specs == nullptr || arena == nullptr || !arena->on) return;
    auto& memory = world.init_resource<ArenaKitMemory>();
    // `local` is known to hold an id here, so an empty memory can't match it and the first call
    // always goes on.
    if (memory.given == local) return;
    memory.given = local;
    std::vector<std::int32_t> kit;
    for (const auto& [id, spec] : specs->specs) {
        // An entry without a spec gets an empty name, so it can join the kit only by its id.
        const std::string_view name = spec ? std::string_view(spec->name) : std::string_view{};
        if ((name.size() > 4 && name.ends_with("_0101")) || id == 100012) kit.push_back(id);
    }
    for (std::int32_t id : kit) push(world, gs_sim::cmd::InventoryEdit{gs_sim::edit::GiveItem{*local, id, 3}});
}

// Each part checks for the resources it needs and skips its work without them, so one that is
// missing does not stop the others. Commands enter the queue in this order, key throws ahead of
// the automatic steps and the kit.
void throwables_view(whorl::World& world) {
    throwables_view_keys(world);
    throwables_view_flask_effects(world);
    throwables_view_fire_ground(world);
    throwables_view_torch_glow(world);
    throwables_view_expiring(world);
    throwables_view_auto_drink(world);
    throwables_view_auto_torch(world);
    throwables_view_arena_kit(world);
}

}  // namespace gs_client
