/*
 * Plays keyframe clips on entities and writes the blended result into their `Transform`. Each
 * frame `advance_animations` steps a player's fades and then the seek time of its animations;
 * `animate_targets` samples the clips at those times and averages them by weight for each
 * `ClipBinding`. The state passed between the two is each animation's seek time and weight, held
 * in the `AnimationPlayer`. A binding finds its player by entity and its curves by id, so its id
 * must equal the one the curves were stored under.
 */
#include "whorl/anim.hpp"

#include <algorithm>
#include <cmath>

#include "whorl/query.hpp"
#include "whorl/schedule.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace whorl {

// The order of the names counts, and an empty list yields the bare starting value.
std::uint64_t clip_binding_id(std::span<const std::string> names) {
    // FNV-1a over the names, each closed by a byte no name holds, so that
    // ["ab", "c"] and ["a", "bc"] differ.
    std::uint64_t h = 14695981039346656037ull;
    for (const auto& n : names) {
        // Read as unsigned, since a negative char would be sign-extended and flip the upper bits
        // of the hash as well.
        for (unsigned char c : n) {
            h ^= c;
            h *= 1099511628211ull;
        }
        h ^= 0xffu;
        h *= 1099511628211ull;
    }
    return h;
}

namespace {

// The key pair around `t`: index of the key at or before it and the fraction.
struct Span {
    std::size_t i;
    float f;
    // Seconds from key `i` to the next; 0 tells `sample` to hold key `i` instead of blending.
    float dt;
};

// Times outside the keys hold the first or last one. With times 0, 1, 3 and t = 2 the search lands
// on the key at 3, so `i` is 1, `dt` is 2 and `f` is 0.5.
Span find_span(const std::vector<float>& times, float t) {
    if (times.size() < 2 || t <= times.front()) return {0, 0.0f, 0.0f};
    if (t >= times.back()) return {times.size() - 1, 0.0f, 0.0f};
    auto it = std::upper_bound(times.begin(), times.end(), t);
    // Loaders refuse times that do not rise; should a clip made in code hold
    // such times anyway, the search still ends inside the list.
    if (it == times.begin()) return {0, 0.0f, 0.0f};
    if (it == times.end()) return {times.size() - 1, 0.0f, 0.0f};
    std::size_t i = static_cast<std::size_t>(it - times.begin()) - 1;
    float dt = times[i + 1] - times[i];
    float f = dt > 0.0f ? (t - times[i]) / dt : 0.0f;
    return {i, f, dt};
}

// Hermite blend between keys `i` and `i + 1`, which must both exist. Each key takes three values:
// in-tangent, value, out-tangent. The tangents are per second, so they are scaled by `dt` to fit
// `f`, which runs from 0 to 1. At f = 0.5 the factors are 0.5 for both values, 0.125 for the
// out-tangent of `i` and -0.125 for the in-tangent of `i + 1`.
template <class V>
V cubic(const std::vector<V>& v, std::size_t i, float f, float dt) {
    const V& p0 = v[i * 3 + 1];
    const V m0 = v[i * 3 + 2] * dt;
    const V& p1 = v[(i + 1) * 3 + 1];
    const V m1 = v[(i + 1) * 3] * dt;
    float f2 = f * f, f3 = f2 * f;
    return p0 * (2 * f3 - 3 * f2 + 1) + m0 * (f3 - 2 * f2 + f) + p1 * (-2 * f3 + 3 * f2) +
           m1 * (f3 - f2);
}

// Counts only keys that have both a time and a full set of values: 4 times with 9 cubic values
// make 3 keys.
template <class V>
std::size_t key_count(const Keyframes<V>& k) {
    std::size_t per = k.interpolation == Interpolation::CubicSpline ? 3 : 1;
    return std::min(k.times.size(), k.values.size() / per);
}

template <class V>
V value_at(const Keyframes<V>& k, std::size_t i) {
    return k.interpolation == Interpolation::CubicSpline ? k.values[i * 3 + 1] : k.values[i];
}

float last_time(const std::vector<float>& times) { return times.empty() ? 0.0f : times.back(); }

}  // namespace

glm::vec3 sample(const Keyframes<glm::vec3>& k, float t) {
    std::size_t n = key_count(k);
    if (n == 0) return glm::vec3(0.0f);
    Span s = find_span(k.times, t);
    // `find_span` looks at the times alone, so its index can lie past the last key that has
    // values; the clamp to `n - 1` keeps the read in bounds.
    if (s.i + 1 >= n || s.dt == 0.0f) return value_at(k, std::min(s.i, n - 1));
    switch (k.interpolation) {
        case Interpolation::Step:
            return k.values[s.i];
        case Interpolation::Linear:
            return glm::mix(k.values[s.i], k.values[s.i + 1], s.f);
        case Interpolation::CubicSpline:
            return cubic(k.values, s.i, s.f, s.dt);
    }
    return k.values[s.i];
}

glm::quat sample(const Keyframes<glm::quat>& k, float t) {
    std::size_t n = key_count(k);
    if (n == 0) return glm::quat(1, 0, 0, 0);
    Span s = find_span(k.times, t);
    if (s.i + 1 >= n || s.dt == 0.0f) return glm::normalize(value_at(k, std::min(s.i, n - 1)));
    switch (k.interpolation) {
        case Interpolation::Step:
            return glm::normalize(k.values[s.i]);
        case Interpolation::Linear:
            return glm::normalize(glm::slerp(k.values[s.i], k.values[s.i + 1], s.f));
        case Interpolation::CubicSpline: {
            // The cubic sum works on the four components separately and is not of unit length, so
            // it is scaled back, with the identity standing in when the length is 0.
            glm::quat q = cubic(k.values, s.i, s.f, s.dt);
            float len = glm::length(q);
            return len > 0.0f ? q / len : glm::quat(1, 0, 0, 0);
        }
    }
    return k.values[s.i];
}

void AnimationClip::set_translation(std::uint64_t id, Keyframes<glm::vec3> k) {
    // Must read the times before `k` is moved from. The duration only grows: replacing a 2 s curve
    // with a 1.5 s one leaves it at 2.
    duration = std::max(duration, last_time(k.times));
    curves[id].translation = std::move(k);
}
void AnimationClip::set_rotation(std::uint64_t id, Keyframes<glm::quat> k) {
    duration = std::max(duration, last_time(k.times));
    curves[id].rotation = std::move(k);
}
void AnimationClip::set_scale(std::uint64_t id, Keyframes<glm::vec3> k) {
    duration = std::max(duration, last_time(k.times));
    curves[id].scale = std::move(k);
}

AnimationNodeIndex AnimationGraph::add_clip(Handle<AnimationClip> clip, float weight,
                                            AnimationNodeIndex parent) {
    nodes.push_back(Node{std::move(clip), weight, parent});
    return static_cast<AnimationNodeIndex>(nodes.size() - 1);
}

// Multiplies the weights from the node up through its parents: 0.5 under a parent of 0.5 gives
// 0.25. An index outside the graph gives 1, so callers check the range first.
float AnimationGraph::effective_weight(AnimationNodeIndex node) const {
    float w = 1.0f;
    std::optional<AnimationNodeIndex> at = node;
    // The walk is bounded by the node count in case a parent link loops.
    for (std::size_t guard = 0; at && *at < nodes.size() && guard <= nodes.size(); ++guard) {
        w *= nodes[*at].weight;
        at = nodes[*at].parent;
    }
    return w;
}

// Without a duration the time runs on unbounded; once one is passed, a repeating animation is
// wrapped back into range and one that plays once is clamped.
void ActiveAnimation::advance(float dt, std::optional<float> duration) {
    if (paused_) return;
    elapsed_ += dt;
    float next = seek_time_ + dt * speed_;
    if (duration && *duration > 0.0f) {
        float d = *duration;
        if (repeat_ == RepeatMode::Forever) {
            // With d = 2, a seek time of 1.5 and a step of 1, `next` goes from 2.5 to 0.5 and one
            // completion is counted. Playing backwards, -0.5 becomes 1.5 in the same way.
            while (next >= d) {
                next -= d;
                ++completions_;
            }
            while (next < 0.0f) {
                next += d;
                ++completions_;
            }
        } else if (next >= d || next < 0.0f) {
            // A clip that plays once holds its last (or, backwards, first) pose.
            next = std::clamp(next, 0.0f, d);
            if (completions_ == 0) completions_ = 1;
        }
    } else if (duration) {
        // A clip of length 0 has nothing to wrap, and subtracting 0 in the loops above would never
        // end.
        next = 0.0f;
        if (completions_ == 0 && repeat_ == RepeatMode::Never) completions_ = 1;
    }
    last_seek_time_ = seek_time_;
    seek_time_ = next;
}

const ActiveAnimation* AnimationPlayer::animation(AnimationNodeIndex node) const {
    auto it = active_.find(node);
    return it == active_.end() ? nullptr : &it->second;
}

ActiveAnimation* AnimationPlayer::animation_mut(AnimationNodeIndex node) {
    auto it = active_.find(node);
    return it == active_.end() ? nullptr : &it->second;
}

// Makes `node` the one animation that remains, either at once or by fading the others to 0 while
// it rises to 1. Earlier fades are dropped, but the new ones start from the current weights, so an
// interrupted fade does not jump.
ActiveAnimation& AnimationFades::play(AnimationPlayer& player, AnimationNodeIndex node,
                                      float seconds) {
    fades.clear();
    bool was_playing = player.is_playing(node);
    if (seconds <= 0.0f) {
        // Copied before `stop_all` removes the entry, so a node that was already playing keeps its
        // seek time and settings.
        ActiveAnimation kept = was_playing ? *player.animation(node) : ActiveAnimation{};
        player.stop_all();
        ActiveAnimation& a = player.play(node);
        a = kept;
        a.weight = 1.0f;
        return a;
    }
    for (auto& [n, a] : player.playing_mut()) {
        if (n != node) fades.push_back(Fade{n, a.weight, 0.0f, seconds, 0.0f});
    }
    ActiveAnimation& a = player.play(node);
    if (!was_playing) a.weight = 0.0f;
    fades.push_back(Fade{node, a.weight, 1.0f, seconds, 0.0f});
    return a;
}

void AnimationFades::advance(AnimationPlayer& player, float dt) {
    std::vector<Fade> left;
    for (auto& f : fades) {
        ActiveAnimation* a = player.animation_mut(f.node);
        // The animation was stopped by other means, so its fade is dropped too.
        if (a == nullptr) continue;
        f.elapsed += dt;
        float k = f.duration > 0.0f ? std::min(1.0f, f.elapsed / f.duration) : 1.0f;
        // From 0.8 to 0 over 0.5 s, the weight after 0.25 s is 0.4.
        a->weight = f.from + (f.to - f.from) * k;
        if (k < 1.0f) {
            left.push_back(f);
        } else if (f.to <= 0.0f) {
            player.stop(f.node);
        }
    }
    fades = std::move(left);
}

void advance_animations(World& world) {
    float dt = world.get_resource<Time>() ? world.resource<Time>().delta_secs() : 0.0f;
    const auto* graphs = world.get_resource<Assets<AnimationGraph>>();
    const auto* clips = world.get_resource<Assets<AnimationClip>>();
    auto& store = world.store<AnimationPlayer>();
    for (std::uint32_t s = 0; s < store.slot_count(); ++s) {
        Entity e = store.entity_at(s);
        if (e.is_null()) continue;
        AnimationPlayer& player = store.at(s);
        store.mark_changed(s, world.change_tick());
        // Fades go first: they may stop animations, which must not happen during the loop over
        // `playing_mut` below.
        if (auto* fades = world.get_mut<AnimationFades>(e)) fades->advance(player, dt);
        const auto* gh = world.get<AnimationGraphHandle>(e);
        const AnimationGraph* graph = gh && graphs ? graphs->get(gh->handle) : nullptr;
        for (auto& [node, active] : player.playing_mut()) {
            std::optional<float> duration;
            if (graph && node < graph->nodes.size() && graph->nodes[node].clip && clips) {
                if (const auto* c = clips->get(*graph->nodes[node].clip)) duration = c->duration;
            }
            active.advance(dt, duration);
        }
    }
}

namespace {

// Weighted sums with the total weight of each channel. The rotation starts at all zeros, not the
// identity, because it is a sum too.
struct Pose {
    glm::vec3 t{0.0f}, s{0.0f};
    glm::quat r{0, 0, 0, 0};
    float wt = 0, wr = 0, ws = 0;
};

}  // namespace

void animate_targets(World& world) {
    const auto* graphs = world.get_resource<Assets<AnimationGraph>>();
    const auto* clips = world.get_resource<Assets<AnimationClip>>();
    if (graphs == nullptr || clips == nullptr) return;
    // What each sampled player plays: clip, time and weight, in node order.
    struct Layer {
        const AnimationClip* clip;
        float time;
        float weight;
    };
    std::map<Entity, std::vector<Layer>> layers;
    auto& players = world.store<AnimationPlayer>();
    for (std::uint32_t s = 0; s < players.slot_count(); ++s) {
        Entity e = players.entity_at(s);
        if (e.is_null()) continue;
        const auto* gh = world.get<AnimationGraphHandle>(e);
        const AnimationGraph* graph = gh ? graphs->get(gh->handle) : nullptr;
        if (graph == nullptr) continue;
        // Creates an entry even when no layer follows; bindings of such a player end with zero
        // weights and are left alone.
        auto& out = layers[e];
        for (const auto& [node, active] : players.at(s).playing()) {
            if (node >= graph->nodes.size() || !graph->nodes[node].clip) continue;
            const AnimationClip* clip = clips->get(*graph->nodes[node].clip);
            float w = graph->effective_weight(node) * active.weight;
            if (clip != nullptr && w > 0.0f) out.push_back({clip, active.seek_time(), w});
        }
    }
    if (layers.empty()) return;
    auto& bindings = world.store<ClipBinding>();
    for (std::uint32_t s = 0; s < bindings.slot_count(); ++s) {
        Entity e = bindings.entity_at(s);
        if (e.is_null()) continue;
        const ClipBinding& b = bindings.at(s);
        auto it = layers.find(b.player);
        if (it == layers.end()) continue;
        Pose p;
        for (const Layer& l : it->second) {
            auto c = l.clip->curves.find(b.id);
            if (c == l.clip->curves.end()) continue;
            const BoneCurves& bc = c->second;
            if (bc.translation) {
                p.t += sample(*bc.translation, l.time) * l.weight;
                p.wt += l.weight;
            }
            if (bc.rotation) {
                glm::quat q = sample(*bc.rotation, l.time);
                // `q` and `-q` are the same rotation, but summing opposite signs would cancel out,
                // so each layer is flipped to the side of the sum so far.
                if (p.wr > 0.0f && glm::dot(p.r, q) < 0.0f) q = -q;
                p.r += q * l.weight;
                p.wr += l.weight;
            }
            if (bc.scale) {
                p.s += sample(*bc.scale, l.time) * l.weight;
                p.ws += l.weight;
            }
        }
        // No layer had a curve for this id, so the transform keeps its values. The same holds
        // below for each single channel without weight.
        if (p.wt == 0.0f && p.wr == 0.0f && p.ws == 0.0f) continue;
        Transform* tf = world.get_mut<Transform>(e);
        if (tf == nullptr) continue;
        // Dividing by the total makes weights relative: x = 0 at weight 1 and x = 3 at weight 0.5
        // give 1.5 / 1.5 = 1. A lone clip therefore shows its full pose at any weight above 0.
        if (p.wt > 0.0f) tf->translation = p.t / p.wt;
        if (p.wr > 0.0f) {
            float len = glm::length(p.r);
            if (len > 0.0f) tf->rotation = p.r / len;
        }
        if (p.ws > 0.0f) tf->scale = p.s / p.ws;
    }
}

void AnimationPlugin::build(App& app) {
    init_asset<AnimationClip>(app);
    init_asset<AnimationGraph>(app);
    // The chain makes sampling use this frame's times, and running before `TransformPropagate`
    // lets that step work from the new local transforms.
    app.add_systems(PostFrame, chain(sys<&advance_animations>(), sys<&animate_targets>())
                                   .in_set(AnimationSystems)
                                   .before(TransformPropagate)
                                   .before(VisibilityPropagate));
}

}  // namespace whorl
