// The shared menu pieces: textures, text, the root and the image button.
#include <map>

#include "gs_client/screens/menus.hpp"
#include "whorl/assets.hpp"
#include "whorl/state.hpp"

namespace gs_client {

namespace {

namespace ui = whorl::ui;

constexpr std::string_view kUiPrefix = "textures/Gloomspindle/Content/ZHQ/UI/";

// Keeps every menu texture loaded for the program's life: an image node
// holds only the texture's id.
struct MenuTextures {
    // Keyed by the short path without prefix or extension. `std::less<>` lets `find` take a string
    // view without building a string.
    std::map<std::string, whorl::Handle<whorl::Texture>, std::less<>> loaded;
};

}  // namespace

// Loads a picture at its first use and afterwards answers from the cache. Without an asset server
// it returns an empty texture and caches nothing, so a later call can still load the picture.
whorl::ui::UiTexture ui_texture_of(whorl::World& world, std::string_view path) {
    auto* server = world.get_resource_mut<whorl::AssetServer>();
    if (server == nullptr) return {};
    auto& cache = world.init_resource<MenuTextures>();
    auto it = cache.loaded.find(path);
    if (it == cache.loaded.end()) {
        const std::string full = std::string(kUiPrefix) + std::string(path) + ".png";
        it = cache.loaded.emplace(std::string(path), whorl::ui::load_image(*server, full)).first;
    }
    return ui::ui_texture(it->second);
}

// Sizes from 40 up get the bold title face: a verdict at 64 does, a heading at 28 keeps the
// default font of `MenuText`.
MenuText menu_text(std::string label, float size, glm::vec3 c) {
    MenuText t;
    t.text.value = std::move(label);
    t.font.size = size;
    if (size >= 40.0f) {
        t.font.family = "Libre Baskerville";
        t.font.weight = 700;
    }
    t.colour.color = ui::Color::srgb(c.r, c.g, c.b);
    return t;
}

whorl::Entity spawn_text(whorl::World& world, whorl::Entity parent, MenuText text, ui::Node node) {
    return ui_child(world, parent, node, std::move(text.text), std::move(text.font), text.colour,
                    ui::TextLayout{});
}

// A width of 0 makes a plain vertical spacer, as the title and result screens use it.
ui::Node sized_node(float w, float h) {
    ui::Node n;
    n.width = ui::Val::px(w);
    n.height = ui::Val::px(h);
    return n;
}

ui::Node overlay_root_node() {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.width = ui::Val::percent(100);
    n.height = ui::Val::percent(100);
    n.justify_content = ui::JustifyContent::Center;
    n.align_items = ui::AlignItems::Center;
    return n;
}

// Returns the root for the caller to fill. `MenuScoped` is what `despawn_menu_scoped` looks for,
// so whatever hangs below this root goes away with it.
whorl::Entity menu_root(whorl::World& world, std::string_view background) {
    ui::Node n;
    n.width = ui::Val::percent(100);
    n.height = ui::Val::percent(100);
    n.flex_direction = ui::FlexDirection::Column;
    n.justify_content = ui::JustifyContent::Center;
    n.align_items = ui::AlignItems::Center;
    n.row_gap = ui::Val::px(16);
    auto root = world.spawn(n, ui::BackgroundColor{ui::Color::srgb(0.05f, 0.045f, 0.04f)},
                            ui::GlobalZIndex{20}, MenuScoped{});
    // The background image fills the root behind its children.
    ui::Node bg;
    // Absolute, so the picture takes no place in the column and does not push the real children
    // down.
    bg.position_type = ui::PositionType::Absolute;
    bg.left = ui::Val::px(0);
    bg.top = ui::Val::px(0);
    bg.width = ui::Val::percent(100);
    bg.height = ui::Val::percent(100);
    // It spans the whole root, so it must ignore the pointer or it could take hovers meant for the
    // buttons.
    ui_child(world, root, bg, ui::ImageNode{.texture = ui_texture_of(world, background)},
             ui::IgnorePointer{});
    return root;
}

// `MenuButton` carries the action and `ButtonSeen` the last interaction. `press_menu_button` needs
// both, so a button without either would never send anything.
whorl::Entity menu_button(whorl::World& world, whorl::Entity parent, std::string_view label,
                          MenuAction action, float width) {
    ui::Node n;
    n.width = ui::Val::px(width);
    n.height = ui::Val::px(52);
    n.justify_content = ui::JustifyContent::Center;
    n.align_items = ui::AlignItems::Center;
    ui::ImageNode image;
    image.texture = ui_texture_of(world, "Textures/Login/T_Login_LoginButton");
    // Slicing keeps the border unstretched, so one picture serves buttons of different widths.
    image.slice = ui::NineSlice{36, 36, 22, 22, 1.0f};
    // The same colour as the resting tint in `tint_menu_buttons`, which writes only after a change
    // and would not set it on a fresh button.
    image.color = ui::Color::srgb(0.82f, 0.80f, 0.78f);
    auto b = ui_child(world, parent, ui::Button{}, n, image, MenuButton{action}, ButtonSeen{});
    menu_button_label(world, b, label);
    return b;
}

whorl::Entity menu_button_label(whorl::World& world, whorl::Entity button, std::string_view label) {
    return spawn_text(world, button, menu_text(std::string(label), 22, glm::vec3(0.92f, 0.89f, 0.82f)));
}

}  // namespace gs_client
