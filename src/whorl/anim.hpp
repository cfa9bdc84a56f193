#pragma once
// Skeletal animation: clips of keyframes, graphs that weigh clips, players
// that run them, and the sampling that poses the animated entities.
//
//   AnimationGraph graph;
//   auto walk = graph.add_clip(walk_clip, 1.0f, graph.root());
//   player.play(walk).repeat();             // on the entity with the player
//   fades.play(player, idle, 0.25f);        // cross-fade to idle in 0.25 s
//
// Binding. An entity that a clip moves carries `ClipBinding{id, player}`: `id`
// is `clip_binding_id` of the names from the animated subtree's top node down
// to it, and `player` the entity with the `AnimationPlayer`. A clip's curves
// are keyed by the same ids, so a clip made for one file drives any skeleton
// whose node names form the same paths, whichever file it came from.
//
// Sampling runs in PostFrame (set `AnimationSystems`), before the transform
// propagation, so the frame's poses reach the global transforms at once. A
// player without an `AnimationGraphHandle` (or whose graph is not loaded) is
// not sampled; channels no active clip has leave the transform as it is.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "whorl/app.hpp"
#include "whorl/assets.hpp"
#include "whorl/entity.hpp"
#include "whorl/world.hpp"

namespace whorl {

// The id of the node reached by `names` (top node first). An unnamed node
// takes part as "".
std::uint64_t clip_binding_id(std::span<const std::string> names);

struct ClipBinding {
    std::uint64_t id = 0;
    Entity player;
};

enum class Interpolation : std::uint8_t { Step, Linear, CubicSpline };

// Keyframes of one channel. For cubic splines `values` holds three entries a
// key: in-tangent, value, out-tangent.
template <class V>
struct Keyframes {
    Interpolation interpolation = Interpolation::Linear;
    std::vector<float> times;
    std::vector<V> values;
};

glm::vec3 sample(const Keyframes<glm::vec3>& k, float t);
glm::quat sample(const Keyframes<glm::quat>& k, float t);

struct BoneCurves {
    std::optional<Keyframes<glm::vec3>> translation;
    std::optional<Keyframes<glm::quat>> rotation;
    std::optional<Keyframes<glm::vec3>> scale;
};

struct AnimationClip {
    std::map<std::uint64_t, BoneCurves> curves;  // by binding id
    float duration = 0.0f;  // the last key time of any channel

    // Adds channels and widens the duration to their last key.
    void set_translation(std::uint64_t id, Keyframes<glm::vec3> k);
    void set_rotation(std::uint64_t id, Keyframes<glm::quat> k);
    void set_scale(std::uint64_t id, Keyframes<glm::vec3> k);
};

using AnimationNodeIndex = std::uint32_t;

// A tree of nodes: blend nodes weigh their children, clip nodes play a clip.
// A node's effective weight is its own times its ancestors'.
struct AnimationGraph {
    struct Node {
        std::optional<Handle<AnimationClip>> clip;
        float weight = 1.0f;
        std::optional<AnimationNodeIndex> parent;
    };
    std::vector<Node> nodes{Node{}};

    AnimationNodeIndex root() const { return 0; }
    AnimationNodeIndex add_clip(Handle<AnimationClip> clip, float weight, AnimationNodeIndex parent);
    float effective_weight(AnimationNodeIndex node) const;
};

// The graph a player runs (a component beside the player).
struct AnimationGraphHandle {
    Handle<AnimationGraph> handle;
};

enum class RepeatMode : std::uint8_t { Never, Forever };

class ActiveAnimation {
public:
    float weight = 1.0f;

    ActiveAnimation& repeat() {
        repeat_ = RepeatMode::Forever;
        return *this;
    }
    ActiveAnimation& set_repeat(RepeatMode m) {
        repeat_ = m;
        return *this;
    }
    ActiveAnimation& set_speed(float s) {
        speed_ = s;
        return *this;
    }
    // Moves the play head; the time before the jump is kept as the previous one.
    ActiveAnimation& seek_to(float t) {
        last_seek_time_ = seek_time_;
        seek_time_ = t;
        return *this;
    }
    ActiveAnimation& pause() {
        paused_ = true;
        return *this;
    }
    ActiveAnimation& resume() {
        paused_ = false;
        return *this;
    }
    // Starts again from time 0.
    ActiveAnimation& replay() {
        seek_time_ = last_seek_time_ = elapsed_ = 0.0f;
        completions_ = 0;
        return *this;
    }
    RepeatMode repeat_mode() const { return repeat_; }
    float speed() const { return speed_; }
    float seek_time() const { return seek_time_; }
    float last_seek_time() const { return last_seek_time_; }
    // Seconds of play, at any speed.
    float elapsed() const { return elapsed_; }
    std::uint32_t completions() const { return completions_; }
    bool is_paused() const { return paused_; }
    // A clip that plays once has finished when it reached its end.
    bool is_finished() const { return repeat_ == RepeatMode::Never && completions_ > 0; }

    // Advances by `dt` seconds through a clip `duration` long (none: unknown).
    void advance(float dt, std::optional<float> duration);

private:
    RepeatMode repeat_ = RepeatMode::Never;
    float speed_ = 1.0f;
    float seek_time_ = 0.0f;
    float last_seek_time_ = 0.0f;
    float elapsed_ = 0.0f;
    std::uint32_t completions_ = 0;
    bool paused_ = false;
};

class AnimationPlayer {
public:
    // Starts the node (or returns it when it already plays).
    ActiveAnimation& play(AnimationNodeIndex node) { return active_[node]; }
    void stop(AnimationNodeIndex node) { active_.erase(node); }
    void stop_all() { active_.clear(); }
    bool is_playing(AnimationNodeIndex node) const { return active_.contains(node); }
    const ActiveAnimation* animation(AnimationNodeIndex node) const;
    ActiveAnimation* animation_mut(AnimationNodeIndex node);
    const std::map<AnimationNodeIndex, ActiveAnimation>& playing() const { return active_; }
    std::map<AnimationNodeIndex, ActiveAnimation>& playing_mut() { return active_; }

private:
    std::map<AnimationNodeIndex, ActiveAnimation> active_;
};

// Linear cross-fades between the nodes of one player (a component beside it).
struct AnimationFades {
    struct Fade {
        AnimationNodeIndex node;
        float from, to, duration, elapsed;
    };
    std::vector<Fade> fades;

    // Plays `node` and fades everything else out over `seconds`; 0 switches at once.
    ActiveAnimation& play(AnimationPlayer& player, AnimationNodeIndex node, float seconds);
    // Moves the weights on by `dt`; nodes faded to nothing are stopped.
    void advance(AnimationPlayer& player, float dt);
};

// Advances every player by the frame's time and poses the bound entities.
void advance_animations(World& world);
void animate_targets(World& world);

inline const SystemSet AnimationSystems{"whorl::AnimationSystems"};

// The clip and graph collections and the two systems.
struct AnimationPlugin : Plugin {
    void build(App& app) override;
};

}  // namespace whorl
