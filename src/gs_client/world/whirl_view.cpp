/*
 * Moves the local player's camera out to third person while one of three skill states holds, and
 * shows a body in place of the models under the camera. The whirl functions share the WhirlView
 * resource: whirl_view_update eases its blend and records the state, and the functions that hide
 * the first-person parts and manage the body act on those values. The body is spawned in one call,
 * completed in a later one when its scenes have brought their animation players, and posed after
 * that. The wild form has a smaller camera move with its own blend.
 */
#include "gs_client/world/whirl_view.hpp"

#include <cmath>
#include <deque>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/world/props_view.hpp"
#include "gs_client/world/view_math.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/name.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"

namespace gs_client {

namespace {

namespace gfx = whorl::gfx;
using whorl::Transform;
using whorl::Visibility;

constexpr float kPi = 3.14159265f;
// The order is part of the contract: whirl_clip_schedule returns 0 or 1, while
// whirl_view_spawn_body picks 2 for state 1 and 3 for state 2.
const std::array<std::string_view, 4> kClips = {
    "animations/Gloomspindle/Content/ZHQ/Character/Shared/Animation/3rd/Fighter/A_Classes_Fighter_Skill1_3rd_Iteration_start.glb",
    "animations/Gloomspindle/Content/ZHQ/Character/Shared/Animation/3rd/Fighter/A_Classes_Fighter_Skill1_3rd_Iteration_loop.glb",
    "animations/Gloomspindle/Content/ZHQ/Character/Shared/Animation/3rd/SwordMaster/A_Classes_SwordMaster_Skill2_3rd.glb",
    "animations/Gloomspindle/Content/ZHQ/Character/Shared/Animation/3rd/Classes_Lich/A_Classes_Lich_Skill2_Loop_3rd.glb",
};

// Moves `v` by at most `step` and never past `target`: 0.95 toward 1 with a step of 0.1 gives 1.
float move_toward(float v, float target, float step) {
    if (v < target) return std::min(v + step, target);
    return std::max(v - step, target);
}

// Breadth first below `root`.
template <class F>
void each_descendant(const whorl::World& world, whorl::Entity root, F&& f) {
    std::deque<whorl::Entity> queue;
    if (const auto* k = world.get<whorl::Children>(root)) queue.assign(k->entities.begin(), k->entities.end());
    while (!queue.empty()) {
        const whorl::Entity e = queue.front();
        queue.pop_front();
        // A false result from `f` ends the whole walk, not just the branch below `e`.
        if (!f(e)) return;
        if (const auto* k = world.get<whorl::Children>(e)) queue.insert(queue.end(), k->entities.begin(), k->entities.end());
    }
}

// The weapon of the body: the model of the local player's right-hand item.
struct WhirlWeapon {
    std::string path;
};

// Runs when the body's scene is ready, because the bone to hang the weapon on does not exist
// before that. A scene without the bone leaves the body unarmed.
void whirl_weapon_on_scene_ready(whorl::World& world, const whorl::Trigger<gfx::SceneReady>& t) {
    const auto* weapon = world.get<WhirlWeapon>(t.target);
    if (!weapon) return;
    std::optional<whorl::Entity> bone;
    each_descendant(world, t.target, [&](whorl::Entity e) {
        const auto* n = world.get<whorl::EntityName>(e);
        if (n && n->value == "Point_Weapon_R01") {
            bone = e;
            return false;
        }
        return true;
    });
    if (!bone) return;
    // Copied so that nothing reads through `weapon` once the spawn has changed the world.
    const std::string path = weapon->path;
    auto& server = world.resource_mut<whorl::AssetServer>();
    const auto e = world.spawn(Transform{}, Visibility::Inherited, held_item_kind_from_path(path),
                               gfx::SceneInstance{server.load<gfx::Scene>(path + "#Scene0")});
    world.set_parent(e, *bone);
}

}  // namespace

// Merges the mesh boxes of the body into one box in the root's own space, so the result does not
// depend on where the body stands or faces. Empty when the root has no global transform or when no
// part has both a box and a transform.
std::optional<WhirlBodyBounds> whirl_body_bounds(const whorl::World& world, whorl::Entity root) {
    const auto* root_g = world.get<whorl::GlobalTransform>(root);
    if (root_g == nullptr) return std::nullopt;
    const glm::mat4 to_root = glm::inverse(root_g->matrix);
    // Starts inside out, so the first corner sets both ends.
    WhirlBodyBounds b{glm::vec3(INFINITY), glm::vec3(-INFINITY)};
    bool any = false;
    std::vector<whorl::Entity> stack{root};
    while (!stack.empty()) {
        const whorl::Entity e = stack.back();
        stack.pop_back();
        // The weapon swings far from the body and is not what the camera
        // must keep out of.
        if (world.has<FpWeapon>(e)) continue;
        // Children are pushed after the weapon test, so everything below a weapon is left out with
        // it, but before the box test, so an entity without a box still leads to its children.
        if (const auto* k = world.get<whorl::Children>(e)) stack.insert(stack.end(), k->entities.begin(), k->entities.end());
        const auto* box = world.get<gfx::Aabb>(e);
        const auto* g = world.get<whorl::GlobalTransform>(e);
        if (box == nullptr || g == nullptr) continue;
        const glm::mat4 m = to_root * g->matrix;
        // The three bits of `i` choose min or max per axis, so 5 (binary 101) is max x, min y, max
        // z. All eight corners are needed, as a rotation can make any of them the extreme one.
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 c((i & 1) ? box->max.x : box->min.x, (i & 2) ? box->max.y : box->min.y,
                              (i & 4) ? box->max.z : box->min.z);
            const glm::vec3 v(m * glm::vec4(c, 1.0f));
            b.min = glm::min(b.min, v);
            b.max = glm::max(b.max, v);
        }
        any = true;
    }
    if (!any) return std::nullopt;
    return b;
}

// The faces count as inside, and a positive `margin` widens the box on every side. `p` and
// `margin` must be in the same root space as the bounds.
bool whirl_body_holds(const WhirlBodyBounds& b, glm::vec3 p, float margin) {
    return p.x >= b.min.x - margin && p.x <= b.max.x + margin && p.y >= b.min.y - margin && p.y <= b.max.y + margin &&
           p.z >= b.min.z - margin && p.z <= b.max.z + margin;
}

// The first match wins: whirling gives 0, then a buff of kind 10 gives 2, and only then can the
// waltz give 1. Empty means no third-person state holds.
std::optional<std::uint8_t> whirl_local_state(const whorl::World& world) {
    const auto e = local_player_entity(world);
    if (!e) return std::nullopt;
    if (const auto* s = world.get<gs_sim::SkillKit>(*e); s && s->whirling) return 0;
    if (const auto* b = world.get<gs_sim::Buffs>(*e))
        for (const auto& r : b->list)
            if (static_cast<std::uint8_t>(r.kind()) == 10) return 2;
    // The waltz counts only for its first 1.5 s at 30 ticks per second: 44 ticks still hold, 45 do
    // not, even if the waltz is still on.
    if (const auto* k = world.get<gs_sim::ClassKit>(*e);
        k && k->blade_waltz.on != 0 && static_cast<float>(k->blade_waltz.elapsed) / 30.0f < 1.5f)
        return 1;
    return std::nullopt;
}

// Maps seconds since the start to a clip and a time within it, by finding the segment that
// contains `x`. For 0.5 the first segment ends at 0.267, so the second gives clip 0 at 1.133 +
// 0.233 = 1.366 s.
std::pair<std::uint8_t, float> whirl_clip_schedule(float x) {
    struct Segment {
        std::uint8_t clip;
        float start, rate, length;
    };
    // Lengths are in played seconds, so length times rate is the stretch of clip covered. Each
    // clip 1 row covers 0.467 s of it (0.58375 · 0.8, 0.3736 · 1.25), and the first row ends at
    // 1.133, where the second begins. A changed rate needs its length changed to match.
    static const std::array<Segment, 12> kSegments = {{
        {0, 0.833f, 1.125f, 0.26666668f},
        {0, 1.133f, 1.0f, 0.334f},
        {1, 0.0f, 0.8f, 0.58375f},
        {1, 0.0f, 1.0f, 0.467f},
        {1, 0.0f, 1.25f, 0.3736f},
        {1, 0.0f, 1.35f, 0.34592593f},
        {1, 0.0f, 1.35f, 0.34592593f},
        {1, 0.0f, 1.35f, 0.34592593f},
        {1, 0.0f, 1.35f, 0.34592593f},
        {1, 0.0f, 1.5f, 0.31133333f},
        {1, 0.0f, 1.5f, 0.31133333f},
        {1, 0.0f, 1.5f, 0.31133333f},
    }};
    // Negative times and not-a-number both become the start of the schedule.
    if (!(x > 0.0f)) x = 0.0f;
    float x0 = 0.0f;
    for (const auto& s : kSegments) {
        if (x < x0 + s.length) return {s.clip, s.start + (x - x0) * s.rate};
        x0 += s.length;
    }
    // Past the table, at about 4.34 s, clip 1 repeats at the rate of the last rows. For 5.0 the
    // remainder is about 0.035 s, which gives about 0.052 s into the clip.
    return {1, std::fmod(x - x0, 0.31133333f) * 1.5f};
}

// Returns `to`, or a nearer point on the way there when level geometry blocks the line. Both
// points are in view metres.
glm::vec3 camera_pull_in(whorl::World& world, glm::vec3 from, glm::vec3 to) {
    // The physics world is the simulation's: centimetres, Z up.
    const glm::vec3 a(from.x * 100.0f, from.z * 100.0f, from.y * 100.0f);
    const glm::vec3 b(to.x * 100.0f, to.z * 100.0f, to.y * 100.0f);
    const glm::vec3 d = b - a;
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // With no distance to cover there is no direction to cast along, and the last line would
    // divide by zero.
    if (!(len > 0.0f)) return to;
    whorl::physics::QueryFilter filter;
    // Only level boxes and map pieces stop the camera; other colliders are ignored.
    filter.predicate = [&world](whorl::Entity e) {
        return world.has<gs_sim::LevelBox>(e) || world.has<gs_sim::MapPiece>(e);
    };
    const auto hit = whorl::physics::cast_ray(world, a, d, len, true, filter);
    if (!hit) return to;
    // Stops 20 cm before the hit: with a length of 300 and a hit at 120 the camera goes a third of
    // the way. A hit nearer than 20 cm leaves it at `from`.
    return from + (to - from) * (std::max(hit->distance - 20.0f, 0.0f) / len);
}

// Eases the blend and pushes the camera back from where it currently is. The offset is added to
// the present translation, so the camera has to be placed afresh before each call or the offsets
// would add up.
void whirl_view_update(whorl::World& world) {
    auto& view = world.init_resource<WhirlView>();
    const auto state = whirl_local_state(world);
    // The last state is kept when none holds any more, so the body still has a pose to show while
    // the blend runs out.
    if (state) view.state = *state;
    const float dt = view_clock(world).dt;
    // A full blend takes 0.2 s either way; a frame of 0.05 s moves it by 0.25.
    view.blend = move_toward(view.blend, state ? 1.0f : 0.0f, dt / 0.2f);
    if (view.blend <= 0.0f) return;
    const float blend = view.blend;
    const auto cam = player_camera(world);
    if (!cam) return;
    auto* t = world.get_mut<Transform>(*cam);
    const float k = view_smoothstep(blend);
    // Up to 3 m along the camera's own +Z and 5 cm up the view's Y. Halfway through the blend `k`
    // is 0.5, so the move back is 1.5 m.
    const glm::vec3 target = t->translation + 3.0f * k * (t->rotation * glm::vec3(0, 0, 1)) + glm::vec3(0, 0.05f * k, 0);
    const glm::vec3 from = t->translation;
    const glm::vec3 placed = camera_pull_in(world, from, target);
    world.get_mut<Transform>(*cam)->translation = placed;
}

// Hides what hangs below the player camera while the blend is above 0.05, and puts back the
// remembered visibility once it falls to that or below.
void whirl_view_hide_first_person(whorl::World& world) {
    auto& view = world.init_resource<WhirlView>();
    if (view.blend <= 0.05f) {
        for (const auto& [e, was] : view.hidden) {
            auto* v = world.is_alive(e) ? world.get_mut<Visibility>(e) : nullptr;
            // Restores only what is still hidden, so a value set by other code in the meantime
            // survives. An entity listed twice gets its first remembered value.
            if (v && *v == Visibility::Hidden) *v = was;
        }
        view.hidden.clear();
        return;
    }
    // Gathered again on each call, so parts spawned during the whirl are hidden too. Parts already
    // hidden are skipped, which keeps Hidden from being stored as the value to restore.
    std::vector<std::pair<whorl::Entity, Visibility>> fresh;
    for (whorl::Entity cam : whorl::query<whorl::Entity, whorl::With<PlayerCamera>>(world).entities()) {
        each_descendant(world, cam, [&](whorl::Entity e) {
            const auto* v = world.get<Visibility>(e);
            if (v && *v != Visibility::Hidden) fresh.emplace_back(e, *v);
            return true;
        });
    }
    for (const auto& [e, v] : fresh) *world.get_mut<Visibility>(e) = Visibility::Hidden;
    auto& kept = world.resource_mut<WhirlView>().hidden;
    kept.insert(kept.end(), fresh.begin(), fresh.end());
}

// Takes the body through its life: removal when the blend is zero, spawning when there is none,
// waiting for its animation players, then posing. It reads the blend and state that
// whirl_view_update leaves behind.
void whirl_view_spawn_body(whorl::World& world) {
    auto& view = world.init_resource<WhirlView>();
    const auto player = local_player_entity(world);
    const auto bodies = whorl::query<whorl::Entity, whorl::With<WhirlBody>>(world).entities();
    if (!player || view.blend <= 0.0f) {
        for (auto b : bodies) world.despawn_recursive(b);
        auto& v = world.resource_mut<WhirlView>();
        // Resetting the clock makes the next whirl begin at the start of its schedule.
        v.time = 0.0f;
        v.state = 255;
        return;
    }
    // Time advances only while a state holds, so the pose freezes as the blend runs out.
    if (whirl_local_state(world)) world.resource_mut<WhirlView>().time += view_clock(world).dt;
    const auto* pos = world.get<whorl::physics::Position>(*player);
    const glm::vec3 p = pos ? pos->value : glm::vec3(0.0f);
    Transform placed = Transform::from_translation(glm::vec3(p.x, p.z - 90.0f, p.y) * 0.01f);
    float yaw = kPi;
    if (const auto cam = player_camera(world)) yaw = view_yaw_of(world.get<Transform>(*cam)->rotation) + kPi;
    placed.rotation = view_ry(yaw);
    const std::uint8_t state = world.resource<WhirlView>().state;
    const float time = world.resource<WhirlView>().time;
    if (bodies.size() == 1) {
        const whorl::Entity b = bodies[0];
        auto* t = world.get_mut<Transform>(b);
        t->translation = placed.translation;
        // In state 2 the body keeps the rotation it already has and does not turn with the camera.
        if (state != 2) {
            t->rotation = placed.rotation;
            t->scale = glm::vec3(1.0f);
        }
        if (world.get<WhirlBody>(b)->players.empty()) {
            std::vector<whorl::Entity> found;
            each_descendant(world, b, [&](whorl::Entity e) {
                if (world.has<whorl::AnimationPlayer>(e)) found.push_back(e);
                return true;
            });
            // Each gear piece brings a player and the body one more, so three pieces mean waiting
            // for four. The list is filled once, so a piece arriving after that would never be
            // posed.
            if (found.size() < world.get<WhirlBody>(b)->expected_players) return;
            const auto graph = world.get<WhirlBody>(b)->graph;
            for (auto e : found) {
                scene_mark_descendants(world, e);
                world.insert(e, whorl::AnimationGraphHandle{graph});
            }
            world.get_mut<WhirlBody>(b)->players = found;
            return;
        }
        const WhirlBody body = *world.get<WhirlBody>(b);
        std::uint8_t clip = 0;
        float at = 0.0f;
        if (state == 1) {
            clip = 2;
            at = time;
        } else if (state == 2) {
            clip = 3;
        } else {
            std::tie(clip, at) = whirl_clip_schedule(time);
        }
        const auto node = body.nodes[clip];
        for (auto e : body.players) {
            auto* player_anim = world.is_alive(e) ? world.get_mut<whorl::AnimationPlayer>(e) : nullptr;
            if (!player_anim) continue;
            // Stops the previous clip before the new one starts, so the two do not mix.
            if (!player_anim->is_playing(node)) {
                player_anim->stop_all();
                player_anim->play(node);
            }
            // Speed 0 with an explicit time puts the body and its gear at the same instant, which
            // keeps the clothes aligned with the limbs.
            player_anim->play(node).set_speed(0.0f).seek_to(at);
        }
        return;
    }
    if (!bodies.empty()) return;
    auto& server = world.resource_mut<whorl::AssetServer>();
    if (!assets_file_exists(server, kWhirlBodyModel)) return;
    whorl::AnimationGraph graph;
    WhirlBody body;
    // Nodes are added in the order of kClips, which is what lets `nodes[clip]` find the right one.
    for (std::size_t i = 0; i < 4; ++i)
        body.nodes[i] = graph.add_clip(server.load<whorl::AnimationClip>(std::string(kClips[i]) + "#Animation0"), 1.0f,
                                       graph.root());
    body.graph = whorl::detail::assets_in<whorl::AnimationGraph>(world).add(std::move(graph));
    // Dressed in the suit models of the worn gear that exist under the
    // asset root; each brings its own animation player.
    const gs_sim::WornItems worn = [&] {
        const auto* inv = world.get<gs_sim::Inventory>(*player);
        return inv ? inv->worn : gs_sim::WornItems{};
    }();
    GearMeshPaths gear_list;
    for (const auto& [part, item] : worn) gear_list.items.push_back(static_cast<std::uint32_t>(item.item.item_id));
    std::vector<std::string> gear;
    const auto asset_root = gs_sim::process_asset_root();
    while (auto path = gear_mesh_paths_next(gear_list, asset_root)) gear.emplace_back(*path);
    body.expected_players = gear.size() + 1;
    std::optional<std::string> weapon;
    // Only the worn part numbered 1 supplies the weapon, through the first table row with its item
    // id.
    for (const auto& [part, item] : worn) {
        if (part.number() != 1) continue;
        for (const auto& row : weapon_model_table())
            if (row.id == item.item.item_id) {
                weapon = row.path;
                break;
            }
    }
    // A missing weapon file gives an unarmed body instead of a failed load.
    if (weapon && !assets_file_exists(server, *weapon)) weapon.reset();
    placed.scale = glm::vec3(1.0f);
    const whorl::Entity root =
        world.spawn(placed, Visibility::Inherited, std::move(body), LevelScoped{},
                    gfx::SceneInstance{server.load<gfx::Scene>(std::string(kWhirlBodyModel) + "#Scene0")});
    // Pieces are children of the root with an identity transform, so they move with it, go when it
    // is despawned, and have their players found by the walk above.
    for (const std::string& path : gear) {
        const whorl::Entity piece = world.spawn(gfx::SceneInstance{server.load<gfx::Scene>(path + "#Scene0")},
                                                Transform{}, Visibility::Inherited);
        world.set_parent(piece, root);
    }
    if (weapon) {
        // The component goes on before the observer, whose handler returns early without it.
        world.insert(root, WhirlWeapon{*weapon});
        world.observe<gfx::SceneReady>(root, &whirl_weapon_on_scene_ready);
    }
}

// Hides the body while the camera is inside its bounds, as when a wall has pulled the camera in,
// and shows it again afterwards. The eye is taken into the root's space, where the bounds and the
// margin are measured. With no camera or no bounds the body stays visible.
void whirl_view_hide_body_at_camera(whorl::World& world) {
    const auto cam = player_camera(world);
    const auto* eye = cam ? world.get<whorl::GlobalTransform>(*cam) : nullptr;
    for (whorl::Entity b : whorl::query<whorl::Entity, whorl::With<WhirlBody>>(world).entities()) {
        const auto* root = world.get<whorl::GlobalTransform>(b);
        const auto bounds = whirl_body_bounds(world, b);
        bool inside = false;
        if (eye != nullptr && root != nullptr && bounds) {
            const glm::vec3 local = glm::vec3(glm::inverse(root->matrix) * glm::vec4(eye->translation(), 1.0f));
            inside = whirl_body_holds(*bounds, local, kWhirlBodyCameraMargin);
        }
        const Visibility want = inside ? Visibility::Hidden : Visibility::Inherited;
        if (auto* v = world.get_mut<Visibility>(b); v && *v != want) *v = want;
    }
}

// Eases the camera out behind the wild form over 0.3 s and records the move it actually made. Like
// the whirl, it adds to the camera's present translation.
void panther_view_update(whorl::World& world) {
    auto& pv = world.init_resource<PantherView>();
    const auto e = local_player_entity(world);
    const auto* kit = e ? world.get<gs_sim::ClassKit>(*e) : nullptr;
    const float target = kit && kit->wild_form ? 1.0f : 0.0f;
    pv.blend = std::clamp(move_toward(pv.blend, target, view_clock(world).dt / 0.3f), 0.0f, 1.0f);
    if (pv.blend <= 0.0f) {
        // Cleared so that a reader does not go on using the last offset after the form has ended.
        pv.offset = glm::vec3(0.0f);
        return;
    }
    const float k = view_smoothstep(pv.blend);
    const auto cam = player_camera(world);
    if (!cam) return;
    const Transform t = *world.get<Transform>(*cam);
    // The whole offset is in the camera's own axes, unlike the whirl's lift along the view's Y. At
    // half blend it is (0.375, -0.25, 1).
    const glm::vec3 goal = t.translation + t.rotation * glm::vec3(0.75f * k, -0.5f * k, 2.0f * k);
    const glm::vec3 placed = camera_pull_in(world, t.translation, goal);
    world.get_mut<Transform>(*cam)->translation = placed;
    // Turned back into the camera's axes and taken from the placed point, so the offset shrinks
    // when a wall shortens the move.
    world.resource_mut<PantherView>().offset = glm::inverse(t.rotation) * (placed - t.translation);
}

}  // namespace gs_client
