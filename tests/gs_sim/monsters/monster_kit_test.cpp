#include "gs_sim/monsters/monster_kit.hpp"

#include <gtest/gtest.h>

#include <string>

namespace gs_sim {
namespace {

TEST(MonsterKitLookup, ClassNameFirstThenAliasesBelow256) {
    MonsterKit kit;
    for (int i = 0; i < 300; ++i) {
        KitAbility a;
        a.ability = "GA_" + std::to_string(i) + "_C";
        a.name = "AM_" + std::to_string(i);
        kit.abilities.push_back(a);
    }
    kit.abilities[3].name = "GA_1_C";  // a montage named like another's class
    kit.aliases = {{"Bite", "AM_2"}, {"Far", "AM_260"}, {"Ghost", "AM_none"}, {"GA_1_C", "AM_5"}};
    const std::pair<std::string_view, std::optional<std::uint8_t>> cases[] = {
        {"GA_0_C", 0},   {"GA_255_C", 255},     {"GA_256_C", std::nullopt},
        {"Bite", 2},     {"Far", std::nullopt}, {"Ghost", std::nullopt},
        {"GA_1_C", 1},  // the class name wins over the alias of the same text
        {"ga_0_c", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(monster_kit_ability_index(kit, name), want) << name;
}

}  // namespace
}  // namespace gs_sim
