// The pictures the screens show, on the demo data root: the UI pass draws
// only an image's first level, so every image a node shows is held without
// a mip chain, on the title (menu art) and in the test room (the HUD's
// skill and potion icons) alike.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>

#include <fmt/format.h>

#include "../demo_app.hpp"
#include "support/child_run.hpp"
#include "gs_client/screens/flow.hpp"
#include "whorl/assets.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/ui/image.hpp"

namespace gs_client {
namespace {

// Adds the loaded images the nodes show now to `checked`, and a failure line
// for each one first seen holding more than its level 0.
void check_shown_images(whorl::World& w, std::set<std::uint64_t>& checked, std::string& failures) {
    const auto& textures = w.resource<whorl::Assets<whorl::Texture>>();
    whorl::query<const whorl::ui::ImageNode&>(w).for_each([&](const whorl::ui::ImageNode& node) {
        if (node.texture.id == 0) return;
        const whorl::Texture* t = textures.get(whorl::AssetId<whorl::Texture>{node.texture.id});
        if (t == nullptr || !checked.insert(node.texture.id).second) return;  // loading, or seen
        const std::size_t level0 = std::size_t{t->width} * t->height * 4 * t->layers;
        if (t->mip_levels != 1 || t->rgba.size() != level0)
            failures += fmt::format("image {} ({}x{}) holds {} levels in {} bytes, not level 0's {}\n",
                                    node.texture.id, t->width, t->height, t->mip_levels, t->rgba.size(), level0);
    });
}

std::string screens_hold_their_images_without_chains() {
    whorl::App app;
    testing::add_demo_client(app, child_run::demo_root() / "assets", GameDataLoaders::real());
    // The image loader the window's renderer brings.
    whorl::init_images(app);
    auto& w = app.world();
    std::string failures;
    std::set<std::uint64_t> on_title, shown;
    // Each frame waits for the loads it started, so the frames counted here
    // see the images however slowly a loaded machine reads them.
    const auto frame = [&] { testing::update_after_loads(app); };
    for (int i = 0; i < 240; ++i) {
        frame();
        check_shown_images(w, on_title, failures);
    }
    if (on_title.empty()) failures += "the title showed no loaded image\n";
    shown = on_title;
    w.resource_mut<whorl::NextState<Screen>>().set(Screen::TestRoom);
    for (int i = 0; i < 600; ++i) {
        frame();
        check_shown_images(w, shown, failures);
    }
    if (shown.size() == on_title.size()) failures += "the test room showed no image the title did not\n";
    return failures;
}

TEST(UiImagesDemoRoot, TheTitleAndTheHudHoldNoMipChains) {
    child_run::expect_no_failures_on_demo(screens_hold_their_images_without_chains);
}

}  // namespace
}  // namespace gs_client
