/*
 * Checks that texts and button rows give way in the right order when room runs short. The eliding
 * tests first put the kit's fonts in place, then measure each text and derive the rooms from those
 * widths, so no glyph width is written down here. The footer tests draw two frames with
 * accessibility on, then look the buttons up by role and compare their rects. The last test works
 * on plain strings and looks for the break marks put into CJK text.
 */
#include "quorv_kit/text_fit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorv_kit/dialog_content.hpp"
#include "quorv_kit/fonts.hpp"
#include "support/kit_frames.hpp"
#include "test_support/layout_probe.hpp"

namespace text_fit_test {

using namespace quorv_kit;
using test_support::cut_with_ellipsis;
using test_support::none_overlap;
using test_support::placed_widgets;
using toolkit::test::Frames;

namespace {

// Frames with the kit's faces (CJK included) in place.
void with_kit_fonts(Frames& f) {
    // The order matters: draw_frame sets the toolkit's default fonts while the frame number is 0,
    // so the kit's faces are registered after that first frame. The frame that follows runs with
    // them in place before anything is measured.
    kit_test::draw_frame(f, kit_test::still(light_theme()), [](Ui&) {});
    ASSERT_TRUE(register_kit_fonts(f.ctx));
    kit_test::draw_frame(f, kit_test::still(light_theme()), [](Ui&) {});
}

// Measuring and eliding must use the same font, or the rooms worked out from text_width would not
// match the line.
const toolkit::FontId FONT{12.0f, toolkit::FontFamily::proportional()};

TEST(ElideLabelKeepTail, TheLabelGivesWayBeforeTheReading) {
    Frames f;
    with_kit_fonts(f);
    struct Case {
        const char* label;
        const char* tail;
    };
    const Case cases[] = {{"チューナー", " · G1 -3¢"}, {"Тюнер", " · G1 -30¢"}, {"Stimmgerät", " · E1 +12¢"}, {"调音器", " · A1 +0¢"}};
    for (const Case& c : cases) {
        const float whole = text_width(f.ctx, std::string(c.label) + c.tail, FONT);
        const float tail = text_width(f.ctx, c.tail, FONT);
        // Room for everything, for the tail and a little label, and for less than the tail.
        for (const float room : {whole + 2.0f, tail + text_width(f.ctx, "…", FONT) + 2.0f, tail * 0.6f}) {
            // The three rooms reach three outcomes: nothing is cut, the label is cut while the
            // tail stays whole, and at 0.6 of the tail's width the tail itself is cut.
            const ElidedLine line = elide_label_keep_tail(f.ctx, c.label, c.tail, FONT, room);
            const std::string shown = line.galley->text;
            EXPECT_LE(line.galley->rect.width(), room + 0.5f) << shown;
            if (room < tail) {
                EXPECT_TRUE(line.tail_cut) << shown;
                EXPECT_TRUE(cut_with_ellipsis(shown, c.tail));
            } else {
                EXPECT_FALSE(line.tail_cut) << shown;
                // The line counts as elided exactly when the room is smaller than the whole text.
                EXPECT_EQ(line.elided, room < whole) << shown;
                EXPECT_TRUE(cut_with_ellipsis(shown, c.label, c.tail));
            }
        }
    }
}

TEST(ElideReading, TheNumberStaysWholeWhileItsUnitGivesWay) {
    Frames f;
    with_kit_fonts(f);
    const toolkit::FontId mono{11.0f, toolkit::FontFamily::monospace()};
    for (const char* reading : {"-12.0 dBTP", "3.25 dB", "-0.8 dBTP"}) {
        const std::string_view r(reading);
        // The number is everything before the last space, so "-12.0 dBTP" gives "-12.0".
        const std::string_view number = r.substr(0, r.rfind(' '));
        const float whole = text_width(f.ctx, r, mono);
        const float marked = text_width(f.ctx, std::string(number) + " …", mono);
        const float bare = text_width(f.ctx, number, mono);
        // From wide to narrow: the whole reading, a unit cut part way, the number with a space and
        // the mark, the bare number, and a room too small even for that.
        for (const float room : {whole + 1.0f, (whole + marked) / 2.0f, marked + 0.5f, bare + 0.5f, bare * 0.6f}) {
            const ElidedLine line = elide_reading(f.ctx, r, mono, room);
            const std::string shown = line.galley->text;
            // Cut with a mark where there is room for one, else the bare number.
            if (shown != number) {
                EXPECT_TRUE(cut_with_ellipsis(shown, r)) << room;
            }
            EXPECT_EQ(shown.starts_with(number), room >= bare) << shown;
            // The bare number appears only in the gap where it fits but the number with its mark
            // does not. In narrower rooms the number is cut too, and then it carries the mark.
            EXPECT_EQ(shown == number, room >= bare && room < marked) << shown;
            EXPECT_LE(line.galley->rect.width(), room + 0.5f) << shown;
        }
    }
}

// The decision footer at a sheet's width and at narrower ones, in the
// longest of its languages: the buttons never overlap and stay in the room;
// when they cannot share a row they stack, the primary one last.
TEST(ButtonRows, FootersStackRatherThanOverlap) {
    const DecisionLabels labels[] = {{"Save", "Discard Changes", "Keep Editing"},
                                     {"Сохранить", "Отменить изменения", "Продолжить редактирование"},
                                     {"Speichern", "Änderungen verwerfen", "Weiter bearbeiten"}};
    for (const DecisionLabels& l : labels) {
        for (const float width : {432.0f, 300.0f, 200.0f}) {
            for (const bool has_primary : {true, false}) {
                // New frames for every case, so no layout carries over from another width or
                // language.
                Frames f;
                toolkit::enable_accessibility(f.ctx, true);
                Decision result = Decision::None;
                const auto draw = [&](Ui& ui) { decision_footer_row(ui, width, false, l, has_primary, result); };
                kit_test::draw_frame(f, kit_test::still(light_theme()), draw);
                kit_test::draw_frame(f, kit_test::still(light_theme()), draw);
                const std::vector<test_support::Placed> buttons = placed_widgets(f.ctx, {toolkit::Role::Button});
                const std::string what = std::string(l.cancel) + " at " + std::to_string(int(width));
                ASSERT_EQ(buttons.size(), has_primary ? 3u : 2u) << what;
                EXPECT_TRUE(none_overlap(buttons)) << what;
                // Starts far above any button so that the first one is taken. As y grows
                // downwards, the largest max.y belongs to the lowest button.
                float bottom = -1e9f;
                const test_support::Placed* lowest = nullptr;
                for (const test_support::Placed& b : buttons) {
                    // The ui of draw_frame starts at x = 10, so the room runs from 10 to 10 +
                    // width.
                    EXPECT_GE(b.rect.min.x, 10.0f - 0.5f) << what << " " << b.name;
                    EXPECT_LE(b.rect.max.x, 10.0f + width + 0.5f) << what << " " << b.name;
                    if (b.rect.max.y > bottom) {
                        bottom = b.rect.max.y;
                        lowest = &b;
                    }
                }
                // Stacked buttons each take the whole width, one under another.
                bool stacked = true;
                // Stacking is read from the widths: there are at least two buttons and they do not
                // overlap, so they can all fill the width only when they lie one under another.
                for (const test_support::Placed& b : buttons) stacked = stacked && b.rect.width() > width - 1.0f;
                if (stacked) {
                    EXPECT_EQ(lowest->name, has_primary ? l.primary : l.discard) << what;
                }
                // The short English labels must still share one row at the sheet's full width, so
                // that stacking does not become the answer everywhere.
                if (width == 432.0f && std::string_view(l.primary) == "Save") {
                    EXPECT_FALSE(stacked) << what;
                }
            }
        }
    }
}

TEST(ButtonRows, ADialogFooterKeepsItsStatusClearOfTheButtons) {
    for (const float width : {432.0f, 180.0f}) {
        Frames f;
        toolkit::enable_accessibility(f.ctx, true);
        DialogFooter footer;
        footer.status = "Kann nicht rückgängig gemacht werden";
        footer.cancel_label = "Abbrechen";
        footer.confirm_label = "Endgültig löschen";
        FooterChoice choice = FooterChoice::None;
        std::vector<test_support::Placed> placed;
        const auto draw = [&](Ui& ui) {
            dialog_footer_row(ui, width, footer, choice);
            for (const auto& t : kit_test::only<toolkit::shape::TextShape>(kit_test::painted(ui.ctx()))) {
                // The status is no button, so it is found by the start of its text, which stays
                // the same if the end is cut.
                if (t.galley->text.starts_with("Kann")) placed.push_back({"status", Rect::from_min_size(t.pos, t.galley->size())});
            }
        };
        kit_test::draw_frame(f, kit_test::still(light_theme()), draw);
        // Drops the status rect of the first frame; otherwise it would be counted twice and
        // overlap itself.
        placed.clear();
        kit_test::draw_frame(f, kit_test::still(light_theme()), draw);
        ASSERT_EQ(placed.size(), 1u) << "the status is painted";
        for (const auto& b : placed_widgets(f.ctx, {toolkit::Role::Button})) placed.push_back(b);
        // The status, the cancel button and the confirm button.
        EXPECT_EQ(placed.size(), 3u);
        EXPECT_TRUE(none_overlap(placed)) << width;
        for (const auto& p : placed) EXPECT_LE(p.rect.max.x, 10.0f + width + 0.5f) << p.name << " at " << width;
    }
}

TEST(MarkWordBreaks, MarksCjkWordsOnly) {
    // The zero-width space, which allows a line break without showing anything.
    const std::string zw = "\u200b";
    struct Case {
        const char* text;
        std::string marked;
    };
    const Case cases[] = {
        {"Low-end Protect", "Low-end Protect"},
        {"", ""},
    };
    // Latin text comes back unchanged, with no mark at its space or hyphen, and an empty text
    // stays empty.
    for (const Case& c : cases) EXPECT_EQ(mark_word_breaks(c.text), c.marked) << c.text;
    // A katakana word stays whole; the break falls before it.
    const std::string knob = mark_word_breaks("低域プロテクト");
    // One search covers both rules: it matches only if the mark stands right before the katakana
    // word and none stands inside it.
    EXPECT_NE(knob.find(zw + "プロテクト"), std::string::npos) << knob;
    // Never before closing punctuation.
    const std::string sentence = mark_word_breaks("保存しました。");
    EXPECT_EQ(sentence.find(zw + "。"), std::string::npos) << sentence;
}

}  // namespace

}  // namespace text_fit_test
