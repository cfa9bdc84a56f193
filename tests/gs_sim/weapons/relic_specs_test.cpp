/*
 * Writes small Unreal-style asset exports as JSON into a scratch data root and reads them back
 * through the relic loader and the readers for blueprint components and projectile actors; the
 * cost and reference checks build their input in memory instead. An asset on disk is a class
 * export plus a Default__ object whose Properties carry the values, and a Super reference links a
 * class to its parent. The expectations pin down how raw values are clamped, truncated, inherited
 * or left out. An asset must be written before the read that needs it.
 */
#include "gs_sim/weapons/relic_specs.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "gs_sim/asset_fixture.hpp"

namespace gs_sim {
namespace {

using testing::ScratchRoot;

// The package must begin with "/Game/": substr(6) cuts those six characters, so "/Game/P/Bolt"
// lands in Content/P/Bolt.json. props is a whole JSON object, while extra is pasted in after the
// default object and so has to bring its own leading comma. super is a package path without an
// object name; ".X" is added here.
void write_class(const ScratchRoot& s, std::string_view package, std::string_view props,
                 std::string_view super = "", std::string_view extra = "") {
    const std::string name(package.substr(package.rfind('/') + 1));
    const std::string sp =
        super.empty() ? "" : fmt::format(R"(,"Super":{{"ObjectPath":"{}.X"}})", super);
    s.write(fmt::format("json/assets/Gloomspindle/Content/{}.json", package.substr(6)),
            fmt::format(R"([{{"Type":"BlueprintGeneratedClass"{}}},{{"Name":"Default__{}","Properties":{}}}{}])",
                        sp, name, props, extra));
}

UeSourceEquipment relic_row(std::int32_t id, std::string path) {
    UeSourceEquipment row;
    row.equip_id = id;
    row.equip_subtype = EnGearEquipSubType::EN_GEAR_EQUIP_SUBTYPE_RELIC;
    row.ue_path = std::move(path);
    return row;
}

TEST(RelicSpecs, RowsAndDisplayCounts) {
    ScratchRoot s("relics");
    // The first member is pasted into the JSON as it stands, which is why the string case carries
    // its own quotes. Counts are cut to whole numbers and kept within 1 to 5: 0 gives 1, 7 gives
    // 5, 3.9 gives 3, and a value that is no number gives 1.
    const std::pair<std::string_view, std::uint8_t> display[] = {
        {"0", 1}, {"7", 5}, {"3.9", 3}, {"\"x\"", 1}};
    std::vector<UeSourceEquipment> rows;
    for (std::size_t i = 0; i < std::size(display); ++i) {
        const auto path = fmt::format("/Game/R/Relic{}", i);
        write_class(s, path,
                    fmt::format(R"({{"MaxAmmo":{},"AmmoAutoRecover":5,"AmmoDisplayCnt":{}}})",
                                i == 0 ? "-3" : "100", display[i].first));
        rows.push_back(relic_row(static_cast<std::int32_t>(10 + i), path + ".Relic_C"));
    }
    write_class(s, "/Game/R/NoRecover", R"({"MaxAmmo":100})");
    rows.push_back(relic_row(99, "/Game/R/NoRecover"));
    auto specs = weapons_load_relic_specs(s.root(), rows);
    ASSERT_TRUE(specs) << specs.error().chain();
    EXPECT_EQ(specs->by_equip_id.size(), 4u);
    for (std::size_t i = 0; i < std::size(display); ++i)
        EXPECT_EQ(specs->find(static_cast<std::int32_t>(10 + i))->ammo_display_count,
                  display[i].second);
    EXPECT_EQ(specs->find(10)->max_ammo, 0u);  // negative saturates to 0
    EXPECT_EQ(specs->find(11)->ammo_auto_recover, 5u);
    EXPECT_EQ(specs->find(99), nullptr);

    // Only a relic without AmmoAutoRecover: the error names the data root.
    auto none = weapons_load_relic_specs(s.root(), std::span(rows).subspan(4));
    // The four readable relics sit first in rows, so subspan(4) leaves just row 99. One unreadable
    // relic among good ones is dropped quietly, but a load that ends up with no relic is an error.
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(),
              fmt::format("no relic weapon definitions decoded under {}",
                          (s.path / "json").string()));
}

TEST(EffectReaders, CostsAndReferences) {
    ClassChainLevel a, b;
    // Level a holds a cost of another class, whose 4 must not be taken, and a weapon-ammo cost
    // whose value is text. The search has to go on past both to level b, where 2.7 is cut to 2;
    // with a alone there is no cost.
    a.costs = {{"ZhqAbilityCost_Other", Json::parse(R"({"Quantity":{"Value":4}})")},
               {"ZhqAbilityCost_WeaponAmmo", Json::parse(R"({"Quantity":{"Value":"x"}})")}};
    b.costs = {{"ZhqAbilityCost_WeaponAmmo", Json::parse(R"({"Quantity":{"Value":2.7}})")}};
    const std::vector<ClassChainLevel> chain{a, b};
    EXPECT_EQ(ability_cost_weapon_ammo(chain), 2u);
    EXPECT_EQ(ability_cost_weapon_ammo({a}), std::nullopt);
    // The class prefix, the quotes, however many trail, and the object name after the dot all go,
    // leaving the package path.
    EXPECT_EQ(ability_json_object_path(Json::parse(R"({"ObjectPath":"C'/Game/A/B.B_C'''"})")),
              "/Game/A/B");
    EXPECT_FALSE(ability_json_object_path(Json::parse(R"({"ObjectPath":3})")));
}

TEST(EffectReaders, ComponentsInheritAndCyclesEnd) {
    ScratchRoot s("components");
    const std::string box_a =
        R"(,{"Type":"BoxComponent","Properties":{"BoxExtent":{"X":30,"Y":20},"Keep":1}})";
    // Base and Loop name each other as parent, so a walk that does not remember where it has been
    // would never return.
    write_class(s, "/Game/P/Base", "{}", "/Game/P/Loop", box_a);
    write_class(s, "/Game/P/Loop", "{}", "/Game/P/Base");  // leads back to Base
    write_class(s, "/Game/P/Child", "{}", "/Game/P/Base",
                R"(,{"Type":"BoxComponent","Properties":{"Keep":2}})");
    const Json props = blueprint_component_properties(s.root(), "/Game/P/Child", "BoxComponent");
    // Child's own Keep of 2 wins over Base's 1, while BoxExtent, which Child does not set, still
    // comes through from Base: properties merge one by one and the nearest class wins.
    EXPECT_EQ(jget(props, "Keep"), 2);
    EXPECT_EQ(jpath(props, {"BoxExtent", "X"}), 30);
    EXPECT_TRUE(blueprint_component_properties(s.root(), "/Game/P/None", "BoxComponent").empty());
}

TEST(EffectReaders, ProjectileActor) {
    ScratchRoot s("projectile");
    write_class(s, "/Game/P/GE_Dmg",
                R"({"Executions":[{"CalculationModifiers":[{"CapturedAttribute":{"AttributeToCapture":{"AttributeName":"MoveFactorRate"}},"ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":2}}}]}]})");
    const std::string movement =
        R"(,{"Type":"ProjectileMovementComponent","Properties":{"InitialSpeed":1500,"ProjectileGravityScale":0.5}})";
    write_class(s, "/Game/P/Bolt",
                R"({"GameplayEffectClass":[{"ObjectPath":"/Game/P/GE_Dmg.GE"}],"ShouldAcc":true,"AccMag":50,"Explosive":false,"ExplodeRadius":99,"MaxExistTime":3})",
                "", movement + R"(,{"Type":"BoxComponent","Properties":{"BoxExtent":{"X":30,"Y":20}}})");
    // No box component here, so the radius falls back to 10.
    write_class(s, "/Game/P/NoBox", R"({"GameplayEffectClass":[{"ObjectPath":"/Game/P/GE_Dmg.GE"}]})",
                "", movement);
    // Differs from NoBox only in giving the effect as a single object instead of an array, and
    // that alone makes the read return nothing.
    write_class(s, "/Game/P/Single", R"({"GameplayEffectClass":{"ObjectPath":"/Game/P/GE_Dmg.GE"}})",
                "", movement);
    auto read = [&](std::string_view path) {
        return projectile_actor_read(s.root(), path, ability_json_load_class_chain(s.root(), path));
    };
    auto bolt = read("/Game/P/Bolt");
    ASSERT_TRUE(bolt);
    // Gravity is the scale times 980, so 0.5 gives 490. AccMag counts because ShouldAcc is true,
    // whereas ExplodeRadius 99 is ignored because Explosive is false.
    EXPECT_EQ(bolt->radius, 20.0f);
    EXPECT_EQ(bolt->max_speed, 1500.0f);
    EXPECT_EQ(bolt->gravity, 490.0f);
    EXPECT_EQ(bolt->acceleration, 50.0f);
    EXPECT_EQ(bolt->explode_radius, 0.0f);
    EXPECT_EQ(bolt->max_exist_secs, 3.0f);
    EXPECT_DOUBLE_EQ(bolt->damage_rate, 2.0);
    EXPECT_EQ(read("/Game/P/NoBox")->radius, 10.0f);
    EXPECT_FALSE(read("/Game/P/Single"));
}

}  // namespace
}  // namespace gs_sim
