// The desktop's scale from X resources and the environment.
#include "desktop_scale.hpp"

#include <gtest/gtest.h>

namespace desktop_scale_test {

using toolkit::shell::desktop_scale;
using toolkit::shell::xft_dpi;

TEST(DesktopScale, ReadsXftDpiFromTheRootsResources) {
    struct Case {
        const char* resources;
        std::optional<float> dpi;
    };
    const Case cases[] = {
        {"Xft.dpi:\t192\n", 192.0f},
        {"Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144.0f},
        {"Xft.dpi: 120", 120.0f},       // no final newline, a blank instead of a tab
        {"Xft.dpi:\t96\nXft.dpi:\t192\n", 192.0f},  // the last one counts
        {"*dpi:\t192\n", std::nullopt},  // another resource
        {"Xft.dpiX:\t192\n", std::nullopt},
        {"Xft.dpi:\tlarge\n", std::nullopt},
        {"Xft.dpi:\t-96\n", std::nullopt},
        {"Xft.dpi:\t0\n", std::nullopt},
        {"Xft.dpi:\tnan\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(xft_dpi(c.resources), c.dpi) << c.resources;
}

TEST(DesktopScale, TheEnvironmentWinsOverTheResourceWithinLimits) {
    struct Case {
        std::optional<float> dpi;
        const char* gdk;
        const char* qt;
        float scale;
    };
    const Case cases[] = {
        {std::nullopt, nullptr, nullptr, 1.0f},
        {96.0f, nullptr, nullptr, 1.0f},
        {192.0f, nullptr, nullptr, 2.0f},
        {144.0f, "", "", 1.5f},          // set but empty counts as unset
        {96.0f, "2", nullptr, 2.0f},
        {192.0f, "1", "3", 1.0f},        // GDK_SCALE first
        {96.0f, nullptr, "1.25", 1.25f},
        {192.0f, "zero", "x", 2.0f},     // unusable values leave the resource
        {9600.0f, nullptr, nullptr, 4.0f},
        {10.0f, nullptr, nullptr, 0.5f},
        {96.0f, "100", nullptr, 4.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(desktop_scale(c.dpi, c.gdk, c.qt), c.scale)
            << c.dpi.value_or(0.0f) << " " << (c.gdk ? c.gdk : "-") << " " << (c.qt ? c.qt : "-");
    }
}

}  // namespace desktop_scale_test
