#pragma once
// One monster's AI state outside the tick, for the task tests: a world with a
// floor for the rays, the records an `AiContext` points at, and helpers to
// make nodes and a small nav grid.
#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "../sim_fixture.hpp"
#include "gs_sim/maps/nav.hpp"
#include "gs_sim/monsters/ai_tasks.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "whorl/json_document.hpp"

namespace gs_sim::testing {

inline BtNode node(std::string_view cls, std::string_view props = "{}") {
    BtNode n;
    n.class_name = std::string(cls);
    n.kind = bt_node_kind(cls);
    auto doc = whorl::json::parse_document(props);
    EXPECT_TRUE(doc) << props;
    if (doc) n.props = bt_props_from_json(*doc);
    return n;
}

inline std::shared_ptr<const MonsterBp> bp_record(std::string_view json) {
    auto t = parse_monster_bp(std::string(R"({"BP_X_C": )") + std::string(json) + "}");
    EXPECT_TRUE(t) << t.error().text();
    return std::make_shared<const MonsterBp>(t->at("BP_X_C"));
}

// A 5 x 5 lattice (100 cm) at the origin and a second one beside it, with no
// edge between them: two regions.
inline NavGraph two_region_grid() {
    std::vector<glm::vec3> nodes;
    std::vector<std::vector<std::uint32_t>> edges;
    for (int block = 0; block < 2; ++block) {
        const float x0 = block == 0 ? 0.0f : 1000.0f;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) nodes.push_back({x0 + 100.0f * x, 100.0f * y, 0.0f});
    }
    edges.resize(nodes.size());
    for (int block = 0; block < 2; ++block) {
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) {
                const auto i = static_cast<std::uint32_t>(block * 25 + y * 5 + x);
                if (x < 4) { edges[i].push_back(i + 1); edges[i + 1].push_back(i); }
                if (y < 4) { edges[i].push_back(i + 5); edges[i + 5].push_back(i); }
            }
        }
    }
    return nav_graph_from_edges(std::move(nodes), edges, 100.0f);
}

struct AiRig {
    Sim sim;
    whorl::Entity self;
    MonsterAi ai;
    MoveInput move;
    float yaw = 0.0f;
    Melee melee;
    MonsterKit kit;
    SimRng rng{7};
    glm::vec3 position{0.0f, 0.0f, 90.0f};
    std::optional<AiCandidate> target;
    std::vector<glm::vec3> players;
    std::vector<AiLiving> living;
    std::vector<std::uint32_t> tags;
    NavMaps nav;
    bool with_nav = false;
    double health_fraction = 1.0;
    Blackboard bb;
    BtTaskMemory memory;

    AiRig() {
        sim.floor();
        sim.tick();
        self = sim.world().spawn();
    }
    AiContext ctx() {
        AiContext c{sim.world(), ai, move, yaw, melee, kit, rng};
        c.position = position;
        c.entity = self;
        c.id = SimId{1000};
        c.target = target;
        c.players = players;
        c.living = living;
        c.tags = tags;
        c.health_fraction = health_fraction;
        c.nav = with_nav ? &nav : nullptr;
        return c;
    }
    // A target candidate standing at `at`.
    void aim_at(glm::vec3 at, SimId id = SimId{2000}) {
        AiCandidate c;
        c.id = id;
        c.position = at;
        target = c;
    }
    // The grid at `offset`, as the only nav map.
    void use_grid(glm::vec3 offset) {
        nav.maps.clear();
        nav.maps.emplace_back(std::make_shared<const NavGraph>(two_region_grid()), offset);
        with_nav = true;
    }
    BtResult start(const BtNode& n, std::uint32_t now = 100) {
        memory = BtTaskMemory{};
        memory.started_at = now;
        auto c = ctx();
        return bt_game_task_start(c, n, bb, memory, now);
    }
    BtResult tick(const BtNode& n, std::uint32_t now) {
        auto c = ctx();
        return bt_game_task_tick(c, n, bb, memory, now);
    }
    bool check(const BtNode& n) {
        auto c = ctx();
        return bt_game_decorator_check(c, n, bb);
    }
};

}  // namespace gs_sim::testing
