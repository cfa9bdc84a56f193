// The goblin shaman of the demo crypt's second floor casts its bolt at a
// player in the program, headless on the demo data root, and its cast effect
// plays at the shaman; its summoning, a melee ability, shows none.
//
// The process's data root is resolved once per process, so the scene runs in
// a process of its own (a re-run of this binary for this test alone).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "../client_fixture.hpp"
#include "support/child_run.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

bool screen_is(testing::Client& c, Screen s) { return c.world().resource<whorl::State<Screen>>().current == s; }

std::string scene() {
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

    std::optional<gs_sim::SimId> shaman;
    for (const auto& [id, e] : index.snapshot()) {
        const auto* kit = c.world().get<gs_sim::MonsterKit>(e);
        if (!shaman && kit && kit->name.find("Shaman") != std::string::npos) shaman = id;
    }
    if (!expect(shaman.has_value(), "the plan's shaman stands on the second floor")) return failures;
    const whorl::Entity shaman_e = *index.get(*shaman);
    const glm::vec3 home = c.world().get<whorl::physics::Position>(shaman_e)->value;

    // The player stands 6 m off it, in the open hall, until it has cast.
    std::optional<std::string> cast_ability;
    bool cast_shown = false, summon_shown = false;
    for (int i = 0; i < 900 && !cast_shown; ++i) {
        c.world().get_mut<whorl::physics::Position>(player_e)->value = home + glm::vec3(-600.0f, 0.0f, 2.0f);
        c.frames(1);
        const auto* kit = c.world().get<gs_sim::MonsterKit>(shaman_e);
        for (const gs_sim::SimEvent& e : c.res<FrameEvents>().events) {
            if (e.kind != gs_sim::SimEventKind::MonsterAbilityStarted || e.ids[0] != *shaman) continue;
            if (e.bytes[0] >= kit->abilities.size()) continue;
            const gs_sim::KitAbility& a = kit->abilities[e.bytes[0]];
            if (gs_sim::kit_ability_casts(a)) cast_ability = a.name;
        }
        whorl::query<const Effect&, const whorl::Transform&>(c.world())
            .for_each([&](const Effect& fx, const whorl::Transform& t) {
                if (fx.name != "goblin_shaman_cast") return;
                const glm::vec3 at = c.world().get<whorl::physics::Position>(shaman_e)->value * 0.01f;
                const bool there = glm::distance(t.translation, glm::vec3(at.x, at.z, at.y)) < 0.5f;
                if (cast_ability) cast_shown = cast_shown || there;
                if (!cast_ability) summon_shown = true;
            });
    }
    expect(cast_ability.has_value(), "the shaman casts a shot at the player");
    expect(cast_shown, fmt::format("its cast effect plays at it ({})", cast_ability.value_or("none")));
    expect(!summon_shown, "no cast effect before the shot");
    return failures;
}

TEST(DemoCasterEffects, TheShamansBoltShowsItsCastAtTheShaman) {
    child_run::expect_no_failures_on_demo([] { return scene(); });
}

}  // namespace
}  // namespace gs_client
