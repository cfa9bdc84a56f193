#pragma once
// The loot of a run seen in the world, and what the player may do with it.
//
// Every chest and ground item gets one `LootBody` root that follows its
// simulated object and goes with it; a chest's lid hinge carries `ChestLid`
// and stands open once the simulation has opened the chest. The prompt picks,
// every frame, the object in reach that the player faces most squarely,
// publishes it in `InteractTarget` and names what the interact key would do;
// the key system turns the interact and potion bindings into commands.
//
//   auto info = item_display_info(tables, 100013);   // {"Healing Potion"}
//   auto icon = item_icon_path(tables, id);          // "textures_256/.../T_X.png"
//
// Names come from a fixed list of special items, else from the item's rows
// and the constant names of its data enums; nothing here fails.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/system.hpp"

namespace gs_sim {
struct GameTables;
struct GameData;
}  // namespace gs_sim

namespace gs_client {

// The SimId of the object in reach for interaction.
struct InteractTarget {
    std::optional<gs_sim::SimId> id;
};

// The root of a chest's or ground item's body.
struct LootBody {
    gs_sim::SimId id;
};
// A chest lid's hinge; turned open while the chest is opened.
struct ChestLid {
    gs_sim::SimId id;
};
// Marks the interaction prompt's text line.
struct InteractPrompt {};

// What the player reads of an item; the name comes first.
struct ItemDisplayInfo {
    std::string name;
    bool operator==(const ItemDisplayInfo&) const = default;
};

ItemDisplayInfo item_display_info(const gs_sim::GameTables& tables, std::int32_t item);
// Without loaded tables: "Item " and the id.
ItemDisplayInfo item_display_info(const gs_sim::GameData& data, std::int32_t item);
// The icon's path under the asset root, or none.
std::optional<std::string> item_icon_path(const gs_sim::GameTables& tables, std::int32_t item);
std::optional<std::string> item_icon_path(const gs_sim::GameData& data, std::int32_t item);
// The same through the world's `GameData`: "Item {id}" and no icon without it.
std::string item_display_name(const whorl::World& world, std::int32_t item);
std::optional<std::string> item_icon_path(const whorl::World& world, std::int32_t item);

// The title words of a data constant's name without its prefix:
// ("EN_GEAR_EQUIP_SUBTYPE_LONG_SWORD", "EN_GEAR_EQUIP_SUBTYPE_") -> "Long Sword".
std::string constant_title_words(std::string_view name, std::string_view prefix);

// The text and sRGB colour a ground item's label is drawn with.
struct LootLabel {
    std::string text;
    glm::vec4 color{1.0f};
};

// A chest's body, lid hinge, lid and lock plate under `root` (view metres:
// width w, height h, depth d); the hinge carries `ChestLid`.
void items_view_loot_children(whorl::Commands& cmd, whorl::Entity root,
                              whorl::Assets<whorl::gfx::Mesh>& meshes, float w, float h, float d,
                              whorl::Handle<whorl::gfx::StandardMaterial> body,
                              whorl::Handle<whorl::gfx::StandardMaterial> lock, gs_sim::SimId id);

// The body of a new chest (kind Chest) or ground item (any other kind).
whorl::Entity items_view_spawn_loot_body(whorl::Commands& cmd, gs_sim::SimId id, gs_sim::Kind kind,
                                         std::optional<LootLabel> label,
                                         whorl::Assets<whorl::gfx::Mesh>& meshes,
                                         whorl::Assets<whorl::gfx::StandardMaterial>& materials,
                                         whorl::AssetServer& server);

// The lid's turn while its chest is open: -1.9 rad about the view's X axis.
inline constexpr float kChestLidOpenAngle = -1.9f;

// What interacting with the object of `entity` would do ("Open chest"), or
// none when it offers nothing; `tables` may be null (no game data).
std::optional<std::string> interact_offer_text(const whorl::World& world, whorl::Entity entity,
                                               const gs_sim::GameTables* tables);

// Start-up: the prompt line.
void items_view_setup(whorl::World& world);
// Per frame: bodies follow their objects, lids follow their chests.
void items_view_chest_lids(whorl::World& world);
void items_view_interact_prompt(whorl::World& world);
void items_view_interact_key(whorl::World& world);

}  // namespace gs_client
