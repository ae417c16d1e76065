#include "toolkit/text_edit.hpp"

#include <gtest/gtest.h>

#include "toolkit/focus.hpp"
#include "ui_harness.hpp"

using namespace toolkit;
using test::Frames;

namespace {

const Id EDIT = Id::from_text("edit");

struct Field {
    std::string text;
    bool consume_escape_first = false;
    TextEditOutput out;
    void operator()(const Context& ctx) {
        Ui ui = Ui::root(ctx);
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
    f.key(Key::ArrowLeft);
    f.key(Key::Backspace);
    f.frame(field);
    EXPECT_EQ(field.text, "ac");

    // Cleared from outside the editor: the cleared text goes onto its history first.
    TextEditState st = TextEditState::load(f.ctx, EDIT).value();
    st.undoer.push(st.cursor.value_or(CCursorRange::one(char_count(field.text))), field.text);
    field.text.clear();
    st.cursor = CCursorRange::one(0);
    st.store(f.ctx, EDIT);
    f.frame(field);
    EXPECT_EQ(field.text, "");
    f.key(Key::Z, test::ctrl_mod());
    f.frame(field);
    EXPECT_EQ(field.text, "ac");
    EXPECT_TRUE(field.out.response.changed());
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
    f.key(Key::End);
    f.pending.push_back(event::Paste{"!\n?"});
    f.frame(field);
    EXPECT_EQ(field.text, "hello!?");  // one line: the line break is dropped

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
