/*
 * Carries out what goblin thieves have queued and sets their speed and loot drops while they flee.
 * Each tick the system walks a snapshot of the index, empties the action queue of each thief and
 * applies it, then rebuilds the speed from a stored base and the time since the flight began. The
 * portal id in `MonsterAi` links the steps: opening stores it, and closing or escaping clears it
 * and removes the object. Actions come before speed and loot, so a thief that has escaped gets
 * neither.
 */
#include "gs_sim/combat/thief.hpp"

#include <algorithm>

#include "gs_sim/combat/hooks.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace phys = whorl::physics;

namespace {

constexpr std::uint8_t kEscapePortal = 1;
// Taken off the position's z to find the feet, where loot is rolled: a position at z 100 drops at
// z 10.
constexpr float kFeetBelow = 90.0f;

// Removes an object from the index and the world, and says so.
void despawn_object(whorl::World& world, SimId id) {
    // Leaving the index comes first and doubles as the test: an id already gone returns here, so
    // it is not despawned or reported twice.
    auto e = world.resource_mut<SimIndex>().remove(id);
    if (!e) return;
    world.despawn(*e);
    world.resource_mut<SimEvents>().push(SimEvent::despawned(id));
}

}  // namespace

void thief_close_portal(whorl::World& world, whorl::Entity thief) {
    MonsterAi* ai = world.get_mut<MonsterAi>(thief);
    if (ai == nullptr || !ai->portal) return;
    const SimId portal = *ai->portal;
    // The id is copied before the reset, which would otherwise destroy the value still needed for
    // the despawn.
    ai->portal.reset();
    despawn_object(world, portal);
}

// The result points into the caller's storage, not at a copy, so the caller can work out its
// position and go on after it. It is valid only as long as that storage is.
const std::pair<SimId, whorl::Entity>* thief_query_monsters(
    const whorl::World& world, std::span<const std::pair<SimId, whorl::Entity>> hits) {
    for (const auto& hit : hits) {
        if (world.is_alive(hit.second) && world.has<MonsterKit>(hit.second)) return &hit;
    }
    return nullptr;
}

void thief_system(whorl::World& world) {
    if (!any_holds<MonsterKit>(world)) return;
    const auto now = static_cast<std::uint32_t>(world.resource<TickCount>().value);
    // The snapshot must outlive the loop, since `rest` and `hit` point into it. Monsters despawned
    // during the walk are still listed and are skipped by the alive test.
    const std::vector<std::pair<SimId, whorl::Entity>> hits = world.resource<SimIndex>().snapshot();
    std::span<const std::pair<SimId, whorl::Entity>> rest(hits);
    while (const auto* hit = thief_query_monsters(world, rest)) {
        // Moves past the hit: found at index 2 of `rest`, the next search starts at index 3.
        // Without the + 1 the same monster would be found forever.
        rest = rest.subspan(static_cast<std::size_t>(hit - rest.data()) + 1);
        const auto [id, e] = *hit;
        const MonsterKit* kit = world.get<MonsterKit>(e);
        if (!kit->thief || !world.has<MonsterAi>(e)) continue;
        // Holding a shared pointer keeps the data alive through the actions below, which may
        // change the world.
        const std::shared_ptr<const ThiefData> spec = kit->thief;
        MonsterAi& ai = *world.get_mut<MonsterAi>(e);
        // Taking the queue leaves it empty, so an action runs once and is not repeated next tick.
        const std::vector<ThiefAction> actions = std::exchange(ai.thief_actions, {});
        const std::optional<std::uint32_t> flight_start = ai.flight_start;
        const Health* h = world.get<Health>(e);
        // A monster without `Health` counts as dead. Death stops the speed and loot steps only;
        // actions already queued are still carried out.
        const bool dead = h == nullptr || h->current <= 0.0;
        const phys::Position* pos = world.get<phys::Position>(e);
        const glm::vec3 feet = (pos != nullptr ? pos->value : glm::vec3(0.0f)) -
                               glm::vec3(0.0f, 0.0f, kFeetBelow);

        bool escaped = false;
        for (const ThiefAction& action : actions) {
            if (escaped) break;
            if (const auto* open = std::get_if<ThiefOpenPortal>(&action)) {
                // A second portal replaces the first rather than leaving it open.
                thief_close_portal(world, e);
                const SimId portal = combat_hooks(world).run_spawn_portal(
                    world, open->point, kEscapePortal, std::nullopt, 0.0f);
                // Looked up again because the hook has had the whole world in its hands since `ai`
                // was fetched.
                if (MonsterAi* a = world.get_mut<MonsterAi>(e)) a->portal = portal;
            } else if (std::holds_alternative<ThiefClosePortal>(action)) {
                thief_close_portal(world, e);
            } else {
                // The portal has to go first: its id is stored on the thief and would be lost with
                // the thief's entity. Actions queued after the escape are dropped.
                thief_close_portal(world, e);
                despawn_object(world, id);
                escaped = true;
            }
        }
        if (escaped || dead || !world.is_alive(e)) continue;
        MoveSpeed* speed = world.get_mut<MoveSpeed>(e);
        if (speed == nullptr) continue;
        MonsterAi& after = *world.get_mut<MonsterAi>(e);
        float v = speed->speed;
        // The base is taken once and each later tick starts from it, so bonuses do not pile up:
        // base 300 with a bonus of 200 gives 500 every tick, not 500 and then 700.
        if (!after.base_speed) {
            after.base_speed = v;
        } else {
            v = *after.base_speed;
        }
        if (flight_start) {
            // Widened to 64 bits so that adding durations to the start tick cannot wrap.
            const std::uint64_t s = *flight_start;
            const std::uint64_t t = now;
            const std::uint64_t accel = ticks_div(spec->accelerate.second);
            const std::uint64_t tired_at = s + ticks_div(spec->tired_time);
            const std::uint64_t tired_for = ticks_div(spec->tired.second);
            if (t < s + accel) v += spec->accelerate.first;
            // Both windows include their first tick and exclude their last. For a flight from tick
            // 100, tired after 90 ticks for 60, this adds on ticks 190 to 249. The amount is
            // added, so slowing down takes a negative value, and where the windows overlap both
            // apply.
            if (tired_at <= t && t < tired_at + tired_for) v += spec->tired.first;
            // Keeps the unsigned subtraction from wrapping and skips the starting tick, where an
            // elapsed time of 0 would pass the interval test.
            if (s < t) {
                const std::uint64_t elapsed = t - s;
                // At least 1, since an interval that comes to 0 ticks would divide by zero below.
                const std::uint64_t every = std::max<std::uint32_t>(ticks_div(spec->drop_interval), 1);
                // With an interval of 30 ticks and a limit of 90, the rolls come at 30, 60 and 90;
                // the limit itself is included.
                if (elapsed % every == 0 && elapsed <= ticks_div(spec->drop_item_secs)) {
                    // Drawn before the loot source is checked, so a thief without one uses up the
                    // same random numbers.
                    const float u = sim_rng_f32(world.resource_mut<SimRng>());
                    const LootSource* loot = world.get<LootSource>(e);
                    if (u <= spec->drop_chance && loot != nullptr) {
                        auto items = world_items_roll_loot_source(world, loot->source, feet);
                        world.resource_mut<SimEvents>().push(SimEvent::items_dropped(id, std::move(items)));
                    }
                }
            }
        }
        // A tired penalty larger than the base stops the thief instead of giving a negative speed.
        world.get_mut<MoveSpeed>(e)->speed = std::max(v, 0.0f);
    }
}

}  // namespace gs_sim
