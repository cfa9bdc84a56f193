#pragma once
// What one bot step reads and writes besides the world, for the bot's tests
// and its benchmark: the map and plans, the state, this frame's events and
// discs, and the resources the step writes. Needs no test framework.
#include <memory>
#include <vector>

#include "gs_client/bot/autorun.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/events.hpp"

namespace gs_client::testing {

struct BotRig {
    std::shared_ptr<gs_sim::CryptMap> map;
    CurrentDungeon dungeon;
    AutoRunState st;
    std::vector<gs_sim::SimEvent> events;
    std::vector<gs_sim::DangerDisc> danger, traps;
    LookAngles look;
    BotMove move;
    ShotRequests shots;
    gs_sim::CommandQueue commands;

    // One step for the player `SimId{1}` of `world` at `t` seconds on the run screen.
    void bot_step(const whorl::World& world, float t, float dt) {
        BotStep s;
        s.t = t;
        s.dt = dt;
        s.events = &events;
        s.player = gs_sim::SimId{1};
        s.world = &world;
        s.index = &world.resource<gs_sim::SimIndex>();
        s.dungeon = &dungeon;
        s.danger = danger;
        s.traps = traps;
        s.map = map.get();
        s.look = &look;
        s.move = &move;
        s.shots = &shots;
        s.commands = &commands;
        autorun_bot_step(st, s);
    }
};

}  // namespace gs_client::testing
