// Item work on synthetic tables: rolling a gear item (two fixed affixes and a
// random rule of three), rolling loot for a chest by the tables and a boss by
// its category, and loading and saving a full profile (a 12 x 10 stash of
// items with six affixes each and twelve worn items). The profile load runs
// beside a plain nlohmann parse of the same text as the anchor; the save is
// measured with its flushes to disk and as the text alone, so the flushes'
// share shows. The ratio of load to anchor is printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/loot.hpp"
#include "gs_sim/items/profile_store.hpp"

namespace {

using namespace gs_sim;
using P = EnItemWearingPart;

// The id that ties the tables together: the item type, the affix template and the drop under
// random id 800 all carry it, and both gear benchmarks and the profile roll it directly.
constexpr std::int32_t kGear = 2001;

// Serves two kinds of row: the fixed rule passes a value range and leaves the weight at 0, while
// the affix pool passes zeros for the range and only a weight.
DBattleAttributeValueOffset ranged(float lo, float hi, float unit, std::int64_t weight = 0) {
    DBattleAttributeValueOffset v;
    v.weight = weight;
    v.offset = DBattleAffixAttributeOffsetValue{lo, hi, unit};
    return v;
}

// The rows refer to each other by bare ids, so a changed id must change on both sides: the
// template names value rows 77, count pool 9 and affix pool 31, and loot source 1 leads through
// loot ids 70 and 71 to random ids 800 and 801, then to the items.
ConfigTables tables() {
    ConfigTables c;
    UESourceItemType item;
    item.type_id = kGear;
    item.rarity = EnItemRarity::EN_ITEM_RARITY_EPIC;
    c.uesource_item_type = {item};
    ExcelAffixTemplate tpl;
    tpl.item_id = kGear;
    tpl.data = DBattleAffixOffset{};
    tpl.data->affix_value_id = 77;
    DBattleAffixFixedRule f;
    f.affix_type = EnBattleAffixType::EN_BATTLE_AFFIX_TYPE_BASIC;
    f.attribute = DBattleAttributeOffset{};
    f.attribute->defend_max_health_base = ranged(10, 30, 1);
    f.attribute->attack_attack_bonus = ranged(1, 5, 0.5f);
    tpl.data->fixed_rule = {f};
    DBattleAffixRandomRule r;
    r.affix_type = EnBattleAffixType::EN_BATTLE_AFFIX_TYPE_MINOR;
    r.affix_count_pool_id = 9;
    DBattleAffixRandomRulePool pool_ref;
    pool_ref.affix_pool_id = {31};
    r.pool_random = {pool_ref};
    tpl.data->random_rule = {r};
    c.excel_affix_template = {tpl};
    ExcelAffixCountRandomPool count;
    count.affix_count_pool_id = 9;
    count.count = 3;
    count.random_weight = 1;
    c.excel_affix_count_random_pool = {count};
    ExcelAffixPool pool;
    pool.affix_pool_id = 31;
    pool.attribute_weight = DBattleAttributeOffset{};
    // These weights total 14 (5 + 3 + 2 + 4). The value ranges of the same four attributes stand
    // in the value template rows below.
    pool.attribute_weight->attack_critical_rate = ranged(0, 0, 0, 5);
    pool.attribute_weight->speed_move_speed_base = ranged(0, 0, 0, 3);
    pool.attribute_weight->attack_crit_damage_rate = ranged(0, 0, 0, 2);
    pool.attribute_weight->defend_max_health_percent = ranged(0, 0, 0, 4);
    c.excel_affix_pool = {pool};
    std::int32_t type = 500;
    // Each name is "affix_" plus the field of a weighted pool attribute above, so an attribute
    // added to the pool needs its name here too.
    for (const char* name : {"affix_attack_critical_rate", "affix_speed_move_speed_base",
                             "affix_attack_crit_damage_rate", "affix_defend_max_health_percent"}) {
        ExcelBattleAttributeDescription d;
        d.name = name;
        // Increments before use, giving types 501 to 504; the value row below reads the same
        // number, which joins it to this description.
        d.attribute_type = ++type;
        c.excel_battle_attribute_description.push_back(d);
        ExcelAffixValueTemplate v;
        v.affix_value_id = 77;
        v.attribute_type = type;
        v.data = DBattleAffixAttributeValueOffset{};
        v.data->unit = 0.01f;
        DBattleAffixAttributeValue range;
        range.affix_type = EnBattleAffixType::EN_BATTLE_AFFIX_TYPE_MINOR;
        range.rarity_range["5"] = DBattleAffixAttributeOffset{0.01f, 0.2f};
        v.data->affix_data = {range};
        c.excel_affix_value_template.push_back(v);
    }
    ExcelLootSourceMap chest, boss;
    chest.id = 1;
    chest.name = "BP_Chest_Table_C";
    boss.id = 2;
    boss.name = "BP_Reaper_C";
    c.excel_loot_source_map = {chest, boss};
    ExcelLootUeSourceChooseGroup group;
    // Only the chest, source 1, gets a group row. The boss has none, so its rolls don't go through
    // loot ids 70 and 71.
    group.ue_loot_source_id = 1;
    group.loot_ids = {70, 71};
    c.excel_loot_ue_source_choose_group = {group};
    for (std::int64_t loot : {70, 71}) {
        ExcelLootChooseGroupRate rate;
        rate.loot_id = loot;
        rate.random_ids = {800, 801};
        // Matches random_ids by position: 3 goes with 800, the gear, and 1 with 801, the other
        // item.
        rate.pr = {3, 1};
        rate.default_rate = 8000;
        c.excel_loot_choose_group_rate.push_back(rate);
    }
    for (std::int64_t random : {800, 801}) {
        ExcelItemDropItem d;
        d.random_id = random;
        d.item_id = random == 800 ? kGear : 100069;
        d.cnt = 20;
        d.rate = 1;
        c.excel_item_drop_item.push_back(d);
    }
    return c;
}

const GameTables& game() {
    // Built at the first call and kept for the whole process. The build's result is dereferenced
    // directly, so the rows in tables() must stay ones that build.
    static const auto g = *game_data_build(tables());
    return *g;
}

void BM_RollGearItem(benchmark::State& state) {
    // A fixed seed, so each time the library calls this function the rolls start from the same
    // sequence.
    SimRng rng(1);
    for (auto _ : state) benchmark::DoNotOptimize(roll_gear_item(*game().rolls, kGear, rng));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RollGearItem);

void BM_RollLootChestAndBoss(benchmark::State& state) {
    SimRng rng(1);
    std::int32_t source = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(roll_loot_source(game().loot, source, rng));
        // Alternates the two sources: 3 - 1 = 2, then 3 - 2 = 1. The time per item is thus a mean
        // over chest and boss rolls.
        source = 3 - source;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RollLootChestAndBoss);

// Holds 182 items: 120 in the stash, 50 in the character's bag and 12 worn. The generator is
// seeded anew in each call, so the file, the anchor's text and the saved profile get the same item
// rolls.
Profile full_profile() {
    Profile p = profile_new();
    SimRng rng(2);
    auto item = [&] {
        ItemInstance it{0, *roll_gear_item(*game().rolls, kGear, rng), 1};
        while (it.item.affixes.size() < 6) it.item.affixes.push_back(it.item.affixes.back());
        return it;
    };
    for (std::uint8_t y = 0; y < 10; ++y)
        for (std::uint8_t x = 0; x < 12; ++x) p.stash.bag.push_back({item(), x, y});
    for (std::uint8_t y = 0; y < 5; ++y)
        for (std::uint8_t x = 0; x < 10; ++x) p.character.bag.push_back({item(), x, y});
    const P slots[] = {P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, P::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON,
                       P::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON, P::EN_ITEM_WEARING_PART_TYPE_PAIR2LEFTWEAPON,
                       P::EN_ITEM_WEARING_PART_TYPE_UPPERARMOR,       P::EN_ITEM_WEARING_PART_TYPE_LOWERARMOR,
                       P::EN_ITEM_WEARING_PART_TYPE_HELMET,           P::EN_ITEM_WEARING_PART_TYPE_SHOE,
                       P::EN_ITEM_WEARING_PART_TYPE_GLOVE,            P::EN_ITEM_WEARING_PART_TYPE_NECKLACE,
                       P::EN_ITEM_WEARING_PART_TYPE_LEFTRING,         P::EN_ITEM_WEARING_PART_TYPE_RIGHTRING};
    for (const P& s : slots) p.character.worn.emplace(s, item());
    // Every item was made with uid 0, so the numbering has to wait until stash, bag and worn slots
    // are all filled.
    profile_renumber_uids(p);
    return p;
}

const std::filesystem::path& bench_file() {
    // The file is written once, at the first call; later calls only return its path. Callers ask
    // for it before their timed loop, which keeps this setup out of the figures.
    static const std::filesystem::path path = [] {
        auto dir = std::filesystem::temp_directory_path() / "gs_items_bench";
        std::filesystem::create_directories(dir);
        auto file = dir / "profile.json";
        (void)profile_save(full_profile(), file);
        return file;
    }();
    return path;
}

// Filled by the reporter and read in main; 0 means that benchmark didn't run. The values come in
// the benchmark's own unit, milliseconds for both, so their ratio holds only while the two
// registrations share one unit.
double g_load_ns = 0, g_anchor_ns = 0;

void BM_ProfileLoad(benchmark::State& state) {
    const auto& file = bench_file();
    for (auto _ : state) benchmark::DoNotOptimize(profile_load(file));
}
BENCHMARK(BM_ProfileLoad)->Unit(benchmark::kMillisecond);

void BM_AnchorNlohmannParse(benchmark::State& state) {
    // Made before the loop, so the anchor times parsing from memory alone, whereas the load is
    // given a path.
    const std::string text = profile_to_json(full_profile());
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
}
BENCHMARK(BM_AnchorNlohmannParse)->Unit(benchmark::kMillisecond);

void BM_ProfileSave(benchmark::State& state) {
    const Profile p = full_profile();
    const auto& file = bench_file();
    for (auto _ : state) benchmark::DoNotOptimize(profile_save(p, file));
}
BENCHMARK(BM_ProfileSave)->Unit(benchmark::kMillisecond);

void BM_ProfileText(benchmark::State& state) {
    const Profile p = full_profile();
    for (auto _ : state) benchmark::DoNotOptimize(profile_to_json(p));
}
BENCHMARK(BM_ProfileText)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // With repetitions, the aggregates arrive after the single runs, so the median
            // overwrites what those stored; mean and deviation are passed over. Without
            // repetitions the single run's time stays.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            if (r.run_name.function_name == "BM_ProfileLoad") g_load_ns = r.GetAdjustedRealTime();
            if (r.run_name.function_name == "BM_AnchorNlohmannParse") g_anchor_ns = r.GetAdjustedRealTime();
        }
        // The base class still prints the usual table; without this call the results would not be
        // shown.
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A filter may leave the anchor out, and then there is nothing to divide by.
    if (g_anchor_ns > 0) std::printf("profile load / nlohmann parse: %.2f\n", g_load_ns / g_anchor_ns);
    // Only after the last run, since bench_file() keeps its path and would not write the file
    // again.
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / "gs_items_bench");
    benchmark::Shutdown();
    return 0;
}
