// The HUD and the inventory window as systems: the tree through the UI
// layout, the per-frame updates on a hand-made local player, and the
// window's keys, clicks and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "gs_client/client_fixture.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/screens/cooldown_sweep.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/hud.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_client/screens/settings.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/views/view_parts.hpp"
#include "gs_client/world/items_view.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/throwables.hpp"
#include "gs_sim/items/world_items.hpp"
#include "whorl/ui/text.hpp"
#include "whorl/app.hpp"
#include "whorl/commands.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/plugin.hpp"
#include "whorl/ui/text.hpp"

namespace {

using namespace gs_client;
using whorl::Entity;
using whorl::World;
namespace ui = whorl::ui;

// Sets the three fields the tests depend on and leaves the others at their defaults. The uid must
// differ for each item in one inventory, because the tests find items by it, while two stacks of
// the same potion share an id.
gs_sim::ItemInstance inst(std::uint32_t uid, std::int32_t id, std::uint16_t count) {
    gs_sim::ItemInstance i;
    i.uid = uid;
    i.item.item_id = id;
    i.count = count;
    return i;
}

// Copies the matches into a vector, so a caller may change the world once the walk is over. Two
// results can be compared as a whole to see whether the set of entities stayed the same.
template <class M>
std::vector<Entity> with(World& w) {
    std::vector<Entity> out;
    whorl::query<Entity, whorl::With<M>>(w).for_each([&](Entity e) { out.push_back(e); });
    return out;
}
// Demands exactly one holder of the marker. A wrong number is recorded as a failure and the test
// goes on; with none at all, at(0) throws, which ends the test instead of reading past the end.
template <class M>
Entity one(World& w) {
    auto all = with<M>(w);
    EXPECT_EQ(all.size(), 1u);
    return all.at(0);
}
// The predicate has to single out one entity: should several fit, the last one visited is returned
// and nothing is reported.
template <class M, class P>
Entity marked(World& w, P pred) {
    std::optional<Entity> found;
    whorl::query<Entity, const M&>(w).for_each([&](Entity e, const M& m) {
        if (pred(m)) found = e;
    });
    EXPECT_TRUE(found);
    return *found;
}
// The entity must carry a Text, as the pointer is followed unchecked.
std::string text(World& w, Entity e) { return w.get<ui::Text>(e)->value; }
bool hidden(World& w, Entity e) { return ui_is_hidden(w, e); }

// A bare world with what the systems read, and a local player.
struct Rig {
    World w;
    Entity player;
    // The one id that ties the player together: LocalPlayer names it, the index maps it to the
    // entity, and the entity carries it. Other actors in the tests take other numbers, such as 6
    // to 9.
    gs_sim::SimId id{5};
    Rig() {
        w.insert_resource(LocalPlayer{id});
        w.insert_resource(gs_sim::SimIndex{});
        w.insert_resource(FrameEvents{});
        w.insert_resource(gs_sim::CommandQueue{});
        w.insert_resource(InventoryOpen{});
        w.insert_resource(Tooltip{});
        w.insert_resource(Keys{});
        w.insert_resource(LookAngles{});
        w.insert_resource(gs_sim::TickCount{});
        w.insert_resource(whorl::gfx::ButtonInput<whorl::gfx::KeyCode>{});
        // Keys reach the game only on a play screen.
        w.insert_resource(whorl::State<Screen>{Screen::Run});
        // The clock is advanced once and then left alone, so its step stays at 100 ms and each
        // direct call of a timed system counts as a frame of 0.1 s.
        whorl::Time t;
        t.advance_by(whorl::Duration::from_millis(100));
        w.insert_resource(t);
        // A health of 99.2 is chosen to show the rounding: the orb reads "100", where rounding to
        // the nearest would give 99.
        player = w.spawn(id, gs_sim::Kind::Player, whorl::physics::Position{{0, 0, 0}}, gs_sim::Health{99.2, 100});
        // Events and LocalPlayer carry ids, not entities, so the player has to be in the index to
        // be found.
        w.resource_mut<gs_sim::SimIndex>().insert(id, player);
    }
    // Clears the earlier just-pressed marks first, so this key is the one fresh press. A second
    // key for the same frame must therefore be pressed on the resource itself; another call of
    // this method would wipe the first key's mark.
    void press(whorl::gfx::KeyCode k) {
        auto& keys = w.resource_mut<whorl::gfx::ButtonInput<whorl::gfx::KeyCode>>();
        keys.clear_just();
        keys.press(k);
    }
    // The marks are cleared after the release, so that the release itself leaves none behind for
    // the next system call.
    void release_keys() {
        auto& keys = w.resource_mut<whorl::gfx::ButtonInput<whorl::gfx::KeyCode>>();
        keys.release_all();
        keys.clear_just();
    }
};

// Checks the tree first as the spawner leaves it, before an update has run, then after three
// updates with falling cooldowns. The entities are built once and changed in place, which is why
// one found early can be looked at again later.
TEST(HudTree, StartsAsBuiltAndUpdatesFromThePlayer) {
    Rig r;
    hud_spawn_dashboard(r.w);
    World& w = r.w;
    // Right after start-up.
    EXPECT_FALSE(hidden(w, one<OrbFill>(w)));
    for (Entity e : with<OrbHalf>(w)) EXPECT_TRUE(hidden(w, e));
    for (Entity e : with<SlotIcon>(w)) EXPECT_TRUE(hidden(w, e));
    for (Entity e : with<SlotShade>(w)) EXPECT_TRUE(hidden(w, e));
    for (Entity e : with<FlaskIcon>(w)) EXPECT_TRUE(hidden(w, e));
    for (Entity e : with<BuffIcon>(w)) EXPECT_TRUE(hidden(w, e));
    EXPECT_EQ(with<BuffIcon>(w).size(), 8u);
    EXPECT_EQ(with<FlaskCount>(w).size(), 4u);
    EXPECT_TRUE(hidden(w, one<StaminaBar>(w)));
    EXPECT_TRUE(hidden(w, one<PromptBack>(w)));
    EXPECT_TRUE(hidden(w, one<HitMark>(w)));
    for (Entity e : with<PotionCount>(w)) EXPECT_EQ(text(w, e), "0");
    EXPECT_EQ(text(w, one<OrbText>(w)), "");
    // The terms add up to 11 entities marked GameHud, so a part that is added or loses its marker
    // changes the sum.
    EXPECT_EQ(with<GameHud>(w).size(), 1u + 1 + 2 + 2 + 4 + 1);

    // The fighter kit, potions in two stacks, a flask cooldown.
    gs_sim::SkillKit kit;
    // At 30 ticks a second, 31 ticks are 1.03 s. The slot shows "2", so a started second counts in
    // full.
    kit.whirl_cooldown = 31;
    kit.charge_charges = 1;
    kit.params.charge_max = 2;
    w.insert(r.player, kit);
    gs_sim::Inventory inv;
    // The two stacks hold the same item id in neighbouring cells. The potion count has to add them
    // up, 2 + 1 = 3, and must not stop at the first stack.
    inv.bag.push_back({inst(1, 100013, 2), 0, 0});
    inv.bag.push_back({inst(2, 100013, 1), 1, 0});
    w.insert(r.player, inv);
    // The value is the tick at which the wait ends, not a length: at tick 940 there are 60 ticks
    // left, shown as "2", and at tick 1000 the text is empty.
    w.insert(r.player, gs_sim::FlaskCooldown{1000});
    w.resource_mut<gs_sim::TickCount>().value = 940;
    gs_sim::CharacterState cs;
    // A stamina of 50 gives a fill of 80 px. At 100, set further down, the bar hides.
    cs.stamina = 50.0f;
    w.insert(r.player, cs);
    hud_updates(w);
    EXPECT_EQ(text(w, one<OrbText>(w)), "100");
    // The player has no Power component yet, so the power text stays empty instead of reading "0".
    EXPECT_EQ(text(w, one<PowerText>(w)), "");
    EXPECT_EQ(text(w, marked<PotionCount>(w, [](auto& m) { return m.item == 100013; })), "3");
    EXPECT_EQ(text(w, marked<PotionCount>(w, [](auto& m) { return m.item == 100017; })), "0");
    EXPECT_EQ(text(w, marked<SlotText>(w, [](auto& m) { return m.slot == 0; })), "2");
    EXPECT_EQ(text(w, marked<SlotText>(w, [](auto& m) { return m.slot == 1; })), "1/2");
    // No icon file: the fallback name shows.
    EXPECT_EQ(text(w, marked<SlotName>(w, [](auto& m) { return m.slot == 1; })), "Charge");
    // Kept for the checks after the later updates, which must act on this same entity.
    Entity q_shade = marked<SlotShade>(w, [](auto& m) { return m.slot == 0; });
    EXPECT_FALSE(hidden(w, q_shade));
    // The sweep is the share of the cooldown still to run: 31 of 31 ticks is 1 here, and 15 of 31
    // is about 0.48 after the next update. The same share goes to the material as its first
    // parameter, so both are checked.
    EXPECT_FLOAT_EQ(w.get<CooldownSweep>(q_shade)->sweep.left.x, 1.0f);
    EXPECT_FLOAT_EQ(w.get<ui::UiMaterialNode>(q_shade)->params[0], 1.0f);
    for (Entity e : with<FlaskWait>(w)) EXPECT_EQ(text(w, e), "2");
    for (Entity e : with<FlaskCount>(w)) EXPECT_EQ(text(w, e), "0");
    EXPECT_FALSE(hidden(w, one<StaminaBar>(w)));
    EXPECT_EQ(w.get<ui::Node>(one<StaminaFill>(w))->width, ui::Val::px(80.0f));
    // The cooldown runs down: the disc follows, then hides.
    w.get_mut<gs_sim::SkillKit>(r.player)->whirl_cooldown = 15;
    // This is exactly the tick at which the flask wait ends; with nothing left the text must be
    // empty, not "0".
    w.resource_mut<gs_sim::TickCount>().value = 1000;
    w.get_mut<gs_sim::CharacterState>(r.player)->stamina = 100.0f;
    hud_updates(w);
    EXPECT_NEAR(w.get<CooldownSweep>(q_shade)->sweep.left.x, 15.0f / 31.0f, 1e-6f);
    for (Entity e : with<FlaskWait>(w)) EXPECT_EQ(text(w, e), "");
    EXPECT_TRUE(hidden(w, one<StaminaBar>(w)));
    // Zero is the end of the cooldown: the shade hides and the number goes away, so a ready slot
    // shows neither.
    w.get_mut<gs_sim::SkillKit>(r.player)->whirl_cooldown = 0;
    hud_updates(w);
    EXPECT_TRUE(hidden(w, q_shade));
    EXPECT_EQ(text(w, marked<SlotText>(w, [](auto& m) { return m.slot == 0; })), "");
}

// A slot keeps its icon while its buff stays and takes the new one's when it
// changes, also back to an icon it showed before.
TEST(HudTree, KeyLettersFollowTheBindings) {
    // Key labels, belt line and skill lines are written by three different systems, each reading
    // the bindings from Keys. All three run before and after the rebinding, so a letter that was
    // fixed at spawn time would be caught.
    Rig r;
    World& w = r.w;
    hud_spawn_dashboard(w);
    spawn_inventory_window(w);
    // combat_view_skill_hud writes into the Text marked SkillHud, so the test supplies one.
    const Entity skills = w.spawn(ui::Text{}, SkillHud{});
    gs_sim::SkillKit kit;
    // Both slots need a skill, because the last check looks for a second line. Skill 0 is a real
    // skill here; an empty slot is kNoSkill.
    kit.slots = {2, 0};
    w.insert(r.player, kit);
    // Finds the label by its action and not by its letter, so the same lookup works after the key
    // has changed.
    auto shown = [&](KeyAction a) {
        return text(w, marked<HudKeyLabel>(w, [&](const HudKeyLabel& l) { return l.action == a; }));
    };
    hud_updates(w);
    update_belt_text(w);
    combat_view_skill_hud(w);
    EXPECT_EQ(shown(KeyAction::SkillQ), "Q");
    EXPECT_EQ(shown(KeyAction::Flask4), "6");
    EXPECT_TRUE(text(w, skills).starts_with("[Q] ")) << text(w, skills);

    // The bindings are an array indexed by the action's enum value. The test writes to it directly
    // and tells no one; the next update has to pick the change up by itself.
    auto& keys = w.resource_mut<Keys>();
    keys.keys[static_cast<std::size_t>(KeyAction::SkillQ)] = whorl::gfx::KeyCode::KeyV;
    keys.keys[static_cast<std::size_t>(KeyAction::SkillE)] = whorl::gfx::KeyCode::KeyC;
    keys.keys[static_cast<std::size_t>(KeyAction::Potion1)] = whorl::gfx::KeyCode::KeyZ;
    keys.keys[static_cast<std::size_t>(KeyAction::Inventory)] = whorl::gfx::KeyCode::KeyI;
    hud_updates(w);
    update_belt_text(w);
    combat_view_skill_hud(w);
    EXPECT_EQ(shown(KeyAction::SkillQ), "V");
    EXPECT_EQ(shown(KeyAction::SkillE), "C");
    EXPECT_EQ(shown(KeyAction::Potion1), "Z");
    // Potion2 was not rebound and must keep its letter while its neighbour changes.
    EXPECT_EQ(shown(KeyAction::Potion2), "2");
    EXPECT_EQ(text(w, one<BeltHud>(w)), "[I] Inventory");
    const std::string line = text(w, skills);
    EXPECT_TRUE(line.starts_with("[V] ")) << line;
    // The line break in the search text proves that the E slot stands on a line of its own, after
    // the Q slot's.
    EXPECT_NE(line.find("\n[C] "), std::string::npos) << line;
}

TEST(HudTree, BuffIconsFollowTheirBuffs) {
    Rig r;
    World& w = r.w;
    // The icon textures are asked of the asset server, which the plain rig does not have.
    w.insert_resource(whorl::AssetServer{});
    hud_spawn_dashboard(w);
    Entity first = marked<BuffIcon>(w, [](auto& m) { return m.index == 0; });
    auto texture = [&] { return w.get<ui::ImageNode>(first)->texture; };
    // Replaces the player's whole buff list with a single entry, then runs the update. The entry
    // gets time left to run, so that it counts as a live buff.
    auto with_buff = [&](gs_sim::BuffPayload p) {
        gs_sim::Buffs b;
        b.list.push_back(gs_sim::BuffEntry{std::move(p)});
        b.list.back().remaining = 300;
        w.insert(r.player, b);
        hud_updates(w);
    };
    with_buff(gs_sim::buff::Bleed{});
    EXPECT_FALSE(hidden(w, first));
    const auto bleed = texture();
    // The tick is read before it is moved on. The first icon was written at or before this tick,
    // so the query below finds just those images that the next update writes. There must be none
    // while the buff stays the same.
    const whorl::Tick since = w.change_tick();
    w.increment_change_tick();
    hud_updates(w);
    EXPECT_TRUE((whorl::query<Entity, whorl::Changed<ui::ImageNode>, whorl::With<BuffIcon>>(w, since).empty()));
    with_buff(gs_sim::buff::Slow{});
    EXPECT_NE(texture(), bleed);
    // Going back to Bleed must give the very handle it had before, so an icon shown once cannot be
    // mixed up with the one that replaced it.
    with_buff(gs_sim::buff::Bleed{});
    EXPECT_EQ(texture(), bleed);
    // The component is still there but its list is empty, and that alone must hide the icon.
    w.insert(r.player, gs_sim::Buffs{});
    hud_updates(w);
    EXPECT_TRUE(hidden(w, first));
}

// Adding Power swaps the single orb for two halves. The mask is then tried on both sides of the
// skill's cost of 25: at 24 it shows, at exactly 25 it is gone, so having just enough is enough.
TEST(HudTree, PowerSplitsTheOrbAndTheMaskNeedsTheCost) {
    Rig r;
    hud_spawn_dashboard(r.w);
    World& w = r.w;
    gs_sim::ClassKit kit;
    kit.params = gs_sim::class_params::Lich{};
    // The first slot holds the skill with a cost; the second is empty and must show no text.
    kit.slots = {15, gs_sim::kNoSkill};
    w.insert(r.player, kit);
    w.insert(r.player, gs_sim::Power{24.0, 0.0});
    hud_update_dashboard(w);
    EXPECT_TRUE(hidden(w, one<OrbFill>(w)));
    for (Entity e : with<OrbHalf>(w)) EXPECT_FALSE(hidden(w, e));
    EXPECT_EQ(text(w, one<PowerText>(w)), "24");
    // A maximum below 1 counts as 1: the power half is full.
    EXPECT_EQ(w.get<ui::Node>(marked<OrbHalf>(w, [](auto& m) { return m.index == 1; }))->height, ui::Val::px(144.0f));
    EXPECT_FALSE(hidden(w, marked<SlotDisabled>(w, [](auto& m) { return m.slot == 0; })));
    w.get_mut<gs_sim::Power>(r.player)->current = 25.0;
    hud_update_dashboard(w);
    EXPECT_TRUE(hidden(w, marked<SlotDisabled>(w, [](auto& m) { return m.slot == 0; })));
    EXPECT_EQ(text(w, marked<SlotText>(w, [](auto& m) { return m.slot == 1; })), "");
}

TEST(HudTree, HitMarkTurnsToTheAttackerAndFades) {
    Rig r;
    hud_spawn_dashboard(r.w);
    World& w = r.w;
    const gs_sim::SimId foe{9};
    Entity attacker = w.spawn(foe, whorl::physics::Position{{0, -300, 0}});
    // The hit event carries the attacker's id alone. The mark reads the position through the
    // index, so the attacker has to be listed there.
    w.resource_mut<gs_sim::SimIndex>().insert(foe, attacker);
    // Looking along +X, an attacker at -Y is on the left: 9 o'clock.
    w.resource_mut<FrameEvents>().events.push_back(gs_sim::SimEvent::hit(false, false, 2, 0, foe, r.id, 5, 50));
    hud_update_hit_mark(w);
    Entity mark = one<HitMark>(w);
    // Rotation 0 is straight up and positive angles turn clockwise, so a quarter turn to the left
    // is minus half of pi.
    EXPECT_NEAR(w.get<ui::UiTransform>(mark)->rotation, -std::numbers::pi_v<float> / 2, 1e-5f);
    EXPECT_FALSE(hidden(w, mark));
    // Without this the same hit would be read again on each call and would keep the mark fresh.
    w.resource_mut<FrameEvents>().events.clear();
    // The call that read the hit already counts 0.1 s, so ten more make 11 steps, or 1.1 s.
    for (int i = 0; i < 10; ++i) hud_update_hit_mark(w);  // 1.1 s
    EXPECT_FALSE(hidden(w, mark));
    hud_update_hit_mark(w);  // 1.2 s
    // One call more than 1.2 s needs, so that the check does not hang on how twelve float steps of
    // 0.1 add up.
    hud_update_hit_mark(w);
    EXPECT_TRUE(hidden(w, mark));
    // Self-inflicted hits leave the mark alone.
    w.resource_mut<FrameEvents>().events.push_back(gs_sim::SimEvent::hit(false, false, 3, 0, r.id, r.id, 5, 50));
    hud_update_hit_mark(w);
    EXPECT_TRUE(hidden(w, mark));
}

TEST(HudTree, PromptPlateFollowsAnyPromptText) {
    Rig r;
    hud_spawn_dashboard(r.w);
    World& w = r.w;
    // The prompt exists from the start but is empty: the plate has to follow the text, not the
    // presence of the prompt.
    Entity prompt = w.spawn(ui::Text{""}, InteractPrompt{});
    hud_update_prompt_back(w);
    EXPECT_TRUE(hidden(w, one<PromptBack>(w)));
    w.get_mut<ui::Text>(prompt)->value = "[F] Open";
    hud_update_prompt_back(w);
    EXPECT_FALSE(hidden(w, one<PromptBack>(w)));
}

// Runs the real layout once at a fixed size and checks the boxes in pixels. With 1920 by 1080 the
// centre is at 960, 540, from which most of the expected numbers are written as offsets.
TEST(HudTree, RectanglesThroughTheLayout) {
    whorl::App app;
    whorl::gfx::PrimaryWindow window;
    window.settings.resolution.width = 1920;
    window.settings.resolution.height = 1080;
    app.insert_resource(window);
    app.add_plugins(ui::UiPlugin{});
    app.add_systems(whorl::Startup, whorl::SystemConfigs("hud", &hud_spawn_dashboard));
    app.add_systems(whorl::Startup, whorl::SystemConfigs("inv", &spawn_inventory_window));
    // One update is enough: it runs the two start-up spawners and then the layout that fills the
    // ComputedNode boxes read below.
    app.update();
    World& w = app.world();
    auto box = [&](Entity e) { return w.get<ui::ComputedNode>(e)->box; };
    // The marked text and count nodes are children of the slot, so the slot's own rectangle is the
    // parent's box.
    auto parent_box = [&](Entity e) { return box(w.get<whorl::Parent>(e)->entity); };
    // The two skill slots mirror each other about the centre.
    const auto q = parent_box(marked<SlotText>(w, [](auto& m) { return m.slot == 0; }));
    const auto e = parent_box(marked<SlotText>(w, [](auto& m) { return m.slot == 1; }));
    // The Q slot starts 209.5 px left of the centre and is 116 px wide, so it ends 93.5 px before
    // it. The E slot starts 93.5 px after it, which makes the two a mirrored pair.
    EXPECT_FLOAT_EQ(q.min.x, 960.0f - 209.5f);
    EXPECT_FLOAT_EQ(e.min.x, 960.0f + 93.5f);
    EXPECT_FLOAT_EQ(q.size.x, 116.0f);
    EXPECT_FLOAT_EQ(q.min.y, 1080.0f - 92.0f - 117.0f);
    // The disc sits in the icon box.
    const auto disc = box(marked<SlotShade>(w, [](auto& m) { return m.slot == 0; }));
    // With 18 px on the left and a width of 80 px, 18 px remain on the right of the 116 px slot,
    // so the disc is centred across it.
    EXPECT_FLOAT_EQ(disc.min.x, q.min.x + 18.0f);
    EXPECT_FLOAT_EQ(disc.size.x, 80.0f);
    // Flask 0: left margin -394 from the centre; the hit mark is centred.
    const auto flask = parent_box(marked<FlaskCount>(w, [](auto& m) { return m.index == 0; }));
    EXPECT_FLOAT_EQ(flask.min.x, 960.0f - 394.0f);
    const auto mark = box(one<HitMark>(w));
    // Both offsets are 450 px, half of a 900 px square, which puts the corner at 510, 90.
    EXPECT_FLOAT_EQ(mark.min.x, 960.0f - 450.0f);
    EXPECT_FLOAT_EQ(mark.min.y, 540.0f - 450.0f);
    // The window is centred; the bag grid has 50 cells of 48 px.
    const auto win = box(one<InvWindow>(w));
    // Half the window's width is 357 px, so it is 714 px wide when centred.
    EXPECT_FLOAT_EQ(win.min.x, 960.0f - 357.0f);
    EXPECT_FLOAT_EQ(win.size.y, 556.0f);
    Entity grid = one<BagGrid>(w);
    // Ten columns of 48 px make 480 px. If padding or a border took room from the cells, a row
    // would wrap early.
    EXPECT_FLOAT_EQ(box(grid).size.x, 480.0f);
    EXPECT_EQ(with<SlotBox>(w).size(), 9u);
}

// A world label placed near the screen's right edge keeps its one line (it
// runs off the edge), as one in the middle does.
TEST(WorldLabels, ALabelAtTheRightEdgeStaysOnOneLine) {
    whorl::App app;
    whorl::gfx::PrimaryWindow window;
    window.settings.resolution.width = 1920;
    window.settings.resolution.height = 1080;
    app.insert_resource(window);
    app.add_plugins(ui::UiPlugin{});
    World& w = app.world();
    // Spawning is deferred, so the buffer has to be applied before the label's node can be
    // touched. Position and visibility are set by hand, because this app has the UI plugin but no
    // system that places labels.
    auto spawn_at = [&](float left) {
        whorl::CommandBuffer buffer(w);
        whorl::Commands cmd(buffer);
        WorldLabel label;
        label.size = 16.0f;
        const Entity e = combat_view_spawn_world_label(cmd, "Healing blessing", ui::Color{}, label);
        buffer.apply(w);
        w.get_mut<ui::Node>(e)->left = ui::Val::px(left);
        w.get_mut<ui::Node>(e)->top = ui::Val::px(500);
        w.insert(e, whorl::Visibility::Inherited);
        return e;
    };
    const Entity middle = spawn_at(900.0f);
    // Leaves 40 px to the edge, less than the text needs at this size. A label that wrapped to fit
    // would come out narrower and taller than the one in the middle.
    const Entity edge = spawn_at(1880.0f);
    app.update();
    const auto box = [&](Entity e) { return w.get<ui::ComputedNode>(e)->box; };
    // Two boxes that were never laid out would both be zero and compare equal, so a real height is
    // required first.
    ASSERT_GT(box(middle).size.y, 0.0f);
    EXPECT_FLOAT_EQ(box(edge).size.y, box(middle).size.y);
    EXPECT_FLOAT_EQ(box(edge).size.x, box(middle).size.x);
}

// The run clock draws above the world's labels, so that a damage number
// rising to the top of the screen never covers it.
TEST(WorldLabels, TheRunClockDrawsAboveThem) {
    whorl::App app;
    whorl::gfx::PrimaryWindow window;
    window.settings.resolution.width = 1920;
    window.settings.resolution.height = 1080;
    app.insert_resource(window);
    app.add_plugins(ui::UiPlugin{});
    World& w = app.world();
    // The clock is made before the label, so it cannot end up on top merely for being the newer of
    // the two.
    spawn_run_hud(w);
    whorl::CommandBuffer buffer(w);
    whorl::Commands cmd(buffer);
    WorldLabel label;
    label.size = 20.0f;
    const Entity number = combat_view_spawn_world_label(cmd, "123", ui::Color{}, label);
    buffer.apply(w);
    w.get_mut<ui::Node>(number)->left = ui::Val::px(950);
    w.get_mut<ui::Node>(number)->top = ui::Val::px(20);
    w.insert(number, whorl::Visibility::Inherited);
    app.update();
    const Entity clock = one<RunHud>(w);
    // A higher stack index is drawn later and so lies on top.
    EXPECT_GT(w.get<ui::ComputedNode>(clock)->stack_index, w.get<ui::ComputedNode>(number)->stack_index);
}

// ---- the window

struct WindowRig : Rig {
    // Four items with uids 1 to 4: two in the bag and two worn. The item worn at part 16 has no
    // slot box in the window, which lets the tests check that it is left out. The grid of 10 by 5
    // matches the window's 50 cells.
    WindowRig() {
        spawn_inventory_window(w);
        gs_sim::Inventory inv;
        inv.cols = 10;
        inv.rows = 5;
        inv.bag.push_back({inst(1, 100013, 2), 0, 0});
        inv.bag.push_back({inst(2, 555, 1), 2, 1});
        inv.worn.emplace(gs_sim::EnItemWearingPart::from_number(11), inst(3, 556, 1));
        inv.worn.emplace(gs_sim::EnItemWearingPart::from_number(16), inst(4, 557, 1));
        w.insert(player, inv);
    }
    // Empties the queue as it reads it, so each call returns just what was pushed since the last
    // one.
    std::vector<gs_sim::SimCommand> commands() {
        return std::exchange(w.resource_mut<gs_sim::CommandQueue>().commands, {});
    }
};

// Tries the two keys in one frame from both states. Starting open or starting closed, the window
// must end closed, so Escape has the last word over the toggle.
TEST(InventoryWindow, KeyAndEscapeTogetherLeaveItClosed) {
    WindowRig r;
    Entity win = one<InvWindow>(r.w);
    r.press(whorl::gfx::KeyCode::Tab);
    inventory_keys(r.w);
    EXPECT_TRUE(r.w.resource<InventoryOpen>().on);
    EXPECT_FALSE(hidden(r.w, win));
    r.press(whorl::gfx::KeyCode::Tab);
    // Pressed on the resource itself, because the rig's press would clear Tab's fresh mark and
    // leave one key instead of two.
    r.w.resource_mut<whorl::gfx::ButtonInput<whorl::gfx::KeyCode>>().press(whorl::gfx::KeyCode::Escape);
    inventory_keys(r.w);
    EXPECT_FALSE(r.w.resource<InventoryOpen>().on);
    EXPECT_TRUE(hidden(r.w, win));
    r.release_keys();
    r.press(whorl::gfx::KeyCode::Tab);
    r.w.resource_mut<whorl::gfx::ButtonInput<whorl::gfx::KeyCode>>().press(whorl::gfx::KeyCode::Escape);
    inventory_keys(r.w);
    EXPECT_FALSE(r.w.resource<InventoryOpen>().on);
}

TEST(InventoryWindow, ClosesWhenNoHealthIsLeftAndStaysShut) {
    WindowRig r;
    Entity win = one<InvWindow>(r.w);
    r.press(whorl::gfx::KeyCode::Tab);
    inventory_keys(r.w);
    ASSERT_TRUE(r.w.resource<InventoryOpen>().on);
    r.release_keys();
    r.w.get_mut<gs_sim::Health>(r.player)->current = 0.0;  // none left, not below
    // No key is pressed for this call: the loss of health alone has to close the window.
    inventory_keys(r.w);
    EXPECT_FALSE(r.w.resource<InventoryOpen>().on);
    EXPECT_TRUE(hidden(r.w, win));
    r.release_keys();
    // A fresh press of the key that opened it before must now do nothing, as the health is still
    // zero.
    r.press(whorl::gfx::KeyCode::Tab);
    inventory_keys(r.w);
    EXPECT_FALSE(r.w.resource<InventoryOpen>().on);
    EXPECT_TRUE(hidden(r.w, win));
}

// Uses entity ids to tell an update from a rebuild: the same id means the node was kept, a new one
// means it was made again. Keeping the others matters, because a needless rebuild would replace
// nodes in use.
TEST(InventoryWindow, RebuildsOnEveryChangeAndOnlyTheNineSlots) {
    WindowRig r;
    refresh_inventory_items(r.w);
    EXPECT_EQ(with<InvItem>(r.w).size(), 3u);  // two bag items, the chest; the part 16 item gets none
    const auto before = with<InvItem>(r.w);
    refresh_inventory_items(r.w);
    EXPECT_EQ(with<InvItem>(r.w), before);  // unchanged: nothing rebuilt
    // Looks up by uid and returns nothing when there is no such node, so the ids can be compared
    // without a missing one ending the test.
    auto node_of = [&](std::uint32_t uid) {
        std::optional<Entity> out;
        whorl::query<Entity, const InvItem&>(r.w).for_each([&](Entity e, const InvItem& m) {
            if (m.uid == uid) out = e;
        });
        return out;
    };
    const auto potion = node_of(1), bag = node_of(2), worn = node_of(3);
    // A worn item's icon fills its slot box but for a 1 px edge.
    EXPECT_EQ(r.w.get<ui::Node>(*worn)->width, ui::Val::px(46.0f));
    // A shown count that changes is written in place.
    r.w.get_mut<gs_sim::Inventory>(r.player)->bag[0].item.count = 3;
    refresh_inventory_items(r.w);
    EXPECT_EQ(node_of(1), potion);
    std::vector<std::string> texts;
    for (Entity k : r.w.get<whorl::Children>(*potion)->entities)
        if (const auto* t = r.w.get<whorl::ui::Text>(k)) texts.push_back(t->value);
    EXPECT_EQ(texts, std::vector<std::string>{"3"});
    // The marker remembers what was last drawn. It has to be brought up to date with the text, or
    // the next comparison would work from the old count.
    EXPECT_EQ(r.w.get<InvItem>(*potion)->look.count, 3);
    // A count of 1 shows none: the node is rebuilt.
    r.w.get_mut<gs_sim::Inventory>(r.player)->bag[0].item.count = 1;
    refresh_inventory_items(r.w);
    EXPECT_EQ(with<InvItem>(r.w).size(), 3u);
    EXPECT_NE(with<InvItem>(r.w), before);
    // Only the changed item's node is new; a moved item's node is rebuilt.
    EXPECT_NE(node_of(1), potion);
    // The replaced node must be gone from the world, not merely hidden or detached.
    EXPECT_FALSE(r.w.is_alive(*potion));
    EXPECT_EQ(node_of(2), bag);
    EXPECT_EQ(node_of(3), worn);
    // Moves the item within the bag; its uid and count stay the same, so the position has to be
    // part of the comparison.
    r.w.get_mut<gs_sim::Inventory>(r.player)->bag[1].x = 5;
    refresh_inventory_items(r.w);
    EXPECT_NE(node_of(2), bag);
    EXPECT_EQ(node_of(3), worn);
    EXPECT_EQ(with<InvItem>(r.w).size(), 3u);
    // With no inventory at all, every item node has to go, the worn one included.
    r.w.remove<gs_sim::Inventory>(r.player);
    refresh_inventory_items(r.w);
    EXPECT_TRUE(with<InvItem>(r.w).empty());
}

TEST(InventoryWindow, APressActsOnlyWhileTheWindowIsOpen) {
    WindowRig r;
    // Empty tables will do here, since taking off goes by the worn slot and needs no item
    // information.
    r.w.insert_resource(gs_sim::GameData{std::make_shared<const gs_sim::GameTables>()});
    refresh_inventory_items(r.w);
    std::optional<Entity> worn;
    whorl::query<Entity, const InvItem&>(r.w).for_each([&](Entity e, const InvItem& m) {
        if (m.uid == 3) worn = e;
    });
    ASSERT_TRUE(worn);
    // Setting the interaction by hand plays the part of the mouse.
    r.w.insert(*worn, ui::Interaction::Pressed);
    inventory_hover_and_click(r.w);
    EXPECT_TRUE(r.commands().empty());
    // Returns to None and lets the system see it, so that the next Pressed is a new press and not
    // the old one still held.
    r.w.insert(*worn, ui::Interaction::None);
    inventory_hover_and_click(r.w);
    r.w.resource_mut<InventoryOpen>().on = true;
    r.w.insert(*worn, ui::Interaction::Pressed);
    inventory_hover_and_click(r.w);
    auto c = r.commands();
    ASSERT_EQ(c.size(), 1u);
    // A take-off names the part, 11, and not the item's uid. A command of any other kind makes
    // std::get throw, which fails the test.
    EXPECT_EQ(std::get<gs_sim::edit::TakeOff>(std::get<gs_sim::cmd::InventoryEdit>(c[0]).edit).slot.number(), 11);
}

TEST(InventoryWindow, ClicksPushTheirCommands) {
    WindowRig r;
    const gs_sim::Inventory inv = *r.w.get<gs_sim::Inventory>(r.player);
    gs_sim::GameData data;  // no tables: wear needs item information
    using gs_sim::cmd::InventoryEdit;
    // An item marker without a slot stands for a bag item, one with a slot for a worn item. That
    // decides between using and taking off.
    auto potion = inventory_click_command(r.id, InvItem{std::nullopt, 1}, inv, data);
    ASSERT_TRUE(potion);
    EXPECT_EQ(std::get<gs_sim::cmd::UseItem>(*potion).uid, 1u);
    auto worn = inventory_click_command(r.id, InvItem{gs_sim::EnItemWearingPart::from_number(11), 3}, inv, data);
    ASSERT_TRUE(worn);
    EXPECT_EQ(std::get<gs_sim::edit::TakeOff>(std::get<InventoryEdit>(*worn).edit).slot.number(), 11);
    // Uid 2 is in the bag, but without tables nothing says where it could be worn, so the click
    // gives no command.
    EXPECT_FALSE(inventory_click_command(r.id, InvItem{std::nullopt, 2}, inv, data));
    // Uid 99 is not in the inventory, as when an item has gone but its node has not; that must
    // give nothing either.
    EXPECT_FALSE(inventory_click_command(r.id, InvItem{std::nullopt, 99}, inv, data));
}

// The key's fresh mark is never cleared here, so it holds for all three calls. What changes
// between them is the hover and the open window, and both are needed for a drop.
TEST(InventoryWindow, DropKeysActOnTheHoveredOnlyWhileOpen) {
    WindowRig r;
    r.press(whorl::gfx::KeyCode::KeyG);
    r.w.resource_mut<Tooltip>().pinned = 2;
    r.w.resource_mut<InventoryOpen>().on = true;
    inventory_drop_keys(r.w);
    EXPECT_TRUE(r.commands().empty());  // the pinned uid is never acted on
    r.w.resource_mut<Tooltip>().hovered = 2;
    r.w.resource_mut<InventoryOpen>().on = false;
    inventory_drop_keys(r.w);
    EXPECT_TRUE(r.commands().empty());
    r.w.resource_mut<InventoryOpen>().on = true;
    inventory_drop_keys(r.w);
    auto c = r.commands();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(std::get<gs_sim::edit::Drop>(std::get<gs_sim::cmd::InventoryEdit>(c[0]).edit).uid, 2u);
}

TEST(InventoryWindow, PanelShowsHoveredThenPinnedAndTheMonsterRefusalNot) {
    WindowRig r;
    World& w = r.w;
    update_item_info_text(w);
    EXPECT_EQ(text(w, one<TooltipBody>(w)), std::string(kHoverHint));
    w.resource_mut<Tooltip>().pinned = 3;
    // Both are set at once: the panel shows the hovered item, uid 1, and falls back to the pinned
    // uid 3 when the hover ends.
    w.resource_mut<Tooltip>().hovered = 1;
    update_item_info_text(w);
    EXPECT_EQ(text(w, one<TooltipTitle>(w)), "Healing Potion");
    w.resource_mut<Tooltip>().hovered.reset();
    update_item_info_text(w);
    EXPECT_NE(text(w, one<TooltipBody>(w)).find("Worn (Chest). Click to take off."), std::string::npos);
    // Refusals: a monster's is not shown, the player's is.
    w.resource_mut<InventoryOpen>().on = true;
    w.resource_mut<FrameEvents>().events = {gs_sim::SimEvent::notice("busy", gs_sim::SimId{9})};
    // The notice is collected first and written by the text update after it; in the other order
    // the panel would lag behind by one update.
    collect_refusal_notice(w);
    update_item_info_text(w);
    EXPECT_EQ(text(w, one<TooltipBody>(w)).find("Refused"), std::string::npos);
    w.resource_mut<FrameEvents>().events = {gs_sim::SimEvent::notice("nothing worn there", r.id)};
    collect_refusal_notice(w);
    update_item_info_text(w);
    // A result of 0 from rfind with start 0 means the body begins with this text, so the refusal
    // stands above the item's own lines.
    EXPECT_EQ(text(w, one<TooltipBody>(w)).rfind("Refused: nothing worn there\n", 0), 0u);
    // A dropped item shows the hint with an empty title.
    w.resource_mut<Tooltip>().pinned = 77;
    update_item_info_text(w);
    EXPECT_EQ(text(w, one<TooltipTitle>(w)), "");
    // The refusal is still there without being collected again, so it is kept apart from the item
    // on show.
    EXPECT_EQ(text(w, one<TooltipBody>(w)), "Refused: nothing worn there\n" + std::string(kHoverHint));
}

TEST(InventoryWindow, BeltTextNeedsALocalPlayer) {
    WindowRig r;
    update_belt_text(r.w);
    EXPECT_EQ(text(r.w, one<BeltHud>(r.w)), "[Tab] Inventory");
    // The shield has 10 points and 31 ticks, 1.03 s, shown as "2 s": rounded up as in the skill
    // slots.
    r.w.insert(r.player, gs_sim::Effects{std::nullopt, gs_sim::Shield{10, 31}, std::nullopt, 0});
    update_belt_text(r.w);
    EXPECT_EQ(text(r.w, one<BeltHud>(r.w)), "Shield 10  2 s\n[Tab] Inventory");
    // The player's entity and its shield still exist. The missing id alone must empty the whole
    // text, the key hint included.
    r.w.resource_mut<LocalPlayer>().id.reset();
    update_belt_text(r.w);
    EXPECT_EQ(text(r.w, one<BeltHud>(r.w)), "");
}

}  // namespace

namespace {

// The auto-loot check against a scripted simulation: the test plays the
// simulation's part by answering the commands with events.
TEST(AutoLoot, WalksItsPhasesInOrderWithAScriptedSimulation) {
    // Set up before the first step, so that the lines logged along the way are caught for the
    // checks at the end.
    gs_client::testing::LogLines logs;
    Rig r;
    World& w = r.w;
    auto tables = std::make_shared<gs_sim::GameTables>();
    gs_sim::ItemInfo sword;
    // Being wearable at part 1 is what makes item 700 the one the check picks to wear later on.
    sword.wear_parts = {gs_sim::EnItemWearingPart::from_number(1)};
    tables->item_info[700] = sword;
    w.insert_resource(gs_sim::GameData{tables});
    w.insert_resource(AutoLoot{true});
    w.insert_resource(InteractTarget{});
    w.insert(r.player, gs_sim::Combatant{});
    const gs_sim::SimId dummy{6}, chest{7}, a{8}, b{9};
    w.resource_mut<gs_sim::SimIndex>().insert(dummy, w.spawn(dummy, gs_sim::Kind::Dummy, whorl::physics::Position{{300, 0, 0}}, gs_sim::Combatant{}));
    w.resource_mut<gs_sim::SimIndex>().insert(chest, w.spawn(chest, gs_sim::Kind::Chest, whorl::physics::Position{{0, 300, 0}}));
    auto commands = [&] { return std::exchange(w.resource_mut<gs_sim::CommandQueue>().commands, {}); };
    // One frame: the events replace those of the last frame, the step runs, and its commands are
    // taken out. An answer to a command can thus arrive in the next frame at the earliest.
    auto frame = [&](std::vector<gs_sim::SimEvent> events = {}) {
        w.resource_mut<FrameEvents>().events = std::move(events);
        auto_loot_step(w);
        return commands();
    };
    auto phase = [&] { return w.resource<AutoLootProgress>().phase; };
    std::vector<gs_sim::SimCommand> got;
    // Waits up to 30 frames, 3 s, for the first command, without fixing the exact delay. The later
    // loops of this shape do the same.
    for (int i = 0; i < 30 && got.empty(); ++i) got = frame();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<gs_sim::cmd::Attack>(got[0]));
    EXPECT_EQ(phase(), AutoLootPhase::AwaitFirstHit);
    frame({gs_sim::SimEvent::hit(false, false, 0, 0, r.id, dummy, 12.5, 80)});
    EXPECT_EQ(phase(), AutoLootPhase::OpenChest);
    // Stands in for the prompt choosing the chest, which this phase waits for before it interacts.
    w.resource_mut<InteractTarget>().id = chest;
    got.clear();
    for (int i = 0; i < 30 && got.empty(); ++i) got = frame();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::get<gs_sim::cmd::Interact>(got[0]).target, chest);
    gs_sim::SimEvent opened;
    opened.kind = gs_sim::SimEventKind::ChestOpened;
    // The two items are never spawned or indexed: picking up works from the ids in the event.
    opened.id_list = {a, b};
    frame({opened});
    EXPECT_EQ(phase(), AutoLootPhase::PickUp);
    // Picked up in reverse order.
    std::vector<gs_sim::SimId> picked;
    // Gathers the targets in the order they are sent. The loop ends with the phase, and the limit
    // of 60 frames stops a phase that never ends.
    for (int i = 0; i < 60 && phase() == AutoLootPhase::PickUp; ++i)
        for (auto& c : frame()) picked.push_back(std::get<gs_sim::cmd::Interact>(c).target);
    EXPECT_EQ(picked, (std::vector<gs_sim::SimId>{b, a}));
    // The sword is in the bag now: it is worn and pinned, the window opens.
    gs_sim::Inventory inv;
    inv.bag.push_back({inst(31, 700, 1), 0, 0});
    w.insert(r.player, inv);
    got.clear();
    for (int i = 0; i < 30 && got.empty(); ++i) got = frame();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::get<gs_sim::edit::Wear>(std::get<gs_sim::cmd::InventoryEdit>(got[0]).edit).uid, 31u);
    EXPECT_EQ(w.resource<Tooltip>().pinned, std::optional<std::uint32_t>(31));
    EXPECT_TRUE(w.resource<InventoryOpen>().on);
    // One attack closes the window; the hit ends the step.
    got.clear();
    for (int i = 0; i < 30 && got.empty(); ++i) got = frame();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(w.resource<InventoryOpen>().on);
    frame({gs_sim::SimEvent::hit(false, false, 0, 0, r.id, dummy, 20.0, 60)});
    EXPECT_EQ(phase(), AutoLootPhase::ShowResult);
    const auto lines = logs.matching("auto-loot: ");
    // Exactly four lines in this order: first hit, chest, worn item, second hit. The last one
    // repeats the first damage, so the 12.5 has to be carried through all the phases between.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("dummy hit before 12.50"), std::string::npos);
    EXPECT_NE(lines[1].find("chest opened, 2 items"), std::string::npos);
    EXPECT_NE(lines[2].find("wearing Item 700 (700)"), std::string::npos);
    EXPECT_NE(lines[3].find("dummy hit after 20.00"), std::string::npos);
    EXPECT_NE(lines[3].find("before 12.50"), std::string::npos);
}

}  // namespace

namespace {

// A prompt that never names the chest, a chest without a main-hand item and a
// second hit that never comes: the check warns and interacts after 3 s,
// wears nothing, and gives the second hit up after 10 s as 0.
TEST(AutoLoot, WarnsWhenThePromptNeverPicksTheChestAndGivesTheSecondHitUp) {
    gs_client::testing::LogLines logs;
    Rig r;  // 0.1 s a frame
    World& w = r.w;
    w.insert_resource(gs_sim::GameData{std::make_shared<gs_sim::GameTables>()});
    w.insert_resource(AutoLoot{true});
    w.insert_resource(InteractTarget{});
    w.insert(r.player, gs_sim::Combatant{});
    w.insert(r.player, gs_sim::Inventory{});
    const gs_sim::SimId dummy{6}, chest{7};
    w.resource_mut<gs_sim::SimIndex>().insert(dummy, w.spawn(dummy, gs_sim::Kind::Dummy, whorl::physics::Position{{300, 0, 0}}, gs_sim::Combatant{}));
    w.resource_mut<gs_sim::SimIndex>().insert(chest, w.spawn(chest, gs_sim::Kind::Chest, whorl::physics::Position{{0, 300, 0}}));
    auto frame = [&](std::vector<gs_sim::SimEvent> events = {}) {
        w.resource_mut<FrameEvents>().events = std::move(events);
        auto_loot_step(w);
        return std::exchange(w.resource_mut<gs_sim::CommandQueue>().commands, {});
    };
    auto phase = [&] { return w.resource<AutoLootProgress>().phase; };
    // The first step has to run before the phase can be read, as neither the rig nor the test
    // inserts AutoLootProgress.
    frame();
    for (int i = 0; i < 30 && phase() == AutoLootPhase::AttackDummy; ++i) frame();
    frame({gs_sim::SimEvent::hit(false, false, 0, 0, r.id, dummy, 12.5, 80)});
    ASSERT_EQ(phase(), AutoLootPhase::OpenChest);
    // Timer 0 at the hit; the interact comes on the frame the timer passes 3 s.
    int frames = 0;
    std::vector<gs_sim::SimCommand> got;
    while (got.empty() && frames < 60) {
        got = frame();
        ++frames;
    }
    // At 0.1 s a frame, 30 frames only reach 3 s; the 31st is the one that passes it.
    EXPECT_EQ(frames, 31);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::get<gs_sim::cmd::Interact>(got[0]).target, chest);
    ASSERT_EQ(logs.matching("auto-loot: the prompt never picked the chest; interacting directly").size(), 1u);
    EXPECT_TRUE(logs.matching("auto-loot: the prompt")[0].starts_with("WARN "));
    gs_sim::SimEvent opened;
    // The list of ids stays empty, so there is nothing to pick up and the phase has to end by
    // itself.
    opened.kind = gs_sim::SimEventKind::ChestOpened;
    frame({opened});
    ASSERT_EQ(phase(), AutoLootPhase::PickUp);
    for (int i = 0; i < 60 && phase() != AutoLootPhase::HitAgain; ++i) frame();
    ASSERT_EQ(phase(), AutoLootPhase::HitAgain);
    EXPECT_TRUE(logs.matching("auto-loot: wearing").empty());
    // The window opens even though there was nothing to wear.
    EXPECT_TRUE(w.resource<InventoryOpen>().on);
    // One attack closes the window; no hit comes, and the step ends at 10 s.
    std::size_t attacks = 0;
    frames = 0;
    while (phase() == AutoLootPhase::HitAgain && frames < 200) {
        // Adds 1 for each attack, so a repeated attack while waiting would show in the total.
        for (const auto& c : frame()) attacks += std::holds_alternative<gs_sim::cmd::Attack>(c);
        ++frames;
    }
    EXPECT_EQ(attacks, 1u);
    // 10 s are 100 frames of 0.1 s; one frame either way allows for rounding as the timer adds up.
    EXPECT_GE(frames, 99);
    EXPECT_LE(frames, 101);
    EXPECT_EQ(phase(), AutoLootPhase::ShowResult);
    const auto after = logs.matching("auto-loot: dummy hit after");
    ASSERT_EQ(after.size(), 1u);
    // The missing hit is reported as 0.00 and the first hit's 12.50 is still given beside it.
    EXPECT_NE(after[0].find("dummy hit after 0.00 (formula, non-crit "), std::string::npos) << after[0];
    EXPECT_NE(after[0].find("; before 12.50"), std::string::npos) << after[0];
}

}  // namespace
