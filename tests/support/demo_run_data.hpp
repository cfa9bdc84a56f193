#pragma once
// The demo data root's simulation data and crypt map, loaded once a test
// program through the loads the game uses, for headless runs (`Scenario`)
// on the demo root.
//
//   const auto& d = support::demo_run_data();
//   gs_sim::Scenario s(d.data, d.map, seed);   // d.map is null without a crypt
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/maps/crypt.hpp"
#include "gs_sim/readers/dungeon_defs.hpp"
#include "gs_sim/tick/game_load.hpp"
#include "gs_sim/tick/scenario.hpp"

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

// Starts a new Fighter's run (600 s) in `s` and sets actors of `kind` at the
// given (ahead, left) offsets from its start, along the first floor's start
// yaw; false when the run does not start.
inline bool start_fighter_among(gs_sim::Scenario& s, gs_sim::Kind kind, const std::vector<glm::vec2>& offsets) {
    gs_sim::Profile profile = gs_sim::profile_new();
    profile.career = gs_sim::EnRoleCareerType(gs_sim::EnRoleCareerType::EN_ROLE_CAREER_FIGHTER);
    if (!s.start_run(profile, 600)) return false;
    const glm::vec3 at = *s.position(s.hero);
    const float yaw = s.plan.floors.front().start_yaw;
    const glm::vec2 ahead{std::cos(yaw), std::sin(yaw)}, left{-ahead.y, ahead.x};
    for (glm::vec2 p : offsets) {
        const glm::vec2 q = glm::vec2{at.x, at.y} + ahead * p.x + left * p.y;
        s.push(gs_sim::cmd::SpawnActor{{q.x, q.y, at.z}, 0.0f, kind});
    }
    return true;
}

// The uid of the hero's bag entry of the item (0 without one).
inline std::uint32_t bag_uid(const gs_sim::Scenario& s, std::int32_t item) {
    const gs_sim::Inventory* inv = s.carried();
    if (inv == nullptr) return 0;
    for (const gs_sim::BagEntry& b : inv->bag)
        if (b.item.item.item_id == item) return b.item.uid;
    return 0;
}

}  // namespace support
