#pragma once
// Gates, lifts, chained and escape doors and their levers seen in the world.
//
// Each new mechanism or lever gets a `LevelScoped` root with its class's
// parts (or plain boxes for a class the table lacks). Movers follow the
// mechanism's progress exactly; lever cranks ease toward the lever's state;
// an escape door's lock vanishes and its chain clip plays once the door
// starts to open; a chained mechanism's links are laid from its fastener to
// its fix point every frame, and chain meshes baked into the map scene at
// the same places are hidden so that only the animated links show.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "gs_sim/core/id.hpp"
#include "gs_sim/readers/mechanism_def.hpp"
#include "whorl/anim.hpp"
#include "whorl/world.hpp"

namespace gs_sim {
struct FloorPlan;
}

namespace gs_client {

// A part that moves with its mechanism's progress.
struct MechMover {
    glm::quat rest_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::quat turn{1.0f, 0.0f, 0.0f, 0.0f};
    gs_sim::SimId mechanism;
    glm::vec3 rest_translation{0.0f};
    glm::vec3 travel{0.0f};
    glm::vec3 pivot{0.0f};
};
// A lever's handle.
struct LeverCrank {
    glm::quat base{1.0f, 0.0f, 0.0f, 0.0f};
    gs_sim::SimId lever;
};
// An escape door's lock, hidden for good once the door starts to open.
struct EscapeLock {
    gs_sim::SimId mechanism;
};
// An escape door's chain and its one clip.
struct EscapeChain {
    whorl::Handle<whorl::AnimationGraph> graph;
    gs_sim::SimId mechanism;
    std::optional<whorl::Entity> player;
    whorl::AnimationNodeIndex clip_node = 0;
    bool played = false;
};
// The link entities of a chained mechanism, in link order.
struct ChainLinks {
    std::vector<whorl::Entity> links;
    gs_sim::SimId mechanism;
};

inline constexpr std::string_view kChainLinkModel = "models/ZhqMaps/SceneAssets/FantasyDungeon/meshes/Chain/Chain01.glb";
// A chain never shows more links than this, whatever its link length.
inline constexpr std::uint32_t kChainMaxLinks = 256;

// The links of a chain at a progress: positions in cm of the mechanism's own
// frame, first at the fastener, and the links' one orientation. Link
// lengths below 1 cm count as 1 cm; a negative one gives no links.
struct ChainLayout {
    std::vector<glm::vec3> positions;
    glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f};
};
ChainLayout mechanism_chain_links_at(const gs_sim::MechanismDef& def, float progress);
// The most links the chain needs between progress 0.1 and 1, at least `start`.
std::uint32_t mechanism_chain_max_links(const gs_sim::MechanismDef& def, std::uint32_t start);
// Whether a class is an escape door ("BP_EscapeMechanism_..." ).
bool mechanism_view_is_escape_class(std::string_view cls);

// The clip an escape door's chain record `node` ("SKM_<name>") plays, when
// the record is a chain.
std::optional<std::string> mechanism_view_escape_clip(std::string_view node);
// Asks for the models (and chain clips) of the plan's mechanisms and their
// levers, as the level is built.
void mechanism_view_preload(whorl::World& world, const gs_sim::FloorPlan& plan);

// Per frame, in this order.
void mechanism_view_spawn(whorl::World& world);
void mechanism_view_lever_cranks(whorl::World& world);
void mechanism_view_escape_locks(whorl::World& world);
void mechanism_view_chain_links(whorl::World& world);
void mechanism_view_hide_baked_chains(whorl::World& world);

}  // namespace gs_client
