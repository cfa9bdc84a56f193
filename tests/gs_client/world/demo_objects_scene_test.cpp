// The test room on the demo data root, headless, with its features, the
// lever gate and the barrel: the trap parts follow their traps' counters, the
// gate's movers follow its progress and the lever's handle its state, and
// the broken barrel's pieces are gone after 4.5 s.
//
// The process's data root is resolved once per process, so the scene runs in
// a process of its own (a re-run of this binary for this test alone).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include <fmt/format.h>

#include "../client_fixture.hpp"
#include "support/child_run.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/world/destroyable_view.hpp"
#include "gs_client/world/features_view.hpp"
#include "gs_client/world/mechanism_view.hpp"
#include "gs_client/world/view_math.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/readers/destroyable_def.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

// The angle in radians, from 0 to pi, of the turn that leads from one rotation to the other. A
// quaternion and its negative are the same rotation, hence the abs; rounding can push the dot
// product of two equal rotations just past 1, where acos gives NaN, hence the min. For a quarter
// turn the dot is 0.7071, and 2 * acos(0.7071) = 1.571.
float angle_between(glm::quat a, glm::quat b) {
    const float d = std::min(std::abs(glm::dot(a, b)), 1.0f);
    return 2.0f * std::acos(d);
}

// Runs the whole room in one client and returns the text of the failed checks. The parts build on
// each other's elapsed frames, and a check whose object is needed later returns early, with what
// was gathered so far, instead of dereferencing an empty optional.
std::string scene() {
    child_run::Failures expect;
    const std::string& failures = expect.text;
    testing::Client c;
    c.app.insert_resource(GameDataLoaders::real());
    // The features, the barrel and the gate are chosen before the screen changes, so they are in
    // place when the test room is entered.
    c.app.insert_resource(TestFeatures{true});
    c.app.insert_resource(TestProp{"DemoBarrel"});
    c.app.insert_resource(TestDoor{"DemoGate"});
    c.frames(2);
    c.res<whorl::NextState<Screen>>().set(Screen::TestRoom);
    for (int i = 0; i < 600 && !c.res<LocalPlayer>().id; ++i) c.frames(1);
    if (!expect(c.res<LocalPlayer>().id.has_value(), "the test room starts")) return failures;
    c.frames(5);
    auto& w = c.world();
    const auto sim_of = [&](gs_sim::SimId id) { return w.resource<gs_sim::SimIndex>().get(id); };

    // Traps: over two seconds every part agrees with its trap's counter.
    int spikes = 0, blades = 0, fires = 0, settled_spikes = 0;
    std::map<whorl::Entity, int> steady;  // frames each spike part's trap kept its state
    std::map<whorl::Entity, bool> last_up;
    bool wrong_blade = false, wrong_fire = false, wrong_spike = false;
    for (int frame = 0; frame < 120; ++frame) {
        c.frames(1);
        whorl::query<whorl::Entity, const Part&, const whorl::Transform&>(w).for_each(
            [&](whorl::Entity e, const Part& p, const whorl::Transform& t) {
                const auto sim = sim_of(p.feature);
                const auto* trap = sim ? w.get<gs_sim::Trap>(*sim) : nullptr;
                if (trap == nullptr) return;
                // The counter runs through an up phase first: with up_ticks at 30, a count of 29
                // is up and 30 is down.
                const bool up = trap->counter < trap->up_ticks;
                switch (p.kind) {
                    case Part::Kind::Spikes: {
                        // Parts are counted on the first frame alone; otherwise each one would be
                        // counted 120 times.
                        spikes += frame == 0;
                        auto& n = steady[e];
                        // A part seen for the first time, or one whose trap has just changed
                        // state, starts again at 0. The contains test comes first because
                        // last_up[e] would create a false entry.
                        n = last_up.contains(e) && last_up[e] == up ? n + 1 : 0;
                        last_up[e] = up;
                        // After a change the height is left unchecked until the state has held for
                        // 20 more frames, which leaves the spikes time to reach their end
                        // position.
                        if (n < 20) return;
                        // Counts the comparisons really made, so that the check after the loop
                        // cannot pass with none.
                        ++settled_spikes;
                        const float target = up ? p.base_y : p.base_y - p.drop;
                        wrong_spike = wrong_spike || std::abs(t.translation.y - target) > 0.01f;
                        return;
                    }
                    case Part::Kind::Blade: {
                        blades += frame == 0;
                        // The blade needs no settling time: its angle is a direct function of the
                        // counter, so it is compared on each frame, including those where the trap
                        // changes phase.
                        const glm::quat want =
                            view_axis_angle(p.axis, features_view_blade_angle(trap->counter, trap->up_ticks));
                        wrong_blade = wrong_blade || angle_between(t.rotation, want) > 1e-3f;
                        return;
                    }
                    case Part::Kind::Fire: {
                        fires += frame == 0;
                        const auto* v = w.get<whorl::Visibility>(e);
                        // Visible and up must agree, so a flame showing while down and one hidden
                        // while up both count as wrong. A part without a Visibility component is
                        // not judged.
                        wrong_fire = wrong_fire || (v && (*v != whorl::Visibility::Hidden) != up);
                        return;
                    }
                    default:
                        return;
                }
            });
    }
    expect(spikes > 0 && blades > 0 && fires > 0,
           fmt::format("the traps have their parts ({} spikes, {} blades, {} fires)", spikes, blades, fires));
    expect(settled_spikes > 0 && !wrong_spike, "the spikes stand at their trap's height");
    expect(!wrong_blade, "the blades swing at their trap's angle");
    expect(!wrong_fire, "the flames burn while their trap is active");

    // The lever gate: the movers follow the progress, the handle the lever.
    std::optional<whorl::Entity> gate;
    whorl::query<whorl::Entity, const gs_sim::Mechanism&>(w).for_each(
        [&](whorl::Entity e, const gs_sim::Mechanism& m) {
            if (m.def && m.def->cls == "DemoGate") gate = e;
        });
    if (!expect(gate.has_value(), "the gate is there")) return failures;
    std::optional<whorl::Entity> lever;
    whorl::query<whorl::Entity, const gs_sim::Lever&>(w).for_each([&](whorl::Entity e, const gs_sim::Lever&) { lever = e; });
    if (!expect(lever.has_value(), "its lever is there")) return failures;
    const gs_sim::SimId gate_id = *w.get<gs_sim::SimId>(*gate);
    // Gate and lever are driven separately: the command addresses the mechanism by its
    // definition's index, while the handle is checked against the flag set by hand on the next
    // line.
    c.push(gs_sim::cmd::TriggerMechanism{w.get<gs_sim::Mechanism>(*gate)->def->index, 1});
    w.get_mut<gs_sim::Lever>(*lever)->on = true;
    int movers = 0;
    bool wrong_mover = false, moved = false;
    for (int frame = 0; frame < 90; ++frame) {
        c.frames(1);
        const float progress = w.get<gs_sim::Mechanism>(*gate)->progress;
        moved = moved || progress > 0.0f;
        // Reset on each frame, so after the loop it holds the number of movers seen in the last
        // frame and not a sum over 90.
        movers = 0;
        whorl::query<const MechMover&, const whorl::Transform&>(w).for_each(
            [&](const MechMover& m, const whorl::Transform& t) {
                if (m.mechanism != gate_id) return;
                ++movers;
                // The turn goes from the identity towards the mover's full turn, so at progress 0
                // the expected pose is the rest pose exactly.
                const glm::quat r = view_slerp(glm::quat(1, 0, 0, 0), m.turn, progress);
                // The rest position is turned about the pivot and then shifted by the travel done
                // so far. With no turn and a travel of (0, 2, 0), progress 0.5 puts the mover 1
                // above its rest position.
                const glm::vec3 at = m.pivot + r * (m.rest_translation - m.pivot) + m.travel * progress;
                wrong_mover = wrong_mover || glm::length(t.translation - at) > 1e-3f ||
                              angle_between(t.rotation, r * m.rest_rotation) > 1e-3f;
            });
    }
    expect(movers > 0 && moved, "the gate has movers and opens");
    expect(!wrong_mover, "the gate's movers follow its progress");
    bool cranked = false;
    // The handle must have turned more than 0.5 rad, about 29 degrees, from its base; for the way
    // back, less than 0.05 rad, about 3 degrees, has to remain.
    whorl::query<const LeverCrank&, const whorl::Transform&>(w).for_each(
        [&](const LeverCrank& k, const whorl::Transform& t) { cranked = angle_between(t.rotation, k.base) > 0.5f; });
    expect(cranked, "the lever's handle is down while the lever is on");
    w.get_mut<gs_sim::Lever>(*lever)->on = false;
    c.frames(90);
    bool back = false;
    whorl::query<const LeverCrank&, const whorl::Transform&>(w).for_each(
        [&](const LeverCrank& k, const whorl::Transform& t) { back = angle_between(t.rotation, k.base) < 0.05f; });
    expect(back, "and back up once it is off");

    // The barrel breaks into its six pieces, which are gone after 4.5 s.
    std::optional<whorl::Entity> barrel;
    whorl::query<whorl::Entity, const gs_sim::Destroyable&>(w).for_each(
        [&](whorl::Entity e, const gs_sim::Destroyable& d) {
            if (d.def && d.def->name == "DemoBarrel") barrel = e;
        });
    if (!expect(barrel.has_value(), "the barrel is there")) return failures;
    bool shown = false;
    whorl::query<const PropView&, const whorl::Visibility&>(w).for_each(
        [&](const PropView&, const whorl::Visibility& v) { shown = v != whorl::Visibility::Hidden; });
    expect(shown, "the barrel's model shows");
    // Only the simulation's health is changed here; the pieces have to follow from that within the
    // next two frames.
    w.get_mut<gs_sim::Health>(*barrel)->current = 0.0;
    c.frames(2);
    // Queries the world anew on each call, so the same lambda serves before and after the pieces
    // go.
    const auto pieces = [&] { return whorl::query<whorl::With<Piece>>(w).entities().size(); };
    expect(pieces() == 6u, fmt::format("the barrel throws its six pieces ({})", pieces()));
    // 4.4 s in all (60 frames a second), then past 4.5 s.
    c.frames(262);
    expect(pieces() == 6u, "the pieces are still there at 4.4 s");
    // 2 + 262 + 8 = 272 frames since the health was set, which is 4.53 s.
    c.frames(8);
    expect(pieces() == 0u, "and gone after 4.5 s");
    return failures;
}

TEST(DemoTestRoom, TrapsGateLeverAndBarrelFollowTheSimulation) {
    child_run::expect_no_failures_on_demo(&scene);
}

}  // namespace
}  // namespace gs_client
