#pragma once
// The inventory window, the item information panel, the belt text and the
// auto-loot check; and the worn slots and rarity colours that the window and
// the stash screen share.
//
// The window is one root node spawned once at start-up and shown while
// `InventoryOpen` holds. Its item nodes mirror the local player's `Inventory`
// and are rebuilt whenever it changes. Every change the player asks for is a
// `SimCommand`; the window never edits the inventory, and the simulation's
// refusals come back as notice events, of which it shows the local player's
// and those that name nobody.
//
//   frame (chain): auto_loot_step, refresh_inventory_items,
//                  inventory_hover_and_click, collect_refusal_notice,
//                  inventory_drop_keys, update_item_info_text, update_belt_text
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "gs_sim/config/config_enums.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/world.hpp"

namespace gs_sim {
struct ItemInfo;
struct Inventory;
struct ItemInstance;
struct Effects;
struct StaffSpec;
struct GameData;
struct Combatant;
struct BagEntry;
}  // namespace gs_sim

namespace gs_client {

struct AutoLoot {
    bool on = false;
};

struct InventoryOpen {
    bool on = false;
};

// The nine worn slots by wearing-part number (the data's numbers: the two
// weapon sets are 1 to 4, chest, legs, head, feet and hands 11 to 15), in the
// order the window lists them and `equip_slot_for_item` prefers them: both
// weapon hands of the first set, then head to feet, then the second set.
inline constexpr std::array<std::int32_t, 9> kWornSlotOrder{1, 2, 13, 11, 15, 12, 14, 3, 4};

// Whether an item worn at `part` has a box in the window and on the stash.
bool worn_slot_shown(std::int32_t part);

// "Main hand" ... "Hands" for the nine slots; empty for any other part.
std::string_view worn_slot_label(std::int32_t part);

// The sRGB colour of an item rarity 1-8; white for any other.
glm::vec3 rarity_color(std::int32_t rarity);

// The slot an item goes to when worn: the first allowed slot in the window's
// order that is free, else the first allowed one (wearing there swaps the worn
// item into the bag); none when the item allows no slot of the nine.
std::optional<gs_sim::EnItemWearingPart> equip_slot_for_item(const gs_sim::ItemInfo& info,
                                                             const gs_sim::Inventory& inventory);

// ---- the window's state and markers

// The hovered and pinned item uids and the refusal on show.
struct Tooltip {
    std::optional<std::uint32_t> hovered;
    std::optional<std::uint32_t> pinned;
    std::optional<std::string_view> refused;
    float refused_left = 0.0f;
};

struct InvWindow {};
struct BagGrid {};
struct SlotBox {
    gs_sim::EnItemWearingPart part;
};
// What an item node of the window shows; a refresh keeps a node whose look
// is unchanged.
struct InvLook {
    std::int32_t item_id = 0;
    std::int32_t count = 0;
    std::int32_t rarity = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    bool operator==(const InvLook&) const = default;
};
struct InvItem {
    std::optional<gs_sim::EnItemWearingPart> worn;
    std::uint32_t uid = 0;
    InvLook look{};
};
struct BeltHud {};
struct TooltipTitle {};
struct TooltipBody {};

// Healing, Protection and Mana potions: a click drinks them.
inline constexpr std::array<std::int32_t, 3> kPotionIds{100013, 100017, 100018};
bool is_potion(std::int32_t item);

inline constexpr std::string_view kHoverHint = "Hover an item. Click: wear / drink / take off.";
inline constexpr float kRefusalSeconds = 4.0f;

// ---- texts

// A key's name with every leading "Key" removed ("KeyQ" -> "Q", "Digit1").
std::string key_label(whorl::gfx::KeyCode key);
// "None" ... "Exceptional"; "NotInSchema(n)" for a number without a name.
std::string rarity_name(const gs_sim::EnItemRarity& rarity);
// An attribute name with "_" as blanks and its first letter in upper case.
std::string affix_name(std::string_view attribute);
// Three decimals without trailing zeros, signed; a value that prints as
// zero reads "+0", also when it is a little below zero.
std::string affix_value_text(double value);

// An item of the inventory by uid: the bag first, then the worn slots.
struct FoundItem {
    const gs_sim::ItemInstance* item = nullptr;
    std::optional<gs_sim::EnItemWearingPart> worn;
};
std::optional<FoundItem> find_inventory_item(const gs_sim::Inventory& inventory, std::uint32_t uid);

// What the panel's body lines need besides the item.
struct ItemInfoContext {
    const gs_sim::ItemInfo* info = nullptr;
    std::optional<std::int32_t> player_class;  // the career number
    bool heirloom = false;
    const gs_sim::StaffSpec* staff = nullptr;
    whorl::gfx::KeyCode drop_one = whorl::gfx::KeyCode::KeyG;
    whorl::gfx::KeyCode drop_all = whorl::gfx::KeyCode::KeyH;
    whorl::gfx::KeyCode destroy = whorl::gfx::KeyCode::Delete;
};
std::vector<std::string> item_info_lines(const FoundItem& found, const ItemInfoContext& ctx);
// "Refused: {text}\n" while a refusal is held, else "".
std::string refusal_prefix(const Tooltip& tooltip);
// The belt's lines: running heal, shield, protection cooldown, "[Tab] Inventory"
// (with the key the inventory is bound to).
std::string belt_text(const gs_sim::Effects* effects, whorl::gfx::KeyCode inventory_key);

// ---- commands and events

// What a click on an item node asks for; none when nothing applies.
std::optional<gs_sim::SimCommand> inventory_click_command(gs_sim::SimId actor, const InvItem& node,
                                                          const gs_sim::Inventory& inventory,
                                                          const gs_sim::GameData& data);
// The drop keys of a frame for the hovered uid: drop one, else drop all,
// else destroy; none when no key was pressed.
std::optional<gs_sim::SimCommand> inventory_drop_command(gs_sim::SimId actor, std::uint32_t uid,
                                                         bool drop_one, bool drop_all, bool destroy);
// One frame of the refusal line: the countdown, closing, and the last
// notice of the frame for the local player or nobody.
void refusal_step(Tooltip& tooltip, bool open, float dt, const std::vector<gs_sim::SimEvent>& events,
                  std::optional<gs_sim::SimId> local);
// Steps `cursor` past the next chest-opened event of `events` and returns a
// copy of its id list; none when there is no further one.
std::optional<std::vector<gs_sim::SimId>> frame_events_next_list(const std::vector<gs_sim::SimEvent>& events,
                                                                 std::size_t& cursor);

// ---- the auto-loot check's helpers

struct SimObjectSeen {
    gs_sim::SimId id;
    whorl::Entity entity;
    glm::vec3 position{0.0f};
    const gs_sim::Combatant* combatant = nullptr;
};
// The first object of a kind in `SimId` order, with its position.
std::optional<SimObjectSeen> first_sim_object_of_kind(const whorl::World& world, gs_sim::Kind kind);
// Yaw in [0, 2 pi) and pitch towards `to` from `from` (cm), aiming 40 cm low.
std::pair<float, float> aim_angles_towards(glm::vec3 from, glm::vec3 to);
const gs_sim::BagEntry* first_main_hand_bag_entry(const std::vector<gs_sim::BagEntry>& bag,
                                                  const gs_sim::GameData& data);
// One melee roll of the attacker on the defender with the critical chance 0.
double non_crit_formula_damage(const gs_sim::Combatant& attacker, const gs_sim::Combatant& defender);

enum class AutoLootPhase : std::uint8_t {
    AttackDummy, AwaitFirstHit, OpenChest, AwaitLoot, PickUp, WearWeapon, HitAgain, ShowResult,
};
struct AutoLootProgress {
    std::optional<double> before;
    AutoLootPhase phase = AutoLootPhase::AttackDummy;
    float timer = 0.0f;
    std::vector<gs_sim::SimId> to_pick;
};

// ---- systems

void spawn_inventory_window(whorl::World& world);
void inventory_keys(whorl::World& world);
void refresh_inventory_items(whorl::World& world);
void inventory_hover_and_click(whorl::World& world);
void collect_refusal_notice(whorl::World& world);
void inventory_drop_keys(whorl::World& world);
void update_item_info_text(whorl::World& world);
void update_belt_text(whorl::World& world);
void auto_loot_step(whorl::World& world);

// The client's wiring names: the start-up builder, the check and the
// window's per-frame chain (refresh to belt text).
void inventory_window_spawn(whorl::World& world);
void auto_loot_check(whorl::World& world);
void inventory_window_update(whorl::World& world);

}  // namespace gs_client
