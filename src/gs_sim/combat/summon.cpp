/*
 * Places summoned monsters in the world, keeps their number under a limit and ends them after
 * their caster is gone. A cast walks the entries of a `SummonSpec`, picks a free spot for each,
 * spawns the monster and marks it with `Summoned`. That mark is the shared state: the live count,
 * the ownership test and the upkeep all read the owner id from it. The upkeep works later and on
 * its own, stamping the mark when the owner is first found gone and killing the summon once the
 * delay has run out.
 */
#include "gs_sim/combat/summon.hpp"

#include <cmath>

#include "gs_sim/combat/hooks.hpp"
#include "gs_sim/core/colliders.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/core/search.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"

namespace gs_sim {

namespace phys = whorl::physics;

namespace {

constexpr std::uint32_t kBodyMask = 0b11;
constexpr float kTwoPi = 6.2831855f;
// Added to z for the overlap test only; the spot handed back is the unlifted one.
constexpr float kStandClearance = 1.0f;  // cm

// Rotates about the z axis by a yaw in radians and leaves z alone: (100, 0, 50) at a quarter turn
// becomes about (0, 100, 50).
glm::vec3 turned(glm::vec3 v, float yaw) {
    return {std::cos(yaw) * v.x - std::sin(yaw) * v.y, std::sin(yaw) * v.x + std::cos(yaw) * v.y,
            v.z};
}

}  // namespace

// A summon whose health has reached zero stops counting at once, even while its entity is still in
// the world.
std::uint32_t summon_live_count(whorl::World& world, SimId caster) {
    std::uint32_t n = 0;
    whorl::Query<const Summoned&, const Health&>(world).for_each(
        [&](const Summoned& s, const Health& h) {
            if (s.owner == caster && h.current > 0.0) ++n;
        });
    return n;
}

void summon_cast_all(whorl::World& world, SimId caster, whorl::Entity caster_entity,
                     const SummonSpec& spec) {
    for (const SummonEntry& entry : spec.entries) {
        // Recounted for each entry, because the cast before it may have added one. With a limit of
        // 3 and two alive, the first entry fills the last place and the second returns here; a
        // limit of 0 casts nothing.
        if (summon_live_count(world, caster) >= spec.limit) return;
        summon_cast(world, caster, caster_entity, spec, entry);
    }
}

std::optional<glm::vec3> summon_first_free_spot(whorl::World& world,
                                                const std::vector<glm::vec3>& candidates) {
    const phys::Collider body = actor_capsule_collider();
    const auto filter = phys::QueryFilter::from_mask(kBodyMask);
    // A body standing on the floor touches it: the test body is lifted a
    // little, so the ground under a spot does not count as taking it.
    const glm::vec3 lift(0.0f, 0.0f, kStandClearance);
    // Candidates are tried in list order, so the caller's preferred spot goes first. An empty list
    // gives nullopt.
    for (const glm::vec3& c : candidates) {
        if (phys::shape_intersections(world, body, c + lift, glm::quat(1, 0, 0, 0), filter).empty())
            return c;
    }
    return std::nullopt;
}

void summon_cast(whorl::World& world, SimId caster, whorl::Entity ce, const SummonSpec& spec,
                 const SummonEntry& entry) {
    const Aim* aim = world.get<Aim>(ce);
    const phys::Position* pos = world.get<phys::Position>(ce);
    if (aim == nullptr || pos == nullptr) return;
    // Yaw, position, home and target are copied out here, so nothing below reads the caster's
    // components after the new monster has been spawned.
    const float yaw = aim->yaw;
    const glm::vec3 here = pos->value;
    // Only a caster with a `MonsterAi` has a home and a target to pass on; for others both stay
    // empty, which also rules out the dragon and transform placements.
    const MonsterAi* caster_ai = world.get<MonsterAi>(ce);
    const std::optional<glm::vec3> home =
        caster_ai != nullptr ? std::optional<glm::vec3>(caster_ai->spawn_location) : std::nullopt;
    const std::optional<SimId> hand_over = caster_ai != nullptr ? caster_ai->target : std::nullopt;
    const bool dragon = entry.monster.dragon != nullptr && home.has_value();

    glm::vec3 spot{0.0f};
    if (dragon) {
        // The dragon takes its fixed point without an overlap test and without drawing random
        // numbers.
        spot = *home + entry.relative;
    } else {
        glm::vec3 centre{0.0f};
        glm::vec3 anchor{0.0f};
        // A transform summon is placed from the caster's home with the offset unturned, and the
        // random spots ring that centre. Otherwise the offset turns with the caster's yaw, and the
        // random spots ring the caster itself, not the offset point.
        if (spec.transform && home) {
            centre = *home + entry.relative;
            anchor = centre;
        } else {
            centre = here + turned(entry.relative, yaw);
            anchor = here;
        }
        std::vector<glm::vec3> candidates{centre};
        // Every word is drawn before any spot is tested.
        SimRng& rng = world.resource_mut<SimRng>();
        // Two draws per search, angle then distance, whether or not the centre turns out to be
        // free: 4 searches use 8 draws. Stopping early would make later random results depend on
        // what stands nearby.
        for (std::uint32_t i = 0; i < spec.searches; ++i) {
            const float angle = sim_rng_f32(rng) * kTwoPi;
            // With 100 to 400 and a draw of 0.5 the distance is 250. A radius below the inner
            // distance gives a width of 0, so the spots all lie at the inner distance.
            const float dist =
                spec.min_distance + sim_rng_f32(rng) * std::max(spec.radius - spec.min_distance, 0.0f);
            candidates.push_back(
                {anchor.x + std::cos(angle) * dist, anchor.y + std::sin(angle) * dist, anchor.z});
        }
        auto free = summon_first_free_spot(world, candidates);
        // With no free spot the entry is dropped without an event, though its draws are spent.
        if (!free) return;
        spot = *free;
    }

    const MonsterTemplate& t = entry.monster;
    const SimId id = spawn_actor(world, Kind::Monster, spot, t.move_speed);
    // Dereferenced unchecked: `spawn_actor` must have put the id in the index by the time it
    // returns.
    const whorl::Entity e = *world.resource<SimIndex>().get(id);
    world.insert(e, t.combatant);
    world.insert(e, Health{t.health, t.health});
    world.insert(e, Melee{});
    world.insert(e, Aim{yaw, 0.0f});
    world.insert(e, t.kit);
    Summoned mark{caster, entry.monster_key, spec.destroy_delay, spec.destroy_when_summoner_died,
                  std::nullopt};
    // The dragon is driven by `ShadowDragon` instead of `MonsterAi`, so it leaves here before the
    // AI setup, with its `MoveInput` removed. It still gets its mark and so counts against the
    // limit.
    if (dragon) {
        ShadowDragon boss;
        boss.attacks = t.dragon;
        boss.position = spot;
        boss.origin = *home;
        boss.speed = t.move_speed;
        world.insert(e, std::move(boss));
        world.insert(e, std::move(mark));
        world.remove<MoveInput>(e);
        return;
    }
    MonsterAi ai;
    ai.spawn_location = spot;
    ai.fly_height = spot.z;
    ai.spawn_value = t.ai_value;
    ai.spawn_u32 = t.ai_u32;
    // The caster's current target is passed on as the one that hit the summon; it stays empty when
    // the caster has none.
    ai.hit_by = hand_over;
    // The hook edits the local `ai`, so it has to run before the move into the world.
    combat_hooks(world).apply_monster_spawn_options(ai, t.kit, MonsterSpawnOptions{});
    world.insert(e, std::move(ai));
    world.insert(e, std::move(mark));
}

// Ownership goes one level deep: a summon of a summon is not owned by the first caster. The id
// comparison comes first, so the owner matches even when its entity is gone, and health is not
// looked at.
bool aura_is_self_or_owned(const whorl::World& world, SimId owner, SimId target,
                           whorl::Entity target_entity) {
    if (owner == target) return true;
    if (!world.is_alive(target_entity)) return false;
    const Summoned* s = world.get<Summoned>(target_entity);
    return s != nullptr && s->owner == owner;
}

void summon_upkeep_system(whorl::World& world) {
    if (!any_holds<Summoned>(world)) return;
    const std::uint64_t now = world.resource<TickCount>().value;
    // Rows are copied out first, so the loop that changes health and pushes events does not run
    // over the components it is reading.
    struct Row {
        whorl::Entity e;
        SimId id;
        SimId owner;
    };
    // In ascending id order, as every walk that decides an effect.
    std::vector<Row> rows;
    for (const auto& [id, e] : world.resource<SimIndex>().snapshot()) {
        if (!world.is_alive(e)) continue;
        const Summoned* s = world.get<Summoned>(e);
        const Health* h = world.get<Health>(e);
        if (s != nullptr && h != nullptr && s->destroy_when_summoner_died && h->current > 0.0)
            rows.push_back({e, id, s->owner});
    }
    for (const Row& r : rows) {
        // An owner counts as gone when it is missing from the index, despawned, without `Health`
        // or at zero health.
        if (auto oe = world.resource<SimIndex>().get(r.owner); oe && world.is_alive(*oe)) {
            const Health* oh = world.get<Health>(*oe);
            if (oh != nullptr && oh->current > 0.0) continue;
        }
        Summoned& s = *world.get_mut<Summoned>(r.e);
        float elapsed = 0.0f;
        // The first tick only stamps the time and leaves elapsed at 0, so a delay of 0 kills in
        // that same tick.
        if (!s.owner_gone_at) {
            s.owner_gone_at = now;
        } else {
            // Thirty ticks make a second: stamped at tick 100 with a delay of 1.5, the summon dies
            // at tick 145.
            elapsed = static_cast<float>(now - *s.owner_gone_at) * (1.0f / 30.0f);
        }
        if (s.destroy_delay > elapsed) continue;
        // Zero health keeps the summon out of the rows next tick, so this system reports its death
        // once.
        world.get_mut<Health>(r.e)->current = 0.0;
        world.resource_mut<SimEvents>().push(SimEvent::death(r.id));
    }
}

}  // namespace gs_sim
