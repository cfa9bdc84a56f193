/*
 * Adds a demo sword and a frost crossbow to an existing data tree. It writes the crossbow's
 * ability set and definition as JSON, links them in the import list, and then adds both items to
 * the configuration cache. The import list and the cache must already exist and be readable. The
 * first failure returns false and leaves earlier writes in place.
 */
#include "gs_sim/weapons/demo_weapons.hpp"

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/files.hpp"
#include "whorl/json_writer.hpp"

namespace gs_sim {

namespace {

namespace fs = std::filesystem;

// "/Game/" in an object path corresponds to "json/assets/Gloomspindle/Content/" on disk, so these
// folders must agree with the references in the texts below.
constexpr std::string_view kBowDef =
    "json/assets/Gloomspindle/Content/ZHQ/Equipment/Weapon/HeavyCrossbow/GameAbility/";
constexpr std::string_view kDemoBow = "json/assets/Gloomspindle/Content/Demo/Bow/";
constexpr std::int32_t kSwordSubtype = 62, kCrossbowSubtype = 81;

// The directory error is ignored because a missing folder makes the write itself fail.
bool write(const fs::path& path, std::string_view text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    return whorl::write_file_atomic(path, text).has_value();
}

// Wraps `props`, which must be a complete JSON object, as the defaults of a minimal class export.
// The doubled braces are literal ones to fmt.
std::string demo_class(std::string_view props) {
    return fmt::format(R"([{{"Type":"BlueprintGeneratedClass"}},{{"Name":"Default__C","Properties":{}}}])",
                       props);
}

// The crossbow's three abilities, as the base crossbow's ability set grants them.
constexpr std::string_view kBowSet =
    R"([{"Type":"ZhqAbilitySet","Properties":{"GrantedGameplayAbilities":[
{"InputTagContainer":["InputTag.Weapon.Fire.FireLeftByPress"],"Ability":{"ObjectPath":"/Game/Demo/Bow/GA_Demo_BowShot.C"}},
{"InputTagContainer":["InputTag.Weapon.Fire.FireReload"],"Ability":{"ObjectPath":"/Game/Demo/Bow/GA_Demo_BowReload.C"}},
{"InputTagContainer":["InputTag.Weapon.Fire.FireRight"],"Ability":{"ObjectPath":"/Game/Demo/Bow/GA_Demo_BowAim.C"}}]}}])";

}  // namespace

bool write_demo_weapon_items(const fs::path& root) {
    const std::pair<std::string, std::string> files[] = {
        {std::string(kDemoBow) + "AbilitySet_Bow.json", std::string(kBowSet)},
        {std::string(kBowDef) + "WID_HeavyCrossbow_Frost.json",
         demo_class(fmt::format(
             R"({{"EquipDefId":{},"MaxAmmo":{},"AmmoDefinition":{{"ObjectPath":"/Game/Demo/Bow/Ammo_Bolt.C"}},)"
             R"("SingleAnimWeaponDefinition":{{"ObjectPath":"/Game/Demo/Bow/WAID_HeavyCrossbow_Frost.C"}}}})",
             kDemoFrostCrossbow, kDemoFrostMagazine))},
    };
    for (const auto& [path, text] : files)
        if (!write(root / path, text)) return false;

    // The base crossbow's ability finds its set by its imports; the frost
    // crossbow's animation definition shares that set.
    const fs::path tsv = root / "recovered/weapon_imports.tsv";
    // The new lines are appended as they are, so the existing text has to end with a newline.
    // Nothing looks for earlier copies, and a second call on the same tree adds them again.
    auto text = read_file_bytes(tsv);
    if (!text) return false;
    *text +=
        "Gloomspindle/Content/Demo/Bow/WAID_HeavyCrossbow_Base.uasset\t/Game/Demo/Bow/AbilitySet_Bow\n"
        "Gloomspindle/Content/ZHQ/Equipment/Weapon/HeavyCrossbow/GameAbility/WID_HeavyCrossbow_Frost.uasset\t/Game/Demo/Bow/WAID_HeavyCrossbow_Frost\n"
        "Gloomspindle/Content/Demo/Bow/WAID_HeavyCrossbow_Frost.uasset\t/Game/Demo/Bow/AbilitySet_Bow\n";
    if (!whorl::write_file_atomic(tsv, *text)) return false;

    const fs::path cache = root / kConfigCacheFile;
    auto bytes = read_file_bytes(cache);
    if (!bytes) return false;
    // The cache is one document, so it is parsed, extended and written back whole.
    auto tables = parse_config_tables(*bytes);
    if (!tables) return false;
    // Each item needs two rows: the equipment with its definition path, and an item type that
    // points to it. Both use the same id, so the item id is also the equip id.
    auto add = [&](std::int32_t id, std::int32_t subtype, std::string path) {
        UeSourceEquipment& equipment = tables->ue_source_equipment.emplace_back();
        equipment.equip_id = id;
        equipment.equip_subtype = EnGearEquipSubType::from_number(subtype);
        equipment.equipment_type = EnGearEquipmentType::from_number(1);
        equipment.ue_path = std::move(path);
        UESourceItemType& type = tables->uesource_item_type.emplace_back();
        type.type_id = id;
        type.ue_source_equipment_equip_id = id;
    };
    add(kDemoSwordItem, kSwordSubtype,
        "/Game/ZHQ/Equipment/Weapon/Sword/GameAbility/WID_Sword_Base.WID_Sword_Base_C");
    // The path names the generated class, "<package>.<name>_C", and its package is the definition
    // written above.
    add(kDemoFrostCrossbow, kCrossbowSubtype,
        "/Game/ZHQ/Equipment/Weapon/HeavyCrossbow/GameAbility/WID_HeavyCrossbow_Frost.WID_HeavyCrossbow_Frost_C");
    whorl::json::Writer w;
    config::write<ConfigTables>(w, *tables);
    return whorl::write_file_atomic(cache, std::move(w).take()).has_value();
}

}  // namespace gs_sim
