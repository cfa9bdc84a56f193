#include "gs_client/views/fonts.hpp"

#include <filesystem>

#include "../client_fixture.hpp"
#include "data_root/data_root.hpp"

using namespace gs_client;
using gs_client::testing::Client;
using gs_client::testing::LogLines;

namespace {

TEST(Fonts, ReplacedFromTheDataOrOneWarningNamingThePathInUse) {
    Client c;
    c.frames(1);
    c.world().insert_resource(UiFonts{});
    LogLines logs;
    fonts_replace_default(c.world());
    const auto path = data_root::data_root() / "assets/fonts/game/LibreBaskerville-Regular.ttf";
    if (std::filesystem::is_regular_file(path)) {
        EXPECT_EQ(c.res<UiFonts>().faces.size(), 3u);
        EXPECT_TRUE(logs.matching("gs_client::fonts").empty());
    } else {
        EXPECT_TRUE(c.res<UiFonts>().faces.empty());
        const auto lines = logs.matching("gs_client::fonts");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(path.string()), std::string::npos) << lines[0];
    }
}

}  // namespace
