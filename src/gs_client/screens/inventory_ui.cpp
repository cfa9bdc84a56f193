/*
 * Builds the inventory window, keeps its item nodes in step with the local player's inventory, and
 * turns clicks and keys into simulation commands. The first part holds functions that work on
 * plain values (labels, colours, texts, the choice of command); the systems after them read the
 * world, call those functions and write the results back. Nothing here edits the inventory itself:
 * a click or key queues a command, and the window changes once the player's Inventory component
 * differs from the mirrored copy. InventoryOpen, Tooltip and InventoryMirror carry state from one
 * system to the next, so inventory_window_update runs its steps in a fixed order. The last part is
 * a scripted run, one phase at a time, that hits a dummy, loots a chest, wears a weapon and hits
 * again.
 */
#include "gs_client/screens/inventory_ui.hpp"

#include "gs_client/views/combat_view.hpp"
#include "gs_client/world/items_view.hpp"

#include <algorithm>

#include "gs_sim/core/inventory.hpp"
#include "gs_sim/items/inventory.hpp"

#include <cmath>
#include <map>
#include <numbers>

#include <fmt/format.h>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/hud.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/screens/settings.hpp"
#include "gs_client/world/items_view.hpp"
#include "gs_sim/core/damage.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "whorl/log.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/interaction.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/text.hpp"


namespace gs_client {

// True for the parts that get a box in the window, since spawn_inventory_window builds its boxes
// from the same kWornSlotOrder.
bool worn_slot_shown(std::int32_t part) {
    return std::find(kWornSlotOrder.begin(), kWornSlotOrder.end(), part) != kWornSlotOrder.end();
}

// A number without a case gives an empty label, so a part added to kWornSlotOrder needs a case
// here or its box stands without text.
std::string_view worn_slot_label(std::int32_t part) {
    switch (part) {
        case 1: return "Main hand";
        case 2: return "Off hand";
        case 3: return "Set 2 main hand";
        case 4: return "Set 2 off hand";
        case 11: return "Chest";
        case 12: return "Legs";
        case 13: return "Head";
        case 14: return "Feet";
        case 15: return "Hands";
        default: return {};
    }
}

// Colours the item nodes and the tooltip title. Numbers outside 1 to 8 come out white;
// update_item_info_text tests that same range on its own, so a new rarity has to be added in both
// places.
glm::vec3 rarity_color(std::int32_t rarity) {
    switch (rarity) {
        case 1: return {0.45f, 0.42f, 0.38f};
        case 2: return {0.85f, 0.85f, 0.85f};
        case 3: return {0.35f, 0.8f, 0.3f};
        case 4: return {0.3f, 0.55f, 1.0f};
        case 5: return {0.7f, 0.35f, 0.95f};
        case 6: return {1.0f, 0.6f, 0.15f};
        case 7: return {0.95f, 0.85f, 0.45f};
        case 8: return {1.0f, 0.3f, 0.3f};
        default: return {1.0f, 1.0f, 1.0f};
    }
}

// Prefers a free slot and falls back to an occupied one. An item that fits parts 1 and 2, both in
// kWornSlotOrder, gets 2 when only 1 is taken; when both are taken it gets whichever comes first
// in that order. The result is empty when no part in kWornSlotOrder fits.
std::optional<gs_sim::EnItemWearingPart> equip_slot_for_item(const gs_sim::ItemInfo& info,
                                                             const gs_sim::Inventory& inventory) {
    std::optional<gs_sim::EnItemWearingPart> first;
    for (const std::int32_t part : kWornSlotOrder) {
        // A raw number matches only the same raw number, so compare numbers.
        const auto it = std::find_if(info.wear_parts.begin(), info.wear_parts.end(),
                                     [&](const gs_sim::EnItemWearingPart& p) { return p.number() == part; });
        if (it == info.wear_parts.end()) continue;
        if (!inventory.worn.contains(*it)) return *it;
        // Only the first occupied match is remembered, so the fallback follows kWornSlotOrder and
        // not the order of the item's own wear_parts.
        if (!first) first = *it;
    }
    return first;
}

}  // namespace gs_client

namespace gs_client {

namespace ui = whorl::ui;
using whorl::Entity;
using whorl::World;

namespace {
constexpr whorl::Logger kLog{"gs_client::inventory_ui"};
}  // namespace

bool is_potion(std::int32_t item) {
    return std::find(kPotionIds.begin(), kPotionIds.end(), item) != kPotionIds.end();
}

// ---------------------------------------------------------------- texts

std::string key_label(whorl::gfx::KeyCode key) {
    // A name such as "KeyG" is cut down to "G"; names without that prefix pass through whole.
    std::string_view name = whorl::gfx::key_code_name(key);
    while (name.starts_with("Key")) name.remove_prefix(3);
    return std::string(name);
}

// The table covers 0 to 8. The range test guards the array index, and a number that is out of
// range or has no name is printed raw, 12 as "NotInSchema(12)".
std::string rarity_name(const gs_sim::EnItemRarity& rarity) {
    static constexpr std::array<std::string_view, 9> kNames{
        "None", "Rotted", "Normal", "Uncommon", "Enhanced", "Epic", "Legendary", "Unique", "Exceptional"};
    const std::int32_t n = rarity.number();
    if (rarity.is_named() && n >= 0 && n < static_cast<std::int32_t>(kNames.size())) return std::string(kNames[n]);
    return fmt::format("NotInSchema({})", n);
}

// Turns "max_health" into "Max health": underscores become spaces and only the very first letter
// is raised. The letter test is plain ASCII, so another first character stays as it is.
std::string affix_name(std::string_view attribute) {
    std::string out(attribute);
    std::replace(out.begin(), out.end(), '_', ' ');
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

// Prints at most three decimals, without trailing zeros and with a sign. 12.5 goes "12.500",
// "12.5", "+12.5"; -0.0004 goes "-0.000", "-0" and ends as "+0".
std::string affix_value_text(double value) {
    std::string t = fmt::format("{:.3f}", value);
    // Zeros are cut only after a decimal point, so a text without one, such as "inf", is left
    // alone.
    if (t.find('.') != std::string::npos) {
        while (!t.empty() && t.back() == '0') t.pop_back();
        if (!t.empty() && t.back() == '.') t.pop_back();
    }
    // A small negative value prints as "-0": it reads as no bonus at all.
    if (t == "0" || t == "-0") return "+0";
    return value >= 0.0 ? "+" + t : t;
}

// The result points into the inventory passed in, so it holds only until that inventory changes or
// goes away. The bag is searched first, and a bag hit has no worn part, which is how
// item_info_lines tells the two places apart.
std::optional<FoundItem> find_inventory_item(const gs_sim::Inventory& inventory, std::uint32_t uid) {
    for (const auto& entry : inventory.bag)
        if (entry.item.uid == uid) return FoundItem{&entry.item, std::nullopt};
    for (const auto& [part, item] : inventory.worn)
        if (item.uid == uid) return FoundItem{&item, part};
    return std::nullopt;
}

// Builds the tooltip body from top to bottom: rarity and size, hands, classes, staff, affixes,
// what a click does, then the drop keys. found.item must not be null; the info and staff pointers
// in ctx may be.
std::vector<std::string> item_info_lines(const FoundItem& found, const ItemInfoContext& ctx) {
    std::vector<std::string> lines;
    const gs_sim::ItemInstance& item = *found.item;
    // Stands in for an item that has no table entry, so the code below can read info without
    // testing for null. It has to live as long as the reference that may bind to it.
    const gs_sim::ItemInfo fallback{};
    const gs_sim::ItemInfo& info = ctx.info != nullptr ? *ctx.info : fallback;
    std::string stack = info.max_stack >= 2 ? fmt::format("  |  stacks to {}", info.max_stack) : std::string{};
    lines.push_back(fmt::format("{}  |  {} x {} cells{}", rarity_name(item.item.rarity), info.columns, info.rows, stack));
    if (info.two_handed) lines.emplace_back("Two-handed");
    if (!info.wear_parts.empty() && !info.careers.empty()) {
        std::string labels;
        bool mine = false;
        for (std::size_t i = 0; i < info.careers.size(); ++i) {
            if (i > 0) labels += ", ";
            labels += class_hotkey_label(static_cast<std::uint32_t>(info.careers[i].number()));
            if (ctx.player_class && info.careers[i].number() == *ctx.player_class) mine = true;
        }
        // With the player's class unknown nothing is marked, because a missing class proves no
        // mismatch.
        const bool not_yours = ctx.player_class.has_value() && !mine;
        lines.push_back(fmt::format("Classes: {}{}", labels, not_yours ? "  (not yours)" : ""));
    }
    if (ctx.staff != nullptr) {
        static constexpr std::array<std::string_view, 3> kElements{"Fire", "Ice", "Thunder"};
        const auto el = static_cast<std::size_t>(ctx.staff->element);
        // The element is used as an index, so a value past the three names shows "?" and does not
        // read beyond the array.
        const std::string_view element = el < kElements.size() ? kElements[el] : std::string_view{"?"};
        std::string hold;
        // Laser is tested first, so a staff with both flags set is described by its beam.
        if (ctx.staff->laser) {
            hold = fmt::format("hold left click: fire beam ({} energy)", ctx.staff->ammo_cost);
        } else if (ctx.staff->thunder) {
            hold = fmt::format("hold left click: thunder strike ({} energy)", ctx.staff->ammo_cost);
        } else {
            hold = "no hold spell (melee only)";
        }
        lines.push_back(fmt::format("{} staff, {} energy: {}", element, ctx.staff->max_ammo, hold));
    }
    for (const auto& affix : item.item.affixes)
        lines.push_back(fmt::format("{}  {}", affix_name(affix.attribute), affix_value_text(affix.value)));
    // These hints mirror the order of choices in inventory_click_command: worn, then potion, then
    // wearable. Change one and the other has to follow, or the text promises a click that does
    // something else.
    if (found.worn) {
        lines.push_back(fmt::format("Worn ({}). Click to take off.", worn_slot_label(found.worn->number())));
    } else if (is_potion(item.item.item_id)) {
        lines.emplace_back("Click (or 1 / 2) to drink.");
    } else if (!info.wear_parts.empty()) {
        lines.emplace_back("Click to wear.");
    } else {
        // An empty line holds the place of the click hint, so the key line below keeps its
        // distance from the affixes.
        lines.emplace_back();
    }
    if (ctx.heirloom) {
        lines.emplace_back("Heirloom: can't be dropped.");
    } else if (item.count < 2) {
        // With a single item left, dropping one and dropping all come to the same thing, so only
        // one drop key is named.
        lines.push_back(fmt::format("[{}] drop  [{}] destroy", key_label(ctx.drop_one), key_label(ctx.destroy)));
    } else {
        lines.push_back(fmt::format("[{}] drop one  [{}] drop all  [{}] destroy", key_label(ctx.drop_one),
                                    key_label(ctx.drop_all), key_label(ctx.destroy)));
    }
    return lines;
}

// Ends in a line break so the caller can put it straight in front of the body text; without a
// refusal it is empty and adds no blank line.
std::string refusal_prefix(const Tooltip& tooltip) {
    if (!tooltip.refused) return {};
    return fmt::format("Refused: {}\n", *tooltip.refused);
}

// Effects that have run out add no line, and null effects leave just the inventory key. That key's
// line is added last, so it stays at the bottom while the effect lines come and go above it.
std::string belt_text(const gs_sim::Effects* effects, whorl::gfx::KeyCode inventory_key) {
    std::vector<std::string> lines;
    if (effects != nullptr) {
        // pulses_left is printed as seconds just as it stands, while the shield and cooldown
        // counts are ticks and pass through whole_seconds first.
        if (effects->heal && effects->heal->pulses_left > 0)
            lines.push_back(fmt::format("Healing +{:.0f}/s  {} s", effects->heal->amount, effects->heal->pulses_left));
        if (effects->shield && effects->shield->ticks_left > 0)
            lines.push_back(fmt::format("Shield {:.0f}  {} s", effects->shield->amount,
                                        whole_seconds(effects->shield->ticks_left)));
        if (effects->potion_cooldown > 0)
            lines.push_back(fmt::format("Protection cooldown {} s", whole_seconds(effects->potion_cooldown)));
    }
    lines.push_back(fmt::format("[{}] Inventory", key_display_name(inventory_key)));
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

// ---------------------------------------------------------------- commands and events

std::optional<gs_sim::SimCommand> inventory_click_command(gs_sim::SimId actor, const InvItem& node,
                                                          const gs_sim::Inventory& inventory,
                                                          const gs_sim::GameData& data) {
    namespace edit = gs_sim::edit;
    // A worn item is named by its part alone, so this branch needs neither the bag nor the item
    // tables.
    if (node.worn) return gs_sim::cmd::InventoryEdit{edit::TakeOff{*node.worn, actor}};
    const gs_sim::BagEntry* entry = nullptr;
    for (const auto& e : inventory.bag)
        if (e.item.uid == node.uid) entry = &e;
    // The node only records what was drawn; a uid that is not in the bag gives no command.
    if (entry == nullptr) return std::nullopt;
    // Potions are settled before the table lookup, so they are drunk even if they have no table
    // entry, and they are not tried as something to wear.
    if (is_potion(entry->item.item.item_id)) return gs_sim::cmd::UseItem{actor, node.uid};
    if (!data.tables) return std::nullopt;
    const gs_sim::ItemInfo* info = gs_sim::game_data_item_info(*data.tables, entry->item.item.item_id);
    if (info == nullptr) return std::nullopt;
    auto slot = equip_slot_for_item(*info, inventory);
    // An item that fits none of the shown slots does nothing when clicked.
    if (!slot) return std::nullopt;
    return gs_sim::cmd::InventoryEdit{edit::Wear{*slot, actor, node.uid}};
}

// Gives at most one command. When several keys go down in the same frame the mildest wins: drop
// one with destroy drops a single item and destroys nothing.
std::optional<gs_sim::SimCommand> inventory_drop_command(gs_sim::SimId actor, std::uint32_t uid,
                                                         bool drop_one, bool drop_all, bool destroy) {
    namespace edit = gs_sim::edit;
    if (drop_one) return gs_sim::cmd::InventoryEdit{edit::Drop{actor, uid, std::uint16_t{1}}};
    // The empty count is what sets drop all apart from the count of 1 above.
    if (drop_all) return gs_sim::cmd::InventoryEdit{edit::Drop{actor, uid, std::nullopt}};
    if (destroy) return gs_sim::cmd::InventoryEdit{edit::Destroy{actor, uid}};
    return std::nullopt;
}

// Ages the shown refusal first, then clears it if the window is shut, then takes in new notices.
// In this order a notice that arrives now gets its full kRefusalSeconds, and one that arrives
// while the window is shut is dropped. If several arrive together the last one is shown.
void refusal_step(Tooltip& tooltip, bool open, float dt, const std::vector<gs_sim::SimEvent>& events,
                  std::optional<gs_sim::SimId> local) {
    if (tooltip.refused) {
        tooltip.refused_left -= dt;
        // With 0.01 s left and a frame of 0.016 s the rest falls to -0.006 and the text goes.
        if (tooltip.refused_left <= 0.0f) tooltip.refused.reset();
    }
    if (!open) {
        tooltip.refused.reset();
        return;
    }
    for (const auto& e : events) {
        if (e.kind != gs_sim::SimEventKind::Notice) continue;
        // A monster's refusal is not the player's: only the local player's
        // notices and those that name nobody are shown.
        const gs_sim::SimId actor = e.notice_actor();
        // An actor value of 0 means that nobody is named. Without a local id only such notices
        // pass.
        if (actor.value != 0 && (!local || actor != *local)) continue;
        tooltip.refused = e.text;
        tooltip.refused_left = kRefusalSeconds;
    }
}

// The cursor moves past the event that is returned, so calling again with the same cursor finds
// the next one. With ChestOpened at 2 and 5 the calls leave it at 3 and then 6, and a further call
// runs to the end and returns nothing. An opened chest with no items still gives a list, an empty
// one.
std::optional<std::vector<gs_sim::SimId>> frame_events_next_list(const std::vector<gs_sim::SimEvent>& events,
                                                                 std::size_t& cursor) {
    while (cursor < events.size()) {
        const gs_sim::SimEvent& e = events[cursor++];
        if (e.kind == gs_sim::SimEventKind::ChestOpened) return e.id_list;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- auto-loot helpers

std::optional<SimObjectSeen> first_sim_object_of_kind(const World& world, gs_sim::Kind kind) {
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    if (index == nullptr) return std::nullopt;
    // First means first in the order of the index, not nearest to the player.
    for (const auto& [id, e] : *index) {
        // The index may still list an entity that is gone from the world, so it is tested before
        // its components are read.
        if (!world.is_alive(e)) continue;
        const auto* k = world.get<gs_sim::Kind>(e);
        if (k == nullptr || *k != kind) continue;
        const auto* pos = world.get<whorl::physics::Position>(e);
        if (pos == nullptr) continue;
        // The Combatant pointer may be null and leads into the world's own storage, so it should
        // be used at once and not kept.
        return SimObjectSeen{gs_sim::SimId{id}, e, pos->value, world.get<gs_sim::Combatant>(e)};
    }
    return std::nullopt;
}

// Gives yaw from 0 up to two pi and pitch from -0.9 to 0.2, in radians. For an offset of (0, -100,
// 40) atan2 gives minus half pi, which becomes about 4.71 after the turn is added; the height term
// is 40 - 40 = 0, so the pitch is 0.
std::pair<float, float> aim_angles_towards(glm::vec3 from, glm::vec3 to) {
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    const glm::vec3 d = to - from;
    float yaw = std::fmod(std::atan2(d.y, d.x), kTwoPi);
    if (yaw < 0.0f) yaw += kTwoPi;
    const float horizontal = std::sqrt(d.x * d.x + d.y * d.y);
    // The 40 comes off the height difference, so a target level with the start and 100 away gives
    // atan2(-40, 100), about -0.38. Straight above or below, the horizontal distance is 0 and the
    // clamp keeps the pitch within its limits.
    const float pitch = std::clamp(std::atan2(d.z - 40.0f, horizontal), -0.9f, 0.2f);
    return {yaw, pitch};
}

// Part 1 is the main hand in worn_slot_label. The pointer leads into the bag passed in and goes
// stale once that vector changes. Entries without table info are skipped, and the player's class
// is not looked at.
const gs_sim::BagEntry* first_main_hand_bag_entry(const std::vector<gs_sim::BagEntry>& bag,
                                                  const gs_sim::GameData& data) {
    if (!data.tables) return nullptr;
    for (const auto& entry : bag) {
        const auto* info = gs_sim::game_data_item_info(*data.tables, entry.item.item.item_id);
        if (info == nullptr) continue;
        for (const auto& p : info->wear_parts)
            if (p.number() == 1) return &entry;
    }
    return nullptr;
}

double non_crit_formula_damage(const gs_sim::Combatant& attacker, const gs_sim::Combatant& defender) {
    // A copy, so that clearing the critical rate below does not touch the attacker's real stats.
    gs_sim::AttackBlock attack = attacker.attack;
    attack[18] = 0.0;  // the critical rate
    // The fixed seed gives the same figure for the same two stat blocks, which makes the logged
    // values comparable.
    gs_sim::SimRng rng(0);
    return gs_sim::roll_damage(attack, defender.defence, 0, 0, 0, rng).damage;
}

}  // namespace gs_client

// ====================================================================== systems
namespace gs_client {

namespace {

constexpr glm::vec3 kCellBorder{0.25f, 0.22f, 0.19f};
constexpr glm::vec3 kCellBack{0.13f, 0.11f, 0.1f};

ui::Color srgb(glm::vec3 c, float a = 1.0f) { return ui::Color::srgb(c.r, c.g, c.b, a); }

ui::Node px_box(float w, float h) {
    ui::Node n;
    n.width = ui::Val::px(w);
    n.height = ui::Val::px(h);
    return n;
}

// Returns the child, so a spawn can be nested in the call and its result used as the next parent.
Entity spawn_under(World& world, Entity parent, Entity child) {
    world.set_parent(child, parent);
    return child;
}

Entity plain_text(World& world, Entity parent, ui::Node node, std::string_view value, float size, glm::vec3 color) {
    return spawn_under(world, parent,
                       world.spawn(std::move(node), ui::Text{std::string(value)},
                                   ui::TextFont{.family = "Noto Sans", .size = size, .weight = 400},
                                   ui::TextColor{srgb(color)}));
}

template <class M>
std::vector<Entity> all_with(World& world) {
    std::vector<Entity> out;
    whorl::query<Entity, whorl::With<M>>(world).for_each([&](Entity e) { out.push_back(e); });
    return out;
}

// Gives the entity only if exactly one carries the marker. With none or several the result is
// empty, and the callers leave the UI alone instead of writing to an arbitrary one.
template <class M>
std::optional<Entity> the_one(World& world) {
    std::optional<Entity> found;
    int n = 0;
    whorl::query<Entity, whorl::With<M>>(world).for_each([&](Entity e) {
        found = e;
        ++n;
    });
    return n == 1 ? found : std::nullopt;
}

// A result that is not null also has its tables. info_of and the systems below rely on this when
// they dereference tables without a test of their own.
const gs_sim::GameData* game_data(const World& world) {
    const auto* data = world.get_resource<gs_sim::GameData>();
    return data != nullptr && data->tables ? data : nullptr;
}

const gs_sim::ItemInfo* info_of(const gs_sim::GameData* data, std::int32_t item) {
    return data != nullptr ? gs_sim::game_data_item_info(*data->tables, item) : nullptr;
}

// Without a CommandQueue the command is dropped silently.
void push_command(World& world, gs_sim::SimCommand c) {
    if (auto* q = world.get_resource_mut<gs_sim::CommandQueue>()) q->push(std::move(c));
}

// Without a clock the frame counts as 0 s, so timers stand still.
float frame_seconds(const World& world) {
    const auto* t = world.get_resource<whorl::Time>();
    return t != nullptr ? t->delta_secs() : 0.0f;
}

// True in the frame the key goes down and not while it is held, so one press gives one toggle or
// one drop.
bool key_pressed(const World& world, whorl::gfx::KeyCode key) {
    const auto* keys = world.get_resource<whorl::gfx::ButtonInput<whorl::gfx::KeyCode>>();
    return keys != nullptr && keys->just_pressed(key);
}

Keys keys_of(const World& world) {
    const auto* k = world.get_resource<Keys>();
    return k != nullptr ? *k : Keys{};
}

// The copy of the inventory the item nodes were built from, and the
// interaction each item node had last frame.
struct InventoryMirror {
    // Empty means no inventory is drawn, which differs from an inventory that holds nothing.
    std::optional<gs_sim::Inventory> copy;
    // Lets a new press be told from a held one. refresh_inventory_items erases the entry along
    // with its node, so the map does not collect entities that are gone.
    std::map<Entity, ui::Interaction> last;
};

// The marker stores the key and look that refresh_inventory_items compares later, so it has to
// describe this very item. The border width is set here and replaces any border already in the
// node.
void spawn_item_node(World& world, Entity parent, const gs_sim::ItemInstance& item, ui::Node node,
                     InvItem marker, float border, const gs_sim::GameData* data) {
    const glm::vec3 c = rarity_color(item.item.rarity.number());
    node.border = ui::UiRect::all(ui::Val::px(border));
    Entity e = spawn_under(world, parent,
                           world.spawn(std::move(node), ui::BackgroundColor{srgb(c, 0.12f)},
                                       ui::BorderColor{srgb(c, 0.8f)}, ui::Button{}, std::move(marker)));
    item_cell_content(world, e, data, item);
}

}  // namespace

// Spawns the fixed frame once, hidden, with no items in it. refresh_inventory_items later hangs
// item nodes under the SlotBox and BagGrid entities made here, and the text systems find their
// targets by marker, so a second window would make the_one return nothing.
void spawn_inventory_window(World& world) {
    ui::Node root;
    root.position_type = ui::PositionType::Absolute;
    root.left = ui::Val::percent(50);
    root.top = ui::Val::percent(50);
    root.width = ui::Val::px(714);
    root.height = ui::Val::px(556);
    // The left and top edges sit at the middle of the screen, so margins of minus half the size
    // centre the window: 714 / 2 = 357 and 556 / 2 = 278. A change of size needs new margins.
    root.margin.left = ui::Val::px(-357);
    root.margin.top = ui::Val::px(-278);
    root.padding = ui::UiRect::all(ui::Val::px(20));
    root.border = ui::UiRect::all(ui::Val::px(2));
    root.flex_direction = ui::FlexDirection::Column;
    Entity window = world.spawn(root, ui::BackgroundColor{ui::Color::srgb(0.06f, 0.05f, 0.045f)},
                                ui::BorderColor{ui::Color::srgb(0.42f, 0.34f, 0.24f)}, ui::GlobalZIndex{10},
                                whorl::Visibility::Hidden, InvWindow{});
    ui::Node title;
    title.height = ui::Val::px(34);
    plain_text(world, window, title, "Inventory", 24, {0.95f, 0.85f, 0.6f});
    ui::Node body_row;
    body_row.column_gap = ui::Val::px(24);
    Entity body = spawn_under(world, window, world.spawn(body_row));
    ui::Node slot_col;
    slot_col.width = ui::Val::px(170);
    slot_col.flex_direction = ui::FlexDirection::Column;
    Entity slots = spawn_under(world, body, world.spawn(slot_col));
    for (std::int32_t part : kWornSlotOrder) {
        ui::Node row_node;
        row_node.height = ui::Val::px(52);
        row_node.column_gap = ui::Val::px(10);
        row_node.align_items = ui::AlignItems::Center;
        Entity row = spawn_under(world, slots, world.spawn(row_node));
        ui::Node box = px_box(48, 48);
        box.border = ui::UiRect::all(ui::Val::px(1));
        // The box keeps its size; a label longer than the rest of the column
        // wraps instead of squeezing it.
        box.flex_shrink = 0.0f;
        spawn_under(world, row, world.spawn(box, ui::BorderColor{srgb(kCellBorder)}, ui::BackgroundColor{srgb(kCellBack)},
                                            SlotBox{gs_sim::EnItemWearingPart::from_number(part)}));
        plain_text(world, row, ui::Node{}, worn_slot_label(part), 16, {0.7f, 0.66f, 0.58f});
    }
    ui::Node right_col;
    right_col.flex_direction = ui::FlexDirection::Column;
    right_col.row_gap = ui::Val::px(12);
    Entity right = spawn_under(world, body, world.spawn(right_col));
    // Ten columns by five rows of 48 px give 480 by 240. The cells are only a backdrop; item nodes
    // become children of the same grid and use the same 48 px step, so the three have to change
    // together.
    Entity grid = spawn_under(world, right, world.spawn(px_box(480, 240), BagGrid{}));
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 10; ++col) {
            ui::Node cell = px_box(48, 48);
            cell.position_type = ui::PositionType::Absolute;
            cell.left = ui::Val::px(48.0f * static_cast<float>(col));
            cell.top = ui::Val::px(48.0f * static_cast<float>(row));
            cell.border = ui::UiRect::all(ui::Val::px(1));
            spawn_under(world, grid, world.spawn(cell, ui::BorderColor{srgb(kCellBorder)}, ui::BackgroundColor{srgb(kCellBack)}));
        }
    }
    ui::Node panel_node;
    panel_node.flex_direction = ui::FlexDirection::Column;
    panel_node.row_gap = ui::Val::px(4);
    Entity panel = spawn_under(world, right, world.spawn(panel_node));
    // Both texts get their markers after spawning, so update_item_info_text can find and refill
    // them.
    world.insert(plain_text(world, panel, ui::Node{}, "", 20, {0.92f, 0.89f, 0.82f}), TooltipTitle{});
    world.insert(plain_text(world, panel, ui::Node{}, kHoverHint, 15, {0.75f, 0.72f, 0.65f}), TooltipBody{});
    // The belt text, bottom right of the screen.
    ui::Node belt;
    belt.position_type = ui::PositionType::Absolute;
    belt.right = ui::Val::px(24);
    belt.bottom = ui::Val::px(24);
    // The belt has no parent, so it stays on screen while the window is hidden.
    world.spawn(belt, ui::Text{}, ui::TextFont{.family = "Noto Sans", .size = 18, .weight = 400},
                ui::TextColor{ui::Color::srgb(0.92f, 0.89f, 0.82f)}, ui::TextShadow{},
                ui::TextLayout{.justify = ui::Justify::Right}, BeltHud{}, GameHud{});
}

namespace {

// The local player is in the world with no health left.
bool local_player_dead(const World& world) {
    const auto player = local_player_entity(world);
    const auto* health = player ? world.get<gs_sim::Health>(*player) : nullptr;
    // A missing player or Health component counts as not dead, so the keys go on working in that
    // case.
    return health != nullptr && health->current <= 0.0;
}

}  // namespace

// Death is handled before the input gate, so the window shuts even while play input is closed.
// Past the gate the keys change the flag first, and visibility and cursor then follow from it.
void inventory_keys(World& world) {
    // A dead player edits nothing: the window closes at death and stays shut,
    // so nothing in it can be clicked and nothing covers the death's words.
    if (local_player_dead(world)) {
        if (world.resource<InventoryOpen>().on) world.resource_mut<InventoryOpen>().on = false;
        if (auto w = the_one<InvWindow>(world)) ui_set_shown(world, *w, false);
        return;
    }
    if (!play_input_open(world)) return;
    auto& open = world.resource_mut<InventoryOpen>();
    const Keys k = keys_of(world);
    if (key_pressed(world, k.of(KeyAction::Inventory))) open.on = !open.on;
    // Comes after the toggle, so Escape and the inventory key in the same frame leave the window
    // shut.
    if (key_pressed(world, whorl::gfx::KeyCode::Escape)) open.on = false;
    const bool on = open.on;
    // Visibility is set from the flag on each pass and not only on a key press, so a change made
    // elsewhere, such as by auto_loot_step, shows up as well.
    if (auto w = the_one<InvWindow>(world)) ui_set_shown(world, *w, on);
    if (on) {
        const auto* cursor = world.get_resource<whorl::gfx::CursorOptions>();
        // Frees the mouse so that items can be pointed at. Closing the window does not grab it
        // again here.
        if (cursor != nullptr && cursor->grab != whorl::gfx::CursorGrab::None)
            world.resource_mut<whorl::gfx::CursorOptions>() = {whorl::gfx::CursorGrab::None, true};
    }
}

// Updates the item nodes by difference. The nodes already drawn are listed by key, each wanted
// item claims its own, the unclaimed ones are despawned and the missing ones spawned. Nodes that
// stay keep their entity and with it their entry in mirror.last, so a change to one item does not
// reset the press state of the rest.
void refresh_inventory_items(World& world) {
    auto& mirror = world.init_resource<InventoryMirror>();
    auto player = local_player_entity(world);
    const gs_sim::Inventory* inv = player ? world.get<gs_sim::Inventory>(*player) : nullptr;
    if (!inv && !mirror.copy) return;
    // The usual case: the inventory equals the copy, so no node is touched.
    if (inv && mirror.copy && *inv == *mirror.copy) return;
    if (inv) {
        mirror.copy = *inv;
    } else {
        // With the player gone nothing below claims a node, so whatever was drawn is removed.
        mirror.copy.reset();
    }
    // Item nodes: a node stays while its item is still there, in the same
    // place and with the same look; the others go and the missing ones come.
    static const gs_sim::Inventory kNone;
    const gs_sim::Inventory& copy = mirror.copy ? *mirror.copy : kNone;
    using Key = std::pair<std::int32_t, std::uint32_t>;  // worn part or -1, uid
    // The worn part belongs to the key, so an item that moves from bag to body counts as a new
    // node under another parent. Uid 7 is {-1, 7} in the bag and {11, 7} on the chest.
    auto key_of = [](const InvItem& m) { return Key{m.worn ? m.worn->number() : -1, m.uid}; };
    auto look_of = [](const gs_sim::ItemInstance& item, std::uint8_t x, std::uint8_t y) {
        // The position is part of the look, so an item moved within the bag is rebuilt at its new
        // cell. Worn items use 0, 0.
        return InvLook{item.item.item_id, item.count, item.item.rarity.number(), x, y};
    };
    std::map<Key, std::pair<Entity, InvLook>> drawn;
    std::vector<Entity> stale;
    whorl::query<Entity, const InvItem&>(world).for_each([&](Entity e, const InvItem& m) {
        // A second node with the same key cannot be claimed, so it goes straight to the stale
        // ones. Despawning waits until the query is over.
        if (!drawn.emplace(key_of(m), std::pair{e, m.look}).second) stale.push_back(e);
    });
    // A node whose look differs only in a shown count gets the new number.
    auto kept = [&](const InvItem& want) {
        auto it = drawn.find(key_of(want));
        if (it == drawn.end()) return false;
        auto [node, look] = it->second;
        // Puts the new count into the old look to see whether anything else changed. From 5 to 4
        // in the same cell the two then match and only the number is rewritten; if the cell
        // changed too, or the recount fails, the node stays unclaimed and is replaced.
        InvLook recounted = look;
        recounted.count = want.look.count;
        if (!(look == want.look) &&
            !(recounted == want.look && item_cell_recount(world, node, look.count, want.look.count)))
            return false;
        // The stored look must follow the new number, or the next comparison would start from the
        // old count.
        if (!(look == want.look)) world.get_mut<InvItem>(node)->look = want.look;
        // Taking the entry out marks the node as claimed; what is still in the map after both
        // loops is stale.
        drawn.erase(it);
        return true;
    };
    // These pointers lead into mirror.copy, which must not change again before the spawns below
    // have used them.
    std::vector<const gs_sim::BagEntry*> bag_spawns;
    std::vector<std::pair<Entity, const gs_sim::ItemInstance*>> worn_spawns;
    std::vector<std::pair<Entity, gs_sim::EnItemWearingPart>> boxes;
    if (inv) {
        for (const auto& entry : copy.bag)
            if (!kept(InvItem{std::nullopt, entry.item.uid, look_of(entry.item, entry.x, entry.y)}))
                bag_spawns.push_back(&entry);
        whorl::query<Entity, const SlotBox&>(world).for_each(
            [&](Entity e, const SlotBox& b) { boxes.emplace_back(e, b.part); });
        // Goes through the boxes and not through the worn items, so a worn part that has no box is
        // simply not drawn.
        for (const auto& [box, part] : boxes) {
            auto it = copy.worn.find(part);
            if (it == copy.worn.end()) continue;
            if (!kept(InvItem{part, it->second.uid, look_of(it->second, 0, 0)}))
                worn_spawns.emplace_back(box, &it->second);
        }
    }
    for (const auto& [key, node] : drawn) stale.push_back(node.first);
    for (Entity e : stale) {
        mirror.last.erase(e);
        if (world.is_alive(e)) world.despawn_recursive(e);
    }
    if (!inv) return;
    const gs_sim::GameData* data = game_data(world);
    if (auto grid = the_one<BagGrid>(world)) {
        for (const gs_sim::BagEntry* entry : bag_spawns) {
            const auto* info = info_of(data, entry->item.item.item_id);
            // Without table info the item is drawn as a single cell.
            const float w = info ? info->columns : 1, h = info ? info->rows : 1;
            // An item of 2 by 3 cells at x 4, y 1 becomes 96 by 144 px, at left 192 and top 48.
            ui::Node n = px_box(w * 48.0f, h * 48.0f);
            n.position_type = ui::PositionType::Absolute;
            n.left = ui::Val::px(entry->x * 48.0f);
            n.top = ui::Val::px(entry->y * 48.0f);
            spawn_item_node(world, *grid, entry->item, n,
                            InvItem{std::nullopt, entry->item.uid, look_of(entry->item, entry->x, entry->y)}, 2, data);
        }
    }
    for (const auto& [box, item] : worn_spawns) {
        const auto* info = info_of(data, item->item.item_id);
        const float w = info ? info->columns : 1, h = info ? info->rows : 1;
        // The box is 48 px with a border of 1 px on each side, which leaves 46. The longer side
        // fills that and the shape is kept: 2 by 3 cells scale by 46 / 3 to about 31 by 46 px.
        const float s = 46.0f / std::max(w, h);
        ui::Node n = px_box(w * s, h * s);
        // Auto margins share out the space that is left, which centres the item in its box.
        n.margin = ui::UiRect::all(ui::Val::auto_());
        const auto part = world.get<SlotBox>(box)->part;
        spawn_item_node(world, box, *item, n, InvItem{part, item->uid, look_of(*item, 0, 0)}, 1, data);
    }
}

// Copies the nodes and their interactions out of the query, then works out the hovered item, then
// the new presses, and sends commands last.
void inventory_hover_and_click(World& world) {
    auto& mirror = world.init_resource<InventoryMirror>();
    std::vector<std::tuple<Entity, InvItem, ui::Interaction>> items;
    whorl::query<Entity, const InvItem&, const ui::Interaction*>(world).for_each(
        [&](Entity e, const InvItem& m, const ui::Interaction* i) {
            items.emplace_back(e, m, i ? *i : ui::Interaction::None);
        });
    std::optional<std::uint32_t> hovered;
    for (const auto& [e, m, i] : items) {
        // A pressed node counts as hovered too, so the tooltip stays during a click. The first
        // match wins.
        if (i != ui::Interaction::None) {
            hovered = m.uid;
            break;
        }
    }
    // Written on each pass, also when empty, so the tooltip and the drop keys let go of an item as
    // soon as the mouse leaves it.
    world.resource_mut<Tooltip>().hovered = hovered;
    std::vector<InvItem> pressed;
    for (const auto& [e, m, i] : items) {
        auto it = mirror.last.find(e);
        const ui::Interaction before = it != mirror.last.end() ? it->second : ui::Interaction::None;
        // Only the change to Pressed counts: None, Pressed, Pressed, Hovered gives one click. A
        // node without an entry counts as None before.
        if (i == ui::Interaction::Pressed && before != ui::Interaction::Pressed) pressed.push_back(m);
        mirror.last[e] = i;
    }
    const auto* local = world.get_resource<LocalPlayer>();
    const gs_sim::GameData* data = game_data(world);
    // Stands after the press states are stored, so a button that went down while the window was
    // shut does not count as a new press when it opens.
    if (local == nullptr || !local->id || data == nullptr || !world.resource<InventoryOpen>().on) return;
    auto player = local_player_entity(world);
    const gs_sim::Inventory* inv = player ? world.get<gs_sim::Inventory>(*player) : nullptr;
    for (const InvItem& m : pressed) {
        // Taking off needs only the part, so it is sent even without an inventory; a bag item
        // needs one to choose between drinking and wearing.
        if (m.worn) {
            push_command(world, gs_sim::cmd::InventoryEdit{gs_sim::edit::TakeOff{*m.worn, *local->id}});
            continue;
        }
        if (inv == nullptr) continue;
        if (auto c = inventory_click_command(*local->id, m, *inv, *data)) push_command(world, std::move(*c));
    }
}

// Missing frame events count as an empty list, so the time of a shown refusal still runs down.
void collect_refusal_notice(World& world) {
    const auto* events = world.get_resource<FrameEvents>();
    static const std::vector<gs_sim::SimEvent> none;
    const auto* local = world.get_resource<LocalPlayer>();
    refusal_step(world.resource_mut<Tooltip>(), world.resource<InventoryOpen>().on, frame_seconds(world),
                 events ? events->events : none, local ? local->id : std::nullopt);
}

// Acts on the hovered item only. A pinned item has its text shown but cannot be dropped by key
// until the mouse is over it.
void inventory_drop_keys(World& world) {
    const auto* local = world.get_resource<LocalPlayer>();
    const auto& tooltip = world.resource<Tooltip>();
    if (local == nullptr || !local->id || !world.resource<InventoryOpen>().on || !tooltip.hovered) return;
    const Keys k = keys_of(world);
    if (auto c = inventory_drop_command(*local->id, *tooltip.hovered, key_pressed(world, k.of(KeyAction::DropOne)),
                                        key_pressed(world, k.of(KeyAction::DropAll)),
                                        key_pressed(world, k.of(KeyAction::Destroy))))
        push_command(world, std::move(*c));
}

void update_item_info_text(World& world) {
    auto title = the_one<TooltipTitle>(world);
    auto body = the_one<TooltipBody>(world);
    if (!title || !body) return;
    const Tooltip tooltip = world.resource<Tooltip>();
    const std::string prefix = refusal_prefix(tooltip);
    // The item under the mouse wins over the pinned one, which shows again once nothing is
    // hovered.
    const std::optional<std::uint32_t> uid = tooltip.hovered ? tooltip.hovered : tooltip.pinned;
    auto player = local_player_entity(world);
    const gs_sim::Inventory* inv = player ? world.get<gs_sim::Inventory>(*player) : nullptr;
    std::optional<FoundItem> found;
    if (uid && inv) found = find_inventory_item(*inv, *uid);
    // An item that has left the inventory is treated like no item at all. The refusal still goes
    // in front of the hint, so it can be read without hovering anything.
    if (!found) {
        ui_set_text(world, *title, "");
        ui_set_text(world, *body, prefix + std::string(kHoverHint));
        return;
    }
    const gs_sim::GameData* data = game_data(world);
    const std::int32_t item_id = found->item->item.item_id;
    const std::int32_t rarity = found->item->item.rarity.number();
    static const gs_sim::GameData no_data;
    ui_set_text(world, *title, item_display_info(data ? *data : no_data, item_id).name);
    const ui::Color color = rarity >= 1 && rarity <= 8 ? srgb(rarity_color(rarity)) : ui::Color::linear_rgba(1, 1, 1, 1);
    // The colour is inserted only when it differs, so an unchanged title is not rewritten on each
    // pass.
    if (const auto* tc = world.get<ui::TextColor>(*title); tc == nullptr || !(tc->color == color))
        world.insert(*title, ui::TextColor{color});
    ItemInfoContext ctx;
    ctx.info = info_of(data, item_id);
    // An item can only be found through the player's inventory, so the player is known to exist
    // here.
    if (const auto* sheet = world.get<gs_sim::CharacterSheet>(*player)) ctx.player_class = sheet->career.number();
    ctx.heirloom = data != nullptr && gs_sim::game_data_is_heirloom(*data->tables, item_id);
    // ctx.staff is a plain pointer into this object, so the shared pointer has to stay alive until
    // item_info_lines has run.
    std::shared_ptr<const gs_sim::StaffSpec> staff;
    if (world.has_resource<gs_sim::StaffSpecs>()) staff = gs_sim::staffs_spec_for_item(world, item_id);
    ctx.staff = staff.get();
    const Keys k = keys_of(world);
    ctx.drop_one = k.of(KeyAction::DropOne);
    ctx.drop_all = k.of(KeyAction::DropAll);
    ctx.destroy = k.of(KeyAction::Destroy);
    std::string text = prefix;
    const auto lines = item_info_lines(*found, ctx);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    ui_set_text(world, *body, text);
}

// Without a local player the belt is blanked, so no old effect times stay on screen. A player
// without Effects still gets the inventory key line.
void update_belt_text(World& world) {
    auto belt = the_one<BeltHud>(world);
    if (!belt) return;
    auto player = local_player_entity(world);
    if (!player) {
        ui_set_text(world, *belt, "");
        return;
    }
    ui_set_text(world, *belt, belt_text(world.get<gs_sim::Effects>(*player), keys_of(world).of(KeyAction::Inventory)));
}

void inventory_window_spawn(World& world) { spawn_inventory_window(world); }

// The order matters. Refreshing first means that hover sees the current nodes; hover sets the item
// the drop keys act on; and the tooltip text comes after both it and the refusal, so it shows this
// frame's state.
void inventory_window_update(World& world) {
    refresh_inventory_items(world);
    inventory_hover_and_click(world);
    collect_refusal_notice(world);
    inventory_drop_keys(world);
    update_item_info_text(world);
    update_belt_text(world);
}

void auto_loot_check(World& world) { auto_loot_step(world); }

}  // namespace gs_client

// ====================================================================== the auto-loot check
namespace gs_client {

namespace {

void aim_at(World& world, glm::vec3 from, glm::vec3 to) {
    auto [yaw, pitch] = aim_angles_towards(from, to);
    auto& look = world.resource_mut<LookAngles>();
    look.yaw = yaw;
    look.pitch = pitch;
}

// Used for the log lines only; a missing side gives 0.
double formula(const gs_sim::Combatant* player, const gs_sim::Combatant* dummy) {
    if (player == nullptr || dummy == nullptr) return 0.0;
    return non_crit_formula_damage(*player, *dummy);
}

}  // namespace

// Runs the scripted check, one phase per call at most. The early returns come before the timer is
// advanced, so without game data, a player or a dummy the run pauses and later goes on where it
// stood.
void auto_loot_step(World& world) {
    const auto* flag = world.get_resource<AutoLoot>();
    if (flag == nullptr || !flag->on) return;
    const gs_sim::GameData* data = game_data(world);
    const auto* local = world.get_resource<LocalPlayer>();
    if (data == nullptr || local == nullptr || !local->id) return;
    auto player = local_player_entity(world);
    if (!player) return;
    const auto* ppos = world.get<whorl::physics::Position>(*player);
    const auto* pcombat = world.get<gs_sim::Combatant>(*player);
    if (ppos == nullptr || pcombat == nullptr) return;
    auto dummy = first_sim_object_of_kind(world, gs_sim::Kind::Dummy);
    if (!dummy) return;
    const gs_sim::SimId me = *local->id;
    const glm::vec3 from = ppos->value;
    const gs_sim::Combatant player_stats = *pcombat;
    auto& progress = world.init_resource<AutoLootProgress>();
    // Counts from the last phase that reset it, so a phase that waits for time relies on the one
    // before it setting the start value.
    progress.timer += frame_seconds(world);

    static const std::vector<gs_sim::SimEvent> no_events;
    const auto* fe = world.get_resource<FrameEvents>();
    const std::vector<gs_sim::SimEvent>& events = fe ? fe->events : no_events;
    std::optional<double> hit;
    for (const auto& e : events) {
        // Only the local player's own hits on this dummy count, and the first one in the frame is
        // taken.
        if (e.kind == gs_sim::SimEventKind::Hit && e.hit_attacker() == me && e.hit_target() == dummy->id) {
            hit = e.f64s[0];
            break;
        }
    }
    auto attack = [&] { push_command(world, gs_sim::cmd::Attack{me, 0}); };
    auto interact = [&](gs_sim::SimId target) { push_command(world, gs_sim::cmd::Interact{me, target}); };
    auto* progress_p = &progress;
    switch (progress.phase) {
        case AutoLootPhase::AttackDummy:
            // One attack is sent after the first second. The timer runs on, which does no harm
            // since the next phase waits for the hit and not for time.
            if (progress.timer > 1.0f) {
                aim_at(world, from, dummy->position);
                attack();
                progress_p->phase = AutoLootPhase::AwaitFirstHit;
            }
            break;
        case AutoLootPhase::AwaitFirstHit:
            if (hit) {
                kLog.info("auto-loot: dummy hit before {:.2f} (formula, non-crit {:.2f})", *hit,
                          formula(&player_stats, dummy->combatant));
                progress.before = *hit;
                progress.phase = AutoLootPhase::OpenChest;
                progress.timer = 0.0f;
            }
            break;
        case AutoLootPhase::OpenChest: {
            if (progress.timer <= 1.0f) break;
            auto chest = first_sim_object_of_kind(world, gs_sim::Kind::Chest);
            // Without a chest the phase stays as it is and looks again on the next call, with the
            // timer still running.
            if (!chest) break;
            aim_at(world, from, chest->position);
            const auto* target = world.get_resource<InteractTarget>();
            // The prompt gets up to 3 s to pick the chest while the aim is renewed on each call.
            // At 2 s without a match the run waits; just past 3 s it warns once and interacts
            // directly.
            const bool named = target != nullptr && target->id == chest->id;
            if (!named && progress_p->timer > 3.0f)
                kLog.warn("auto-loot: the prompt never picked the chest; interacting directly");
            if (named || progress_p->timer > 3.0f) {
                interact(chest->id);
                progress_p->phase = AutoLootPhase::AwaitLoot;
                progress_p->timer = 0.0f;
            }
            break;
        }
        case AutoLootPhase::AwaitLoot: {
            std::size_t cursor = 0;
            if (auto list = frame_events_next_list(events, cursor)) {
                kLog.info("auto-loot: chest opened, {} items", list->size());
                progress.to_pick = std::move(*list);
                progress.phase = AutoLootPhase::PickUp;
                // PickUp acts once the timer passes 0.4, so starting at -1.2 gives about 1.6 s
                // before the first item; later ones follow about 0.4 s apart.
                progress.timer = -1.2f;
            }
            break;
        }
        case AutoLootPhase::PickUp:
            if (progress.timer > 0.4f) {
                // Also the way out for a chest that held nothing.
                if (progress.to_pick.empty()) {
                    progress.phase = AutoLootPhase::WearWeapon;
                    progress.timer = 0.0f;
                    break;
                }
                // Ids are taken from the back, so the items are picked up in reverse order of the
                // list.
                const gs_sim::SimId id = progress.to_pick.back();
                progress.to_pick.pop_back();
                progress.timer = 0.0f;
                // Only the aim depends on finding the item in the world; the interaction is sent
                // either way.
                if (auto e = world.resource<gs_sim::SimIndex>().get(id); e && world.is_alive(*e)) {
                    if (const auto* pos = world.get<whorl::physics::Position>(*e)) aim_at(world, from, pos->value);
                }
                interact(id);
            }
            break;
        case AutoLootPhase::WearWeapon: {
            if (progress.timer <= 0.3f) break;
            const auto* inv = world.get<gs_sim::Inventory>(*player);
            if (inv == nullptr) break;
            // The open window shows the item being worn, and HitAgain also reads this flag to know
            // that its attack is still to be sent.
            world.resource_mut<InventoryOpen>().on = true;
            // Without a main hand item the run goes on all the same, and the second hit is
            // measured with whatever is worn.
            if (const gs_sim::BagEntry* entry = first_main_hand_bag_entry(inv->bag, *data)) {
                const std::uint32_t uid = entry->item.uid;
                const std::int32_t item = entry->item.item.item_id;
                kLog.info("auto-loot: wearing {} ({})", item_display_info(*data, item).name, item);
                push_command(world, gs_sim::cmd::InventoryEdit{gs_sim::edit::Wear{
                                        gs_sim::EnItemWearingPart::from_number(1), me, uid}});
                // Pinning keeps the item's text on screen with no mouse over it.
                world.resource_mut<Tooltip>().pinned = uid;
            }
            progress_p->phase = AutoLootPhase::HitAgain;
            progress_p->timer = 0.0f;
            break;
        }
        case AutoLootPhase::HitAgain:
            if (progress.timer <= 0.8f) break;
            // The open window stands for "not attacked yet": the first pass after 0.8 s shuts it,
            // aims and attacks, and later passes only wait. A hit ends the wait, and so do 10 s
            // without one, in which case the log shows 0.00.
            if (progress.timer < 10.0f && !hit) {
                auto& open = world.resource_mut<InventoryOpen>();
                if (open.on) {
                    open.on = false;
                    aim_at(world, from, dummy->position);
                    attack();
                }
            } else {
                kLog.info("auto-loot: dummy hit after {:.2f} (formula, non-crit {:.2f}); before {:.2f}", hit.value_or(0.0),
                          formula(&player_stats, dummy->combatant), progress_p->before.value_or(0.0));
                progress_p->phase = AutoLootPhase::ShowResult;
                progress_p->timer = 0.0f;
            }
            break;
        case AutoLootPhase::ShowResult:
            // The last phase, with none to follow. After 1.2 s each call opens the window again
            // and pins the main hand item, so the result stays on view.
            if (progress.timer > 1.2f) {
                world.resource_mut<InventoryOpen>().on = true;
                if (const auto* inv = world.get<gs_sim::Inventory>(*player)) {
                    for (const auto& [part, item] : inv->worn) {
                        if (part.number() == 1) world.resource_mut<Tooltip>().pinned = item.uid;
                    }
                }
            }
            break;
    }
}

}  // namespace gs_client
