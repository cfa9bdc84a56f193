#include "gs_client/pending.hpp"

#include <memory>

#include "data_root/data_root.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/screens/flow.hpp"
#include "whorl/state.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/json_document.hpp"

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

bool assets_file_exists(std::string_view path) {
    std::string rel = "assets/";
    rel += path;
    return gs_sim::process_asset_root().find(rel).has_value();
}

void scene_mark_descendants(whorl::World&, whorl::Entity) {}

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

void cooldown_sweep_plugin(whorl::App&) {}

void staff_view_plugin(whorl::App&) {}

void skill_vfx_plugin(whorl::App&) {}

}  // namespace gs_client
