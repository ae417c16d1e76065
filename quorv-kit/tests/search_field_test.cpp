// The search field headless: Escape and the input method, the clear button,
// the leading area, the hint's key cap and the field's geometry.
#include "quorv_kit/search_field.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "quorv_kit/fields.hpp"
#include "support/kit_frames.hpp"
#include "toolkit/focus.hpp"

namespace search_field_test {

using namespace quorv_kit;
using kit_test::only;
using kit_test::painted;
using toolkit::Context;
using toolkit::Key;
using toolkit::Pos2;
using toolkit::test::Frames;
namespace event = toolkit::event;
namespace shape = toolkit::shape;

namespace {

// One search field at the top left of the test ui, drawn frame by frame.
struct Bench {
    Frames f;
    std::string query;
    // Left empty, the field picks its own width, 280 points where the room allows. The width test
    // below shows how a request, the room and the minimum combine.
    std::optional<float> width;
    std::optional<std::string_view> hint;
    std::optional<float> room;  // the width of the field's room
    bool enabled = true;
    toolkit::Rect field_rect;
    Theme theme = kit_test::still(light_theme());
    Id field;
    SearchFieldResponse last;
    std::vector<toolkit::Shape> shapes;

    // Valid only after a frame: `field` is assigned inside draw(), so an earlier call would build
    // the id from a default one.
    Id input() const { return search_input_id(field); }

    // Draws one frame; `before` runs first in it (a focus request, say).
    template <class F>
    SearchFieldResponse draw(F&& before) {
        kit_test::draw_frame(f, theme, [&](Ui& ui) {
            before(ui.ctx());
            ui.add_enabled_ui(enabled, [&](Ui& scope) {
                if (room) scope.set_max_width(*room);
                field = search_field_id(scope, 7);
                // The shapes painted so far are counted first, so that `shapes` ends up holding
                // what the field added and nothing the ui painted before it.
                const std::size_t first = painted(ui.ctx()).size();
                // The field edits `query` in place, so a test sets the text before a frame and
                // reads the result from the same member afterwards.
                last = search_field(scope, SearchField{.width = width,
                                                       .id_salt = 7,
                                                       .query = query,
                                                       .placeholder = "Search effects",
                                                       .clear_label = "Clear search",
                                                       .trailing_hint = hint});
                // The scope holds nothing but the field, so this is the rect of the whole field.
                // `last.response.rect` can be narrower: it stops short of the room kept for a
                // hint.
                field_rect = scope.min_rect();
                const auto all = painted(ui.ctx());
                shapes.assign(all.begin() + std::ptrdiff_t(first), all.end());
            });
        });
        return last;
    }
    SearchFieldResponse draw() {
        return draw([](const Context&) {});
    }
    // Two frames: the input takes focus and has held it since the frame before.
    void focus() {
        // This first frame assigns `field`. Without it the request in the next one would name the
        // wrong id.
        draw();
        draw([&](const Context& ctx) { toolkit::request_focus(ctx, input()); });
        draw();
    }
    bool focused() { return toolkit::focused_id(f.ctx) == input(); }
    // The lookup reads widgets recorded by an earlier frame, so tests draw again after a change
    // before they ask.
    bool has_widget(std::string_view salt) { return f.ctx.previous_widget(field.with(salt)).has_value(); }
    bool shows_text(std::string_view text) {
        for (const auto& t : only<shape::TextShape>(shapes)) {
            if (t.galley->text == text) return true;
        }
        return false;
    }
};

}  // namespace

TEST(SearchField, EscapeClearsTheTextKeepsFocusAndUndoBringsItBack) {
    Bench b;
    b.focus();
    b.f.text("reverb");
    b.draw();
    ASSERT_EQ(b.query, "reverb");

    b.f.key(Key::Escape);
    const SearchFieldResponse r = b.draw();
    EXPECT_EQ(b.query, "");
    EXPECT_TRUE(r.cleared);
    EXPECT_TRUE(r.response.changed());
    EXPECT_TRUE(b.focused());
    // Focus could also be lost with a frame's delay, so a frame without input is drawn before
    // asking again.
    b.draw();
    EXPECT_TRUE(b.focused()) << "focus stays in the next frame too";

    // Undo counts as an ordinary edit: changed() is set, while `cleared` stays false because the
    // text came back rather than went away.
    b.f.key(Key::Z, toolkit::test::ctrl_mod());
    const SearchFieldResponse undone = b.draw();
    EXPECT_EQ(b.query, "reverb");
    EXPECT_FALSE(undone.cleared);
    EXPECT_TRUE(undone.response.changed());
}

TEST(SearchField, EscapeOnAnEmptyFieldReleasesFocusAndReportsNothing) {
    Bench b;
    b.focus();
    // There is no text to clear, so Escape takes its other meaning here: it gives up focus and
    // raises neither flag.
    b.f.key(Key::Escape);
    const SearchFieldResponse r = b.draw();
    EXPECT_FALSE(r.cleared);
    EXPECT_FALSE(r.response.changed());
    EXPECT_FALSE(b.focused());
}

TEST(SearchField, EscapeBelongsToAnOpenComposition) {
    // The composition began a frame earlier, or its event arrives with the Escape.
    for (const bool same_frame : {false, true}) {
        Bench b;
        b.focus();
        b.f.text("ab");
        b.draw();
        b.f.pending.push_back(event::Ime{toolkit::ImeKind::Preedit, "ni"});
        // With `same_frame` false the preedit gets a frame of its own. Otherwise it stays in
        // `pending` and reaches the field together with the Escape queued next.
        if (!same_frame) b.draw();
        b.f.key(Key::Escape);
        const SearchFieldResponse r = b.draw();
        EXPECT_EQ(b.query, "ab") << same_frame;
        EXPECT_FALSE(r.cleared) << same_frame;
        EXPECT_TRUE(b.focused()) << same_frame;
        b.draw();
        EXPECT_TRUE(b.focused()) << same_frame;
    }
    // A commit ends the composition: the next Escape clears again.
    Bench b;
    b.focus();
    b.f.pending.push_back(event::Ime{toolkit::ImeKind::Preedit, "ni"});
    b.draw();
    // The commit turns the composition into real text, so the query holds the character and Escape
    // belongs to the field again.
    b.f.pending.push_back(event::Ime{toolkit::ImeKind::Commit, "你"});
    b.draw();
    ASSERT_EQ(b.query, "你");
    b.f.key(Key::Escape);
    EXPECT_TRUE(b.draw().cleared);
    EXPECT_EQ(b.query, "");
}

TEST(SearchField, ClearButtonEmptiesTheQueryAndFocusesTheInput) {
    Bench b;
    b.query = "delay";
    b.draw();
    b.draw();
    ASSERT_TRUE(b.has_widget("clear"));
    const toolkit::Rect button = b.f.ctx.previous_widget(b.field.with("clear"))->rect;
    EXPECT_EQ(button.width(), 20.0f);
    b.f.click(button.center());
    const SearchFieldResponse r = b.draw();
    EXPECT_TRUE(r.cleared);
    EXPECT_TRUE(r.response.changed());
    EXPECT_EQ(b.query, "");
    // The focus and the missing button are both checked after this further frame, not in the one
    // that took the click.
    b.draw();
    EXPECT_TRUE(b.focused());
    EXPECT_FALSE(b.has_widget("clear")) << "no button without text";
}

TEST(SearchField, NarrowFieldsDropTheClearButtonThenTheGlyph) {
    struct Case {
        float room;
        bool clear;
        float inset;
    };
    // The leading area shrinks first, from 28 to 4 points somewhere between a room of 64 and one
    // of 60. The clear button outlasts it: it is still there at 52 and gone at 51.
    for (const Case c : {Case{120, true, 28}, Case{64, true, 28}, Case{60, true, 4}, Case{52, true, 4}, Case{51, false, 4}}) {
        Bench b;
        b.query = "eq";
        b.room = c.room;
        b.draw();
        b.draw();
        // Each room here is below 280, so the expected width is the room itself, even at 51, which
        // is under the 72 that a requested width is raised to.
        EXPECT_EQ(b.field_rect.width(), std::min(c.room, 280.0f)) << c.room;
        EXPECT_EQ(b.has_widget("clear"), c.clear) << c.room;
        const toolkit::Rect lead = b.f.ctx.previous_widget(b.field.with("lead"))->rect;
        EXPECT_EQ(lead.width(), c.inset) << c.room;
    }
}

TEST(SearchField, WidthFollowsTheRequestTheRoomAndTheMinimum) {
    struct Case {
        std::optional<float> width;
        std::optional<float> room;
        float expected;
    };
    // A request of 40 is raised to 72, but a room of 50 then cuts it to 50, so the room wins over
    // that minimum. A room of 10 still yields 24, the lowest width expected here.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 280}, {200.0f, std::nullopt, 200}, {40.0f, std::nullopt, 72},
        {std::nullopt, 150.0f, 150},      {40.0f, 50.0f, 50},           {std::nullopt, 10.0f, 24},
    };
    for (const Case& c : cases) {
        Bench b;
        b.width = c.width;
        b.room = c.room;
        b.draw();
        // In the failure message -1 stands for a width or room that was not given.
        EXPECT_EQ(b.field_rect.width(), c.expected) << c.width.value_or(-1) << " in " << c.room.value_or(-1);
        EXPECT_EQ(b.field_rect.height(), 28.0f) << "comfortable: Medium";
    }
}

TEST(SearchField, HintShowsOnlyOnAnEmptyUnfocusedWideField) {
    Bench b;
    b.hint = "Ctrl+K";
    b.draw();
    EXPECT_TRUE(b.shows_text("Ctrl+K"));
    // One point under the limit of 96, with the field still empty and unfocused, so width alone
    // hides the hint.
    b.width = 95.0f;
    b.draw();
    EXPECT_FALSE(b.shows_text("Ctrl+K")) << "below 96 points";
    b.width.reset();
    b.focus();
    EXPECT_FALSE(b.shows_text("Ctrl+K")) << "focused";
    // The query is empty, so this Escape releases focus instead of clearing, and the hint may
    // return.
    b.f.key(Key::Escape);
    b.draw();
    b.draw();
    EXPECT_TRUE(b.shows_text("Ctrl+K")) << "unfocused again";
    b.query = "x";
    b.draw();
    EXPECT_FALSE(b.shows_text("Ctrl+K")) << "holding text";
}

TEST(SearchField, HintReservesItsKeyCapMeasuredInTheMonospaceFace) {
    Bench b;
    b.hint = "Ctrl+K";
    b.draw();
    const float label = text_width(b.f.ctx, "Ctrl+K", toolkit::FontId{10.5f, toolkit::FontFamily::monospace()});
    // The key cap is the label plus 10 points, at least 20, and 12 more are kept around it. A
    // label 30 wide reserves 40 + 12 = 52, one 5 wide reserves 20 + 12 = 32.
    const float reserve = std::max(label + 10.0f, 20.0f) + 12.0f;
    EXPECT_NEAR(b.last.response.rect.right(), b.field_rect.right() - reserve, 0.01f);
}

TEST(SearchField, LeadingAreaFocusesTheInput) {
    Bench b;
    b.draw();
    b.draw();
    const toolkit::Rect lead = b.f.ctx.previous_widget(b.field.with("lead"))->rect;
    b.f.click(lead.center());
    b.draw();
    EXPECT_TRUE(b.focused());
}

TEST(SearchField, DisabledFieldIgnoresEscapeClearAndLeadingClicks) {
    Bench b;
    b.query = "chorus";
    // Focus is taken while the field is still enabled, so the Escape below goes to a field that
    // had focus when it was disabled.
    b.focus();
    b.enabled = false;
    b.draw();
    b.f.key(Key::Escape);
    EXPECT_FALSE(b.draw().cleared);
    EXPECT_EQ(b.query, "chorus");
    b.draw();
    // The button is still laid out in a disabled field that holds text, so the click lands on it
    // and has to be ignored there.
    const toolkit::Rect button = b.f.ctx.previous_widget(b.field.with("clear"))->rect;
    b.f.click(button.center());
    EXPECT_FALSE(b.draw().cleared);
    EXPECT_EQ(b.query, "chorus");
    const toolkit::Rect lead = b.f.ctx.previous_widget(b.field.with("lead"))->rect;
    b.f.click(lead.center());
    b.draw();
    EXPECT_FALSE(b.focused());
}

TEST(SearchField, ClearSearchTextRecordsTheCursorForUndo) {
    Frames f;
    std::string q = "ab€";
    const Id id = Id::from_text("probe");
    // No text field with this id was ever drawn: the call itself has to leave behind a state with
    // an undo entry.
    f.frame([&](const Context& ctx) { clear_search_text(ctx, id, q); });
    EXPECT_EQ(q, "");
    const auto state = toolkit::TextEditState::load(f.ctx, id);
    ASSERT_TRUE(state);
    ASSERT_EQ(state->undoer.undos.size(), 1u);
    EXPECT_EQ(state->undoer.undos[0].second, "ab€");
    // The euro sign is one character but three bytes in UTF-8, so the end of the text is 3, not 5.
    // A byte count would put the cursor past the end after an undo.
    EXPECT_EQ(state->undoer.undos[0].first, toolkit::CCursorRange::one(3)) << "characters, not bytes";
    EXPECT_EQ(state->cursor, toolkit::CCursorRange::one(0));
}

}  // namespace search_field_test
