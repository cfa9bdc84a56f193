// The crypt's planned monsters in the program, headless on the demo data root:
// the rat bound to room B's gate opens it when it dies, and the monster
// placed dormant in room A sleeps while the player keeps away and wakes when
// the player comes within its dormant sight or hits it.
//
// The process's data root is resolved once per process, so the scene runs in
// a process of its own (a re-run of this binary for this test alone).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <fmt/format.h>

#include "../client_fixture.hpp"
#include "support/child_run.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/items/world_items.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/state.hpp"

namespace gs_client {
namespace {

bool screen_is(testing::Client& c, Screen s) { return c.world().resource<whorl::State<Screen>>().current == s; }

// The first object, in id order, whose entity holds `T`.
template <class T>
std::optional<gs_sim::SimId> first_with(testing::Client& c) {
    for (const auto& [id, e] : c.res<gs_sim::SimIndex>().snapshot())
        if (c.world().has<T>(e)) return id;
    return std::nullopt;
}

enum class Wake : std::uint8_t { BySight, ByHit };

std::string scene(Wake wake) {
    child_run::Failures expect;
    const std::string& failures = expect.text;
    testing::Client c;
    c.app.insert_resource(GameDataLoaders::real());
    c.frames(2);
    c.res<PlayMap>().key = "crypt";
    c.res<ProfileRes>().profile.career = gs_sim::EnRoleCareerType::from_number(2);
    c.res<whorl::NextState<Screen>>().set(Screen::Stash);
    c.frames(2);
    c.res<PendingAction>().action = MenuAction::of(MenuAction::EnterCrypt);
    for (int i = 0; i < 1300 && (screen_is(c, Screen::Stash) || c.res<EntryCover>().waiting ||
                                 !c.res<LocalPlayer>().id);
         ++i)
        c.frames(1);
    if (!expect(screen_is(c, Screen::Run), "the run starts")) return failures;
    c.frames(5);
    auto& index = c.res<gs_sim::SimIndex>();
    const auto player = c.res<LocalPlayer>().id;
    if (!expect(player.has_value(), "the player is there")) return failures;
    const whorl::Entity player_e = *index.get(*player);

    // The kill-bound gate: the plan's death trigger reached the rat.
    const auto rat = first_with<gs_sim::DeathTrigger>(c);
    const auto gate = first_with<gs_sim::Mechanism>(c);
    if (!expect(rat && gate, "a monster carries its death trigger, and the gate stands")) return failures;
    const whorl::Entity rat_e = *index.get(*rat);
    const whorl::Entity gate_e = *index.get(*gate);
    expect(!c.world().get<gs_sim::Mechanism>(gate_e)->on, "the gate is shut while the rat lives");

    // The dormant monster: the plan's dormancy reached it.
    std::optional<gs_sim::SimId> sleeper;
    for (const auto& [id, e] : index.snapshot()) {
        const auto* ai = c.world().get<gs_sim::MonsterAi>(e);
        if (!sleeper && ai && ai->dormant_at_spawn) sleeper = id;
    }
    if (!expect(sleeper.has_value(), "a planned monster spawns dormant")) return failures;
    const whorl::Entity sleeper_e = *index.get(*sleeper);
    const glm::vec3 bed = c.world().get<whorl::physics::Position>(sleeper_e)->value;
    auto place_player = [&](glm::vec3 at) { c.world().get_mut<whorl::physics::Position>(player_e)->value = at; };
    // 5 m off: in sight, outside its dormant sight.
    for (int i = 0; i < 90; ++i) {
        place_player(bed + glm::vec3(-500.0f, 0.0f, 0.0f));
        c.frames(1);
    }
    expect(c.world().get<gs_sim::MonsterAi>(sleeper_e)->dormant, "it sleeps on while the player keeps away");
    // Woken as its tree says: by the player within its dormant sight (2.5 m
    // in the plan), or, from afar, by a hit; it wakes with the player as its
    // target.
    if (wake == Wake::ByHit) {
        (void)gs_sim::world_items_apply_damage(c.world(), *sleeper, sleeper_e, 1.0);
    }
    bool woke = false;
    for (int i = 0; i < 240 && !woke; ++i) {
        place_player(bed + glm::vec3(wake == Wake::BySight ? -150.0f : -500.0f, 0.0f, 0.0f));
        c.frames(1);
        woke = !c.world().get<gs_sim::MonsterAi>(sleeper_e)->dormant;
    }
    const auto* ai = c.world().get<gs_sim::MonsterAi>(sleeper_e);
    expect(woke, fmt::format("it wakes {}", wake == Wake::BySight ? "when the player comes close" : "when hit"));
    expect(ai->target.has_value(), "it wakes with a target");
    // The rat dies through the one damage door; its death opens the gate.
    (void)gs_sim::world_items_apply_damage(c.world(), *rat, rat_e, 1.0e6);
    bool opened = false;
    for (int i = 0; i < 120 && !opened; ++i) {
        c.frames(1);
        opened = c.world().get<gs_sim::Mechanism>(gate_e)->on;
    }
    expect(opened, "the rat's death opens the gate");
    return failures;
}

// Each case in a process of its own: the sleeper wakes once.
TEST(DemoPlanMonsters, ADeathTriggerOpensItsGateAndASleeperWakesWhenSeenClose) {
    child_run::expect_no_failures_on_demo([] { return scene(Wake::BySight); });
}

TEST(DemoPlanMonsters, ADeathTriggerOpensItsGateAndASleeperWakesWhenHit) {
    child_run::expect_no_failures_on_demo([] { return scene(Wake::ByHit); });
}

}  // namespace
}  // namespace gs_client
