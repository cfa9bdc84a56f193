/*
 * Gives newly added mechanisms and levers their view entities, then drives those views from
 * simulation state on later calls. The spawn step tags moving parts with components holding a
 * SimId and a rest pose; the update functions resolve that id, read progress or the on flag, and
 * write Transform or Visibility. Spawning is buffered, so the updates find nothing to move until
 * the buffer has been applied. Escape chains need one more step: their scene must become ready
 * before there is a player to start. One chain layout function serves the link pool's size, the
 * links' poses and the search for baked duplicates.
 */
#include "gs_client/world/mechanism_view.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "gs_client/core/level_boxes.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/world/props_view.hpp"
#include "gs_client/world/view_math.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/maps/crypt.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/name.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"

namespace gs_client {

namespace {

using whorl::Transform;
using whorl::Visibility;
namespace gfx = whorl::gfx;

// Change tick up to which the spawn step has looked for new mechanisms and levers; both of its
// queries share it.
struct MechanismViewSeen {
    whorl::Tick tick = 0;
};
// Kept apart from the spawn tick: with a shared one, either scan would move past changes the other
// has not yet read.
struct BakedChainsSeen {
    whorl::Tick tick = 0;
};

// The components are given as w, x, y, z.
const glm::quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);

glm::vec4 srgb(float r, float g, float b) { return whorl::ui::Color::srgb(r, g, b).linear; }

// Runs when an escape chain's scene has arrived. It searches below the target for the first entity
// named "Armature", gives it the animation graph and records it as the player. Without such an
// entity the player stays empty, and mechanism_view_escape_locks does not start the clip.
void mechanism_view_escape_chain_ready(whorl::World& world, const whorl::Trigger<gfx::SceneReady>& t) {
    auto* chain = world.get_mut<EscapeChain>(t.target);
    if (chain == nullptr) return;
    // Depth first, in child order.
    std::vector<whorl::Entity> stack{t.target};
    std::optional<whorl::Entity> found;
    while (!stack.empty() && !found) {
        const whorl::Entity e = stack.back();
        stack.pop_back();
        // The target itself is not tested, only its descendants.
        if (e != t.target) {
            const auto* n = world.get<whorl::EntityName>(e);
            if (n && n->value == "Armature") {
                found = e;
                break;
            }
        }
        // Children are pushed last to first, so the first child is popped first.
        if (const auto* kids = world.get<whorl::Children>(e))
            for (auto it = kids->entities.rbegin(); it != kids->entities.rend(); ++it) stack.push_back(*it);
    }
    if (!found) return;
    // The handle is copied out and the component is fetched again after the insertions, so no
    // pointer into component storage is used across them.
    const auto graph = chain->graph;
    scene_mark_descendants(world, *found);
    world.insert(*found, whorl::AnimationGraphHandle{graph});
    world.get_mut<EscapeChain>(t.target)->player = *found;
}

// Resolves a simulation id on each use instead of keeping an entity. None when the index is
// absent, the id is unknown or the entity is dead; the update functions then leave the view in its
// last state.
std::optional<whorl::Entity> live(const whorl::World& world, gs_sim::SimId id) {
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    if (index == nullptr) return std::nullopt;
    auto e = gs_sim::sim_index_get(*index, id);
    if (e && !world.is_alive(*e)) return std::nullopt;
    return e;
}

}  // namespace

// The prefix is 19 characters long, so a name made of the prefix alone passes.
bool mechanism_view_is_escape_class(std::string_view cls) {
    return cls.size() >= 19 && cls.starts_with("BP_EscapeMechanism_");
}

// Places links from the moving fastener towards the fixed end, one unit apart, in the mechanism's
// own space before yaw and scale. A distance of 250 with a unit of 30 gives floor(8.33) = 8 links,
// at 0, 30 and so on up to 210 from the fastener. Without a chain the layout has no positions.
ChainLayout mechanism_chain_links_at(const gs_sim::MechanismDef& def, float progress) {
    ChainLayout out;
    if (!def.chain) return out;
    const gs_sim::MechChain& c = *def.chain;
    const glm::vec3 f = gs_sim::mechanism_mover_position(def, c.fastener, progress);
    const glm::vec3 d = c.fix - f;
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A link shorter than 1 cm would ask for an unbounded number of links.
    const float unit = c.unit >= 0.0f && c.unit < 1.0f ? 1.0f : c.unit;
    // A negative unit is not raised to 1 and gives a count of zero or less, so no links result.
    const float count = std::floor(len / unit);
    std::uint32_t n = 0;
    // The cap is tested on the float, before the cast, because converting a float too large for
    // the integer type is undefined.
    if (count > 0.0f) n = count >= static_cast<float>(kChainMaxLinks) ? kChainMaxLinks : static_cast<std::uint32_t>(count);
    const float inv = 1.0f / len;
    // When both ends coincide the inverse is infinite. The zero direction keeps NaN out of the
    // angles below, which then come out as 0.
    const glm::vec3 u = inv > 0.0f && std::isfinite(inv) ? d * inv : glm::vec3(0.0f);
    out.positions.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) out.positions.push_back(f + u * (unit * static_cast<float>(i)));
    const float yaw = std::atan2(u.y, u.x);
    const float pitch = std::atan2(u.z, std::sqrt(u.x * u.x + u.y * u.y));
    const glm::quat rz(std::cos(yaw * 0.5f), 0.0f, 0.0f, std::sin(yaw * 0.5f));
    // Turns the link's +x axis onto u: pitch about y first, then yaw about z. The pitch is negated
    // because a positive turn about y carries +x towards -z. For u = (0, 0, 1) the pitch is 90
    // degrees, and the turn of -90 degrees takes +x to +z.
    const glm::quat ry(std::cos(-pitch * 0.5f), 0.0f, std::sin(-pitch * 0.5f), 0.0f);
    out.orientation = rz * ry;
    return out;
}

// Largest link count found at progress 0.1 to 1.0 in steps of a tenth, and not below start, for
// which the spawn step passes the count at progress 0.
std::uint32_t mechanism_chain_max_links(const gs_sim::MechanismDef& def, std::uint32_t start) {
    std::uint32_t best = start;
    for (int i = 1; i <= 10; ++i)
        best = std::max(best, static_cast<std::uint32_t>(
                                  mechanism_chain_links_at(def, static_cast<float>(i) / 10.0f).positions.size()));
    return best;
}

// "SKM_Chain" gives a path ending in "A_Chain.glb". The path is only formed here; callers check
// that the file exists.
std::optional<std::string> mechanism_view_escape_clip(std::string_view node) {
    if (!node.starts_with("SKM_")) return std::nullopt;
    return "animations/ZhqMaps/SceneComp/Animation/A_" + std::string(node.substr(4)) + ".glb";
}

// Requests ahead of time what mechanism_view_spawn will look up, using the same class and clip
// lookups. A change to how the spawn step picks its assets belongs here too.
void mechanism_view_preload(whorl::World& world, const gs_sim::FloorPlan& plan) {
    if (plan.mechanisms.empty()) return;
    const BlueprintParts& table = props_view_table(world);
    const AssetExists exists = props_view_exists(world.resource<whorl::AssetServer>());
    for (const gs_sim::MechanismDef& def : plan.mechanisms) {
        if (const auto parts = props_view_find_class(table, exists, def.cls)) {
            props_view_preload(world, *parts);
            if (mechanism_view_is_escape_class(def.cls))
                for (const BlueprintPart& p : *parts)
                    if (const auto clip = mechanism_view_escape_clip(p.node); clip && exists(*clip))
                        props_view_preload_clip(world, *clip);
        }
        if (def.chain) props_view_preload_model(world, kChainLinkModel);
        for (const gs_sim::LeverDef& l : def.levers)
            if (const auto parts = props_view_find_class(table, exists, l.cls)) props_view_preload(world, *parts);
    }
}

void mechanism_view_spawn(whorl::World& world) {
    auto& seen = world.init_resource<MechanismViewSeen>();
    const whorl::Tick since = seen.tick;
    // Matches are gathered first, so the queries have finished before anything is spawned.
    std::vector<std::pair<whorl::Entity, gs_sim::SimId>> mechs, levers;
    whorl::query<whorl::Entity, const gs_sim::SimId&, whorl::Added<gs_sim::Mechanism>>(world, since)
        .for_each([&](whorl::Entity e, const gs_sim::SimId& id) { mechs.emplace_back(e, id); });
    whorl::query<whorl::Entity, const gs_sim::SimId&, whorl::Added<gs_sim::Lever>>(world, since)
        .for_each([&](whorl::Entity e, const gs_sim::SimId& id) { levers.emplace_back(e, id); });
    // Storing the tick and then advancing it puts later additions past the stored value, so the
    // next call picks them up without repeating these. It comes before the early return, so empty
    // calls advance it as well.
    world.resource_mut<MechanismViewSeen>().tick = world.change_tick();
    world.increment_change_tick();
    if (mechs.empty() && levers.empty()) return;
    const BlueprintParts& table = props_view_table(world);
    auto& server = world.resource_mut<whorl::AssetServer>();
    const AssetExists exists = props_view_exists(server);
    auto& meshes = whorl::detail::assets_in<gfx::Mesh>(world);
    auto& materials = whorl::detail::assets_in<gfx::StandardMaterial>(world);
    auto& graphs = whorl::detail::assets_in<whorl::AnimationGraph>(world);
    // Entities are only recorded here and enter the world at apply. Their ids can be used at once,
    // which lets children and link lists refer to them.
    whorl::CommandBuffer buffer(world);
    whorl::Commands cmd(buffer);

    for (const auto& [e, id] : mechs) {
        const auto* m = world.get<gs_sim::Mechanism>(e);
        if (!m || !m->def) continue;
        const gs_sim::MechanismDef& def = *m->def;
        const auto* pos = world.get<whorl::physics::Position>(e);
        // The root carries the position only. Yaw and scale sit one level lower, in placed, so the
        // movers work in the mechanism's unturned, unscaled space.
        const whorl::Entity root =
            cmd.spawn(ActorView{id}, Transform::from_translation(view_position(pos ? pos->value : glm::vec3(0.0f))),
                      Visibility::Inherited, LevelScoped{})
                .id();
        const glm::quat yaw = view_yaw_degrees(def.yaw);
        // The turn at the end of the motion. Movers blend from identity to it and apply the easing
        // themselves.
        const glm::quat full = view_rotation(gs_sim::mechanism_motion_pose_eased(def, 1.0f));
        const glm::vec3 travel = view_position(def.travel);
        const glm::vec3 pivot = view_position(def.pivot);
        const glm::vec3 scale = view_scale(def.scale);
        Transform placed;
        placed.rotation = yaw;
        placed.scale = scale;
        const auto parts = props_view_find_class(table, exists, def.cls);
        // Without parts for the class, boxes are built from the definition instead. They share one
        // turn, travel and pivot and so move as one rigid body; this branch adds no chain links.
        if (!parts) {
            gfx::StandardMaterial metal = gfx::StandardMaterial::from_color(srgb(0.25f, 0.25f, 0.27f));
            metal.metallic = 0.7f;
            auto mat = materials.add(std::move(metal));
            const whorl::Entity body = cmd.spawn(placed, Visibility::Inherited).set_parent(root).id();
            for (const auto& p : def.parts) {
                // Swaps y and z for the view's axes and turns centimetres into metres: (100, 20,
                // 250) becomes (1.0, 2.5, 0.2).
                const glm::vec3 half = glm::abs(glm::vec3(p.half.x, p.half.z, p.half.y)) * 0.01f;
                const glm::vec3 c = view_position(p.center);
                cmd.spawn(gfx::Mesh3d{meshes.add(gfx::cuboid(half))}, gfx::MeshMaterial3d{mat},
                          Transform::from_translation(c), Visibility::Inherited,
                          MechMover{kIdentity, full, id, c, travel, pivot})
                    .set_parent(body);
            }
            continue;
        }
        // The entities run parallel to the part list, so one index names both a part and its
        // entity.
        const auto es = props_view_dress(cmd, server, *parts, root, placed);
        const auto& list = *parts;
        if (mechanism_view_is_escape_class(def.cls)) {
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::string& node = list[i].node;
                if (node == "SM_Lock_04" || node == "SM_Lock_04_p") {
                    cmd.entity(es[i]).insert(EscapeLock{id});
                } else if (const auto clip = mechanism_view_escape_clip(node)) {
                    if (!exists(*clip)) continue;
                    whorl::AnimationGraph graph;
                    const auto n = graph.add_clip(props_view_clip(server, *clip), 1.0f, graph.root());
                    const auto handle = graphs.add(std::move(graph));
                    // The player is still empty here; the observer below fills it in once the
                    // scene is ready.
                    cmd.entity(es[i]).insert(EscapeChain{handle, id, std::nullopt, n, false});
                    cmd.entity(es[i]).observe<gfx::SceneReady>(&mechanism_view_escape_chain_ready);
                }
            }
        }
        // Parts listed in the definition have their own turn and travel. The pivot equals the rest
        // translation, so each turns in place.
        for (const auto& node : def.nodes) {
            const auto i = props_view_find_node(list, node.node);
            if (!i) continue;
            cmd.entity(es[*i]).insert(MechMover{view_normalized(list[*i].rotation),
                                                view_rotation(gs_sim::mech_part_turn_at(node.turn, 1.0f)), id,
                                                list[*i].translation, view_position(node.travel), list[*i].translation});
        }
        // With no listed parts, the mechanism's own motion goes to "MoveBase" or, failing that, to
        // the parts whose names start with "Door03_". If neither is present, nothing is tagged.
        if (def.nodes.empty()) {
            std::vector<std::size_t> movers;
            if (auto base = props_view_find_node(list, "MoveBase")) {
                movers.push_back(*base);
            } else {
                for (std::size_t i = 0; i < list.size(); ++i)
                    if (list[i].node.size() >= 7 && list[i].node.starts_with("Door03_")) movers.push_back(i);
            }
            for (std::size_t i : movers)
                cmd.entity(es[i]).insert(
                    MechMover{view_normalized(list[i].rotation), full, id, list[i].translation, travel, pivot});
        }
        if (def.chain) {
            const auto start = static_cast<std::uint32_t>(mechanism_chain_links_at(def, 0.0f).positions.size());
            const std::uint32_t n = mechanism_chain_max_links(def, start);
            const whorl::Entity chain_root = cmd.spawn(placed, Visibility::Inherited).set_parent(root).id();
            ChainLinks links{{}, id};
            const auto scene = props_view_scene(server, kChainLinkModel);
            // Makes n + 1 links, one more than the largest sampled count: 12 gives 13 entities.
            // The pool does not grow later; all start hidden, and mechanism_view_chain_links shows
            // as many as the layout needs.
            for (std::uint32_t k = 0; k <= n; ++k)
                links.links.push_back(cmd.spawn(Transform{}, Visibility::Hidden, gfx::SceneInstance{scene})
                                          .set_parent(chain_root)
                                          .id());
            cmd.entity(chain_root).insert(std::move(links));
        }
    }

    for (const auto& [e, id] : levers) {
        const auto* l = world.get<gs_sim::Lever>(e);
        if (!l) continue;
        const whorl::Entity root = cmd.spawn(ActorView{id}, Transform::from_translation(view_position(l->pos)),
                                             Visibility::Inherited, LevelScoped{})
                                       .id();
        Transform placed;
        placed.rotation = view_yaw_degrees(l->yaw);
        placed.scale = view_scale(l->scale);
        if (const auto parts = props_view_find_class(table, exists, l->cls)) {
            const auto es = props_view_dress(cmd, server, *parts, root, placed);
            // A class without a "Handle" part is still drawn, but has nothing to crank.
            if (auto h = props_view_find_node(*parts, "Handle"))
                cmd.entity(es[*h]).insert(LeverCrank{view_normalized((*parts)[*h].rotation), id});
            continue;
        }
        auto mat = materials.add(gfx::StandardMaterial::from_color(srgb(0.4f, 0.3f, 0.2f)));
        // The box is lifted by its half height of 0.3, so its foot stands at the lever's position.
        cmd.spawn(gfx::Mesh3d{meshes.add(gfx::cuboid({0.05f, 0.3f, 0.05f}))}, gfx::MeshMaterial3d{mat},
                  Transform::from_translation({0.0f, 0.3f, 0.0f}), Visibility::Inherited, LeverCrank{kIdentity, id})
            .set_parent(root);
    }
    buffer.apply(world);
}

// Poses mechanism parts directly from progress and swings lever handles towards their on or off
// position over time.
void mechanism_view_lever_cranks(whorl::World& world) {
    const ViewClock clock = view_clock(world);
    whorl::query<const MechMover&, whorl::Mut<Transform>>(world).for_each(
        [&](const MechMover& m, whorl::Mut<Transform> t) {
            const auto e = live(world, m.mechanism);
            const auto* mech = e ? world.get<gs_sim::Mechanism>(*e) : nullptr;
            if (!mech) return;
            const float p = mech->progress;
            // With easing on, progress follows a curve that is slow at both ends: 0.25 gives 2.5 *
            // 0.0625 = 0.15625, while 0.5 stays 0.5.
            const float eased = mech->def && mech->def->ease ? (3.0f - 2.0f * p) * p * p : p;
            const glm::quat r = view_slerp(kIdentity, m.turn, eased);
            Transform next = t.read();
            next.rotation = r * m.rest_rotation;
            // Turns the rest position about the pivot, then adds the travel. With pivot (1, 0, 0),
            // rest (2, 0, 0) and a quarter turn about y, the part lands at (1, 0, -1). Starting
            // from the rest pose each time keeps rounding errors from building up.
            next.translation = m.pivot + r * (m.rest_translation - m.pivot) + m.travel * eased;
            t.set_if_neq(next);
        });
    // Quaternions take half the angle: -0.7853982 is -45 degrees, so this is a turn of -90 degrees
    // about x.
    const glm::quat down(std::cos(-0.7853982f), std::sin(-0.7853982f), 0.0f, 0.0f);
    whorl::query<const LeverCrank&, whorl::Mut<Transform>>(world).for_each(
        [&](const LeverCrank& c, whorl::Mut<Transform> t) {
            const auto e = live(world, c.lever);
            const auto* lever = e ? world.get<gs_sim::Lever>(*e) : nullptr;
            if (!lever) return;
            const glm::quat target = lever->on ? c.base * down : c.base;
            // Covers a share of the remaining angle on each call: a dt of 0.05 s closes 20 percent
            // of it. The cap at 1 makes steps longer than 0.25 s land on the target instead of
            // passing it.
            const glm::quat r = view_slerp(t.read().rotation, target, std::min(4.0f * clock.dt, 1.0f));
            if (r != t.read().rotation) t->rotation = r;
        });
}

// Hides the locks and starts the chain clips once a mechanism is on or has begun to move. Locks
// are not shown again here, even if progress returns to 0.
void mechanism_view_escape_locks(whorl::World& world) {
    auto opening = [&](gs_sim::SimId id) {
        const auto e = live(world, id);
        const auto* m = e ? world.get<gs_sim::Mechanism>(*e) : nullptr;
        return m && (m->on || m->progress > 0.0f);
    };
    whorl::query<const EscapeLock&, whorl::Mut<Visibility>>(world).for_each(
        [&](const EscapeLock& l, whorl::Mut<Visibility> v) {
            if (opening(l.mechanism)) v.set_if_neq(Visibility::Hidden);
        });
    whorl::query<EscapeChain&>(world).for_each([&](EscapeChain& c) {
        // The player may not be known yet, or may have no AnimationPlayer. Both cases return
        // before played is set, so a later call tries again, and the clip is started just once.
        if (c.played || !opening(c.mechanism) || !c.player) return;
        auto* player = world.get_mut<whorl::AnimationPlayer>(*c.player);
        if (!player) return;
        player->play(c.clip_node);
        c.played = true;
    });
}

// Lays the pooled links along the chain for the current progress. Positions stay in mechanism
// space, since the links' parent adds yaw and scale.
void mechanism_view_chain_links(whorl::World& world) {
    whorl::query<const ChainLinks&>(world).for_each([&](const ChainLinks& chain) {
        const auto e = live(world, chain.mechanism);
        const auto* m = e ? world.get<gs_sim::Mechanism>(*e) : nullptr;
        if (!m || !m->def) return;
        const ChainLayout layout = mechanism_chain_links_at(*m->def, m->progress);
        const glm::quat r = view_rotation(layout.orientation);
        for (std::size_t k = 0; k < chain.links.size(); ++k) {
            const whorl::Entity link = chain.links[k];
            auto* v = world.get_mut<Visibility>(link);
            if (!v) continue;
            // Links beyond the layout are hidden rather than removed, so they can return when the
            // chain lengthens.
            if (k < layout.positions.size()) {
                auto* t = world.get_mut<Transform>(link);
                if (t) {
                    t->translation = view_position(layout.positions[k]);
                    t->rotation = r;
                }
                if (*v != Visibility::Inherited) *v = Visibility::Inherited;
            } else if (*v != Visibility::Hidden) {
                *v = Visibility::Hidden;
            }
        }
    });
}

// Hides meshes standing where a chain's links lie at rest, so they are not drawn along with the
// pooled links. Only meshes whose global transform changed since the last call are examined.
void mechanism_view_hide_baked_chains(whorl::World& world) {
    auto& seen = world.init_resource<BakedChainsSeen>();
    const whorl::Tick since = seen.tick;
    seen.tick = world.change_tick();
    world.increment_change_tick();
    std::vector<std::pair<whorl::Entity, glm::vec3>> moved;
    whorl::query<whorl::Entity, const whorl::GlobalTransform&, whorl::With<gfx::Mesh3d>,
                 whorl::Changed<whorl::GlobalTransform>>(world, since)
        .for_each([&](whorl::Entity e, const whorl::GlobalTransform& g) { moved.emplace_back(e, g.translation()); });
    if (moved.empty()) return;
    std::vector<glm::vec3> refs;
    bool any_chain = false;
    whorl::query<const ChainLinks&>(world).for_each([&](const ChainLinks& chain) {
        any_chain = true;
        const auto e = live(world, chain.mechanism);
        const auto* m = e ? world.get<gs_sim::Mechanism>(*e) : nullptr;
        if (!m || !m->def) return;
        const auto& def = *m->def;
        const glm::quat yaw = gs_sim::yaw_quat_degrees(def.yaw);
        // Scale, yaw and position are applied in the order the view hierarchy applies them.
        // Progress 0 is used whatever the current progress, because the match is with the rest
        // pose.
        for (const glm::vec3& p : mechanism_chain_links_at(def, 0.0f).positions)
            refs.push_back(view_position(yaw * (p * def.scale) + def.pos));
    });
    if (!any_chain || refs.empty()) return;
    // Sorted along x, a mesh needs only the points within 2 cm of its x.
    std::sort(refs.begin(), refs.end(), [](const glm::vec3& a, const glm::vec3& b) { return a.x < b.x; });
    std::vector<whorl::Entity> hide;
    for (const auto& [e, at] : moved) {
        bool near = false;
        auto it = std::lower_bound(refs.begin(), refs.end(), at.x - 0.02f,
                                   [](const glm::vec3& r, float x) { return r.x < x; });
        for (; it != refs.end() && it->x <= at.x + 0.02f; ++it) {
            const glm::vec3 d = at - *it;
            // 0.0004 is 0.02 squared. An offset of 0.01 on each axis gives 0.0003 and matches;
            // 0.015 on two axes gives 0.00045 and does not, though x alone is within range.
            if (d.x * d.x + d.y * d.y + d.z * d.z < 0.0004f) {
                near = true;
                break;
            }
        }
        if (!near) continue;
        // The pooled links lie on these same points, so a mesh at or below an entity with
        // ChainLinks is spared; otherwise the moving chain would be hidden too.
        bool animated = world.has<ChainLinks>(e);
        for (const auto* p = world.get<whorl::Parent>(e); p && !animated; p = world.get<whorl::Parent>(p->entity))
            animated = world.has<ChainLinks>(p->entity);
        if (!animated) hide.push_back(e);
    }
    for (whorl::Entity e : hide) {
        auto* v = world.get_mut<Visibility>(e);
        if (!v) {
            world.insert(e, Visibility::Hidden);
        } else if (*v != Visibility::Hidden) {
            *v = Visibility::Hidden;
        }
    }
}

}  // namespace gs_client
