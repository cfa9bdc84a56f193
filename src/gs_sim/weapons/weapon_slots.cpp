/*
 * Checks and carries out a weapon-set switch on a hero's worn items, discards attack presses while
 * a switch runs, and gives out the buffs of a kit attack. A switch request first passes a chain of
 * checks that change nothing but may push a notice, then moves the items, stamps the `WeaponSlots`
 * ticks, rebuilds the sheet and announces the result. The per-tick system and the next request
 * both depend on those ticks. The area buffs share no state with the switch: they pick their
 * targets in full before adding any buff.
 */
#include "gs_sim/weapons/weapon_slots.hpp"

#include <algorithm>
#include <utility>

#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/weapons/weapons.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace {

using Part = EnItemWearingPart;

// Callers return its void result directly, so a refusal is one statement that leaves the actor's
// components as they were.
void refuse(whorl::World& world, SimId id, std::string_view text) {
    SimEvent ev = SimEvent::notice(text);
    ev.ids[0] = id;
    world.resource_mut<SimEvents>().push(ev);
}

// An actor without the component counts as idle; otherwise a held charge or a raised guard makes
// it busy.
bool combo_idle(const ComboState* c) { return c == nullptr || (!c->charge && !c->guard_since); }

// Swaps two worn places; a place left empty on one side stays empty on the other.
void swap_places(WornItems& worn, Part::Kind a, Part::Kind b) {
    // Both nodes come out before either goes back, since inserting under a key that is still
    // occupied would fail. Re-keying the extracted node moves the item without copying it.
    auto ia = worn.extract(Part{a});
    auto ib = worn.extract(Part{b});
    if (!ia.empty()) {
        ia.key() = Part{b};
        worn.insert(std::move(ia));
    }
    if (!ib.empty()) {
        ib.key() = Part{a};
        worn.insert(std::move(ib));
    }
}

// The tags an actor carries: its kit's and those its buffs grant.
std::vector<std::uint32_t> tags_of(const whorl::World& world, whorl::Entity e) {
    // The same tag may appear twice, from the kit and from a buff; callers only ask whether it is
    // present.
    std::vector<std::uint32_t> out;
    if (const MonsterKit* kit = world.get<MonsterKit>(e)) out = kit->granted_tags;
    if (const Buffs* b = world.get<Buffs>(e)) {
        for (const BuffEntry& x : b->list)
            if (const auto* t = x.as<buff::GrantedTag>()) out.push_back(t->tag);
    }
    return out;
}

bool holds(const std::vector<std::uint32_t>& tags, std::uint32_t tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

}  // namespace

void switch_weapon_set(whorl::World& world, SimId actor, whorl::Entity entity) {
    const Inventory* inv = world.is_alive(entity) ? world.get<Inventory>(entity) : nullptr;
    if (inv == nullptr) return refuse(world, actor, "actor has no inventory");
    // Only the right-hand place of the stored pair has to be filled. The left-hand places may be
    // empty on either side.
    if (!inv->worn.contains(Part{Part::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON}))
        return refuse(world, actor, "no weapon in the other set");
    const std::uint64_t now = world.resource<TickCount>().value;
    const Melee* melee = world.get<Melee>(entity);
    const bool swinging = melee && melee->attack;
    const bool cancellable = swinging && weapons_switch_window_open(world, entity);
    const CrossbowState* crossbow = world.get<CrossbowState>(entity);
    const StaffState* staff = world.get<StaffState>(entity);
    const WeaponSlots* slots = world.get<WeaponSlots>(entity);
    constexpr std::uint8_t kCrossbowIdle = 2;
    // A swing blocks the switch unless its switch window is open. This test precedes the cooldown
    // test, so a request during a running switch is answered with "busy".
    if ((swinging && !cancellable) || (crossbow && crossbow->phase != kCrossbowIdle) ||
        (staff && staff->action) || !combo_idle(world.get<ComboState>(entity)) ||
        (slots && now < slots->switch_end_tick))
        return refuse(world, actor, "busy");
    if (slots && now < slots->cooldown_end_tick)
        return refuse(world, actor, "weapon switch cooling down");

    // Reached only once every check has passed, so a refused request never cuts a swing short. The
    // waiting press goes too, or it could start an attack in the middle of the switch.
    if (cancellable) {
        Melee* m = world.get_mut<Melee>(entity);
        m->attack.reset();
        m->attack_request = kNoAttackRequest;
    }
    // Both places of each pair are worn places, so the swap cannot fail and
    // no item can be lost on the way.
    WornItems& worn = world.get_mut<Inventory>(entity)->worn;
    swap_places(worn, Part::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON,
                Part::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON);
    swap_places(worn, Part::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON,
                Part::EN_ITEM_WEARING_PART_TYPE_PAIR2LEFTWEAPON);

    const WeaponTable* table = world.get_resource<WeaponTable>();
    const float duration = table ? table->switch_secs : 0.0f;
    const float cooldown = table ? table->switch_cooldown_secs : 0.0f;
    WeaponSlots next;
    next.switch_start_tick = now;
    // Both ends count from the same tick, so the cooldown runs alongside the switch and not after
    // it. If the two times come to 30 and 90 ticks at tick 1000, requests are busy through 1029,
    // cooling down from 1030 through 1089, and accepted again from 1090.
    next.switch_end_tick = now + ticks_div(duration);
    next.cooldown_end_tick = now + ticks_div(cooldown);
    // The first switch finds no `WeaponSlots` and so marks the second set active; later ones flip
    // the flag. The old component is read here, before the insert below replaces it.
    next.second_set_active = slots ? !slots->second_set_active : true;
    world.insert(entity, next);
    // Has to follow the swap, so that the sheet is built from the new worn places.
    inventory_rebuild_sheet(world, entity);

    SimEvent done = SimEvent::of(SimEventKind::WeaponSetSwitched, actor);
    done.bytes[0] = next.second_set_active ? 1 : 0;
    auto& events = world.resource_mut<SimEvents>();
    events.push(done);
    events.push(SimEvent::of(SimEventKind::InventoryChanged, actor));
}

void weapon_slots_system(whorl::World& world) {
    if (!any_holds<WeaponSlots>(world)) return;
    const std::uint64_t now = world.resource<TickCount>().value;
    for (Entity e : weapon_switching_actors(world, now)) {
        const Melee* melee = world.get<Melee>(e);
        if (melee && melee->attack_request != kNoAttackRequest)
            world.get_mut<Melee>(e)->attack_request = kNoAttackRequest;
    }
}

}  // namespace gs_sim

namespace gs_sim {

// Does nothing when the actor is dead or has no kit, the attack index is out of range, the attack
// has no area buffs, or the actor has no position. The position is required even under the `Self`
// rule.
void weapon_slots_apply_area_buffs(whorl::World& world, whorl::Entity entity,
                                   std::uint8_t kit_attack) {
    namespace phys = whorl::physics;
    const MonsterKit* kit = world.is_alive(entity) ? world.get<MonsterKit>(entity) : nullptr;
    if (kit == nullptr || kit_attack >= kit->abilities.size()) return;
    if (!kit->abilities[kit_attack].area_buffs) return;
    // Copied, so the spec does not depend on the kit component while buffs are being added.
    const KitAreaBuffs spec = *kit->abilities[kit_attack].area_buffs;
    const phys::Position* own = world.get<phys::Position>(entity);
    if (own == nullptr) return;
    const glm::vec3 centre = own->value;

    std::vector<whorl::Entity> targets;
    if (spec.rule == KitAreaBuffs::Rule::Self) {
        targets.push_back(entity);
    } else {
        struct Candidate {
            float distance;
            SimId id;
            whorl::Entity e;
        };
        std::vector<Candidate> near;
        for (const auto& [id, e] : world.resource<SimIndex>().snapshot()) {
            if (e == entity || !world.is_alive(e)) continue;
            const Health* h = world.get<Health>(e);
            const phys::Position* p = world.get<phys::Position>(e);
            // Written as a negated comparison so that a NaN health is skipped along with zero and
            // negative ones.
            if (h == nullptr || !(h->current > 0.0) || p == nullptr) continue;
            const glm::vec3 d = p->value - centre;
            const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (dist <= spec.range) near.push_back({dist, id, e});
        }
        // The walk is in ascending ids, so a stable sort keeps them among equals.
        std::stable_sort(near.begin(), near.end(),
                         [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
        for (const Candidate& c : near) {
            // `Nearest` takes the first of the sorted list without looking at its tags; the tag
            // lists matter only to the remaining rule.
            if (spec.rule == KitAreaBuffs::Rule::Nearest) {
                targets.push_back(c.e);
                break;
            }
            const auto tags = tags_of(world, c.e);
            // Empty lists pass everyone. With 5 required and 7 excluded, an actor tagged 5 and 9
            // is chosen, while one tagged 5 and 7 is not.
            const bool all = std::all_of(spec.required_tags.begin(), spec.required_tags.end(),
                                         [&](std::uint32_t t) { return holds(tags, t); });
            const bool none = std::none_of(spec.excluded_tags.begin(), spec.excluded_tags.end(),
                                           [&](std::uint32_t t) { return holds(tags, t); });
            if (all && none) targets.push_back(c.e);
        }
    }

    const std::uint32_t k = ticks_div(spec.duration);
    auto give = [&](whorl::Entity e, BuffPayload payload) {
        add_buff(world, e, BuffEntry{.payload = std::move(payload), .remaining = k,
                                     .source = kSkillMonsterAbility});
    };
    // Runs after the selection is complete, so a tag granted here cannot change who is chosen in
    // the same call. Each effect becomes its own buff entry with the same duration.
    for (const whorl::Entity e : targets) {
        // Zero means no speed change; a negative magnitude is still handed on.
        if (spec.magnitude != 0.0f) give(e, buff::SpeedChange{spec.magnitude});
        for (const std::uint32_t tag : spec.granted_tags) give(e, buff::GrantedTag{tag});
        if (spec.slow) give(e, buff::Slow{*spec.slow});
    }
}

}  // namespace gs_sim
