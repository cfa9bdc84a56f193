/*
 * Applies interactions, drinks, timed effects, loot and damage to the entities of the world, and
 * reports each result as an event or a notice. world_items_interact checks data, ids, health and
 * reach, then opens a chest, picks up an item or hands over to a portal. A drink goes from
 * world_items_use_item through a Drinking component to world_items_apply_potion, which writes
 * Effects; effects_update counts these down and world_items_apply_damage drains their shield.
 * world_items_system must run once a tick for drinks, effects and the loot of the dead to
 * progress.
 */
#include "gs_sim/items/world_items.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>
#include <glm/geometric.hpp>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/items/hooks.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/throwables.hpp"
#include "gs_sim/readers/root_motion.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace {

namespace phys = whorl::physics;

// These texts are both error messages and notices: pick_up compares the error with kNoRoom to
// choose which notice to show, so both ends must keep using the constants.
constexpr std::string_view kNoRoom = "no room in the backpack";
constexpr std::string_view kNoInventory = "actor has no inventory";

// Null when the resource is absent or holds no tables. The returned shared_ptr keeps the tables
// alive for as long as the caller holds it.
std::shared_ptr<const GameTables> tables_of(const whorl::World& world) {
    const GameData* g = world.get_resource<GameData>();
    return g != nullptr ? g->tables : nullptr;
}

std::optional<glm::vec3> position_of(const whorl::World& world, whorl::Entity e) {
    const auto* p = world.get<phys::Position>(e);
    if (p == nullptr) return std::nullopt;
    return p->value;
}

SimEvent with_list(SimEventKind kind, SimId a, SimId b, std::vector<SimId> list) {
    SimEvent e;
    e.kind = kind;
    e.ids[0] = a;
    e.ids[1] = b;
    e.id_list = std::move(list);
    return e;
}

SimEvent actor_event(SimEventKind kind, SimId actor) {
    SimEvent e;
    e.kind = kind;
    e.ids[0] = actor;
    return e;
}

// An entity without Health is not dead here, and not alive by alive() either, so the two are not
// opposites. A NaN health also fails both tests.
bool is_dead(const whorl::World& world, whorl::Entity e) {
    const Health* h = world.get<Health>(e);
    return h != nullptr && h->current <= 0.0;
}

// Where a chest's loot lands: on an arc about the chest on the opener's
// side, which he looks at while he opens it. The arc lies nearer the chest
// than he stands (none of it behind him, all within his reach), clear of
// the chest's own body, its pieces a hand apart and centred on him, at the
// chest's spawn height.
constexpr float kChestLootNear = 55.0f;     // clear of the chest's body
// Also the radius used when the distance to the opener is not finite.
constexpr float kChestLootFar = 95.0f;
constexpr float kChestLootBeforeOpener = 40.0f;
constexpr float kChestLootSpacing = 35.0f;

// The angle comes from the direction to the opener, the radius from his horizontal distance. At
// 120 away the radius is 120 - 40 = 80, and three pieces lie 35 / 80 = 0.4375 rad apart, at
// -0.4375, 0 and +0.4375 from his direction.
std::vector<glm::vec3> chest_drop_points(glm::vec3 chest, glm::vec3 actor, std::size_t n) {
    const float dx = actor.x - chest.x, dy = actor.y - chest.y;
    const float across = std::sqrt(dx * dx + dy * dy);
    // Straight above or below the chest the opener has no side: +X.
    const float towards = std::isfinite(across) && across > 0.0f ? std::atan2(dy, dx) : 0.0f;
    const float reach = std::isfinite(across) ? across - kChestLootBeforeOpener : kChestLootFar;
    // An opener at 95 or nearer gets the radius 55, one at 135 or farther gets 95.
    const float r = std::clamp(reach, kChestLootNear, kChestLootFar);
    // At most half a circle, so that nothing lands behind the chest.
    const float step = n > 1 ? std::min(kChestLootSpacing / r, 3.1415927f / static_cast<float>(n - 1)) : 0.0f;
    std::vector<glm::vec3> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Subtracting half of n - 1 centres the row: four pieces sit at -1.5, -0.5, 0.5 and 1.5
        // steps.
        const float a = towards + (static_cast<float>(i) - 0.5f * static_cast<float>(n - 1)) * step;
        // The chest's position is its centre, 30 above its spawn point, so this takes the 30 off
        // again and adds the 5 by which other dropped loot is lifted.
        out.push_back({chest.x + r * std::cos(a), chest.y + r * std::sin(a), chest.z - 30.0f + 5.0f});
    }
    return out;
}

// The loot a source rolls, as fresh stacks; none (with a notice) when it
// cannot be rolled.
std::optional<std::vector<ItemInstance>> rolled_loot(whorl::World& world, std::uint32_t source) {
    // Source 0 means no loot and is a success: the caller gets an empty list and no notice.
    if (source == 0) return std::vector<ItemInstance>{};
    auto g = tables_of(world);
    // Missing tables become a failed roll, so the dereference of g at the end is reached only with
    // tables loaded.
    whorl::Result<std::vector<LootDrop>> drops =
        g ? roll_loot_source(g->loot, static_cast<std::int32_t>(source), world.resource_mut<SimRng>())
          : std::unexpected(whorl::Error("no game data loaded"));
    if (!drops) {
        push_notice(world, "loot source can't be rolled");
        return std::nullopt;
    }
    return world_items_instantiate_loot(world, *g, *drops);
}

void open_chest(whorl::World& world, SimId actor, SimId chest, whorl::Entity chest_e,
                glm::vec3 actor_at, glm::vec3 chest_at) {
    Container* c = world.get_mut<Container>(chest_e);
    if (c->opened) {
        push_notice(world, "already open");
        return;
    }
    // Set before the roll, so a chest whose roll fails stays open and can't be tried again. It
    // still reports ChestOpened, with an empty list.
    c->opened = true;
    auto items = rolled_loot(world, c->loot_source);
    std::vector<SimId> dropped;
    if (items) {
        const auto points = chest_drop_points(chest_at, actor_at, items->size());
        for (std::size_t i = 0; i < items->size(); ++i)
            dropped.push_back(world_items_spawn_ground_item(world, points[i], std::move((*items)[i])));
    }
    // Pushed after the spawns, so the Spawned event of each listed item comes earlier in the queue
    // than the list that names it.
    sim_events_mut(world).push(with_list(SimEventKind::ChestOpened, actor, chest, std::move(dropped)));
    if (auto a = world.resource<SimIndex>().get(actor))
        item_hooks(world).gear_on_open_container(world, actor, *a);
}

// The bag is filled first and the ground item removed only after that worked, so a refusal leaves
// the item on the floor.
void pick_up(whorl::World& world, SimId actor, whorl::Entity actor_e, SimId target,
             whorl::Entity target_e) {
    // A copy, because the uid is still needed for the event after the entity has been despawned.
    const ItemInstance item = world.get<GroundItem>(target_e)->item;
    if (auto r = world_items_pick_up(world, actor_e, item); !r) {
        push_notice(world, r.error().message() == kNoRoom ? kNoRoom : kNoInventory);
        return;
    }
    // Leaves the index before the entity is despawned, so that no id leads to a dead entity.
    sim_index_mut(world).remove(target);
    world.despawn(target_e);
    SimEvent picked;
    picked.kind = SimEventKind::ItemPickedUp;
    picked.u32s[0] = item.uid;
    picked.ids[0] = actor;
    picked.ids[1] = target;
    sim_events_mut(world).push(picked);
    sim_events_mut(world).push(SimEvent::despawned(target));
    sim_events_mut(world).push(actor_event(SimEventKind::InventoryChanged, actor));
}

// Drops the loot of an object that has just died, once.
void loot_pass(whorl::World& world, SimId id, whorl::Entity e) {
    LootSource* loot = world.get_mut<LootSource>(e);
    // State 0 means the loot has not dropped yet. An entity without Health is never dead by
    // is_dead, so its loot stays put.
    if (loot == nullptr || loot->state != 0 || !is_dead(world, e)) return;
    // Marked before the roll: the body may stay in the world for many ticks, and neither a success
    // nor a failed roll may repeat on the next one.
    loot->state = 1;
    const std::uint32_t source = loot->source;
    glm::vec3 point{0.0f, 0.0f, -90.0f};
    // A prop's stored position is used as it is, any other object's Position is lowered by 90. A
    // body at z = 90 thus drops at z = 0, and the ring lifts its items to 5.
    if (const auto* prop = world.get<Destroyable>(e)) {
        point = prop->position;
    } else if (auto at = position_of(world, e)) {
        point = *at - glm::vec3{0.0f, 0.0f, 90.0f};
    }
    auto dropped = world_items_roll_loot_source(world, source, point);
    sim_events_mut(world).push(with_list(SimEventKind::ItemsDropped, id, SimId{}, std::move(dropped)));
}

bool is_potion(std::int32_t id) { return id == kHealingPotion || id == kShieldPotion || id == kManaPotion; }

// Stricter than !is_dead: it needs a Health component above zero, so an entity without one can't
// drink or keep a running effect.
bool alive(const whorl::World& world, whorl::Entity e) {
    const Health* h = world.get<Health>(e);
    return h != nullptr && h->current > 0.0;
}

// The resource wins even when its pair is empty. In that case there is no timing, and
// world_items_use_item applies the potion at once.
std::optional<std::pair<float, float>> drink_timing(const whorl::World& world) {
    if (const auto* t = world.get_resource<PotionTiming>()) return t->use_and_end;
    const auto& timing = potion_drink_timing();
    if (!timing) return std::nullopt;
    return std::pair{timing->use_time, timing->end_time};
}

// Asked again when the drink takes effect, since the potion may have left the bag after the drink
// began.
bool bag_has(const whorl::World& world, whorl::Entity e, std::uint32_t uid) {
    const Inventory* inv = world.get<Inventory>(e);
    if (inv == nullptr) return false;
    return std::any_of(inv->bag.begin(), inv->bag.end(), [&](const BagEntry& b) { return b.item.uid == uid; });
}

void drinking_pass(whorl::World& world) {
    if (!any_holds<Drinking>(world)) return;
    const std::uint64_t now = world.resource<TickCount>().value;
    // Walks a snapshot because applying a potion changes components and events on the way;
    // entities that are gone by their turn are skipped.
    for (const auto& [id, e] : world.resource<SimIndex>().snapshot()) {
        if (!world.is_alive(e)) continue;
        const Drinking* d = world.get<Drinking>(e);
        if (d == nullptr) continue;
        if (!alive(world, e)) {
            // Death ends the drink without consuming the potion, which leaves the bag only in
            // world_items_apply_potion.
            world.remove<Drinking>(e);
            continue;
        }
        // A copy, because applying the potion changes the world while the drink's end is still to
        // be tested below.
        const Drinking drink = *d;
        // Equality makes the potion act on one tick only; with >= it would be applied again on
        // each tick up to end_at.
        if (now == drink.use_at && is_potion(drink.item_id) && bag_has(world, e, drink.item_uid))
            world_items_apply_potion(world, id, e, drink.item_uid, drink.item_id);
        if (now >= drink.end_at) world.remove<Drinking>(e);
    }
}

void pulse_power(whorl::World& world, whorl::Entity e, double amount) {
    Power* p = world.get_mut<Power>(e);
    if (p == nullptr || p->kind != 0) return;
    const double max = p->max;
    // A NaN maximum means no cap. With a maximum of 100, 95 + 10 ends at 100.
    p->current = std::isnan(max) ? p->current + amount : std::min(p->current + amount, max);
}

void effects_update(whorl::World& world, SimId id, whorl::Entity e) {
    const Effects* found = world.get<Effects>(e);
    if (found == nullptr) return;
    // Nothing running and no cooldown: this tick changes nothing.
    if (!found->heal && !found->shield && !found->power && found->potion_cooldown == 0) return;
    // Works on a copy that replaces the component at the end, so a change made to this entity's
    // Effects in between would be lost.
    Effects fx = *found;
    const bool live = alive(world, e);
    if (fx.heal) {
        if (!live) {
            fx.heal.reset();
        } else if (fx.heal->countdown >= 2) {
            // A countdown of 30 drops to 1 in 29 updates, and the 30th gives the pulse.
            --fx.heal->countdown;
        } else {
            // Only the strongest reduction counts, they don't add up: rates of 0.3 and 0.5 turn a
            // pulse of 10 into 5.
            double reduction = 0.0;
            if (const Buffs* buffs = world.get<Buffs>(e)) {
                for (const BuffEntry& b : buffs->list) {
                    if (const auto* down = b.as<buff::HealReceiveDown>())
                        reduction = std::max(reduction, down->rate);
                }
            }
            // A rate above 1 gives a pulse of 0, not a loss of health.
            const double amount = fx.heal->amount * std::max(0.0, 1.0 - reduction);
            if (Health* h = world.get_mut<Health>(e))
                h->current = std::isnan(h->max) ? h->current + amount : std::min(h->current + amount, h->max);
            SimEvent healed;
            healed.kind = SimEventKind::Healed;
            healed.ids[0] = id;
            // The amount after reductions but before the cap: at 95 of 100 a pulse of 10 reports
            // 10 although health rises by 5. A pulse of 0 is reported too.
            healed.f64s[0] = amount;
            sim_events_mut(world).push(healed);
            // A count of 1 means this was the last pulse. Testing for less than 2 also ends a
            // count of 0, which would wrap around if decremented.
            if (fx.heal->pulses_left < 2) {
                fx.heal.reset();
            } else {
                --fx.heal->pulses_left;
                fx.heal->countdown = 30;
            }
        }
    }
    if (fx.shield) {
        // A shield set to 750 ticks goes on its 750th update, or at once when its bearer is dead.
        if (fx.shield->ticks_left >= 2 && live) {
            --fx.shield->ticks_left;
        } else {
            fx.shield.reset();
        }
    }
    // Timed like the heal, but with no reduction from buffs and no event.
    if (fx.power) {
        if (!live) {
            fx.power.reset();
        } else if (fx.power->countdown >= 2) {
            --fx.power->countdown;
        } else {
            pulse_power(world, e, fx.power->amount);
            if (fx.power->pulses_left < 2) {
                fx.power.reset();
            } else {
                --fx.power->pulses_left;
                fx.power->countdown = 30;
            }
        }
    }
    // Runs on for the dead as well, unlike the effects above.
    if (fx.potion_cooldown > 0) --fx.potion_cooldown;
    // The component stays even when everything in it has run out; the early return above then
    // makes it cost nothing more.
    world.insert(e, std::move(fx));
}

}  // namespace

// 1.5 s gives 45 ticks, and 0.01 s rounds down to 0.
std::uint32_t seconds_to_ticks(float seconds) {
    const float ticks = std::round(seconds / (1.0f / 30.0f));
    // Written as a negated comparison so that NaN gives 0 too, along with zero and negative times.
    if (!(ticks > 0.0f)) return 0;
    // As a float this limit is 2^32, so whatever passes fits the integer; converting a larger
    // value would be undefined behaviour.
    if (ticks >= 4294967295.0f) return 4294967295u;
    return static_cast<std::uint32_t>(ticks);
}

// Checks everything before it changes anything, so a refused use leaves the bag, the torch and the
// effects as they were. An unknown actor or one without an inventory is ignored without a notice.
void world_items_use_item(whorl::World& world, SimId actor, std::uint32_t uid) {
    auto e = world.resource<SimIndex>().get(actor);
    if (!e || world.get<Inventory>(*e) == nullptr) return;
    const Inventory& inv = *world.get<Inventory>(*e);
    auto it = std::find_if(inv.bag.begin(), inv.bag.end(), [&](const BagEntry& b) { return b.item.uid == uid; });
    if (it == inv.bag.end()) return push_notice(world, "no such item in the backpack");
    const std::int32_t id = it->item.item.item_id;
    if (!is_potion(id)) return push_notice(world, "can't be used");
    if (!alive(world, *e)) return push_notice(world, "dead");
    // One drink at a time, and none during a throw; a second Drinking would replace the first and
    // lose its potion's effect.
    if (world.get<Drinking>(*e) != nullptr || throwables_is_throwing(world, *e))
        return push_notice(world, "busy");
    // Only the shield potion is held back by the cooldown. Healing and mana potions may be drunk
    // while it runs.
    const Effects* fx = world.get<Effects>(*e);
    if (id == kShieldPotion && fx != nullptr && fx->potion_cooldown != 0)
        return push_notice(world, "potion on cooldown");
    auto timing = drink_timing(world);
    // Without timing the potion acts now: there is no Drinking, no DrinkStarted event, and a held
    // torch stays.
    if (!timing) return world_items_apply_potion(world, actor, *e, uid, id);
    world.remove<HeldTorch>(*e);
    // Both times count from now, not from each other: at tick 100 a timing of 1 s and 2 s gives
    // use_at 130 and end_at 160.
    const std::uint64_t now = world.resource<TickCount>().value;
    world.insert(*e, Drinking{now, now + seconds_to_ticks(timing->first), now + seconds_to_ticks(timing->second),
                              uid, id});
    SimEvent started;
    started.kind = SimEventKind::DrinkStarted;
    started.u32s[0] = static_cast<std::uint32_t>(id);
    started.ids[0] = actor;
    sim_events_mut(world).push(started);
}

// Grants the effect, then takes one potion from the stack. A uid missing from the bag is not
// refused here; world_items_use_item and drinking_pass look for it before they call.
void world_items_apply_potion(whorl::World& world, SimId actor, whorl::Entity e, std::uint32_t uid,
                              std::int32_t id) {
    // Starts from the effects already running, so a healing potion leaves a shield alone. A second
    // potion of the same kind restarts its effect and doesn't stack.
    Effects fx = world.get<Effects>(e) != nullptr ? *world.get<Effects>(e) : Effects{};
    if (id == kHealingPotion) {
        // 30 pulses of 10, one every 30 ticks: 300 health over 900 ticks, or 30 s.
        fx.heal = Pulses{10.0, 30, 30};
    } else if (id == kManaPotion) {
        // 20 pulses of 10: 200 power over 600 ticks, or 20 s.
        fx.power = Pulses{10.0, 20, 30};
    } else if (id == kShieldPotion) {
        // Returns before the effects are stored and before the bag is touched, so the potion is
        // kept.
        if (fx.potion_cooldown != 0) return push_notice(world, "potion on cooldown");
        // The shield lasts 750 ticks (25 s) and the cooldown 600 (20 s), so a new one can replace
        // it in its last 5 s.
        fx.shield = Shield{250.0, 750};
        fx.potion_cooldown = 600;
    }
    world.insert(e, std::move(fx));
    if (Inventory* inv = world.get_mut<Inventory>(e)) {
        auto it = std::find_if(inv->bag.begin(), inv->bag.end(), [&](const BagEntry& b) { return b.item.uid == uid; });
        if (it != inv->bag.end()) {
            // The last potion takes its bag entry with it, so no entry with a count of 0 stays
            // behind.
            if (it->item.count < 2) {
                inv->bag.erase(it);
            } else {
                --it->item.count;
            }
        }
    }
    SimEvent used;
    used.kind = SimEventKind::ItemUsed;
    used.u32s[0] = static_cast<std::uint32_t>(id);
    used.ids[0] = actor;
    sim_events_mut(world).push(used);
    sim_events_mut(world).push(actor_event(SimEventKind::InventoryChanged, actor));
}

bool world_items_is_drinking(whorl::World& world, SimId actor) {
    auto e = world.resource<SimIndex>().get(actor);
    return e && world.get<Drinking>(*e) != nullptr;
}

// Replaces a running shield even if that one was stronger, and neither checks nor starts the
// potion cooldown.
void world_items_set_shield(whorl::World& world, whorl::Entity e, double amount, float seconds) {
    Effects fx = world.get<Effects>(e) != nullptr ? *world.get<Effects>(e) : Effects{};
    fx.shield = Shield{amount, seconds_to_ticks(seconds)};
    world.insert(e, std::move(fx));
}

SimId world_items_spawn_chest(whorl::World& world, glm::vec3 p, std::uint32_t loot_source) {
    const SimId id = world.resource_mut<SimIdAllocator>().next();
    // Raised by half the box's height, so that the chest stands on the given point: for z = 0 the
    // box reaches from 0 to 60.
    const glm::vec3 at{p.x, p.y, p.z + 30.0f};
    // 90 x 60 x 60 cm in full.
    const whorl::Entity e = world.spawn(id, Kind::Chest, phys::Position{at}, Container{loot_source, false},
                                        phys::RigidBody::Static,
                                        phys::Collider::box(glm::vec3{45.0f, 30.0f, 30.0f}));
    // Registered before the event goes out, so the announced id can be looked up.
    sim_index_mut(world).insert(id, e);
    sim_events_mut(world).push(SimEvent::spawned(static_cast<std::uint8_t>(Kind::Chest), id));
    return id;
}

// Places the item exactly at the given position; the lift above the floor is up to the caller.
SimId world_items_spawn_ground_item(whorl::World& world, glm::vec3 position, ItemInstance item) {
    const SimId id = world.resource_mut<SimIdAllocator>().next();
    const whorl::Entity e =
        world.spawn(id, Kind::Item, phys::Position{position}, GroundItem{std::move(item)});
    sim_index_mut(world).insert(id, e);
    sim_events_mut(world).push(SimEvent::spawned(static_cast<std::uint8_t>(Kind::Item), id));
    return id;
}

std::vector<SimId> world_items_spawn_ground_items(whorl::World& world, std::vector<ItemInstance> items,
                                                  glm::vec3 p) {
    std::vector<SimId> ids;
    ids.reserve(items.size());
    const float d = static_cast<float>(std::max<std::size_t>(items.size(), 1));
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Splits the full circle evenly: four items lie at 0, 90, 180 and 270 degrees.
        const float a = static_cast<float>(i) * 6.2831855f / d;
        const glm::vec3 at{p.x + kRingRadius * std::cos(a), p.y + kRingRadius * std::sin(a), p.z + 5.0f};
        ids.push_back(world_items_spawn_ground_item(world, at, std::move(items[i])));
    }
    return ids;
}

std::vector<ItemInstance> world_items_instantiate_loot(whorl::World& world, const GameTables& g,
                                                       const std::vector<LootDrop>& drops) {
    std::vector<ItemInstance> out;
    ItemUids& uids = world.resource_mut<ItemUids>();
    for (const LootDrop& drop : drops) {
        Item item;
        std::uint32_t count = 1;
        // A LootStack carries only an id and a count, so its rarity is looked up, and without one
        // the drop is skipped. The other kind of drop is a finished item and counts as one piece.
        if (const auto* stack = std::get_if<LootStack>(&drop)) {
            auto rarity = game_data_item_rarity(g, stack->item_id);
            if (!rarity) continue;
            item = Item{stack->item_id, *rarity, {}};
            // A stack with a count of 0 still yields one item.
            count = std::max<std::uint32_t>(stack->count, 1);
        } else {
            item = std::get<Item>(drop);
        }
        const ItemInfo* info = game_data_item_info(g, item.item_id);
        // An item without info doesn't stack, so five of it become five instances. With a limit of
        // 20, 45 pieces become 20, 20 and 5.
        const std::uint32_t max_stack = info != nullptr ? info->max_stack : 1;
        while (count > 0) {
            const std::uint32_t c = std::min(max_stack, count);
            // Incremented before use: last holds the uid handed out most recently.
            out.push_back({++uids.last, item, static_cast<std::uint16_t>(c)});
            count -= c;
        }
    }
    return out;
}

// Draws nothing from SimRng, unlike world_items_spawn_item_by_id, which rolls the item.
std::vector<ItemInstance> world_items_new_item(whorl::World& world, std::int32_t item) {
    auto g = tables_of(world);
    if (!g) return {};
    return world_items_instantiate_loot(world, *g, {LootStack{item, 1}});
}

std::optional<SimId> world_items_spawn_item_by_id(whorl::World& world, glm::vec3 p, std::int32_t id) {
    std::vector<ItemInstance> items;
    if (auto g = tables_of(world)) {
        auto rolled = game_data_roll_item(*g, id, world.resource_mut<SimRng>());
        if (rolled) items = world_items_instantiate_loot(world, *g, {std::move(*rolled)});
    }
    // Covers missing tables, a failed roll and a drop that gave no instance, all with the same
    // notice.
    if (items.empty()) {
        push_notice(world, "unknown item");
        return std::nullopt;
    }
    return world_items_spawn_ground_item(world, {p.x, p.y, p.z + 5.0f}, std::move(items.front()));
}

std::vector<SimId> world_items_roll_loot_source(whorl::World& world, std::uint32_t source,
                                                glm::vec3 point) {
    auto items = rolled_loot(world, source);
    // A failed roll and an empty one look the same to the caller; only the failure has pushed a
    // notice.
    if (!items) return {};
    return world_items_spawn_ground_items(world, std::move(*items), point);
}

whorl::Result<void> world_items_pick_up(whorl::World& world, whorl::Entity actor, const ItemInstance& item) {
    auto g = tables_of(world);
    Inventory* inv = world.get_mut<Inventory>(actor);
    if (inv == nullptr || !g) return std::unexpected(whorl::Error(std::string(kNoInventory)));
    // Tried on a copy, so that whatever a refused add has already changed is thrown away with it.
    Inventory copy = *inv;
    if (inventory_add_item(copy, item, *g)) return std::unexpected(whorl::Error(std::string(kNoRoom)));
    *inv = std::move(copy);
    return {};
}

void world_items_interact(whorl::World& world, SimId actor, SimId target) {
    const SimIndex& index = world.resource<SimIndex>();
    auto a = index.get(actor);
    auto t = index.get(target);
    const bool has_data = tables_of(world) != nullptr;
    // Portals alone work without game data. The test comes first, so without data an unknown
    // target gets this notice and not the one about ids.
    if (!has_data && !(t && world.get<Portal>(*t) != nullptr)) {
        push_notice(world, "no game data loaded");
        return;
    }
    if (!a || !t) {
        push_notice(world, "unknown id");
        return;
    }
    auto actor_at = position_of(world, *a);
    auto target_at = position_of(world, *t);
    if (!actor_at || !target_at) return;
    // Distance is measured in all three axes, and exactly 200 is still within reach. A dead actor
    // gets the same notice, an actor without Health is let through.
    if (is_dead(world, *a) || glm::distance(*actor_at, *target_at) > kInteractReach) {
        push_notice(world, "out of reach");
        return;
    }
    // Asked before the container test. No value from the hook means the target is treated like any
    // other object; a value ends the interaction, and false adds the notice.
    if (world.get<MonsterAi>(*t) != nullptr) {
        if (auto dormant = item_hooks(world).monsters_wake_mimic(world, *t, actor)) {
            if (!*dormant) push_notice(world, "not a chest");
            return;
        }
    }
    if (world.get<Container>(*t) != nullptr) {
        open_chest(world, actor, target, *t, *actor_at, *target_at);
    } else if (world.get<GroundItem>(*t) != nullptr) {
        pick_up(world, actor, *a, target, *t);
    } else if (const Portal* portal = world.get<Portal>(*t)) {
        item_hooks(world).run_use_portal(world, actor, *a, true, target, *portal);
    } else {
        push_notice(world, "nothing to interact with");
    }
}

void world_items_system(whorl::World& world) {
    // Drinks come first, so an effect that starts on this tick already gets its first update in
    // the walk below.
    drinking_pass(world);
    // The walk updates effects and drops loot: nothing to do without either.
    if (!any_holds<Effects>(world) && !any_holds<LootSource>(world)) return;
    // The snapshot is taken before any loot falls, so items dropped during the walk are not
    // visited until the next tick.
    for (const auto& [id, e] : world.resource<SimIndex>().snapshot()) {
        if (!world.is_alive(e)) continue;
        effects_update(world, id, e);
        loot_pass(world, id, e);
    }
}

namespace damage_entry {

// True while the attack's current tick lies in a window that carries the tag. The end is
// exclusive: a window from 10 to 20 covers ticks 10 to 19.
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

// Three independent grounds: the shielded flag, the tag on the target's own attack, and the phase
// hook, which is asked only for a target with both MonsterAi and MonsterKit.
bool is_protected(const whorl::World& world, whorl::Entity e) {
    const MonsterAi* ai = world.get<MonsterAi>(e);
    if (ai != nullptr && ai->shielded) return true;
    if (attack_carries_protected_tag(world.get<Melee>(e))) return true;
    return ai != nullptr && world.has<MonsterKit>(e) &&
           item_hooks(world).monsters_in_invulnerable_phase(world, e);
}

}  // namespace damage_entry

// With a shield of 50, damage of 80 loses 50 to it, removes it and takes 30 from health.
double world_items_apply_damage(whorl::World& world, SimId target, whorl::Entity entity,
                                double damage) {
    // Health only rises through healing: a negative damage (a resistance
    // above 100 %) is no damage, not a heal past the maximum or a bigger shield.
    if (damage < 0.0) damage = 0.0;
    // Tested before the shield, so a protected target keeps its shield undrained and no absorption
    // is reported.
    if (damage_entry::is_protected(world, entity)) {
        const Health* h = world.get<Health>(entity);
        return h != nullptr ? h->current : 0.0;
    }
    if (Effects* fx = world.get_mut<Effects>(entity); fx != nullptr && fx->shield) {
        const double s = fx->shield->amount;
        // std::min would pass a NaN damage through; NaN takes the whole shield.
        const double absorbed = damage == damage ? std::min(s, damage) : s;
        const double left = s - absorbed;
        if (left > 0.0) {
            // Only the amount shrinks; the time the shield has left is untouched.
            fx->shield->amount = left;
        } else {
            fx->shield.reset();
        }
        world.resource_mut<SimEvents>().push(SimEvent::shield_absorbed(target, absorbed, left));
        // A NaN damage stays NaN here, so it costs the shield but is stopped by the test before
        // health.
        damage -= absorbed;
    }
    Health* h = world.get_mut<Health>(entity);
    if (h == nullptr) return 0.0;
    // A NaN damage leaves health as it was: max(NaN, 0) would give 0 and kill.
    if (damage == damage) h->current = std::max(h->current - damage, 0.0);
    return h->current;
}

}  // namespace gs_sim
