#pragma once
// The demo data root's simulation data and crypt map, loaded once a test
// program through the loads the game uses, for headless runs (`Scenario`)
// on the demo root.
//
//   const auto& d = support::demo_run_data();
//   gs_sim::Scenario s(d.data, d.map, seed);   // d.map is null without a crypt
#include <filesystem>
#include <memory>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/maps/crypt.hpp"
#include "gs_sim/readers/dungeon_defs.hpp"
#include "gs_sim/tick/game_load.hpp"

namespace support {

struct DemoRunData {
    gs_sim::testing::FixtureRoot root{std::filesystem::path(GS_BINARY_DIR) / "demo_data"};
    std::shared_ptr<const gs_sim::SimData> data;
    std::shared_ptr<const gs_sim::CryptMap> map;
    DemoRunData() {
        data = std::make_shared<const gs_sim::SimData>(gs_sim::sim_data_load(root.root));
        auto m = gs_sim::load_crypt_map_complete(root.root, *gs_sim::dungeon_def_lookup("crypt"));
        if (m) map = std::make_shared<const gs_sim::CryptMap>(std::move(*m));
    }
};

inline const DemoRunData& demo_run_data() {
    static const DemoRunData d;
    return d;
}

}  // namespace support
