/*
 * Checks how breakable prop definitions are read from JSON, both from a document in memory and
 * from a file under a scratch root. Bad fields fall back one by one, while a missing or malformed
 * file gives an empty table.
 */
#include "gs_sim/destroyable_def.hpp"

#include <gtest/gtest.h>

#include "gs_sim/asset_fixture.hpp"

namespace gs_sim {
namespace {

TEST(Destroyables, EntryDefaultsAndSourceBits) {
    const auto t = destroyables_from_document(Json::parse(R"({
        "BP_Barrel_C": {"model": "barrel"},
        "BP_Crate_C": {"hp": 120, "source": 3, "scale": [1, "x", 2], "half": 4},
        "BP_Pot_C": {"hp": "120", "source": 3.0},
        "BP_Urn_C": {"source": -1},
        "BP_Vase_C": {"source": 9223372036854775808}})"));
    ASSERT_EQ(t.size(), 5u);
    const auto& barrel = *t.at("BP_Barrel_C");
    EXPECT_EQ(barrel.scale, glm::vec3(0));
    EXPECT_EQ(barrel.hp, 50.0);
    EXPECT_EQ(barrel.source, 0u);
    EXPECT_EQ(barrel.name, "BP_Barrel_C");
    EXPECT_EQ(t.at("BP_Crate_C")->hp, 120.0);
    EXPECT_EQ(t.at("BP_Crate_C")->source, 3u);
    EXPECT_EQ(t.at("BP_Crate_C")->scale, glm::vec3(1, 0, 2));
    // Text is not taken as a number, and 3.0 is not taken as an integer, so both fields keep their
    // defaults.
    EXPECT_EQ(t.at("BP_Pot_C")->hp, 50.0);
    EXPECT_EQ(t.at("BP_Pot_C")->source, 0u);
    // -1 keeps its low 32 bits, all set. The next value, 2^63, is too large for a signed 64-bit
    // integer and reads as 0.
    EXPECT_EQ(t.at("BP_Urn_C")->source, 4294967295u);
    EXPECT_EQ(t.at("BP_Vase_C")->source, 0u);
    EXPECT_TRUE(destroyables_from_document(Json::object()).empty());
}

TEST(Destroyables, FileLoadIsQuietOnBadData) {
    testing::ScratchRoot scratch("destroyables");
    EXPECT_TRUE(destroyables_load_defs(scratch.root()).empty());
    scratch.write("recovered/destroyables.json", "{ nope");
    EXPECT_TRUE(destroyables_load_defs(scratch.root()).empty());
    scratch.write("recovered/destroyables.json", R"({"BP_A_C": {}})");
    EXPECT_EQ(destroyables_load_defs(scratch.root()).size(), 1u);
}

}  // namespace
}  // namespace gs_sim
