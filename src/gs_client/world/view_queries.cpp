/*
 * Looks up simulation objects and view entities for the presentation code. The monster searches
 * share one test, living(), so they agree on what counts, and the nearest search starts from the
 * first living monster and refines it over the later ids. Lookups that can fail return an empty
 * optional. The two functions with an `out` parameter add to a container the caller owns and do
 * not clear it first.
 */
#include "gs_client/world/view_queries.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/views/model_view.hpp"

#include <cmath>
#include <filesystem>

#include <glm/geometric.hpp>

#include "gs_client/core/input.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"

namespace gs_client {

std::optional<gs_sim::SimId> local_player_id(const whorl::World& world) {
    const auto* l = world.get_resource<LocalPlayer>();
    return l ? l->id : std::nullopt;
}

std::optional<whorl::Entity> sim_entity(const whorl::World& world, gs_sim::SimId id) {
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    // The index may still name an entity that has since died, so a hit is checked against the
    // world and a dead one counts as absent.
    auto e = index != nullptr ? index->get(id) : std::nullopt;
    if (!e || !world.is_alive(*e)) return std::nullopt;
    return e;
}

namespace {

std::optional<LivingMonster> living(const whorl::World& world, std::uint64_t id, whorl::Entity e) {
    const auto* kind = world.get<gs_sim::Kind>(e);
    if (!kind || *kind != gs_sim::Kind::Monster) return std::nullopt;
    const auto* health = world.get<gs_sim::Health>(e);
    // Written as a negated comparison so that a health that is not a number is rejected along with
    // zero and below.
    if (!health || !(health->current > 0.0)) return std::nullopt;
    const auto* pos = world.get<whorl::physics::Position>(e);
    if (!pos) return std::nullopt;
    return LivingMonster{gs_sim::SimId{id}, e, pos->value};
}

}  // namespace

std::optional<LivingMonster> first_living_monster(const whorl::World& world,
                                                  const gs_sim::SimIndex& index) {
    for (const auto& [id, e] : index)
        if (auto m = living(world, id, e)) return m;
    return std::nullopt;
}

LivingMonster nearest_living_monster_to(const whorl::World& world, const gs_sim::SimIndex& index,
                                        LivingMonster best, glm::vec3 point) {
    float best_d = glm::distance(best.position, point);
    for (auto it = index.begin(); it != index.end(); ++it) {
        // Ids up to `best` are skipped unseen, so `best` must be the first living monster for the
        // answer to cover the whole index.
        if (it->first <= best.id.value) continue;
        auto m = living(world, it->first, it->second);
        if (!m) continue;
        const float d = glm::distance(m->position, point);
        // A NaN distance never wins, and a NaN best gives way to any number.
        if (d < best_d || (std::isnan(best_d) && !std::isnan(d))) {
            best = *m;
            best_d = d;
        }
    }
    return best;
}

std::optional<LivingMonster> nearest_living_monster(const whorl::World& world,
                                                    const gs_sim::SimIndex& index, glm::vec3 point) {
    auto first = first_living_monster(world, index);
    if (!first) return std::nullopt;
    return nearest_living_monster_to(world, index, *first, point);
}

void actor_view_index_fill(whorl::World& world, ActorViewIndex& out) {
    // Entries already in `out` for ids without a view now stay there unless the caller clears it.
    whorl::query<whorl::Entity, const ActorView&>(world).for_each(
        [&](whorl::Entity e, const ActorView& v) { out[v.id.value] = e; });
}

void clip_list_from_paths(std::span<const std::string> paths, std::string_view prefix,
                          whorl::AssetServer& server, ClipList& out) {
    for (const std::string& path : paths) {
        // "a/b/Run.glb" has the stem "Run"; the prefix is then stripped from that, not from the
        // path.
        const std::string stem = std::filesystem::path(path).stem().string();
        out.emplace_back(clip_name_strip_prefix(stem, prefix),
                         server.load<whorl::AnimationClip>(path + "#Animation0"));
    }
}

}  // namespace gs_client
