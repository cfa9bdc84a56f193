/*
 * Keeps a sword rig beside each positioned entity whose blade waltz is on, and removes it when the
 * waltz ends or the owner dies. A rig passes through three stages over successive updates: it is
 * spawned with `player` empty, dressed with the sword and effects once its scene nodes exist, and
 * posed from then on. The pose comes from the simulation's tick count, so the view keeps no clock
 * of its own.
 */
#include "gs_client/world/waltz_view.hpp"

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/world/projectile_view.hpp"
#include "gs_client/world/view_math.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/components.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/name.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"

namespace gs_client {

namespace {

namespace gfx = whorl::gfx;
using whorl::Transform;
using whorl::Visibility;

constexpr std::string_view kRigModel =
    "models/Gloomspindle/Content/ZHQ/Character/Shared/Animation/1st/SwordMaster/SwordMaster_RuneSword/"
    "SK_SwordMaster_RuneSword.glb";
constexpr std::string_view kRigClip =
    "animations/Gloomspindle/Content/ZHQ/Character/Shared/Animation/1st/SwordMaster/SwordMaster_RuneSword/"
    "A_Classes_SwordMaster_Skill2_RuneSword_3rd_Anim.glb";

// Searches breadth first below `root`, without testing `root` itself, so the shallowest match wins
// when a name occurs twice. An empty result also covers a scene whose nodes have not been spawned
// yet, which waltz_view_update relies on to try again later.
std::optional<whorl::Entity> find_named(const whorl::World& world, whorl::Entity root, std::string_view name) {
    std::deque<whorl::Entity> queue;
    if (const auto* k = world.get<whorl::Children>(root)) queue.assign(k->entities.begin(), k->entities.end());
    while (!queue.empty()) {
        const whorl::Entity e = queue.front();
        queue.pop_front();
        if (const auto* n = world.get<whorl::EntityName>(e); n && n->value == name) return e;
        if (const auto* k = world.get<whorl::Children>(e)) queue.insert(queue.end(), k->entities.begin(), k->entities.end());
    }
    return std::nullopt;
}

}  // namespace

// Ticks count at 30 per second and the time wraps at the clip period: 90 ticks are 3.0 s, which
// gives about 0.267 s into the second pass.
float waltz_view_clip_time(std::uint32_t ticks) {
    return std::fmod(static_cast<float>(ticks) / 30.0f, kWaltzClipPeriod);
}

// Handles the existing rigs first and collects their owners, then spawns a rig for each caster not
// among them. The order matters, since the second half uses that list to avoid giving a caster two
// rigs.
void waltz_view_update(whorl::World& world) {
    std::optional<whorl::Entity> local;
    if (const auto* lp = world.get_resource<LocalPlayer>(); lp && lp->id)
        if (const auto* index = world.get_resource<gs_sim::SimIndex>()) local = gs_sim::sim_index_get(*index, *lp->id);
    const std::optional<whorl::Entity> camera = player_camera(world);
    // The rigs are copied out so the loop can despawn, spawn and insert with no query in progress.
    std::vector<std::pair<whorl::Entity, WaltzRig>> rigs;
    whorl::query<whorl::Entity, const WaltzRig&>(world).for_each(
        [&](whorl::Entity e, const WaltzRig& r) { rigs.emplace_back(e, r); });
    std::vector<whorl::Entity> owners;
    for (const auto& [rig, r] : rigs) {
        // A dead owner yields null here and is treated like a waltz that has ended.
        const auto* kit = world.is_alive(r.owner) ? world.get<gs_sim::ClassKit>(r.owner) : nullptr;
        const auto* pos = world.is_alive(r.owner) ? world.get<whorl::physics::Position>(r.owner) : nullptr;
        if (!kit || !pos || kit->blade_waltz.on == 0) {
            world.despawn_recursive(rig);
            continue;
        }
        // Recorded before the early exits below, so a rig still waiting for its scene already
        // counts and no second one is spawned.
        owners.push_back(r.owner);
        auto* t = world.get_mut<Transform>(rig);
        const glm::vec3 p = pos->value;
        // The rig stands 90 cm below the owner's position: (100, 200, 190) in the simulation
        // becomes (1, 1, 2) in the view.
        t->translation = glm::vec3(p.x, p.z - 90.0f, p.y) * 0.01f;
        t->scale = glm::vec3(1.0f);
        if (local && *local == r.owner) {
            // The local player's rig follows the camera's yaw plus half a turn; the rigs of other
            // casters stay unrotated.
            const float yaw = camera ? view_yaw_of(world.get<Transform>(*camera)->rotation) : 0.0f;
            t->rotation = view_ry(yaw + 3.14159265f);
        } else {
            t->rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        }
        // A set `player` means the rig is dressed. The clip runs at speed 0 and is sought on each
        // update, so the pose depends on the elapsed ticks alone and not on the frame rate.
        if (r.player) {
            auto* anim = world.is_alive(*r.player) ? world.get_mut<whorl::AnimationPlayer>(*r.player) : nullptr;
            if (!anim) continue;
            anim->play(r.node).set_speed(0.0f).seek_to(waltz_view_clip_time(kit->blade_waltz.elapsed));
            continue;
        }
        // Until both nodes exist the rig is left undressed and the next update looks again.
        const auto armature = find_named(world, rig, "Armature");
        const auto bone = find_named(world, rig, "Weapon_Help006");
        if (!armature || !bone) continue;
        // The meshes are gathered before the sword is attached, so the sword's own meshes are not
        // hidden with them. Hiding the rig's root instead would hide the sword too, as it inherits
        // its visibility.
        std::vector<whorl::Entity> meshes;
        std::deque<whorl::Entity> queue{rig};
        while (!queue.empty()) {
            const whorl::Entity e = queue.front();
            queue.pop_front();
            if (world.has<gfx::Mesh3d>(e)) meshes.push_back(e);
            if (const auto* k = world.get<whorl::Children>(e)) queue.insert(queue.end(), k->entities.begin(), k->entities.end());
        }
        for (auto m : meshes) world.insert(m, Visibility::Hidden);
        auto& server = world.resource_mut<whorl::AssetServer>();
        const auto sword = world.spawn(Transform{}, Visibility::Inherited, gfx::ShadowCasting::Off,
                                       gfx::SceneInstance{server.load<gfx::Scene>(std::string(kSwordModel) + "#Scene0")});
        world.set_parent(sword, *bone);
        // Effects are attached only during dressing, so a rig dressed without a library keeps a
        // bare sword.
        if (const auto* library = world.get_resource<EffectLibrary>()) {
            whorl::CommandBuffer buffer(world);
            for (std::string_view name :
                 {"sys:FX_common_attack06", "sys:FX_SwordMaster_cast99_Temp2", "sys:FX_SwordMaster_Cast03"})
                if (auto fx = effects_spawn_named(buffer, *library, name, glm::vec3(0.0f), glm::quat(1, 0, 0, 0),
                                                  std::nullopt, 1.0f))
                    buffer.set_parent(*fx, sword);
            buffer.apply(world);
        }
        scene_mark_descendants(world, *armature);
        world.insert(*armature, whorl::AnimationGraphHandle{r.graph});
        // Set last because it ends the dressing stage; posing starts with the next update.
        world.get_mut<WaltzRig>(rig)->player = *armature;
    }
    // Casters are collected first and their rigs spawned after the query has finished.
    std::vector<std::pair<whorl::Entity, glm::vec3>> casters;
    whorl::query<whorl::Entity, const gs_sim::ClassKit&, const whorl::physics::Position&>(world).for_each(
        [&](whorl::Entity e, const gs_sim::ClassKit& k, const whorl::physics::Position& p) {
            if (k.blade_waltz.on == 0) return;
            for (auto o : owners)
                if (o == e) return;
            casters.emplace_back(e, p.value);
        });
    if (casters.empty()) return;
    auto& server = world.resource_mut<whorl::AssetServer>();
    for (const auto& [e, p] : casters) {
        whorl::AnimationGraph graph;
        const auto node =
            graph.add_clip(server.load<whorl::AnimationClip>(std::string(kRigClip) + "#Animation0"), 1.0f, graph.root());
        const auto handle = whorl::detail::assets_in<whorl::AnimationGraph>(world).add(std::move(graph));
        world.spawn(Transform::from_translation(glm::vec3(p.x, p.z - 90.0f, p.y) * 0.01f), Visibility::Inherited,
                    WaltzRig{handle, e, std::nullopt, node}, LevelScoped{},
                    gfx::SceneInstance{server.load<gfx::Scene>(std::string(kRigModel) + "#Scene0")});
    }
}

}  // namespace gs_client
