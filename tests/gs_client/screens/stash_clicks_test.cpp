// Clicks on the stash screen's items and goods rows and its tooltip, on the
// demo data root's tables: each case draws the screen for one profile, hovers
// one node, presses the buttons and runs the stash system once.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>

#include "../client_fixture.hpp"
#include "data_root/data_root.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/world/items_view.hpp"
#include "demo_data/items.hpp"
#include "gs_sim/items/inventory.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/ui/interaction.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/text.hpp"

namespace gs_client {
namespace {

namespace fs = std::filesystem;
using testing::Client;

// Drives the stash screen through a real client on the demo tables and checks what clicks do to
// the profile, the messages and the drawn nodes. A test builds a profile, hands it to Screen2,
// which enters the stash and runs frames until nodes exist, then sets pointer states by hand and
// calls the stash system directly. Results are read back from the profile, the stash state and the
// text nodes. Clicks go without frames; redraw and layout need frames, and an edit made straight
// to the profile also needs its revision raised. The tests skip when the stamp file of the demo
// data is absent.
const fs::path kDemo = fs::path(GS_BINARY_DIR) / "demo_data";
// Item instances are told apart by these uids, since the two swords share one item id. Zero stays
// free because the click table uses it for the goods row.
constexpr std::uint32_t kWornSword = 1, kPotions = 2, kBagSword = 3, kStashShield = 4;

// Loads the tables on the first call and hands out the same object afterwards. The index is
// declared before the build so that it is constructed first and destroyed last, as the asset root
// holds a pointer to it. The tests look for the stamp before coming here.
const gs_sim::GameData& demo_data() {
    static data_root::FolderIndex index;
    static const ClientBuild build = client_game_data_build(gs_sim::AssetRoot{kDemo, &index});
    return build.sim.game;
}

// The item gets rarity 5, which the tooltip test expects to read as "(Epic)". The uid must be
// unique within a profile, because nodes and bag entries are looked up by it.
gs_sim::ItemInstance instance(std::uint32_t uid, std::int32_t id, std::uint16_t count = 1) {
    gs_sim::ItemInstance i;
    i.uid = uid;
    i.item.item_id = id;
    i.item.rarity = gs_sim::EnItemRarity::from_number(5);
    i.count = count;
    return i;
}

// A Fighter with a worn sword, a potion stack and a second sword of eight
// affixes in the backpack, a shield in the stash and 10 gold.
gs_sim::Profile demo_profile() {
    // Other tests lean on these places and amounts: the potions are bag entry 0 and the sword
    // entry 1, the sword stands at column 2, and the tooltip of a goods row quotes the 10 gold.
    gs_sim::Profile p = gs_sim::profile_new();
    p.career = gs_sim::EnRoleCareerType::from_number(2);
    p.gold = 10;
    p.character.worn.emplace(gs_sim::EnItemWearingPart::from_number(1), instance(kWornSword, gs_demo::kDemoSword));
    p.character.bag.push_back({instance(kPotions, 100013, 3), 0, 0});
    gs_sim::ItemInstance sword = instance(kBagSword, gs_demo::kDemoSword);
    // The values exercise the number format: 0.12345 should be cut to three decimals, -2 should
    // carry no decimals, and eight entries exceed the six a tooltip lists. Index 5 holds 4, hence
    // the "affix test 5  +4" expected later.
    const double values[] = {0.12345, -2, 1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 8; ++i) {
        gs_sim::Affix a;
        a.attribute = "affix_test_" + std::to_string(i);
        a.value = values[i];
        sword.item.affixes.push_back(a);
    }
    p.character.bag.push_back({sword, 2, 0});
    p.stash.bag.push_back({instance(kStashShield, gs_demo::kDemoShield), 0, 0});
    return p;
}

// Holds a client standing on the stash screen, plus the lookups and input the tests share. Each
// instance owns its own client, so nothing a case changes in the profile reaches the next one.
struct Screen2 {
    Client c;
    explicit Screen2(const gs_sim::Profile& p) {
        c.frames(2);
        // Tables and profile go in before the state change, so the stash is first drawn from them.
        // The three frames after the change give it time to be entered, drawn and laid out.
        c.world().insert_resource(demo_data());
        c.res<ProfileRes>().profile = p;
        c.res<whorl::NextState<Screen>>().set(Screen::Stash);
        c.frames(3);
    }
    // Searches afresh on each call, because a redraw may replace an item's node by a new entity.
    // It gives nullopt when no node carries the uid.
    std::optional<whorl::Entity> item_node(std::uint32_t uid) {
        std::optional<whorl::Entity> out;
        whorl::query<whorl::Entity, const StashItem&>(c.world()).for_each([&](whorl::Entity e, const StashItem& s) {
            if (s.uid == uid) out = e;
        });
        return out;
    }
    // Takes the first row in query order, so the tests compare it with itself and read its price
    // from the row instead of assuming particular goods.
    std::optional<whorl::Entity> first_row() {
        std::optional<whorl::Entity> out;
        whorl::query<whorl::Entity, whorl::With<MerchantRow>>(c.world()).for_each([&](whorl::Entity e) {
            if (!out) out = e;
        });
        return out;
    }
    // Resets the interaction of all nodes before marking one, so a single node at most is hovered
    // afterwards. Passing nullopt leaves none. An entity passed in must carry an Interaction, as
    // the result of the lookup is dereferenced directly.
    void hover(std::optional<whorl::Entity> e) {
        whorl::query<whorl::Entity, whorl::ui::Interaction&>(c.world()).for_each(
            [&](whorl::Entity, whorl::ui::Interaction& i) { i = whorl::ui::Interaction::None; });
        if (e) *c.world().get_mut<whorl::ui::Interaction>(*e) = whorl::ui::Interaction::Hovered;
    }
    // One run of the stash system with these buttons just pressed.
    void click(bool left, bool right, bool shift) {
        // Input is wiped before the presses and again after the system has run, so a press counts
        // for one run only and nothing carries over from frames or earlier clicks. Clearing the
        // just-pressed marks comes after the release, so that it also drops any mark the release
        // leaves. With all three flags false, the call merely lets the system refresh the texts
        // for the hovered node.
        auto& mouse = c.res<whorl::gfx::ButtonInput<whorl::gfx::MouseButton>>();
        auto& keys = c.res<whorl::gfx::ButtonInput<whorl::gfx::KeyCode>>();
        mouse.release_all();
        mouse.clear_just();
        keys.release_all();
        keys.clear_just();
        if (left) mouse.press(whorl::gfx::MouseButton::Left);
        if (right) mouse.press(whorl::gfx::MouseButton::Right);
        if (shift) keys.press(whorl::gfx::KeyCode::ShiftLeft);
        stash_interaction(c.world());
        mouse.release_all();
        mouse.clear_just();
        keys.release_all();
        keys.clear_just();
    }
    // Reads the text of the node with the marker; if several had it, the last one visited would
    // win. An absent node and an empty text both give "".
    template <class Marker>
    std::string text_of() {
        std::string out;
        whorl::query<const whorl::ui::Text&, whorl::With<Marker>>(c.world())
            .for_each([&](const whorl::ui::Text& t) { out = t.value; });
        return out;
    }
    std::string tooltip() { return text_of<StashTooltip>(); }
    std::string reply() { return text_of<StashReply>(); }
    // Gives the box stored by the latest layout, so frames have to run between a change of text
    // and a reading that depends on it.
    template <class Marker>
    std::optional<whorl::ui::UiBox> box_of() {
        std::optional<whorl::ui::UiBox> out;
        whorl::query<const whorl::ui::ComputedNode&, whorl::With<Marker>>(c.world())
            .for_each([&](const whorl::ui::ComputedNode& n) { out = n.box; });
        return out;
    }
    // Hands out the live profile. Writing through it does not raise the revision, which the redraw
    // test therefore does itself.
    gs_sim::Profile& profile() { return c.res<ProfileRes>().profile; }
};

// Looks at the bag entries alone and not at worn items, so wearing an item turns the answer for
// the character to false and taking it off turns it to true.
bool in_bag(const gs_sim::Inventory& inv, std::uint32_t uid) {
    for (const auto& e : inv.bag)
        if (e.item.uid == uid) return true;
    return false;
}

// Runs each row of the table on a fresh profile and client, so the order of the cases does not
// matter. Checks particular to a case sit in its lambda; those common to all follow in the loop.
TEST(StashClicks, Table) {
    if (!fs::exists(kDemo / ".stamp")) GTEST_SKIP() << "the demo data root is not built";
    ASSERT_TRUE(demo_data().tables);
    struct Case {
        const char* name;
        std::uint32_t uid;  // 0: the first goods row
        bool left, right, shift;
        std::function<void(Screen2&, const std::string& message)> check;
    };
    const Case cases[] = {
        {"shift and left on a worn item sells nothing", kWornSword, true, false, true,
         [](Screen2& s, const std::string& m) {
             EXPECT_EQ(m, "Can't: right click takes it off.");
             // The gold is still the 10 of the demo profile and the sword is still worn, so
             // neither the sale nor the taking off took place.
             EXPECT_EQ(s.profile().gold, 10u);
             EXPECT_EQ(s.profile().character.worn.size(), 1u);
         }},
        {"right on a stash item that could be worn", kStashShield, false, true, false,
         [](Screen2& s, const std::string& m) {
             EXPECT_EQ(m, "Can't: move it to the backpack first.");
             EXPECT_TRUE(in_bag(s.profile().stash, kStashShield));
         }},
        {"left and right together: only the left moves it", kPotions, true, true, false,
         [](Screen2& s, const std::string& m) {
             EXPECT_EQ(m, "Moved to the stash.");
             EXPECT_TRUE(in_bag(s.profile().stash, kPotions));
         }},
        {"left on a stash item brings it back", kStashShield, true, false, false,
         [](Screen2& s, const std::string& m) {
             EXPECT_EQ(m, "Moved to the backpack.");
             EXPECT_TRUE(in_bag(s.profile().character, kStashShield));
         }},
        {"right on the worn sword takes it off", kWornSword, false, true, false,
         [](Screen2& s, const std::string& m) {
             EXPECT_EQ(m, "Taken off.");
             EXPECT_TRUE(s.profile().character.worn.empty());
             EXPECT_TRUE(in_bag(s.profile().character, kWornSword));
         }},
        {"right on the backpack sword wears it", kBagSword, false, true, false,
         [](Screen2& s, const std::string& m) {
             EXPECT_EQ(m, "Worn.");
             EXPECT_FALSE(in_bag(s.profile().character, kBagSword));
             // Searches all worn parts, as the case fixes neither the part the sword takes nor
             // what becomes of the sword already worn.
             EXPECT_TRUE(std::ranges::any_of(s.profile().character.worn,
                                             [](const auto& w) { return w.second.uid == kBagSword; }));
         }},
        {"right on a potion cannot wear it", kPotions, false, true, false,
         [](Screen2&, const std::string& m) { EXPECT_EQ(m, "Can't: can't be worn."); }},
        {"shift and left sells the potions", kPotions, true, false, true,
         [](Screen2& s, const std::string& m) {
             // Only the start of the message is compared, because the amount comes from the
             // tables.
             EXPECT_TRUE(m.starts_with("Sold for ")) << m;
             EXPECT_FALSE(in_bag(s.profile().character, kPotions));
         }},
        {"buying with too little gold", 0, true, false, false,
         [](Screen2& s, const std::string& m) {
             EXPECT_EQ(m, "Can't: not enough gold.");
             EXPECT_EQ(s.profile().gold, 0u);
             // The one entry is the shield that was there from the start, so the refused purchase
             // delivered nothing to the stash.
             EXPECT_EQ(s.profile().stash.bag.size(), 1u);
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        gs_sim::Profile p = demo_profile();
        // With 10 gold the first row might be within reach, depending on the tables; with none,
        // any goods with a price above zero are refused.
        if (k.uid == 0) p.gold = 0;
        Screen2 s(p);
        // Read after the screen is set up, so that only changes made by the click are counted.
        const std::uint32_t before = s.c.res<ProfileRes>().revision;
        s.hover(k.uid == 0 ? s.first_row() : s.item_node(k.uid));
        ASSERT_TRUE(k.uid == 0 ? s.first_row().has_value() : s.item_node(k.uid).has_value());
        s.click(k.left, k.right, k.shift);
        const std::string message = s.c.res<StashState>().last_message;
        k.check(s, message);
        // The prefix decides which revision step is expected: a refusal leaves it alone, a success
        // raises it by exactly one. A new refusal message has to begin the same way for this check
        // to hold.
        const bool refused = message.starts_with("Can't");
        EXPECT_EQ(s.c.res<ProfileRes>().revision - before, refused ? 0u : 1u);
        // The reply keeps its own line, hovered or not; with nothing
        // hovered the tooltip is empty.
        EXPECT_EQ(s.reply(), message);
        // A run with no node hovered and no button pressed must empty the tooltip while leaving
        // the reply of the previous click in place.
        s.hover(std::nullopt);
        s.click(false, false, false);
        EXPECT_EQ(s.reply(), message);
        EXPECT_EQ(s.tooltip(), "");
    }
}

// A refusal made while the pointer rests on the item shows at once, on its
// own line above the tooltip, which goes on describing the item; and the
// reply is the visit's own: the stash entered again (after a run) starts
// without the last visit's.
TEST(StashReply, ShowsBesideTheTooltipAndGoesWithTheVisit) {
    if (!fs::exists(kDemo / ".stamp")) GTEST_SKIP() << "the demo data root is not built";
    gs_sim::Profile p = demo_profile();
    // Without a career the backpack sword, which the click table shows can otherwise be worn, is
    // refused for lack of a class.
    p.career.reset();
    Screen2 s(p);
    s.hover(s.item_node(kBagSword));
    s.click(false, true, false);
    EXPECT_EQ(s.c.res<StashState>().last_message, "Can't: no class picked.");
    // Frames on, the pointer still resting on the sword.
    s.c.frames(2);
    // Set again so that the pointer state is known, whatever the two frames made of it.
    s.hover(s.item_node(kBagSword));
    s.click(false, false, false);
    EXPECT_EQ(s.reply(), "Can't: no class picked.");
    // The tooltip must begin with the item's name, which shows that the refusal did not take its
    // place.
    EXPECT_TRUE(s.tooltip().starts_with(item_display_name(s.c.world(), gs_demo::kDemoSword))) << s.tooltip();
    const auto reply = s.box_of<StashReply>();
    const auto tip = s.box_of<StashTooltip>();
    ASSERT_TRUE(reply && tip);
    // A height above zero proves that the reply was really laid out; an empty box could satisfy
    // the position check below without showing anything.
    EXPECT_GT(reply->size.y, 0.0f);
    EXPECT_LE(reply->max().y, tip->min.y + 0.01f) << "the reply lies above the tooltip, apart from it";
    // Leaving for the title and coming back makes a second visit within the same client. Frames
    // run after each change so that the title is entered before the stash is requested again.
    s.c.res<whorl::NextState<Screen>>().set(Screen::Title);
    s.c.frames(2);
    s.c.res<whorl::NextState<Screen>>().set(Screen::Stash);
    s.c.frames(2);
    EXPECT_EQ(s.c.res<StashState>().last_message, "");
    EXPECT_EQ(s.reply(), "");
}

// In the frame of a left press the pointer may have moved on from what it
// went down on (pressed) to something else (hovered): the click is the
// pressed one's alone.
TEST(StashClicks, APressActsOnWhatItWentDownOnNotWhereThePointerMovedOn) {
    if (!fs::exists(kDemo / ".stamp")) GTEST_SKIP() << "the demo data root is not built";
    for (const bool on_row : {true, false}) {
        SCOPED_TRACE(on_row ? "down on a goods row, on to the potions" : "down on the potions, on to a goods row");
        gs_sim::Profile p = demo_profile();
        // Zero gold makes the two outcomes easy to tell apart: a click taken by the row gives a
        // refusal, one taken by the potions gives a move.
        p.gold = 0;
        Screen2 s(p);
        const auto row = s.first_row();
        const auto potions = s.item_node(kPotions);
        ASSERT_TRUE(row && potions);
        // Hovering comes first because it resets all interactions; done after the next line, it
        // would wipe out the Pressed state.
        s.hover(on_row ? potions : row);
        *s.c.world().get_mut<whorl::ui::Interaction>(on_row ? *row : *potions) = whorl::ui::Interaction::Pressed;
        s.click(true, false, false);
        const std::string message = s.c.res<StashState>().last_message;
        EXPECT_EQ(message, on_row ? "Can't: not enough gold." : "Moved to the stash.");
        EXPECT_EQ(in_bag(s.profile().stash, kPotions), !on_row);
    }
}

TEST(StashTooltip, ItemsShowSixAffixesAndGoodsTheirPrice) {
    if (!fs::exists(kDemo / ".stamp")) GTEST_SKIP() << "the demo data root is not built";
    gs_sim::Profile p = demo_profile();
    // No bonus still reads as one, and so does a loss too small to show.
    p.character.bag.at(1).item.item.affixes.at(2).value = -0.0004;
    // The affix is edited before this line because the constructor puts the profile into the
    // client and draws from that.
    Screen2 s(p);
    s.hover(s.item_node(kBagSword));
    s.click(false, false, false);
    const std::string tip = s.tooltip();
    // Underscores in the attribute names appear as spaces. At three decimals 0.12345 gives +0.123,
    // while -0.0004 rounds to zero and must read +0, not -0.
    EXPECT_NE(tip.find("  (Epic)\n  affix test 0  +0.123\n  affix test 1  -2\n  affix test 2  +0\n"),
              std::string::npos)
        << tip;
    EXPECT_NE(tip.find("affix test 5  +4"), std::string::npos) << tip;
    EXPECT_EQ(tip.find("affix test 6"), std::string::npos) << tip;
    // Counts the line breaks of the whole text, so an extra line anywhere, such as a seventh
    // affix, would raise the number and fail.
    EXPECT_EQ(std::count(tip.begin(), tip.end(), '\n'), 7) << tip;
    // A stack sells for its whole count.
    s.hover(s.item_node(kPotions));
    s.click(false, false, false);
    // The price is looked up so that the expectation follows the tables. With a price of 4, for
    // instance, the stack of 3 would have to read 12 gold.
    const std::int32_t each = gs_sim::game_data_item_price(*demo_data().tables, 100013);
    ASSERT_GT(each, 0);
    EXPECT_TRUE(s.tooltip().ends_with(fmt::format("\nMerchant pays {} gold", 3 * each))) << s.tooltip();
    auto row = s.first_row();
    ASSERT_TRUE(row);
    s.hover(row);
    s.click(false, false, false);
    // The price comes from the row's own goods. The 10 gold in the expected text is untouched,
    // since the runs in this test press no button.
    const auto goods = s.c.world().get<MerchantRow>(*row)->goods;
    EXPECT_TRUE(s.tooltip().ends_with(
        fmt::format("\nThe merchant sells it for {} gold (you have 10).", goods.price)))
        << s.tooltip();
}

// The worn slots are 52 px boxes with their label under each box, 8 px
// apart in a row; the tooltip is a "Noto Sans" 16 text at least 150 px high.
TEST(StashLayout, SlotBoxesLabelsAndTheTooltip) {
    if (!fs::exists(kDemo / ".stamp")) GTEST_SKIP() << "the demo data root is not built";
    Screen2 s(demo_profile());
    auto& w = s.c.world();
    std::vector<whorl::ui::UiBox> boxes;
    whorl::query<whorl::Entity, const StashSlot&, const whorl::ui::ComputedNode&>(w).for_each(
        [&](whorl::Entity e, const StashSlot&, const whorl::ui::ComputedNode& n) {
            boxes.push_back(n.box);
            EXPECT_FLOAT_EQ(n.box.size.x, 52.0f);
            EXPECT_FLOAT_EQ(n.box.size.y, 52.0f);
            // Goes from the box up to its parent and lists that column's children, whose order
            // decides what is stacked on top. The ASSERT lines in this lambda end only the current
            // slot's visit; the query goes on with the next slot.
            const auto& column = w.get<whorl::Children>(w.get<whorl::Parent>(e)->entity)->entities;
            ASSERT_EQ(column.size(), 2u);
            EXPECT_EQ(column[0], e) << "the box comes first, its label under it";
            const auto* label = w.get<whorl::ui::ComputedNode>(column[1]);
            ASSERT_NE(label, nullptr);
            // The label has to start at or below the bottom edge of the box, with 0.01 px allowed
            // for float rounding.
            EXPECT_GE(label->box.min.y, n.box.min.y + n.box.size.y - 0.01f);
        });
    ASSERT_EQ(boxes.size(), 9u);
    // Compares neighbours in query order, which must run left to right within a row. A 52 px box
    // at x = 0 requires the next to start at 60 or later, less the rounding allowance.
    for (std::size_t i = 1; i < boxes.size(); ++i) {
        if (boxes[i].min.y != boxes[i - 1].min.y) continue;  // a new row
        EXPECT_GE(boxes[i].min.x - (boxes[i - 1].min.x + boxes[i - 1].size.x), 8.0f - 0.01f) << i;
    }
    // Counted because the checks inside the query would pass unnoticed if no tooltip node matched.
    std::size_t tips = 0;
    whorl::query<const whorl::ui::TextFont&, const whorl::ui::ComputedNode&, whorl::With<StashTooltip>>(w).for_each(
        [&](const whorl::ui::TextFont& font, const whorl::ui::ComputedNode& n) {
            ++tips;
            EXPECT_EQ(font.family, "Noto Sans");
            EXPECT_FLOAT_EQ(font.size, 16.0f);
            EXPECT_GE(n.box.size.y, 150.0f);
        });
    EXPECT_EQ(tips, 1u);
    // An item takes its cells: the 1 x 3 sword of the backpack stands from its column 2.
    const auto* info = gs_sim::game_data_item_info(*demo_data().tables, gs_demo::kDemoSword);
    ASSERT_NE(info, nullptr);
    const auto sword = s.item_node(kBagSword);
    ASSERT_TRUE(sword);
    const auto* node = w.get<whorl::ui::ComputedNode>(*sword);
    // The sword's parent is the grid, so subtracting the grid's corner gives the position inside
    // it, independent of where the grid lies on screen.
    const auto* grid = w.get<whorl::ui::ComputedNode>(w.get<whorl::Parent>(*sword)->entity);
    ASSERT_TRUE(node && grid);
    // One cell is 44 px, so a sword of 1 column and 3 rows measures 44 by 132 px, and its place at
    // column 2, row 0 puts it 88 px from the left edge and 0 from the top.
    EXPECT_FLOAT_EQ(node->box.size.x, 44.0f * static_cast<float>(info->columns));
    EXPECT_FLOAT_EQ(node->box.size.y, 44.0f * static_cast<float>(info->rows));
    EXPECT_FLOAT_EQ(node->box.min.x - grid->box.min.x, 2 * 44.0f);
    EXPECT_FLOAT_EQ(node->box.min.y - grid->box.min.y, 0.0f);
}

// Uses entity ids as the identity of nodes: an equal id after a redraw means the node was kept, a
// different one that it was built anew. The ids are therefore taken before the first change and
// compared after each one.
TEST(StashRedraw, KeepsTheNodesThatDidNotChange) {
    if (!fs::exists(kDemo / ".stamp")) GTEST_SKIP() << "the demo data root is not built";
    gs_sim::Profile p = demo_profile();
    // Starting without gold makes the goods row unaffordable, which gives the dim colour that the
    // later recolouring is compared with.
    p.gold = 0;
    Screen2 s(p);
    // Takes the colour of the first child that has one, or a default colour if none has.
    auto text_colour = [&](whorl::Entity row) {
        for (whorl::Entity k : s.c.world().get<whorl::Children>(row)->entities)
            if (const auto* c = s.c.world().get<whorl::ui::TextColor>(k)) return c->color;
        return whorl::ui::Color{};
    };
    const auto sword = s.item_node(kBagSword), shield = s.item_node(kStashShield), worn = s.item_node(kWornSword);
    const auto potions = s.item_node(kPotions);
    const auto row = s.first_row();
    ASSERT_TRUE(sword && shield && worn && potions && row);
    const auto dim = text_colour(*row);
    // A revision change with the same profile rebuilds nothing.
    s.c.res<ProfileRes>().revision += 1;
    s.c.frames(1);
    EXPECT_EQ(s.item_node(kBagSword), sword);
    EXPECT_EQ(s.first_row(), row);
    // The potions move to the stash and one count changes: those two nodes
    // are new, the others stay; gold recolours the goods rows in place.
    auto& prof = s.profile();
    auto it = std::ranges::find_if(prof.character.bag, [](const auto& e) { return e.item.uid == kPotions; });
    // The entry is copied before the erase, which invalidates the iterator.
    gs_sim::BagEntry moved = *it;
    prof.character.bag.erase(it);
    // Column 5 keeps the potions clear of the shield, which stands at column 0 of the stash.
    moved.x = 5;
    prof.stash.bag.push_back(moved);
    // The front entry is still the shield, as the potions were appended behind it. Its uid and
    // place stay the same, so only the count can cause its node to be replaced.
    prof.stash.bag.front().item.count = 2;
    prof.gold = 1'000'000;
    s.c.res<ProfileRes>().revision += 1;
    s.c.frames(1);
    EXPECT_EQ(s.item_node(kBagSword), sword);
    EXPECT_EQ(s.item_node(kWornSword), worn);
    // Both lookups must succeed before the lines below dereference them.
    ASSERT_TRUE(s.item_node(kPotions) && s.item_node(kStashShield));
    EXPECT_NE(s.item_node(kPotions), potions);
    EXPECT_TRUE(s.c.world().get<StashItem>(*s.item_node(kPotions))->in_stash);
    EXPECT_NE(s.item_node(kStashShield), shield);
    // The replaced nodes must be gone from the world and not merely joined by new ones.
    EXPECT_FALSE(s.c.world().is_alive(*potions));
    EXPECT_FALSE(s.c.world().is_alive(*shield));
    EXPECT_EQ(s.first_row(), row);
    EXPECT_TRUE(s.c.world().get<MerchantRow>(*row)->affordable);
    EXPECT_NE(text_colour(*row), dim);
    // Four items exist: the worn sword, the backpack sword, the potions and the shield. Any other
    // count would mean a leftover, doubled or lost node.
    std::size_t nodes = 0;
    whorl::query<whorl::With<StashItem>>(s.c.world()).for_each([&](auto&&...) { ++nodes; });
    EXPECT_EQ(nodes, 4u);
    // The goods are affordable from exactly their price.
    const auto price = s.c.world().get<MerchantRow>(*row)->goods.price;
    // A price above zero keeps price - 1 from wrapping below zero in the first pair.
    ASSERT_GT(price, 0u);
    // Tests both sides of the limit: at a price of 50, 49 gold is too little and 50 is enough. The
    // row must remain the same entity through both changes.
    for (const auto& [gold, affordable] : {std::pair{price - 1, false}, std::pair{price, true}}) {
        s.profile().gold = gold;
        s.c.res<ProfileRes>().revision += 1;
        s.c.frames(1);
        EXPECT_EQ(s.first_row(), row);
        EXPECT_EQ(s.c.world().get<MerchantRow>(*row)->affordable, affordable) << gold;
    }
}

}  // namespace
}  // namespace gs_client
