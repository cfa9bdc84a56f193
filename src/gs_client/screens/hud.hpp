#pragma once
// The in-run HUD: one tree of UI nodes built once at start-up and never
// despawned, and the per-frame systems that keep it in step with the local
// player.
//
//   startup: hud_spawn_dashboard            (plate, orb, two skill slots, two
//            potion slots, four flask slots, overlay with prompt plate,
//            stamina bar, buff row and hit mark)
//   frame:   hud_update_dashboard, hud_update_flasks, hud_update_stamina,
//            hud_update_buffs, hud_update_prompt_back, hud_update_hit_mark
//
// The per-frame systems find their elements by the marker components below.
// Texts, visibilities and colours are written only when the value differs,
// so text layout and change detection run only on real changes.
//
// Seconds shown to the player are whole seconds rounded up from ticks in
// integers, `(ticks + 29) / 30`: a float product with the float nearest 1/30
// reads exactly 90 ticks as 4 s.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "gs_client/screens/settings.hpp"
#include "gs_sim/core/components.hpp"
#include "whorl/assets.hpp"
#include "whorl/ui/image.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/world.hpp"

namespace gs_sim {
struct ClassKit;
struct Inventory;
struct GameData;
}  // namespace gs_sim

namespace whorl {
class AssetServer;
}

namespace gs_client {

// ---- markers of the HUD tree (all on UI nodes)
struct OrbFill {};
struct OrbHalf {
    std::uint32_t index = 0;  // 0 health (left), 1 power (right)
};
struct OrbText {};
struct PowerText {};
struct SlotIcon {
    std::uint32_t slot = 0;  // 0 Q, 1 E
};
struct SlotName {
    std::uint32_t slot = 0;
};
struct SlotDisabled {
    std::uint32_t slot = 0;
};
struct SlotShade {
    std::uint32_t slot = 0;
};
// A key's letter on the dashboard, shown as the action's key is bound.
struct HudKeyLabel {
    KeyAction action;
};
struct SlotText {
    std::uint32_t slot = 0;
};
struct PotionCount {
    std::uint32_t item = 0;  // the potion's item id
};
struct FlaskIcon {
    std::uint32_t index = 0;
};
struct FlaskWait {};
struct FlaskCount {
    std::uint32_t index = 0;
};
struct StaminaBar {};
struct StaminaFill {};
struct BuffIcon {
    std::uint32_t index = 0;  // 0..7
};
struct BuffTime {
    std::uint32_t index = 0;
};
struct PromptBack {};
// Seconds since the mark was last set; it fades out over 1.2 s.
struct HitMark {
    float age = 1.2f;
};

// ---- UI helpers the HUD and the inventory window share

// Keeps a node's texture loaded while the node shows it.
struct UiTextureHandle {
    whorl::Handle<whorl::Texture> handle;
};
struct UiImageLoad {
    whorl::ui::UiTexture texture{};
    UiTextureHandle handle{};
};
// Loads a texture through the asset server (nothing without one).
UiImageLoad ui_load_image(whorl::World& world, std::string_view asset_path);
void ui_set_image(whorl::World& world, whorl::Entity e, const UiImageLoad& load);
// Each writes only when the value differs; true when written.
bool ui_set_text(whorl::World& world, whorl::Entity e, std::string_view text);
bool ui_set_shown(whorl::World& world, whorl::Entity e, bool shown);
void ui_set_color(whorl::World& world, whorl::Entity e, const whorl::ui::Color& c);
bool ui_is_hidden(const whorl::World& world, whorl::Entity e);

// ---- texts and tables

inline constexpr std::string_view kUiTexturePrefix = "textures/Gloomspindle/Content/ZHQ/UI/";
// The asset path of a UI texture named by its path below the UI folder.
std::string ui_texture_path(std::string_view ui_path);

// Whole seconds, rounded up, of a number of 30 Hz ticks.
std::uint64_t whole_seconds(std::uint64_t ticks);

// The kinds' names: `skill_display_name` of the menus.
// The icon id of a kind ("107002", "108001_1"); none for the kinds without.
std::optional<std::string_view> skill_icon_id(gs_sim::SkillKind kind);
// The icon's asset path when the file exists under the asset folder; the
// existence answers are cached by the asset server.
std::optional<std::string> skill_icon_path(const whorl::AssetServer* server, gs_sim::SkillKind kind);
// The icons of every skill a class may carry in its slots, asked for as a
// level is built: the slots are filled on the run's first tick, and their
// icons then come from files already in. Held until the level is cleaned up.
struct HudIconPreloads {
    std::vector<whorl::Handle<whorl::Texture>> handles;
};
void hud_skill_icons_preload(whorl::World& world, std::uint32_t career);
// The power a press of a class skill needs, as the simulation asks it;
// Pyroblast's is the wizard kit's own.
double class_skill_power_cost(const gs_sim::ClassKit& kit, gs_sim::SkillKind kind);
// Whether the power at hand cannot pay for a press of the kind: the slot's
// mask shows and the status line says so (none without power).
bool class_skill_unpaid(const gs_sim::ClassKit& kit, const gs_sim::Power* power, gs_sim::SkillKind kind);

// One skill slot as the HUD shows it.
struct SlotState {
    bool skill = false;
    gs_sim::SkillKind kind = gs_sim::kNoSkill;
    std::uint32_t ticks = 0;  // cooldown still to run, 0 ready
    bool has_charges = false;
    std::uint8_t now = 0;
    std::uint8_t max = 0;
    bool operator==(const SlotState&) const = default;
};
SlotState slot_state(const gs_sim::ClassKit* class_kit, const gs_sim::SkillKit* skill_kit,
                     std::size_t slot);
// "" (no skill or ready), "1/2" (charges short of the maximum) or the seconds left.
std::string slot_text(const SlotState& s);
// The disc of a slot: whether it shows and its share left, given the
// slot's longest cooldown seen so far (updated).
struct ShadeStep {
    bool visible = false;
    float left = 0.0f;
};
ShadeStep slot_shade_step(const SlotState& s, std::uint32_t& longest);

// The number of a whole health value: floored at 0, rounded up; power is
// rounded down.
std::string health_text(double current);
std::string power_text(double current);

// The four flask families, by flask index.
inline constexpr std::array<std::string_view, 4> kFlaskNames{"BurningPotion", "ThunderPotion",
                                                             "SmokePotion", "EarthPotion"};
// A name cut at its first underscore.
std::string_view name_stem(std::string_view name);
// One item of the item table the flask slots read, in item-id order.
struct HudItemRow {
    std::int32_t id = 0;
    std::string name;
    std::string key;
};
// The item table of the game data (name and asset key by item id), built
// once per game data.
const std::vector<HudItemRow>& hud_item_table(const gs_sim::GameData& data);
std::uint32_t flask_count(const gs_sim::Inventory* inventory, const std::vector<HudItemRow>& items,
                          std::size_t flask);

// The icon name of a buff record; none for kinds without an icon.
std::optional<std::string_view> buff_icon_name(const gs_sim::BuffEntry& entry);
struct BuffShown {
    std::string_view icon;
    bool timed = false;
    std::uint32_t ticks = 0;  // the longest remaining of the merged records
    bool operator==(const BuffShown&) const = default;
};
// One entry per icon name in order of first appearance; `floating` first.
std::vector<BuffShown> buff_list(const gs_sim::Buffs* buffs, bool floating);
std::string buff_icon_path(std::string_view icon);

// The mark's turn: the attacker's direction relative to the look yaw
// (radians, clockwise on screen; 0 straight ahead).
float hit_mark_rotation(glm::vec2 player, glm::vec2 attacker, float yaw);

// ---- systems

void hud_spawn_dashboard(whorl::World& world);
void hud_update_dashboard(whorl::World& world);
void hud_update_flasks(whorl::World& world);
void hud_update_stamina(whorl::World& world);
void hud_update_buffs(whorl::World& world);
void hud_update_prompt_back(whorl::World& world);
void hud_update_hit_mark(whorl::World& world);

// The client's wiring names: the start-up builder and the per-frame group.
void hud_dashboard_spawn(whorl::World& world);
void hud_updates(whorl::World& world);

}  // namespace gs_client
