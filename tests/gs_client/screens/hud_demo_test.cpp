// The dashboard's skill slots and the status line in the test room on the
// demo data root, headless, as the program lays them out and fills them:
// - a slot without its icon (the demo has none for Charge) shows its name and
//   its charge count apart, neither over the other;
// - the Lich's Ice Barrier: where the slot's mask says the soul energy cannot
//   pay for it, the status line says so too, and "ready" once it can.
//
// The process's data root is resolved once per process, so each case runs in
// a process of its own (a re-run of this binary for this test alone).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <fmt/format.h>

#include "../client_fixture.hpp"
#include "support/child_run.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/hud.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/components.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/text.hpp"

namespace gs_client {
namespace {

using whorl::gfx::KeyCode;

// The test room's client, its player spawned and its dashboard up.
bool start_test_room(testing::Client& c) {
    c.app.insert_resource(GameDataLoaders::real());
    c.frames(2);
    c.res<whorl::NextState<Screen>>().set(Screen::TestRoom);
    for (int i = 0; i < 600 && !c.res<LocalPlayer>().id; ++i) c.frames(1);
    c.frames(5);
    return c.res<LocalPlayer>().id.has_value();
}

template <class Marker>
std::optional<whorl::Entity> slot_part(whorl::World& w, std::uint32_t slot) {
    std::optional<whorl::Entity> out;
    whorl::query<whorl::Entity, const Marker&>(w).for_each([&](whorl::Entity e, const Marker& m) {
        if (m.slot == slot) out = e;
    });
    return out;
}

std::string text_of(whorl::World& w, std::optional<whorl::Entity> e) {
    const auto* t = e ? w.get<whorl::ui::Text>(*e) : nullptr;
    return t ? t->value : std::string("(none)");
}

bool shown(whorl::World& w, std::optional<whorl::Entity> e) {
    const auto* v = e ? w.get<whorl::Visibility>(*e) : nullptr;
    return v != nullptr && *v != whorl::Visibility::Hidden;
}

std::string status_line(whorl::World& w) {
    std::string out;
    whorl::query<const whorl::ui::Text&, whorl::With<SkillHud>>(w).for_each(
        [&](const whorl::ui::Text& t) { out = t.value; });
    return out;
}

std::string name_and_count_apart() {
    child_run::Failures expect;
    testing::Client c;
    if (!expect(start_test_room(c), "the test room starts")) return expect.text;
    auto& w = c.world();
    const auto player = local_player_entity(w);
    auto* kit = player ? w.get_mut<gs_sim::SkillKit>(*player) : nullptr;
    if (!expect(kit != nullptr && kit->slots[1] == 1, "the Fighter carries Charge in E")) return expect.text;
    // One charge spent: "1/2" shows with the name.
    kit->charge_charges = 1;
    kit->charge_recharge = 3000;
    c.frames(3);
    const auto name = slot_part<SlotName>(w, 1);
    const auto count = slot_part<SlotText>(w, 1);
    expect(text_of(w, name) == "Charge", fmt::format("the slot's name reads {:?}", text_of(w, name)));
    expect(text_of(w, count).starts_with("1/"), fmt::format("the slot's count reads {:?}", text_of(w, count)));
    const auto* a = name ? w.get<whorl::ui::ComputedNode>(*name) : nullptr;
    const auto* b = count ? w.get<whorl::ui::ComputedNode>(*count) : nullptr;
    if (!expect(a && b && a->laid_out && b->laid_out && a->box.size.y > 0.0f && b->box.size.y > 0.0f,
                "the name and the count are laid out"))
        return expect.text;
    const bool apart = a->box.max().y <= b->box.min.y + 0.5f || b->box.max().y <= a->box.min.y + 0.5f;
    expect(apart, fmt::format("the name ({:.1f} to {:.1f}) and the count ({:.1f} to {:.1f}) overlap", a->box.min.y,
                              a->box.max().y, b->box.min.y, b->box.max().y));
    return expect.text;
}

std::string mask_and_line_agree() {
    child_run::Failures expect;
    testing::Client c;
    if (!expect(start_test_room(c), "the test room starts")) return expect.text;
    auto& w = c.world();
    // F7: the Lich, as the test room's class panel offers.
    auto& keys = c.res<whorl::gfx::ButtonInput<KeyCode>>();
    keys.press(KeyCode::F7);
    c.frames(1);
    c.res<whorl::gfx::ButtonInput<KeyCode>>().clear_just();
    c.res<whorl::gfx::ButtonInput<KeyCode>>().release(KeyCode::F7);
    const gs_sim::ClassKit* kit = nullptr;
    for (int i = 0; i < 300; ++i) {
        c.frames(1);
        const auto player = local_player_entity(w);
        kit = player ? w.get<gs_sim::ClassKit>(*player) : nullptr;
        if (kit != nullptr && kit->slots[1] == 15 && w.get<gs_sim::Power>(*player) != nullptr) break;
    }
    if (!expect(kit != nullptr && kit->slots[1] == 15, "the Lich carries Ice Barrier in E")) return expect.text;
    const auto mask = slot_part<SlotDisabled>(w, 1);
    struct Case {
        double power;
        bool masked;
        const char* line;
    };
    for (const Case k : {Case{24.0, true, "[E] Ice Barrier  needs 25 soul energy"}, Case{25.0, false, "[E] Ice Barrier  ready"}}) {
        const auto player = local_player_entity(w);
        w.get_mut<gs_sim::Power>(*player)->current = k.power;
        w.get_mut<gs_sim::Power>(*player)->regen = 0.0;
        c.frames(1);
        // The frame's tick may have moved the power on: the two are checked
        // against the power they were made from.
        const double now = w.get<gs_sim::Power>(*player)->current;
        const std::string line = status_line(w);
        const bool line_unpaid = line.find("needs 25 soul energy") != std::string::npos;
        expect(shown(w, mask) == line_unpaid,
               fmt::format("at {} soul energy the mask {} but the line reads {:?}", now,
                           shown(w, mask) ? "shows" : "is hidden", line));
        if (now == k.power) {
            expect(shown(w, mask) == k.masked, fmt::format("at {} soul energy the mask is wrong", now));
            expect(line.find(k.line) != std::string::npos, fmt::format("at {} the line reads {:?}", now, line));
        }
    }
    return expect.text;
}

TEST(HudDemo, ASlotsNameAndChargeCountStandApart) { child_run::expect_no_failures_on_demo(&name_and_count_apart); }

TEST(HudDemo, TheStatusLineSaysWhatTheMaskShows) { child_run::expect_no_failures_on_demo(&mask_and_line_agree); }

}  // namespace
}  // namespace gs_client
