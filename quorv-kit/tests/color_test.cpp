/*
 * Checks the kit's colour arithmetic, its button colours, its painted surface effects and the
 * palette read back from a style. Colour functions are compared with tables of expected values,
 * some of them worked out by hand. For the effects, `paint` runs one frame, gives the callback a
 * painter on the background layer and returns the shapes recorded in the context, so the tests
 * compare rectangles, strokes and points instead of pixels.
 */
#include "quorv_kit/color.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "test_support/ui_frames.hpp"

namespace color_test {

using namespace quorv_kit;
using toolkit::Context;
using toolkit::test::Frames;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return Color32::from_rgb(r, g, b); }
// The channels are given already multiplied by alpha: pre(100, 100, 100, 200) stands for an
// unmultiplied grey of 128, since 100 * 255 / 200 = 127.5.
Color32 pre(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return Color32::from_rgba_premultiplied(r, g, b, a);
}

Theme test_theme(bool dark) {
    Theme t;
    t.surface = rgb(240, 242, 247);
    t.surface_raised = rgb(255, 255, 255);
    t.text = rgb(23, 25, 31);
    t.accent = rgb(67, 83, 255);
    t.accent_strong = rgb(52, 66, 212);
    // One step short of pure white, so a button that used Color32::WHITE in place of the theme's
    // colour would fail the comparison.
    t.on_accent = rgb(255, 255, 254);
    t.accent_soft = rgb(226, 229, 248);
    t.fill_subtle = rgb(232, 235, 243);
    t.danger = rgb(185, 28, 28);
    // Only this flag differs between the two themes, so different results for light and dark come
    // from the flag and not from other colours.
    t.dark = dark;
    return t;
}

// The shapes painted in this pass on the background layer.
std::vector<toolkit::Shape> painted(const Context& ctx) {
    return ctx.read([](const toolkit::ContextState& s) {
        std::vector<toolkit::Shape> out;
        for (const auto& layer : s.graphics.layers) {
            for (const auto& c : layer.list.shapes) out.push_back(c.shape);
        }
        return out;
    });
}

template <class F>
std::vector<toolkit::Shape> paint(F&& f) {
    Frames frames;
    std::vector<toolkit::Shape> out;
    frames.frame([&](const Context& ctx) {
        f(toolkit::layer_painter(ctx, toolkit::LayerId::background()));
        // The shapes are copied out inside the frame, right after `f` has painted, so the result
        // stays valid when the local `frames` is gone.
        out = painted(ctx);
    });
    return out;
}

}  // namespace

TEST(Colors, MixAndShade) {
    struct Case {
        const char* name;
        Color32 got;
        Color32 expected;
    };
    const Color32 a = rgb(10, 20, 30);
    const Color32 b = rgb(20, 40, 61);
    // Amounts that are not finite count as 0, for infinity as well as NaN. A finite mix amount
    // above 1 is cut to 1, while a shade amount is used as given and the channels saturate:
    // darkening multiplies by 1 minus the amount, so 2 turns white into black and a huge negative
    // amount turns a dark colour white. Halfway between blue 30 and 61 is 45.5, which gives 46, so
    // the result is rounded and not cut.
    const Case cases[] = {
        {"mix at 0", mix_color(a, b, 0.0f), a},
        {"mix at 1", mix_color(a, b, 1.0f), b},
        {"mix beyond 1 clamps", mix_color(a, b, 2.0f), b},
        {"mix at NaN is at 0", mix_color(a, b, NaN), a},
        {"mix halves away from zero", mix_color(a, b, 0.5f), rgb(15, 30, 46)},
        {"mix into transparent ends transparent", mix_color(rgb(200, 10, 10), Color32::TRANSPARENT, 1.0f), Color32::TRANSPARENT},
        {"mix halfway to transparent premultiplies", mix_color(Color32::WHITE, Color32::TRANSPARENT, 0.5f),
         Color32::from_srgba_unmultiplied(128, 128, 128, 128)},
        {"mix from transparent", mix_color(Color32::TRANSPARENT, Color32::BLACK, 0.25f),
         Color32::from_srgba_unmultiplied(0, 0, 0, 64)},
        {"shade by 0", shade_color(a, true, 0.0f), a},
        {"shade at NaN is by 0", shade_color(a, false, NaN), a},
        {"mix at infinity is at 0", mix_color(a, b, INF), a},
        {"shade by infinity is by 0", shade_color(a, true, -INF), a},
        {"shade far past 1 saturates", shade_color(a, false, 1e30f), Color32::WHITE},
        {"shade far below 0 saturates", shade_color(a, true, -1e30f), Color32::WHITE},
        {"shade transparent stays", shade_color(Color32::TRANSPARENT, false, 0.5f), Color32::TRANSPARENT},
        {"shade is not clamped", shade_color(Color32::WHITE, true, 2.0f), Color32::BLACK},
        {"shade toward white", shade_color(Color32::BLACK, false, 0.5f), rgb(128, 128, 128)},
        {"shade keeps a translucent alpha", shade_color(pre(100, 100, 100, 200), false, 0.5f),
         Color32::from_srgba_unmultiplied(178, 178, 178, 200)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(Colors, LuminanceAndContrast) {
    EXPECT_EQ(relative_luminance(Color32::BLACK), 0.0f);
    EXPECT_FLOAT_EQ(relative_luminance(Color32::WHITE), 1.0f);
    // 10 / 255 is about 0.039, just inside the straight part of the sRGB curve, so the channel is
    // divided by 12.92 and then weighted with red's share of 0.2126.
    EXPECT_FLOAT_EQ(relative_luminance(rgb(10, 0, 0)), 0.2126f * (10.0f / 255.0f) / 12.92f);  // still linear
    EXPECT_FLOAT_EQ(relative_luminance(pre(0, 0, 0, 7)), 0.0f);  // alpha ignored

    // Already readable: unchanged.
    EXPECT_EQ(ensure_contrast(Color32::WHITE, Color32::BLACK), Color32::WHITE);
    // A light background pushes toward black until the ratio is met.
    const Color32 on_white = ensure_contrast(rgb(200, 200, 200), Color32::WHITE);
    const float lf = relative_luminance(on_white);
    // White has luminance 1, and 0.05 is added on both sides of the ratio. To reach 4.5 the result
    // may have a luminance of at most 1.05 / 4.5 - 0.05, about 0.183.
    EXPECT_GE(1.05f / (lf + 0.05f), 4.5f);
    EXPECT_LT(on_white.r(), 200);
    // A mid-grey background cannot reach 4.5 with white, and white mixed with
    // white no longer changes: returned at once.
    EXPECT_EQ(ensure_contrast(Color32::WHITE, rgb(128, 128, 128)), Color32::WHITE);
    // A dark background pushes toward white, and the mixing stops at the first colour that reads.
    const Color32 on_grey = ensure_contrast(rgb(90, 90, 90), rgb(110, 110, 110));
    // Against a grey of 110 the ratio 4.5 needs a luminance of about 0.877. A grey of 241 has
    // about 0.880, so the mixing ends there, short of pure white.
    EXPECT_EQ(on_grey, rgb(241, 241, 241));
}

TEST(Colors, ButtonColorsPerVariantAndState) {
    using V = ButtonVariant;
    const Theme light = test_theme(false);
    const Theme dark = test_theme(true);
    struct Case {
        const char* name;
        ButtonColors got;
        Color32 fill;
        Color32 hover;
        Color32 text;
    };
    // The theme's own danger colour is 185, 28, 28, so this red cannot have come from it. The
    // hover colour in the table is the same red darkened by 0.08: 196 * 0.92 = 180.32 gives 180.
    const Color32 dark_danger = rgb(0xC4, 0x26, 0x22);
    // Selection changes Secondary and Ghost, whose hover colour then equals their fill. Primary
    // and DangerSoft are each asked once with the flag set and keep their ordinary colours.
    const Case cases[] = {
        {"primary light", button_colors(light, V::Primary, false), light.accent, shade_color(light.accent, true, 0.08f), light.on_accent},
        {"primary ignores selected", button_colors(dark, V::Primary, true), dark.accent, shade_color(dark.accent, true, 0.10f), dark.on_accent},
        {"secondary light", button_colors(light, V::Secondary, false), mix_color(light.surface, light.fill_subtle, 0.35f),
         light.fill_subtle, light.text},
        {"secondary dark", button_colors(dark, V::Secondary, false), mix_color(dark.surface_raised, dark.fill_subtle, 0.72f),
         mix_color(dark.fill_subtle, dark.text, 0.06f), dark.text},
        {"secondary selected", button_colors(dark, V::Secondary, true), dark.accent_soft, dark.accent_soft, dark.accent_strong},
        {"ghost", button_colors(light, V::Ghost, false), Color32::TRANSPARENT, light.fill_subtle, light.text},
        {"ghost selected", button_colors(light, V::Ghost, true), light.accent_soft, light.accent_soft, light.accent_strong},
        {"danger soft light", button_colors(light, V::DangerSoft, true), mix_color(light.surface_raised, light.danger, 0.08f),
         mix_color(light.surface_raised, light.danger, 0.14f), light.danger},
        {"danger soft dark", button_colors(dark, V::DangerSoft, false), mix_color(dark.surface_raised, dark.danger, 0.14f),
         mix_color(dark.surface_raised, dark.danger, 0.22f), dark.danger},
        {"danger light", button_colors(light, V::Danger, false), light.danger, shade_color(light.danger, true, 0.08f), Color32::WHITE},
        {"danger dark keeps its fixed red", button_colors(dark, V::Danger, false), dark_danger, rgb(180, 35, 31), Color32::WHITE},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.got.border) << c.name;
        EXPECT_EQ(c.got.fill, c.fill) << c.name;
        EXPECT_EQ(c.got.hover_fill, c.hover) << c.name;
        EXPECT_EQ(c.got.text, c.text) << c.name;
    }
    // Spot values, so the table above does not only restate the operations.
    EXPECT_EQ(button_colors(light, V::Primary, false).hover_fill, rgb(62, 76, 235));
    // Goes 0.35 of the way from the surface to the subtle fill: 240 - 8 * 0.35 = 237.2, 242 - 7 *
    // 0.35 = 239.55 and 247 - 4 * 0.35 = 245.6.
    EXPECT_EQ(button_colors(light, V::Secondary, false).fill, rgb(237, 240, 246));
}

TEST(SurfaceEffects, WhatEachPaints) {
    using toolkit::Rect;
    const toolkit::Shadow shadow{{0, 8}, 24, 0, Color32::from_black_alpha(24)};
    // A rectangle 1 point wide and a transparent colour must each leave no shape at all. The same
    // shadow on a 50 by 50 rectangle leaves exactly one, so the first empty result is due to the
    // narrow rectangle.
    EXPECT_TRUE(paint([&](const Painter& p) { paint_shadow(p, Rect::from_min_size({0, 0}, {1, 100}), {}, shadow); }).empty());
    EXPECT_TRUE(paint([&](const Painter& p) {
                    paint_shadow(p, Rect::from_min_size({0, 0}, {50, 50}), {}, {{0, 8}, 24, 0, Color32::TRANSPARENT});
                }).empty());
    EXPECT_EQ(paint([&](const Painter& p) { paint_shadow(p, Rect::from_min_size({0, 0}, {50, 50}), {}, shadow); }).size(), 1u);

    // Focus ring: a halo whose corners saturate at 255, then the ring.
    const auto ring = paint([](const Painter& p) {
        paint_focus_ring(p, Rect::from_min_size({10, 10}, {100, 30}), CornerRadius{254, 6, 0, 255}, rgb(52, 66, 212));
    });
    // The size is asserted before the shapes are indexed; the order matters too, because later
    // shapes are painted over earlier ones and the ring belongs on top of its halo.
    ASSERT_EQ(ring.size(), 2u);
    const auto& halo = std::get<toolkit::shape::RectShape>(ring[0]);
    // The halo's rectangle is 1.5 points larger on each side: 10 becomes 8.5, and the size grows
    // by 3 both ways.
    EXPECT_EQ(halo.rect, Rect::from_min_size({8.5f, 8.5f}, {103, 33}));
    // Each corner grows by 2, so 6 becomes 8 and a square corner becomes 2, while 254 and 255 both
    // stop at 255 instead of wrapping round to a small radius.
    EXPECT_EQ(halo.corner_radius, (CornerRadius{255, 8, 2, 255}));
    EXPECT_EQ(halo.stroke.width, 3.0f);
    EXPECT_EQ(halo.stroke.color, Color32::from_srgba_unmultiplied(52, 66, 212, 44));
    EXPECT_EQ(halo.stroke_kind, toolkit::StrokeKind::Outside);
    const auto& inner = std::get<toolkit::shape::RectShape>(ring[1]);
    EXPECT_EQ(inner.stroke, (toolkit::Stroke{1.5f, rgb(52, 66, 212)}));
    EXPECT_EQ(inner.stroke_kind, toolkit::StrokeKind::Inside);

    // Edge highlight: inset past the top corners, 0.55 of the alpha.
    struct Case {
        Rect rect;
        CornerRadius radius;
        Color32 color;
        std::optional<toolkit::shape::LineSegment> line;
    };
    const Rect wide = Rect::from_min_size({0, 0}, {100, 20});
    // The first two rows are too narrow and too low for a highlight. In the last row the line runs
    // 1 point below the top edge and ends 2 points from either side. Its premultiplied 100 at
    // alpha 200 is an unmultiplied 128, and 200 * 0.55 gives the alpha of 110.
    const Case cases[] = {
        {Rect::from_min_size({0, 0}, {4, 20}), {}, Color32::WHITE, std::nullopt},
        {Rect::from_min_size({0, 0}, {100, 3}), {}, Color32::WHITE, std::nullopt},
        {wide, {}, Color32::TRANSPARENT, std::nullopt},
        {wide, {49, 49, 0, 0}, Color32::WHITE, std::nullopt},  // the corners leave no room
        {wide, {0, 0, 0, 0}, pre(100, 100, 100, 200),
         toolkit::shape::LineSegment{{toolkit::Pos2{2, 1}, toolkit::Pos2{98, 1}}, {1.0f, Color32::from_srgba_unmultiplied(128, 128, 128, 110)}}},
    };
    for (const Case& c : cases) {
        const auto shapes = paint([&](const Painter& p) { paint_edge_highlight(p, c.rect, c.radius, c.color); });
        ASSERT_EQ(shapes.size(), c.line ? 1u : 0u);
        if (!c.line) continue;
        const auto& l = std::get<toolkit::shape::LineSegment>(shapes[0]);
        EXPECT_EQ(l.points, c.line->points);
        EXPECT_EQ(l.stroke, c.line->stroke);
        EXPECT_EQ(l.stroke.color.a(), c.line->stroke.color.a());
    }

    // Rounded top corners: the line bends down each corner, 1 point inside its
    // arc, for an eighth of a turn, and runs straight between the corners.
    const auto shapes = paint([&](const Painter& p) { paint_edge_highlight(p, wide, {8, 3, 0, 0}, Color32::from_white_alpha(1)); });
    ASSERT_EQ(shapes.size(), 1u);
    const auto& path = std::get<toolkit::shape::PathShape>(shapes[0]);
    // The path has to stay open, or a stroke would also run straight back from its last point to
    // its first.
    EXPECT_FALSE(path.closed);
    // An alpha of 1 times 0.55 rounds back to 1, so even the faintest highlight keeps some colour.
    EXPECT_EQ(path.stroke, (toolkit::Stroke{1.0f, Color32::from_srgba_unmultiplied(255, 255, 255, 1)}));
    ASSERT_GE(path.points.size(), 4u);
    const float diagonal = std::sqrt(0.5f);
    // The left corner has its centre at (8, 8) and the line an arc of radius 7, 1 less than the
    // corner. 45 degrees from the top, both coordinates are 8 - 7 * 0.7071, about 3.05. On the
    // right the centre is (97, 3) and the radius 2, which gives about (98.41, 1.59).
    EXPECT_NEAR(path.points.front().x, 8.0f - 7.0f * diagonal, 1e-4f);
    EXPECT_NEAR(path.points.front().y, 8.0f - 7.0f * diagonal, 1e-4f);
    EXPECT_NEAR(path.points.back().x, 97.0f + 2.0f * diagonal, 1e-4f);
    EXPECT_NEAR(path.points.back().y, 3.0f - 2.0f * diagonal, 1e-4f);
    const auto reaches = [&](toolkit::Pos2 at) {
        return std::ranges::any_of(path.points, [&](toolkit::Pos2 q) { return std::abs(q.x - at.x) < 1e-4f && std::abs(q.y - at.y) < 1e-4f; });
    };
    // These are the joints where the arcs meet the straight part, directly above the two corner
    // centres.
    EXPECT_TRUE(reaches({8, 1}));
    EXPECT_TRUE(reaches({97, 1}));
    for (const toolkit::Pos2 q : path.points) {
        EXPECT_GE(q.y, 1.0f - 1e-4f);
        EXPECT_TRUE(wide.contains(q));
    }
}

TEST(SurfaceEffects, PaletteReadBackFromTheStyle) {
    Frames f;
    // The context hands out its style as shared and constant, so the test changes a copy and
    // installs that.
    toolkit::Style s = toolkit::copy_style(toolkit::current_style(f.ctx));
    s.visuals.panel_fill = rgb(1, 2, 3);
    s.visuals.override_text_color = rgb(200, 100, 50);
    s.visuals.weak_text_alpha = 0.5f;
    s.visuals.selection.bg_fill = rgb(4, 5, 6);
    s.visuals.widgets.noninteractive.bg_stroke.color = rgb(7, 8, 9);
    toolkit::set_current_style(f.ctx, std::make_shared<const toolkit::Style>(s));
    StylePalette p = style_palette(f.ctx);
    // With no weak text colour set, it is derived from the text colour: 200, 100, 50 at 0.5
    // becomes the premultiplied 100, 50, 25 with alpha 128.
    EXPECT_EQ(p, (StylePalette{rgb(1, 2, 3), rgb(200, 100, 50), pre(100, 50, 25, 128), rgb(4, 5, 6), rgb(7, 8, 9)}));
    s.visuals.weak_text_color = rgb(9, 9, 9);
    // The installed style is a copy of `s`, so a change to `s` has no effect until it is installed
    // again. The explicit weak colour then wins, though the 0.5 alpha is still set.
    toolkit::set_current_style(f.ctx, std::make_shared<const toolkit::Style>(s));
    EXPECT_EQ(style_palette(f.ctx).weak_text, rgb(9, 9, 9));
}

}  // namespace color_test
