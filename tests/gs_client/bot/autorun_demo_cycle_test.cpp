// The test bot's whole cycle in the headless client on the demo data root:
// the menus, a run in which the bot opens the best chest, fights the monster
// that guards it, loots, pulls the lever of the gate before the Down portal,
// descends and uses the Extract portal, the result naming the escape, and the
// short second run that ends the cycle. Asserted: the order of the bot's
// goals, the commands it pushed for the player and the escaped outcome.
// It runs at 60 frames a second and at 10, 4 and 2 (a loaded machine: 7 or 8
// ticks play on each frame's one input, and past 250 ms a frame game time
// falls behind); the player must never leave the floor.
//
// The process's data root is resolved once per process, so the cycle runs in
// a process of its own (a re-run of this binary for this test alone) that
// points the data root at the demo before anything reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>

#include "../client_fixture.hpp"
#include "support/child_run.hpp"
#include "gs_client/bot/autorun.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/items/profile_store.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/ui/text.hpp"

namespace gs_client {
namespace {

namespace fs = std::filesystem;

using child_run::Failures;

Screen screen_of(testing::Client& c) { return c.world().resource<whorl::State<Screen>>().current; }

bool shows_text(testing::Client& c, std::string_view part) {
    bool found = false;
    whorl::query<const whorl::ui::Text&>(c.world()).for_each([&](const whorl::ui::Text& t) {
        found = found || t.value.find(part) != std::string::npos;
    });
    return found;
}

// Whether `want` appears in `seen` in order (other entries may lie between).
template <class T>
bool in_order(const std::vector<T>& seen, const std::vector<T>& want) {
    std::size_t at = 0;
    for (const T& s : seen)
        if (at < want.size() && s == want[at]) ++at;
    return at == want.size();
}

std::string cycle(const fs::path& save, whorl::Duration frame) {
    Failures f;
    testing::LogLines log;
    testing::Client c(frame);
    c.app.insert_resource(GameDataLoaders::real());
    c.res<SavePath>().path = save;
    // As the program's --auto-run sets it up: the bot on, a fresh profile and
    // the crypt to play.
    c.app.insert_resource(AutoRun{true});
    c.app.insert_resource(FreshProfile{true});
    c.app.insert_resource(PlayMap{std::string("crypt")});

    // The goals of the first run (Walk and Start left out, repeats folded),
    // the player's commands of that run and what the first result shows.
    std::vector<std::size_t> goals;
    int attacks = 0, interacts = 0, runs = 0;
    bool escaped_shown = false;
    std::optional<Screen> last;
    // The lowest the player's feet came (cm): the demo floors lie at 0 to 40.
    float lowest = 0.0f;
    // About four minutes of play, far more than it needs.
    const int frames = static_cast<int>(250.0 / frame.as_secs_f64());
    for (int n = 0; n < frames && !c.res<ShotRequests>().done; ++n) {
        c.frames(1);
        const Screen s = screen_of(c);
        if (s != last && s == Screen::Run) ++runs;
        last = s;
        if (s == Screen::Result && runs == 1 && shows_text(c, "EXTRACTED")) escaped_shown = true;
        if (s != Screen::Run || runs != 1) continue;
        if (const auto player = c.res<LocalPlayer>().id)
            if (const auto e = c.world().resource<gs_sim::SimIndex>().get(*player))
                if (const auto* p = c.world().get<whorl::physics::Position>(*e))
                    lowest = std::min(lowest, p->value.z - 90.0f);
        if (const auto* local = c.world().get_resource<AutoRunLocal>()) {
            const std::size_t g = local->state.goal.index();
            if (g >= 2 && (goals.empty() || goals.back() != g)) goals.push_back(g);
        }
        const auto player = c.res<LocalPlayer>().id;
        for (const gs_sim::SimCommand& cmd : c.res<gs_sim::CommandQueue>().commands) {
            if (const auto* a = std::get_if<gs_sim::cmd::Attack>(&cmd); a && player && a->actor == *player)
                ++attacks;
            if (const auto* i = std::get_if<gs_sim::cmd::Interact>(&cmd); i && player && i->actor == *player)
                ++interacts;
        }
    }
    f.expect(lowest > -100.0f, fmt::format("the player stays on the floor (feet down to {:.0f} cm)", lowest));
    f.expect(c.res<ShotRequests>().done, "the cycle ends with the finish flag");
    f.expect(runs == 2, fmt::format("two runs are entered (saw {})", runs));

    // OpenChest, Loot, SeekPortal (down), PullLever, UseDownPortal, FloorTwo,
    // SeekPortal (extract), UseExtractPortal.
    std::string seq;
    for (std::size_t g : goals) seq += fmt::format(" {}", g);
    f.expect(in_order(goals, {2, 3, 4, 5, 6, 7, 4, 8}), "the goals run in order:" + seq);
    f.expect(attacks >= 1, "the bot swings at the chest's guard");
    // The chest, the lever, the Down portal and the Extract portal at least.
    f.expect(interacts >= 4, fmt::format("the bot interacts four times or more (saw {})", interacts));

    std::vector<std::string> lines;
    for (const auto& l : log.lines()) lines.push_back(l);
    std::vector<std::string> story;
    for (const char* part : {"auto-run: first the chest", "auto-run: chest opened, ", "walking to the Down portal",
                             "pulling the lever", "auto-run: on floor 2", "walking to the Extract portal",
                             "using portal", "run ended: Extracted"}) {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) {
                story.push_back(part);
                break;
            }
    }
    f.expect(story.size() == 8, fmt::format("the log tells the whole story ({} of 8 parts)", story.size()));
    f.expect(!log.matching(", fighting ").empty(), "the log shows a fight");
    f.expect(log.matching("chest opened, 0 items").empty(), "the chest gave items");
    f.expect(log.matching("can't be rolled").empty(), "every loot source rolls");
    for (const auto& l : log.matching("auto-run: refused:")) f.expect(false, "nothing is refused: " + l);
    f.expect(escaped_shown, "the first result names the escape");

    auto back = gs_sim::profile_load(save);
    f.expect(back.has_value() && back->has_value(), "the saved profile reads back");
    if (back && *back) f.expect((*back)->extractions >= 1, "the profile counts the extraction");
    if (!f.text.empty() && std::getenv("GS_AUTORUN_CYCLE_LOG") != nullptr)
        for (const auto& l : lines) f.text += l + '\n';
    return f.text;
}

// The frame's length in milliseconds (0: 60 frames a second).
class AutorunDemoCycle : public ::testing::TestWithParam<int> {};

TEST_P(AutorunDemoCycle, TheBotOpensFightsLootsPullsDescendsAndEscapesOnTheFloor) {
    const int ms = GetParam();
    child_run::expect_no_failures_on_demo([ms] {
        const child_run::Scratch dir(fmt::format("autorun_cycle_{}", ms));
        const whorl::Duration frame = ms == 0 ? whorl::Duration::from_nanos(16'666'667)
                                              : whorl::Duration::from_millis(static_cast<std::uint64_t>(ms));
        return cycle(dir.path / "profile.json", frame);
    });
}

INSTANTIATE_TEST_SUITE_P(FrameLengths, AutorunDemoCycle, ::testing::Values(0, 100, 250, 500),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return i.param == 0 ? std::string("Fps60") : fmt::format("Ms{}", i.param);
                         });

}  // namespace
}  // namespace gs_client
