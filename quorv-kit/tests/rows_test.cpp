// Settings rows, dividers, the empty state, the framed card header and the
// title strip width, drawn headless.
#include "quorv_kit/rows.hpp"

#include <gtest/gtest.h>

#include <string>

#include "quorv_kit/color.hpp"
#include "quorv_kit/line_layout.hpp"
#include "support/shapes_of.hpp"

namespace rows_test {

using namespace quorv_kit;
using kit_test::only;
using kit_test::painted;
using kit_test::shapes_of;
using toolkit::FontFamily;
using toolkit::FontId;
using toolkit::test::Frames;
namespace shape = toolkit::shape;

namespace {


// Measures text through the same layout call for every expectation, so the tests compare heights
// with the loaded font and not with fixed numbers. The wrap width must equal the one the row uses,
// or the line counts differ.
float label_height(const Ui& ui, std::string_view text, float size, float wrap) {
    return ui.ctx().layout_text(std::string(text), FontId{size, FontFamily::proportional()}, Color32::WHITE, wrap)->rect.height();
}

}  // namespace

TEST(SettingsRow, HeightAndTextWidth) {
    shapes_of([](Ui& ui) {
        const Theme th = scoped_theme(ui);
        const float one_line = label_height(ui, "Language", 13.0f, 300.0f);
        EXPECT_EQ(settings_row_height(ui, th, NO_ICON, "Language", "", 300.0f), one_line) << "no gap for no description";
        // With an icon the row is at least 24 high, however short the text is.
        EXPECT_EQ(settings_row_height(ui, th, icons::Globe, "Language", "", 300.0f), std::max(one_line, 24.0f));
        // The icon takes 26 of the 300 points and leaves 274 for the text. A description adds its
        // own height plus a gap of 2.
        const float description = label_height(ui, "Shown in every window", 11.0f, 274.0f);
        EXPECT_EQ(settings_row_height(ui, th, icons::Globe, "Language", "Shown in every window", 300.0f),
                  std::max(one_line + description + 2.0f, 24.0f));
        // 30 wide with an icon: the text still gets 40 and overflows the row.
        const float narrow = label_height(ui, "Language and region", 13.0f, 40.0f);
        EXPECT_EQ(settings_row_height(ui, th, icons::Globe, "Language and region", "", 30.0f), std::max(narrow, 24.0f));
        // Guards the check above: if the label fitted on one line at 40, the test could not tell
        // the minimum text width from a wider one.
        EXPECT_GT(narrow, one_line) << "wrapped at 40";
        const Response r = settings_row(ui, th, icons::Globe, "Language", "", 300.0f);
        EXPECT_EQ(r.rect.width(), 300.0f);
        EXPECT_EQ(r.rect.height(), std::max(one_line, 24.0f));
    });
}

TEST(Dividers, LinesInTheBorderColour) {
    // The line colours are compared with this theme, so it has to match the one that shapes_of
    // draws with.
    const Theme th = kit_test::still(light_theme());
    const auto shapes = shapes_of([](Ui& ui) {
        const Response r = vertical_divider(ui);
        EXPECT_EQ(r.rect.size(), (toolkit::Vec2{13.0f, 18.0f}));
        horizontal_separator(ui);
    });
    const auto lines = only<shape::LineSegment>(shapes);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].stroke.color, th.border);
    // The line is 16 high inside a response of 18, so it does not touch the ends of its space.
    EXPECT_EQ(lines[0].points[1].y - lines[0].points[0].y, 16.0f);
    EXPECT_EQ(lines[1].stroke.color, th.border.linear_multiply(0.55f)) << "the border at 55 %, not a text colour";
    EXPECT_EQ(lines[1].points[1].x - lines[1].points[0].x, 780.0f) << "the room's width";
}

TEST(TitleStrip, SumsTitlesWithPaddingAndGaps) {
    shapes_of([](Ui& ui) {
        // The titles are measured in the font of the button style, so the expected widths must use
        // that style too.
        const auto it = ui.style()->text_styles.find(toolkit::TextStyle::Button);
        ASSERT_NE(it, ui.style()->text_styles.end());
        const float voice = text_width(ui.ctx(), "Voice", it->second);
        const float edit = text_width(ui.ctx(), "Edit", it->second);
        const std::string_view one[] = {"Voice"};
        const std::string_view two[] = {"Voice", "Edit"};
        EXPECT_EQ(title_strip_width(ui, {}), 0.0f);
        // One title costs its text plus 14 of padding. Two cost 28 of padding plus a gap of 1,
        // which makes 29; no gap follows the last title, and an empty strip is 0 wide.
        EXPECT_FLOAT_EQ(title_strip_width(ui, one), voice + 14.0f);
        EXPECT_FLOAT_EQ(title_strip_width(ui, two), voice + edit + 29.0f);
        // Without a button style: 14 points proportional.
        ui.style_mut().text_styles.erase(toolkit::TextStyle::Button);
        // The iterator taken above points at the erased entry, so nothing after the erase may use
        // it.
        EXPECT_FLOAT_EQ(title_strip_width(ui, one), text_width(ui.ctx(), "Voice", {14.0f, FontFamily::proportional()}) + 14.0f);
    });
}

TEST(EmptyState, BadgeSizesAndRadiiByDensity) {
    struct Case {
        bool compact;
        float halo, badge;
        std::uint8_t halo_radius, badge_radius;
    };
    for (const Case c : {Case{false, 58, 44, 17, 13}, Case{true, 44, 36, 13, 10}}) {
        const auto shapes = shapes_of([&](Ui& ui) { empty_state(ui, {.title = "Bass chain is empty", .icon = icons::Layers, .compact = c.compact}); });
        const auto rects = only<shape::RectShape>(shapes);
        // Width and radius are matched together, independent of paint order. A width of 44 with
        // radius 13 is the badge in the normal density and the halo in the compact one, so both
        // flags are needed to tell the two densities apart.
        bool halo = false, badge = false;
        for (const auto& r : rects) {
            halo |= r.rect.width() == c.halo && r.corner_radius.nw == c.halo_radius;
            badge |= r.rect.width() == c.badge && r.corner_radius.nw == c.badge_radius;
        }
        EXPECT_TRUE(halo) << c.compact;
        EXPECT_TRUE(badge) << c.compact;
    }
}

TEST(EmptyState, SpansAColumnButNotARow) {
    shapes_of([](Ui& ui) {
        const Response column = empty_state(ui, {.title = "Empty", .icon = icons::Layers});
        // In a vertical layout the empty state takes the full 780 of the room.
        EXPECT_EQ(column.rect.width(), 780.0f);
        ui.horizontal([](Ui& row) {
            const Response in_row = empty_state(row, {.title = "Empty", .icon = icons::Layers});
            // In a horizontal layout it keeps to the width of its content; taking all the room
            // would push later items of the row out.
            EXPECT_LT(in_row.rect.width(), 200.0f);
        });
    });
}

TEST(EmptyState, DescriptionWrapsBetween80And360) {
    const std::string long_text(400, 'x');
    // The wrap width follows the room but is held between 80 and 360: 1000 comes down to 360, and
    // 60 is raised to 80 even though the text then overflows.
    for (const auto& [room, wrap] : {std::pair{1000.0f, 360.0f}, {60.0f, 80.0f}}) {
        const auto shapes = shapes_of([&](Ui& ui) {
            ui.set_max_width(room);
            empty_state(ui, {.title = "Empty", .description = "one two three four five six seven eight nine ten eleven twelve "
                                                             "thirteen fourteen fifteen sixteen seventeen eighteen nineteen",
                             .icon = icons::Layers});
        });
        // The title is a text shape as well, so the description is found by its first words. The
        // flag makes the test fail if no text matches, as the check inside the loop would then
        // never run.
        bool found = false;
        for (const auto& t : only<shape::TextShape>(shapes)) {
            if (t.galley->text.starts_with("one two")) {
                found = true;
                EXPECT_EQ(t.galley->wrap_width, wrap) << room;
            }
        }
        EXPECT_TRUE(found) << room;
    }
}

TEST(FramedCard, HeaderColumnLeavesRoomForGlyphAndClose) {
    struct Case {
        float width, spacing;
        bool closable, tone;
        float column;
    };
    // 300 less 36 leaves 264; the close button takes 38 more, giving 226, and the tone glyph
    // another 60, giving 166. At a width of 60 the same sum would be negative, so the column stops
    // at 32.
    const Case cases[] = {
        {300, 8, false, false, 264}, {300, 8, true, false, 226}, {300, 8, true, true, 166}, {60, 8, true, true, 32},
    };
    for (const Case& c : cases) EXPECT_EQ(framed_card_text_width(c.width, c.spacing, c.closable, c.tone), c.column);

    bool closed = false;
    const auto shapes = shapes_of([&](Ui& ui) {
        const Response r = framed_card_show(ui, scoped_theme(ui), 400.0f,
                                            {.tone = Tone::Info, .title = "Save voice", .subtitle = "Into the user bank",
                                             .closable = true, .close_label = "Close", .close = &closed});
        EXPECT_EQ(r.rect.width(), 364.0f + 36.0f) << "content fixed to the card width - 36, margins 20 and 16";
    });
    bool title = false;
    // Text and font size must match on the same shape. The size can be compared exactly because
    // 15.5 has an exact binary form.
    for (const auto& t : only<shape::TextShape>(shapes)) title |= t.galley->text == "Save voice" && t.galley->font.size == 15.5f;
    EXPECT_TRUE(title);
}

}  // namespace rows_test
