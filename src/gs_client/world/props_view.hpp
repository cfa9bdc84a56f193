#pragma once
// What the level's blueprint classes look like, and the dressing of loot
// bodies with the source game's models.
//
// A class is an ordered list of part records forming a small node tree; a
// record may name a glTF model under the asset root. A few classes are built
// in; the others come from the data root's `recovered/class_parts.json`
// (read once), whose entries replace a built-in class of the same name.
//
//   auto parts = props_view_find_class(table, exists, "BP_Trap_SwingBlade_C");
//   auto es = props_view_dress(cmd, server, *parts, root, Transform{});  // one per record
//
// A class is usable only when it names some model and every model it names
// exists; callers show their own substitute body otherwise.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "whorl/anim.hpp"
#include "whorl/assets.hpp"
#include "whorl/commands.hpp"
#include "whorl/error.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/transform.hpp"
#include "whorl/world.hpp"

namespace gs_sim {
struct ConfigTables;
struct FloorPlan;
}

namespace gs_client {

// One part record; lengths are view metres relative to the parent record.
struct BlueprintPart {
    std::optional<std::string> mesh;
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    std::string node;
    glm::vec3 translation{0.0f};
    glm::vec3 scale{1.0f};
    // The model's local box before this record's own transform.
    glm::vec3 bounds_min{0.0f};
    glm::vec3 bounds_max{0.0f};
    // Always below the record's own index; none for the root record.
    std::optional<std::uint16_t> parent;
};
using PrefabPart = BlueprintPart;
using BlueprintPartList = std::vector<BlueprintPart>;

// A class: several classes may share one list.
struct BlueprintClass {
    std::string name;
    std::shared_ptr<const BlueprintPartList> parts;
};

// The table the views look classes up in (a resource).
struct BlueprintParts {
    std::vector<BlueprintClass> classes;
};

// Whether an asset path names a model file.
using AssetExists = std::function<bool(std::string_view)>;

// The built-in classes, in table order.
std::vector<BlueprintClass> props_view_builtin_classes();
// The classes of a parts file's text. A class whose record is malformed or
// whose parent index is not below its own is dropped with a warning; so is a
// `same_as` that names no earlier class of the file.
whorl::Result<std::vector<BlueprintClass>> props_view_read_class_parts(std::string_view text);
// `builtin` with `file`'s classes laid over it: a name already there is
// replaced in place, a new one appended.
BlueprintParts props_view_merge_classes(std::vector<BlueprintClass> builtin,
                                        std::vector<BlueprintClass> file);
// The world's table; made on first use from the built-in classes and the data
// root's parts file.
const BlueprintParts& props_view_table(whorl::World& world);

// The list of the class named exactly `name`, or none.
std::shared_ptr<const BlueprintPartList> props_view_find_exact(const BlueprintParts& table,
                                                               std::string_view name);
// A non-empty list with some model, every model present.
bool props_view_usable(const BlueprintPartList& parts, const AssetExists& exists);
// The exact name, then the name without "_C" / "_DistantLoad"; usable only.
std::shared_ptr<const BlueprintPartList> props_view_find_class(const BlueprintParts& table,
                                                               const AssetExists& exists,
                                                               std::string_view name);
// The exact name after dropping a trailing "_C" once; usable only.
std::shared_ptr<const BlueprintPartList> props_view_find_usable_exact(const BlueprintParts& table,
                                                                      const AssetExists& exists,
                                                                      std::string_view name);
// The asset server's cached test, refusing paths that would leave the root.
AssetExists props_view_exists(const whorl::AssetServer& server);

// The first record named exactly `node`, or none.
std::optional<std::size_t> props_view_find_node(const BlueprintPartList& parts, std::string_view node);

// Scene 0 of a model file, as a dressed record or a view's single body shows it.
whorl::Handle<whorl::gfx::Scene> props_view_scene(whorl::AssetServer& server, std::string_view model);

// Models the level's features and props will show, asked for while the level
// is built: the feature bodies are only made once the simulation has spawned
// them on the run's first tick, and a model first asked for then would hold
// back the frame on which everything shown is loaded. Let go with the level.
struct PropPreloads {
    std::vector<whorl::Handle<whorl::gfx::Scene>> scenes;
    std::vector<whorl::Handle<whorl::AnimationClip>> clips;
};
// Asks for (and holds) every model of `parts`.
void props_view_preload(whorl::World& world, const BlueprintPartList& parts);
// Asks for (and holds) one model file.
void props_view_preload_model(whorl::World& world, std::string_view model);
// Clip 0 of an animation file, and the same asked for and held.
whorl::Handle<whorl::AnimationClip> props_view_clip(whorl::AssetServer& server, std::string_view file);
void props_view_preload_clip(whorl::World& world, std::string_view file);

// Spawns the class root (transform `root`, child of `parent`) and one entity
// per record in record order; records with a model get scene 0 of it.
// Returns the record entities (not the root).
std::vector<whorl::Entity> props_view_dress(whorl::Commands& cmd, whorl::AssetServer& server,
                                            const BlueprintPartList& parts, whorl::Entity parent,
                                            const whorl::Transform& root);

struct NodeTransform {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 translation{0.0f};
    glm::vec3 scale{1.0f};
};
// Record `index` relative to the class root.
NodeTransform props_view_node_world_transform(const BlueprintPartList& parts, std::size_t index);
struct NodeBox {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
};
// The record's box relative to the class root; the point of its translation
// for a record without a model.
NodeBox props_view_node_aabb(const BlueprintPartList& parts, std::size_t index);

// Marks a loot body once the dressing has looked at it.
struct Dressed {};
inline constexpr std::string_view kGoblinThiefChest = "BP_GoblinThief_TreasureChest_Wood_02";
inline constexpr std::string_view kFallbackChest = "BP_TreasureChest_Wood_02";
inline constexpr std::int32_t kRitualScroll = 100021;
inline constexpr std::string_view kRitualScrollModel =
    "models/Gloomspindle/Content/ZHQ/Equipment/Item/TeleportScroll/CSM_TeleportScroll/SM_TeleportScroll.glb";

// The chest class a loot source asks for: its class in the loot source map
// without "_C", the goblin thief's for source 0, else none (the fallback).
std::optional<std::string> props_view_chest_class(const gs_sim::ConfigTables* tables, std::uint32_t source);
// The parts a chest of loot source `source` is dressed with: its own class,
// else the fallback chest's; none when neither is usable.
std::shared_ptr<const BlueprintPartList> props_view_chest_parts(const BlueprintParts& table, const AssetExists& exists,
                                                                const gs_sim::ConfigTables* tables,
                                                                std::uint32_t source);
// The world's config tables, or none.
const gs_sim::ConfigTables* props_view_config(const whorl::World& world);
// Asks for the models of the plan's chests, as the level is built.
void props_view_chests_preload(whorl::World& world, const gs_sim::FloorPlan& plan);

// The virtual clock's step and elapsed seconds (zero without one), so that
// the world views stop while the game is paused.
struct ViewClock {
    float dt = 0.0f;
    float t = 0.0f;
};
ViewClock view_clock(const whorl::World& world);

// Per frame: dresses new loot bodies with their chest or item models.
void props_view_dress_actors(whorl::World& world);

}  // namespace gs_client
