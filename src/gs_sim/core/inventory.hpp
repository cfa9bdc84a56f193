#pragma once
// The item records every item, inventory and profile step passes around, and
// the grid inventory that holds them.
//
// An `ItemInstance` is one concrete item (a bag entry, a worn slot, an item
// on the ground, an entry of the profile); its `Item` is what it is wherever
// it lies: the type id, the rarity and the rolled affixes in roll order.
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "gs_sim/config/config_enums.hpp"
#include "gs_sim/core/id.hpp"

namespace gs_sim {

// Where an affix came from: a fixed rule of the item's template, a random
// rule's pool (with the pool's id), or the fallback of a minor rule whose pool
// does not exist.
struct AffixSource {
    enum class Kind : std::uint8_t { Fixed, Pool, MinorFallback };
    Kind kind = Kind::Fixed;
    std::int32_t pool = 0;  // only meaningful for Pool

    static constexpr AffixSource fixed() noexcept { return {Kind::Fixed, 0}; }
    static constexpr AffixSource from_pool(std::int32_t id) noexcept { return {Kind::Pool, id}; }
    static constexpr AffixSource minor_fallback() noexcept { return {Kind::MinorFallback, 0}; }

    friend constexpr bool operator==(const AffixSource& a, const AffixSource& b) noexcept {
        return a.kind == b.kind && (a.kind != Kind::Pool || a.pool == b.pool);
    }
};

// One attribute bonus of an item. `attribute` is the attribute key as the
// attribute-offset records name it ("defend_max_health_base").
struct Affix {
    std::string attribute;
    EnBattleAffixType kind;
    double value = 0.0;
    AffixSource source;

    // Values compare as floats, so an affix holding NaN never equals another.
    bool operator==(const Affix&) const = default;
};

struct Item {
    std::int32_t item_id = 0;
    EnItemRarity rarity;
    std::vector<Affix> affixes;  // in roll order, kept through saving

    bool operator==(const Item&) const = default;
};

struct ItemInstance {
    std::uint32_t uid = 0;  // identity within the simulation and the profile
    Item item;
    std::uint16_t count = 1;  // stack size

    bool operator==(const ItemInstance&) const = default;
};

// Worn slots in the declared order of the wearing parts; a bare number that
// no constant names sorts after every named slot, by its number.
struct WornSlotOrder {
    bool operator()(const EnItemWearingPart& a, const EnItemWearingPart& b) const noexcept {
        const bool an = a.is_named(), bn = b.is_named();
        if (an != bn) return an;
        if (an) return a.kind() < b.kind();
        return a.number() < b.number();
    }
};
using WornItems = std::map<EnItemWearingPart, ItemInstance, WornSlotOrder>;

struct BagEntry {
    ItemInstance item;
    std::uint8_t x = 0;  // column of the top-left cell
    std::uint8_t y = 0;  // row of the top-left cell

    bool operator==(const BagEntry&) const = default;
};

// A character's backpack grid with its worn slots; also the profile's record
// of the character and of the stash. `bag` keeps insertion order: it is the
// order items are saved, walked, renumbered and searched in.
struct Inventory {
    std::uint8_t cols = 0;
    std::uint8_t rows = 0;
    std::vector<BagEntry> bag;
    WornItems worn;

    bool operator==(const Inventory&) const = default;
};

// Named attributes and their values, ordered by name; a missing name reads as
// 0. Characters use the affix scheme ("affix_defend_max_health_base").
using AttributeMap = std::map<std::string, double, std::less<>>;

// A character's class and that class's base attributes at its level; the
// wear rules read the class, the stat rebuild the attributes.
struct CharacterSheet {
    EnRoleCareerType career;
    AttributeMap attributes;

    bool operator==(const CharacterSheet&) const = default;
};

// The requests on an actor's inventory that the inventory command carries.
namespace edit {
struct StartingItems {
    std::vector<std::pair<EnItemWearingPart, std::int32_t>> items;
    CharacterSheet sheet;
    SimId actor;
};
struct SetInventory {
    CharacterSheet sheet;
    Inventory inventory;
    SimId actor;
};
struct GiveRolled {
    SimId actor;
    std::int32_t item = 0;
};
struct Wear {
    EnItemWearingPart slot;
    SimId actor;
    std::uint32_t uid = 0;
};
struct TakeOff {
    EnItemWearingPart slot;
    SimId actor;
};
struct Move {
    SimId actor;
    std::uint32_t uid = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
};
struct Drop {
    SimId actor;
    std::uint32_t uid = 0;
    std::optional<std::uint16_t> count;
};
struct Destroy {
    SimId actor;
    std::uint32_t uid = 0;
};
struct GiveItem {
    SimId actor;
    std::int32_t item = 0;
    std::uint16_t count = 0;
};
}  // namespace edit

using InventoryEdit = std::variant<edit::StartingItems, edit::SetInventory, edit::GiveRolled,
                                   edit::Wear, edit::TakeOff, edit::Move, edit::Drop,
                                   edit::Destroy, edit::GiveItem>;

// The actor an edit names.
inline SimId inventory_edit_actor(const InventoryEdit& e) {
    return std::visit([](const auto& v) { return v.actor; }, e);
}

}  // namespace gs_sim
