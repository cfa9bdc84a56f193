#pragma once
// Small finders the presentation shares: living monsters over the index, the
// view entity of each simulation id, and the named clips of a model.
//
//   if (auto first = first_living_monster(world, index))
//       auto nearest = nearest_living_monster_to(world, index, *first, point);
//
// A living monster has kind Monster and a `Health` above 0; the walk is in
// ascending `SimId` order, so equal distances keep the earlier monster. A
// distance that is not a number never wins.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "gs_sim/core/id.hpp"
#include "whorl/anim.hpp"
#include "whorl/assets.hpp"
#include "whorl/world.hpp"

namespace gs_client {

// The local player's simulation id, when there is one.
std::optional<gs_sim::SimId> local_player_id(const whorl::World& world);
// The live entity of a simulation object, when the index has it.
std::optional<whorl::Entity> sim_entity(const whorl::World& world, gs_sim::SimId id);

struct LivingMonster {
    gs_sim::SimId id;
    whorl::Entity entity;
    glm::vec3 position{0.0f};
};

std::optional<LivingMonster> first_living_monster(const whorl::World& world,
                                                  const gs_sim::SimIndex& index);
// Walks the entries after `best` and returns the nearest to `point` (cm).
LivingMonster nearest_living_monster_to(const whorl::World& world, const gs_sim::SimIndex& index,
                                        LivingMonster best, glm::vec3 point);
// The two together: the nearest living monster of the whole index.
std::optional<LivingMonster> nearest_living_monster(const whorl::World& world,
                                                    const gs_sim::SimIndex& index, glm::vec3 point);

// SimId value -> the view entity showing it; a later view replaces an earlier.
using ActorViewIndex = std::unordered_map<std::uint64_t, whorl::Entity>;
void actor_view_index_fill(whorl::World& world, ActorViewIndex& out);

// Appends (short name, first clip of the file) per path: the short name is
// the file stem without `prefix` and the underscores after it.
using ClipList = std::vector<std::pair<std::string, whorl::Handle<whorl::AnimationClip>>>;
void clip_list_from_paths(std::span<const std::string> paths, std::string_view prefix,
                          whorl::AssetServer& server, ClipList& out);

}  // namespace gs_client
