// The demo data root's flasks thrown in a headless run, as the build writes
// them: a Fighter on the demo crypt's first floor gets flasks through the
// inventory edit, throws them from its backpack at dummies set before it, and
// each flask does what its blueprints say where it lands.
//
// The dummies stand 500 cm ahead: the nearest (0) in the line of the throw,
// one 150 cm to its left (1), one 450 cm to its right (2). A flask thrown
// level flies 1400-1500 cm/s on its 10 degree lift and meets dummy 0 well
// above its feet, so every landing point lies beside dummy 0, more than
// 285 cm (the burst's 250 plus the body's 35) from the hero and from dummy 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "demo_data/items.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/items/profile_store.hpp"
#include "gs_sim/items/throwable_specs.hpp"
#include "gs_sim/items/throwables.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/tick/scenario.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "support/demo_run_data.hpp"

namespace gs_sim {
namespace {

struct Throws {
    Scenario* s = nullptr;
    std::vector<SimId> dummies;
    std::size_t from = 0;  // the log's first event of the script
};

// The uid of the hero's bag entry of the item (0 without one), and its count.
std::pair<std::uint32_t, std::uint16_t> bag_entry(const Scenario& s, std::int32_t item) {
    const Inventory* inv = s.carried();
    if (inv == nullptr) return {0, 0};
    for (const BagEntry& b : inv->bag)
        if (b.item.item.item_id == item) return {b.item.uid, b.item.count};
    return {0, 0};
}

// A new Fighter at the first floor's start with three dummies ahead and the
// given flasks added to its backpack, level aim along the start yaw. The
// floor's monsters are taken away, so that only the dummies stand in reach.
Throws set_up(Scenario& s, std::vector<std::pair<std::int32_t, std::uint16_t>> flasks) {
    Throws out;
    out.s = &s;
    const bool started = support::start_fighter_among(s, Kind::Dummy, {{500, 0}, {500, 150}, {500, -450}});
    EXPECT_TRUE(started);
    if (!started) return out;
    const float yaw = s.plan.floors.front().start_yaw;
    for (const auto& [item, n] : flasks) s.push(cmd::InventoryEdit{edit::GiveItem{s.hero, item, n}});
    s.push(cmd::SetAim{s.hero, yaw, 0.0f});
    s.tick();
    for (const SimEvent& ev : s.log)
        if (ev.kind == SimEventKind::Spawned && ev.bytes[0] == static_cast<std::uint8_t>(Kind::Dummy))
            out.dummies.push_back(ev.ids[0]);
    EXPECT_EQ(out.dummies.size(), 3u);
    for (SimId m : s.living_monsters()) s.push(cmd::Despawn{m});
    for (SimId dummy : out.dummies) s.push(cmd::MakeCombatant{Combatant{}, dummy, 1.0e7});
    s.tick();
    out.from = s.log.size();
    return out;
}

const ThrowableSpec& spec_of(const Scenario& s, std::int32_t item) {
    static const ThrowableSpec kNone{};
    const ThrowableSpecs* specs = s.world().get_resource<ThrowableSpecs>();
    EXPECT_NE(specs, nullptr);
    if (specs == nullptr || !specs->specs.contains(item)) return kNone;
    return *specs->specs.at(item);
}

int count(const Throws& t, SimEventKind kind) {
    int n = 0;
    for (std::size_t i = t.from; i < t.s->log.size(); ++i) n += t.s->log[i].kind == kind;
    return n;
}

std::vector<std::string> notices(const Throws& t) {
    std::vector<std::string> out;
    for (std::size_t i = t.from; i < t.s->log.size(); ++i)
        if (t.s->log[i].kind == SimEventKind::Notice) out.emplace_back(t.s->log[i].text);
    return out;
}

// The thrower's hits, as the damage each victim took in order: dummies by
// their place (0, 1, 2), the hero as 9.
std::map<int, std::vector<double>> hits_by(const Throws& t, std::uint8_t source, std::uint8_t variant) {
    std::map<int, std::vector<double>> out;
    for (std::size_t i = t.from; i < t.s->log.size(); ++i) {
        const SimEvent& ev = t.s->log[i];
        if (ev.kind != SimEventKind::Hit || ev.ids[0] != t.s->hero) continue;
        if (ev.bytes[2] != source || ev.bytes[3] != variant) continue;
        const auto d = std::find(t.dummies.begin(), t.dummies.end(), ev.ids[1]);
        const int who = ev.ids[1] == t.s->hero ? 9 : static_cast<int>(d - t.dummies.begin());
        out[who].push_back(ev.f64s[0]);
    }
    return out;
}

const BuffEntry* buff_on(const Scenario& s, SimId id, BuffKind kind) {
    const auto e = s.world().resource<SimIndex>().get(id);
    const Buffs* b = e ? s.world().get<Buffs>(*e) : nullptr;
    if (b == nullptr) return nullptr;
    for (const BuffEntry& x : b->list)
        if (x.kind() == kind && x.source == kSkillItem) return &x;
    return nullptr;
}

// Two burst flasks: the first throw, two refused ones (still throwing, then
// cooling down), and the second throw once the cooldown has run out.
TEST(DemoThrows, BurstFlasksHurtAndSlowWhatStandsInTheirRadiusAndLeaveTheBag) {
    const auto& d = support::demo_run_data();
    ASSERT_TRUE(d.map);
    Scenario s(d.data, d.map, 5);
    Throws t = set_up(s, {{gs_demo::kDemoBurstFlask, 2}});
    ASSERT_EQ(t.dummies.size(), 3u);
    // What the demo's blueprints make of the flask: a 250 cm burst of 40
    // that takes 0.4 off the speed (leaving 0.6) for 3 s, thrown 0.4 s into a
    // 1.0 s throw, 2 s apart.
    const ThrowableSpec& spec = spec_of(s, gs_demo::kDemoBurstFlask);
    const auto* burst = std::get_if<throw_effect::Burst>(&spec.effect);
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->radius, 250.0f);
    EXPECT_EQ(burst->damage, 40.0);
    ASSERT_TRUE(burst->slow);
    EXPECT_EQ(burst->slow->factor, 0.6);
    EXPECT_EQ(burst->slow->secs, 3.0f);
    EXPECT_EQ(spec.release_secs, 0.4f);
    EXPECT_EQ(spec.end_secs, 1.0f);
    EXPECT_EQ(spec.cooldown_secs, 2.0f);

    // The Fighter's kit carries two; the edit stacks two more on them.
    const auto [uid, held] = bag_entry(s, gs_demo::kDemoBurstFlask);
    ASSERT_NE(uid, 0u);
    EXPECT_EQ(held, 4u);
    std::optional<int> landed_at;
    std::uint16_t left_in_flight = 0;
    std::vector<std::pair<int, std::uint32_t>> flying;  // (tick, carried item) of new flights
    std::vector<SimId> seen_flights;
    for (int i = 0; i < 150; ++i) {
        // 0: thrown; 20: the throw (30 ticks) still runs; 71: the cooldown
        // (60 ticks from the release at 12) still runs; 72: thrown again.
        if (i == 0 || i == 20 || i == 71 || i == 72) s.push(cmd::ThrowItem{s.hero, uid});
        const std::size_t seen = s.log.size();
        s.tick();
        if (i == 11) left_in_flight = bag_entry(s, gs_demo::kDemoBurstFlask).second;
        for (const auto& [id, e] : s.world().resource<SimIndex>().snapshot()) {
            const Projectile* p = s.world().get<Projectile>(e);
            if (p == nullptr || !p->thrown_item || std::count(seen_flights.begin(), seen_flights.end(), id))
                continue;
            seen_flights.push_back(id);
            flying.emplace_back(i, *p->thrown_item);
        }
        for (std::size_t k = seen; k < s.log.size() && !landed_at; ++k)
            if (s.log[k].kind == SimEventKind::ThrowLanded) landed_at = i;
        if (landed_at && *landed_at == i) {
            // The slow of the first burst: added with its 90 ticks in the
            // projectile pass, one of them gone in the same tick's buff pass.
            for (int place : {0, 1}) {
                const BuffEntry* slow = buff_on(s, t.dummies[place], BuffKind::Slow);
                ASSERT_NE(slow, nullptr) << place;
                EXPECT_EQ(slow->as<buff::Slow>()->rate, 0.6) << place;
                EXPECT_EQ(slow->remaining, 89u) << place;
            }
            EXPECT_EQ(buff_on(s, t.dummies[2], BuffKind::Slow), nullptr);
            EXPECT_EQ(buff_on(s, s.hero, BuffKind::Slow), nullptr);
        }
    }
    // The flask stays in the bag through the wind-up and leaves it on
    // release, one a throw.
    EXPECT_EQ(left_in_flight, 4u);
    EXPECT_EQ(bag_entry(s, gs_demo::kDemoBurstFlask), (std::pair<std::uint32_t, std::uint16_t>{uid, 2}));
    // Each flask leaves the hand on its release tick, 12 ticks into its throw.
    const auto flask = static_cast<std::uint32_t>(gs_demo::kDemoBurstFlask);
    EXPECT_EQ(flying, (std::vector<std::pair<int, std::uint32_t>>{{12, flask}, {84, flask}}));
    ASSERT_TRUE(landed_at);
    EXPECT_GT(*landed_at, 12);
    EXPECT_EQ(count(t, SimEventKind::ThrowStarted), 2);
    EXPECT_EQ(count(t, SimEventKind::ItemUsed), 2);
    EXPECT_EQ(count(t, SimEventKind::ThrowLanded), 2);
    EXPECT_EQ(notices(t), (std::vector<std::string>{std::string(kAlreadyThrowing),
                                                    std::string(kFlaskCooldown)}));
    // Each burst deals its fixed 40 to the two dummies inside it, nothing
    // to the far one or to the hero 500 cm back.
    const std::map<int, std::vector<double>> hits = hits_by(t, kHitSourceSkill, 31);
    EXPECT_EQ(hits, (std::map<int, std::vector<double>>{{0, {40.0, 40.0}}, {1, {40.0, 40.0}}}));
    for (std::size_t k = t.from; k < s.log.size(); ++k) {
        if (s.log[k].kind == SimEventKind::ThrowLanded) {
            EXPECT_EQ(s.log[k].f32s[0], 250.0f);
        }
    }
}

// A fire flask: its area burns for 5 s, firing every 0.5 s; each firing
// (re)gives a 1 s burn of 6 every 0.5 s to whoever stands in its 200 cm.
TEST(DemoThrows, AFireFlaskLeavesAnAreaThatBurnsWhoStandsInItUntilItsBurnRunsOut) {
    const auto& d = support::demo_run_data();
    ASSERT_TRUE(d.map);
    Scenario s(d.data, d.map, 5);
    Throws t = set_up(s, {{gs_demo::kDemoFireFlask, 1}});
    ASSERT_EQ(t.dummies.size(), 3u);
    const ThrowableSpec& spec = spec_of(s, gs_demo::kDemoFireFlask);
    const auto* area = std::get_if<throw_effect::Area>(&spec.effect);
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(area->effect);
    EXPECT_EQ(area->radius, 200.0f);
    EXPECT_EQ(area->duration_secs, 5.0f);
    EXPECT_EQ(area->interval_secs, 0.5f);
    EXPECT_EQ(area->effect->damage, 6.0);
    EXPECT_EQ(area->effect->period_secs, 0.5f);
    EXPECT_EQ(area->effect->secs, 1.0f);

    s.push(cmd::ThrowItem{s.hero, bag_entry(s, gs_demo::kDemoFireFlask).first});
    std::optional<std::size_t> landed;
    std::optional<int> landed_at;
    std::vector<int> burned_at;  // the ticks on which dummy 0 burned, from the landing
    for (int i = 0; i < 260; ++i) {
        const std::size_t seen = s.log.size();
        s.tick();
        for (std::size_t k = seen; k < s.log.size(); ++k) {
            const SimEvent& ev = s.log[k];
            if (ev.kind == SimEventKind::ThrowLanded && !landed) {
                landed = k;
                landed_at = i;
            }
            if (ev.kind == SimEventKind::Hit && ev.bytes[2] == kHitSourceBuff &&
                ev.ids[1] == t.dummies[0] && landed_at)
                burned_at.push_back(i - *landed_at);
        }
    }
    ASSERT_TRUE(landed);
    EXPECT_EQ(s.log[*landed].f32s[0], 200.0f);
    EXPECT_EQ(s.log[*landed].f32s[1], 5.0f);
    EXPECT_EQ(bag_entry(s, gs_demo::kDemoFireFlask).first, 0u);
    // The area fires on its landing tick L and every 15 ticks to L + 135
    // (ten firings; from L + 150 it is gone). The burn, added with 14 of its
    // 15 ticks gone, strikes on L + 1 and every 15 ticks after while its 30
    // ticks last: each firing renews them, so the last renewal at L + 135
    // lets it strike to L + 151, eleven strikes of 6 on each dummy inside.
    const std::vector<double> burns(11, 6.0);
    EXPECT_EQ(burned_at, (std::vector<int>{1, 16, 31, 46, 61, 76, 91, 106, 121, 136, 151}));
    EXPECT_EQ(hits_by(t, kHitSourceBuff, 31),
              (std::map<int, std::vector<double>>{{0, burns}, {1, burns}}));
    EXPECT_EQ(count(t, SimEventKind::ThrowLanded), 1);
    EXPECT_TRUE(notices(t).empty());
}

// An earth flask raises five breakable pieces 80 cm apart across the throw,
// which stand for the 8 s counted from the launch.
TEST(DemoThrows, AnEarthFlaskRaisesAWallOfFivePiecesAcrossTheThrow) {
    const auto& d = support::demo_run_data();
    ASSERT_TRUE(d.map);
    Scenario s(d.data, d.map, 5);
    Throws t = set_up(s, {{gs_demo::kDemoEarthFlask, 1}});
    ASSERT_EQ(t.dummies.size(), 3u);
    const ThrowableSpec& spec = spec_of(s, gs_demo::kDemoEarthFlask);
    const auto* wall = std::get_if<throw_effect::Wall>(&spec.effect);
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->count, 5u);
    EXPECT_EQ(wall->spacing, 80.0f);
    EXPECT_EQ(spec.max_exist_secs, 8.0f);

    // Standing pieces: breakable props with health left.
    auto pieces = [&s] {
        int n = 0;
        whorl::query<const Destroyable&, const Health&>(s.world()).for_each(
            [&](const Destroyable&, const Health& h) { n += h.current > 0.0; });
        return n;
    };
    const int before = pieces();
    s.push(cmd::ThrowItem{s.hero, bag_entry(s, gs_demo::kDemoEarthFlask).first});
    std::optional<int> landed_at;
    std::uint32_t flown = 0;
    int standing = 0;
    for (int i = 0; i < 300; ++i) {
        std::uint32_t age = 0;
        whorl::query<const Projectile&>(s.world()).for_each([&](const Projectile& p) {
            if (p.thrown_item) age = p.age_ticks;
        });
        const std::size_t seen = s.log.size();
        s.tick();
        for (std::size_t k = seen; k < s.log.size(); ++k) {
            if (s.log[k].kind != SimEventKind::ThrowLanded) continue;
            landed_at = i;
            flown = age + 1;  // the landing tick ages the flight once more
            EXPECT_EQ(s.log[k].f32s[0], 200.0f);  // 5 pieces x 80 cm / 2
            EXPECT_EQ(s.log[k].f32s[1], static_cast<float>(240 - flown) / 30.0f);
        }
        if (landed_at && *landed_at == i) standing = pieces() - before;
        // The pieces stand for their life (8 s less the flight) and break
        // on the tick it runs out.
        const int life = static_cast<int>(240 - flown);
        if (landed_at && i == *landed_at + life - 1) {
            EXPECT_EQ(pieces() - before, 5);
        }
        if (landed_at && i == *landed_at + life) {
            EXPECT_EQ(pieces(), before);
        }
    }
    ASSERT_TRUE(landed_at);
    EXPECT_EQ(standing, 5);
    EXPECT_EQ(count(t, SimEventKind::ThrowLanded), 1);
    EXPECT_TRUE(hits_by(t, kHitSourceSkill, 31).empty());
}

// The kit's torch: drawn into the hand, the attack press throws it; it
// leaves the hand 0.45 s on (the throw notify at 0.3 s, its 0.1 s delay and
// 0.05 s more), strikes dummy 0 and lies lit on the floor as a ground item.
TEST(DemoThrows, TheDrawnTorchIsThrownByTheAttackPressAndLiesLitWhereItLands) {
    const auto& d = support::demo_run_data();
    ASSERT_TRUE(d.map);
    Scenario s(d.data, d.map, 5);
    Throws t = set_up(s, {});
    ASSERT_EQ(t.dummies.size(), 3u);
    const ThrowableSpec& spec = spec_of(s, gs_demo::kDemoTorch);
    ASSERT_TRUE(std::holds_alternative<throw_effect::Torch>(spec.effect));
    EXPECT_FLOAT_EQ(spec.release_secs, 0.45f);
    EXPECT_EQ(spec.cooldown_secs, 0.0f);
    ASSERT_NE(bag_entry(s, gs_demo::kDemoTorch).first, 0u);

    s.push(cmd::DrawTorch{s.hero});
    s.tick();
    const whorl::Entity hero = *s.world().resource<SimIndex>().get(s.hero);
    EXPECT_TRUE(s.world().has<HeldTorch>(hero));
    s.push(cmd::Attack{s.hero, 0});
    std::optional<int> released;
    std::optional<glm::vec3> landed;
    for (int i = 0; i < 120; ++i) {
        const std::size_t seen = s.log.size();
        s.tick();
        for (std::size_t k = seen; k < s.log.size(); ++k) {
            if (s.log[k].kind == SimEventKind::ItemUsed) released = i;
            if (s.log[k].kind == SimEventKind::ThrowLanded) {
                landed = s.log[k].vectors[0];
                EXPECT_EQ(s.log[k].f32s[0], 0.0f);
                EXPECT_EQ(s.log[k].f32s[1], 0.0f);
            }
        }
    }
    EXPECT_FALSE(s.world().has<HeldTorch>(hero));
    EXPECT_EQ(released, static_cast<int>(ticks_div(spec.release_secs)));
    ASSERT_TRUE(landed);
    EXPECT_EQ(bag_entry(s, gs_demo::kDemoTorch).first, 0u);
    // One lit torch on the floor, over the landing point; the throw itself
    // deals no blow.
    int lit = 0;
    whorl::query<const Lit&, const whorl::physics::Position&>(s.world())
        .for_each([&](const Lit&, const whorl::physics::Position& p) {
            ++lit;
            EXPECT_EQ(glm::vec2(p.value), glm::vec2(*landed));
        });
    EXPECT_EQ(lit, 1);
    EXPECT_EQ(count(t, SimEventKind::ThrowStarted), 1);
    EXPECT_EQ(count(t, SimEventKind::ThrowLanded), 1);
    EXPECT_TRUE(notices(t).empty());
    EXPECT_TRUE(hits_by(t, kHitSourceSkill, 31).empty());
}

}  // namespace
}  // namespace gs_sim
