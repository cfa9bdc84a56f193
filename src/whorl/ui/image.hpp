#pragma once
// Image nodes: a texture drawn over the node's box.
//
//   cmd.spawn(ui::Node{.width = ui::Val::px(200), .height = ui::Val::px(52)},
//             ui::ImageNode{.texture = button_texture,
//                           .slice = ui::NineSlice{36, 36, 22, 22}});
//
// Textures are named by an opaque id that the asset layer hands out; the UI
// only needs each texture's natural size, which that layer records in
// `UiTextureSizes`. An image node with no width or height takes the natural
// size; with one side given, the other follows the texture's aspect.
#include <cstdint>
#include <map>
#include <optional>

#include <glm/vec2.hpp>

#include "whorl/assets.hpp"
#include "whorl/ui/node.hpp"

namespace whorl::ui {

// An opaque texture id; 0 is none (a plain tinted quad).
struct UiTexture {
    std::uint64_t id = 0;
    bool operator==(const UiTexture&) const = default;
    auto operator<=>(const UiTexture&) const = default;
};

// The id of an asset server texture (a `Handle<Texture>` or its id).
template <class TextureHandle>
UiTexture ui_texture(const TextureHandle& h) {
    if constexpr (requires { h.id(); }) {
        return UiTexture{h.id().index};
    } else {
        return UiTexture{h.index};
    }
}

// Nine-slice insets in texture pixels: the corners keep their size (scaled
// down together when the box is too small, and up by at most
// `max_corner_scale`), the sides and the centre stretch.
struct NineSlice {
    float left = 0, right = 0, top = 0, bottom = 0;
    float max_corner_scale = 1.0f;
    bool operator==(const NineSlice&) const = default;
};

struct ImageNode {
    UiTexture texture{};
    // Multiplies the texture (linear RGBA).
    Color color{};
    std::optional<NineSlice> slice{};
    bool flip_x = false;
    bool flip_y = false;
    bool operator==(const ImageNode&) const = default;
};

// The natural size of each texture in pixels (a resource the asset layer
// fills; a texture not listed has no natural size yet and measures 0).
struct UiTextureSizes {
    std::map<UiTexture, glm::vec2> sizes;
    std::optional<glm::vec2> find(UiTexture t) const {
        auto it = sizes.find(t);
        if (it == sizes.end()) return std::nullopt;
        return it->second;
    }
};

// Loads an image that only the UI draws. The UI pass samples level 0 alone,
// so the image comes without the mip chain a scene texture gets: a third
// more memory that nothing would read, and work for the loading thread.
// Every UI image goes through here, so one path is one asset however many
// screens show it.
Handle<Texture> load_image(AssetServer& server, std::string_view path);

// The content size of an image in a box held to `width` and/or `height`.
glm::vec2 image_content_size(std::optional<glm::vec2> natural, std::optional<float> width,
                             std::optional<float> height);

}  // namespace whorl::ui
