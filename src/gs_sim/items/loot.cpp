/*
 * Rolls the drops of a loot source from an index built once over the configuration rows. A source
 * with listed loot ids tries each id in turn, going from chance to group to drop row; a source
 * without a list is sorted into a category by its class name and rolled from a built-in table.
 * Both ways make gear through roll_gear_item, and an error there discards the drops gathered so
 * far. The index holds pointers to configuration rows, so those rows must outlive it.
 */
#include "gs_sim/items/loot.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>

#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/readers/item_helpers.hpp"

namespace gs_sim {

namespace {

// One chance test decides whether anything drops, then a count between min_items and max_items is
// drawn, and each item picks its own rarity. The weights need not sum to 100, since the total is
// computed when rolling.
struct FallbackRow {
    double chance;
    std::uint32_t min_items;
    std::uint32_t max_items;
    std::array<std::uint64_t, 8> weights;  // rarities 1 (rotted) to 8 (exceptional)
};

// Indexed by category code; row 0 (no loot) is never read.
constexpr std::array<FallbackRow, 11> kFallback{{
    {0.0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
    {0.25, 1, 1, {30, 40, 20, 8, 2, 0, 0, 0}},
    {1.0, 1, 3, {10, 35, 30, 15, 8, 2, 0, 0}},
    {1.0, 2, 4, {0, 10, 30, 30, 20, 8, 2, 0}},
    {1.0, 2, 3, {0, 15, 30, 30, 18, 6, 1, 0}},
    {0.35, 1, 1, {25, 40, 22, 9, 3, 1, 0, 0}},
    {0.45, 1, 2, {5, 25, 30, 22, 12, 5, 1, 0}},
    {1.0, 3, 5, {0, 5, 25, 30, 25, 12, 3, 0}},
    {1.0, 4, 6, {0, 0, 10, 25, 30, 25, 8, 2}},
    {1.0, 1, 1, {0, 0, 0, 0, 0, 1, 0, 0}},
    {0.5, 1, 1, {0, 10, 30, 40, 15, 5, 0, 0}},
}};

double float_draw(SimRng& rng) {
    // Keeps the top 53 bits, as many as a double holds exactly, giving a value in [0, 1). A chance
    // of 1.0 therefore passes each time and a chance of 0 fails each time.
    return static_cast<double>(rng.next_u64() >> 11) * 0x1.0p-53;
}

std::uint64_t non_negative(std::int32_t w) { return w > 0 ? static_cast<std::uint64_t>(w) : 0; }

// The index of a weighted pick over weights with total > 0.
template <class W>
std::size_t weighted_pick(SimRng& rng, const W& weights, std::size_t n, std::uint64_t total) {
    // n must be above 0 and total must be the sum of what weights returns. With 30, 40, 20, 8, 2
    // and x = 75, the first two leave 5, and 5 < 20 picks index 2.
    std::uint64_t x = rng.next_u64() % total;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t w = weights(i);
        if (x < w) return i;
        x -= w;
    }
    return n - 1;
}

// Callers pass r as a number of choices, a list size or max - min + 1, and use the result as an
// offset from 0.
std::uint32_t uniform(SimRng& rng, std::uint32_t r) { return sim_rng_range_u32(rng, 0, r).value_or(0); }

bool holds(std::string_view name, std::string_view part) {
    return name.find(part) != std::string_view::npos;
}
bool holds_any(std::string_view name, std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return holds(name, p); });
}

}  // namespace

whorl::Result<LootIndex> loot_index_build(const ConfigTables& c,
                                          std::shared_ptr<const ItemRollTables> rolls) {
    LootIndex index;
    for (const auto& row : c.excel_item_drop_item) index.drop_items[row.random_id].push_back(&row);
    if (!rolls) {
        auto built = item_rolls_build(c);
        if (!built) return std::unexpected(std::move(built).error());
        rolls = std::make_shared<const ItemRollTables>(std::move(*built));
    }
    // Has to come before gear_by_rarity is filled, which reads the tables through index.rolls; the
    // local pointer is moved from here.
    index.rolls = std::move(rolls);
    for (const auto& row : c.excel_loot_source_map) index.source_names.insert_or_assign(row.id, row.name);
    auto lists = game_data_copy_row_id_lists(c.excel_loot_ue_source_choose_group);
    index.source_loot_ids.insert(lists.begin(), lists.end());
    for (const auto& row : c.excel_loot_choose_group_rate)
        index.group_rates.insert_or_assign(row.loot_id, &row);
    index.gear_by_rarity = index.rolls->gear_ids_by_rarity();
    return index;
}

// The first match wins, so the order of tests carries meaning. Altar_Heal must be caught as no
// loot before plain Altar counts as a chest, and Monster_Chest must be caught before Monster. The
// _H_ mark only matters for bosses and monsters.
LootCategory loot_source_class_category(std::string_view name) {
    using C = LootCategory;
    const bool hard = holds(name, "_H_");
    for (std::string_view exact :
         {"BP_AltarBase_C", "BP_Cave_Rock_C", "BP_ActorSpawnPoint_C", "BP_DestroyableBase_C",
          "BP_Zhq_Monster_Bot_C", "BP_Zhq_Monster_Player_C", "BP_Destructible_Fridge_C",
          "BP_CollectableBase_Torch_C", "BP_ZHQ_VirtualMonster_GoblinThiefDrop_C"}) {
        if (name == exact) return C::NoLoot;
    }
    if (holds_any(name, {"Noloot", "Altar_Attack", "Altar_Clarity", "Altar_Defend", "Altar_Heal",
                         "Altar_Recover", "Altar_Relive", "Altar_Speed", "Trap_", "Door", "Wall",
                         "Dummy", "Summon"})) {
        return C::NoLoot;
    }
    if (holds_any(name, {"Goblin_Thief", "GoblinThief"})) return C::GoblinThief;
    if (holds(name, "Altar")) return C::Chest;
    if (holds(name, "LegendWeapon")) return C::LegendWeapon;
    if (holds(name, "CollectableBase")) return C::NoLoot;
    if (holds_any(name, {"Mimic", "Monster_Chest"})) return C::MimicChest;
    if (holds_any(name, {"Curesd_King", "Cyclop", "Executioner", "Khazra", "Reaper", "Werewolf",
                         "Wendigo", "Shadow_King"})) {
        return hard ? C::BossH : C::Boss;
    }
    if (holds(name, "Monster")) return hard ? C::MonsterH : C::Monster;
    if (holds_any(name, {"Gold", "Special", "Guarded"})) return C::SpecialChest;
    if (holds(name, "Chest")) return C::Chest;
    if (holds(name, "FlowerCoffin")) return C::Chest;
    return C::Plain;
}

whorl::Result<std::vector<LootDrop>> roll_loot_source(const LootIndex& index, std::int32_t source,
                                                      SimRng& rng) {
    auto fail = [](std::string m) { return std::unexpected(whorl::Error(std::move(m))); };
    auto name = index.source_names.find(source);
    if (name == index.source_names.end()) return fail(fmt::format("unknown loot source {}", source));
    const ItemRollTables& rolls = *index.rolls;
    std::vector<LootDrop> drops;

    // Having a list is enough to rule out the fallback table, even if the list is empty or each of
    // its ids drops nothing.
    if (auto list = index.source_loot_ids.find(source); list != index.source_loot_ids.end()) {
        for (const std::int64_t loot_id : list->second) {
            auto group_it = index.group_rates.find(loot_id);
            if (group_it == index.group_rates.end())
                return fail(fmt::format("source {}: loot id {} has no group rate", source, loot_id));
            const ExcelLootChooseGroupRate& group = *group_it->second;
            const double u = float_draw(rng);
            const double p = loot_default_chance(group);
            // The draw above is made for each loot id whatever its chance, while a failed test
            // skips the two picks below.
            if (!(p > u)) continue;
            // Ids and weights are paired by position, so surplus entries in the longer list are
            // ignored.
            const std::size_t n = std::min(group.random_ids.size(), group.pr.size());
            std::uint64_t total = 0;
            for (std::size_t i = 0; i < n; ++i) total += non_negative(group.pr[i]);
            if (n == 0 || total == 0) continue;
            const std::int64_t random_id = group.random_ids[weighted_pick(
                rng, [&](std::size_t i) { return non_negative(group.pr[i]); }, n, total)];
            auto rows_it = index.drop_items.find(random_id);
            if (rows_it == index.drop_items.end())
                return fail(fmt::format("loot id {}: random id {} has no drop items", loot_id, random_id));
            const auto& rows = rows_it->second;
            std::uint64_t rate_total = 0;
            for (const auto* r : rows) rate_total += non_negative(r->rate);
            if (rate_total == 0) continue;
            const ExcelItemDropItem& row = *rows[weighted_pick(
                rng, [&](std::size_t i) { return non_negative(rows[i]->rate); }, rows.size(), rate_total)];
            // Gear needs both a rarity and a template, the two things roll_gear_item insists on.
            // Anything else drops as a stack, with a count below 1 raised to 1.
            if (rolls.rarity_of(row.item_id) && rolls.has_template(row.item_id)) {
                auto item = roll_gear_item(rolls, row.item_id, rng);
                if (!item) return std::unexpected(std::move(item).error());
                drops.emplace_back(std::move(*item));
            } else {
                drops.emplace_back(LootStack{row.item_id, static_cast<std::uint32_t>(std::max(row.cnt, 1))});
            }
        }
        return drops;
    }

    const LootCategory category = loot_source_class_category(name->second);
    if (category == LootCategory::NoLoot) return drops;
    // The category's numeric value is the row index, so the enum and kFallback must keep the same
    // order.
    const FallbackRow& f = kFallback[static_cast<std::size_t>(category)];
    if (!(f.chance > float_draw(rng))) return drops;
    // The + 1 makes max_items reachable: for 2 to 4 items the offset is drawn from three choices,
    // 0 to 2.
    const std::uint32_t count = f.min_items + uniform(rng, f.max_items - f.min_items + 1);
    std::uint64_t total = 0;
    for (auto w : f.weights) total += w;
    for (std::uint32_t pick = 0; pick < count; ++pick) {
        const std::size_t r = weighted_pick(rng, [&](std::size_t i) { return f.weights[i]; }, 8, total);
        auto gear = index.gear_by_rarity.find(static_cast<std::int32_t>(r + 1));
        // Weight index r stands for rarity r + 1. A rarity without gear uses up its pick with no
        // redraw, so fewer than count items can drop.
        if (gear == index.gear_by_rarity.end() || gear->second.empty()) continue;
        const std::int32_t id =
            gear->second[uniform(rng, static_cast<std::uint32_t>(gear->second.size()))];
        auto item = roll_gear_item(rolls, id, rng);
        if (!item) return std::unexpected(std::move(item).error());
        drops.emplace_back(std::move(*item));
    }
    return drops;
}

}  // namespace gs_sim
