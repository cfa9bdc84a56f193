#include "gs_client/pending.hpp"

#include <memory>

#include "data_root/data_root.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/screens/flow.hpp"
#include "whorl/state.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/json_document.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/items/inventory.hpp"
#include <fmt/format.h>
#include "gs_client/screens/hud.hpp"
#include "whorl/ui/image.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/text.hpp"

namespace gs_client {

AutoFightChoice auto_fight_aim(whorl::World&, gs_sim::SimId, bool) { return {}; }

void model_viewer_spawn(whorl::World&, std::string_view, std::uint64_t, glm::vec3, float) {}

std::optional<std::size_t> effects_load_monster_vfx() {
    auto root = gs_sim::process_asset_root();
    auto text = root.read("recovered/effects/monster_vfx.json");
    if (!text) return std::nullopt;
    auto doc = whorl::json::parse_document(*text);
    if (!doc || !doc->is_object()) return std::nullopt;
    return doc->size();
}

}  // namespace gs_client

// ---- the actor and world views' queries the HUD reads, until they land
namespace gs_client {

std::uint32_t skill_kit_cooldown_left(const gs_sim::ClassKit& kit, gs_sim::SkillKind kind) {
    if (auto it = kit.charges.find(kind); it != kit.charges.end())
        return it->second.count != 0 ? 0 : std::max<std::uint32_t>(it->second.recharge, 1);
    if (auto it = kit.cooldowns.find(kind); it != kit.cooldowns.end()) return it->second;
    return 0;
}

std::optional<std::pair<std::uint8_t, std::uint8_t>> class_kit_skill_charges(const gs_sim::ClassKit& kit,
                                                                             gs_sim::SkillKind kind) {
    auto it = kit.charges.find(kind);
    if (it == kit.charges.end()) return std::nullopt;
    const std::uint8_t now = it->second.count;
    if (std::holds_alternative<gs_sim::class_params::DruidPanther>(kit.params) && (kind == 26 || kind == 28))
        return std::pair<std::uint8_t, std::uint8_t>{now, 2};
    if (const auto* p = std::get_if<gs_sim::class_params::Priest>(&kit.params)) {
        if (kind == 19) return std::pair<std::uint8_t, std::uint8_t>{now, p->invincible_charges};
        if (kind == 21) return std::pair<std::uint8_t, std::uint8_t>{now, p->shield_charges};
    }
    return std::nullopt;
}

std::string class_hotkey_label(std::int32_t career) {
    switch (career) {
        case 1: return "Swordmaster (F2)";
        case 2: return "Fighter (F1)";
        case 3: return "Rogue (F4)";
        case 4: return "Priest (F3)";
        case 5: return "Wizard (F5)";
        case 6: return "Death Knight (F6)";
        case 7: return "Lich (F7)";
        case 8: return "Druid (F8)";
        default: return "?";
    }
}

std::string item_display_name(const gs_sim::GameData& data, std::int32_t item) {
    switch (item) {
        case 100013: return "Healing Potion";
        case 100017: return "Protection Potion";
        case 100018: return "Mana Potion";
        default: break;
    }
    if (data.tables && data.tables->config) {
        for (const auto& row : data.tables->config->excel_item_type)
            if (row.type_id == item && !row.name.empty()) return row.name;
    }
    return fmt::format("Item {}", item);
}

std::optional<std::string> item_icon_path(const gs_sim::GameData& data, std::int32_t item) {
    if (!data.tables || !data.tables->config) return std::nullopt;
    const auto& config = *data.tables->config;
    std::int32_t source = item;
    for (const auto& row : config.excel_item_type) {
        if (row.type_id == item) {
            if (row.ue_source_type_id != 0) source = row.ue_source_type_id;
            break;
        }
    }
    const auto* ue = gs_sim::ue_source_item_type_find(config.uesource_item_type, source);
    if (ue == nullptr) return std::nullopt;
    auto path = gs_sim::ue_source_item_icon_path(*ue);
    if (!path || !path->starts_with("/Game/")) return std::nullopt;
    return fmt::format("textures/Gloomspindle/Content/{}.png", path->substr(6));
}

void item_cell_content(whorl::World& world, whorl::Entity node, const gs_sim::GameData* data,
                       const gs_sim::ItemInstance& item) {
    namespace ui = whorl::ui;
    if (data != nullptr) {
        if (auto path = item_icon_path(*data, item.item.item_id)) {
            UiImageLoad load = ui_load_image(world, *path);
            ui::Node fill;
            fill.position_type = ui::PositionType::Absolute;
            fill.width = ui::Val::percent(100);
            fill.height = ui::Val::percent(100);
            whorl::Entity icon = world.spawn(fill, ui::ImageNode{.texture = load.texture}, ui::IgnorePointer{});
            if (load.handle.handle.is_strong()) world.insert(icon, std::move(load.handle));
            world.set_parent(icon, node);
        }
    }
    if (item.count >= 2) {
        ui::Node corner;
        corner.position_type = ui::PositionType::Absolute;
        corner.right = ui::Val::px(2);
        corner.bottom = ui::Val::px(0);
        whorl::Entity count = world.spawn(corner, ui::Text{fmt::format("{}", item.count)},
                                          ui::TextFont{.family = "Noto Sans", .size = 14, .weight = 400},
                                          ui::IgnorePointer{});
        world.set_parent(count, node);
    }
}

}  // namespace gs_client

namespace gs_client {

#define GS_CLIENT_DEFINE_SYSTEM(name) \
    void name(whorl::World&) {}
GS_CLIENT_PENDING_SYSTEMS(GS_CLIENT_DEFINE_SYSTEM)
#undef GS_CLIENT_DEFINE_SYSTEM

void profile_load_at_boot(whorl::World& world) {
    world.resource_mut<whorl::NextState<Screen>>().set(world.resource<StartScreen>().screen);
}

void actor_view_spawner(whorl::World& world) {
    if (world.resource<LocalPlayer>().id) return;
    for (const auto& e : world.resource<FrameEvents>().events) {
        if (e.kind == gs_sim::SimEventKind::Spawned &&
            e.bytes[0] == static_cast<std::uint8_t>(gs_sim::Kind::Player)) {
            world.resource_mut<LocalPlayer>().id = e.ids[0];
            return;
        }
    }
}

void effects_prewarm_counter_setup(whorl::App&) {}

void landscape_plugin(whorl::App&) {}

void fx_material_plugin(whorl::App&) {}

void staff_view_plugin(whorl::App&) {}

void skill_vfx_plugin(whorl::App&) {}

}  // namespace gs_client
