#include "gs_client/views/fonts.hpp"

#include <string>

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
    auto font = whorl::ui::read_font_file(path);
    if (!font) {
        // The folder in use, not a fixed name: the data root may be anywhere.
        log.warn("{}; text keeps the UI layer's default font", font.error().message());
        return;
    }
    auto* fonts = world.get_resource_mut<whorl::ui::Fonts>();
    if (fonts == nullptr) {
        log.warn("couldn't replace the default font: no font library");
        return;
    }
    // A file that is there but not a font (cut short, say) is named with the
    // reason FreeType gives.
    if (auto r = fonts->replace_default(std::move(font->bytes), font->stem); !r)
        log.warn("couldn't replace the default font with {}: {:#}", kRegular, r.error());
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
