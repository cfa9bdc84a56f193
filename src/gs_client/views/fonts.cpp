#include "gs_client/views/fonts.hpp"

#include <optional>
#include <string>
#include <system_error>

#include "data_root/data_root.hpp"
#include "whorl/log.hpp"

namespace gs_client {

namespace {

constexpr whorl::Logger log{"gs_client::fonts"};
constexpr const char* kRegular = "assets/fonts/game/LibreBaskerville-Regular.ttf";
constexpr const char* kFaces[] = {"LibreBaskerville-Bold", "NotoSans-Regular", "NotoSans-Bold"};

}  // namespace

void fonts_replace_default(whorl::World& world) {
    if (!world.has_resource<UiFonts>()) world.insert_resource(UiFonts{});
    const std::filesystem::path path = data_root::data_root() / kRegular;
    std::error_code ec;
    std::optional<whorl::ui::Font> font;
    if (std::filesystem::is_regular_file(path, ec)) {
        if (auto read = whorl::ui::read_font_file(path)) font = std::move(*read);
    }
    if (!font) {
        // The folder in use, not a fixed name: the data root may be anywhere.
        log.warn("no {}; text keeps the UI layer's default font", path.string());
        return;
    }
    auto* fonts = world.get_resource_mut<whorl::ui::Fonts>();
    if (fonts == nullptr) {
        log.warn("couldn't replace the default font");
        return;
    }
    if (!fonts->replace_default(std::move(font->bytes), font->stem)) log.warn("couldn't replace the default font");
    auto& ui = world.resource_mut<UiFonts>();
    const std::filesystem::path folder = data_root::data_root() / "assets/fonts/game";
    for (const char* name : kFaces) {
        auto face = whorl::ui::read_font_file(folder / (std::string(name) + ".ttf"));
        if (!face) {
            log.debug("font {} not read: {}", name, face.error().message());
            continue;
        }
        if (auto id = fonts->add(std::move(*face))) ui.faces.push_back(*id);
    }
}

}  // namespace gs_client
