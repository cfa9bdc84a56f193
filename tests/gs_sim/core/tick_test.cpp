/*
 * Checks the simulation tick as a whole: the order its systems run in, the fixed clock, the
 * resources the plugin sets up, and that equal seeds give equal runs. Some tests drive a Sim
 * fixture, others build a whorl::App with SimPlugin themselves so they can add resources or probe
 * systems around it. Seeded randomness ties the last tests together: a run repeats only if its
 * draws come from one stream in a fixed order.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gs_sim/combat/aura_areas.hpp"
#include "gs_sim/combat/melee.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/items/throwables.hpp"
#include "gs_sim/sim_fixture.hpp"
#include "gs_sim/tick/plugin.hpp"
#include "whorl/transform.hpp"

using namespace gs_sim;
using gs_sim::testing::Sim;
namespace phys = whorl::physics;

namespace {
// Keeps what follows the last "::", so "a::b::melee_system" becomes "melee_system"; a name without
// "::" comes back whole.
std::string short_name(const std::string& n) {
    auto p = n.rfind("::");
    return p == std::string::npos ? n : n.substr(p + 2);
}
}  // namespace

TEST(SimTickOrder, OneTotalOrderThenPhysicsThenTheCounter) {
    Sim sim;
    auto names = sim.app.schedule(SimTick).system_names();
    std::vector<std::string> got;
    for (const auto& n : names) got.push_back(short_name(n));
    // The full list is compared, so a system that is added, dropped or moved fails the test until
    // this list is changed too.
    std::vector<std::string> want{
        "sim_clock_system", "command_queue_system", "wander_system", "monster_ai_system",
        "thief_system", "staffs_system", "weapon_slots_system", "weapons_system", "crossbow_system",
        "melee_system", "alive_layers_system", "movement_system", "skills_system",
        "class_skills_system", "projectiles_system", "buffs_system", "summon_upkeep_system",
        "features_system", "swing_doors_system", "mechanisms_system", "world_items_system",
        "destroyables_system", "death_zone_system", "floor_collapse_system", "shadow_dragon_system",
        "throne_system", "run_system", "respawn_system", "gear_triggers_system", "affixes_system",
        "throwables_system",
        // the physics step's sets First, Prepare, StepSimulation, Writeback, Last
        "apply_settings", "sync_bodies", "step_simulation", "write_back", "positions_to_transforms",
        "tick_count_system"};
    EXPECT_EQ(got, want);
}

TEST(SimTickOrder, ChangesQueuedByASystemAreSeenByTheNext) {
    // A writer and a reader placed between two adjacent entries of the chain
    // (melee and alive layers), so nothing runs between the two: the reader
    // sees the writer's queued spawn within the same tick.
    whorl::App app;
    app.add_plugins(SimPlugin(0));
    std::vector<std::string> trace;
    // The probe lambdas capture this pointer by value, so both write to the one trace, which has
    // to outlive the schedule run below.
    auto* t = &trace;
    const whorl::SystemSet melee_set = whorl::system_set<&melee_system>();
    const whorl::SystemSet alive_layers = whorl::system_set<&alive_layers_system>();
    // The spawn goes through Commands and is only queued here; the reader can count the LevelBox
    // only once the queue has been applied to the world.
    app.add_systems(SimTick, whorl::SystemConfigs("probe_writer",
                                                  [t](whorl::Commands c) {
                                                      t->push_back("queued");
                                                      c.spawn(LevelBox{});
                                                  })
                                 .after(melee_set)
                                 .before(alive_layers));
    app.add_systems(SimTick,
                    whorl::SystemConfigs("probe_reader",
                                         [t](whorl::Query<const LevelBox&> q) {
                                             t->push_back(q.count() == 1 ? "seen" : "missing");
                                         })
                        .after(whorl::SystemSet{"probe_writer"})
                        .before(alive_layers));

    std::vector<std::string> got;
    for (const auto& n : app.schedule(SimTick).system_names()) got.push_back(short_name(n));
    auto at = std::find(got.begin(), got.end(), "melee_system");
    // Guards the range at + 4 below: std::find gives end() for a missing name, and stepping past
    // it would be undefined.
    ASSERT_GE(std::distance(at, got.end()), std::ptrdiff_t{4});
    EXPECT_EQ(std::vector<std::string>(at, at + 4),
              (std::vector<std::string>{"melee_system", "probe_writer", "probe_reader",
                                        "alive_layers_system"}));

    whorl::run_schedule(app.world(), SimTick);
    EXPECT_EQ(trace, (std::vector<std::string>{"queued", "seen"}));
}

TEST(SimClock, StepsAreFixedWhateverTheWallClock) {
    Sim sim;
    sim.tick(1);
    const whorl::Time& t1 = sim.world().resource<whorl::Time>();
    // A thirtieth of a second cut to whole nanoseconds. Thirty such steps make 999'999'990 ns, 10
    // ns short of a second, which is the sum expected below.
    EXPECT_EQ(t1.delta(), whorl::Duration::from_nanos(33'333'333));
    EXPECT_EQ(sim.world().resource<TickCount>().value, 1u);
    sim.tick(29);
    const whorl::Time& t30 = sim.world().resource<whorl::Time>();
    EXPECT_EQ(t30.elapsed(), whorl::Duration::from_nanos(999'999'990));
    EXPECT_EQ(sim.world().resource<TickCount>().value, 30u);
}

TEST(SimClock, WrapsAtTheHour) {
    whorl::Time clock;
    // 108'000 is 30 ticks a second for 3600 seconds. Because each step is cut short, the sum is
    // 3599.999964 s, 36 microseconds before the hour, so nothing has wrapped yet.
    for (int i = 0; i < 108'000; ++i) clock.advance_by(whorl::Duration::from_nanos(kTickNanos));
    EXPECT_EQ(clock.elapsed(), (whorl::Duration{3599, 999'964'000}));
    EXPECT_EQ(clock.elapsed_wrapped(), clock.elapsed());
    // One more step crosses the hour. The wrapped time keeps the 33'297'333 ns left over instead
    // of restarting at zero, while the plain elapsed time goes on counting.
    clock.advance_by(whorl::Duration::from_nanos(kTickNanos));
    EXPECT_EQ(clock.elapsed(), (whorl::Duration{3600, 33'297'333}));
    EXPECT_EQ(clock.elapsed_wrapped(), (whorl::Duration{0, 33'297'333}));
}

TEST(SimPlugin, KeepsResourcesThatWereThereAndReplacesTheStream) {
    whorl::App app;
    app.add_plugins(whorl::TransformPlugin{});
    // These go in before SimPlugin is added, so the build finds them already present. The counter
    // and the item uids must survive; the random stream must give way to the plugin's own seed.
    app.insert_resource(TickCount{41});
    app.insert_resource(ItemUids{5});
    app.insert_resource(SimRng(99));
    app.add_plugins(SimPlugin(0));
    EXPECT_EQ(app.world().resource<TickCount>().value, 41u);
    EXPECT_EQ(app.world().resource<ItemUids>().last, 5u);
    EXPECT_EQ(app.world().resource<SimRng>(), SimRng(0));
    // 980 downwards along z with a length unit of 100 fits a world measured in centimetres.
    EXPECT_EQ(app.world().resource<phys::Gravity>().value, glm::vec3(0, 0, -980));
    EXPECT_EQ(app.world().resource<phys::LengthUnit>().value, 100.0f);
    EXPECT_TRUE(app.is_plugin_added<whorl::TransformPlugin>());
    // A tick with nothing queued still runs the step and the counter.
    whorl::run_schedule(app.world(), SimTick);
    EXPECT_EQ(app.world().resource<TickCount>().value, 42u);
}

// The twelve resources the simulation keeps are there from the build on, so
// no system and no view has to make one on first use; one already present
// keeps its value.
TEST(SimPlugin, CreatesEverySimulationResourceWhenBuilt) {
    whorl::App app;
    // One entry marks this list as the test's own: a fresh AuraAreas put in its place would fail
    // the size check at the end.
    app.insert_resource(AuraAreas{.list = {AuraArea{}}});
    app.add_plugins(SimPlugin(0));
    const whorl::World& w = app.world();
    EXPECT_NE(w.get_resource<TickCount>(), nullptr);
    EXPECT_NE(w.get_resource<CommandQueue>(), nullptr);
    EXPECT_NE(w.get_resource<SimEvents>(), nullptr);
    EXPECT_NE(w.get_resource<SimIdAllocator>(), nullptr);
    EXPECT_NE(w.get_resource<SimIndex>(), nullptr);
    EXPECT_NE(w.get_resource<ItemUids>(), nullptr);
    EXPECT_NE(w.get_resource<RunClock>(), nullptr);
    EXPECT_NE(w.get_resource<ThunderAreas>(), nullptr);
    EXPECT_NE(w.get_resource<AoeRuns>(), nullptr);
    EXPECT_NE(w.get_resource<FlaskAreas>(), nullptr);
    EXPECT_NE(w.get_resource<DragonFires>(), nullptr);
    ASSERT_NE(w.get_resource<AuraAreas>(), nullptr);
    EXPECT_EQ(w.resource<AuraAreas>().list.size(), 1u);
}

namespace {

// Positions and stream state of a world with wanderers on a floor after n ticks.
std::vector<float> run_wanderers(std::uint64_t seed, int ticks) {
    // Six wanderers start in a zigzag, x from 0 to 750 and y at 0 or 120. Walking, jumps and the
    // box all feed the positions returned.
    Sim sim(seed);
    sim.floor();
    std::vector<SimId> ids;
    for (int i = 0; i < 6; ++i)
        ids.push_back(sim.spawn(Kind::Wanderer, {i * 150.0f, (i % 2) * 120.0f, 91}, 250));
    sim.box({300, -400, 0}, {360, 400, 200});
    for (int t = 0; t < ticks; ++t) {
        // Jumps fall on ticks 7, 47, 87 and so on. The index is t % 6, giving 1, 5, 3 and then 1
        // again, so the jumps are spread over three wanderers.
        if (t % 40 == 7) sim.push(cmd::Jump{ids[static_cast<std::size_t>(t) % ids.size()]});
        sim.tick(1);
    }
    std::vector<float> out;
    for (SimId id : ids) {
        glm::vec3 p = sim.pos(id);
        out.insert(out.end(), {p.x, p.y, p.z, sim.state(id).stamina});
    }
    // The next draw shows where the stream stands, so a differing number of draws can show up even
    // if the positions agree. The cast rounds to float precision, alike in both runs.
    out.push_back(static_cast<float>(sim.world().resource_mut<SimRng>().next_u32()));
    return out;
}

}  // namespace

TEST(Determinism, SameSeedSameWorldOver300Ticks) {
    auto a = run_wanderers(0, 300);
    auto b = run_wanderers(0, 300);
    ASSERT_EQ(a.size(), b.size());
    // Compares bits, not values, so not even a rounding difference passes. The size check before
    // it keeps memcmp inside both buffers.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    // The wanderers really went somewhere, and another seed sends them elsewhere.
    EXPECT_NE(a[0], 0.0f);
    EXPECT_NE(run_wanderers(1, 300), a);
}

TEST(Wander, DrawsAHeadingEveryPeriodInIdOrder) {
    Sim sim;
    SimId a = sim.spawn(Kind::Wanderer, {0, 0, 1000});
    SimId b = sim.spawn(Kind::Wanderer, {500, 0, 1000});
    sim.world().get_mut<Wander>(sim.entity(b))->interval = 0;  // counts as 1: every tick
    // A second stream with the same seed replays the simulation's draws. It stays in step only if
    // the wanderers alone draw, and in the order expected here.
    SimRng expect(0);
    auto heading = [&] {
        // The top 24 bits become a fraction in [0, 1), which a float holds exactly, and then an
        // angle. For example 0x40000000 gives 0.25, a quarter turn, so the heading is about (0,
        // 1).
        float ang = static_cast<float>(expect.next_u32() >> 8) * 0x1.0p-24f * 2.0f * 3.14159265f;
        return glm::vec2(std::cos(ang), std::sin(ang));
    };
    sim.tick(1);  // tick 0: both draw, a first
    // Declarators are initialised left to right, so ha takes the first draw and hb the second,
    // matching a before b.
    glm::vec2 ha = heading(), hb = heading();
    EXPECT_NEAR(sim.input(a).dir.x, ha.x, 1e-5f);
    EXPECT_NEAR(sim.input(a).dir.y, ha.y, 1e-5f);
    EXPECT_NEAR(sim.input(b).dir.x, hb.x, 1e-5f);
    sim.tick(1);  // tick 1: only b
    // Just one draw is taken for this tick; a keeps its earlier heading.
    glm::vec2 hb2 = heading();
    EXPECT_NEAR(sim.input(a).dir.x, ha.x, 1e-5f);
    EXPECT_NEAR(sim.input(b).dir.x, hb2.x, 1e-5f);
    EXPECT_NEAR(sim.input(b).dir.y, hb2.y, 1e-5f);
}
