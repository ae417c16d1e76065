// The window the program asks for: its options, its icon and its title.
#include "brontavale/shell/window.hpp"

#include <gtest/gtest.h>

#include "brontavale/shell/app.hpp"

namespace brontavale::window_test {
namespace {

TEST(WindowOptions, BorderlessOpaqueAndSizedWithTheApplicationId) {
    const auto icon = decode_window_icon();
    const toolkit::shell::Options options = window_options(icon);
    const toolkit::ViewportBuilder& vp = options.viewport;
    EXPECT_EQ(vp.title, "Brontavale");
    EXPECT_EQ(vp.app_id, "com.varnoksoftware.brontavale");
    EXPECT_EQ(vp.decorations, false);
    EXPECT_EQ(vp.transparent, false);
    EXPECT_EQ(vp.inner_size, (toolkit::Vec2{1180, 760}));
    EXPECT_EQ(vp.min_inner_size, (toolkit::Vec2{940, 620}));
    EXPECT_EQ(vp.icon, icon);
    EXPECT_FALSE(options.software_renderer);  // OpenGL draws the program's frames
    EXPECT_EQ(options.autosave_interval_seconds, 30.0);
    // rgb(12, 12, 12) at alpha 180, premultiplied in linear light.
    EXPECT_EQ(options.clear_color, toolkit::Color32::from_srgba_unmultiplied(12, 12, 12, 180));
    EXPECT_EQ(options.clear_color.a(), 180);
    EXPECT_LT(options.clear_color.r(), 12);

    // Without an icon the window simply has none.
    EXPECT_EQ(window_options(nullptr).viewport.icon, nullptr);
}

TEST(WindowIcon, DecodesToTheDrawnPicture) {
    const auto icon = decode_window_icon();
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->size, (std::array<std::size_t, 2>{256, 256}));
    ASSERT_EQ(icon->pixels.size(), 256u * 256u);
    const auto at = [&](std::size_t x, std::size_t y) { return icon->pixels[y * 256 + x]; };
    // The rounded corners are clear; the square is opaque dark teal; the
    // waveform and its dots are light on it.
    EXPECT_EQ(at(0, 0).a(), 0);
    EXPECT_EQ(at(14, 14).a(), 0);
    const toolkit::Color32 square = at(128, 30);
    EXPECT_EQ(square.a(), 255);
    EXPECT_GT(square.g(), square.r());
    EXPECT_LT(square.g(), 100);
    const toolkit::Color32 left_dot = at(36, 128);
    EXPECT_EQ(left_dot.a(), 255);
    EXPECT_GT(left_dot.g(), 200);
    EXPECT_GT(at(62, 128).g(), 200);  // where the wave starts
}

TEST(WindowTitle, NameAndUnsavedMark) {
    const struct {
        const char* name;
        bool unsaved;
        const char* title;
    } cases[] = {
        {"", false, "Brontavale"},
        {"", true, "Brontavale"},
        {"Deep Sub", false, "Deep Sub \u2014 Brontavale"},
        {"Deep Sub", true, "\u2022 Deep Sub \u2014 Brontavale"},
    };
    for (const auto& c : cases) EXPECT_EQ(window_title(c.name, c.unsaved), c.title) << c.name << c.unsaved;
}

}  // namespace
}  // namespace brontavale::window_test
