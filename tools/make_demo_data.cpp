// Writes a small synthetic data root: the folder layout that the program
// expects of the data a user extracts. Nothing in it comes from any game; it
// grows as the program learns to read more of the data.
//
// Usage: make_demo_data <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "gs_sim/config/config_cache_gen.hpp"
#include "gs_sim/config/config_load.hpp"

namespace fs = std::filesystem;

namespace {

// The hero assets the fighter's skills and the wizard's Q speed are read
// from: synthetic numbers in the shapes of the extracted files.
constexpr const char* kHero = "json/assets/Gloomspindle/Content/ZHQ/Character/Hero/";
struct DemoFile {
    const char* path;  // under the hero folder
    const char* text;
};
constexpr DemoFile kHeroFiles[] = {
    {"CareerSkillDamageCurveTable.json", R"([{"Name": "CareerSkillDamageCurveTable", "Rows": {
  "GE_ZHQ_Damage_Instant_Fighter_QWhirlWind.MoveFactorRate": {"Keys": [{"Time": 0, "Value": 0.6}]},
  "GE_ZHQ_Buff_AtkDef_Add_Fighter_Q_BattleCry.AttackBoostRate": {"Keys": [{"Time": 0, "Value": 0.2}]},
  "GE_ZHQ_Buff_AtkDef_Add_Fighter_Q_BattleCry.ElementResistanceRateNone": {"Keys": [{"Time": 0, "Value": 0.1}]},
  "GE_ZHQ_Buff_AtkDef_Add_Fighter_Q_BattleCry.LifeLeachRate": {"Keys": [{"Time": 0, "Value": 0.05}]},
  "GE_ZHQ_Buff_AtkDef_Add_Fighter_Q_BattleCry.ScalableFloatMagnitude": {"Keys": [{"Time": 0, "Value": 8}]},
  "GE_ZHQ_Buff_MoveSpeed_Add_Fighter_E_Inspire.MoveSpeedBase": {"Keys": [{"Time": 0, "Value": 150}]},
  "GE_ZHQ_Buff_MoveSpeed_Add_Fighter_E_Inspire.ScalableFloatMagnitude": {"Keys": [{"Time": 0, "Value": 5}]}
}}]
)"},
    {"Fighter/GameAbility/Fighter_E_Inspire/GA_ZHQ_Fighter_DoubleE_Inspire.json",
     R"([{"Name": "Default__GA_ZHQ_Fighter_DoubleE_Inspire_C", "Properties": {
  "BaseCoolDown": 12, "CountTagConfig": [{"Count": 0}, {"Count": 1}, {"Count": 2}]}}]
)"},
    {"Fighter/GameAbility/Fighter_Q_Rupture/GA_ZHQ_Fighter_Q_Rupture_To_Target.json",
     R"([{"Name": "Default__GA_ZHQ_Fighter_Q_Rupture_To_Target_C", "Properties": {
  "Trigger Interval": 0.5, "Dist Factor": 2.0}}]
)"},
    {"Fighter/GameAbility/Fighter_Q_WhirlWind/CV_ZHQ_Fighter_QWhirlWind.json",
     R"([{"Name": "CV_ZHQ_Fighter_QWhirlWind", "Properties": {"FloatCurves": {"Keys": [
  {"Time": 0, "Value": 0}, {"Time": 0.5, "Value": 120}, {"Time": 1.5, "Value": 120}]}}}]
)"},
    {"Fighter/GameAbility/Fighter_E2/CV_ZHQ_Fighter_E3.json",
     R"([{"Name": "CV_ZHQ_Fighter_E3", "Properties": {"FloatCurves": {"Keys": [
  {"Time": 0, "Value": 0, "LeaveTangent": 1800}, {"Time": 0.5, "Value": 600}]}}}]
)"},
    {"Fighter/GameAbility/Fighter_E2/GA_ZHQ_Fighter_DoubleE.json",
     R"([{"Name": "GA_ZHQ_Fighter_DoubleE", "Properties": {}},
 {"Name": "Default__GA_ZHQ_Fighter_DoubleE_C", "Properties": {
  "BaseCoolDown": 4, "CountTagConfig": [{"Count": 0}, {"Count": 1}, {"Count": 2}]}}]
)"},
    {"Wizard/GameAbility/WizardQSpeedCurve.json",
     R"([{"Name": "WizardQSpeedCurve", "Properties": {"FloatCurve": {"Keys": [
  {"Time": 0, "Value": 600}, {"Time": 0.4, "Value": 1400}, {"Time": 1.2, "Value": 900}]}}}]
)"},
};

bool write_text(const fs::path& file, std::string_view text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (ec || !out) {
        std::fprintf(stderr, "make_demo_data: cannot write %s\n", file.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_data <folder>\n");
        return 1;
    }
    const fs::path root = argv[1];
    const char* folders[] = {
        "assets",      "audio/ogg",  "cache/config", "collision",
        "json/assets", "json/loose", "recovered",    "save",
    };
    for (const char* folder : folders) {
        std::error_code ec;
        fs::create_directories(root / folder, ec);
        if (ec) {
            std::fprintf(stderr, "make_demo_data: cannot create %s: %s\n",
                         (root / folder).string().c_str(), ec.message().c_str());
            return 1;
        }
    }
    // A small configuration cache: every table with a couple of synthetic rows.
    gs_sim::ConfigCacheShape shape;
    shape.rows_per_table = 2;
    const std::string tables = gs_sim::generate_config_cache(shape);
    const fs::path cache = root / gs_sim::kConfigCacheFile;
    std::ofstream out(cache, std::ios::binary | std::ios::trunc);
    out.write(tables.data(), static_cast<std::streamsize>(tables.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_demo_data: cannot write %s\n", cache.string().c_str());
        return 1;
    }
    for (const DemoFile& f : kHeroFiles) {
        if (!write_text(root / (std::string(kHero) + f.path), f.text)) return 1;
    }
    return 0;
}
