// Loops that follow living things: body loops of burning objects, the
// launch, fly-by and whoosh of monster projectiles, and the shadow dragon's
// clip notifies.
#include <algorithm>

#include <glm/geometric.hpp>

#include "gs_client/audio/audio.hpp"
#include "gs_client/audio/audio_detail.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

namespace gs_client {

using audio_detail::play_at;
using audio_detail::with_player;
using gs_sim::SimId;

namespace {

// Distances are taken between simulation positions in cm, before engine_point converts them to
// metres, so the limits must stay in cm too.
constexpr float kHearing = 3000.0f;         // cm, inclusive
constexpr float kDragonHearing = 10000.0f;  // cm, inclusive
constexpr float kRetry = 2.0f;              // s
constexpr float kRetryForget = 10.0f;       // s past the due time

// A loop that should be sounding this frame. Owner and event together identify it, so one object
// can have its alive loop and the burning loop at the same time.
struct Wanted {
    std::string event;
    SimId owner;
    glm::vec3 at;
};

}  // namespace

// Tells whether mark m was passed between the last clip time and t, excluding last and including
// t. When t is smaller than last the clip has wrapped: from 0.9 to 0.1, marks 0.95 and 0.05 are
// due and 0.5 is not.
bool audio_notify_due(float last, float t, float m) {
    return t >= last ? (last < m && m <= t) : (m <= t || m > last);
}

// Returns the time of the last key in the leading run without positive speed, taking keys as
// (time, speed). Keys (0, 0), (0.5, 0), (0.6, 2000) give 0.5. An empty list or a first key that
// already moves gives 0.
float audio_projectile_launch_time(const std::vector<std::pair<float, float>>& keys) {
    if (keys.empty() || keys.front().second > 0.0f) return 0.0f;
    std::size_t last = 0;
    while (last + 1 < keys.size() && !(keys[last + 1].second > 0.0f)) ++last;
    return keys[last].first;
}

// Shared by the preload and the loop update, so both agree on which kinds have a loop. The result
// is only a view; audio_monster_loops copies it into a string of its own.
std::optional<std::string_view> audio_monster_alive_loop(const gs_sim::MonsterKit& kit) {
    if (!kit.bp || !kit.bp->alive_loop_sound) return std::nullopt;
    return *kit.bp->alive_loop_sound;
}

// Kinds that are unknown or have no alive loop are skipped, and nothing is loaded before the
// combat data exists.
void audio_monster_loops_preload(whorl::World& world, std::span<const std::string> kinds) {
    const auto* data = world.get_resource<ClientCombatData>();
    if (data == nullptr) return;
    std::vector<std::string_view> events;
    for (const std::string& kind : kinds) {
        auto it = data->monsters.find(kind);
        if (it == data->monsters.end()) continue;
        if (const auto loop = audio_monster_alive_loop(it->second.kit)) events.push_back(*loop);
    }
    audio_events_preload(world, events);
}

// Compares the loops that should sound with those that do. It gathers the wanted ones from the
// index, moves or despawns the playing ones, then starts what is missing.
void audio_monster_loops(whorl::World& world) {
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    std::vector<Wanted> wanted;
    if (index != nullptr) {
        for (const auto& [id, e] : *index) {
            if (!world.is_alive(e)) continue;
            const auto* pos = world.get<whorl::physics::Position>(e);
            if (pos == nullptr) continue;
            const auto* health = world.get<gs_sim::Health>(e);
            // Objects without Health still qualify; only those whose health is down to zero or
            // below fall silent.
            if (health != nullptr && !(health->current > 0.0)) continue;
            const auto* kit = world.get<gs_sim::MonsterKit>(e);
            if (const auto loop = kit != nullptr ? audio_monster_alive_loop(*kit) : std::nullopt)
                wanted.push_back({std::string(*loop), SimId{id}, pos->value});
            const auto* buffs = world.get<gs_sim::Buffs>(e);
            if (buffs != nullptr && buffs->has(gs_sim::BuffKind::Burning))
                wanted.push_back({"Play_Item_Body_Burning_Loop", SimId{id}, pos->value});
        }
    }
    const auto local = audio_detail::local_player(world);
    const auto ears = world.resource<Ears>().position;
    const float now = audio_detail::frame_now(world);
    auto& memory = world.resource_mut<AudioMemory>();
    struct Playing {
        whorl::Entity entity;
        std::string event;
        SimId owner;
    };
    std::vector<Playing> playing;
    whorl::query<whorl::Entity, const BodyLoop&>(world).for_each(
        [&](whorl::Entity e, const BodyLoop& b) { playing.push_back({e, b.event, b.owner}); });
    with_player(world, [&](SoundPlayer& p) {
        for (const auto& pl : playing) {
            auto w = std::ranges::find_if(wanted, [&](const Wanted& x) { return x.owner == pl.owner && x.event == pl.event; });
            // The local player's own loop was started without a position, so it is neither moved
            // nor tested for distance.
            if (w != wanted.end() && pl.owner == local) continue;
            // Without a known ear position the distance test is left out and the loop stays.
            if (w != wanted.end() && (!ears || glm::distance(*ears, w->at) <= kHearing)) {
                if (auto* t = world.get_mut<whorl::Transform>(pl.entity)) t->translation = audio_detail::engine_point(w->at);
                continue;
            }
            // Reached when the loop is no longer wanted, for instance after its owner died or
            // stopped burning, or when the owner is out of hearing.
            p.commands.despawn(pl.entity);
        }
        for (const auto& w : wanted) {
            // The list dates from before the despawns above, so a loop just stopped for distance
            // is not started again in the same frame.
            if (std::ranges::any_of(playing, [&](const Playing& x) { return x.owner == w.owner && x.event == w.event; }))
                continue;
            const auto key = std::make_pair(w.owner.value, w.event);
            if (auto r = memory.body_retry.find(key); r != memory.body_retry.end() && now < r->second) continue;
            const bool own = w.owner == local;
            if (auto e = play_at(p, own ? std::nullopt : std::optional(w.at), w.event, true)) {
                // The tag is how the next call recognises this loop; without it the loop would be
                // started again on each call and never stopped.
                p.commands.insert(*e, BodyLoop{w.event, w.owner});
                memory.body_retry.erase(key);
            } else {
                memory.body_retry[key] = now + kRetry;
            }
        }
    });
    // Drops old waiting entries so that the map does not grow with owners that are gone. An entry
    // due at 12.0 is removed once the time reaches 22.0.
    std::erase_if(memory.body_retry, [&](const auto& kv) { return !(kv.second + kRetryForget > now); });
}

// Plays each monster projectile's launch and fly-by sounds once and lets its whoosh loop follow
// it. Shots already handled are remembered by id in AudioMemory.
void audio_projectile_cues(whorl::World& world) {
    std::vector<std::pair<whorl::Entity, SimId>> loops;
    whorl::query<whorl::Entity, const ShotLoop&>(world).for_each(
        [&](whorl::Entity e, const ShotLoop& s) { loops.emplace_back(e, s.projectile); });
    struct Shot {
        SimId id;
        glm::vec3 at;
        SimId owner;
        std::uint8_t source = 0, ability = 0;
        float launch = 0.0f;
        std::uint32_t age = 0;
    };
    std::vector<Shot> shots;
    auto& memory = world.resource_mut<AudioMemory>();
    whorl::query<const SimId&, const whorl::physics::Position&, const gs_sim::Projectile&>(world).for_each(
        [&](const SimId& id, const whorl::physics::Position& pos, const gs_sim::Projectile& pr) {
            if (memory.shots_known.contains(id.value) || !pr.spec) return;
            const float launch = audio_projectile_launch_time(pr.spec->speed_keys);
            shots.push_back({id, pos.value, pr.owner, pr.spec->source, pr.spec->variant, launch, pr.age_ticks});
        });
    static const std::vector<std::string_view> kVia{"SpawnActor", "SpawnConfig", "ProjectileTemplate"};
    with_player(world, [&](SoundPlayer& p) {
        for (auto [e, projectile] : loops) {
            // A loop lives as long as its projectile has a known position; after that it is
            // despawned.
            if (auto at = audio_detail::position_of(world, projectile)) {
                if (auto* t = world.get_mut<whorl::Transform>(e)) t->translation = audio_detail::engine_point(*at);
            } else {
                p.commands.despawn(e);
            }
        }
        for (const auto& s : shots) {
            // A shot without a matching effect is skipped but not marked as known, so it is looked
            // up again in the next call.
            if (!monster_actor_vfx_for_ability(world, s.owner, s.source, s.ability, kVia)) continue;
            // Holds the sounds back while the projectile still waits to move. With a launch time
            // of 0.5 s, an age of 14 ticks (about 0.467 s) is too early.
            if (s.launch > static_cast<float>(s.age) * 0.033333335f) continue;
            // Marked before playing, so a sound that fails to start is not tried again on the next
            // frame.
            memory.shots_known.insert(s.id.value);
            for (std::string_view prop : {"LaunchSound", "FlybySound"})
                if (auto ev = monster_actor_vfx_sound(world, s.owner, s.source, s.ability, kVia, prop))
                    play_at(p, s.at, *ev);
            if (auto ev = monster_actor_vfx_sound(world, s.owner, s.source, s.ability, kVia, "WooshSounds"))
                if (auto e = play_at(p, s.at, *ev, true)) p.commands.insert(*e, ShotLoop{s.id});
        }
    });
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    // Ids are forgotten once they leave the index, and all of them are when there is no index.
    std::erase_if(memory.shots_known, [&](std::uint64_t id) { return index == nullptr || !index->contains(SimId{id}); });
}

// Plays the sounds attached to a dragon's current clip as its time passes their marks. The clip
// and time of the last call are kept per dragon in AudioMemory.
void audio_shadow_dragon_cues(whorl::World& world) {
    struct Seen {
        SimId id;
        const gs_sim::MontageTiming* clip = nullptr;
        float t = 0.0f;
        glm::vec3 at;
        bool alive = true;
    };
    std::vector<Seen> dragons;
    whorl::query<const SimId&, const gs_sim::ShadowDragon&, const gs_sim::Health&>(world).for_each(
        [&](const SimId& id, const gs_sim::ShadowDragon& d, const gs_sim::Health& h) {
            Seen s{id, nullptr, 0.0f, d.position, h.current > 0.0};
            if (auto a = gs_sim::dragon_anim_time(d)) {
                s.clip = a->first;
                s.t = a->second;
            }
            dragons.push_back(s);
        });
    if (dragons.empty()) return;
    auto& memory = world.resource_mut<AudioMemory>();
    const auto ears = world.resource<Ears>().position;
    with_player(world, [&](SoundPlayer& p) {
        for (const auto& d : dragons) {
            if (d.clip == nullptr || !d.alive) {
                // Forgetting the clip lets the next one start from the beginning, even if it is
                // the same clip again.
                memory.dragon_clips.erase(d.id.value);
                continue;
            }
            // A new clip starts from -1 and not 0, because the last time is excluded: a mark at
            // 0.0 would otherwise never be due on the first frame.
            float last = -1.0f;
            if (auto m = memory.dragon_clips.find(d.id.value); m != memory.dragon_clips.end() && m->second.first == d.clip)
                last = m->second.second;
            // Stored before the distance test, so marks passed while out of hearing are not played
            // late when the listener comes closer.
            memory.dragon_clips[d.id.value] = {d.clip, d.t};
            // Unlike the body loops, a missing ear position means silence here.
            if (!ears || glm::distance(*ears, d.at) > kDragonHearing) continue;
            for (const auto& [m, event] : d.clip->cues) {
                // The cue plays without a position, so the range check above is the only use made
                // of the distance here.
                if (audio_notify_due(last, d.t, m)) audio_detail::play_2d(p, event);
            }
        }
    });
}

}  // namespace gs_client
