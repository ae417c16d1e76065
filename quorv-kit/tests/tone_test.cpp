// Tones and their colours and icons, the badge, the icon tile and the tone glyph.
#include "quorv_kit/tone.hpp"

#include <gtest/gtest.h>

#include "quorv_kit/color.hpp"
#include "quorv_kit/line_layout.hpp"
#include "support/kit_frames.hpp"

namespace tone_test {

using namespace quorv_kit;
using toolkit::Ui;
using kit_test::only;
using kit_test::painted;
using toolkit::test::Frames;
namespace shape = toolkit::shape;

TEST(Tone, ColoursAndIcons) {
    struct Case {
        Tone tone;
        std::uint32_t light, dark;  // 0xRRGGBB with the blue accent
        Icon icon;
    };
    // Neutral and Info share an icon and differ only in colour, so the icon alone does not tell
    // them apart.
    const Case cases[] = {
        {Tone::Neutral, 0x5C616E, 0x9CA2B2, icons::Info},  {Tone::Info, 0x3442D4, 0x94A3FF, icons::Info},
        {Tone::Success, 0x0A7248, 0x34D399, icons::Check}, {Tone::Warning, 0xA44800, 0xFBBF24, icons::Warning},
        {Tone::Danger, 0xB91C1C, 0xFA786C, icons::AlertCircle},
    };
    // Each narrowing cast keeps the low eight bits, so 0x5C616E splits into 0x5C, 0x61 and 0x6E.
    const auto rgb = [](std::uint32_t v) { return Color32::from_rgb(std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)); };
    for (const Case& c : cases) {
        EXPECT_EQ(tone_color(light_theme(), c.tone), rgb(c.light)) << int(c.tone);
        EXPECT_EQ(tone_color(dark_theme(), c.tone), rgb(c.dark)) << int(c.tone);
        EXPECT_EQ(tone_icon(c.tone), c.icon) << int(c.tone);
    }
    // Status dots take the plain accent for info; the other tones agree.
    EXPECT_EQ(tone_dot_color(light_theme(), Tone::Info), light_theme().accent);
    // Warning stands for the tones whose dot uses the same colour as their text, unlike info,
    // where the dot and the text can differ.
    EXPECT_EQ(tone_dot_color(light_theme(), Tone::Warning), light_theme().warning);
    // A byte past the table reads as neutral.
    EXPECT_EQ(tone_color(light_theme(), Tone(7)), light_theme().text_muted);
}

TEST(IconTile, RadiiAndHighlightBySize) {
    struct Case {
        float size;
        std::uint8_t radius;
        float inset;
    };
    // The inset is 24 % of the size but at least 6: 20 * 0.24 = 4.8 becomes 6, while 38 gives 9.12
    // and 100 gives 24. The radius stays between 8 and 16 over these sizes.
    const Case cases[] = {{20, 8, 6}, {38, 9, 9.12f}, {42, 10, 10.08f}, {66, 15, 15.84f}, {100, 16, 24}};
    for (const Case& c : cases) {
        EXPECT_EQ(icon_tile_radius(c.size), c.radius) << c.size;
        // The same numbers have to hold for each tone tried, since the tone changes the colours
        // and not the geometry.
        for (const Tone tone : {Tone::Neutral, Tone::Info, Tone::Danger}) {
            Frames f;
            std::vector<toolkit::Shape> shapes;
            Rect tile;
            kit_test::draw_frame(f, light_theme(), [&](Ui& ui) {
                tile = icon_tile(ui, light_theme(), icons::Info, c.size, tone).rect;
                // The shapes are copied out while the frame is still being drawn, because the Ui
                // and its context are only at hand inside the callback.
                shapes = painted(ui.ctx());
            });
            const auto rects = only<shape::RectShape>(shapes);
            // At least two, because only the tile's first rect is read here and the icon's own
            // shapes are not pinned down.
            ASSERT_GE(rects.size(), 2u) << c.size;
            EXPECT_EQ(rects[0].corner_radius, toolkit::CornerRadius::same(c.radius)) << c.size << " tone " << int(tone);
            const auto lines = only<shape::LineSegment>(shapes);
            ASSERT_EQ(lines.size(), 1u);
            // The highlight is a line that starts and ends the same inset from the sides, 1.5
            // below the top edge.
            EXPECT_NEAR(lines[0].points[0].x - tile.left(), c.inset, 1e-4f) << c.size;
            EXPECT_NEAR(tile.right() - lines[0].points[1].x, c.inset, 1e-4f) << c.size;
            EXPECT_EQ(lines[0].points[0].y, tile.top() + 1.5f);
        }
    }
}

TEST(IconTile, ToneColoursAndPainterContent) {
    const Theme th = light_theme();
    Frames f;
    std::vector<toolkit::Shape> shapes;
    Rect given, tile;
    kit_test::draw_frame(f, th, [&](Ui& ui) {
        // The painter only records the rect it is given and draws nothing, so the shapes counted
        // below all come from the tile itself.
        tile = icon_tile(ui, th, TilePainter([&](const Painter&, Rect r) { given = r; }), 42, Tone::Success, 0.25f).rect;
        shapes = painted(ui.ctx());
    });
    // The content rect is 6 smaller on each side, which leaves 30 by 30 in a tile of 42.
    EXPECT_EQ(given, tile.shrink(6.0f));
    const auto rects = only<shape::RectShape>(shapes);
    ASSERT_EQ(rects.size(), 2u);
    // Painted first is the fill, with 8.5 % of the tone mixed into the surface. The border follows
    // with 22 % mixed into the theme's border colour.
    EXPECT_EQ(rects[0].fill, mix_color(th.surface, th.success, 0.085f));
    EXPECT_EQ(rects[1].stroke.color, mix_color(th.border, th.success, 0.22f));
    // The busy arc: 17 points at 0.44 of the side around the centre.
    const auto paths = only<shape::PathShape>(shapes);
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_EQ(paths[0].points.size(), 17u);
    // For this tile the distance is 0.44 * 42 = 18.48.
    EXPECT_NEAR(paths[0].points[0].distance(tile.center()), 0.44f * 42, 1e-3f);
}

TEST(Badge, EmptyTextStillAllocatesAPill) {
    Frames f;
    std::vector<toolkit::Shape> shapes;
    Rect empty, full;
    float row_height = 0;
    kit_test::draw_frame(f, light_theme(), [&](Ui& ui) {
        empty = badge(ui, {"", Tone::Neutral}).rect;
        // The row height is taken from a real text in the badge's font size, so the expected
        // height of the empty pill does not depend on the font's metrics.
        row_height = layout_single_line(ui.ctx(), "Beta", {11.0f, toolkit::FontFamily::proportional()})->row_height;
        full = badge(ui, {"Beta", Tone::Info}).rect;
        shapes = painted(ui.ctx());
    });
    // With no text only the horizontal padding is left, 14 in all, while the height still comes
    // from a text row plus 6.
    EXPECT_EQ(empty.width(), 14.0f);
    EXPECT_EQ(empty.height(), row_height + 6.0f);
    EXPECT_GT(full.width(), 14.0f);
    // One text (the full badge's), two tinted pills at alpha 20, scaled in the
    // stored bytes so a dark tone darkens a light card rather than lightening it.
    EXPECT_EQ(only<shape::TextShape>(shapes).size(), 1u);
    const auto pills = only<shape::RectShape>(shapes);
    ASSERT_EQ(pills.size(), 2u);
    const Color32 info = light_theme().accent_strong;
    // The pills come in drawing order, so index 1 is the full badge. Scaling works on the stored
    // bytes: a byte of 52 would become 52 * 20 / 255, about 4.
    EXPECT_EQ(pills[1].fill, info.gamma_multiply(20.0f / 255.0f));
    // Compares with the other conversion at the same alpha, whose red comes out higher. The strict
    // inequality fails if the badge switches to it.
    EXPECT_LT(pills[1].fill.r(), Color32::from_srgba_unmultiplied(info.r(), info.g(), info.b(), 20).r());
}

TEST(ToneGlyph, NeutralIsUntinted) {
    const Theme th = dark_theme();
    for (const Tone tone : {Tone::Neutral, Tone::Warning}) {
        Frames f;
        std::vector<toolkit::Shape> shapes;
        kit_test::draw_frame(f, th, [&](Ui& ui) {
            // The glyph's icon is looked up from the same tone, as a caller would do it, but only
            // the tile behind it is checked.
            tone_glyph(ui, th, tone_icon(tone), tone);
            shapes = painted(ui.ctx());
        });
        const auto rects = only<shape::RectShape>(shapes);
        ASSERT_EQ(rects.size(), 2u);
        EXPECT_EQ(rects[0].rect.size(), toolkit::Vec2(34, 34));
        // Neutral mixes 55 % of the raised surface into the surface and so carries no hue, while
        // another tone mixes in 15 % of its own colour.
        const Color32 expected = tone == Tone::Neutral ? mix_color(th.surface, th.surface_raised, 0.55f)
                                                       : mix_color(th.surface, th.warning, 0.15f);
        EXPECT_EQ(rects[0].fill, expected) << int(tone);
    }
}

}  // namespace tone_test
