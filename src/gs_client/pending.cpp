#include "gs_client/pending.hpp"

#include <algorithm>
#include <cctype>
#include <memory>

#include "data_root/data_root.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/screens/flow.hpp"
#include "whorl/state.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/json_document.hpp"
#include "gs_client/effects/skill_vfx.hpp"

#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/items/inventory.hpp"
#include <fmt/format.h>
#include "gs_client/screens/hud.hpp"
#include "gs_client/world/items_view.hpp"
#include "whorl/ui/image.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/text.hpp"

namespace gs_client {

whorl::Entity world_label_spawn(whorl::Commands& cmd, std::string text, glm::vec4 color,
                                WorldLabelAt where) {
    whorl::ui::Node node;
    node.position_type = whorl::ui::PositionType::Absolute;
    whorl::ui::TextFont font;
    font.size = where.size;
    return cmd
        .spawn(whorl::ui::Text{std::move(text)}, font,
               whorl::ui::TextColor{whorl::ui::Color::srgb(color.r, color.g, color.b, color.a)},
               whorl::ui::TextShadow{}, node, whorl::Visibility::Hidden, where)
        .id();
}

std::pair<std::size_t, std::size_t> model_bodies_loaded(whorl::World&) { return {0, 0}; }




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
bool assets_file_exists(std::string_view path) {
    std::string rel = "assets/";
    rel += path;
    return gs_sim::process_asset_root().find(rel).has_value();
}


}  // namespace gs_client

namespace gs_client {

#define GS_CLIENT_DEFINE_SYSTEM(name) \
    void name(whorl::World&) {}
GS_CLIENT_PENDING_SYSTEMS(GS_CLIENT_DEFINE_SYSTEM)
#undef GS_CLIENT_DEFINE_SYSTEM



void landscape_plugin(whorl::App&) {}


void staff_view_plugin(whorl::App&) {}

}  // namespace gs_client

namespace gs_client {

// ---- the first-person views' step of the lasting buff effects: the actor's
// position from the map, then the socket placement.
std::optional<whorl::Entity> skill_vfx_spawn_entry(const SkillVfxContext& cx, whorl::CommandBuffer& commands,
                                                   gs_sim::SimId actor, const SkillVfxPositions& positions,
                                                   const SkillVfxTrigger& entry) {
    std::optional<glm::vec3> pos;
    if (auto it = positions.find(actor); it != positions.end()) pos = it->second;
    return skill_vfx_spawn_on_socket(cx, commands, entry, actor, pos);
}

}  // namespace gs_client

namespace gs_client {

// ---- the audio's neighbours: no switch notifies or effect tables yet

std::optional<std::vector<std::pair<float, std::string>>> fp_weapon_switch_notifies(const whorl::World&,
                                                                                    std::string_view) {
    return std::nullopt;
}

}  // namespace gs_client
