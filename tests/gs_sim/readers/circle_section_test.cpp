/*
 * Exercises the readers that turn exported JSON assets into a monster's circle, spray and
 * damage-area attack data. The first two tests read a fixture tree; the later ones use inline
 * JSON, plain values or files written to a scratch root, so that a single numeric edge can be
 * varied at a time. Input that cannot be used comes back as an empty result, while the spray list
 * drops bad entries and keeps the rest. Floats are compared exactly, so an expected value has to
 * match to the last bit.
 */
#include "gs_sim/readers/circle_section.hpp"

#include <gtest/gtest.h>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/readers/monster_readers.hpp"

namespace gs_sim {
namespace {

using testing::FixtureRoot;
using testing::ScratchRoot;

Json J(std::string_view text) { return Json::parse(text); }

// Degrees to radians in single precision. Expected angles are written as float products with this
// constant because a double constant could differ in the last bit and fail the exact comparison.
constexpr float kRad = 0.017453292f;
const std::string kDragon = "/Game/ZHQ/Character/Monster/M_Dragon/Ability/";

Json object_path(std::string_view path) {
    Json r = Json::object();
    r["ObjectPath"] = std::string(path);
    return r;
}

TEST(CircleSectionAttacks, ReadsTheDragonController) {
    FixtureRoot f;
    auto d = blueprint_read_circle_section_attacks(f.root, "M_Dragon");
    ASSERT_TRUE(d);
    // The third location lacks Y and Z, so only two pairs read.
    EXPECT_EQ(d->points, (std::vector<AttackPoint>{{100, 0, 500, 90.0f * kRad},
                                                   {0, 100, 500, 180.0f * kRad}}));
    EXPECT_EQ(d->spawn.length, 3.0f);
    EXPECT_EQ(d->circle.length, 8.0f);
    // The fields are section start, section length, notify offset from that start, and location
    // number. The second notify therefore falls at 4 + 1.5 = 5.5 in a montage of length 8.
    EXPECT_EQ(d->circle_hits,
              (std::vector<CircleSection>{{0.0f, 4.0f, 1.0f, 1}, {4.0f, 4.0f, 1.5f, 2}}));
    ASSERT_EQ(d->sprays.size(), 1u);  // the spray without a trace distance is left out
    const SprayAttack& s = d->sprays[0];
    EXPECT_EQ(s.count, 5u);
    EXPECT_EQ(s.start, 0.4f);
    EXPECT_EQ(s.interval, 0.5f);
    EXPECT_EQ(s.trace_distance, 3000.0f);
    EXPECT_EQ(s.pitch, -30.0f * kRad);
    EXPECT_EQ(s.montage.length, 2.5f);
    // The rate is compared with a double, unlike the float values around it; narrowing it to float
    // anywhere on the way would break this equality.
    EXPECT_EQ(d->area.damage_rate, 0.4);
    EXPECT_EQ(d->area.element, 2);
    EXPECT_EQ(d->interval, 6.0f);  // from the controller's parent class
    EXPECT_EQ(d->arrive_radius, 100.0f);

    // An empty "AttackAbilities" (over the same inherited data) and a folder
    // without the controller read as nothing.
    EXPECT_FALSE(blueprint_read_circle_section_attacks(f.root, "M_DragonEmpty"));
    EXPECT_FALSE(blueprint_read_circle_section_attacks(f.root, "M_Thief"));
    EXPECT_FALSE(blueprint_read_circle_section_attacks(f.root, "../M_Dragon"));
}

TEST(CircleSectionAttacks, DamageAreas) {
    FixtureRoot f;
    // The class suffix after the dot is optional: this path carries it, while the ones below stop
    // at the asset name.
    auto fire = monster_damage_area_read(f.root, kDragon + "BP_FireDecal.BP_FireDecal_C");
    ASSERT_TRUE(fire);
    // The whole struct is compared at the end, so a field not set here is expected to keep its
    // default.
    DamageArea want;
    want.damage_rate = 0.4;  // the "::3" modifier fixes the rate
    want.radius = 120;
    want.half_height = 60;
    want.lifetime = 5.5f;
    want.decal_radius = 150;
    want.fade_delay = 4;
    want.colour = {2.0f, 0.5f, 0.1f};
    want.burn_duration = 3;
    want.period = 0.5f;
    want.element = 2;  // 2.7 with its fraction dropped
    EXPECT_EQ(*fire, want);

    auto plain = monster_damage_area_read(f.root, kDragon + "BP_PlainDecal");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->colour, (std::array{1.0f, 1.0f, 1.0f}));  // no material
    EXPECT_EQ(plain->lifetime, 3.0f);
    EXPECT_FALSE(monster_damage_area_read(f.root, kDragon + "BP_NoEffectDecal"));
    EXPECT_FALSE(monster_damage_area_read(f.root, kDragon + "BP_FireArea"));  // no decal component
    EXPECT_FALSE(monster_damage_area_read(f.root, kDragon + "Missing"));
}

// The count is one shot at the start plus the smallest n for which n * interval reaches the
// duration. For 2.1 and 0.5, four intervals reach only 2.0, so n is 5 and the count 6.
TEST(CircleSectionAttacks, SprayCounts) {
    ScratchRoot s("circle_sprays");
    const std::string folder = "json/assets/Gloomspindle/Content/ZHQ/Character/Monster/M/";
    s.write(folder + "AM_S.json",
            R"([{"Type": "AnimMontage", "Name": "AM_S", "Properties": {"SequenceLength": 1}}])");
    struct Case {
        std::string_view duration, interval;
        std::optional<std::uint32_t> count;
    };
    // A duration of zero or less is settled before the interval is looked at, which is why an
    // interval of 0 passes there and fails with a duration of 1. The pair 1e12 and 1e-3 would need
    // about 1e15 shots, more than a 32-bit count can hold.
    const Case cases[] = {
        {"2.0", "0.5", 5},
        {"2.1", "0.5", 6},
        {"0", "0.5", 1},
        {"-1", "0", 1},
        {"1", "0", std::nullopt},  // endless: refused
        {"1", "-0.5", std::nullopt},
        {"1e12", "1e-3", std::nullopt},
        {"\"2\"", "0.5", std::nullopt},
        {"0", "0", 1},  // nothing to spray: one shot, whatever the interval
        {"1", "-0.0", std::nullopt},
        // 7 * 0.3 is 2.1 exactly, though 2.1 / 0.3 rounds above 7.
        {"2.1", "0.3", 8},
        // 0.9000000000000001 / 0.1 rounds to 9, though 9 * 0.1 falls short.
        {"0.9000000000000001", "0.1", 11},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Files are numbered by case position, and the list check after the loop refers to GA_0,
        // GA_1 and GA_4. Inserting or reordering cases changes what those names hold.
        const std::string name = "GA_" + std::to_string(n++);
        // Duration and interval are spliced in as raw JSON text, so a case can supply a quoted
        // string or an exponent as well as a plain number.
        s.write(folder + name + ".json",
                R"([{"Name": "Default__X", "Properties": {"SprayDuration": )" +
                    std::string(c.duration) + R"(, "SprayInterval": )" + std::string(c.interval) +
                    R"(, "SprayStartTime": 0.1, "TraceDistance": 10, "SprayDirection": {"Y": 45},
                    "CastMontageSet": {"DefaultMontage": {"ObjectPath": "/Game/ZHQ/Character/Monster/M/AM_S.AM_S"}}}}])");
        auto spray = monster_json_read_spray(
            s.root(), object_path("/Game/ZHQ/Character/Monster/M/" + name + ".0"));
        // Presence has to agree first, because the block below dereferences c.count whenever a
        // spray was read.
        ASSERT_EQ(spray.has_value(), c.count.has_value()) << c.duration << " " << c.interval;
        if (spray) {
            EXPECT_EQ(spray->count, *c.count);
            EXPECT_EQ(spray->pitch, 45.0f * kRad);
            EXPECT_EQ(spray->montage.length, 1.0f);
        }
    }
    EXPECT_FALSE(monster_json_read_spray(s.root(), J(R"({"ObjectName": "x"})")));
    // The list keeps what reads, in order.
    Json list = Json::array({object_path("/Game/ZHQ/Character/Monster/M/GA_1"), J("{}"),
                             object_path("/Game/ZHQ/Character/Monster/M/GA_4"),
                             object_path("/Game/ZHQ/Character/Monster/M/GA_0")});
    // GA_1 gives 6 and GA_0 gives 5; the empty object and the refused GA_4 leave no gap between
    // them.
    const auto sprays = circle_attack_sprays(s.root(), list);
    ASSERT_EQ(sprays.size(), 2u);
    EXPECT_EQ(sprays[0].count, 6u);
    EXPECT_EQ(sprays[1].count, 5u);
    EXPECT_TRUE(circle_attack_sprays(s.root(), J("{}")).empty());
}

// A location is the given prefix, an optional plus sign and decimal digits up to the end of the
// name. Leading zeros are accepted, and the value must fit 32 bits: 4294967295 reads, one more
// does not.
TEST(CircleSectionAttacks, NotifyLocationNumbers) {
    struct Case {
        std::string_view name;
        std::optional<std::uint32_t> location;
    };
    const Case cases[] = {
        {"Loc+7", 7},
        {"Loc007", 7},
        {"Loc4294967295", 4294967295u},
        {"Loc", std::nullopt},
        {"Loc+", std::nullopt},
        {"Loc-3", std::nullopt},
        {"Loc7a", std::nullopt},
        {"Loc4294967296", std::nullopt},
        {"Lo7", std::nullopt},
    };
    for (const auto& c : cases) {
        const Json exports = Json::array(
            {J(R"({"Name": "N", "Properties": {"NotifyName": ")" + std::string(c.name) + "\"}}")});
        const Json entry = J(R"({"LinkValue": 3, "Notify": {"ObjectName": "C'M:N''"}})");
        // The third argument is the play rate, which divides the link value: 3 at rate 2 gives a
        // notify time of 1.5.
        auto got = montage_json_read_notify(entry, exports, 2.0f, "Loc");
        ASSERT_EQ(got.has_value(), c.location.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(*got, (std::pair{1.5f, *c.location}));
        }
    }
    // This export is valid, so the two failures below can come only from the entry.
    const Json exports = J(R"([{"Name": "N", "Properties": {"NotifyName": "Loc1"}}])");
    EXPECT_FALSE(montage_json_read_notify(J(R"({"Notify": {"ObjectName": "C'M:N'"}})"), exports,
                                          1.0f, "Loc"));  // no LinkValue
    EXPECT_FALSE(montage_json_read_notify(
        J(R"({"LinkValue": 1, "NotifyStateClass": {"ObjectName": "C'M:N'"}})"), exports, 1.0f,
        "Loc"));  // only "Notify" references count
}

TEST(CircleSectionAttacks, SectionsNeedANotifyEach) {
    // The first notify inside a section wins, so the one at 1.5 is ignored. The last section runs
    // to the montage length, 6 - 4 = 2, and its notify at 4.5 has offset 0.5.
    const std::vector<std::pair<float, std::uint32_t>> notes{{1.0f, 1}, {1.5f, 9}, {4.5f, 2}};
    EXPECT_EQ(circle_sections_pair({0.0f, 4.0f}, notes, 6.0f),
              (std::vector<CircleSection>{{0.0f, 4.0f, 1.0f, 1}, {4.0f, 2.0f, 0.5f, 2}}));
    // A notify at the very start of its section belongs to that section.
    EXPECT_EQ(circle_sections_pair({0.0f, 4.0f}, {{0.0f, 1}, {4.0f, 2}}, 6.0f),
              (std::vector<CircleSection>{{0.0f, 4.0f, 0.0f, 1}, {4.0f, 2.0f, 0.0f, 2}}));
    // A montage that ends before the last notify leaves that section out.
    EXPECT_EQ(circle_sections_pair({0.0f, 4.0f}, notes, 4.5f).size(), 1u);

    // Only the sections vary between calls. The rate of 2 halves the link values, putting the
    // notifies at 0.5 and 2.5.
    auto montage = [](std::string_view sections) {
        return J(
            R"([{"Type": "AnimMontage", "Properties": {"RateScale": 2, "CompositeSections": )" +
            std::string(sections) + R"(, "Notifies": [
                    {"LinkValue": 1, "Notify": {"ObjectName": "C'M:A'"}},
                    {"LinkValue": 5, "Notify": {"ObjectName": "C'M:B'"}}]}},
                 {"Name": "A", "Properties": {"NotifyName": "Loc1"}},
                 {"Name": "B", "Properties": {"NotifyName": "Loc2"}}])");
    };
    MontageTiming timing;
    // This length is already in played time and is not divided by the rate again: the second
    // section starts at 4 / 2 = 2 and lasts 4 - 2 = 2.
    timing.length = 4.0f;
    auto ok = monster_attack_montage_read(
        montage(R"([{"LinkValue": 0}, {"LinkValue": "x"}, {"LinkValue": 4}])"), timing, "Loc");
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, (std::vector<CircleSection>{{0.0f, 2.0f, 0.5f, 1}, {2.0f, 2.0f, 0.5f, 2}}));
    // The last entry puts sections at 0 and 0.5. The notify at 0.5 belongs to the second, leaving
    // the first without one, and here that refuses the whole montage, whereas circle_sections_pair
    // just omits such a section.
    const std::string_view refused[] = {"[]", "{}", R"([{"LinkValue": 0}, {"LinkValue": 1}])"};
    for (auto sections : refused) {
        EXPECT_FALSE(monster_attack_montage_read(montage(sections), timing, "Loc")) << sections;
    }
    timing.length = 2.5f;  // the second notify lies past the end
    EXPECT_FALSE(monster_attack_montage_read(montage(R"([{"LinkValue": 0}, {"LinkValue": 4}])"),
                                             timing, "Loc"));
    EXPECT_FALSE(monster_attack_montage_read(J("{}"), timing, "Loc"));
}

}  // namespace
}  // namespace gs_sim
