#include "gs_client/screens/cooldown_sweep.hpp"

#include <cmath>

namespace gs_client {

namespace {

// p from the centre, v down; a soft rim one pixel wide on the inscribed disc;
// the angle from 12 o'clock clockwise as a share of the turn; shaded where
// the angle is within the last `left.x` of the turn.
constexpr std::string_view kSweepGlsl = R"(
vec4 ui_material(vec2 uv, vec2 size) {
    vec2 p = uv - vec2(0.5);
    float r = length(p);
    float edge = clamp((0.5 - r) * size.x, 0.0, 1.0);
    float a = atan(p.x, -p.y) / 6.2831853;
    if (a < 0.0) a += 1.0;
    if (a < 1.0 - ui_params[0].x) return vec4(0.0);
    return vec4(ui_params[1].rgb, ui_params[1].a * edge);
}
)";

void put_params(whorl::ui::UiMaterialNode& node, const Sweep& s) {
    for (int i = 0; i < 4; ++i) {
        node.params[i] = s.left[i];
        node.params[4 + i] = s.color[i];
    }
}

}  // namespace

whorl::ui::UiMaterialNode cooldown_sweep_node(const whorl::World& world, const Sweep& sweep) {
    whorl::ui::UiMaterialNode node;
    if (const auto* m = world.get_resource<CooldownSweepMaterial>()) node.material = m->material;
    put_params(node, sweep);
    return node;
}

bool cooldown_sweep_write(whorl::World& world, whorl::Entity disc, float left) {
    const auto* sweep = world.get<CooldownSweep>(disc);
    if (sweep == nullptr) return false;
    if (!(std::fabs(sweep->sweep.left.x - left) > 0.001f)) return false;
    Sweep next = sweep->sweep;
    next.left.x = left;
    world.get_mut<CooldownSweep>(disc)->sweep = next;
    if (auto* node = world.get_mut<whorl::ui::UiMaterialNode>(disc)) put_params(*node, next);
    return true;
}

void cooldown_sweep_plugin(whorl::App& app) {
    whorl::init_asset<whorl::gfx::UiMaterial>(app);
    auto& materials = app.world().resource_mut<whorl::Assets<whorl::gfx::UiMaterial>>();
    auto handle = materials.add(whorl::gfx::UiMaterial{std::string(kSweepGlsl)});
    app.insert_resource(CooldownSweepMaterial{std::move(handle)});
}

}  // namespace gs_client
