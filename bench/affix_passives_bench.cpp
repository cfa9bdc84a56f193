// The legendary passive table's load: 500 generated affix templates over 50
// weapon folders of 20 ability files, each naming one effect (the target is
// under 250 ms). Each folder is scanned once, so each of the 2000 files is
// parsed once per load.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>

#include "data_root/data_root.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/skills/affix_passives.hpp"

namespace {

namespace fs = std::filesystem;
using namespace gs_sim;

constexpr int kFolders = 50, kFilesPerFolder = 20, kTemplates = 500;

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete when the function returns. Binary mode writes the text byte for byte.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Owns the generated data root on disk and the config tables that point into it. Both must outlive
// the loads, since the destructor deletes the folder.
struct Data {
    fs::path root = fs::temp_directory_path() / "gs_affix_passives_bench";
    ConfigTables tables;
    Data() {
        // The folder name is fixed, so what an interrupted run left there is cleared before new
        // files are written.
        fs::remove_all(root);
        write(root / "recovered/weapon_imports.tsv", "/Game/X/A.uasset\t/Game/X/B\n");
        for (int f = 0; f < kFolders; ++f) {
            for (int i = 0; i < kFilesPerFolder; ++i) {
                // One speed burst and 19 shield grants, each with its own effect.
                const std::string ga = i == 0 ? std::string("GA_ZHQ_Affix_MoveSpeedBurstWhenGuardSucceed")
                                              : fmt::format("GA_DemoBlock{:02}", i);
                const std::string ge = fmt::format("/Game/GE/GE_{}_{}.0", f, i);
                const std::string props =
                    i == 0 ? fmt::format(R"({{"SpeedUpGE":{{"ObjectPath":"{}"}}}})", ge)
                           : fmt::format(R"({{"GEAddShield1":{{}},"GEAddShield2":{{"ObjectPath":"{}"}}}})", ge);
                write(root / fmt::format("json/loose/Gloomspindle/Content/Weapons/WP_{}/{}.json", f, ga),
                      fmt::format(R"([{{"Name":"Default__{}_C","Properties":{}}}])", ga, props));
                // The path follows from the effect's object path, with /Game replaced by the
                // content folder and the ending dropped: /Game/GE/GE_3_7.0 is written to
                // json/assets/Gloomspindle/Content/GE/GE_3_7.json.
                write(root / fmt::format("json/assets/Gloomspindle/Content/GE/GE_{}_{}.json", f, i),
                      fmt::format(R"([{{"Name":"Default__GE_{}_{}_C","Properties":{{"Modifiers":[)"
                                  R"({{"Attribute":{{"AttributeName":"MoveSpeedPercent"}},)"
                                  R"("ModifierMagnitude":{{"ScalableFloatMagnitude":{{"Value":0.3}}}}}}],)"
                                  R"("DurationMagnitude":{{"ScalableFloatMagnitude":{{"Value":3}}}}}}}}])",
                                  f, i));
            }
            UeSourceEquipment& eq = tables.ue_source_equipment.emplace_back();
            eq.equip_id = f;
            // The folder part must match the WP_ folder the abilities were written to, or the
            // equipment leads to no ability files.
            eq.ue_path = fmt::format("/Game/Weapons/WP_{}/BP_Weapon", f);
        }
        // The template and its item type share one id, and the type names the equipment. Templates
        // 3, 53, 103 and so on all lead to equipment 3, so ten templates share each folder.
        for (int t = 0; t < kTemplates; ++t) {
            tables.excel_affix_template.emplace_back().item_id = 1000 + t;
            UESourceItemType& type = tables.uesource_item_type.emplace_back();
            type.type_id = 1000 + t;
            type.ue_source_equipment_equip_id = t % kFolders;
        }
    }
    ~Data() { fs::remove_all(root); }
};

// The files are generated before the timed loop. The folder index is made anew in every iteration,
// so no load profits from listings an earlier one gathered.
void BM_AffixPassivesLoad(benchmark::State& state) {
    Data data;
    std::size_t items = 0;
    for (auto _ : state) {
        data_root::FolderIndex index;
        const AssetRoot root{data.root, &index};
        auto loaded = affixes_load_passives(root, data.tables);
        if (!loaded) state.SkipWithError(loaded.error().chain().c_str());
        items = loaded ? loaded->table.items.size() : 0;
    }
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_AffixPassivesLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
