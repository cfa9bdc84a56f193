/*
 * Loads UI textures without mipmaps and works out an image's size from its natural size and the
 * sides given.
 */
#include "whorl/ui/image.hpp"

namespace whorl::ui {

Handle<Texture> load_image(AssetServer& server, std::string_view path) {
    ImageLoaderSettings settings;
    settings.mipmaps = false;
    return server.load<Texture>(path, settings);
}

glm::vec2 image_content_size(std::optional<glm::vec2> natural, std::optional<float> width,
                             std::optional<float> height) {
    glm::vec2 n = natural.value_or(glm::vec2(0.0f));
    if (width && height) return {*width, *height};
    // A natural 200 by 50 held to width 100 gives height 25; a zero natural side gives 0, not a
    // division by zero.
    if (width) return {*width, n.x > 0.0f ? *width * n.y / n.x : 0.0f};
    if (height) return {n.y > 0.0f ? *height * n.x / n.y : 0.0f, *height};
    return n;
}

}  // namespace whorl::ui
