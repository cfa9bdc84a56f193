#include "gs_client/views/view_parts.hpp"

#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/text.hpp"

namespace gs_client {

whorl::Entity combat_view_spawn_world_label(whorl::Commands& cmd, std::string text,
                                            whorl::ui::Color colour, WorldLabel label) {
    whorl::ui::Node node;
    node.position_type = whorl::ui::PositionType::Absolute;
    const float size = label.size;
    return cmd
        .spawn(whorl::ui::Text{std::move(text)}, whorl::ui::TextFont{{}, size, 400},
               whorl::ui::TextColor{colour}, whorl::ui::TextShadow{},
               // A label near the screen's right edge runs off it; it never
               // folds onto a second line there.
               whorl::ui::TextLayout{.linebreak = whorl::ui::LineBreak::NoWrap}, node, whorl::Visibility::Hidden,
               // Under the HUD: a label of the world passing behind the belt
               // or the bars goes under them, as the world it names does.
               whorl::ui::GlobalZIndex{-1}, std::move(label))
        .id();
}

whorl::gfx::Mesh PlaceholderShape::build() const {
    switch (kind) {
        case Capsule: return whorl::gfx::capsule(a, b);
        case Cylinder: return whorl::gfx::cylinder(a, b);
        case Cuboid: return whorl::gfx::cuboid({a, b, c});
        case IcoSphere: return whorl::gfx::ico_sphere(a, 3);
        case Cone: return whorl::gfx::cone(a, b);
        case UvSphere: return whorl::gfx::uv_sphere(a);
    }
    return whorl::gfx::cuboid({a, b, c});
}

whorl::Handle<whorl::gfx::Mesh> PlaceholderAssets::mesh(whorl::Assets<whorl::gfx::Mesh>& store,
                                                        PlaceholderShape shape) {
    auto it = meshes.find(shape);
    if (it == meshes.end()) it = meshes.emplace(shape, store.add(shape.build())).first;
    return it->second;
}

whorl::Handle<whorl::gfx::StandardMaterial> PlaceholderAssets::material(
    whorl::Assets<whorl::gfx::StandardMaterial>& store, std::string_view look,
    const std::function<whorl::gfx::StandardMaterial()>& make) {
    auto it = materials.find(look);
    if (it == materials.end()) it = materials.emplace(std::string(look), store.add(make())).first;
    return it->second;
}

PlaceholderAssets& placeholder_assets(whorl::World& world) {
    if (!world.has_resource<PlaceholderAssets>()) world.insert_resource(PlaceholderAssets{});
    return world.resource_mut<PlaceholderAssets>();
}

}  // namespace gs_client
