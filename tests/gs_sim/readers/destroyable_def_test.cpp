/*
 * Checks how a JSON document becomes a table of destroyable props keyed by class name, and how the
 * same table is loaded from a file under a root folder. Wrongly typed values fall back to defaults
 * instead of rejecting the entry. The file test rewrites one file between loads and counts the
 * captured warnings.
 */
#include "gs_sim/readers/destroyable_def.hpp"

#include <gtest/gtest.h>

#include "gs_sim/asset_fixture.hpp"

namespace gs_sim {
namespace {

TEST(Destroyables, EntryDefaultsAndSourceBits) {
    const auto t = destroyables_from_document(Json::parse(R"({
        "BP_Barrel_C": {"model": "barrel"},
        "BP_Crate_C": {"hp": 120, "source": 3, "scale": [1, "x", 2], "half": 4,
                       "center": [4, 5, 6, 7], "sound": "crack"},
        "BP_Jar_C": {"source": 4294967301},
        "BP_Pot_C": {"hp": "120", "source": 3.0},
        "BP_Urn_C": {"source": -1},
        "BP_Vase_C": {"source": 9223372036854775808}})"));
    ASSERT_EQ(t.size(), 6u);
    // Only the model is given here, so the rest shows the defaults: 50 hp, source 0 and a zero
    // scale, not a scale of one.
    const auto& barrel = *t.at("BP_Barrel_C");
    EXPECT_EQ(barrel.scale, glm::vec3(0));
    EXPECT_EQ(barrel.hp, 50.0);
    EXPECT_EQ(barrel.source, 0u);
    EXPECT_EQ(barrel.name, "BP_Barrel_C");
    EXPECT_EQ(t.at("BP_Crate_C")->hp, 120.0);
    EXPECT_EQ(t.at("BP_Crate_C")->source, 3u);
    // Each component is read alone, so "x" becomes 0 and its neighbours survive.
    EXPECT_EQ(t.at("BP_Crate_C")->scale, glm::vec3(1, 0, 2));
    EXPECT_EQ(t.at("BP_Crate_C")->center, glm::vec3(4, 5, 6));
    EXPECT_EQ(t.at("BP_Crate_C")->half, glm::vec3(0));
    EXPECT_EQ(t.at("BP_Crate_C")->sound, "crack");
    // 4294967301 is 2^32 + 5.
    EXPECT_EQ(t.at("BP_Jar_C")->source, 5u) << "the low 32 bits of a wide integer";
    EXPECT_EQ(t.at("BP_Pot_C")->hp, 50.0);
    EXPECT_EQ(t.at("BP_Pot_C")->source, 0u);
    // The low 32 bits of -1 are all ones.
    EXPECT_EQ(t.at("BP_Urn_C")->source, 4294967295u);
    // 2^63 does not fit a signed 64-bit integer and gives the default, as the float 3.0 does
    // above.
    EXPECT_EQ(t.at("BP_Vase_C")->source, 0u);
    EXPECT_TRUE(destroyables_from_document(Json::object()).empty());
}

// A missing file is quiet; a corrupt one gives no props and one warn line
// naming it with the reader's position.
TEST(Destroyables, FileLoadReportsACorruptFile) {
    testing::ScratchRoot scratch("destroyables");
    testing::CapturedWarnings warnings;
    EXPECT_TRUE(destroyables_load_defs(scratch.root()).empty());
    EXPECT_TRUE(warnings.lines->empty());
    scratch.write("recovered/destroyables.json", "{ nope");
    EXPECT_TRUE(destroyables_load_defs(scratch.root()).empty());
    ASSERT_EQ(warnings.lines->size(), 1u);
    const std::string& line = warnings.lines->front().message;
    EXPECT_TRUE(line.starts_with("recovered/destroyables.json is corrupt")) << line;
    EXPECT_NE(line.find("line 1 column"), std::string::npos) << line;
    scratch.write("recovered/destroyables.json", R"({"BP_A_C": {}})");
    // Each load reads the file again, so the repaired content shows up and no second warning is
    // added.
    EXPECT_EQ(destroyables_load_defs(scratch.root()).size(), 1u);
    EXPECT_EQ(warnings.lines->size(), 1u);
}

}  // namespace
}  // namespace gs_sim
