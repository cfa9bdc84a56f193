#include "gs_client/views/collapse_view.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace gs_client {
namespace {

TEST(CollapseView, DecalColourScalesTheBrightestChannelToOne) {
    struct Case {
        std::array<float, 3> in;
        glm::vec4 want;
    };
    const Case cases[] = {
        {{0.5f, 0.25f, 0.0f}, {1.0f, 0.5f, 0.0f, 0.45f}},
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.45f}},
        {{NAN, 0.2f, 0.1f}, {NAN, 1.0f, 0.5f, 0.45f}},
    };
    for (const auto& c : cases) {
        const glm::vec4 got = collapse_decal_color(c.in);
        for (int i = 1; i < 4; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-6f);
        if (!std::isnan(c.want[0])) {
            EXPECT_NEAR(got[0], c.want[0], 1e-6f);
        }
    }
}

}  // namespace
}  // namespace gs_client
