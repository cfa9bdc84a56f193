/*
 * Keeps the weapon model under the view sword in step with what the player wields, and turns the
 * developer switches into simulation commands. The model update builds a key from the world,
 * compares it with the key of the last rebuild, and replaces the model only when they differ. The
 * switch functions never edit simulation components themselves: they read them and push commands
 * onto the shared queue. Two resources carry state between calls, one with the last model key and
 * one with the progress of the wield request.
 */
#include "gs_client/views/weapon_view.hpp"

#include "gs_client/world/view_queries.hpp"

#include "gs_client/core/input.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/monsters/monster_kit.hpp"
#include "gs_sim/readers/mechanism_def.hpp"
#include "gs_sim/weapons/weapon_table.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/log.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace gs_client {

namespace {

constexpr whorl::Logger log{"gs_client::weapon_view"};

using Part = gs_sim::EnItemWearingPart;

// What the shown model depends on. The sword entity is part of it because a model hangs below one
// particular sword, so a new sword needs a new model even for the same item.
struct WeaponModelKey {
    std::optional<std::int32_t> item;
    whorl::Entity view_sword;
    bool ready = false;
    bool operator==(const WeaponModelKey&) const = default;
};

// Empty until the first rebuild, so the first key always differs from it, even one without an
// item.
struct WeaponModelState {
    std::optional<WeaponModelKey> key;
};

// The wield requests' added flags, and the tick of the last push.
struct DevWieldState {
    // Index 0 is the right hand and 1 the left, as in `wanted` and `slots` below. A set flag stays
    // set, so each hand's item is given at most once.
    bool added[2] = {false, false};
    std::optional<std::uint64_t> pushed_at;
};

std::uint32_t frame_of(const whorl::World& world) {
    const auto* f = world.get_resource<whorl::FrameCount>();
    return f == nullptr ? 0 : f->value;
}

// `R` needs an optional `frame`. A missing resource or an unset frame gives false; a frame of 120
// gives true only while the counter reads 120.
template <class R>
bool at_frame(const whorl::World& world) {
    const auto* r = world.get_resource<R>();
    return r != nullptr && r->frame && *r->frame == frame_of(world);
}

std::optional<gs_sim::SimId> local_id(const whorl::World& world) { return local_player_id(world); }

void push(whorl::World& world, gs_sim::SimCommand c) {
    gs_sim::command_queue_push(world.resource_mut<gs_sim::CommandQueue>(), std::move(c));
}

// Null when the slot is empty. The pointer leads into the inventory's own map, so it must not
// outlive a change to that slot.
const gs_sim::ItemInstance* worn_in(const gs_sim::Inventory& inv, Part::Kind slot) {
    auto it = inv.worn.find(Part{slot});
    return it == inv.worn.end() ? nullptr : &it->second;
}

// The model's first scene as a child of the view sword, turned by `rotation`.
whorl::Entity weapon_view_spawn_model(whorl::World& world, whorl::Entity view_sword, std::string_view path,
                                      glm::quat rotation) {
    auto scene = world.resource_mut<whorl::AssetServer>().load<whorl::gfx::Scene>(std::string(path) + "#Scene0");
    whorl::Transform mount;
    mount.rotation = rotation;
    // The `WeaponModel` marker is how the next rebuild finds this root to despawn it.
    auto e = world.spawn(whorl::gfx::SceneInstance{scene}, mount, whorl::Visibility::Inherited, WeaponModel{});
    world.set_parent(e, view_sword);
    return e;
}

}  // namespace

void weapon_view_update_model(whorl::World& world) {
    std::optional<whorl::Entity> sword;
    int swords = 0;
    whorl::query<whorl::Entity, whorl::With<ViewSword>>(world).for_each([&](whorl::Entity e) {
        sword = e;
        ++swords;
    });
    // With no sword, or several, nothing is touched and the key is not stored, so a later call
    // with exactly one sword still sees the change.
    if (swords != 1) return;
    WeaponModelKey key;
    key.view_sword = *sword;
    // An item set in `ViewWeapon` wins over the inventory; the right-hand slot is read only
    // without one.
    if (const auto* vw = world.get_resource<ViewWeapon>(); vw && vw->item) {
        key.item = vw->item;
    } else if (auto e = local_player_entity(world)) {
        if (const auto* inv = world.get<gs_sim::Inventory>(*e))
            if (const auto* it = worn_in(*inv, Part::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON))
                key.item = it->item.item_id;
    }
    whorl::query<whorl::Entity, whorl::With<FpReady>>(world).for_each([&](whorl::Entity) { key.ready = true; });
    auto& state = world.init_resource<WeaponModelState>();
    if (state.key == key) return;
    // Stored before the file check below, so an item without a model file is not looked up again
    // on every call.
    state.key = key;
    // Collected first, so that no entity is despawned while the query still walks them.
    std::vector<whorl::Entity> old;
    whorl::query<whorl::Entity, whorl::With<WeaponModel>>(world).for_each([&](whorl::Entity e) { old.push_back(e); });
    for (whorl::Entity e : old) world.despawn_recursive(e);
    std::optional<std::string> model;
    if (key.item)
        if (auto row = weapon_model_for_item(*key.item); row && assets_file_exists(world.resource<whorl::AssetServer>(), row->path))
            model = row->path;
    const auto shown = (model || key.ready) ? whorl::Visibility::Hidden : whorl::Visibility::Inherited;
    whorl::query<whorl::Visibility&, whorl::With<PlaceholderSword>>(world).for_each(
        [&](whorl::Visibility& v) { v = shown; });
    // A ready body ends here too, after the old model has been removed.
    if (key.ready || !model) return;
    weapon_view_spawn_model(world, *sword, *model, fp_mount_rotation());
}

void weapon_view_dev_attack_at(whorl::World& world) {
    auto id = local_id(world);
    if (!id || !at_frame<DevAttackAt>(world)) return;
    // Byte 0 is a tap of the attack button, so the swing is a light one.
    push(world, gs_sim::cmd::Attack{*id, 0});
    log.info("dev: the player swings");
}

void weapon_view_dev_trigger_at(whorl::World& world) {
    if (!at_frame<DevTriggerAt>(world)) return;
    // The commands wait in a list because pushing changes the world, which the queries are still
    // reading.
    std::vector<gs_sim::SimCommand> out;
    whorl::query<const gs_sim::Mechanism&>(world).for_each([&](const gs_sim::Mechanism& m) {
        if (m.def) out.push_back(gs_sim::cmd::TriggerMechanism{m.def->index, 1});
    });
    whorl::query<const gs_sim::FloorCollapse&>(world).for_each(
        [&](const gs_sim::FloorCollapse& c) { out.push_back(gs_sim::cmd::StartFloorCollapse{c.id}); });
    for (auto& c : out) push(world, std::move(c));
}

void weapon_view_dev_summon_dragon_at(whorl::World& world) {
    if (!at_frame<DevSummonDragonAt>(world)) return;
    if (auto e = local_player_entity(world))
        if (const auto* c = world.get<gs_sim::Combatant>(*e)) {
            // The player's own `Combatant` is sent back unchanged with the new health, and is
            // queued ahead of the casts below.
            push(world, gs_sim::cmd::MakeCombatant{*c, *local_id(world), 1e9});
            log.info("dev: the player gets 1e9 health");
        }
    std::vector<gs_sim::SimCommand> out;
    whorl::query<const gs_sim::SimId&, const gs_sim::MonsterKit&>(world).for_each(
        [&](const gs_sim::SimId& id, const gs_sim::MonsterKit& kit) {
            if (!kit.boss_phases) return;
            // The command names an ability by its index in the kit, so a boss whose kit lacks this
            // one is skipped.
            if (auto i = gs_sim::monster_kit_ability_index(kit, "GA_ZHQ_M_ShadowKing_Attack8_C"))
                out.push_back(gs_sim::cmd::MonsterAttack{id, *i});
        });
    for (auto& c : out) push(world, std::move(c));
    log.info("dev: {} Shadow King(s) cast Attack8", out.size());
}

// Works towards the wanted weapons one step per tick. From an empty bag with items A and B wanted:
// give A, wear A on the right, give B, wear B on the left; after that both hands match and nothing
// is pushed.
void weapon_view_dev_wield(whorl::World& world) {
    const auto* wield = world.get_resource<DevWield>();
    if (wield == nullptr || !wield->item) return;
    auto id = local_id(world);
    auto e = local_player_entity(world);
    if (!id || !e) return;
    const auto* inv = world.get<gs_sim::Inventory>(*e);
    if (inv == nullptr) return;
    auto& state = world.init_resource<DevWieldState>();
    // An edit is seen only after a tick: push again only once one has run.
    const std::uint64_t tick = world.resource<gs_sim::TickCount>().value;
    if (state.pushed_at == tick) return;
    const std::optional<std::int32_t> wanted[2] = {wield->item->first, wield->item->second};
    const Part::Kind slots[2] = {Part::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON,
                                 Part::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON};
    const auto* right = worn_in(*inv, slots[0]);
    for (int i = 0; i < 2; ++i) {
        if (!wanted[i]) continue;
        const auto* worn = worn_in(*inv, slots[i]);
        if (worn && worn->item.item_id == *wanted[i]) continue;
        for (const auto& entry : inv->bag) {
            if (entry.item.item.item_id != *wanted[i]) continue;
            // The item worn on the right is not taken for the left, so wielding two of the same
            // item id needs two separate instances.
            if (right && entry.item.uid == right->uid) continue;
            push(world, gs_sim::cmd::InventoryEdit{gs_sim::edit::Wear{Part{slots[i]}, *id, entry.item.uid}});
            state.pushed_at = tick;
            return;
        }
        // Already given but not in the bag: wait rather than give another. The return also holds
        // back the left hand until the right one is settled.
        if (state.added[i]) return;
        state.added[i] = true;
        state.pushed_at = tick;
        push(world, gs_sim::cmd::InventoryEdit{gs_sim::edit::GiveRolled{*id, *wanted[i]}});
        const auto* table = world.get_resource<gs_sim::WeaponTable>();
        if (auto row = weapon_model_for_item(*wanted[i]); row && table)
            if (const auto* bow = table->crossbow(row->kind); bow && *bow)
                for (int n = 0; n < 15; ++n)
                    push(world, gs_sim::cmd::InventoryEdit{gs_sim::edit::GiveRolled{
                                    *id, static_cast<std::int32_t>((*bow)->ammo_item_id)}});
        return;
    }
}

}  // namespace gs_client
