// The sword master's swords as the program shows them on the demo data root:
// the flying swords hover before the camera while the skill charges and fly
// with their models pointing along their flight; the blade waltz's rig
// circles the caster in step with the simulation's clock and goes with it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "gs_client/core/input.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/world/projectile_view.hpp"
#include "gs_client/world/waltz_view.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/skills/class_skills.hpp"
#include "shot_runner.hpp"
#include "whorl/anim.hpp"
#include "whorl/app.hpp"
#include "whorl/event.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

namespace {

namespace fs = std::filesystem;
namespace gc = gs_client;

enum class Goal { Flight, Waltz };

// What the run saw, frame by frame; the run ends once it has seen enough.
struct Seen {
    Goal goal = Goal::Flight;
    std::size_t frames = 0;
    std::size_t held_most = 0, held_last = 0, charge_most = 0;
    std::size_t flying = 0, flying_with_model = 0, flying_off_course = 0, flying_now = 0;
    std::size_t rigs_most = 0, rigs_set_up = 0, rigs_off_clock = 0, rigs_after_the_end = 0;
    std::uint32_t waltz_ticks_most = 0;
    bool waltz_ended = false;
};

const gs_sim::ClassKit* local_kit(const whorl::World& world) {
    const auto id = world.resource<gc::LocalPlayer>().id;
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    const auto e = id && index ? index->get(*id) : std::nullopt;
    return e ? world.get<gs_sim::ClassKit>(*e) : nullptr;
}

// Far longer than either skill takes on the simulation's clock.
const std::uint64_t kGiveUpTicks = gs_sim::ticks_div(30.0f);

void watch(whorl::World& world) {
    auto& s = world.resource_mut<Seen>();
    ++s.frames;
    std::size_t held = 0;
    whorl::query<const gc::HeldSword&>(world).for_each([&](const gc::HeldSword&) { ++held; });
    s.held_most = std::max(s.held_most, held);
    s.held_last = held;
    // The swords the charge stands for: one a level, up to the kit's count.
    if (const auto* kit = local_kit(world); kit && kit->charging.kind == gs_sim::skill::kFlyingSwords) {
        const auto* sm = std::get_if<gs_sim::class_params::Swordmaster>(&kit->params);
        s.charge_most = std::max<std::size_t>(
            s.charge_most, gs_sim::class_skills_charge_level(kit->charging.ticks, sm ? sm->q_sword_count : 4));
    }

    const auto* index = world.get_resource<gs_sim::SimIndex>();
    s.flying_now = 0;
    whorl::query<const gc::ActorView&, const whorl::Transform&, whorl::Has<gc::ThrownWeapon>,
                 const whorl::Children*>(world)
        .for_each([&](const gc::ActorView& v, const whorl::Transform& t, bool thrown, const whorl::Children* kids) {
            const auto e = index ? index->get(v.id) : std::nullopt;
            const auto* p = e ? world.get<gs_sim::Projectile>(*e) : nullptr;
            if (!p || !p->spec || p->spec->variant != gs_sim::skill::kFlyingSwords) return;
            if (glm::length(p->velocity) < 1.0f) return;
            ++s.flying;
            ++s.flying_now;
            if (thrown && kids && !kids->entities.empty()) ++s.flying_with_model;
            // The model's +X along the flight, in view axes.
            const glm::vec3 along = glm::normalize(glm::vec3(p->velocity.x, p->velocity.z, p->velocity.y));
            if (glm::length(t.rotation * glm::vec3(1, 0, 0) - along) > 1e-3f) ++s.flying_off_course;
        });

    const auto* kit = local_kit(world);
    const bool waltzing = kit && kit->blade_waltz.on != 0;
    if (waltzing) s.waltz_ticks_most = std::max(s.waltz_ticks_most, kit->blade_waltz.elapsed);
    if (!waltzing && s.waltz_ticks_most > 0) s.waltz_ended = true;
    std::size_t rigs = 0;
    whorl::query<const gc::WaltzRig&>(world).for_each([&](const gc::WaltzRig& r) {
        ++rigs;
        if (!waltzing) ++s.rigs_after_the_end;
        if (!r.player || !world.is_alive(*r.player)) return;
        ++s.rigs_set_up;
        const auto* anim = world.get<whorl::AnimationPlayer>(*r.player);
        const auto* a = anim ? anim->animation(r.node) : nullptr;
        if (a == nullptr || !kit) return;
        // The sim may tick after the rig was placed in this frame.
        const std::uint32_t n = kit->blade_waltz.elapsed;
        const float now = gc::waltz_view_clip_time(n), before = gc::waltz_view_clip_time(n > 0 ? n - 1 : 0);
        if (std::fabs(a->seek_time() - now) > 1e-4f && std::fabs(a->seek_time() - before) > 1e-4f)
            ++s.rigs_off_clock;
    });
    s.rigs_most = std::max(s.rigs_most, rigs);
    // Done once the whole of it was seen: the volley charged, flew and is
    // gone; the waltz set up its rig, ended, and the rig went with it. Frames
    // come as slowly as the machine draws them and may each carry several
    // ticks, so the run decides by what the simulation did, and gives up by
    // its clock.
    const bool enough = s.goal == Goal::Flight ? s.flying > 0 && s.flying_now == 0 && held == 0 && s.charge_most > 0
                                               : s.rigs_set_up > 0 && s.waltz_ended && rigs == 0;
    const bool out_of_time = world.resource<gs_sim::TickCount>().value > kGiveUpTicks;
    if (enough || out_of_time) world.resource_mut<whorl::Events<whorl::AppExit>>().send(whorl::AppExit::success());
}

struct RunCase {
    Goal goal;
    std::vector<std::string> args;
};

std::string run(const RunCase& k, Seen& seen) {
    shot_runner::Program p("sword_views");
    // The smallest window the settings take: the software renderer's frames
    // cost by the pixel. The picture's frame cap is far past the watcher's
    // end by the simulation's clock, a backstop only.
    std::vector<std::string> args{"--arena", "--class", "Swordmaster", "--peaceful", "--resolution", "1280x720"};
    args.insert(args.end(), k.args.begin(), k.args.end());
    args.insert(args.end(), {"--frames", "100000", "--screenshot", (p.scratch.path / "end.png").string(), "--profile",
                             p.profile().string()});
    if (!p.build(args)) return "the options do not parse\n";
    p.app.insert_resource(Seen{k.goal});
    p.app.add_systems(whorl::Last, whorl::sys<&watch>());
    if (p.app.run() != 0) return "the program failed\n";
    seen = p.app.world().resource<Seen>();
    return {};
}

#ifdef __SANITIZE_ADDRESS__
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "the program's long runs are the plain build's"
#else
#define SKIP_UNDER_SANITIZER() (void)0
#endif

TEST(SwordViews, FlyingSwordsHoverWhileChargedThenFlyAlongTheirCourse) {
    SKIP_UNDER_SANITIZER();
    child_run::expect_no_failures_on_demo([] {
        Seen s;
        std::string out = run({Goal::Flight, {"--auto-skill", "--auto-skill-at", "30"}}, s);
        if (!out.empty()) return out;
        child_run::Failures f;
        f(s.charge_most > 1, "the charge rises: " + std::to_string(s.charge_most));
        f(s.held_most == s.charge_most, "a sword hovers for each level of the charge: " + std::to_string(s.held_most) +
                                            " for " + std::to_string(s.charge_most));
        f(s.held_last == 0, "no sword hovers once they flew: " + std::to_string(s.held_last));
        f(s.flying > 0, "flying swords are seen");
        f(s.flying_with_model == s.flying, "every flying sword shows its model: " + std::to_string(s.flying_with_model) +
                                               " of " + std::to_string(s.flying));
        f(s.flying_off_course == 0, "flying swords point along their flight: " +
                                        std::to_string(s.flying_off_course) + " frames off");
        return f.text;
    });
}

TEST(SwordViews, TheWaltzRigKeepsTheSimulationsClockAndGoesWithTheWaltz) {
    SKIP_UNDER_SANITIZER();
    child_run::expect_no_failures_on_demo([] {
        Seen s;
        std::string out = run({Goal::Waltz, {"--auto-skill-e", "--auto-skill-at", "30"}}, s);
        if (!out.empty()) return out;
        child_run::Failures f;
        f(s.waltz_ticks_most > 30, "the waltz runs: " + std::to_string(s.waltz_ticks_most) + " ticks");
        f(s.rigs_most == 1, "one rig: " + std::to_string(s.rigs_most));
        f(s.rigs_set_up > 0, "the rig's model is set up with its sword");
        f(s.rigs_off_clock == 0, "the rig's clip follows the waltz's ticks: " + std::to_string(s.rigs_off_clock) +
                                     " frames off");
        f(s.waltz_ended, "the waltz ends");
        f(s.rigs_after_the_end <= 1, "the rig goes with the waltz when it ends: " + std::to_string(s.rigs_after_the_end) +
                                         " frames after its end");
        return f.text;
    });
}

}  // namespace
