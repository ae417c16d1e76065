/*
 * Drives a single-line text edit through whole frames and checks its text, cursor, history, focus,
 * clipboard, IME and blinking. Input is queued first through the Frames helper, a frame then runs
 * Field, which rebuilds the widget, and the results are read from field.out or from the frame's
 * output in f.last. Between frames the edit's state is kept in the context under EDIT, which lets
 * a test load it, change it and store it back. An assertion therefore sees the most recent frame
 * only, and input queued after a frame shows no effect until the next one.
 */
#include "toolkit/text_edit.hpp"

#include <gtest/gtest.h>

#include "toolkit/focus.hpp"
#include "test_support/ui_frames.hpp"

namespace text_edit_test {

using namespace toolkit;
using test::Frames;

namespace {

// Focus requests, state loads and stores, and the widget itself must all use this same id, or a
// test would act on a state that the edit never reads.
const Id EDIT = Id::from_text("edit");

// Called once per frame as the UI. The caller owns text and the edit writes into it, while out is
// replaced on each call, so flags such as changed() describe that frame alone.
struct Field {
    std::string text;
    bool consume_escape_first = false;
    TextEditOutput out;
    void operator()(const Context& ctx) {
        Ui ui = Ui::root(ctx);
        // This has to come before show(): the edit looks at the same input while it is being
        // shown, so taking the key afterwards would be too late.
        if (consume_escape_first) ctx.input_mut([](InputState& i) { return i.consume_key({}, Key::Escape); });
        out = TextEdit::singleline(text).id(EDIT).hint_text("Search").show(ui);
    }
};

}  // namespace

TEST(TextEdit, TypesEditsAndUndoesAStateStoredBackById) {
    Frames f;
    Field field;
    f.frame(field);
    request_focus(f.ctx, EDIT);
    f.text("abc");
    f.frame(field);
    EXPECT_EQ(field.text, "abc");
    EXPECT_TRUE(field.out.response.changed());
    EXPECT_EQ(field.out.state.cursor, CCursorRange::one(3));
    // From position 3 the arrow moves the cursor to 2, and Backspace then removes the character
    // before it, the "b", leaving "ac".
    f.key(Key::ArrowLeft);
    f.key(Key::Backspace);
    f.frame(field);
    EXPECT_EQ(field.text, "ac");

    // Cleared from outside the editor: the cleared text goes onto its history first.
    TextEditState st = TextEditState::load(f.ctx, EDIT).value();
    // Pushed while field.text still holds "ac"; after the clear, the history would receive an
    // empty string instead. If the state has no cursor, the end of the text stands in for it.
    st.undoer.push(st.cursor.value_or(CCursorRange::one(char_count(field.text))), field.text);
    field.text.clear();
    // The old cursor position would lie beyond the end of the emptied text.
    st.cursor = CCursorRange::one(0);
    st.store(f.ctx, EDIT);
    f.frame(field);
    EXPECT_EQ(field.text, "");
    f.key(Key::Z, test::ctrl_mod());
    f.frame(field);
    EXPECT_EQ(field.text, "ac");
    EXPECT_TRUE(field.out.response.changed());
    // The history now holds "abc", "ac" and the cleared text: the first undo gave "ac", this one
    // steps back to "abc", and the redo below returns to "ac".
    f.key(Key::Z, test::ctrl_mod());
    f.frame(field);
    EXPECT_EQ(field.text, "abc");
    f.key(Key::Y, test::ctrl_mod());
    f.frame(field);
    EXPECT_EQ(field.text, "ac");
}

TEST(TextEdit, EscapeConsumedEarlierNeverReachesTheEdit) {
    for (const bool consumed : {true, false}) {
        Frames f;
        Field field;
        field.consume_escape_first = consumed;
        f.frame(field);
        request_focus(f.ctx, EDIT);
        f.frame(field);  // locks its focus filter: Escape is the edit's to handle
        f.key(Key::Escape);
        f.frame(field);
        f.frame(field);
        // An Escape that reaches the edit makes it give up focus, so focus survives exactly when
        // the key was consumed first.
        EXPECT_EQ(has_focus(f.ctx, EDIT), consumed) << consumed;
    }
}

TEST(TextEdit, EnterSubmitsClipboardAndImeComposition) {
    Frames f;
    Field field;
    field.text = "hello";
    f.frame(field);
    request_focus(f.ctx, EDIT);
    f.key(Key::A, test::ctrl_mod());
    f.pending.push_back(event::Copy{});
    f.frame(field);
    EXPECT_EQ(f.last.platform_output.copied_text, "hello");
    // Moves to the end and drops the selection left by Ctrl+A; otherwise the paste would replace
    // "hello" instead of following it.
    f.key(Key::End);
    f.pending.push_back(event::Paste{"!\n?"});
    f.frame(field);
    EXPECT_EQ(field.text, "hello!?");  // one line: the line break is dropped

    // Preedit text is provisional: it is kept in the state for display and enters the edited
    // string only with the Commit event below, which also clears it.
    f.pending = {event::Ime{ImeKind::Enabled, {}}, event::Ime{ImeKind::Preedit, "ni"}};
    f.frame(field);
    EXPECT_EQ(field.out.state.ime_preedit, "ni");
    EXPECT_EQ(field.text, "hello!?");
    f.pending = {event::Ime{ImeKind::Commit, "你"}};
    f.frame(field);
    EXPECT_EQ(field.text, "hello!?你");
    EXPECT_FALSE(field.out.state.ime_preedit);

    f.key(Key::Enter);
    f.frame(field);
    EXPECT_TRUE(field.out.submitted);
    EXPECT_TRUE(field.out.response.lost_focus());
    EXPECT_FALSE(has_focus(f.ctx, EDIT));
}

namespace {

// Serves as a measure of whether the cursor is drawn: with the same text, a frame showing it has
// more vertices. Primitives that are not meshes are skipped.
std::size_t vertex_count(const FullOutput& out) {
    std::size_t n = 0;
    for (const ClippedPrimitive& p : out.primitives) {
        if (const auto* m = std::get_if<Mesh>(&p.primitive)) n += m->vertices.size();
    }
    return n;
}

}  // namespace

TEST(TextEdit, DoubleClickSelectsTheWordTripleClickTheLine) {
    Frames f;
    if (!f.ctx.set_fonts(FontDefinitions::system_default())) GTEST_SKIP() << "no system font to measure with";
    Field field;
    field.text = "hello, world";
    f.frame(field);
    const FontId font = current_style(f.ctx)->font(TextStyle::Body);
    // The width of the first ten characters gives an x between "r" and "l" of "world", which spans
    // positions 7 to 12, so the click lands at 10 with any font.
    const float inside_world = f.ctx.layout_text("hello, wor", font, Color32::WHITE)->size().x;
    const Pos2 at{field.out.text_rect.min.x + inside_world, field.out.text_rect.center().y};

    f.click(at);
    f.frame(field);
    EXPECT_EQ(field.out.state.cursor, CCursorRange::one(10));  // a single click only places the cursor
    f.click(at);
    f.frame(field);
    EXPECT_EQ(field.out.state.cursor, (CCursorRange{12, 7}));
    f.click(at);
    f.frame(field);
    EXPECT_EQ(field.out.state.cursor, (CCursorRange{12, 0}));

    // The punctuation between words is a run of its own; a click just after a word takes that word.
    const float after_hello = f.ctx.layout_text("hello", font, Color32::WHITE)->size().x;
    f.click({field.out.text_rect.min.x + after_hello, at.y});
    // The second argument is the time step. A full second separates this click from the earlier
    // series, so the next one counts as a double click and not as a further click.
    f.frame(field, 1.0);
    f.click({field.out.text_rect.min.x + after_hello, at.y});
    f.frame(field);
    EXPECT_EQ(field.out.state.cursor, (CCursorRange{5, 0}));
    // Typing replaces the selected word.
    f.text("bye");
    f.frame(field);
    EXPECT_EQ(field.text, "bye, world");
}

TEST(TextEdit, CursorBlinksWithRepaintRequestsAndReportsWhereTheImeGoes) {
    Frames f;
    if (!f.ctx.set_fonts(FontDefinitions::system_default())) GTEST_SKIP() << "no system font to measure with";
    Field field;
    field.text = "abc";
    f.frame(field);
    EXPECT_FALSE(f.last.platform_output.ime);  // not focused
    request_focus(f.ctx, EDIT);
    f.frame(field);
    const TextCursorStyle& tc = current_style(f.ctx)->visuals.text_cursor;
    ASSERT_TRUE(tc.blink);
    ASSERT_TRUE(f.last.platform_output.ime);
    // Copied because later frames replace f.last, and the last check compares the moved cursor
    // with this position.
    const ImeOutput ime = *f.last.platform_output.ime;
    EXPECT_EQ(ime.rect, field.out.response.rect);
    EXPECT_TRUE(field.out.response.rect.contains(ime.cursor_rect.center()));
    EXPECT_NEAR(f.last.repaint_delay, tc.on_duration, 1e-9);  // shown, until it goes off
    const std::size_t shown = vertex_count(f.last);

    // Lands 0.1 s into the off phase, so the next repaint is due after the rest of it,
    // off_duration - 0.1.
    f.frame(field, tc.on_duration + 0.1);
    EXPECT_LT(vertex_count(f.last), shown);  // the cursor is off
    EXPECT_NEAR(f.last.repaint_delay, tc.off_duration - 0.1, 1e-6);
    EXPECT_TRUE(f.last.platform_output.ime);  // the candidate window still knows where

    // A key press restarts the cycle visible; the cursor moved one character left.
    f.key(Key::ArrowLeft);
    f.frame(field, 0.05);
    EXPECT_EQ(vertex_count(f.last), shown);
    EXPECT_LT(f.last.platform_output.ime->cursor_rect.min.x, ime.cursor_rect.min.x);
}

}  // namespace text_edit_test
