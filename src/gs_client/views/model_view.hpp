#pragma once
// Monster models: the built-in table of which skeleton and clip files make up
// each monster kind, the loading of a model as an entity with `ModelBody`,
// the binding of its animation player once the scene is instanced, its
// animation graph once every clip is in, and the pin that keeps the root bone
// still so clips never carry the model away from where the simulation puts
// it. Also the single-model viewer of `--model`.
//
// Every clip name is normalised with `clip_name_strip_prefix` and the row's
// prefix before it is stored or looked up, so keys and names compare exactly:
//
//   clip_name_strip_prefix("M_Goblin_Axe_Attack1", "M_Goblin_Axe") == "attack1"
//
// Paths are relative to the asset root and tested with `assets_file_exists`
// before the asset server sees them; a missing file means "no model", and the
// caller shows a placeholder instead.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "gs_sim/core/id.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/readers/montage.hpp"
#include "whorl/anim.hpp"
#include "whorl/assets.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/world.hpp"

namespace gs_client {

struct ModelViewer {
    std::optional<std::string> model;
    std::uint64_t clip = 0;
    float yaw_degrees = 0.0f;
};

// One row of the monster model table.
struct MonsterModel {
    std::string_view key;
    std::string_view folder;
    std::string_view skeleton_file;
    std::string_view prefix;
    std::string_view root;
    std::string_view idle, walk, run, hit, death;
    // The folder the clips come from; empty: the model's own.
    std::string_view clip_folder;
    // Each stem is this start joined to one of `stems`; empty: the stems are whole.
    std::string_view stem_start;
    // Space-separated.
    std::string_view stems;
    float run_speed = 150.0f;
};

// The first row whose key equals `key` byte for byte.
const MonsterModel* monster_model_row(std::string_view key);
// The skeleton file's path under the asset root.
std::string monster_model_skeleton_path(const MonsterModel& row);
// The clip files' paths under the asset root, in row order.
std::vector<std::string> monster_model_clip_paths(const MonsterModel& row);

// Lower-cased (ASCII); the prefix and the underscores after it dropped when
// the name starts with the prefix.
std::string clip_name_strip_prefix(std::string_view name, std::string_view prefix);

// True when the asset path names a regular file under the asset root.
bool assets_file_exists(const whorl::AssetServer& server, std::string_view path);

// A path a developer option may hand to the asset server: relative, no ".."
// segment, no drive letter, no NUL.
bool model_path_is_safe(std::string_view path);

// A monster model and its animation state.
struct ModelBody {
    gs_sim::SimId sim_id;
    const MonsterModel* row = nullptr;
    std::vector<std::pair<std::string, whorl::Handle<whorl::AnimationClip>>> clips;
    whorl::Handle<whorl::gfx::Gltf> gltf;
    std::optional<whorl::Handle<whorl::AnimationGraph>> pending_graph;
    std::optional<whorl::Handle<whorl::AnimationGraph>> graph;
    struct Clip {
        whorl::AnimationNodeIndex node = 0;
        float length = 1.0f;
    };
    std::optional<std::map<std::string, Clip, std::less<>>> clip_map;
    // Montage segments per kit attack index, read once.
    std::map<std::uint8_t, std::vector<gs_sim::AnimSegment>> attack_segments;
    // Montage segments per behaviour-task montage index, read once.
    std::map<std::uint8_t, std::vector<gs_sim::AnimSegment>> task_segments;
    std::optional<whorl::Entity> player;
    std::optional<whorl::Entity> root;
    std::uint8_t mode = 255;
    std::uint8_t mode_index = 0;
    std::uint32_t mode_tick = 0;
    std::optional<whorl::AnimationNodeIndex> playing;
    double last_health = std::numeric_limits<double>::quiet_NaN();
    float hit_time = 0.0f;
    bool attached = true;
};

// A model of the single-model viewer: its one-clip graph and that clip's node.
struct PlayClip {
    whorl::Handle<whorl::AnimationGraph> graph;
    whorl::AnimationNodeIndex node = 0;
};

// The loads a monster model is made of: its file, its first scene and its
// clips, by name.
struct MonsterModelLoads {
    const MonsterModel* row = nullptr;
    whorl::Handle<whorl::gfx::Gltf> gltf;
    whorl::Handle<whorl::gfx::Scene> scene;
    std::vector<std::pair<std::string, whorl::Handle<whorl::AnimationClip>>> clips;
};
// Starts (or joins) the loads of `key`'s model; none without a row or with
// any file missing.
std::optional<MonsterModelLoads> monster_model_loads(whorl::AssetServer& server, std::string_view key);

// The models of a level's monsters, asked for when the level is built, one
// tick before its monsters appear: their files load while the first frames
// are drawn instead of after, and the loading cover is shorter. Held until
// the level is cleaned up (the bodies hold their own handles from then on).
struct ModelPreloads {
    std::vector<MonsterModelLoads> loads;
};
// Preloads the model of every distinct key that has one.
void monster_models_preload(whorl::World& world, std::span<const std::string> keys);

// Spawns the model of `key` for `id`; false, and nothing spawned, without a
// row or with any file missing.
bool monster_model_load(whorl::World& world, whorl::Commands& cmd, gs_sim::SimId id,
                        std::string_view key);

// Makes `root` the animation player of its subtree: every node below it gets
// the clip binding of its name path from `root`.
void scene_mark_descendants(whorl::World& world, whorl::Entity root);

// Builds the body's graph and clip map once every clip is loaded; true once
// the map exists.
bool model_body_build_graph(ModelBody& body, whorl::World& world);

// Whether a model's file, scene and clips are all finished loading.
bool model_assets_loaded(const whorl::World& world, whorl::Entity model);
// The monster models in the world: (finished loading, all). The loading cover
// counts them and the effects' prewarm waits until both are equal.
std::pair<std::size_t, std::size_t> model_bodies_loaded(whorl::World& world);

// Spawns the viewer's model at `spot` (metres) turned by `yaw` (radians),
// playing animation `clip` of the file in a loop. A path that is absolute or
// climbs out of the asset root is refused with a warning; nothing is spawned.
// Returns the model's entity.
std::optional<whorl::Entity> anim_graph_add_clip(whorl::World& world, std::string_view path, std::uint64_t clip,
                                                 glm::vec3 spot, float yaw);

// The segment of a montage at time t and its clip time: the last segment
// starting at or before t (the first when t lies before the second's start).
std::pair<const gs_sim::AnimSegment*, float> montage_segment_at(const std::vector<gs_sim::AnimSegment>& list,
                                                                 float t);

// The montage time of a kit attack `t` seconds into its ability's timeline:
// with a charge loop, the loop repeats until the release, and the release
// section follows from the loop's end.
float kit_attack_montage_time(float t, const std::optional<gs_sim::KitChargeLoop>& loop);

// Each frame: places every monster model at its interpolated simulated
// position and facing, hands its graph to the player once built, takes the
// graph off beyond 40 m (or while its AI rests) and picks the clip from the
// monster's state: death, kit attack (frozen and seeked to the simulation's
// attack clock, a charge looping until its release), waking, dormancy, a
// behaviour task's montage (seeked to the ticks since it began), hit
// reaction, run, walk, idle. A model
// whose object has left the simulation is removed.
void model_view_update(whorl::World& world);

// Post-frame, after the animation, before the transform propagation: the
// root bone back to the identity.
void model_body_pin_root(whorl::World& world);

}  // namespace gs_client
