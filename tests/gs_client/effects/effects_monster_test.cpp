/*
 * Checks how monster attacks turn into visible effects and sounds, from the JSON tables to the
 * entities spawned in a world. The first tests parse small documents and query the resulting
 * tables, directly or through a caster's kit stored in the world. The later ones build a Scene,
 * put actors into its SimIndex, hand it a frame of sim events and read back the Effect entities.
 * An event carries ids and an ability index rather than names, so the kit and the index must be in
 * place before a frame runs. Projectile impacts also need an earlier frame that saw the
 * projectile.
 */
#include <gtest/gtest.h>

#include "../../gs_sim/asset_fixture.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/skill_vfx.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "whorl/json_document.hpp"
#include "whorl/name.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

using gs_sim::SimId;
// Dereferences the parse result without a check, so the text passed in must be well-formed JSON.
// Wrong shapes, such as a number where a list belongs, are fine and are what the reader tests feed
// in.
EffectJson J(std::string_view t) { return *whorl::json::parse_document(t); }
gs_sim::MonsterKit kit_named(std::string name) {
    gs_sim::MonsterKit k;
    k.name = std::move(name);
    return k;
}
// The index is a position in the caster's kit.abilities, so a test must size that list before it
// sends the event.
gs_sim::SimEvent ability_started(SimId id, std::uint8_t index) {
    gs_sim::SimEvent e;
    e.kind = gs_sim::SimEventKind::MonsterAbilityStarted;
    e.bytes[0] = index;
    e.ids[0] = id;
    return e;
}

TEST(MonsterVfxTables, Readers) {
    // A root that is not an object gives an empty table rather than an error.
    EXPECT_TRUE(monster_vfx_from(J("[1]")).empty());
    // Bad parts are dropped one by one, not with their whole entry. Of the three links, the one
    // named 3 goes, "Hand" without an offset gets zeros, and [1, "x"] becomes (1, 0, 0). The entry
    // without a "system" goes too, which leaves two of three. A montage whose value is no list
    // keeps its key with an empty list.
    const auto mv = monster_vfx_from(J(R"({"AM_Cast": [{"system": "Plain", "chain": [["Hand"], [3, [1, 2, 3]], ["Arm", [1, "x"]]]},
        {"system": "/Game/FX/"}, {"start": 1}], "AM_None": 4})"));
    const auto& cast = mv.montages.at("AM_Cast");
    ASSERT_EQ(cast.size(), 2u);
    EXPECT_EQ(cast[0].system, "sys:Plain");
    EXPECT_EQ(cast[0].chain, (std::vector<ChainLink>{{"Hand", {0, 0, 0}}, {"Arm", {1, 0, 0}}}));
    // The name is what follows the path's last slash, behind "sys:", so a path ending in a slash
    // leaves the bare prefix.
    EXPECT_EQ(cast[1].system, "sys:");
    EXPECT_EQ(cast[0].scale, 1.0f);  // no "scale": the effect's own size
    EXPECT_TRUE(mv.montages.at("AM_None").empty());

    gs_sim::testing::ScratchRoot s("fx_actor_vfx");
    // The mask is found by the file's presence: its content is no image. T_None has no such file,
    // so the second decal below ends up without a mask.
    s.write("assets/generated/effects/decal_T_Burn.png", "x");
    const auto av = monster_actor_vfx_from(J(R"({
        "abilities": {"GA_Bolt": [{"actor": "Missing", "via": "SpawnActor"}, {"actor": "Bolt", "via": "SpawnConfig"}, {"actor": 3}]},
        "actors": {"Bolt": {"niagara": [{"system": "/X/NS_Bolt"}, {"system": "/X/NS_Two", "scale": [2, 2, 2], "quat": [0, 0, 1, 1]},
                                        {"system": "NS_Three", "scale": [3]}],
                            "decals": [{"size": [10, 20, 30], "mask": "/X/T_Burn"}, {"color": [0.5], "mask": "/X/T_None"}],
                            "sounds": {"LaunchSound": ["a", 3, "b"], "Empty": []}}}})"), s.root());
    const auto& bolt = av.actors.at("Bolt");
    // A missing "scale" reads as 0 here, while a montage effect without one reads as 1. A list of
    // a single number is not taken as a scale either: [3] gives 1.
    EXPECT_EQ(bolt.niagara[0].scale, 0.0f);
    EXPECT_EQ(bolt.niagara[1].scale, 2.0f);
    // The quaternion is normalised on reading: [0, 0, 1, 1] has length 1.41421, so z becomes 1 /
    // 1.41421 = 0.70711.
    EXPECT_NEAR(bolt.niagara[1].rotation.z, 0.70710677f, 1e-6);
    EXPECT_EQ(bolt.niagara[2].scale, 1.0f);
    // A decal keeps the last two of its three sizes. A missing colour is white, but a short one is
    // filled up with zeros, so [0.5] is a dark red.
    EXPECT_EQ(bolt.decals[0].size, glm::vec2(20, 30));
    EXPECT_EQ(bolt.decals[0].color, glm::vec3(1));
    EXPECT_EQ(bolt.decals[0].mask, "generated/effects/decal_T_Burn.png");
    EXPECT_EQ(bolt.decals[1].color, glm::vec3(0.5f, 0, 0));
    EXPECT_FALSE(bolt.decals[1].mask);
    // The first sound of the list is taken; an empty list answers the same as having no sound.
    EXPECT_EQ(monster_actor_vfx_sound(bolt, "LaunchSound"), "a");
    EXPECT_FALSE(monster_actor_vfx_sound(bolt, "Empty"));
    const std::string_view both[] = {"SpawnActor", "SpawnConfig"};
    // "Missing" comes first in the ability's list but has no record under "actors", so the search
    // goes on to Bolt. The result points into the table, which must therefore outlive it.
    EXPECT_EQ(monster_actor_vfx_find_actor(av, "GA_Bolt", both, nullptr), &bolt);
    EffectLibrary lib;
    // Given a library, a record counts only if the library knows one of its effects. One is
    // enough: NS_Two, the second of three, makes Bolt findable again.
    EXPECT_EQ(monster_actor_vfx_find_actor(av, "GA_Bolt", both, &lib), nullptr);
    lib.effects["sys:NS_Two"] = {};
    EXPECT_EQ(monster_actor_vfx_find_actor(av, "GA_Bolt", both, &lib), &bolt);
}

// The world-level questions of the projectile views and the audio: the
// caster's kit names the ability, the via list picks the actor record.
TEST(MonsterVfxTables, WorldQuestionsFollowTheCastersKit) {
    whorl::World w;
    w.init_resource<gs_sim::SimIndex>();
    MonsterActorVfx t;
    t.abilities["GA_Bolt"] = {{"Bolt", "SpawnActor"}};
    t.abilities["GA_Bare"] = {{"Bare", "SpawnActor"}};
    t.actors["Bolt"].niagara = {{{}, "sys:NS_A", {}, 1.0f, true}, {{}, "sys:NS_B", {}, 1.0f, true}};
    t.actors["Bolt"].sounds["LaunchSound"] = {"whoosh"};
    t.actors["Bare"] = {};
    auto kit = kit_named("shaman");
    kit.abilities.resize(2);
    kit.abilities[0].name = "GA_Bolt";
    kit.abilities[1].name = "GA_Bare";
    const SimId caster{7};
    // The lookups start from a SimId, so the caster must be in the index as well as in the world.
    w.resource_mut<gs_sim::SimIndex>().insert(caster, w.spawn(caster, std::move(kit)));
    const std::vector<std::string_view> via = {"SpawnActor"};
    EXPECT_FALSE(monster_actor_vfx_effect_names(w, caster, 2, 0, via));  // no table yet
    w.insert_resource(std::move(t));
    struct Case {
        SimId owner;
        std::uint8_t source, ability;
        std::vector<std::string_view> via;
        // No value means that no record was found; an empty list means a record that has no
        // effects. The yes/no question below has to agree with this difference, so the bare record
        // still counts as found.
        std::optional<std::vector<std::string>> names;
    };
    const std::vector<Case> cases = {
        {caster, 2, 0, via, std::vector<std::string>{"sys:NS_A", "sys:NS_B"}},
        {caster, 2, 1, via, std::vector<std::string>{}},  // a record without effects
        {caster, 1, 0, via, std::nullopt},                 // not a monster's shot
        {caster, 2, 5, via, std::nullopt},                 // past the kit
        {caster, 2, 0, {"SpawnConfig"}, std::nullopt},     // another route
        {SimId{99}, 2, 0, via, std::nullopt},              // caster gone
    };
    for (const auto& c : cases) {
        EXPECT_EQ(monster_actor_vfx_effect_names(w, c.owner, c.source, c.ability, c.via), c.names)
            << int(c.ability) << " " << int(c.source);
        EXPECT_EQ(monster_actor_vfx_for_ability(w, c.owner, c.source, c.ability, c.via), c.names.has_value());
    }
    // The same route to a record as for the effect names. Ability 1 does reach its record, but
    // that one holds no sounds.
    EXPECT_EQ(monster_actor_vfx_sound(w, caster, 2, 0, via, "LaunchSound"), "whoosh");
    EXPECT_FALSE(monster_actor_vfx_sound(w, caster, 2, 1, via, "LaunchSound"));
}

// A world with just what the two monster effect systems need. The library's effects have no
// emitters, since these tests look at which effect is spawned, where and when, not at its
// particles. A new effect name expected by a test has to be added to this list.
struct Scene {
    whorl::World w;
    Scene() {
        EffectLibrary lib;
        for (const char* n : {"goblin_shaman_cast", "skeleton_wizard_cast", "hit_crit", "hit_generic", "hit_flesh_slash",
                              "hit_flesh_blunt", "hit_bone_broken", "hit_metal_sparks", "projectile_fire_impact",
                              "projectile_ice_impact", "goblin_shaman_hit",
                              "sys:NS_Hand"})
            lib.effects[n] = {};
        w.insert_resource(std::move(lib));
        w.init_resource<gs_sim::SimIndex>();
        w.init_resource<FrameEvents>();
    }
    whorl::Entity actor(SimId id, glm::vec3 pos) {
        auto e = w.spawn(id, whorl::physics::Position{pos});
        w.resource_mut<gs_sim::SimIndex>().insert(id, e);
        return e;
    }
    // Copies names and places out in query order. Tests that index the result rely on an earlier
    // spawned effect coming first.
    std::vector<std::pair<std::string, glm::vec3>> spawned() {
        std::vector<std::pair<std::string, glm::vec3>> out;
        whorl::query<const Effect&, const whorl::Transform&>(w).for_each(
            [&](const Effect& fx, const whorl::Transform& t) { out.emplace_back(fx.name, t.translation); });
        return out;
    }
    // One call is one frame: the events replace those of the last call, and both systems read the
    // same list. What the systems remember stays in the world between calls, which the projectile
    // tests depend on.
    void run(std::vector<gs_sim::SimEvent> ev) {
        w.resource_mut<FrameEvents>().events = std::move(ev);
        effects_monster_ability_vfx(w);
        effects_monster_bone_vfx(w);
    }
};

// What a projectile shows where it ends: a monster's blast or wide bolt has
// its own impact, anything else the impact of its element.
TEST(MonsterVfxSystems, AProjectilesImpactFollowsItsShot) {
    struct Case {
        std::uint8_t source;
        float explode, radius;
        std::uint8_t element;
        std::string impact;
    };
    // For source 2, a blast or a radius of at least 15 overrides the element: all three such shots
    // have element 1, yet only the one of radius 14.9 ends in fire. Other sources go by element
    // however wide or explosive they are, so source 6 with a blast of 50 still shows ice for
    // element 2.
    const std::vector<Case> cases{
        {2, 50, 20, 1, "goblin_shaman_hit"},     {2, 0, 15, 1, "projectile_ice_impact"},
        {2, 0, 14.9f, 1, "projectile_fire_impact"}, {0, 0, 20, 0, "hit_generic"},
        {6, 50, 20, 2, "projectile_ice_impact"},
    };
    for (const auto& c : cases) {
        Scene p;
        auto shot = p.actor(SimId{5}, {100, 0, 50});
        gs_sim::Projectile pr;
        auto spec = std::make_shared<gs_sim::ProjectileSpec>();
        spec->source = c.source;
        spec->explode_radius = c.explode;
        spec->radius = c.radius;
        spec->damage_element = c.element;
        pr.spec = spec;
        p.w.insert(shot, pr);
        // An empty frame lets the systems take note of the projectile; a despawn in its first
        // frame would show nothing.
        p.run({});
        p.run({gs_sim::SimEvent::despawned(SimId{5})});
        ASSERT_EQ(p.spawned().size(), 1u) << c.impact;
        EXPECT_EQ(p.spawned()[0].first, c.impact) << int(c.source) << " " << c.radius;
    }
}

TEST(MonsterVfxSystems, HitEffectNames) {
    struct Case {
        std::uint8_t source, detail;
        bool guarded;
        const char* kit;
        std::string_view effect;
    };
    // The order of precedence: a guarded hit gives sparks whatever the kit, then the target's kit
    // name may choose metal or bone, and last the source decides. Goblin_Axe matches no special
    // kit and so falls back to the blunt hit of source 2. The detail matters for source 4, where 2
    // burns and 1 is generic.
    const Case cases[] = {
        {0, 0, false, nullptr, "hit_flesh_slash"}, {1, 0, false, nullptr, "hit_flesh_slash"},
        {6, 0, false, nullptr, "hit_flesh_slash"}, {2, 0, false, nullptr, "hit_flesh_blunt"},
        {3, 0, false, nullptr, "hit_generic"},     {4, 2, false, nullptr, "trap_fire_burn"},
        {4, 1, false, nullptr, "hit_generic"},     {0, 0, true, nullptr, "hit_metal_sparks"},
        {2, 0, false, "Armor_Sword", "hit_metal_sparks"}, {2, 0, false, "M_Cyclop", "hit_bone_broken"},
        {2, 0, true, "Shadow_King", "hit_metal_sparks"},  {2, 0, false, "Goblin_Axe", "hit_flesh_blunt"},
    };
    // The world stays empty: the name must be found without any resource being there.
    whorl::World w;
    for (const auto& c : cases) {
        const std::string kit = c.kit != nullptr ? c.kit : "";
        const auto name = effects_hit_effect_name(w, c.source, c.detail, c.guarded, c.kit != nullptr ? &kit : nullptr);
        ASSERT_TRUE(name) << int(c.source);
        EXPECT_EQ(*name, c.effect) << int(c.source) << " " << int(c.detail) << " " << c.guarded << " " << kit;
    }
}

TEST(MonsterVfxSystems, HitsCastsAndImpacts) {
    Scene s;
    s.actor(SimId{1}, {100, 200, 300});
    auto skel = s.actor(SimId{2}, {100, 200, 0});
    s.w.insert(skel, kit_named("Skeleton_Archer"));
    // A critical hit spawns two effects, first the one for the target's surface and then the
    // flash.
    s.run({gs_sim::SimEvent::hit(true, false, 0, 0, SimId{1}, SimId{2}, 5, 1)});
    auto sp = s.spawned();
    ASSERT_EQ(sp.size(), 2u);
    EXPECT_EQ(sp[0].first, "hit_bone_broken");
    EXPECT_EQ(sp[1].first, "hit_crit");
    // The effect stands at the target, not at the attacker 300 higher: (100, 200, 0) becomes (1,
    // 0, 2), with centimetres turned to metres and the sim's z to the view's y.
    EXPECT_EQ(sp[0].second, glm::vec3(1, 0, 2));
    Scene g;
    g.actor(SimId{1}, {0, 0, 0});
    g.w.insert(g.actor(SimId{2}, {0, 0, 0}), kit_named("Skeleton_Archer"));
    // Guarded this time and not critical: the sparks win over the skeleton's bone effect.
    g.run({gs_sim::SimEvent::hit(false, true, 2, 0, SimId{1}, SimId{2}, 5, 1)});
    EXPECT_EQ(g.spawned().at(0).first, "hit_metal_sparks");

    // A class skill with its own hit effect: only the flash.
    Scene k;
    // The hit below has source 1 and detail 4, which leads to skills[4]. Its Hit trigger replaces
    // the general hit effect, while the critical flash stays. The attacker, 9, is not in the
    // scene, so the target alone must be enough.
    k.w.init_resource<SkillVfx>().skills[4].push_back(SkillVfxTrigger{"own", 0, SkillVfxView::Both, SkillVfxSocket::Other,
                                                                      {SkillVfxPhaseTag::Hit, {}}});
    k.actor(SimId{2}, {0, 0, 0});
    k.run({gs_sim::SimEvent::hit(true, false, 1, 4, SimId{9}, SimId{2}, 5, 1)});
    ASSERT_EQ(k.spawned().size(), 1u);
    EXPECT_EQ(k.spawned()[0].first, "hit_crit");

    // A projectile seen one frame shows its impact when removed.
    Scene p;
    auto shot = p.actor(SimId{5}, {100, 0, 50});
    gs_sim::Projectile pr;
    auto spec = std::make_shared<gs_sim::ProjectileSpec>();
    spec->damage_element = 1;
    pr.spec = spec;
    p.w.insert(shot, pr);
    p.run({gs_sim::SimEvent::despawned(SimId{5})});  // not tracked yet
    EXPECT_TRUE(p.spawned().empty());
    // The entity was never removed; the event alone ends the shot, which is why it can be sent a
    // second time.
    p.run({gs_sim::SimEvent::despawned(SimId{5})});
    ASSERT_EQ(p.spawned().size(), 1u);
    EXPECT_EQ(p.spawned()[0].first, "projectile_fire_impact");

    // A goblin shaman cast, and its montage's effects on the hand bone.
    Scene c;
    auto shaman = c.actor(SimId{7}, {0, 0, 0});
    auto kit = kit_named("Goblin_Shaman");
    kit.abilities.resize(1);
    kit.abilities[0].name = "AM_Goblin_Shaman_Cast";
    c.w.insert(shaman, kit);
    // The table is keyed by the ability's name. Each chain is tried from its first link: "Nope"
    // matches no bone, so the first effect falls through to "Hand" and the second runs out of
    // links and falls back to the model itself.
    c.w.insert_resource(monster_vfx_from(J(R"({"AM_Goblin_Shaman_Cast": [
        {"system": "/FX/NS_Hand", "chain": [["Nope"], ["Hand", [10, 0, 0]]], "start": 0.5},
        {"system": "/FX/NS_Hand", "chain": [["Nope"]]}]})")));
    // The body is tied to its caster by sim_id, and bones are found by entity name beneath it.
    // Hand hangs below Arm, so a search of direct children alone would miss it.
    ModelBody body;
    body.sim_id = SimId{7};
    auto model = c.w.spawn(std::move(body), whorl::Transform{});
    auto arm = c.w.spawn(whorl::EntityName{"Arm"}, whorl::Transform{});
    auto hand = c.w.spawn(whorl::EntityName{"Hand"}, whorl::Transform{});
    c.w.set_parent(arm, model);
    c.w.set_parent(hand, arm);
    c.run({ability_started(SimId{7}, 0)});
    std::vector<std::pair<std::string, whorl::Entity>> parented;
    whorl::query<whorl::Entity, const Effect&, const whorl::Parent*>(c.w).for_each(
        [&](whorl::Entity, const Effect& fx, const whorl::Parent* par) {
            // Parent is queried as a pointer so that effects without one are listed too and would
            // show up in the count. The start of 0.5 s is held as a negative age, which has to run
            // up to zero first.
            parented.emplace_back(fx.name, par ? par->entity : whorl::Entity{});
            if (par && par->entity == hand) {
                EXPECT_FLOAT_EQ(fx.age, -0.5f);
            }
        });
    // Only the two montage effects: an ability without a kind counts as
    // kind 2, which plays no caster effect of its own.
    ASSERT_EQ(parented.size(), 2u);
    EXPECT_EQ(parented[0].second, hand);
    EXPECT_EQ(parented[1].second, model);
    // The fallback effect was attached after the arm, so it is the model's last child. It sits 1.2
    // m above the model's origin.
    EXPECT_EQ(c.w.get<whorl::Transform>(*c.w.get<whorl::Children>(model)->entities.rbegin())->translation,
              glm::vec3(0, 1.2f, 0));
}

// The goblin shaman's and the skeleton wizard's casts show for their
// abilities that cast something (a shot, a summon, an area), at the caster
// and delayed by the ability's first window; their plain blows show none.
TEST(MonsterVfxSystems, CastersShowTheirCastForAbilitiesThatCast) {
    enum class Does { Blow, Shot, Summon, Thunder };
    struct Case {
        std::string montage;
        Does does;
        std::vector<std::string> want;
        float scale;
    };
    // The ability's name picks the effect, and what the ability does decides whether it shows: the
    // same bolt montage shows a cast as a shot and none as a blow. The totem's ice bolt is the
    // exception, shown at double size even as a blow. A throwing goblin has a shot but is no
    // caster, so it shows nothing.
    const std::vector<Case> cases{
        {"AM_Goblin_Shaman_Bolt", Does::Shot, {"goblin_shaman_cast"}, 1.0f},
        {"AM_Goblin_Shaman_Bolt", Does::Blow, {}, 1.0f},
        {"AM_Goblin_Shaman_Summon", Does::Summon, {"goblin_shaman_cast"}, 1.0f},
        {"AM_Goblin_Shaman_Thunder", Does::Thunder, {"goblin_shaman_cast"}, 1.0f},
        {"AM_Skeleton_Wizard_Volley", Does::Shot, {"skeleton_wizard_cast"}, 1.0f},
        {"AM_Skeleton_Wizard_Volley", Does::Blow, {}, 1.0f},
        {"AM_Totem02_IceBolt", Does::Blow, {"skeleton_wizard_cast"}, 2.0f},
        {"AM_Goblin_Axe_Throw", Does::Shot, {}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.montage + " " + std::to_string(static_cast<int>(c.does)));
        Scene s;
        auto caster = s.actor(SimId{7}, {100, 200, 300});
        auto kit = kit_named("caster");
        // The tested ability is the second one, so that a system ignoring the event's index would
        // find an unnamed ability instead.
        kit.abilities.resize(2);
        gs_sim::KitAbility& a = kit.abilities[1];
        a.name = c.montage;
        // The window opens at 0.25 s, which gives the age of -0.25 expected below.
        a.windows = {{0.25f, 0.5f}};
        if (c.does == Does::Shot) a.projectile = gs_sim::KitProjectileSpec{};
        if (c.does == Does::Summon) a.summons = true;
        if (c.does == Does::Thunder) a.thunder_area = gs_sim::ThunderAreaSpec{};
        s.w.insert(caster, kit);
        s.run({ability_started(SimId{7}, 1)});
        std::vector<std::string> names;
        whorl::query<const Effect&, const whorl::Transform&>(s.w).for_each(
            [&](const Effect& fx, const whorl::Transform& t) {
                names.push_back(fx.name);
                // Sim (100, 200, 300) in view space: x 1, y 3 from the sim's z, z 2 from its y.
                EXPECT_EQ(t.translation, glm::vec3(1, 3, 2));
                EXPECT_FLOAT_EQ(fx.scale, c.scale);
                EXPECT_FLOAT_EQ(fx.age, -0.25f);
            });
        // The checks inside the query run only for effects that exist, so this comparison is what
        // catches a missing or an unwanted one.
        EXPECT_EQ(names, c.want);
    }
}

}  // namespace
}  // namespace gs_client
