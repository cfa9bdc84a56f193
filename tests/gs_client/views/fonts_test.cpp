#include "gs_client/views/fonts.hpp"

#include <filesystem>
#include <string>

#include "../client_fixture.hpp"
#include "data_root/data_root.hpp"
#include "support/child_run.hpp"
#include "whorl/ui/font.hpp"

using namespace gs_client;
using gs_client::testing::Client;
using gs_client::testing::LogLines;

namespace {

// On the demo data root, whose fonts folder holds the four faces, the default
// font is replaced and the three others are kept loaded, without a word; on
// a root without them one warning names the file looked for and the default
// font stays. Each runs in a process of its own (the data root resolves once).
TEST(Fonts, TheDemoRootReplacesTheDefaultFont) {
    child_run::expect_no_failures_on_demo([] {
        Client c;
        c.frames(1);
        c.world().insert_resource(UiFonts{});
        const std::uint64_t before = c.res<whorl::ui::Fonts>().revision();
        LogLines logs;
        fonts_replace_default(c.world());
        child_run::Failures f;
        f(c.res<whorl::ui::Fonts>().revision() != before, "the default font was not replaced");
        f(c.res<UiFonts>().faces.size() == 3u, "not three faces kept loaded");
        f(logs.matching("gs_client::fonts").empty(), "a fonts warning on the demo root");
        return f.text;
    });
}

TEST(Fonts, ARootWithoutThemWarnsOnceNamingThePath) {
    child_run::Scratch scratch("fonts_none");
    child_run::expect_no_failures([&] {
        child_run::use_data_root(scratch.path);
        Client c;
        c.frames(1);
        c.world().insert_resource(UiFonts{});
        const std::uint64_t before = c.res<whorl::ui::Fonts>().revision();
        LogLines logs;
        fonts_replace_default(c.world());
        child_run::Failures f;
        f(c.res<whorl::ui::Fonts>().revision() == before, "the default font changed");
        f(c.res<UiFonts>().faces.empty(), "faces loaded without a fonts folder");
        const auto lines = logs.matching("gs_client::fonts");
        const auto path = data_root::data_root() / "assets/fonts/game/LibreBaskerville-Regular.ttf";
        if (f(lines.size() == 1u, "not one fonts warning"))
            f(lines[0].find(path.string()) != std::string::npos, "the warning does not name " + path.string());
        return f.text;
    });
}

}  // namespace
