#pragma once
// Menu buttons, the actions they request and the menu screens (title with
// its class pick, stash and merchant, result).
//
// A press only queues its action in `PendingAction`; one dispatcher checks
// that the action is allowed on the current screen and carries it out, so an
// action is done once or dropped. Menu screens are built whole on entering
// their screen under a root that carries `MenuScoped` and is removed on
// leaving; the stash redraws whole when the profile's revision changes.
//
//   auto root = menu_root(world, "Textures/Login/T_Login_Background");
//   menu_button(world, root, "Play", MenuAction::of(MenuAction::Play), 300.0f);
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "gs_sim/items/merchant.hpp"
#include "whorl/assets.hpp"
#include "whorl/ui/image.hpp"
#include "whorl/ui/interaction.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/text.hpp"
#include "whorl/world.hpp"

namespace gs_sim {
struct Profile;
struct ItemInstance;
struct GameTables;
struct GameData;
}  // namespace gs_sim

namespace gs_client {

struct PressArena {
    bool on = false;
};

// One menu action; `PickClass` carries a career value, `NextSkill` a slot
// (0 the Q skill, 1 the E skill).
struct MenuAction {
    enum Kind : std::uint8_t {
        Play, Arena, PickClass, NextClass, NextSkill, EnterCrypt, Continue, Quit, Resume,
        Settings, Abandon, QuitToTitle, SettingsDefaults, SettingsBack, NextMap,
    };
    Kind kind = Play;
    std::uint8_t payload = 0;
    static MenuAction of(Kind k, std::uint8_t payload = 0) { return MenuAction{k, payload}; }
    bool operator==(const MenuAction&) const = default;
};
// "Play", "PickClass(7)", "NextSkill(1)".
std::string menu_action_name(const MenuAction& a);

struct MenuButton {
    MenuAction action;
};
// The interaction a button had when last looked at, and whether it changed
// in this frame (the press system keeps it; the tint reads it).
struct ButtonSeen {
    whorl::ui::Interaction last = whorl::ui::Interaction::None;
    bool changed = false;
};
struct MenuScoped {};

// Title.
struct ClassPick {};
struct ClassCard {};

// Stash and merchant.
struct StashHeader {};
struct StashCrest {};
struct StashSlot {
    std::int32_t part = 0;
};
struct StashGrid {
    bool in_stash = false;
};
// What an item node shows; a redraw keeps a node whose look is unchanged.
struct StashLook {
    std::int32_t item_id = 0;
    std::int32_t count = 0;
    std::int32_t rarity = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    bool operator==(const StashLook&) const = default;
};
struct StashItem {
    std::optional<std::int32_t> worn;
    std::uint32_t uid = 0;
    bool in_stash = false;
    StashLook look;
};
struct StashTooltip {};
// The stash screen's reply to the last action ("Moved to the stash.", "Can't: ..."):
// a line of its own above the tooltip, so that hovering an item never hides it.
struct StashReply {};
struct MerchantList {};
struct MerchantRow {
    gs_sim::MerchantOffer goods;
    // Drawn bright (affordable) or dimmer.
    bool affordable = true;
};
// The stash screen's remembered state: the revision drawn last (none: draw
// on the next frame) and the last action's message, which belongs to the
// visit of the screen it was made in (cleared on every entry).
// Keeps the item icons of the screens loaded while they are shown.
struct ItemIconHandles {
    std::vector<whorl::Handle<whorl::Texture>> handles;
};
// The stash screen's "Progress not saved" line.
struct SaveWarningText {};
struct StashState {
    std::optional<std::uint32_t> drawn;
    std::string last_message;
};

// ---------------------------------------------------------------- texts

std::string_view class_display_name(std::uint8_t career);
// The class's career icon and role icon paths, none without a playable row.
std::optional<std::pair<std::string, std::string>> class_art_paths(const gs_sim::GameTables& g,
                                                                   std::uint8_t career);
// "Can't: {why}."
std::string stash_refusal(std::string_view why);
// What the stash screen says after a move ("Moved to the stash." or "...
// backpack."), a wear and a take-off.
std::string moved_message(bool to_stash);
std::string worn_message();
std::string taken_off_message();
std::string_view skill_display_name(std::uint8_t skill);
// The class's skill lists (Q, E) for careers 0 (none) to 8; empty otherwise.
std::pair<std::span<const std::uint8_t>, std::span<const std::uint8_t>> class_skill_lists(
    std::optional<std::uint8_t> career);
// "no class" / class name, level, map, gold, runs, skills and the gear note.
// The skills are named with the keys that cast them ("Q", "E" unless rebound).
std::string stash_summary(const gs_sim::Profile& p, std::uint32_t next_level_exp, std::string_view q_key = "Q",
                          std::string_view e_key = "E");
// The result screen's verdict, its sRGB colour and the sentence.
struct ResultTexts {
    std::string verdict;
    glm::vec3 colour{0.0f};
    std::string sentence;
    std::string experience;
    std::string totals;
};
struct LastRun;
ResultTexts result_texts(const LastRun& run, const gs_sim::Profile& p);
// The merchant row's label: "{name} x{count}  -  {price} gold".
std::string merchant_row_label(std::string_view name, const gs_sim::MerchantOffer& goods);
// The one line shown while progress cannot be saved; empty when saving works.
std::string save_warning_line(const whorl::World& world);

// ---------------------------------------------------------------- builders

// A UI texture below the user-interface folder, by its path without ".png".
whorl::ui::UiTexture ui_texture_of(whorl::World& world, std::string_view path);
// Spawns an entity under `parent`.
template <class... C>
whorl::Entity ui_child(whorl::World& world, whorl::Entity parent, C&&... components) {
    whorl::Entity e = world.spawn(std::forward<C>(components)...);
    world.set_parent(e, parent);
    return e;
}
struct MenuText {
    whorl::ui::Text text;
    whorl::ui::TextFont font;
    whorl::ui::TextColor colour;
};
// Size 40 and more: "Libre Baskerville" bold; smaller: the UI font, regular.
MenuText menu_text(std::string label, float size, glm::vec3 srgb);
whorl::Entity spawn_text(whorl::World& world, whorl::Entity parent, MenuText text,
                         whorl::ui::Node node = {});
whorl::Entity menu_root(whorl::World& world, std::string_view background);
// The node of a full-screen overlay that centres its one child (pause, settings).
whorl::ui::Node overlay_root_node();
// A node of a fixed size in UI pixels.
whorl::ui::Node sized_node(float w, float h);
whorl::Entity menu_button(whorl::World& world, whorl::Entity parent, std::string_view label,
                          MenuAction action, float width);
// The label child of a menu button: the UI font, size 22, cream.
whorl::Entity menu_button_label(whorl::World& world, whorl::Entity button, std::string_view label);
// One item cell of the stash, merchant and inventory grids: the item's icon
// filling `cell` (through `data` when given, else the world's game data) and
// its count at the bottom right when 2 or more.
void item_cell_content(whorl::World& world, whorl::Entity cell, const gs_sim::GameData* data,
                       const gs_sim::ItemInstance& item);
// The icons `item_cell_content` shows for these items, asked for ahead (as a
// level is built, for the items the hero enters with) and kept with the
// screens' item icons.
void item_icons_preload(whorl::World& world, std::span<const std::int32_t> items);
// Writes a new stack count into a cell that `item_cell_content` filled, when
// the old and the new count both show; false when the cell must be rebuilt.
bool item_cell_recount(whorl::World& world, whorl::Entity cell, std::int32_t old_count, std::int32_t count);

// ---------------------------------------------------------------- systems

void press_menu_button(whorl::World& world);
void tint_menu_buttons(whorl::World& world);
void dispatch_menu_action(whorl::World& world);
void despawn_menu_scoped(whorl::World& world);
void spawn_title_screen(whorl::World& world);
void spawn_stash_screen(whorl::World& world);
// The stash screen's tree under its root: the summary bar, the character
// panel with its slots, the backpack grid (`backpack_w` by `backpack_h`
// pixels) and the tooltip, the stash grid (`stash_w` by `stash_h`), the
// merchant's list and the bottom buttons.
void build_stash_children(whorl::World& world, whorl::Entity root, float backpack_w, float backpack_h,
                          float stash_w, float stash_h);
void build_result_screen(whorl::World& world);
// The screens' trees under their menu roots: the title's banner, buttons and
// hidden class pick (with the class cards when the game data is there), and
// the result's verdict banner, texts and Continue.
void build_title_children(whorl::World& world, whorl::Entity root, const gs_sim::GameTables* g);
void build_result_children(whorl::World& world, whorl::Entity root, const ResultTexts& texts);
// The stash's redraw, then its clicks and tooltip.
void refresh_stash_screen(whorl::World& world);
void stash_interaction(whorl::World& world);

}  // namespace gs_client
