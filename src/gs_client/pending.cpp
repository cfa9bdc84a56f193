/*
 * Gives a few client services minimal bodies: a label spawner, a fixed model count, an asset
 * lookup, and an empty function for each system name the header's lists hold.
 */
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

// The label is spawned hidden and unplaced; `where` is stored on the entity as a component, and
// its follow target, offset and distance limit are not applied here.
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

// Loaded equals total, so an equality test reads as complete, but a ratio would divide by zero.
std::pair<std::size_t, std::size_t> model_bodies_loaded(whorl::World&) { return {0, 0}; }




}  // namespace gs_client

// ---- the actor and world views' queries the HUD reads, until they land
namespace gs_client {

bool assets_file_exists(std::string_view path) {
    // The prefix is added unconditionally: "ui/a.png" is looked up as "assets/ui/a.png", so
    // callers pass paths without "assets/".
    std::string rel = "assets/";
    rel += path;
    return gs_sim::process_asset_root().find(rel).has_value();
}


}  // namespace gs_client

namespace gs_client {

#define GS_CLIENT_DEFINE_SYSTEM(name) \
    void name(whorl::World&) {}
// A listed system that also has a real definition would be defined twice, so its list line must
// go.
GS_CLIENT_PENDING_SYSTEMS(GS_CLIENT_DEFINE_SYSTEM)
#undef GS_CLIENT_DEFINE_SYSTEM



}  // namespace gs_client
