#include "gs_sim/items/world_items.hpp"

#include <algorithm>

#include "gs_sim/core/events.hpp"
#include "gs_sim/core/pending.hpp"

namespace gs_sim {

namespace {

bool attack_carries_protected_tag(const Melee* melee) {
    if (melee == nullptr || !melee->attack) return false;
    const MeleeAttack& a = *melee->attack;
    for (const TagWindow& w : a.tag_windows) {
        if (a.tick < w.start || a.tick >= w.end) continue;
        if (std::find(w.tag_hashes.begin(), w.tag_hashes.end(), kProtectedTagHash) !=
            w.tag_hashes.end())
            return true;
    }
    return false;
}

bool is_protected(const whorl::World& world, whorl::Entity e) {
    const MonsterAi* ai = world.get<MonsterAi>(e);
    if (ai != nullptr && ai->shielded) return true;
    if (attack_carries_protected_tag(world.get<Melee>(e))) return true;
    return ai != nullptr && world.has<MonsterKit>(e) && monsters_in_invulnerable_phase(world, e);
}

}  // namespace

double world_items_apply_damage(whorl::World& world, SimId target, whorl::Entity entity,
                                double damage) {
    if (is_protected(world, entity)) {
        const Health* h = world.get<Health>(entity);
        return h != nullptr ? h->current : 0.0;
    }
    if (Effects* fx = world.get_mut<Effects>(entity); fx != nullptr && fx->shield) {
        const double s = fx->shield->amount;
        // std::min would pass a NaN damage through; NaN takes the whole shield.
        const double absorbed = damage == damage ? std::min(s, damage) : s;
        const double left = s - absorbed;
        if (left > 0.0) {
            fx->shield->amount = left;
        } else {
            fx->shield.reset();
        }
        world.resource_mut<SimEvents>().push(SimEvent::shield_absorbed(target, absorbed, left));
        damage -= absorbed;
    }
    Health* h = world.get_mut<Health>(entity);
    if (h == nullptr) return 0.0;
    // A NaN damage leaves health as it was: max(NaN, 0) would give 0 and kill.
    if (damage == damage) h->current = std::max(h->current - damage, 0.0);
    return h->current;
}

}  // namespace gs_sim
