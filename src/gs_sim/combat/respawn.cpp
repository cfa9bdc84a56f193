/*
 * Brings marked monsters back after death. Marking copies what a monster needs into a shared
 * snapshot held by its `Respawn` component. Each tick the system first moves the snapshots of the
 * dead into `PendingRespawns` with a due tick, then places those whose tick has come. A placed
 * monster is marked again from the same values, which closes the loop.
 */
#include "gs_sim/combat/respawn.hpp"

#include <cmath>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/core/ticks.hpp"

namespace gs_sim {

void respawn_schedule(whorl::World& world, SimId actor, float delay, MonsterSpawnOptions options,
                      std::uint64_t value) {
    const auto e = world.resource<SimIndex>().get(actor);
    if (!e) return;
    const Health* health = world.get<Health>(*e);
    const Combatant* combatant = world.get<Combatant>(*e);
    const MonsterKit* kit = world.get<MonsterKit>(*e);
    const MonsterAi* ai = world.get<MonsterAi>(*e);
    if (health == nullptr || combatant == nullptr || kit == nullptr || ai == nullptr) return;
    // All four components are checked before this point, so a snapshot is never half filled. Aim,
    // move speed and loot source are optional, and what is absent keeps the snapshot's default.
    auto snap = std::make_shared<RespawnSnapshot>();
    snap->kit = *kit;
    snap->combatant = *combatant;
    snap->max_health = health->max;
    snap->home = ai->spawn_location;
    snap->ai_value = ai->spawn_value;
    snap->ai_u32 = ai->spawn_u32;
    if (const Aim* aim = world.get<Aim>(*e)) snap->yaw = aim->yaw;
    if (const MoveSpeed* speed = world.get<MoveSpeed>(*e)) snap->move_speed = speed->speed;
    snap->options = std::move(options);
    snap->options_value = value;
    if (const LootSource* loot = world.get<LootSource>(*e)) snap->loot_source = loot->source;
    snap->delay = delay;
    world.insert(*e, Respawn{std::move(snap)});
}

std::pair<PendingList, PendingList> respawn_split_due(PendingList list, std::uint64_t now) {
    PendingList due;
    PendingList waiting;
    for (auto& entry : list) (entry.first <= now ? due : waiting).push_back(std::move(entry));
    return {std::move(due), std::move(waiting)};
}

void respawn_system(whorl::World& world) {
    const std::uint64_t now = world.resource<TickCount>().value;
    auto& pending = world.init_resource<PendingRespawns>();
    std::vector<whorl::Entity> dead;
    // Skips the walk over the index when nobody is marked. Pending entries still have to be looked
    // at below.
    if (any_holds<Respawn>(world)) {
        for (const auto& [id, e] : world.resource<SimIndex>().snapshot()) {
            if (!world.is_alive(e) || !world.has<Respawn>(e)) continue;
            const Health* h = world.get<Health>(e);
            if (h != nullptr && h->current <= 0.0) dead.push_back(e);
        }
    }
    for (whorl::Entity e : dead) {
        // Taking the marker off makes a death count once, even if the body stays in the index for
        // later ticks.
        auto marked = world.remove<Respawn>(e);
        const float delay = std::max(marked->snapshot->delay, 0.0f);
        // Seconds become ticks at 30 a second: a delay of 2.5 at tick 100 is due at 175. A
        // negative delay counts as 0, which is due at once and placed later in this same call.
        const double due = static_cast<double>(now) + std::round(static_cast<double>(delay) * 30.0);
        pending.list.emplace_back(saturate_cast<std::uint64_t>(due), std::move(marked->snapshot));
    }
    bool any_due = false;
    for (const auto& [due, _] : pending.list) any_due = any_due || due <= now;
    if (!any_due) return;

    auto [due, waiting] = respawn_split_due(std::move(pending.list), now);
    // The waiting entries go back before any command runs, so the resource is whole while monsters
    // are placed.
    pending.list = std::move(waiting);
    for (auto& [_, snap] : due) {
        const SimId id = spawn_actor(world, Kind::Monster, snap->home, snap->move_speed);
        execute_command(world, cmd::MakeCombatant{snap->combatant, id, snap->max_health});
        execute_command(world, cmd::SetAim{id, snap->yaw, 0.0f});
        execute_command(world, cmd::SetMonsterKit{std::make_unique<MonsterKit>(snap->kit), id,
                                                  snap->ai_value, snap->ai_u32});
        execute_command(world, cmd::MonsterSpawnOptionsCmd{snap->options, snap->options_value, id});
        if (snap->loot_source) execute_command(world, cmd::SetLootSource{id, *snap->loot_source});
        // Marking comes last because `respawn_schedule` passes over a monster without health,
        // combat record, kit or AI, which the commands above supply.
        execute_command(world,
                        cmd::ScheduleRespawn{snap->options, snap->options_value, id, snap->delay});
    }
}

}  // namespace gs_sim
