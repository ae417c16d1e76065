/*
 * Pins the results of the kit's text helpers: search matching, label measuring, dialog wording,
 * placeholder filling and truncation. Tables of literal inputs and expected outputs drive the
 * string helpers, and a failed row prints its input or its name. Search runs in two steps, since a
 * query is first turned into a needle and only then held against an item. Width measuring needs a
 * toolkit context with fonts, so it runs in a test frame and hands its results out through
 * captured variables.
 */
#include "quorv_kit/text.hpp"

#include <gtest/gtest.h>

#include "test_support/ui_frames.hpp"

namespace text_test {

using namespace quorv_kit;
using L = Language;

namespace {

// The needle is the query trimmed and lower-cased, and the item's text is compared in lower case
// too. So "delay" with blanks around it is found in "Tape Delay". The Greek row needs the capital
// sigma that ends the query to match the final form of the letter in the label.
TEST(SearchMatch, NeedleAgainstLabelThenSecondary) {
    struct Case {
        const char* query;
        const char* label;
        std::optional<std::string_view> secondary;
        bool expected;
    };
    const Case cases[] = {
        // A blank query matches everything.
        {"", "Gate", std::nullopt, true},
        {"   ", "Gate", std::nullopt, true},
        {"\u3000\t", "Gate", std::nullopt, true},
        // Case and surrounding white space do not count.
        {"COMP", "Compressor", std::nullopt, true},
        {"comp", "STUDIO COMPRESSOR", std::nullopt, true},
        {"  delay\u3000", "Tape Delay", std::nullopt, true},
        {"ÄRGER", "ärgerlich", std::nullopt, true},
        {"straße", "STRASSE", std::nullopt, false},  // lower case, not case folding
        {"ΟΔΟΣ", "οδος", std::nullopt, true},
        {"混响", "板式混响", std::nullopt, true},
        // The secondary text is a second chance; without one only the label counts.
        {"noise", "Gate", "Noise gate for quiet passages", true},
        {"noise", "Gate", std::nullopt, false},
        {"room", "Gate", "Noise gate", false},
        {"tape delay", "Tape  Delay", std::nullopt, false},  // inner white space is kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matches_search(search_needle(c.query), SearchItem{c.secondary, c.label}), c.expected)
            << '"' << c.query << "\" in \"" << c.label << '"';
    }
    // Trimming covers the no-break space and touches only the ends; letters outside ASCII are
    // lowered as well.
    EXPECT_EQ(search_needle("  Ünïcode\u00A0"), "ünïcode");
}

// Relations between widths are checked rather than fixed pixel values, so the test does not hang
// on the metrics of one font.
TEST(LabelWidth, OneLineInTheProportionalFamily) {
    toolkit::test::Frames f;
    ASSERT_TRUE(f.ctx.set_fonts(toolkit::FontDefinitions::system_default()));
    // Starting empty at -1 and the others at 0 makes the checks below fail if the frame callback
    // never runs.
    float empty = -1.0f, small = 0.0f, large = 0.0f, long_text = 0.0f, laid_out = 0.0f;
    f.frame([&](const Context& ctx) {
        const toolkit::Ui ui = toolkit::Ui::root(ctx);
        empty = label_width(ui, "", 13.0f);
        small = label_width(ui, "Save changes", 13.0f);
        large = label_width(ui, "Save changes", 26.0f);
        long_text = label_width(ui, std::string(400, 'w'), 13.0f);
        laid_out = ctx.layout_text("Save changes", toolkit::FontId{13.0f, toolkit::FontFamily::proportional()},
                                   toolkit::Color32::WHITE)
                       ->rect.width();
    });
    EXPECT_EQ(empty, 0.0f);
    EXPECT_GT(small, 0.0f);
    // Same text, size and family as the direct layout, so the two floats must be identical and no
    // tolerance is given.
    EXPECT_EQ(small, laid_out);
    // Twice the font size gives about twice the width: for a small width of 100, anything from 190
    // to 210 passes.
    EXPECT_NEAR(large, 2.0f * small, 0.1f * small);
    // Never wrapped, however long.
    EXPECT_GT(long_text, 100.0f * label_width(toolkit::Ui::root(f.ctx), "w", 13.0f));
}

// The message follows the edits flag, true giving EDITS and false WORKSPACE, except that Custom
// brings its own. The primary button takes the given text first, then "Save As…" if save_as is
// set, then a label that depends on the subject. The last row sets save_as and still gets
// "Export".
TEST(DecisionTexts, TitleMessageAndButtonsBySubject) {
    const DialogTexts en = dialog_texts_for(L::English);
    constexpr std::string_view EDITS = "Your edits will be permanently lost if you continue without saving.";
    constexpr std::string_view WORKSPACE =
        "This workspace has unsaved edits. Continuing will discard them permanently.";
    using O = std::optional<std::string_view>;
    struct Case {
        const char* name;
        DecisionSubject subject;
        bool edits;
        bool save_as;
        O primary, secondary, cancel;
        DecisionTexts expected;
    };
    const Case cases[] = {
        {"closing", decision::Closing{"Brontavale"}, true, false, {}, {}, {},
         {"Save changes before closing Brontavale?", EDITS, "Save & Close", "Discard Changes", "Keep Editing"}},
        {"closing, save as", decision::Closing{"Brontavale"}, false, true, {}, {}, {},
         {"Save changes before closing Brontavale?", WORKSPACE, "Save As…", "Discard Changes", "Keep Editing"}},
        {"opening", decision::OpeningAnotherFile{}, false, false, {}, {}, {},
         {"Save changes before opening another file?", WORKSPACE, "Save & Continue", "Discard Changes",
          "Keep Editing"}},
        {"new document", decision::NewDocument{}, true, false, {}, {}, {},
         {"Save changes before starting a new document?", EDITS, "Save & Continue", "Discard Changes",
          "Keep Editing"}},
        {"switching", decision::Switching{"Night Bass"}, true, false, {}, {}, {},
         {"Save changes before switching to “Night Bass”?", EDITS, "Save & Continue", "Discard Changes",
          "Keep Editing"}},
        {"switching to a name holding the placeholder", decision::Switching{"{target}"}, true, false, {}, {}, {},
         {"Save changes before switching to “{target}”?", EDITS, "Save & Continue", "Discard Changes",
          "Keep Editing"}},
        {"custom keeps its message", decision::Custom{"Reload the voice?", "The file changed on disk."}, true, true,
         {}, {}, {}, {"Reload the voice?", "The file changed on disk.", "Save As…", "Discard Changes", "Keep Editing"}},
        {"given texts win", decision::Closing{"Brontavale"}, true, true, "Export", "Throw away", "Back",
         {"Save changes before closing Brontavale?", EDITS, "Export", "Throw away", "Back"}},
    };
    for (const Case& c : cases) {
        const DecisionTexts got =
            decision_text_args(en, c.subject, c.edits, c.save_as, c.primary, c.secondary, c.cancel);
        EXPECT_EQ(got.title, c.expected.title) << c.name;
        EXPECT_EQ(got.message, c.expected.message) << c.name;
        EXPECT_EQ(got.primary, c.expected.primary) << c.name;
        EXPECT_EQ(got.secondary, c.expected.secondary) << c.name;
        EXPECT_EQ(got.cancel, c.expected.cancel) << c.name;
    }

    // No button texts are passed here, so all three fall back to the German set.
    const DecisionTexts de =
        decision_text_args(dialog_texts_for(L::German), decision::Closing{"Brontavale"}, true, false);
    EXPECT_EQ(de.title, "Änderungen vor dem Schließen von Brontavale speichern?");
    EXPECT_EQ(de.primary, "Speichern & schließen");
    EXPECT_EQ(de.cancel, "Weiter bearbeiten");
}

// Only the exact, case-sensitive name between braces is filled, and inserted text is not searched
// again: a value of "{token}" stays as it is instead of being replaced without end. In "{{token}}"
// the first brace must not hide the match that starts at the second.
TEST(TextUtilities, ReplacePlaceholder) {
    struct Case {
        const char* text;
        const char* name;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"Type “{token}” to confirm", "token", "DELETE", "Type “DELETE” to confirm"},
        {"{token} and {token}", "token", "x", "x and x"},
        {"{token}", "token", "{token}", "{token}"},
        {"{token}{token}", "token", "{tok", "{tok{tok"},
        {"{tok}{token}{other} {TOKEN}", "token", "v", "{tok}v{other} {TOKEN}"},
        {"{{token}}", "token", "v", "{v}"},
        {"{tokentoken}", "token", "v", "{tokentoken}"},
        {"nothing to fill", "token", "v", "nothing to fill"},
        {"", "token", "v", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replace_placeholder(c.text, c.name, c.value), c.expected) << c.text;
    }
}

TEST(TextUtilities, TruncateByCharacters) {
    struct Case {
        std::string_view text;
        std::size_t n;
        std::string_view expected;
    };
    // The literals after a hex escape are split because a and b are hex digits and would otherwise
    // be read as part of the escape.
    const Case cases[] = {
        {"äöüß", 2, "äö"},
        {"abc", 5, "abc"},
        {"abc", 3, "abc"},
        {"abc", 0, ""},
        {"", 3, ""},
        {"关闭窗口", 3, "关闭窗"},
        {"😀a", 1, "😀"},
        // A combining mark is a character of its own.
        {"e\u0301x", 1, "e"},
        {"e\u0301x", 2, "e\u0301"},
        // Malformed bytes count one sequence each.
        {"\xff" "ab", 1, "\xff"},
        {"\xe5\x85" "x", 1, "\xe5\x85"},
        {"\x80\x80z", 2, "\x80\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(truncate_chars(c.text, c.n), c.expected) << c.text << " / " << c.n;
    }
    // The limit counts characters, not bytes: two letters of two bytes each make four.
    EXPECT_EQ(truncate_chars("äöüß", 2).size(), 4u);
}

}  // namespace

}  // namespace text_test
