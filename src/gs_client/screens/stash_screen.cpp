// The stash and merchant screen: its tree, the redraw from the profile, and
// the clicks on items and goods with the tooltip.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>

#include <fmt/format.h>

#include "gs_client/screens/flow.hpp"
#include "gs_client/world/items_view.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/screens/settings.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/items.hpp"
#include "gs_sim/items/profile_store.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/query.hpp"

namespace gs_client {

namespace {

namespace ui = whorl::ui;

// Builds the stash and merchant screen, keeps its nodes in step with the profile and turns mouse
// presses into purchases, sales, moves and changes of worn items. The tree is built without items;
// marker components such as `StashGrid` and `StashSlot` let the redraw find the places to fill.
// `refresh_stash_screen` works only when the profile's revision differs from the one in
// `StashState`, which a fresh screen resets, and then replaces only the nodes that no longer
// match. `stash_interaction` edits the profile, stores it after a success and shows the reply.
// Both do nothing until the game tables are there.
constexpr glm::vec3 kCream{0.92f, 0.89f, 0.82f};
constexpr glm::vec3 kMuted{0.68f, 0.64f, 0.57f};
constexpr glm::vec3 kGold{0.95f, 0.8f, 0.4f};
// The side of one grid cell in pixels. The grid sizes in `spawn_stash_screen` are multiples of it
// written out as numbers, so they have to change with it.
constexpr float kCell = 44.0f;

const gs_sim::GameTables* tables_of(const whorl::World& world) {
    // Null both when the resource is absent and when it holds no tables yet; callers take either
    // as "not ready". The pointer is borrowed from the resource and must not be kept.
    const auto* data = world.get_resource<gs_sim::GameData>();
    return data && data->tables ? data->tables.get() : nullptr;
}

ui::Node panel_style(float gap) {
    ui::Node n;
    n.flex_direction = ui::FlexDirection::Column;
    n.padding = ui::UiRect::all(ui::Val::px(16));
    n.row_gap = ui::Val::px(gap);
    return n;
}

ui::BackgroundColor panel_bg() { return ui::BackgroundColor{ui::Color::srgb(0.07f, 0.06f, 0.05f, 0.9f)}; }

ui::Node row(float gap) {
    ui::Node n;
    n.flex_direction = ui::FlexDirection::Row;
    n.align_items = ui::AlignItems::Center;
    n.column_gap = ui::Val::px(gap);
    return n;
}


void spawn_grid_cells(whorl::World& world, whorl::Entity grid, int rows, int cols) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            ui::Node n = sized_node(kCell, kCell);
            // Absolute, so that the item nodes, children of the same grid, can lie over the cells
            // by the same arithmetic: row 2, column 3 is at left 132, top 88.
            n.position_type = ui::PositionType::Absolute;
            n.left = ui::Val::px(static_cast<float>(c) * kCell);
            n.top = ui::Val::px(static_cast<float>(r) * kCell);
            n.border = ui::UiRect::all(ui::Val::px(1));
            ui_child(world, grid, n, ui::BorderColor{ui::Color::srgb(0.25f, 0.22f, 0.19f)},
                     ui::BackgroundColor{ui::Color::srgb(0.13f, 0.11f, 0.1f)});
        }
}

ui::Color rarity_at(const gs_sim::ItemInstance& item, float alpha) {
    const glm::vec3 c = rarity_color(gs_sim::rarity_number(item.item.rarity));
    return ui::Color::srgb(c.r, c.g, c.b, alpha);
}

std::optional<ui::UiTexture> icon_texture(whorl::World& world, const std::optional<std::string>& icon) {
    auto* server = world.get_resource_mut<whorl::AssetServer>();
    // Without a path or an asset server there is no texture, and callers draw the item without a
    // picture.
    if (!icon || server == nullptr) return std::nullopt;
    auto handle = ui::load_image(*server, *icon);
    // Taken before the handle is moved into the list below.
    const ui::UiTexture t = ui::ui_texture(handle);
    // Redraws keep the nodes that did not change, and with them their
    // handles: one handle per texture is enough.
    auto& handles = world.init_resource<ItemIconHandles>().handles;
    if (std::ranges::find(handles, handle) == handles.end()) handles.push_back(std::move(handle));
    return t;
}

void cell_content(whorl::World& world, whorl::Entity cell, const std::optional<std::string>& icon,
                  const gs_sim::ItemInstance& item) {
    if (auto t = icon_texture(world, icon)) {
        ui::Node full;
        full.width = ui::Val::percent(100);
        full.height = ui::Val::percent(100);
        // Pointer events pass through the picture, so hovering and pressing reach the button it
        // lies on. The count's text does the same.
        ui_child(world, cell, full, ui::ImageNode{.texture = *t}, ui::IgnorePointer{});
    }
    // A single item shows no number. `item_cell_recount` relies on the same threshold.
    if (item.count >= 2) {
        ui::Node n;
        n.position_type = ui::PositionType::Absolute;
        n.right = ui::Val::px(3);
        n.bottom = ui::Val::px(1);
        // Left and top stay automatic so that the distances from the right and bottom edges place
        // the number in the corner.
        n.left = ui::Val::auto_();
        n.top = ui::Val::auto_();
        ui_child(world, cell, n, ui::Text{std::to_string(item.count)},
                 ui::TextFont{.family = "Noto Sans", .size = 15, .weight = 400},
                 ui::TextColor{ui::Color::srgb(kCream.r, kCream.g, kCream.b)}, ui::TextShadow{},
                 ui::TextLayout{}, ui::IgnorePointer{});
    }
}

// Holds what decides a node's picture and place; the redraw keeps a node while this is equal.
// Anything new that a node shows must be added here, or an old node would stay with outdated
// contents. A worn item has no grid place and uses 0, 0.
StashLook look_of(const gs_sim::ItemInstance& item, std::uint8_t x = 0, std::uint8_t y = 0) {
    return StashLook{item.item.item_id, item.count, gs_sim::rarity_number(item.item.rarity), x, y};
}

void spawn_grid_item(whorl::World& world, whorl::Entity grid, const gs_sim::BagEntry& entry,
                     const gs_sim::GameTables& g, bool in_stash) {
    {
        const auto* info = gs_sim::game_data_item_info(g, entry.item.item.item_id);
        // An item of 2 columns and 3 rows becomes 88 by 132 pixels. One the tables do not know
        // takes a single cell.
        const float w = info ? static_cast<float>(info->columns) * kCell : kCell;
        const float h = info ? static_cast<float>(info->rows) * kCell : kCell;
        ui::Node n = sized_node(w, h);
        n.position_type = ui::PositionType::Absolute;
        n.left = ui::Val::px(static_cast<float>(entry.x) * kCell);
        n.top = ui::Val::px(static_cast<float>(entry.y) * kCell);
        n.border = ui::UiRect::all(ui::Val::px(2));
        // The component carries what later steps need: the uid and the place for a click, the look
        // for the next redraw. No worn part marks it as lying in a grid.
        auto e = ui_child(world, grid, n, ui::BorderColor{rarity_at(entry.item, 0.8f)},
                          ui::BackgroundColor{rarity_at(entry.item, 0.12f)}, ui::Button{},
                          StashItem{std::nullopt, entry.item.uid, in_stash, look_of(entry.item, entry.x, entry.y)});
        cell_content(world, e, item_icon_path(world, entry.item.item.item_id), entry.item);
    }
}

// One item node per entry, in the given order, under the grid.
void spawn_grid_items(whorl::World& world, whorl::Entity grid, std::span<const gs_sim::BagEntry> entries,
                      const gs_sim::GameTables& g, bool in_stash) {
    for (const auto& entry : entries) spawn_grid_item(world, grid, entry, g, in_stash);
}

void spawn_worn_item(whorl::World& world, whorl::Entity slot, const gs_sim::ItemInstance& item,
                     std::int32_t part, const gs_sim::GameTables& g) {
    const auto* info = gs_sim::game_data_item_info(g, item.item.item_id);
    const float w = info ? static_cast<float>(info->columns) : 1.0f;
    const float h = info ? static_cast<float>(info->rows) : 1.0f;
    // Scales the longer side to 50 pixels and keeps the proportions, which fits the 52 pixel box
    // inside its 1 pixel border: 2 by 3 cells become about 33 by 50.
    const float s = 50.0f / std::max(w, h);
    ui::Node n = sized_node(w * s, h * s);
    // Automatic margins on all sides centre the item in its box.
    n.margin = ui::UiRect::all(ui::Val::auto_());
    n.border = ui::UiRect::all(ui::Val::px(1));
    auto e = ui_child(world, slot, n, ui::BorderColor{rarity_at(item, 0.8f)},
                      ui::BackgroundColor{rarity_at(item, 0.12f)}, ui::Button{},
                      StashItem{part, item.uid, false, look_of(item)});
    cell_content(world, e, item_icon_path(world, item.item.item_id), item);
}

ui::TextColor row_colour(bool affordable) {
    const glm::vec3 c = affordable ? kCream : kMuted;
    return ui::TextColor{ui::Color::srgb(c.r, c.g, c.b)};
}

// Declared ahead because the merchant list uses it before its definition.
template <class C>
std::vector<whorl::Entity> all_with(whorl::World& world);

// The rows follow the goods on sale; when those are the ones drawn, only the
// rows whose affordability changed are recoloured.
void fill_merchant_list(whorl::World& world, whorl::Entity list, const gs_sim::GameTables& g,
                        const gs_sim::Profile& p) {
    std::vector<gs_sim::MerchantOffer> goods;
    // The goods are worked out from the profile's run count on each redraw, not stored. Without a
    // config there are none, and the rows drawn earlier are removed.
    if (g.config) goods = gs_sim::merchant_roll_goods(*g.config, p.runs);
    const auto rows = all_with<MerchantRow>(world);
    bool same = rows.size() == goods.size();
    // Compared place by place, so equal goods met in another order count as changed; that costs a
    // rebuild and nothing else.
    for (std::size_t i = 0; same && i < rows.size(); ++i) same = world.get<MerchantRow>(rows[i])->goods == goods[i];
    if (same) {
        for (whorl::Entity r : rows) {
            const auto& m = *world.get<MerchantRow>(r);
            const bool affordable = p.gold >= m.goods.price;
            if (m.affordable == affordable) continue;
            world.get_mut<MerchantRow>(r)->affordable = affordable;
            // Only children with a text take the colour; the icon is a child of the row as well.
            if (const auto* kids = world.get<whorl::Children>(r))
                for (whorl::Entity k : kids->entities)
                    if (world.has<ui::Text>(k)) world.insert(k, row_colour(affordable));
        }
        return;
    }
    // From here on the list is rebuilt whole, the children of each row going with it.
    for (auto e : rows)
        if (world.is_alive(e)) world.despawn_recursive(e);
    for (const auto& offer : goods) {
        ui::Node n = row(8);
        n.padding = ui::UiRect::axes(ui::Val::px(4), ui::Val::px(2));
        const bool affordable = p.gold >= offer.price;
        // The row carries its offer, so a click buys exactly what is shown, and the next redraw
        // compares against it.
        auto r = ui_child(world, list, ui::Button{}, n, ui::BackgroundColor{ui::Color::srgb(0.13f, 0.11f, 0.1f)},
                          MerchantRow{offer, affordable});
        if (auto t = icon_texture(world, item_icon_path(world, offer.item_id))) ui_child(world, r, sized_node(34, 34), ui::ImageNode{.texture = *t});
        const glm::vec3 c = affordable ? kCream : kMuted;
        spawn_text(world, r, menu_text(merchant_row_label(item_display_name(world, offer.item_id), offer), 16, c));
    }
}

template <class C>
std::vector<whorl::Entity> all_with(whorl::World& world) {
    // Collected first, so callers can spawn, despawn and insert while they go through the result
    // without disturbing a running query.
    std::vector<whorl::Entity> out;
    whorl::query<whorl::Entity, whorl::With<C>>(world).for_each([&](whorl::Entity e) { out.push_back(e); });
    return out;
}

// Gives a copy, which stays valid when the caller then changes the inventory. An unknown uid gives
// none.
std::optional<gs_sim::ItemInstance> find_item_by_uid(const gs_sim::Inventory& inv, std::uint32_t uid) {
    for (const auto& item : gs_sim::inventory_items_iter(inv))
        if (item.uid == uid) return item;
    return std::nullopt;
}

std::string item_tooltip(whorl::World& world, const gs_sim::ItemInstance& item, const gs_sim::GameTables& g) {
    std::string out =
        fmt::format("{}  ({})", item_display_name(world, item.item.item_id), rarity_name(item.item.rarity));
    std::size_t lines = 0;
    for (const auto& a : item.item.affixes) {
        // The count is compared before it goes up, so six affixes are listed and the seventh ends
        // the loop.
        if (lines++ == 6) break;
        std::string name = a.attribute;
        std::replace(name.begin(), name.end(), '_', ' ');
        // A small negative value rounds to -0, which is zero: "+0", not "+-0".
        const double v = std::round(a.value * 1000.0) / 1000.0 + 0.0;
        // Only the plus has to be added, as a negative number brings its own sign: 0.12345 shows
        // as "+0.123" and -2.5 as "-2.5".
        out += fmt::format("\n  {}  {}{}", name, v >= 0 ? "+" : "", v);
    }
    // Raised to 0 before the cast, since a negative price would become a huge unsigned number. The
    // product is for the whole stack: 3 items at 25 give 75.
    const std::uint64_t price =
        static_cast<std::uint64_t>(std::max(0, gs_sim::game_data_item_price(g, item.item.item_id))) * item.count;
    out += price != 0 ? fmt::format("\nMerchant pays {} gold", price) : std::string("\nThe merchant doesn't buy this");
    return out;
}

}  // namespace

void item_cell_content(whorl::World& world, whorl::Entity cell, const gs_sim::GameData* data,
                       const gs_sim::ItemInstance& item) {
    // The same content as on this screen, so `item_cell_recount` works on these cells too. With
    // `data` given, the icon path comes from it instead of from the world.
    cell_content(world, cell,
                 data != nullptr ? item_icon_path(*data, item.item.item_id) : item_icon_path(world, item.item.item_id),
                 item);
}

void item_icons_preload(whorl::World& world, std::span<const std::int32_t> items) {
    const auto* data = world.get_resource<gs_sim::GameData>();
    if (data == nullptr) return;
    // The returned texture is not needed; the point is that `icon_texture` puts the handle into
    // `ItemIconHandles`. Repeating an item adds no second handle.
    for (std::int32_t item : items) icon_texture(world, item_icon_path(*data, item));
}

// False means the cell could not be updated in place and the caller has to draw it anew.
bool item_cell_recount(whorl::World& world, whorl::Entity cell, std::int32_t old_count, std::int32_t count) {
    // Below 2 there is no number node: going from 1 to 2 needs one made and from 2 to 1 needs it
    // removed, so only a change such as 5 to 3 can be done here.
    if (old_count < 2 || count < 2) return false;
    const auto* kids = world.get<whorl::Children>(cell);
    if (kids == nullptr) return false;
    // The first child with a text is the number, as `cell_content` gives a cell no other text.
    for (whorl::Entity k : kids->entities) {
        const auto* text = world.get<ui::Text>(k);
        if (text == nullptr) continue;
        std::string value = std::to_string(count);
        if (text->value != value) world.get_mut<ui::Text>(k)->value = std::move(value);
        return true;
    }
    return false;
}

// `why` comes without a full stop: "can't be worn" becomes "Can't: can't be worn."
std::string stash_refusal(std::string_view why) { return fmt::format("Can't: {}.", why); }

std::string moved_message(bool to_stash) { return fmt::format("Moved to the {}.", to_stash ? "stash" : "backpack"); }

std::string worn_message() { return "Worn."; }

std::string taken_off_message() { return "Taken off."; }

void spawn_stash_screen(whorl::World& world) {
    // The screen draws whole on every entry, whatever the revision; the last
    // visit's reply went with its action.
    world.init_resource<StashState>().drawn.reset();
    world.resource_mut<StashState>().last_message.clear();
    // The list starts anew with each visit and fills again as `icon_texture` draws the items.
    world.init_resource<ItemIconHandles>().handles.clear();
    auto root = menu_root(world, "Textures/CreateRole/T_UI_CreateRole_Bg");
    // The backpack is 10 by 5 cells of 44 pixels, 440 by 220, and the stash 12 by 10, 528 by 440.
    build_stash_children(world, root, 440, 220, 528, 440);
}

// Lays out the tree but reads nothing from the profile: the header, crest, grids, slots and goods
// stay empty until `refresh_stash_screen` finds them by their markers. The four sizes apply to the
// grid nodes only; the numbers of rows and columns are fixed below and must agree with them.
void build_stash_children(whorl::World& world, whorl::Entity root, float backpack_w, float backpack_h,
                          float stash_w, float stash_h) {
    ui::Node bar = row(12);
    bar.padding = ui::UiRect::axes(ui::Val::px(16), ui::Val::px(4));
    auto summary = ui_child(world, root, bar, panel_bg());
    ui_child(world, summary, sized_node(56, 56), ui::ImageNode{}, StashCrest{});
    auto header = spawn_text(world, summary, menu_text("", 22, kCream));
    world.insert(header, StashHeader{});
    ui::Node main = row(40);
    main.align_items = ui::AlignItems::Start;
    auto main_row = ui_child(world, root, main);
    auto character = ui_child(world, main_row, panel_style(10), panel_bg());
    auto title = ui_child(world, character, row(10));
    spawn_text(world, title, menu_text("Character", 24, kGold));
    menu_button(world, title, "Change class", MenuAction::of(MenuAction::NextClass), 200);
    // The second argument tells the two skill buttons apart: 0 for Q, 1 for E.
    menu_button(world, title, "Q skill", MenuAction::of(MenuAction::NextSkill, 0), 130);
    menu_button(world, title, "E skill", MenuAction::of(MenuAction::NextSkill, 1), 130);
    ui::Node slots_node = row(8);
    slots_node.row_gap = ui::Val::px(6);
    slots_node.flex_wrap = ui::FlexWrap::Wrap;
    // Sets where the slots wrap: seven boxes of 52 with gaps of 8 take 412 pixels, an eighth would
    // need 472. A label wider than its box lowers that number.
    slots_node.width = ui::Val::px(440);
    slots_node.align_items = ui::AlignItems::Start;
    auto slots = ui_child(world, character, slots_node);
    // The part number goes into `StashSlot`, and the redraw uses it to look up the worn item for
    // that box.
    for (std::int32_t part : kWornSlotOrder) {
        ui::Node cell;
        cell.flex_direction = ui::FlexDirection::Column;
        cell.align_items = ui::AlignItems::Center;
        auto c = ui_child(world, slots, cell);
        // The box, then its label under it: the labels of a row of slots
        // line up below the boxes instead of pushing them apart.
        ui::Node box = sized_node(52, 52);
        box.border = ui::UiRect::all(ui::Val::px(1));
        ui_child(world, c, box, ui::BorderColor{ui::Color::srgb(0.25f, 0.22f, 0.19f)},
                 ui::BackgroundColor{ui::Color::srgb(0.13f, 0.11f, 0.1f)}, StashSlot{part});
        spawn_text(world, c, menu_text(std::string(worn_slot_label(part)), 13, kMuted));
    }
    spawn_text(world, character, menu_text("Backpack", 18, kGold));
    auto backpack = ui_child(world, character, sized_node(backpack_w, backpack_h), StashGrid{false});
    spawn_grid_cells(world, backpack, 5, 10);
    ui::Node reply;
    reply.width = ui::Val::px(440);
    // A minimum height holds the line's place while it is empty, so the tooltip below does not
    // jump when a reply appears. The tooltip gets one for the same reason.
    reply.min_height = ui::Val::px(22);
    MenuText reply_text = menu_text("", 16, glm::vec3(1.0f, 0.82f, 0.45f));
    reply_text.font.family = "Noto Sans";
    world.insert(spawn_text(world, character, std::move(reply_text), reply), StashReply{});
    ui::Node tip;
    tip.width = ui::Val::px(440);
    tip.min_height = ui::Val::px(150);
    MenuText tip_text = menu_text("", 16, kCream);
    tip_text.font.family = "Noto Sans";
    auto tooltip = spawn_text(world, character, std::move(tip_text), tip);
    world.insert(tooltip, StashTooltip{});
    auto stash = ui_child(world, main_row, panel_style(10), panel_bg());
    spawn_text(world, stash, menu_text("Stash", 24, kGold));
    auto stash_grid = ui_child(world, stash, sized_node(stash_w, stash_h), StashGrid{true});
    spawn_grid_cells(world, stash_grid, 10, 12);
    spawn_text(world, stash,
               menu_text("Left click: move between backpack and stash.  Right click: wear / take off.\n"
                         "Shift + left click: sell to the merchant.",
                         15, kMuted));
    ui::Node merchant_node = panel_style(6);
    merchant_node.width = ui::Val::px(360);
    auto merchant = ui_child(world, main_row, merchant_node, panel_bg());
    spawn_text(world, merchant, menu_text("Merchant", 24, kGold));
    ui::Node list;
    list.flex_direction = ui::FlexDirection::Column;
    list.row_gap = ui::Val::px(2);
    // A longer list scrolls inside this height instead of stretching the panel.
    list.max_height = ui::Val::px(480);
    list.overflow = ui::Overflow{ui::OverflowAxis::Visible, ui::OverflowAxis::Scroll};
    ui_child(world, merchant, list, MerchantList{}, ui::ScrollPosition{});
    spawn_text(world, merchant, menu_text("Left click: buy (into the stash).", 15, kMuted));
    ui::Node bottom = row(20);
    bottom.margin.top = ui::Val::px(10);
    auto b = ui_child(world, root, bottom);
    menu_button(world, b, "Change map", MenuAction::of(MenuAction::NextMap), 220);
    menu_button(world, b, "Enter", MenuAction::of(MenuAction::EnterCrypt), 260);
    menu_button(world, b, "Quit", MenuAction::of(MenuAction::Quit), 220);
    auto warning = spawn_text(world, root, menu_text(save_warning_line(world), 18, glm::vec3(0.95f, 0.45f, 0.35f)));
    world.insert(warning, SaveWarningText{});
}

// The redraw: on entering the screen, when the game data first comes, and
// on a revision change; an unchanged frame only compares the revision.
void refresh_stash_screen(whorl::World& world) {
    const auto* g = tables_of(world);
    // Leaves before the revision is noted, so the first frame with game data still draws.
    if (g == nullptr) return;
    auto& state = world.init_resource<StashState>();
    const std::uint32_t revision = world.resource<ProfileRes>().revision;
    if (state.drawn == revision) return;
    state.drawn = revision;
    // A copy, so nothing below depends on the resource while nodes are spawned and despawned.
    const gs_sim::Profile p = world.resource<ProfileRes>().profile;
    // This list, the crest and the header are filled only when exactly one node carries the
    // marker; with none or several, that part is skipped and the others still drawn.
    if (auto lists = all_with<MerchantList>(world); lists.size() == 1) fill_merchant_list(world, lists[0], *g, p);
    // A profile without a career shows the art of class 2.
    const std::uint8_t crest_class = p.career ? static_cast<std::uint8_t>(p.career->number()) : 2;
    if (auto crests = all_with<StashCrest>(world); crests.size() == 1) {
        if (auto art = class_art_paths(*g, crest_class)) {
            const ui::UiTexture t = ui_texture_of(world, art->first);
            if (!(world.get<ui::ImageNode>(crests[0])->texture == t)) world.get_mut<ui::ImageNode>(crests[0])->texture = t;
        }
    }
    if (auto headers = all_with<StashHeader>(world); headers.size() == 1) {
        const std::uint32_t next = g->config ? gs_sim::profile_exp_to_next_level(p, *g->config) : 0;
        // Taken from the key table, so the summary names the bound keys rather than fixed ones.
        const Keys& keys = world.resource<Keys>();
        std::string summary = stash_summary(p, next, key_label(keys.of(KeyAction::SkillQ)),
                                            key_label(keys.of(KeyAction::SkillE)));
        if (world.get<ui::Text>(headers[0])->value != summary)
            world.get_mut<ui::Text>(headers[0])->value = std::move(summary);
    }
    // Item nodes: a node stays while its item is still there, at the same
    // place and with the same look; the others go, and the missing ones come.
    using Key = std::tuple<std::int32_t, bool, std::uint32_t>;  // worn part or -1, in the stash, uid
    // The place is part of the key, so a moved item counts as a different node. Item 17 is (-1,
    // false, 17) in the backpack, (-1, true, 17) in the stash and (3, false, 17) when worn on part
    // 3.
    auto key_of = [](const StashItem& s) { return Key{s.worn.value_or(-1), s.in_stash, s.uid}; };
    std::map<Key, std::pair<whorl::Entity, StashLook>> drawn;
    std::vector<whorl::Entity> stale;
    whorl::query<whorl::Entity, const StashItem&>(world).for_each([&](whorl::Entity e, const StashItem& s) {
        // The first node of a key is the one that can be kept; another with the same key goes
        // straight to the stale ones.
        if (!drawn.emplace(key_of(s), std::pair{e, s.look}).second) stale.push_back(e);
    });
    // A node whose look differs only in a shown count gets the new number.
    auto keep = [&](const StashItem& want) {
        auto it = drawn.find(key_of(want));
        if (it == drawn.end()) return false;
        // Copied out of the map, because the entry is erased before the function ends.
        auto [node, look] = it->second;
        // Replacing only the count shows whether anything else differs. A stack going from 20 to
        // 15 matches and has its number rewritten. An item moved by a column does not match, nor
        // does one going from 1 to 2 find a number to rewrite; their nodes stay in `drawn` and are
        // replaced.
        StashLook recounted = look;
        recounted.count = want.look.count;
        if (!(look == want.look) &&
            !(recounted == want.look && item_cell_recount(world, node, look.count, want.look.count)))
            return false;
        // The stored look has to follow the new count, or the next redraw would compare with the
        // old one.
        if (!(look == want.look)) world.get_mut<StashItem>(node)->look = want.look;
        drawn.erase(it);  // matched once: a second item of the same key is drawn anew
        return true;
    };
    // New nodes are only noted here and spawned after the stale ones are gone, so the old and new
    // node of an item never stand side by side.
    std::vector<std::pair<whorl::Entity, std::vector<gs_sim::BagEntry>>> grid_spawns;
    std::vector<std::pair<whorl::Entity, std::int32_t>> worn_spawns;
    for (auto e : all_with<StashGrid>(world)) {
        const bool in_stash = world.get<StashGrid>(e)->in_stash;
        std::vector<gs_sim::BagEntry> missing;
        for (const auto& entry : (in_stash ? p.stash : p.character).bag)
            if (!keep(StashItem{std::nullopt, entry.item.uid, in_stash, look_of(entry.item, entry.x, entry.y)}))
                missing.push_back(entry);
        grid_spawns.emplace_back(e, std::move(missing));
    }
    for (auto e : all_with<StashSlot>(world)) {
        const std::int32_t part = world.get<StashSlot>(e)->part;
        const auto it = p.character.worn.find(gs_sim::EnItemWearingPart::from_number(part));
        // An empty slot asks for nothing; a node still lying in it stays unmatched and is removed
        // with the rest.
        if (it != p.character.worn.end() && !keep(StashItem{part, it->second.uid, false, look_of(it->second)}))
            worn_spawns.emplace_back(e, part);
    }
    // What is left unmatched in `drawn` is no longer wanted.
    for (const auto& [key, node] : drawn) stale.push_back(node.first);
    // Despawning takes the icon and the number along with the item node.
    for (auto e : stale)
        if (world.is_alive(e)) world.despawn_recursive(e);
    for (const auto& [grid, entries] : grid_spawns)
        spawn_grid_items(world, grid, entries, *g, world.get<StashGrid>(grid)->in_stash);
    // `at` cannot fail: a slot is noted only when its part was found in this same copy of the
    // profile.
    for (const auto& [slot, part] : worn_spawns)
        spawn_worn_item(world, slot, p.character.worn.at(gs_sim::EnItemWearingPart::from_number(part)), part, *g);
    const std::string warning = save_warning_line(world);
    for (auto e : all_with<SaveWarningText>(world))
        if (world.get<ui::Text>(e)->value != warning) world.get_mut<ui::Text>(e)->value = warning;
}

void stash_interaction(whorl::World& world) {
    const auto* g = tables_of(world);
    if (g == nullptr) return;
    const auto* mouse = world.get_resource<whorl::gfx::ButtonInput<whorl::gfx::MouseButton>>();
    const auto* keys = world.get_resource<whorl::gfx::ButtonInput<whorl::gfx::KeyCode>>();
    // Without a mouse resource there are no clicks, but hovering and the tooltip still work.
    const bool left = mouse && mouse->just_pressed(whorl::gfx::MouseButton::Left);
    const bool right = mouse && mouse->just_pressed(whorl::gfx::MouseButton::Right);
    // The one under the pointer; in the frame of a left press, the one the
    // press went down on (the pointer may have moved on within the frame).
    std::optional<StashItem> hovered;
    std::optional<gs_sim::MerchantOffer> row_hovered;
    bool item_pressed = false, row_pressed = false;
    whorl::query<const ui::Interaction&, const StashItem&>(world).for_each(
        [&](const ui::Interaction& i, const StashItem& s) {
            // The first item met stays unless a later one is the pressed one, and nothing replaces
            // a pressed one. `hovered` is a copy, so it can still be used after the profile has
            // changed.
            if (i == ui::Interaction::None || item_pressed) return;
            item_pressed = left && i == ui::Interaction::Pressed;
            if (!hovered || item_pressed) hovered = s;
        });
    whorl::query<const ui::Interaction&, const MerchantRow&>(world).for_each(
        [&](const ui::Interaction& i, const MerchantRow& r) {
            if (i == ui::Interaction::None || row_pressed) return;
            row_pressed = left && i == ui::Interaction::Pressed;
            if (!row_hovered || row_pressed) row_hovered = r.goods;
        });
    const bool shift = keys && (keys->pressed(whorl::gfx::KeyCode::ShiftLeft) ||
                                keys->pressed(whorl::gfx::KeyCode::ShiftRight));
    // Starts from the last reply, so it stays on screen through frames in which nothing is
    // clicked.
    std::string message = world.init_resource<StashState>().last_message;
    bool save = false;
    {
        // The block ends this reference before the profile is stored; the tooltip fetches the
        // profile again.
        auto& p = world.resource_mut<ProfileRes>().profile;
        // Called only for changes that succeeded. A refusal sets the message alone and causes no
        // save.
        auto done = [&](std::string text) {
            message = std::move(text);
            save = true;
        };
        // A press on one of them is not a click on the other under the pointer now.
        if (row_hovered && left && (row_pressed || !item_pressed)) {
            if (auto r = gs_sim::profile_buy_item(p, *row_hovered, *g); !r) {
                message = stash_refusal(r.error().message());
            } else {
                done(fmt::format("Bought {} for {} gold.", item_display_name(world, row_hovered->item_id),
                                 row_hovered->price));
            }
        }
        // If the press went down on a merchant row and the pointer ended the frame over an item,
        // `row_pressed` is set and `item_pressed` is not: the purchase happens and the item is
        // left alone.
        if (hovered && left && (item_pressed || !row_pressed)) {
            // Tested before shift, so a worn item can be neither moved nor sold with the left
            // button; it has to be taken off first.
            if (hovered->worn) {
                message = stash_refusal("right click takes it off");
            } else if (shift) {
                if (auto r = gs_sim::profile_sell_item(p, hovered->uid, *g); !r) {
                    message = stash_refusal(r.error().message());
                } else {
                    done(fmt::format("Sold for {} gold.", *r));
                }
            } else if (auto r = gs_sim::profile_move_item(p, hovered->uid, *g); !r) {
                message = stash_refusal(r.error().message());
            } else {
                // The result tells where the item went, true meaning the stash.
                done(moved_message(*r));
            }
        } else if (hovered && right) {
            // Considered only when the left press did not act on the item, so one frame does at
            // most one thing to it.
            if (hovered->worn) {
                auto r = gs_sim::profile_take_off(p.character, gs_sim::EnItemWearingPart::from_number(*hovered->worn), *g);
                if (!r) {
                    message = stash_refusal(r.error().message());
                } else {
                    done(taken_off_message());
                }
            } else if (hovered->in_stash) {
                message = stash_refusal("move it to the backpack first");
            } else {
                // Looked up afresh by uid. An item no longer there, one the tables do not know and
                // one without a fitting slot all end in the same refusal.
                const auto item = find_item_by_uid(p.character, hovered->uid);
                const auto* info = item ? gs_sim::game_data_item_info(*g, item->item.item_id) : nullptr;
                const auto slot = info ? equip_slot_for_item(*info, p.character) : std::nullopt;
                if (!slot) {
                    message = stash_refusal("can't be worn");
                } else if (auto r = gs_sim::profile_edit_character(p, hovered->uid, *slot, *g); !r) {
                    message = stash_refusal(r.error().message());
                } else {
                    done(worn_message());
                }
            }
        }
    }
    // One write covers everything this frame changed.
    if (save) {
        // A success that did not reach the disk says so.
        if (auto r = store_profile(world); !r) message += " (" + save_warning_line(world) + ")";
    }
    // Kept for the next frame; `spawn_stash_screen` clears it on the next visit.
    world.init_resource<StashState>().last_message = message;
    for (auto e : all_with<StashReply>(world))
        if (world.get<ui::Text>(e)->value != message) world.get_mut<ui::Text>(e)->value = message;
    auto tips = all_with<StashTooltip>(world);
    // Only the tooltip needs this node, so the reply and the save are already done when it is
    // missing.
    if (tips.size() != 1) return;
    const auto& profile = world.resource<ProfileRes>().profile;
    std::string text;
    std::optional<gs_sim::ItemInstance> item;
    if (hovered) {
        // Searched after the clicks and across the whole profile: an item just moved keeps its
        // tooltip, one just sold no longer has any.
        for (auto& held : gs_sim::profile_items_iter(profile)) {
            if (held.uid != hovered->uid) continue;
            item = std::move(held);
            break;
        }
    }
    if (item) {
        text = item_tooltip(world, *item, *g);
    } else if (row_hovered) {
        const auto rarity = gs_sim::game_data_item_rarity(*g, row_hovered->item_id);
        text = fmt::format("{}  ({})\nThe merchant sells it for {} gold (you have {}).",
                           item_display_name(world, row_hovered->item_id),
                           rarity ? rarity_name(*rarity) : std::string("None"), row_hovered->price, profile.gold);
    }
    // With nothing under the pointer `text` is empty, which clears the tooltip.
    if (world.get<ui::Text>(tips[0])->value != text) world.get_mut<ui::Text>(tips[0])->value = std::move(text);
}

}  // namespace gs_client
