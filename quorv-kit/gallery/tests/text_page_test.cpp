// Page "text" under Xvfb, with both renderers: each elided text stays within
// the red bar under it that shows its room.
#include <gtest/gtest.h>

#include <vector>

#include "shoot.hpp"

namespace text_page_test {

namespace {

constexpr std::uint32_t MARK = 0xd93a2e;  // the page's bar colour
constexpr int BARS_X = 10;                // inside every bar, left of the texts' start
// The rooms the page elides to, top to bottom.
constexpr int WIDTHS[] = {420, 260, 150, 80, 30, 10};

struct Bar {
    int top = 0, bottom = 0;  // rows, inclusive
    int left = 0, right = 0;  // columns, inclusive
};

// The bars crossing column BARS_X, with their extent along their first row.
std::vector<Bar> find_bars(const test_support::Image& img) {
    std::vector<Bar> bars;
    for (int y = 0; y < img.height; ++y) {
        if (img.rgb(BARS_X, y) != MARK) continue;
        if (!bars.empty() && bars.back().bottom == y - 1) {
            bars.back().bottom = y;
            continue;
        }
        Bar bar{y, y, BARS_X, BARS_X};
        while (img.rgb(bar.left - 1, y) == MARK) --bar.left;
        while (img.rgb(bar.right + 1, y) == MARK) ++bar.right;
        bars.push_back(bar);
    }
    return bars;
}

// Text differs clearly from the page's background, light or dark.
bool inked(std::uint32_t rgb, std::uint32_t background) {
    for (int shift : {16, 8, 0}) {
        const int a = int((rgb >> shift) & 0xff);
        const int b = int((background >> shift) & 0xff);
        if (a - b > 60 || b - a > 60) return true;
    }
    return false;
}

}  // namespace

class TextPage : public ::testing::TestWithParam<const char*> {};

TEST_P(TextPage, DrawsUnderXvfbAndElidedTextsKeepToTheirRoom) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const auto img = kit_gallery_test::shoot("text", GetParam());
    ASSERT_FALSE(img.empty()) << "the gallery did not write a picture";
    EXPECT_EQ(img.width, 1180);
    EXPECT_EQ(img.height, 760);
    EXPECT_GT(img.colour_count(), 20u);

    const std::vector<Bar> bars = find_bars(img);
    ASSERT_EQ(bars.size(), std::size(WIDTHS));
    for (std::size_t i = 0; i < bars.size(); ++i) {
        SCOPED_TRACE("room " + std::to_string(WIDTHS[i]));
        // Anti-aliased ends blend with the background.
        EXPECT_NEAR(bars[i].right - bars[i].left + 1, WIDTHS[i], 2);
        // The text row above the bar: ink up to the bar's end (and half a
        // point of slack), none past it before the note column.
        const int top = bars[i].top - 24;
        const std::uint32_t background = img.rgb(bars[i].right + 6, bars[i].top);
        bool ink_inside = false;
        bool ink_past = false;
        for (int y = top; y < bars[i].top; ++y) {
            for (int x = bars[i].left; x <= bars[i].right; ++x) ink_inside |= inked(img.rgb(x, y), background);
            if (WIDTHS[i] < 20) continue;  // "…" alone may be wider than a tiny room
            for (int x = bars[i].right + 2; x < bars[i].left + 445; ++x) ink_past |= inked(img.rgb(x, y), background);
        }
        EXPECT_TRUE(ink_inside);
        EXPECT_FALSE(ink_past);
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, TextPage, ::testing::Values("gl", "cpu"));

}  // namespace text_page_test
