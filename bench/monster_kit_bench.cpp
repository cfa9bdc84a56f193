// Every monster kit of a generated tree: 48 kinds x 10 abilities, each
// ability a class chain of 3 with its own montage and rule, all sharing one
// cooldown and one damage effect (the target is under 250 ms for the whole
// build on one core with the parse cache). The same build without the cache
// runs beside it, and the parses of one cached build are reported.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>

#include "data_root/data_root.hpp"
#include "gs_sim/monsters/monster_kit_build.hpp"
#include "gs_sim/tick/game_load.hpp"

namespace {

using namespace gs_sim;
namespace fs = std::filesystem;

// The package path of the monster folder. It has to name the same place as the
// Content/ZHQ/Character/Monster directory that generate() writes to, or the references between the
// files lead nowhere.
constexpr std::string_view kPkg = "/Game/ZHQ/Character/Monster/";

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read straight away.
void put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Returns a whole JSON object to be spliced in as a value; doubled braces print as single ones.
// For M_Shared and GE_Hit the path is
// /Game/ZHQ/Character/Monster/M_Shared/Ability/GE_Hit.GE_Hit_C.
std::string cls(std::string_view folder, std::string_view name) {
    return fmt::format(R"({{"ObjectName":"BlueprintGeneratedClass'{1}_C'","ObjectPath":"{2}{0}/Ability/{1}.{1}_C"}})",
                       folder, name, kPkg);
}

fs::path generate() {
    const fs::path root = fs::temp_directory_path() / "gs_monster_kit_bench";
    // Clears what an interrupted run may have left, so stale files can't mix with the new tree.
    fs::remove_all(root);
    const fs::path monsters = root / "json/assets/Gloomspindle/Content/ZHQ/Character/Monster";
    const std::string shared = "M_Shared";
    put(monsters / shared / "Ability/GE_Cooldown.json",
        R"([{"Type":"BlueprintGeneratedClass","Name":"GE_Cooldown_C"},{"Name":"Default__GE_Cooldown_C","Properties":{"DurationMagnitude":{"ScalableFloatMagnitude":{"Value":2}}}}])");
    put(monsters / shared / "Ability/GE_Hit.json",
        R"([{"Type":"BlueprintGeneratedClass","Name":"GE_Hit_C"},{"Name":"Default__GE_Hit_C","Properties":{"Executions":[{"CalculationModifiers":[{"CapturedAttribute":{"AttributeToCapture":{"AttributeName":"MoveFactorRate"}},"ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":1.2}}}]}]}}])");
    // The cooldown is named on this root class alone. An ability reaches it by climbing two Super
    // links, from its own class through its Mid class to here.
    put(monsters / shared / "Ability/GA_Root.json",
        fmt::format(R"([{{"Type":"BlueprintGeneratedClass","Name":"GA_Root_C"}},{{"Name":"Default__GA_Root_C","Properties":{{"CooldownGameplayEffectClass":{}}}}}])",
                    cls(shared, "GE_Cooldown")));
    put(monsters / shared / "Ability/AR_Rule.json",
        R"([{"Type":"ZhqAIAbilityRule","Name":"AR_Rule","Properties":{"ActivateRange":250,"Filters":[{"Type":6,"Args":[300]}]}}])");
    auto rows = monster_table_regular();
    std::vector<MonsterTableRow> all(rows.begin(), rows.end());
    for (const auto& r : monster_table_big()) all.push_back(r);
    for (const auto& row : all) {
        const std::string f(row.folder);
        std::string granted;
        // Three files per ability: the middle class, the ability itself and its montage. With the
        // set written after the loop, that makes 31 files for a table row.
        for (int i = 0; i < 10; ++i) {
            const std::string ga = fmt::format("GA_{}_{}", row.name, i);
            const std::string mid = fmt::format("GA_{}_Mid{}", row.name, i);
            const std::string am = fmt::format("AM_{}_Attack{}", row.name, i);
            // The comma goes before every item but the first, which keeps the joined text a valid
            // JSON array body.
            granted += fmt::format(R"({}{{"Ability":{}}})", i ? "," : "", cls(f, ga));
            // The middle class has empty properties, so it adds a parse and a link to the chain
            // but no values.
            put(monsters / f / "Ability" / (mid + ".json"),
                fmt::format(R"([{{"Type":"BlueprintGeneratedClass","Name":"{0}_C","Super":{1}}},{{"Name":"Default__{0}_C","Properties":{{}}}}])",
                            mid, cls(shared, "GA_Root")));
            // The montage is in the monster's own folder, argument 4, while the rule and the
            // damage effect point to the shared folder. A parse cache can reuse the shared files
            // across all monsters.
            put(monsters / f / "Ability" / (ga + ".json"),
                fmt::format(R"([{{"Type":"BlueprintGeneratedClass","Name":"{0}_C","Super":{1}}},{{"Name":"Default__{0}_C","Properties":{{
                    "CastMontageSet":{{"DefaultMontage":{{"ObjectName":"AnimMontage'{2}'","ObjectPath":"{3}{4}/Animation/{2}.{2}"}}}},
                    "AIAbilityRule":{{"ObjectPath":"{3}{5}/Ability/AR_Rule.AR_Rule"}},
                    "MeleeWeaponHitGE":[{6}]}}}}])",
                            ga, cls(f, mid), am, kPkg, f, shared, cls(shared, "GE_Hit")));
            put(monsters / f / "Animation" / (am + ".json"),
                fmt::format(R"([{{"Type":"AnimMontage","Name":"{}","Properties":{{"SequenceLength":1.5,
                    "Notifies":[{{"NotifyName":"AGR_Attack_NotifyState","LinkValue":0.5,"Duration":0.2}}],
                    "SlotAnimTracks":[{{"AnimTrack":{{"AnimSegments":[{{"AnimReference":{{"ObjectName":"AnimSequence'S{}'"}},"AnimEndTime":1.5,"AnimPlayRate":1}}]}}}}]}}}}])",
                            am, i));
        }
        // Written last because the text needs all ten granted abilities.
        put(monsters / f / "Ability" / fmt::format("AbilitySet_M_{}.json", row.name),
            fmt::format(R"([{{"Type":"LyraAbilitySet","Name":"Set","Properties":{{"GrantedGameplayAbilities":[{}]}}}}])",
                        granted));
    }
    return root;
}

// Members are built in the order they are declared: the files must exist and path must be set
// before root is made from them. root is given the address of index, so a Tree has to stay where
// it was built.
struct Tree {
    fs::path path = generate();
    ~Tree() {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    data_root::FolderIndex index;
    AssetRoot root{path, &index};
    MonsterBpTable bps;
    RootMotionTable motion;
};
Tree& tree() {
    // Built on the first call and shared by both benchmarks. They call it before their loops, so
    // writing the files is not timed.
    static Tree t;
    return t;
}

void BM_KitsWithCache(benchmark::State& state) {
    Tree& t = tree();
    std::size_t parses = 0, kits = 0;
    for (auto _ : state) {
        // A new cache for each iteration: the measure is one cold build that reuses parses within
        // itself, not a build served by an earlier one.
        ParseCache cache;
        // The cache is attached to a copy of the root. Setting it on the shared one would leave a
        // dangling pointer after the iteration and give the uncached benchmark a cache.
        AssetRoot cached = t.root;
        cached.parses = &cache;
        auto all = monster_kits_load(cached);
        kits = 0;
        // Entries without a kit are not counted, so a drop in this counter shows that kits failed
        // to build and the time is for less work.
        for (const auto& [name, kit] : all.kits) kits += kit ? 1 : 0;
        parses = cache.parses;
        benchmark::DoNotOptimize(all);
    }
    state.counters["kits"] = static_cast<double>(kits);
    state.counters["parses"] = static_cast<double>(parses);
}
BENCHMARK(BM_KitsWithCache)->Unit(benchmark::kMillisecond);

// Walks the two monster tables itself instead of calling monster_kits_load, with no parse cache
// set on the root. The kits counter should be compared with the cached run's before the times are.
void BM_KitsWithoutCache(benchmark::State& state) {
    Tree& t = tree();
    std::size_t kits = 0;
    for (auto _ : state) {
        KitBuild ctx = KitBuild::at(t.root, t.bps, t.motion);
        kits = 0;
        for (const auto& row : monster_table_regular())
            if (monster_kit_build(ctx, row)) ++kits;
        for (const auto& row : monster_table_big())
            if (monster_kit_build(ctx, row)) ++kits;
    }
    state.counters["kits"] = static_cast<double>(kits);
}
BENCHMARK(BM_KitsWithoutCache)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
