// Fact rows, dividers, the inset frame's list, the path row and the message
// measure, drawn headless under an installed theme.
#include "quorv_kit/info.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorv_kit/color.hpp"
#include "quorv_kit/fonts.hpp"
#include "support/kit_frames.hpp"
#include "test_support/layout_probe.hpp"

namespace info_test {

using namespace quorv_kit;
using kit_test::only;
using kit_test::painted;
using toolkit::Pos2;
using toolkit::test::Frames;
namespace shape = toolkit::shape;

namespace {

std::vector<shape::TextShape> texts_of(const std::vector<toolkit::Shape>& shapes) { return only<shape::TextShape>(shapes); }

// Compares the whole laid-out string. A text that was cut ends in an ellipsis and so does not
// count as shown.
bool shows(const std::vector<toolkit::Shape>& shapes, std::string_view text) {
    for (const auto& t : texts_of(shapes)) {
        if (t.galley->text == text) return true;
    }
    return false;
}

}  // namespace

TEST(ShortenHomePath, OnlyTheCurrentUsersHomeFollowedByASlash) {
    struct Case {
        const char* path;
        const char* home;
        const char* shown;
    };
    // The home must match up to a slash with something after it, which is why anabel does not
    // match ana and the bare home stays as it is. A slash at the end of the home makes no
    // difference, and a home that is empty or just "/" shortens nothing.
    const Case cases[] = {
        {"/home/ana/voices", "/home/ana", "~/voices"},
        {"/home/ana/voices/bass.json", "/home/ana/", "~/voices/bass.json"},
        {"/home/ana", "/home/ana", "/home/ana"},    // home itself
        {"/home/ana/", "/home/ana", "/home/ana/"},  // nothing after the slash
        {"/home/bob/voices", "/home/ana", "/home/bob/voices"},  // another user's home
        {"/home/anabel/voices", "/home/ana", "/home/anabel/voices"},
        {"/Users/ana/Music", "/home/ana", "/Users/ana/Music"},
        {"/homework/x", "/home/ana", "/homework/x"},
        {"/srv/data", "/home/ana", "/srv/data"},
        {"/home/ana/voices", "", "/home/ana/voices"},
        {"/etc", "/", "/etc"},
        {"relative/path", "/home/ana", "relative/path"},
    };
    for (const Case& c : cases) EXPECT_EQ(shorten_home_path(c.path, c.home), c.shown) << c.path << " in " << c.home;
}

TEST(FactRow, AllocatesAtLeast160And28AndCutsALongValueWithAHoverText) {
    Frames f;
    // The screen is 200 points wide, so the 200-letter value cannot fit, while "1.0" does.
    f.screen = toolkit::Rect::from_min_size({0, 0}, {200, 600});
    Response narrow, fits, cut;
    std::vector<toolkit::Shape> shapes;
    const std::string long_value(200, 'x');
    kit_test::draw_frame(f, kit_test::still(light_theme()), [&](Ui& ui) {
        const Theme th = scoped_theme(ui);
        ui.scope([&](Ui& small) {
            // The limit of 100 is below the row's minimum, so the row has to come out at 160,
            // wider than the space it was offered.
            small.set_max_width(100.0f);
            narrow = fact_row(small, th, Id::from_text("a"), {"Version", "1.0"});
        });
        fits = fact_row(ui, th, Id::from_text("b"), {"Version", "1.0"});
        cut = fact_row(ui, th, Id::from_text("c"), {"Path", long_value, true});
        shapes = painted(ui.ctx());
    });
    EXPECT_FLOAT_EQ(narrow.rect.width(), 160.0f);
    EXPECT_FLOAT_EQ(narrow.rect.height(), 28.0f);
    // Hover text is set just for a value that was cut, and then holds it in full. A value that
    // fits gets none.
    EXPECT_FALSE(fits.hover_text.has_value());
    ASSERT_TRUE(cut.hover_text.has_value());
    EXPECT_EQ(*cut.hover_text, long_value);
    bool elided = false;
    for (const auto& t : texts_of(shapes)) elided |= t.galley->text.ends_with("…");
    EXPECT_TRUE(elided);
}

TEST(FactList, ThreeFactsAndAPathGiveThreeDividers) {
    const Theme theme = kit_test::still(light_theme());
    // Dividers are recognised by colour, so this mix has to stay equal to the one the list uses,
    // and the frame has to be drawn with this same theme.
    const Color32 divider = mix_color(theme.border, theme.surface, 0.35f);
    const Fact facts[] = {{"Version", "1.4.0"}, {"Build", "Official"}, {"Engine", "48 kHz", true}};
    const auto count = [&](std::optional<PathFact> path, std::size_t n) {
        Frames f;
        std::size_t lines = 0;
        kit_test::draw_frame(f, theme, [&](Ui& ui) {
            inset_frame_show(ui, theme, {Id::from_text("list"), std::span(facts, n), path});
            for (const auto& l : only<shape::LineSegment>(painted(ui.ctx()))) lines += l.stroke.color == divider;
        });
        return lines;
    };
    const PathFact path{"Voice folder", "/srv/voices", "Open", 58};
    // Facts have a divider between neighbours, so n of them give n - 1, and the path row brings
    // one of its own. Three facts and a path make 2 + 1 = 3, and a path without facts still gives
    // 1.
    EXPECT_EQ(count(path, 3), 3u);
    EXPECT_EQ(count(std::nullopt, 3), 2u);
    EXPECT_EQ(count(std::nullopt, 1), 0u);
    EXPECT_EQ(count(path, 0), 1u);
}

TEST(FactList, AnEmptyListDrawsNothing) {
    Frames f;
    // Both results start at values the test rejects, so it fails if the frame's body never runs.
    bool clicked = true;
    std::size_t shapes = 99;
    kit_test::draw_frame(f, light_theme(), [&](Ui& ui) {
        clicked = inset_frame_show(ui, light_theme(), {Id::from_text("list"), {}, std::nullopt});
        shapes = painted(ui.ctx()).size();
    });
    EXPECT_FALSE(clicked);
    EXPECT_EQ(shapes, 0u);
}

TEST(PathFactValue, IsLaidOut160WideInANarrowRegion) {
    Frames f;
    const Theme theme = kit_test::still(light_theme());
    const PathFact path{"Voice folder", "/srv/voices/a-very-long-folder-name-indeed", "Open", 58};
    float width = 0.0f;
    std::vector<toolkit::Shape> shapes;
    kit_test::draw_frame(f, theme, [&](Ui& ui) {
        ui.scope([&](Ui& small) {
            small.set_max_width(100.0f);
            EXPECT_FALSE(path_fact_value(small, theme, path));
            // Measured inside the scope, after the row is placed, so it covers this row alone and
            // not the rest of the frame.
            width = small.min_rect().width();
        });
        shapes = painted(ui.ctx());
    });
    // The row's 160 points inside the frame's 12 + 8 points of margin.
    EXPECT_FLOAT_EQ(width, 160.0f + 12.0f + 8.0f);
    EXPECT_TRUE(shows(shapes, "Voice folder"));
}

TEST(MessagePlan, WithoutAnActionItIsAlwaysOneRow) {
    Frames f;
    kit_test::draw_frame(f, light_theme(), [&](Ui& ui) {
        Message plain{"Saved", std::nullopt, std::nullopt, std::nullopt, icons::Info, {}};
        // Holds even at width 0: with no action to move to a second row, there is nothing to wrap.
        for (float w : {0.0f, 50.0f, 400.0f}) EXPECT_TRUE(message_plan(ui, w, plain).one_row) << w;
        Message action{"Saved", std::nullopt, std::string_view("Undo"), std::string_view("extra"), icons::Info, {}};
        const MessagePlan narrow = message_plan(ui, 200.0f, action);
        EXPECT_FLOAT_EQ(narrow.action_width, 76.0f);
        EXPECT_FLOAT_EQ(narrow.extra_slot, 30.0f);
        EXPECT_FALSE(narrow.one_row);  // 200 - 30 - 30 - 86 < 170
        EXPECT_TRUE(narrow.wide);      // 140 >= 88
        // 400 - 30 - 30 - 86 leaves 254 for the text, which is above the 170 needed.
        EXPECT_TRUE(message_plan(ui, 400.0f, action).one_row);
        // 140 - 30 - 30 leaves 80, which is under the 88 that counts as wide.
        EXPECT_FALSE(message_plan(ui, 140.0f, action).wide);
    });
}

// The action's button never runs over the texts beside it: a title and
// subtitle too long for the room left of the button take the action to the
// row below, in any language.
TEST(MessageBody, TheActionNeverCoversTheTexts) {
    struct Case {
        const char* title;
        const char* subtitle;
        const char* action;
    };
    const Case cases[] = {{"Input device lost", "The rack is muted", "Retry"},
                          {"Устройство ввода потеряно", "Рэк заглушён", "Повторить"},
                          {"入力デバイスが失われました", "ラックはミュート中です", "再試行"},
                          {"Eingabegerät getrennt", "Das Rack ist stummgeschaltet", "Erneut versuchen"}};
    const Theme th = kit_test::still(light_theme());
    for (const Case& c : cases) {
        for (const float width : {314.0f, 460.0f}) {
            Frames f;
            // Turned on before the first frame, since the button is later found by its role.
            toolkit::enable_accessibility(f.ctx, true);
            const Message m{c.title, std::string_view(c.subtitle), std::string_view(c.action), std::nullopt, icons::AlertCircle,
                            th.danger};
            std::vector<test_support::Placed> texts;
            const auto draw = [&](Ui& ui) {
                ui.set_max_width(width);
                message_body(ui, m, th, th.text_muted);
                // The closure runs for each of the three frames. Clearing here leaves the texts of
                // the last one, so they belong to the same layout as the button they are compared
                // with.
                texts.clear();
                for (const auto& t : texts_of(painted(ui.ctx()))) {
                    // The action's label is skipped because it lies inside its own button and
                    // would count as an overlap.
                    if (t.galley->text != c.action) texts.push_back({t.galley->text, toolkit::Rect::from_min_size(t.pos, t.galley->size())});
                }
            };
            kit_test::draw_frame(f, th, draw);
            // The first frame is drawn before the kit's fonts are registered and the next two
            // after, so the positions compared come from a layout made with those fonts.
            ASSERT_TRUE(register_kit_fonts(f.ctx));
            kit_test::draw_frame(f, th, draw);
            kit_test::draw_frame(f, th, draw);
            std::vector<test_support::Placed> placed = test_support::placed_widgets(f.ctx, {toolkit::Role::Button});
            ASSERT_EQ(placed.size(), 1u) << c.action;
            // The title and the subtitle must each be one text. Along with the button that makes
            // three rects, and no two of them may overlap.
            ASSERT_EQ(texts.size(), 2u) << c.title;
            placed.insert(placed.end(), texts.begin(), texts.end());
            EXPECT_TRUE(test_support::none_overlap(placed)) << c.title << " at " << width;
        }
    }
}

}  // namespace info_test
