// Page "inputs" under Xvfb, with both renderers and in three languages: both
// themes' backgrounds carry switched-on tracks and filled progress bars in
// the accent, and the success fill.
#include <gtest/gtest.h>

#include <ostream>

#include "quorv_kit/theme.hpp"
#include "shoot.hpp"

namespace {

std::uint32_t rgb_of(toolkit::Color32 c) { return std::uint32_t(c.r()) << 16 | std::uint32_t(c.g()) << 8 | std::uint32_t(c.b()); }

struct Shot {
    const char* renderer;
    const char* language;
};
void PrintTo(const Shot& s, std::ostream* os) { *os << s.renderer << " " << s.language; }

}  // namespace

class InputsPage : public ::testing::TestWithParam<Shot> {};

TEST_P(InputsPage, DrawsBothThemesUnderXvfb) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const Shot shot = GetParam();
    const auto img = test_support::shoot_gallery_page(
        KIT_GALLERY_PATH, "inputs", {"--renderer", shot.renderer, "--language", shot.language, "--pointer", "1,1"},
        std::string(SCREENSHOT_DIR) + "/kit-gallery-inputs-" + shot.renderer + "-" + shot.language + ".png");
    ASSERT_FALSE(img.empty()) << "the gallery did not write a picture";
    ASSERT_EQ(img.width, 1180);
    ASSERT_EQ(img.height, 760);
    for (const quorv_kit::Theme& theme : {quorv_kit::light_theme(), quorv_kit::dark_theme()}) {
        const std::uint32_t want[] = {rgb_of(theme.background), rgb_of(theme.accent), rgb_of(theme.success)};
        std::size_t found[3] = {};
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                const std::uint32_t px = img.rgb(x, y);
                for (int i = 0; i < 3; ++i) found[i] += px == want[i];
            }
        }
        const char* name = theme.dark ? "dark" : "light";
        EXPECT_GT(found[0], 60000u) << name << ": background";
        EXPECT_GT(found[1], 2000u) << name << ": switched-on tracks and accent fills";
        EXPECT_GT(found[2], 400u) << name << ": the success fill";
    }
}

INSTANTIATE_TEST_SUITE_P(Shots, InputsPage,
                         ::testing::Values(Shot{"gl", "en"}, Shot{"cpu", "en"}, Shot{"gl", "de"}, Shot{"gl", "pt"}),
                         [](const auto& info) { return std::string(info.param.renderer) + "_" + info.param.language; });
