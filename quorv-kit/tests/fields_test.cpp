// Field width, the text field's layout and frame, the eye button, the status
// line, key caps and shortcut texts, drawn headless under an installed theme.
#include "quorv_kit/fields.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "quorv_kit/color.hpp"
#include "support/kit_frames.hpp"
#include "toolkit/focus.hpp"

namespace fields_test {

using namespace quorv_kit;
using kit_test::only;
using kit_test::painted;
using toolkit::Context;
using toolkit::Key;
using toolkit::test::Frames;
namespace shape = toolkit::shape;

namespace {

// An infinite room means the layout sets no bound on the field's width.
constexpr float INF = std::numeric_limits<float>::infinity();
// NaN passed as the wanted width means that the caller asks for no particular width. NaN never
// equals itself, so such a value has to be detected by a finiteness test and not by comparison.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A text field drawn for a few frames in a room `room` wide; the shapes it
// painted in the last one.
struct FieldBench {
    // Kept from one draw to the next, so focus, the revealed flag and the eye's place in an
    // earlier frame still count in a later one. Tests that need a fresh state make a new bench.
    Frames f;
    std::string text;
    // When unset, the field gets whatever width the frame's Ui offers.
    std::optional<float> room;
    bool enabled = true;
    // Border and glow are read right after a single draw, so the theme must show their final
    // values in that same frame.
    Theme theme = kit_test::still(light_theme());
    TextFieldOutput out;
    toolkit::Rect rect;  // the field with its message line
    Id id;
    std::vector<toolkit::Shape> shapes;

    // `before` runs inside the frame but ahead of the field, so a focus request made there is
    // already in place when the field is drawn. `edit` runs after the defaults are filled in and
    // can override any of them.
    template <class Edit, class Before>
    void draw(Edit&& edit, Before&& before) {
        kit_test::draw_frame(f, theme, [&](Ui& ui) {
            before(ui.ctx());
            ui.add_enabled_ui(enabled, [&](Ui& scope) {
                if (room) scope.set_max_width(*room);
                TextField field{.id_salt = 3, .text = text, .placeholder = "Voice name"};
                edit(field);
                // Derived from the same scope and salt as the field itself, which is why the tests
                // can reach its parts through `id.with("text")` and `id.with("eye")`.
                id = text_field_id(scope, 3);
                // The frame may already hold shapes at this point. Remembering the count lets the
                // slice below keep just what was painted from the field onwards.
                const std::size_t first = painted(ui.ctx()).size();
                out = text_field(scope, field);
                rect = scope.min_rect();
                const auto all = painted(ui.ctx());
                shapes.assign(all.begin() + std::ptrdiff_t(first), all.end());
            });
        });
    }
    template <class Edit>
    void draw(Edit&& edit) {
        draw(edit, [](const Context&) {});
    }
    void draw() {
        draw([](TextField&) {});
    }
    // Glow strokes: 3 points wide, outside the outline.
    std::vector<shape::RectShape> glows() const {
        // This local list hides the member `out`, which holds the field's output.
        std::vector<shape::RectShape> out;
        // Both conditions are needed: the border is a stroke too, but an inside one, and it is at
        // most 1.5 wide in these tests.
        for (const auto& r : only<shape::RectShape>(shapes)) {
            if (r.stroke_kind == toolkit::StrokeKind::Outside && r.stroke.width == 3.0f) out.push_back(r);
        }
        return out;
    }
    // The frame's border: the inside stroke of the field rect.
    std::optional<toolkit::Stroke> border() const {
        // The first match wins. Comparing with the text area's height ties the stroke to the field
        // without its message line, and the transparent fill rules out a painted background. With
        // no match the result is empty, so callers assert it before reading it.
        for (const auto& r : only<shape::RectShape>(shapes)) {
            if (r.stroke_kind == toolkit::StrokeKind::Inside && r.rect.height() == out.text_rect.height() &&
                r.fill.is_transparent())
                return r.stroke;
        }
        return std::nullopt;
    }
};

}  // namespace

TEST(FieldWidth, ClampsToTheRoomAndTheMinimum) {
    struct Case {
        float room, wanted, minimum, expected;
    };
    // The room beats the minimum: 50 with a minimum of 64 gives 50. In an unbounded room the
    // minimum does apply, so a wanted 30 becomes 64. With nothing usable on either side the width
    // is 240, unless the minimum is larger, as with 300.
    const Case cases[] = {
        {260, 260, 64, 260}, {200, 260, 64, 200}, {50, 260, 64, 50}, {10, 260, 64, 24},  // a room counts as 24 at least
        {500, NaN, 64, 500},                                                                // none wanted: the room
        {INF, 260, 64, 260}, {INF, 300, 64, 300}, {INF, 30, 64, 64},                        // unbounded
        {INF, NaN, 64, 240}, {INF, NaN, 300, 300}, {NaN, INF, 72, 240},                     // neither bounded nor wanted
    };
    for (const Case& c : cases) {
        EXPECT_EQ(field_width(c.room, c.wanted, c.minimum), c.expected) << c.room << " " << c.wanted << " " << c.minimum;
    }
}

TEST(TextField, TakesItsWidthFromTheRoom) {
    // The field asks for 260 by itself, so a room of 400 leaves it at 260, a room of 200 cuts it
    // to 200, and a room of 10 is raised to the floor of 24.
    for (const auto& [room, width] : {std::pair{400.0f, 260.0f}, {200.0f, 200.0f}, {50.0f, 50.0f}, {10.0f, 24.0f}}) {
        FieldBench b;
        b.room = room;
        b.draw();
        EXPECT_EQ(b.rect.width(), width) << room;
        EXPECT_EQ(b.rect.height(), 28.0f) << "comfortable density: Medium";
    }
}

TEST(TextField, SizesByTheTable) {
    FieldBench b;
    // The other tests leave the size alone and get a height of 28.
    b.draw([](TextField& t) { t.size = ControlSize::Large; });
    EXPECT_EQ(b.rect.height(), 34.0f);
    EXPECT_EQ(field_size_metrics(b.theme, ControlSize::Large).radius, 6);
    EXPECT_EQ(field_size_metrics(b.theme, ControlSize::Large).font_size, 13.5f);
    Theme compact = b.theme;
    // Density decides what Auto resolves to: 24 high here, against 28 for the same field under the
    // comfortable theme.
    compact.comfortable = false;
    EXPECT_EQ(field_size_metrics(compact, ControlSize::Auto).height, 24.0f);
    b.draw([](TextField& t) { t.height = 40.0f; });
    EXPECT_EQ(b.rect.height(), 40.0f) << "a given height wins";
}

TEST(TextField, TextAreaReservesRoomForTheMarkAndTheEyeButNeverLessThan24) {
    struct Case {
        const char* name;
        FieldVariant kind;
        bool secret;
        float reserve;  // from the right edge
    };
    // A success or error mark takes 10 on top of the padding of 10, while a warning takes nothing
    // extra. With a secret the reserve is 26 whatever the status, so mark and eye do not add up.
    // The eye is 22 wide and centred 14 from the right edge, so it ends 25 from that edge and
    // leaves 1 free.
    const Case cases[] = {
        {"plain", FieldVariant::Normal, false, 10},  // the padding
        {"valid", FieldVariant::Success, false, 20},
        {"error", FieldVariant::Error, false, 20},
        {"warning", FieldVariant::Warning, false, 10},
        {"secret", FieldVariant::Normal, true, 26},
        {"secret valid", FieldVariant::Success, true, 26},
        {"secret error", FieldVariant::Error, true, 26},
    };
    for (const Case& c : cases) {
        FieldBench b;
        b.draw([&](TextField& t) {
            // The message is empty, so no line is added under the field and just the mark matters.
            t.status = {c.kind, ""};
            t.secret = c.secret;
        });
        EXPECT_EQ(b.out.text_rect.left(), b.rect.left() + 10.0f) << c.name;
        EXPECT_EQ(b.rect.right() - b.out.text_rect.right(), c.reserve) << c.name;
    }
    // Prefix, mark and eye together ask for more than the field has. The text area then keeps its
    // width of 24 and is placed against the right edge, giving up the reserve of 26 that a secret
    // otherwise gets.
    FieldBench b;
    b.draw([](TextField& t) {
        t.prefix = "a prefix far wider than the whole field could ever hold, and wider still";
        t.status = {FieldVariant::Success, ""};
        t.secret = true;
    });
    EXPECT_EQ(b.out.text_rect.width(), 24.0f);
    EXPECT_EQ(b.out.text_rect.left(), b.rect.right() - 24.0f);
}

TEST(TextField, DisabledErrorFieldHasNoGlow) {
    FieldBench on;
    on.draw([](TextField& t) { t.status = {FieldVariant::Error, "Name is taken"}; });
    // The size is asserted before the first element is read, because indexing an empty list would
    // be undefined.
    ASSERT_EQ(on.glows().size(), 1u) << "an enabled error field glows at rest";
    // The resting error glow is fainter than the focus glow: an alpha of 17 against 38.
    EXPECT_EQ(on.glows()[0].stroke.color.a(), 17);
    EXPECT_EQ(on.border(), (toolkit::Stroke{1.5f, on.theme.danger}));

    FieldBench off;
    // Same status and message as above, so the enabled flag is the one difference between the two
    // fields.
    off.enabled = false;
    off.draw([](TextField& t) { t.status = {FieldVariant::Error, "Name is taken"}; });
    EXPECT_TRUE(off.glows().empty());
}

TEST(TextField, FocusedBorderJumpsToTheAccentUnderReducedMotion) {
    FieldBench b;
    // The first draw gives the unfocused state to compare with, and it also fills in `b.id`, which
    // the focus request below needs.
    b.draw();
    ASSERT_TRUE(b.border());
    EXPECT_EQ(b.border()->width, 1.0f);
    EXPECT_TRUE(b.glows().empty());
    // Focus goes to the inner text widget and not to the field's own id. The request is made in
    // the same frame that is then examined, so the border must reach 1.5 and the accent colour
    // without any frames in between.
    b.draw([](TextField&) {}, [&](const Context& ctx) { toolkit::request_focus(ctx, b.id.with("text")); });
    ASSERT_TRUE(b.border());
    EXPECT_EQ(*b.border(), (toolkit::Stroke{1.5f, b.theme.accent}));
    ASSERT_EQ(b.glows().size(), 1u);
    EXPECT_EQ(b.glows()[0].stroke.color.a(), 38);
}

TEST(TextField, StatusMessageLineUnderTheField) {
    struct Case {
        FieldVariant kind;
        const char* message;
        bool shown;
    };
    // A message is shown for an error or a warning, and just when it has text. Success and Normal
    // drop theirs even when one is given.
    for (const Case c : {Case{FieldVariant::Error, "Name is taken", true}, Case{FieldVariant::Warning, "Long name", true},
                         Case{FieldVariant::Error, "", false}, Case{FieldVariant::Success, "Fine", false},
                         Case{FieldVariant::Normal, "Hidden", false}}) {
        FieldBench b;
        b.draw([&](TextField& t) { t.status = {c.kind, c.message}; });
        // The bare field is 28 high, so anything taller means that the message line took up room.
        EXPECT_EQ(b.rect.height() > 28.0f, c.shown) << c.message;
        bool drawn = false;
        for (const auto& t : only<shape::TextShape>(b.shapes)) {
            // The field's own text is empty here, so without the second check an empty message
            // could match an empty galley and count as drawn.
            if (t.galley->text == c.message && !std::string_view(c.message).empty()) {
                drawn = true;
                EXPECT_EQ(t.galley->color, c.kind == FieldVariant::Error ? b.theme.danger : b.theme.warning);
            }
        }
        EXPECT_EQ(drawn, c.shown) << c.message;
    }
}

TEST(TextField, EyeButtonRevealsOnlyInAnEnabledUi) {
    FieldBench b;
    // Used for each draw of this test, because the field is described anew in every frame and
    // would otherwise stop being a secret.
    const auto secret = [](TextField& t) {
        t.secret = true;
        t.reveal_label = "Show secret";
        t.hide_label = "Hide secret";
    };
    b.text = "hunter2";
    b.draw(secret);
    b.draw(secret);
    // The eye's position comes from what an earlier frame registered, so the field has to be drawn
    // before this lookup.
    const auto eye = b.f.ctx.previous_widget(b.id.with("eye"));
    ASSERT_TRUE(eye);
    EXPECT_EQ(eye->rect.width(), 22.0f);
    EXPECT_EQ(eye->rect.center().x, b.rect.right() - 14.0f);
    // Looks for the plain text among the shapes of the latest draw, so the answer changes with
    // each call to `draw`.
    const auto masked = [&] {
        for (const auto& t : only<shape::TextShape>(b.shapes)) {
            if (t.galley->text == "hunter2") return false;
        }
        return true;
    };
    EXPECT_TRUE(masked());

    // The click takes effect in the draw that follows. The flag is checked after that draw, and
    // the visible text after one more.
    b.f.click(eye->rect.center());
    b.draw(secret);
    EXPECT_TRUE(read_revealed(b.f.ctx, b.id));
    b.draw(secret);
    EXPECT_FALSE(masked());

    // Drawn once while disabled before the click, so that the click meets a disabled eye. The flag
    // is true at this point, so a click that got through would turn it off and fail the last
    // check.
    b.enabled = false;
    b.draw(secret);
    b.f.click(eye->rect.center());
    b.draw(secret);
    EXPECT_TRUE(read_revealed(b.f.ctx, b.id)) << "a disabled field keeps its flag";
}

TEST(ShortcutText, ArrowsBecomeArrowGlyphsAndKeysTheirSymbols) {
    using toolkit::Modifiers;
    Modifiers ctrl;
    // Both flags are set, yet the text must name the modifier once, as "Ctrl+K".
    ctrl.ctrl = ctrl.command = true;
    Modifiers shift;
    shift.shift = true;
    struct Case {
        Modifiers m;
        Key key;
        const char* text;
    };
    const Case cases[] = {
        {ctrl, Key::ArrowLeft, "Ctrl+←"}, {shift, Key::ArrowUp, "Shift+↑"}, {{}, Key::ArrowDown, "↓"},
        {ctrl, Key::ArrowRight, "Ctrl+→"}, {ctrl, Key::Comma, "Ctrl+,"},   {ctrl, Key::K, "Ctrl+K"},
        {{}, Key::F11, "F11"},             {{}, Key::Backspace, "⌫"},
    };
    Frames f;
    for (const Case& c : cases) EXPECT_EQ(shortcut_text(f.ctx, {c.m, c.key}), c.text) << c.text;
}

TEST(ShortcutKeycap, IsAtLeast22WideAnd19High) {
    Frames f;
    kit_test::draw_frame(f, light_theme(), [&](Ui& ui) {
        // Marks where the key cap's shapes begin, so that `rects[0]` below is the first rectangle
        // of the cap itself.
        const std::size_t first = painted(ui.ctx()).size();
        // The x given is the cap's right edge and the y its middle. At 200 and 50, a cap 22 wide
        // and 19 high spans 178 to 200 across and 40.5 to 59.5 down.
        const float one = paint_shortcut_keycap(ui.painter(), light_theme(), 200.0f, 50.0f, "K");
        EXPECT_EQ(one, 22.0f);
        const auto all = painted(ui.ctx());
        const auto rects = only<shape::RectShape>(std::vector(all.begin() + std::ptrdiff_t(first), all.end()));
        ASSERT_FALSE(rects.empty());
        EXPECT_EQ(rects[0].rect, toolkit::Rect::from_min_max({178.0f, 40.5f}, {200.0f, 59.5f}));
        const float wide = paint_shortcut_keycap(ui.painter(), light_theme(), 200.0f, 50.0f, "Ctrl+Shift+K");
        EXPECT_GT(wide, 22.0f);
        // Measuring and painting must agree, since a layout that reserves the measured width would
        // otherwise overlap the cap or leave a gap.
        EXPECT_EQ(wide, shortcut_keycap_width(ui.ctx(), "Ctrl+Shift+K"));
    });
}

}  // namespace fields_test
