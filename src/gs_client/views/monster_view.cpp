#include "gs_client/views/monster_view.hpp"

#include "gs_client/world/view_queries.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include <glm/gtc/quaternion.hpp>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "gs_client/views/view_parts.hpp"
#include "gs_sim/combat/melee.hpp"
#include "whorl/color.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"

namespace gs_client {

namespace {

// A name is matched whole and byte for byte. The spawn code also tests for "Boar" and the "Goblin"
// start, so renaming such a row loses its tusks or ears.
struct LookRow {
    std::string_view name;
    MonsterLook look;
};

// Opaque sRGB colour; it is converted to linear only when a material is made from it.
constexpr glm::vec4 c(float r, float g, float b) { return {r, g, b, 1.0f}; }
constexpr glm::vec4 kGoblinSkin = c(0.25f, 0.38f, 0.18f);
constexpr glm::vec4 kBone = c(0.82f, 0.79f, 0.68f);

// Each look lists skin, body, height, radius, four-legged and weapon. The array size must follow
// the row count: too many rows do not compile, and too few leave rows with an empty name that an
// empty lookup would match. The weapon number of a four-legged row has no effect, because spawning
// returns before a weapon is built.
const std::array<LookRow, 20> kLooks{{
    {"Rat", {c(0.4f, 0.34f, 0.3f), c(0.4f, 0.34f, 0.3f), 0.7f, 0.22f, true, 5}},
    {"Boar", {c(0.3f, 0.2f, 0.14f), c(0.3f, 0.2f, 0.14f), 1.2f, 0.4f, true, 5}},
    {"InsectGround", {c(0.28f, 0.2f, 0.3f), c(0.28f, 0.2f, 0.3f), 1.0f, 0.3f, true, 5}},
    {"Zombie", {c(0.45f, 0.52f, 0.4f), c(0.25f, 0.23f, 0.22f), 1.75f, 0.26f, false, 5}},
    {"Reaper", {c(0.8f, 0.78f, 0.7f), c(0.08f, 0.08f, 0.1f), 2.6f, 0.36f, false, 4}},
    {"Cyclop", {c(0.55f, 0.45f, 0.35f), c(0.35f, 0.25f, 0.18f), 3.6f, 0.7f, false, 3}},
    {"Khazra", {c(0.45f, 0.2f, 0.18f), c(0.3f, 0.12f, 0.1f), 2.6f, 0.5f, false, 3}},
    {"Wendigo", {c(0.7f, 0.68f, 0.62f), c(0.3f, 0.27f, 0.24f), 3.2f, 0.5f, false, 5}},
    {"Werewolf", {c(0.32f, 0.27f, 0.22f), c(0.25f, 0.2f, 0.16f), 2.4f, 0.42f, false, 5}},
    {"ShadowKing", {c(0.2f, 0.18f, 0.25f), c(0.12f, 0.1f, 0.16f), 3.0f, 0.45f, false, 2}},
    {"ArmorHammer", {c(0.45f, 0.46f, 0.5f), c(0.38f, 0.39f, 0.43f), 2.0f, 0.34f, false, 3}},
    {"Executioner", {c(0.5f, 0.4f, 0.35f), c(0.2f, 0.15f, 0.12f), 2.5f, 0.5f, false, 0}},
    {"GoblinDagger", {kGoblinSkin, c(0.22f, 0.2f, 0.3f), 1.1f, 0.28f, false, 1}},
    {"GoblinShaman", {kGoblinSkin, c(0.4f, 0.15f, 0.12f), 1.1f, 0.28f, false, 8}},
    {"GoblinCrossBow", {kGoblinSkin, c(0.3f, 0.28f, 0.2f), 1.1f, 0.28f, false, 7}},
    {"SkeletonSword", {kBone, kBone, 1.8f, 0.2f, false, 2}},
    {"SkeletonBow", {kBone, kBone, 1.8f, 0.2f, false, 6}},
    {"SkeletonPolearm", {kBone, kBone, 1.8f, 0.2f, false, 4}},
    {"SkeletonHammerShield", {kBone, kBone, 1.8f, 0.2f, false, 3}},
    {"SkeletonWizard", {kBone, c(0.25f, 0.2f, 0.35f), 1.8f, 0.2f, false, 8}},
}};

// Figures face +X with Y up, so a turn about Z pitches them: a positive angle tips the top
// backward, a negative one forward.
glm::quat rot_z(float a) { return glm::angleAxis(a, glm::vec3(0.0f, 0.0f, 1.0f)); }
glm::quat rot_y(float a) { return glm::angleAxis(a, glm::vec3(0.0f, 1.0f, 0.0f)); }

// Builds the parts of one figure under its root, with the shared meshes and
// the look's shared materials.
class FigureBuilder {
public:
    // The skin and body materials are keyed by look name alone, not by colour, so two different
    // looks must not be given the same name. The builder keeps references to its arguments and is
    // meant to live only while one figure is spawned.
    FigureBuilder(whorl::Commands& cmd, whorl::Assets<whorl::gfx::Mesh>& meshes,
                  whorl::Assets<whorl::gfx::StandardMaterial>& materials, whorl::AssetServer& server,
                  PlaceholderAssets& shared, std::string_view look_name, const MonsterLook& look)
        : cmd_(cmd), meshes_(meshes), materials_(materials), shared_(shared) {
        const std::string key(look_name);
        skin_ = shared.material(materials, key + "/skin", [&] {
            auto skin = whorl::gfx::StandardMaterial::from_color(whorl::srgb_to_linear(look.skin));
            skin.perceptual_roughness = 0.8f;
            return skin;
        });
        body_ = shared.material(materials, key + "/body", [&] {
            auto body = whorl::gfx::StandardMaterial::from_color(whorl::srgb_to_linear(look.body));
            body.perceptual_roughness = 0.9f;
            return body;
        });
        // Fixed keys without the look name let figures of every kind share one wood and one metal
        // material.
        wood_ = shared.material(materials, "figure/wood", [&] { return dungeon_theme_material(4, 1.0f, 1.0f, server); });
        metal_ = shared.material(materials, "figure/metal", [&] { return dungeon_theme_material(5, 1.0f, 1.0f, server); });
    }

    // The position and rotation are relative to the parent, so a part under a pivot swings with
    // it. The default rotation is the identity, as glm's constructor takes w first.
    whorl::Entity part(whorl::Entity parent, PlaceholderShape shape,
                       const whorl::Handle<whorl::gfx::StandardMaterial>& m, glm::vec3 at,
                       glm::quat rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) {
        whorl::Transform t = whorl::Transform::from_translation(at);
        t.rotation = rotation;
        return cmd_.spawn(t, whorl::Visibility::Inherited, whorl::gfx::Mesh3d{shared_.mesh(meshes_, shape)},
                          whorl::gfx::MeshMaterial3d{m})
            .set_parent(parent)
            .id();
    }

    // A pivot has no mesh. Its origin is the point the parts below it turn around, and the scale
    // is kept for the animation to multiply the swing by.
    whorl::Entity pivot(whorl::Entity parent, glm::vec3 at, float scale) {
        return cmd_.spawn(whorl::Transform::from_translation(at), whorl::Visibility::Inherited, MonsterArm{scale})
            .set_parent(parent)
            .id();
    }

    // Weapons are laid out from the pivot's origin, the grip, mostly along +Y, so turning the
    // pivot swings the whole weapon. An unknown kind adds nothing and leaves an empty pivot.
    void weapon(whorl::Entity arm, std::uint8_t kind) {
        using S = PlaceholderShape;
        switch (kind) {
            case 0:
                part(arm, S::cylinder(0.025f, 0.35f), wood_, {0, 0.3f, 0});
                part(arm, S::cuboid({0.11f, 0.09f, 0.02f}), metal_, {0.1f, 0.6f, 0});
                break;
            case 1: part(arm, S::cuboid({0.025f, 0.2f, 0.01f}), metal_, {0, 0.2f, 0}); break;
            case 2:
                part(arm, S::cylinder(0.02f, 0.09f), wood_, {0, 0.05f, 0});
                part(arm, S::cuboid({0.035f, 0.425f, 0.01f}), metal_, {0, 0.55f, 0});
                break;
            case 3:
                part(arm, S::cylinder(0.03f, 0.425f), wood_, {0, 0.35f, 0});
                part(arm, S::cuboid({0.15f, 0.1f, 0.1f}), metal_, {0, 0.75f, 0});
                break;
            case 4:
                part(arm, S::cylinder(0.025f, 0.9f), wood_, {0, 0.6f, 0});
                part(arm, S::cuboid({0.08f, 0.175f, 0.01f}), metal_, {0.05f, 1.55f, 0});
                break;
            case 5: part(arm, S::capsule(0.06f, 0.25f), skin_, {0, 0.25f, 0}); break;
            case 6:
                // The two limbs tilt by opposite angles so that both tips bend back toward -X, the
                // side the string is on.
                part(arm, S::cuboid({0.015f, 0.3f, 0.015f}), wood_, {0.05f, 0.6f, 0}, rot_z(0.25f));
                part(arm, S::cuboid({0.015f, 0.3f, 0.015f}), wood_, {0.05f, 0, 0}, rot_z(-0.25f));
                part(arm, S::cylinder(0.004f, 0.55f), metal_, {-0.03f, 0.3f, 0});
                break;
            case 7:
                part(arm, S::cuboid({0.25f, 0.03f, 0.03f}), wood_, {0.2f, 0.15f, 0});
                part(arm, S::cuboid({0.02f, 0.02f, 0.25f}), metal_, {0.4f, 0.17f, 0});
                break;
            case 8:
                part(arm, S::cylinder(0.025f, 0.75f), wood_, {0, 0.5f, 0});
                part(arm, S::ico_sphere(0.08f), metal_, {0, 1.3f, 0});
                break;
            default: break;
        }
    }

    whorl::Commands& cmd_;
    whorl::Assets<whorl::gfx::Mesh>& meshes_;
    whorl::Assets<whorl::gfx::StandardMaterial>& materials_;
    PlaceholderAssets& shared_;
    whorl::Handle<whorl::gfx::StandardMaterial> skin_, body_, wood_, metal_;
};

// A zero denominator counts as 1, so a phase of no length gives 0 at its first tick and 1 after
// it: fraction(0, 0) is 0, fraction(5, 0) is 1.
float fraction(std::uint32_t num, std::uint32_t den) {
    const float f = static_cast<float>(num) / static_cast<float>(den == 0 ? 1 : den);
    return std::clamp(f, 0.0f, 1.0f);
}

}  // namespace

MonsterLook monster_placeholder_look(std::string_view name) {
    for (const LookRow& row : kLooks)
        if (row.name == name) return row.look;
    // An unlisted name gets the default look, so every monster has some figure and a label height.
    return MonsterLook{};
}

whorl::Entity monster_placeholder_spawn(whorl::Commands& cmd, gs_sim::SimId id, std::string_view name,
                                        whorl::Assets<whorl::gfx::Mesh>& meshes,
                                        whorl::Assets<whorl::gfx::StandardMaterial>& materials,
                                        whorl::AssetServer& server, PlaceholderAssets& shared) {
    using S = PlaceholderShape;
    const MonsterLook look = monster_placeholder_look(name);
    const bool known = std::any_of(kLooks.begin(), kLooks.end(), [&](const LookRow& r) { return r.name == name; });
    // Unlisted names all share the key "?", since they share the default look; keying by their own
    // names would add equal materials for each.
    FigureBuilder f(cmd, meshes, materials, server, shared, known ? name : std::string_view("?"), look);
    const whorl::Entity root =
        cmd.spawn(MonsterBody{id}, whorl::Transform{}, whorl::Visibility::Inherited).id();
    // Heights below subtract 0.9 because the root sits 0.9 m above the ground, so y = -0.9 is the
    // floor.
    const float h = look.height, r = look.radius;
    if (look.four_legged) {
        // The capsule is built upright and turned a quarter turn to lie along X. Its two round
        // ends take 2r of the length: a Rat of 0.7 m and radius 0.22 leaves 0.26, halved to 0.13.
        // The belly hangs 0.12 m above the floor.
        f.part(root, S::capsule(r, (h - 2.0f * r) / 2.0f), f.body_, {0, r + 0.12f - 0.9f, 0},
               rot_z(1.5707964f));
        for (float sx : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f})
                f.part(root, S::cylinder(0.22f * r, 0.12f), f.skin_, {sx * 0.3f * h, -0.78f, sz * 0.6f * r});
        // The head is the pivot here, and takes a quarter of the swing, so a full 1.9 rad wind-up
        // tosses it by only 0.475 rad.
        const whorl::Entity head = f.pivot(root, {0.5f * h - 0.3f * r, 1.2f * r - 0.78f, 0}, 0.25f);
        f.part(head, S::ico_sphere(0.75f * r), f.skin_, {0.6f * r, 0, 0});
        if (name == "Boar") {
            auto ivory = shared.material(materials, "figure/ivory", [] {
                return whorl::gfx::StandardMaterial::from_color(whorl::srgb_to_linear(c(0.9f, 0.88f, 0.8f)));
            });
            f.part(head, S::cone(0.04f, 0.22f), ivory, {1.1f * r, -0.1f, 0.15f});
            f.part(head, S::cone(0.04f, 0.22f), ivory, {1.1f * r, -0.1f, -0.15f});
        }
        return root;
    }
    // The body takes 62% of the height. The 0.05 floor keeps the capsule's straight part positive
    // for a look wider than it is tall.
    const float b = 0.62f * h;
    f.part(root, S::capsule(r, std::max(b - 2.0f * r, 0.05f) / 2.0f), f.body_, {0, b / 2.0f - 0.9f, 0});
    // The head has a least radius of 0.13 m: a 1.1 m goblin would get 0.121 and is raised to it.
    const float s = std::max(0.11f * h, 0.13f);
    f.part(root, S::ico_sphere(s), f.skin_, {0.05f, b - 0.9f + 0.9f * s, 0});
    // The ears follow the name, not the look, so an unlisted name starting with "Goblin" has them
    // too.
    if (name.starts_with("Goblin")) {
        f.part(root, S::cuboid({0.025f, 0.04f, 0.09f}), f.skin_, {0, b - 0.9f + s, -0.2f});
        f.part(root, S::cuboid({0.025f, 0.04f, 0.09f}), f.skin_, {0, b - 0.9f + s, 0.2f});
    }
    // The arm hangs 5 cm outside the body's radius on the +Z side and must be a direct child of
    // the root, as the animation searches no deeper.
    const whorl::Entity arm = f.pivot(root, {0.15f, 0.8f * b - 0.9f, r + 0.05f}, 1.0f);
    f.weapon(arm, look.weapon);
    return root;
}

// The top of the figure is measured from the floor, then from the monster's position 0.9 m up, and
// 35 cm is added. A 1.1 m goblin gives 20 + 35 = 55 cm; a Rat, 0.56 m tall, gives -34 + 35 = 1 cm.
float monster_label_offset(const MonsterLook& look) {
    const float t = look.four_legged ? 2.0f * look.radius + 0.12f : look.height;
    return (t - 0.9f) * 100.0f + 35.0f;
}

whorl::Entity monster_label_spawn(whorl::Commands& cmd, gs_sim::SimId id, std::string_view name) {
    WorldLabel label;
    label.follow = id;
    label.offset = {0.0f, 0.0f, monster_label_offset(monster_placeholder_look(name))};
    label.size = 20.0f;
    return combat_view_spawn_world_label(cmd, "", whorl::ui::Color::srgb(0.85f, 0.95f, 0.8f), label);
}

// The phases join without a jump: wind-up ends at lean 0.25 and swing 1.9, the strike at -0.3 and
// -1.5, and recovery fades to zero. With a window of 10 to 14 and 30 ticks in all, tick 5 gives
// 0.125 and 0.95, tick 12 gives -0.025 and 0.2, tick 22 gives -0.15 and -0.75.
BodyPose monster_body_pose(const gs_sim::Melee& melee, const gs_sim::Health& health) {
    // Death is tested first, so a monster killed in mid-attack drops at once. -1.45 rad, about 83
    // degrees, lays it on its front.
    if (health.current <= 0.0) return {-1.45f, 0.0f};
    if (!melee.attack) return {};
    const gs_sim::MeleeAttack& a = *melee.attack;
    std::uint32_t s = 0, e = 0;
    if (!a.windows.empty()) std::tie(s, e) = a.windows.front();
    const std::uint32_t t = a.tick, total = a.total_ticks;
    switch (gs_sim::melee_hit_window_phase(a)) {
        case 0: {
            const float p = fraction(t, s);
            return {0.25f * p, 1.9f * p};
        }
        case 1: {
            const float x = fraction(t >= s ? t - s : 0, e - s);
            return {0.25f - 0.55f * x, 1.9f - 3.4f * x};
        }
        default: {
            // The ticks are unsigned, so each difference is guarded by a comparison; a plain
            // subtraction below zero would wrap to a huge number.
            const float q = 1.0f - fraction(t >= e ? t - e : 0, total >= e ? total - e : 0);
            return {-0.3f * q, -1.5f * q};
        }
    }
}

// A disguise alone hides nothing: once the monster is no longer dormant the result is false,
// whatever the other fields hold.
bool monster_ai_hides_label(const gs_sim::MonsterAi& ai) {
    return ai.dormant && (ai.disguised || ai.dormant_sight_radius <= 0.0f);
}

void monster_view_animate(whorl::World& world) {
    const auto& index = world.resource<gs_sim::SimIndex>();
    struct Pose {
        whorl::Entity root;
        whorl::Transform transform;
        float swing;
    };
    // The query only gathers results. Transforms are written and figures despawned after it ends,
    // so the world is not changed while it is being iterated.
    std::vector<whorl::Entity> gone;
    std::vector<Pose> poses;
    whorl::query<whorl::Entity, const MonsterBody&, const whorl::Transform&>(world).for_each(
        [&](whorl::Entity root, const MonsterBody& body, const whorl::Transform& current) {
            const auto sim = index.get(body.id);
            if (!sim || !world.is_alive(*sim)) {
                gone.push_back(root);
                return;
            }
            const auto* pos = world.get<whorl::physics::Position>(*sim);
            const auto* aim = world.get<gs_sim::Aim>(*sim);
            const auto* melee = world.get<gs_sim::Melee>(*sim);
            const auto* health = world.get<gs_sim::Health>(*sim);
            // A monster lacking one of these components keeps its figure where it last stood; only
            // one gone from the simulation loses it.
            if (pos == nullptr || aim == nullptr || melee == nullptr || health == nullptr) return;
            const BodyPose pose = monster_body_pose(*melee, *health);
            // Starting from the current transform keeps the root's scale.
            whorl::Transform t = current;
            t.translation = sim_to_view(pos->value);
            // The figure turns about its root, 0.9 m up, so a dead one would float; this brings it
            // down to 0.3 m.
            if (health->current <= 0.0) t.translation.y -= 0.6f;
            // The lean is applied first, in the figure's own frame, and then the yaw, so it tips
            // along its facing. The yaw is negated so that +X turns to (cos yaw, 0, sin yaw).
            t.rotation = rot_y(-aim->yaw) * rot_z(pose.lean);
            poses.push_back({root, t, pose.swing});
        });
    for (const Pose& p : poses) {
        *world.get_mut<whorl::Transform>(p.root) = p.transform;
        const auto* children = world.get<whorl::Children>(p.root);
        if (children == nullptr) continue;
        // The child list is copied so that the loop does not depend on a pointer into the world
        // while it fetches components for writing.
        const std::vector<whorl::Entity> kids = children->entities;
        for (whorl::Entity k : kids) {
            const auto* arm = world.get<MonsterArm>(k);
            if (arm == nullptr) continue;
            const float scale = arm->scale;
            if (auto* t = world.get_mut<whorl::Transform>(k)) t->rotation = rot_z(scale * p.swing);
        }
    }
    for (whorl::Entity e : gone) world.despawn_recursive(e);
}

// Every early return hands back the default choice, without target, movement, strike or guard, and
// comes before the look is touched.
AutoFightChoice auto_fight_aim(whorl::World& world, gs_sim::SimId player, bool passive) {
    AutoFightChoice out;
    const auto me = world.resource<gs_sim::SimIndex>().get(player);
    if (!me || !world.is_alive(*me)) return out;
    const auto* health = world.get<gs_sim::Health>(*me);
    const auto* pos = world.get<whorl::physics::Position>(*me);
    if (health == nullptr || pos == nullptr || health->current <= 0.0) return out;
    const auto target = nearest_living_monster(world, world.resource<gs_sim::SimIndex>(), pos->value);
    if (!target) return out;
    const float dx = target->position.x - pos->value.x;
    const float dy = target->position.y - pos->value.y;
    auto& look = world.resource_mut<LookAngles>();
    look.yaw = std::atan2(dy, dx);
    look.pitch = -0.12f;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Distances below are the flat centre distance less 70 cm, so a target 180 cm away counts as
    // 110.
    const float d = len - 70.0f;
    glm::vec2 toward{dx / len, dy / len};
    // Standing exactly on the target makes the division 0/0, and the direction becomes zero
    // instead of NaN. Both parts must fail the test, since a target straight along one axis has a
    // proper 0 in the other.
    if (!std::isnormal(toward.x) && !std::isnormal(toward.y)) toward = {0.0f, 0.0f};
    if (!std::isfinite(toward.x) || !std::isfinite(toward.y)) toward = {0.0f, 0.0f};
    const auto* my_melee = world.get<gs_sim::Melee>(*me);
    // Busy means an attack is running or one is already requested; 2 is the byte for no request.
    const bool busy = my_melee != nullptr && (my_melee->attack || my_melee->attack_request != 2);
    const auto* their = world.get<gs_sim::Melee>(target->entity);
    // Phases 0 and 1 are the wind-up and the strike, so a target in recovery is no threat.
    const bool threatens = their != nullptr && their->attack &&
                           gs_sim::melee_hit_window_phase(*their->attack) <= 1;
    out.target = target->id;
    out.attack = 2;
    // The passive mode follows the target to within 90 cm and neither strikes nor guards.
    if (passive) {
        out.move = d > 90.0f ? toward : glm::vec2(0.0f);
    } else if (threatens && !busy) {
        out.move = d >= 200.0f ? toward : glm::vec2(0.0f);
        out.guard = d >= 200.0f ? 0 : 1;
    } else {
        out.move = d > 90.0f ? toward : glm::vec2(0.0f);
        // Strikes begin at 120 cm while walking stops at 90, so at 110 the player does both. While
        // busy it keeps closing in but requests no new strike.
        out.attack = d <= 120.0f && !busy ? 0 : 2;
    }
    return out;
}

}  // namespace gs_client
