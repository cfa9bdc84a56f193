// Menu presses, tints and the dispatcher; the title, class-pick and result
// screens; the texts the menu screens show.
#include "gs_client/screens/menus.hpp"

#include <array>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/pause.hpp"
#include "gs_client/screens/settings.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/maps/map.hpp"
#include "whorl/app.hpp"
#include "whorl/event.hpp"
#include "whorl/log.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/transform.hpp"

namespace gs_client {

namespace {

constexpr whorl::Logger log{"gs_client::menus"};
namespace ui = whorl::ui;

constexpr glm::vec3 kCream{0.92f, 0.89f, 0.82f};
constexpr glm::vec3 kMuted{0.68f, 0.64f, 0.57f};
constexpr glm::vec3 kWarning{0.95f, 0.45f, 0.35f};

// Indexed by the number of the action's kind, so the order has to be that of the `MenuAction`
// kinds.
constexpr std::array<std::string_view, 15> kActionNames{
    "Play",     "Arena",    "PickClass", "NextClass", "NextSkill",       "EnterCrypt",
    "Continue", "Quit",     "Resume",    "Settings",  "Abandon",         "QuitToTitle",
    "SettingsDefaults", "SettingsBack", "NextMap"};

// Gives both the order of the class cards and the steps of NextClass. The first entry, 2, is also
// where NextClass starts when the profile has no class or one not listed here.
constexpr std::array<std::uint8_t, 8> kClassCycle{2, 1, 4, 3, 5, 6, 7, 8};

// The skills a class may put on its two keys, as indexes into the names of `skill_display_name`:
// `kQ3` holds 7 and 9, Petrifying Poison and Flying Blades. The first of a list is the default. Q
// and E lists must both have an entry, since callers test only the Q list before reading the first
// of each.
constexpr std::uint8_t kQ0[] = {0, 2, 4}, kE0[] = {1, 3};
constexpr std::uint8_t kQ1[] = {5}, kE1[] = {6};
constexpr std::uint8_t kQ3[] = {7, 9}, kE3[] = {8, 10, 11};
constexpr std::uint8_t kQ4[] = {18, 20}, kE4[] = {19, 21};
constexpr std::uint8_t kQ5[] = {12}, kE5[] = {13};
constexpr std::uint8_t kQ6[] = {22, 24}, kE6[] = {23};
constexpr std::uint8_t kQ7[] = {14, 16}, kE7[] = {15, 17};
constexpr std::uint8_t kQ8[] = {25}, kE8[] = {26, 28};

// Narrows the career number to a byte. Numbers outside 0 to 255 become 255, which has no name and
// no skills; a bare cast would wrap 258 to 2 and show a real class.
std::optional<std::uint8_t> career_of(const gs_sim::Profile& p) {
    if (!p.career) return std::nullopt;
    const auto n = p.career->number();
    return n >= 0 && n <= 255 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(n))
                              : std::optional<std::uint8_t>(255);
}

Screen current_screen(const whorl::World& world) {
    return world.resource<whorl::State<Screen>>().current;
}

// Only asks for the change; `current_screen` reads a different resource, which this leaves alone.
void go_to(whorl::World& world, Screen s) { world.resource_mut<whorl::NextState<Screen>>().set(s); }

// Null while the game data or its tables are missing, so each caller needs a path without tables.
const gs_sim::GameTables* tables_of(const whorl::World& world) {
    const auto* data = world.get_resource<gs_sim::GameData>();
    return data && data->tables ? data->tables.get() : nullptr;
}

// Judges an action by the state at dispatch, not at the press. An action whose screen has gone, or
// that the settings overlay now covers, is dropped. The switch has no default, so a new kind is
// refused until it gets a case.
bool allowed(const whorl::World& world, const MenuAction& a) {
    const Screen screen = current_screen(world);
    const bool paused = world.resource<Paused>().on;
    const bool overlay = world.resource<SettingsOpen>().open;
    switch (a.kind) {
        case MenuAction::Play:
        case MenuAction::Arena:
        case MenuAction::PickClass:
            return screen == Screen::Title;
        case MenuAction::NextClass:
        case MenuAction::NextSkill:
        case MenuAction::EnterCrypt:
        case MenuAction::NextMap:
            return screen == Screen::Stash;
        case MenuAction::Continue:
            return screen == Screen::Result;
        case MenuAction::Resume:
            return paused && !overlay;
        case MenuAction::Settings:
            // Settings opens from the title or from a pause on whatever screen, but not a second
            // time over itself.
            return (paused || screen == Screen::Title) && !overlay;
        case MenuAction::Abandon:
        case MenuAction::QuitToTitle:
            return paused && screen == Screen::Run;
        case MenuAction::SettingsDefaults:
        case MenuAction::SettingsBack:
            return overlay;
        case MenuAction::Quit:
            return true;
    }
    return false;
}

// With tables the change goes through `profile_set_class`. Without them only the career field is
// set, so a card can still be picked before the data is in. Callers store the profile themselves.
void set_class(whorl::World& world, std::uint8_t career) {
    auto& p = world.resource_mut<ProfileRes>().profile;
    const auto value = gs_sim::EnRoleCareerType::from_number(career);
    if (const auto* g = tables_of(world)) {
        gs_sim::profile_set_class(p, value, *g);
    } else {
        p.career = value;
    }
}

void abandon(whorl::World& world) {
    // Unpaused before the player check, so the pause ends even when there is no run to abandon.
    world.resource_mut<Paused>().on = false;
    const auto id = world.resource<LocalPlayer>().id;
    if (!id) return;
    // Only a request: the simulation ends the run when it handles the command.
    world.resource_mut<gs_sim::CommandQueue>().push(gs_sim::cmd::AbandonRun{*id});
}

// Moves one key's skill to the next in the class's list and stores the profile. Slot 0 is the Q
// list, other slots the E list.
void next_skill(whorl::World& world, std::uint8_t slot) {
    auto& p = world.resource_mut<ProfileRes>().profile;
    const auto career = career_of(p);
    auto [q, e] = class_skill_lists(career);
    if (q.empty()) return;
    // A profile without chosen skills starts from the class defaults. The whole pair is saved
    // below, so the key that was not touched gets its default written too.
    gs_sim::SkillPair pair = p.skills.value_or(
        gs_sim::SkillPair{static_cast<gs_sim::SkillKind>(q[0]), static_cast<gs_sim::SkillKind>(e[0])});
    auto list = slot == 0 ? q : e;
    auto& current = slot == 0 ? pair.first : pair.second;
    // A skill that is not in the list leaves this at 0, so the step lands on the list's first
    // entry.
    std::size_t next = 0;
    // With the E list 8, 10, 11, skill 10 moves to 11, and 11 at index 2 gives (2 + 1) % 3 = 0,
    // back to 8. A list of one entry stays where it is.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (static_cast<std::uint8_t>(current) == list[i]) next = (i + 1) % list.size();
    current = static_cast<gs_sim::SkillKind>(list[next]);
    p.skills = pair;
    (void)store_profile(world);
}

// Carries out an allowed action.
void carry_out(whorl::World& world, const MenuAction& a) {
    switch (a.kind) {
        case MenuAction::Play: {
            // With a class chosen, Play goes straight to the stash. Otherwise it stays on the
            // title and uncovers the class panel, whose cards carry on with PickClass.
            if (world.resource<ProfileRes>().profile.career) {
                go_to(world, Screen::Stash);
                return;
            }
            std::vector<whorl::Entity> panels;
            whorl::query<whorl::Entity, whorl::With<ClassPick>>(world).for_each(
                [&](whorl::Entity e) { panels.push_back(e); });
            // Nothing is uncovered unless exactly one panel exists.
            if (panels.size() == 1) {
                if (auto* v = world.get_mut<whorl::Visibility>(panels[0])) *v = whorl::Visibility::Inherited;
            }
            return;
        }
        case MenuAction::Arena:
            world.resource_mut<Arena>().on = true;
            go_to(world, Screen::TestRoom);
            return;
        case MenuAction::PickClass:
            // The payload is the career number that `spawn_class_card` put on the card.
            set_class(world, a.payload);
            (void)store_profile(world);
            go_to(world, Screen::Stash);
            return;
        case MenuAction::NextClass: {
            // Unlike PickClass, this does nothing without tables, so the class is always changed
            // through `profile_set_class` here.
            if (tables_of(world) == nullptr) return;
            const auto career = career_of(world.resource<ProfileRes>().profile);
            std::uint8_t next = kClassCycle[0];
            // Class 1 at index 1 moves to 4, and 8 at the last index wraps to 2. The loop compares
            // the old career, not `next`, so it cannot step twice.
            for (std::size_t i = 0; i < kClassCycle.size(); ++i)
                if (career && *career == kClassCycle[i]) next = kClassCycle[(i + 1) % kClassCycle.size()];
            set_class(world, next);
            (void)store_profile(world);
            return;
        }
        case MenuAction::NextSkill:
            next_skill(world, a.payload);
            return;
        case MenuAction::EnterCrypt:
            // No screen change here: the pending flag asks for the entry, and `first_screen_mark`
            // counts no frame as whole while it stands.
            world.resource_mut<EntryCover>().pending = true;
            return;
        case MenuAction::Continue:
            go_to(world, Screen::Stash);
            return;
        case MenuAction::Quit:
            world.resource_mut<whorl::Events<whorl::AppExit>>().send(whorl::AppExit::success());
            return;
        case MenuAction::Resume:
            world.resource_mut<Paused>().on = false;
            return;
        case MenuAction::Settings: {
            auto& open = world.resource_mut<SettingsOpen>();
            open.open = true;
            open.capture = 255;
            return;
        }
        case MenuAction::Abandon:
            abandon(world);
            return;
        case MenuAction::QuitToTitle: {
            // The title is the run end's next screen only when the abandon is
            // really asked for: without a local player no run ends, and a
            // flag left set would send the next run's end to the title.
            const bool ends_run = world.resource<LocalPlayer>().id.has_value();
            abandon(world);
            if (ends_run) world.resource_mut<AfterRun>().screen = Screen::Title;
            return;
        }
        case MenuAction::SettingsDefaults: {
            auto& s = world.resource_mut<Settings>();
            // Everything returns to its default except the resolution and the window mode, so the
            // window does not change under the player. The overlay stays open.
            Settings d;
            d.resolution = s.resolution;
            d.window = s.window;
            s = std::move(d);
            return;
        }
        case MenuAction::SettingsBack:
            world.resource_mut<SettingsOpen>().open = false;
            return;
        case MenuAction::NextMap: {
            auto& p = world.resource_mut<ProfileRes>().profile;
            // Anything but "crypt", an unset map included, becomes "crypt"; "crypt" becomes
            // "castle".
            p.map = p.map == std::optional<std::string>("crypt") ? std::string("castle") : std::string("crypt");
            (void)store_profile(world);
            return;
        }
    }
}

ui::Node column_node(float gap) {
    ui::Node n;
    n.flex_direction = ui::FlexDirection::Column;
    n.align_items = ui::AlignItems::Center;
    n.row_gap = ui::Val::px(gap);
    return n;
}


// "Progress not saved: ..." under a menu screen's children, when it stands.
void spawn_save_warning(whorl::World& world, whorl::Entity root) {
    // Read once while the screen is being built. An empty line means there is nothing to warn
    // about, and no node is spawned.
    const std::string line = save_warning_line(world);
    if (line.empty()) return;
    spawn_text(world, root, menu_text(line, 18, kWarning));
}

struct ClassArt {
    std::string career_icon;
    std::string role_icon;
};

// Goes from the career to its playable role, then to that role's table row, and builds two short
// paths that `ui_texture_of` completes. If config, role or row is missing there is no art, and the
// card is built without pictures.
std::optional<ClassArt> class_display_art(const gs_sim::GameTables& g, std::uint8_t career) {
    if (!g.config) return std::nullopt;
    auto role = gs_sim::class_tables_playable_role(*g.config, gs_sim::EnRoleCareerType::from_number(career));
    if (!role) return std::nullopt;
    const gs_sim::ExcelRoleType* row = nullptr;
    // The null test keeps the first matching row, should a role id occur twice.
    for (const auto& r : g.config->excel_role_type)
        if (row == nullptr && r.type_id == *role) row = &r;
    if (row == nullptr) return std::nullopt;
    return ClassArt{"Textures/Icon/CareerIcon/" + row->icon_career,
                    fmt::format("Textures/Icon/CareerIcon/RoleIcon_{}", *role)};
}

// The art frame (the role picture with the career icon over its foot, or
// empty without art), a spacer and the class name.
void build_class_card_content(whorl::World& world, whorl::Entity card, const std::optional<ClassArt>& art,
                              std::uint8_t career) {
    // The frame has its fixed size with or without art, so the names of all cards stay on one
    // line.
    auto frame = ui_child(world, card, sized_node(125, 266));
    if (art) {
        ui::Node full;
        full.width = ui::Val::percent(100);
        full.height = ui::Val::percent(100);
        ui_child(world, frame, full, ui::ImageNode{.texture = ui_texture_of(world, art->role_icon)});
        ui::Node icon = sized_node(76, 76);
        icon.position_type = ui::PositionType::Absolute;
        // (125 - 76) / 2 = 24.5 centres the icon in the frame's width.
        icon.left = ui::Val::px(24.5f);
        // The icon hangs 34 px below the frame. The spacer of 30 and the card's two row gaps of 6
        // put the name 42 px below it, clear of the icon.
        icon.bottom = ui::Val::px(-34);
        ui_child(world, frame, icon, ui::ImageNode{.texture = ui_texture_of(world, art->career_icon)});
    }
    ui_child(world, card, sized_node(0, 30));
    spawn_text(world, card, menu_text(std::string(class_display_name(career)), 20, kCream));
}

void spawn_class_card(whorl::World& world, whorl::Entity parent, const gs_sim::GameTables* g,
                      std::uint8_t career) {
    ui::Node n;
    n.width = ui::Val::px(158);
    n.padding = ui::UiRect::all(ui::Val::px(8));
    n.border = ui::UiRect::all(ui::Val::px(2));
    n.flex_direction = ui::FlexDirection::Column;
    n.align_items = ui::AlignItems::Center;
    n.row_gap = ui::Val::px(6);
    // `ClassCard` makes `tint_menu_buttons` colour the border instead of an image. The border
    // colour here equals its resting tint, which is written only after a change.
    auto card = ui_child(world, parent, ui::Button{}, n,
                         ui::BackgroundColor{ui::Color::srgb(0.04f, 0.035f, 0.03f, 0.88f)},
                         ui::BorderColor{ui::Color::srgb(0.35f, 0.28f, 0.18f)}, ClassCard{},
                         MenuButton{MenuAction::of(MenuAction::PickClass, career)}, ButtonSeen{});
    // Without tables the card still gets its empty frame and its name, and still works as a
    // button.
    build_class_card_content(world, card, g != nullptr ? class_display_art(*g, career) : std::nullopt, career);
}

}  // namespace

// Career icon first, role picture second. Both are strings, so swapping them would go unnoticed by
// the compiler.
std::optional<std::pair<std::string, std::string>> class_art_paths(const gs_sim::GameTables& g,
                                                                   std::uint8_t career) {
    auto art = class_display_art(g, career);
    if (!art) return std::nullopt;
    return std::pair{art->career_icon, art->role_icon};
}

// The name for the log line. The remainder keeps the index inside the table, and the two kinds
// whose payload matters show it, as in "PickClass(3)".
std::string menu_action_name(const MenuAction& a) {
    const std::string_view name = kActionNames[static_cast<std::size_t>(a.kind) % kActionNames.size()];
    if (a.kind == MenuAction::PickClass || a.kind == MenuAction::NextSkill)
        return fmt::format("{}({})", name, a.payload);
    return std::string(name);
}

// Numbers outside 1 to 8, the 255 of `career_of` included, read "Unknown class".
std::string_view class_display_name(std::uint8_t career) {
    static constexpr std::array<std::string_view, 9> kNames{
        "Unknown class", "Swordmaster", "Fighter", "Rogue", "Priest", "Wizard", "Death Knight", "Lich",
        "Druid"};
    return career >= 1 && career <= 8 ? kNames[career] : kNames[0];
}

// The position in the table is the skill's number, so an entry put in the middle would rename all
// skills after it.
std::string_view skill_display_name(std::uint8_t skill) {
    static constexpr std::array<std::string_view, 32> kNames{
        "Whirlwind",        "Charge",          "War Cry",       "Inspire",
        "Rend",             "Psychic Flying Swords", "Blade Waltz", "Petrifying Poison",
        "Fade into the Void", "Flying Blades", "Swift Concealment", "Shadow Veil",
        "Pyroblast",        "Flame Shock",     "Blizzard",      "Ice Barrier",
        "Frost Torment",    "Ice Armor",       "Oracle",        "Divine Protection",
        "Heal",             "Guardian",        "Wraith Ring",   "Soul Chain",
        "Soul Storm",       "Wild Awakening",  "Force of Nature", "Shadow Pounce",
        "Rejuvenation",     "Blessing",        "Monster ability", "Item"};
    return skill < kNames.size() ? kNames[skill] : std::string_view("Unknown skill");
}

// The Q and E lists of a class. No career or 0 counts as class 2, and numbers above 8 give two
// empty lists. The spans view static arrays, so they stay valid after the call.
std::pair<std::span<const std::uint8_t>, std::span<const std::uint8_t>> class_skill_lists(
    std::optional<std::uint8_t> career) {
    using S = std::span<const std::uint8_t>;
    switch (career.value_or(0)) {
        case 0:
        case 2: return {S(kQ0), S(kE0)};
        case 1: return {S(kQ1), S(kE1)};
        case 3: return {S(kQ3), S(kE3)};
        case 4: return {S(kQ4), S(kE4)};
        case 5: return {S(kQ5), S(kE5)};
        case 6: return {S(kQ6), S(kE6)};
        case 7: return {S(kQ7), S(kE7)};
        case 8: return {S(kQ8), S(kE8)};
        default: return {};
    }
}

// One line for the stash, such as "Rogue level 3 (40/100 exp)  |  Gothic Castle  |  12 gold  |  1
// run (0 out, 1 died)  |  Q Petrifying Poison, E Fade into the Void". `next` is the number after
// the slash.
std::string stash_summary(const gs_sim::Profile& p, std::uint32_t next, std::string_view q_key, std::string_view e_key) {
    const auto career = career_of(p);
    const std::string cls = career ? std::string(class_display_name(*career)) : std::string("no class");
    // Stands when the profile names no map or one the lookup does not know.
    std::string_view map = "Gothic Castle";
    if (p.map)
        if (auto def = gs_sim::dungeon_def_lookup(*p.map)) map = def->display_name;
    std::string skills;
    auto [q, e] = class_skill_lists(career);
    if (!q.empty()) {
        // The class defaults show until the profile holds a chosen pair. A profile without a
        // career also gets here, with the lists of class 2.
        std::uint8_t qs = q[0], es = e[0];
        if (p.skills) {
            qs = static_cast<std::uint8_t>(p.skills->first);
            es = static_cast<std::uint8_t>(p.skills->second);
        }
        skills = fmt::format("  |  {} {}, {} {}", q_key, skill_display_name(qs), e_key, skill_display_name(es));
    } else {
        // A class this build has no skills for.
        skills = "   |   no class skills";
    }
    const std::string gear = gs_sim::inventory_is_empty(p.character) ? "  |  no gear: class kit" : "";
    return fmt::format("{} level {} ({}/{} exp)  |  {}  |  {} gold  |  {} {} ({} out, {} died){}{}", cls,
                       p.level, p.exp, next, map, p.gold, p.runs, p.runs == 1 ? "run" : "runs", p.extractions,
                       p.deaths, skills, gear);
}

namespace {

// The word for the map the run was played on, which need not be the
// profile's choice (a developer option, a map that failed to load): the
// generated dungeon is "the dungeon".
std::string_view map_word(const LastRun& run) {
    if (auto def = gs_sim::dungeon_def_lookup(run.map)) return def->key;
    return "dungeon";
}

}  // namespace

// Turns a finished run into the result screen's texts. Outcome 0 is an escape, 2 the timeout, and
// all others read as a death. Level and totals come from the profile, so it must already hold the
// run's gains.
ResultTexts result_texts(const LastRun& run, const gs_sim::Profile& p) {
    ResultTexts t;
    if (run.outcome == 0) {
        t.verdict = "EXTRACTED";
        t.colour = {0.40f, 1.00f, 0.50f};
        // Left out at zero, so the sentence ends after the items.
        const std::string gold = run.gold != 0 ? fmt::format(" and {} gold", run.gold) : std::string();
        // 125 seconds read "2:05": 125 / 60 = 2, and the remainder 5 is padded to two digits.
        t.sentence = fmt::format("You got out with {} {}{}, {}:{:02} before the {} closed.", run.items,
                                 run.items == 1 ? "item" : "items", gold, run.seconds / 60, run.seconds % 60,
                                 map_word(run));
    } else if (run.outcome == 2) {
        t.verdict = "TIME RAN OUT";
        t.colour = {0.90f, 0.30f, 0.25f};
        t.sentence = fmt::format("The {} claimed you. Everything you carried is lost.", map_word(run));
    } else {
        t.verdict = "YOU DIED";
        t.colour = {0.90f, 0.15f, 0.10f};
        // The floor counts from 0, so floor 0 reads "floor 1". The cast comes first, so the 1 is
        // added in 64 bits.
        t.sentence = fmt::format("You fell on floor {}. Everything you carried is lost.",
                                 static_cast<std::int64_t>(run.floor) + 1);
    }
    t.experience = fmt::format("+{} experience{}", run.exp,
                               run.levels > 0 ? fmt::format("  -  level up! now level {}", p.level)
                                              : std::string());
    t.totals = fmt::format("Level {} ({} exp)   |   gold {}   |   runs {}, extractions {}, deaths {}", p.level,
                           p.exp, p.gold, p.runs, p.extractions, p.deaths);
    return t;
}

// A count of 3 at price 45 reads "name x3  -  45 gold". Counts below 2 show the bare name, and the
// price is printed as given, not multiplied by the count.
std::string merchant_row_label(std::string_view name, const gs_sim::MerchantOffer& goods) {
    const std::string label =
        goods.count >= 2 ? fmt::format("{} x{}", name, goods.count) : std::string(name);
    return fmt::format("{}  -  {} gold", label, goods.price);
}

// At most two lines: the profile that was kept aside, then one reason for not saving. Empty when
// the status is missing or has nothing to tell.
std::string save_warning_line(const whorl::World& world) {
    const auto* status = world.get_resource<SaveStatus>();
    if (status == nullptr) return {};
    std::string line;
    if (status->kept_aside)
        line = fmt::format("The profile could not be read: it was kept as {} and a new one was started.",
                           *status->kept_aside);
    // Puts a line break only between lines, so a lone warning has none in front.
    auto add = [&](const std::string& more) { line += (line.empty() ? "" : "\n") + more; };
    if (status->last_failure) {
        // An actual failure takes precedence over saving being off, so the two never appear
        // together.
        add("Progress not saved: " + *status->last_failure);
    } else if (status->saving_off) {
        add("Progress not saved: " + status->off_reason.value_or(std::string("saving is off")));
    }
    return line;
}

// ---------------------------------------------------------------- systems

void press_menu_button(whorl::World& world) {
    // Turns interactions into one pending action. A button fires only in the call where its state
    // becomes Pressed, so holding it down sends nothing more. If two buttons are pressed in the
    // same call, the one visited last wins.
    std::optional<MenuAction> pressed;
    whorl::query<const ui::Interaction&, const MenuButton&, ButtonSeen&>(world).for_each(
        [&](const ui::Interaction& i, const MenuButton& b, ButtonSeen& seen) {
            // Every button is updated, pressed or not, because `tint_menu_buttons` reads this
            // flag. It holds only until the next call, so the tint has to run in between.
            seen.changed = seen.last != i;
            seen.last = i;
            if (seen.changed && i == ui::Interaction::Pressed) pressed = b.action;
        });
    if (pressed) world.resource_mut<PendingAction>().action = *pressed;
}

void tint_menu_buttons(whorl::World& world) {
    // Only the buttons whose state moved are written: a write marks the node
    // changed, and a changed node lays its whole tree out again.
    std::vector<std::pair<whorl::Entity, ui::Interaction>> moved;
    // The entities are gathered first and their components written after the walk.
    whorl::query<whorl::Entity, const ui::Interaction&, const ButtonSeen&>(world).for_each(
        [&](whorl::Entity e, const ui::Interaction& i, const ButtonSeen& seen) {
            if (seen.changed) moved.emplace_back(e, i);
        });
    for (auto [e, i] : moved) {
        // Cards have two looks, as hovered and pressed share the bright border.
        if (world.has<ClassCard>(e) && world.has<ui::BorderColor>(e)) {
            world.get_mut<ui::BorderColor>(e)->color = i == ui::Interaction::None ? ui::Color::srgb(0.35f, 0.28f, 0.18f)
                                                                                 : ui::Color::srgb(0.95f, 0.75f, 0.40f);
        } else if (world.has<ui::ImageNode>(e)) {
            // Hover shows the picture at full brightness, a press darkens it below the resting
            // tint. A button with neither an image nor a card's border is left as it is.
            world.get_mut<ui::ImageNode>(e)->color = i == ui::Interaction::Hovered   ? ui::Color::linear_rgba(1, 1, 1, 1)
                                                     : i == ui::Interaction::Pressed ? ui::Color::srgb(0.60f, 0.58f, 0.55f)
                                                                                     : ui::Color::srgb(0.82f, 0.80f, 0.78f);
        }
    }
}

void dispatch_menu_action(whorl::World& world) {
    auto& pending = world.resource_mut<PendingAction>();
    if (!pending.action) return;
    // Copied and cleared before the check, so a refused action is dropped and cannot fire later on
    // another screen.
    const MenuAction a = *pending.action;
    pending.action.reset();
    if (!allowed(world, a)) return;
    log.info("menu: {} on {}", menu_action_name(a), screen_name(current_screen(world)));
    carry_out(world, a);
}

// The roots are collected first because despawning inside the query would change what it is
// walking over.
void despawn_menu_scoped(whorl::World& world) {
    std::vector<whorl::Entity> roots;
    whorl::query<whorl::Entity, whorl::With<MenuScoped>>(world).for_each(
        [&](whorl::Entity e) { roots.push_back(e); });
    for (auto e : roots) world.despawn_recursive(e);
}

void spawn_title_screen(whorl::World& world) {
    auto root = menu_root(world, "Textures/Login/T_Login_Background");
    build_title_children(world, root, tables_of(world));
}

// Fills the title under a given root. `g` may be null, which leaves the class cards without art.
void build_title_children(whorl::World& world, whorl::Entity root, const gs_sim::GameTables* g) {
    ui_child(world, root, sized_node(905, 127),
             ui::ImageNode{.texture = ui_texture_of(world, "Textures/Login/T_Login_Background_05")});
    spawn_text(world, root, menu_text("offline single-player remake", 22, kMuted));
    ui_child(world, root, sized_node(0, 14));
    menu_button(world, root, "Play", MenuAction::of(MenuAction::Play), 300);
    menu_button(world, root, "Test Arena", MenuAction::of(MenuAction::Arena), 300);
    menu_button(world, root, "Settings", MenuAction::of(MenuAction::Settings), 300);
    menu_button(world, root, "Quit", MenuAction::of(MenuAction::Quit), 300);
    ui::Node panel = column_node(12);
    panel.margin.top = ui::Val::px(16);
    // Built hidden with the rest of the title. The Play action finds it by `ClassPick` and
    // uncovers it when the profile has no class.
    auto pick = ui_child(world, root, panel, ClassPick{}, whorl::Visibility::Hidden);
    spawn_text(world, pick, menu_text("Choose your class", 28, kCream));
    ui::Node row;
    row.flex_direction = ui::FlexDirection::Row;
    row.justify_content = ui::JustifyContent::Center;
    row.column_gap = ui::Val::px(12);
    auto cards = ui_child(world, pick, row);
    for (std::uint8_t c : kClassCycle) spawn_class_card(world, cards, g, c);
    spawn_save_warning(world, root);
}

void build_result_screen(whorl::World& world) {
    // The texts are made once from the last run and the profile, and do not follow later changes.
    const ResultTexts t = result_texts(world.resource<LastRun>(), world.resource<ProfileRes>().profile);
    auto root = menu_root(world, "Game/PostGame/T_PostGame_Extraction_BG");
    build_result_children(world, root, t);
}

void build_result_children(whorl::World& world, whorl::Entity root, const ResultTexts& t) {
    ui::Node banner = sized_node(1146, 154);
    banner.justify_content = ui::JustifyContent::Center;
    banner.align_items = ui::AlignItems::Center;
    auto b = ui_child(world, root, banner,
                      ui::ImageNode{.texture = ui_texture_of(world, "Game/PostGame/T_PostGame_Extraction_Mid1")});
    // At size 64 the verdict gets the title face from `menu_text`. It is a child of the banner,
    // which centres it over the picture.
    spawn_text(world, b, menu_text(t.verdict, 64, t.colour));
    spawn_text(world, root, menu_text(t.sentence, 24, kCream));
    spawn_text(world, root, menu_text(t.experience, 22, glm::vec3(0.95f, 0.85f, 0.45f)));
    spawn_text(world, root, menu_text(t.totals, 20, kMuted));
    ui_child(world, root, sized_node(0, 20));
    // The only button here. It leads to the stash and is accepted only while the result screen is
    // current.
    menu_button(world, root, "Continue", MenuAction::of(MenuAction::Continue), 300);
    spawn_save_warning(world, root);
}

}  // namespace gs_client
