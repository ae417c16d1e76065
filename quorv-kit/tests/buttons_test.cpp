// Hover button, button metrics, kit button, removable chip and the compact
// wrappers, drawn headless under an installed theme.
#include "quorv_kit/buttons.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "quorv_kit/input.hpp"
#include "support/kit_frames.hpp"
#include "toolkit/focus.hpp"

namespace buttons_test {

using namespace quorv_kit;
using kit_test::only;
using kit_test::painted;
using toolkit::Key;
using toolkit::Pos2;
using toolkit::Shape;
using toolkit::test::Frames;
namespace shape = toolkit::shape;

namespace {

// Stands in as a width in the metrics table and in the small button cases. It serves as an input
// only: NaN compares unequal even to itself, so no expected result can contain it.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The colour `c` as a ui of opacity `o` paints it.
Color32 faded(Color32 c, float o) {
    // The expected colour goes through the toolkit's own multiply_opacity on a throwaway one-point
    // rect, so its rounding is not worked out a second time here.
    Shape s = toolkit::rect_filled(Rect::from_min_size({0, 0}, {1, 1}), {}, c);
    toolkit::multiply_opacity(s, o);
    return std::get<shape::RectShape>(s).fill;
}

// Visible sharp plates in paint order, so index 0 is the one furthest back. Rects with a stroke
// alone, such as a focus ring or a border, drop out by their transparent fill, and blurred ones
// are left to shadows().
std::vector<shape::RectShape> fills(const std::vector<Shape>& shapes) {
    std::vector<shape::RectShape> out;
    for (const auto& r : only<shape::RectShape>(shapes)) {
        if (!r.fill.is_transparent() && r.blur_width == 0.0f) out.push_back(r);
    }
    return out;
}
// The top-edge highlights: straight segments, or open paths bent down the corners.
std::size_t highlights(const std::vector<Shape>& shapes) {
    std::size_t n = only<shape::LineSegment>(shapes).size();
    // Each comparison adds 0 or 1. A path counts when it is open, unfilled and exactly 1 point
    // wide; icon_paths() takes the paths that fail this test.
    for (const auto& p : only<shape::PathShape>(shapes)) n += !p.closed && p.fill.is_transparent() && p.stroke.width == 1.0f;
    return n;
}
std::vector<shape::PathShape> icon_paths(const std::vector<Shape>& shapes) {
    std::vector<shape::PathShape> out;
    for (const auto& p : only<shape::PathShape>(shapes)) {
        // The exact negation of the path test in highlights(), so each path lands in one of the
        // two groups and not in both. The split holds only while icon strokes have some width
        // other than 1 point; change both conditions together.
        if (p.closed || !p.fill.is_transparent() || p.stroke.width != 1.0f) out.push_back(p);
    }
    return out;
}
std::size_t shadows(const std::vector<Shape>& shapes) {
    std::size_t n = 0;
    for (const auto& r : only<shape::RectShape>(shapes)) n += r.blur_width > 0.0f;
    return n;
}

// A widget drawn for a few frames with the pointer resting at `pointer`
// (held down when `down`); the shapes and response of the last frame.
struct Drawn {
    std::vector<Shape> shapes;
    Response response;
};
// Frame 0 runs without the pointer, so the widget has been laid out once before input reaches it.
// The pointer arrives before frame 1 and stays, which gives three frames of hover. A press is sent
// once and not released, so the button is still held down in the last frame. With `enabled` false
// the same input meets a disabled ui.
template <class F>
Drawn settle(const Theme& theme, F&& widget, std::optional<Pos2> pointer = std::nullopt, bool down = false,
             bool enabled = true) {
    Frames f;
    Drawn d;
    for (int i = 0; i < 4; ++i) {
        if (i == 1 && pointer) {
            f.move(*pointer);
            if (down) f.press(*pointer);
        }
        kit_test::draw_frame(f, theme, [&](Ui& ui) {
            ui.add_enabled_ui(enabled, [&](Ui& scope) {
                // Counted inside the scope, right before the widget draws, so whatever the frame
                // painted earlier stays out of the result.
                const std::size_t before = painted(ui.ctx()).size();
                d.response = widget(scope);
                const auto all = painted(ui.ctx());
                // assign() replaces the shapes of the frame before, which leaves those of the last
                // frame. It relies on the painted list only growing while the widget draws;
                // otherwise `before` would point past its end.
                d.shapes.assign(all.begin() + std::ptrdiff_t(before), all.end());
            });
        });
    }
    return d;
}

// By default the button has an icon and nothing else: no dot and an empty label. Tests that look
// at the plate can then tell it from the icon by shape type alone.
HoverButton hover(ButtonVariant variant, HoverButtonSize size, Icon icon = icons::Plus, std::optional<Tone> dot = std::nullopt,
                  std::string_view label = "") {
    HoverButton b;
    b.label = label;
    b.icon = icon;
    b.dot = dot;
    b.variant = variant;
    b.size = size;
    return b;
}

// The first widget of the ui lands at (10, 10).
constexpr Pos2 INSIDE{20, 20};

}  // namespace

// --- Hover button -----------------------------------------------------------------

TEST(HoverButton, SizesAndDensity) {
    struct Case {
        HoverButtonSize size;
        bool comfortable;
        float w, h, half;
        std::uint8_t radius;
    };
    // Auto follows the density: 24 by 24 when compact, 28 by 28 when comfortable. Compact Auto is
    // as large as Small but has a slightly larger icon, half side 7.25 against 7, while
    // comfortable Auto matches Medium in full. Wide is the one size here that is not square.
    const Case cases[] = {
        {HoverButtonSize::Auto, false, 24, 24, 7.25f, 6}, {HoverButtonSize::Auto, true, 28, 28, 8, 6},
        {HoverButtonSize::Small, false, 24, 24, 7, 6},     {HoverButtonSize::Medium, false, 28, 28, 8, 6},
        {HoverButtonSize::Wide, true, 30, 26, 7.75f, 6},   {HoverButtonSize::Large, false, 34, 34, 8.75f, 7},
    };
    for (const Case& c : cases) {
        Theme th = light_theme();
        th.comfortable = c.comfortable;
        const HoverButtonGeometry g = hover_button_geometry(th, c.size);
        EXPECT_EQ(g.width, c.w) << int(c.size);
        EXPECT_EQ(g.height, c.h) << int(c.size);
        EXPECT_EQ(g.icon_half_side, c.half) << int(c.size);
        EXPECT_EQ(g.radius, c.radius) << int(c.size);
        // The widget allocates exactly that under the scoped density.
        const Drawn d = settle(th, [&](Ui& ui) { return hover_button(ui, hover(ButtonVariant::Ghost, c.size)); });
        // Compared exactly: layout must take the geometry's numbers as they are, with nothing
        // added for padding or rounding.
        EXPECT_EQ(d.response.rect.size(), toolkit::Vec2(c.w, c.h)) << int(c.size);
    }
}

TEST(HoverButton, PlateByVariantAndState) {
    // The still theme has no motion, so colours reach their end value at once and can be compared
    // exactly.
    const Theme light = kit_test::still(light_theme());
    const auto button = [](ButtonVariant v) {
        // Captures `v` by value because the returned lambda outlives this call.
        return [v](Ui& ui) { return hover_button(ui, hover(v, HoverButtonSize::Medium)); };
    };
    const ButtonColors primary = button_colors(light, ButtonVariant::Primary, false);
    const ButtonColors ghost = button_colors(light, ButtonVariant::Ghost, false);

    // A Ghost button at rest paints its icon only: no plate, no highlight.
    const Drawn rest = settle(light, button(ButtonVariant::Ghost));
    EXPECT_TRUE(fills(rest.shapes).empty());
    EXPECT_EQ(highlights(rest.shapes), 0u);
    // Shows that the button did draw, so the two empty results above are not due to a widget that
    // painted nothing.
    EXPECT_FALSE(icon_paths(rest.shapes).empty());

    // Reduced motion: hovered, the plate is the hover fill in the first frame.
    const Drawn hovered = settle(light, button(ButtonVariant::Ghost), INSIDE);
    // An ASSERT, since the next line indexes the vector and must not run when it is empty.
    ASSERT_EQ(fills(hovered.shapes).size(), 1u);
    EXPECT_EQ(fills(hovered.shapes)[0].fill, ghost.hover_fill);

    // Pressed in the light theme: the hover fill 8 % toward white, with its highlight.
    const Drawn pressed = settle(light, button(ButtonVariant::Primary), INSIDE, true);
    ASSERT_FALSE(fills(pressed.shapes).empty());
    EXPECT_EQ(fills(pressed.shapes)[0].fill, shade_color(primary.hover_fill, false, 0.08f));
    EXPECT_EQ(highlights(pressed.shapes), 1u);

    // Disabled, hovered and pressed: the rest fill at the one disabled factor,
    // no highlight, no animation.
    const Drawn disabled = settle(light, button(ButtonVariant::Primary), INSIDE, true, false);
    ASSERT_FALSE(fills(disabled.shapes).empty());
    // The expected colour starts from `fill`, not `hover_fill`: the pointer is over the button and
    // held down, and neither may show while it is disabled.
    EXPECT_EQ(fills(disabled.shapes)[0].fill, faded(primary.fill, 0.45f));
    EXPECT_EQ(highlights(disabled.shapes), 0u);
}

TEST(HoverButton, WithoutReducedMotionTheHoverFades) {
    const Theme light = light_theme();
    // The plain light theme, without still(), keeps the animation on. Three frames make 0.05 s,
    // about half of the fade.
    const Drawn d = settle(light, [](Ui& ui) { return hover_button(ui, hover(ButtonVariant::Ghost, HoverButtonSize::Auto)); }, INSIDE);
    // Three frames of 1/60 s into a 0.1 s fade: on its way, not there.
    ASSERT_EQ(fills(d.shapes).size(), 1u);
    const Color32 plate = fills(d.shapes)[0].fill;
    EXPECT_NE(plate, button_colors(light, ButtonVariant::Ghost, false).hover_fill);
    // Together with the check above this brackets the fade: some alpha means that it has begun,
    // and a colour other than the hover fill means that it has not ended.
    EXPECT_GT(plate.a(), 0);
}

TEST(HoverButton, DotAndFocusRing) {
    const Theme light = kit_test::still(light_theme());
    Frames f;
    // Frame 0 draws the button and asks for focus with the id it got, frame 1 lets the focus take
    // hold, and frame 2 is the one examined. The order matters because the id is known only once
    // the button has been drawn.
    for (int i = 0; i < 3; ++i) {
        kit_test::draw_frame(f, light, [&](Ui& ui) {
            ui.scope_builder(toolkit::UiBuilder{}.id_salt("focused"), [&](Ui& s) {
                const Response r = hover_button(s, hover(ButtonVariant::Secondary, HoverButtonSize::Small, icons::Bell, Tone::Danger, "Status"));
                if (i == 0) toolkit::request_focus(s.ctx(), r.id);
                // Leaves only this lambda; the frame around it still runs to its end, which the
                // next frame needs.
                if (i < 2) return;
                const auto shapes = painted(s.ctx());
                const auto circles = only<shape::CircleShape>(shapes);
                // Within a lambda a failed ASSERT returns from the lambda alone, which is enough
                // to protect the indexing below.
                ASSERT_GE(circles.size(), 2u);
                // The dot: a surface disc and the tone disc at the icon square's corner.
                const Pos2 corner{r.rect.center().x + 7.5f, r.rect.center().y - 6.5f};
                // The discs are looked up from the back because `shapes` holds the whole frame,
                // not just the button. The surface disc comes before the tone disc and so lies
                // under it. Small has an icon half side of 7, so the offsets are 7 + 0.5 across
                // and -7 + 0.5 down: for a centre at (22, 22) the dot sits at (29.5, 15.5).
                EXPECT_EQ(circles[circles.size() - 2].center, corner);
                EXPECT_EQ(circles.back().fill, light.danger);
                // The focus ring: 1.5 points inside the rect shrunk by 0.75, in accent.
                bool ring = false;
                for (const auto& rs : only<shape::RectShape>(shapes)) {
                    // Exact comparison works because the expected rect comes from the same
                    // shrink() call. Half of the 1.5 stroke is 0.75, so a stroke centred on this
                    // rect reaches just to the button's edge and is not cut off there.
                    ring = ring || (rs.rect == r.rect.shrink(0.75f) && rs.stroke.width == 1.5f && rs.stroke.color == light.accent);
                }
                EXPECT_TRUE(ring);
            });
        });
    }
}

// --- Button metrics ---------------------------------------------------------------

TEST(ButtonMetrics, Table) {
    struct Case {
        const char* name;
        // An icon or a dot takes its own size plus a gap, so a 16 point icon reserves 16 + 6.5 =
        // 22.5 and a 14 point one 20.5. An icon with no label beside it has no gap and reserves
        // just 16. A shortcut reserves its width + 12.
        ButtonParts parts;
        // Matters only in the rows that ask for full width: 300 gives a button 300 wide, and NaN
        // counts as no room, which leaves the min side of 28. The other rows pass 500 and come out
        // at their own width.
        float available;
        // In order: the room for dot, leading icon, trailing icon and shortcut, then left padding,
        // content width and total width. In the dot and shortcut row the content is 13 + 20.5 + 30
        // + 32 = 95.5. The side with the icon loses 2 points of padding but keeps at least 6, so 7
        // becomes 6 and not 5, the right side stays at 7, and the total is 95.5 + 6 + 7 = 108.5.
        ButtonMetrics expected;
    };
    // Fields: label, dot, leading, trailing, label width, shortcut, shortcut
    // width, icon size, padding, min width, fill width, min side. Medium is
    // padding 12, icon 16, height 28.
    const Case cases[] = {
        {"icon only is at least as wide as high", {false, false, true, false, 0, false, 0, 16, 4, 0, false, 28}, 500,
         {0, 16, 0, 0, 4, 16, 28}},
        {"icon only, medium", {false, false, true, false, 0, false, 0, 16, 12, 0, false, 28}, 500, {0, 16, 0, 0, 12, 16, 40}},
        {"label alone", {true, false, false, false, 40, false, 0, 16, 12, 0, false, 28}, 500, {0, 0, 0, 0, 12, 40, 64}},
        {"min width wins", {true, false, false, false, 40, false, 0, 16, 12, 120, false, 28}, 500, {0, 0, 0, 0, 12, 40, 120}},
        {"a NaN min width asks nothing", {true, false, false, false, 40, false, 0, 16, 12, NaN, false, 28}, 500,
         {0, 0, 0, 0, 12, 40, 64}},
        {"leading icon and label: reduced left", {true, false, true, false, 40, false, 0, 16, 12, 0, false, 28}, 500,
         {0, 22.5f, 0, 0, 10, 62.5f, 84.5f}},
        {"leading, label and trailing: both reduced", {true, false, true, true, 40, false, 0, 16, 12, 0, false, 28}, 500,
         {0, 22.5f, 22.5f, 0, 10, 85, 105}},
        {"label and trailing: reduced right", {true, false, false, true, 40, false, 0, 16, 12, 0, false, 28}, 500,
         {0, 0, 22.5f, 0, 12, 62.5f, 84.5f}},
        {"dot and shortcut, reduced at least 6", {true, true, true, false, 30, true, 20, 14, 7, 0, false, 24}, 500,
         {13, 20.5f, 0, 32, 6, 95.5f, 108.5f}},
        {"full width takes the room", {true, false, false, false, 40, false, 0, 16, 12, 0, true, 28}, 300,
         {0, 0, 0, 0, 12, 40, 300}},
        {"full width in no room", {true, false, false, false, 40, false, 0, 16, 12, 0, true, 28}, NaN, {0, 0, 0, 0, 12, 40, 28}},
    };
    // Equality without a tolerance is sound here, as the expected numbers are whole or half
    // points, which a float holds exactly.
    for (const Case& c : cases) EXPECT_EQ(button_metrics(c.available, c.parts), c.expected) << c.name;
}

// --- Kit button -------------------------------------------------------------------

TEST(KitButton, LayoutOfLabelAndIcons) {
    const Theme th = kit_test::still(light_theme());  // comfortable: Auto is Medium
    struct Case {
        const char* name;
        KitButton button;
        // The full width row expects 780, which is all the room the test ui offers.
        float width;  // 0: at least the height
        bool label_centred;
        float label_left_inset;  // when not centred: label x - rect left
        // A leading icon cuts the left padding from 12 to 10 while the right stays at 12. The
        // content therefore sits (10 - 12) / 2 = -1 point off the centre, also when a min width
        // adds spare room on both sides.
        float shift;             // when centred: label x - (centre - content / 2)
    };
    KitButton icon_only;
    icon_only.leading_icon = icons::Plus;
    KitButton wide;
    wide.label = "Go";
    wide.min_width = 120;
    KitButton full;
    full.label = "Go";
    full.full_width = true;
    full.trailing_icon = icons::ChevronDown;
    KitButton led;
    led.label = "Go";
    led.leading_icon = icons::Plus;
    led.min_width = 120;
    const Case cases[] = {
        {"icon only", icon_only, 0, true, 0, 0},
        {"min width, centred", wide, 120, true, 0, 0},
        {"full width with a trailing icon: start-aligned", full, 780, false, 12, 0},
        {"leading icon and label: shifted left", led, 120, true, 0, -1},
    };
    for (const Case& c : cases) {
        const Drawn d = settle(th, [&](Ui& ui) { return kit_button(ui, c.button); });
        const Rect r = d.response.rect;
        EXPECT_EQ(r.height(), 28.0f) << c.name;
        if (c.width > 0) {
            EXPECT_FLOAT_EQ(r.width(), c.width) << c.name;
        } else {
            EXPECT_GE(r.width(), 28.0f) << c.name;
        }
        const auto texts = only<shape::TextShape>(d.shapes);
        // Without a label there must be no text shape at all, and the measurements below, which
        // start from the label, do not apply.
        if (c.button.label.empty()) {
            EXPECT_TRUE(texts.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(texts.size(), 1u) << c.name;
        // Taken from the text as laid out, so the test does not depend on the font's metrics.
        const float label_w = texts[0].galley->rect.width();
        const bool leading = c.button.leading_icon != NO_ICON;
        // 22.5 is the 16 point icon of Medium plus its gap of 6.5, the same reserve as in the
        // metrics table.
        const float content = label_w + (leading ? 22.5f : 0.0f);
        const float label_x = texts[0].pos.x;
        if (c.label_centred) {
            // Where the content starts. With a leading icon the label begins one icon reserve
            // further right, which the next line adds.
            const float pen = r.center().x - content / 2 + c.shift;
            EXPECT_NEAR(label_x, pen + (leading ? 22.5f : 0.0f), 1e-3f) << c.name;
        } else {
            EXPECT_NEAR(label_x - r.left(), c.label_left_inset, 1e-3f) << c.name;
        }
        if (c.button.trailing_icon != NO_ICON) {
            // The trailing icon's square is centred 12 + 8 points in from the right.
            float left = 1e9f, right = -1e9f;
            // The one case with a trailing icon has no leading icon, so every icon path found
            // belongs to the trailing one.
            for (const auto& p : icon_paths(d.shapes)) {
                for (const Pos2 q : p.points) left = std::min(left, q.x), right = std::max(right, q.x);
            }
            // The bounds are those of the icon's points and not of its square, hence the tolerance
            // of half a point.
            EXPECT_NEAR(0.5f * (left + right), r.right() - 20.0f, 0.5f) << c.name;
        }
    }
}

TEST(KitButton, DisabledAndPressedLooks) {
    KitButton primary;
    primary.label = "Save";
    primary.variant = ButtonVariant::Primary;
    KitButton secondary = primary;
    secondary.variant = ButtonVariant::Secondary;
    // The button is copied into the lambda, so each drawing works on its own copy.
    const auto draw = [](const KitButton& b) { return [b](Ui& ui) { return kit_button(ui, b); }; };

    for (const Theme th : {kit_test::still(light_theme()), kit_test::still(dark_theme())}) {
        const char* name = th.dark ? "dark" : "light";
        // Disabled Primary: muted label, no shadow, no highlight, at the one disabled factor.
        const Drawn off = settle(th, draw(primary), INSIDE, true, false);
        ASSERT_EQ(only<shape::TextShape>(off.shapes).size(), 1u) << name;
        EXPECT_EQ(only<shape::TextShape>(off.shapes)[0].override_text_color, th.text_muted) << name;
        // Text carries its opacity in a field of its own and keeps its colour unchanged, whereas a
        // plate has the factor multiplied into its fill. That is why the plate below is compared
        // through faded() and the label is not.
        EXPECT_FLOAT_EQ(only<shape::TextShape>(off.shapes)[0].opacity, 0.45f) << name;
        EXPECT_EQ(shadows(off.shapes), 0u) << name;
        EXPECT_EQ(highlights(off.shapes), 0u) << name;
        ASSERT_EQ(fills(off.shapes).size(), 1u) << name;
        EXPECT_EQ(fills(off.shapes)[0].fill, faded(button_colors(th, ButtonVariant::Primary, false).fill, 0.45f)) << name;
        // Disabled Secondary keeps its label colour.
        const Drawn off2 = settle(th, draw(secondary), std::nullopt, false, false);
        EXPECT_EQ(only<shape::TextShape>(off2.shapes)[0].override_text_color, th.text) << name;
        // Held down: the hover fill shaded 8 % toward black (dark) or white (light), shadowed.
        const Drawn held = settle(th, draw(primary), INSIDE, true);
        ASSERT_FALSE(fills(held.shapes).empty()) << name;
        // Passing th.dark picks the direction of the shade, so one line covers both themes.
        EXPECT_EQ(fills(held.shapes)[0].fill, shade_color(button_colors(th, ButtonVariant::Primary, false).hover_fill, th.dark, 0.08f))
            << name;
        EXPECT_EQ(shadows(held.shapes), 1u) << name;
    }
}

TEST(KitButton, LongLabelClippedBeforeTheShortcut) {
    KitButton b;
    b.label = "A label much too long for the room it is given here";
    b.shortcut = "Ctrl+S";
    b.full_width = true;
    Frames f;
    // Keeps the clip rect along with each shape, since the cut of the label shows only there; the
    // label's text shape may well be wider.
    std::vector<toolkit::ClippedShape> texts;
    Rect rect;
    kit_test::draw_frame(f, kit_test::still(light_theme()), [&](Ui& ui) {
        ui.set_max_width(160);
        rect = kit_button(ui, b).rect;
        ui.ctx().read([&](const toolkit::ContextState& s) {
            for (const auto& layer : s.graphics.layers) {
                for (const auto& cs : layer.list.shapes) {
                    // Collected in paint order: the label comes first, the shortcut second.
                    if (std::holds_alternative<shape::TextShape>(cs.shape)) texts.push_back(cs);
                }
            }
        });
    });
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_FLOAT_EQ(rect.width(), 160.0f);
    const auto& shortcut = std::get<shape::TextShape>(texts[1].shape);
    // The shortcut is right-aligned and ends one padding of 12 inside the button.
    EXPECT_FLOAT_EQ(shortcut.pos.x + shortcut.galley->rect.width(), rect.right() - 12.0f);
    // The label is cut 12 points before the shortcut (its reserve is its width + 12).
    EXPECT_FLOAT_EQ(texts[0].clip_rect.right(), shortcut.pos.x - 12.0f);
}

TEST(KitButton, ActivationKeysAreSwallowed) {
    struct Case {
        const char* name;
        Key key;
        bool focused;
        bool clicked;
        // Whether code that runs after the button in the same frame still finds the press. In each
        // row either the button or the later code gets it, never both.
        bool seen_later;
    };
    const Case cases[] = {
        {"Enter on the focused button", Key::Enter, true, true, false},
        {"Space on the focused button", Key::Space, true, true, false},
        {"Enter with nothing focused", Key::Enter, false, false, true},
    };
    for (const Case& c : cases) {
        Frames f;
        bool clicked = false, seen = false;
        for (int i = 0; i < 3; ++i) {
            // Sent before the third frame, by which time the focus asked for in the first is in
            // place.
            if (i == 2) f.key(c.key);
            kit_test::draw_frame(f, light_theme(), [&](Ui& ui) {
                KitButton b;
                b.label = "OK";
                const Response r = kit_button(ui, b);
                if (i == 0 && c.focused) toolkit::request_focus(ui.ctx(), r.id);
                if (i < 2) return;
                clicked = r.clicked();
                // A dialog drawn later looks for its default key.
                seen = c.key == Key::Enter ? take_enter_press(ui.ctx()) : take_key_press(ui.ctx(), c.key);
            });
        }
        EXPECT_EQ(clicked, c.clicked) << c.name;
        EXPECT_EQ(seen, c.seen_later) << c.name;
    }
}

// --- Removable chip ---------------------------------------------------------------

TEST(RemovableChip, CrossRemovesAndChipClicks) {
    const Theme th = kit_test::still(light_theme());
    Chip chip;
    chip.label = "Reverb";
    chip.remove_label = "Remove";
    chip.removable = true;
    struct Case {
        const char* name;
        bool on_cross;
        bool removed, clicked;
    };
    for (const Case c : {Case{"cross", true, true, false}, Case{"body", false, false, true}}) {
        Frames f;
        ChipOutcome out;
        Rect rect;
        for (int i = 0; i < 3; ++i) {
            // The aim comes from the rect of the frame before, so a frame must have been drawn
            // first. The cross is hit 12 points in from the right edge, the body 8 points in from
            // the left.
            if (i == 2) f.click(c.on_cross ? Pos2{rect.right() - 12, rect.center().y} : Pos2{rect.left() + 8, rect.center().y});
            kit_test::draw_frame(f, th, [&](Ui& ui) {
                out = removable_chip(ui, chip);
                rect = out.response.rect;
            });
        }
        EXPECT_EQ(out.removed, c.removed) << c.name;
        // The two results exclude each other: a click on the cross must not count as a click on
        // the chip as well.
        EXPECT_EQ(out.response.clicked(), c.clicked) << c.name;
    }
}

TEST(RemovableChip, ReadOnlySelected) {
    const Theme th = kit_test::still(light_theme());
    Chip chip;
    chip.label = "Tag";
    chip.selected = true;
    chip.read_only = true;
    const Drawn rest = settle(th, [&](Ui& ui) { return removable_chip(ui, chip).response; });
    const Drawn over = settle(th, [&](Ui& ui) { return removable_chip(ui, chip).response; }, INSIDE, true);
    ASSERT_EQ(only<shape::TextShape>(rest.shapes).size(), 1u);
    EXPECT_EQ(only<shape::TextShape>(rest.shapes)[0].override_text_color, th.accent_strong);
    ASSERT_EQ(fills(rest.shapes).size(), 1u);
    EXPECT_EQ(fills(rest.shapes)[0].fill, mix_color(th.surface_raised, th.accent, 0.09f));
    // Hover and press leave the plate as it is, because a read-only chip does not answer the
    // pointer.
    EXPECT_EQ(fills(over.shapes)[0].fill, fills(rest.shapes)[0].fill);
    EXPECT_FALSE(over.response.clicked());
    EXPECT_EQ(rest.response.rect.height(), 28.0f);
}

// --- Compact wrappers -------------------------------------------------------------

TEST(CompactButtons, HoverButtonClickedAndSmallButton) {
    const Theme th = kit_test::still(light_theme());
    Frames f;
    // Starts at a value that cannot pass, as does `hidden`, so the checks also prove that the
    // frame ran and set both.
    std::size_t shapes_hidden = 99;
    bool hidden = true;
    kit_test::draw_frame(f, th, [&](Ui& ui) {
        const std::size_t before = painted(ui.ctx()).size();
        hidden = hover_button_clicked(ui, false, "Close");
        shapes_hidden = painted(ui.ctx()).size() - before;
    });
    EXPECT_FALSE(hidden);
    EXPECT_EQ(shapes_hidden, 0u);

    bool clicked = false;
    for (int i = 0; i < 3; ++i) {
        if (i == 2) f.click(INSIDE);
        // Overwritten in each frame, so what remains is the answer of the third, the one that got
        // the click.
        kit_test::draw_frame(f, th, [&](Ui& ui) { clicked = hover_button_clicked(ui, true, "Close"); });
    }
    EXPECT_TRUE(clicked);

    struct Case {
        Tone tone;
        // NaN and negative widths ask for nothing, and the button keeps the width of its label.
        float min_width;
        ButtonVariant variant;
        float width;  // 0: the label's own
    };
    for (const Case c : {Case{Tone::Danger, 100, ButtonVariant::DangerSoft, 100}, Case{Tone::Success, NaN, ButtonVariant::Secondary, 0},
                         Case{Tone::Neutral, -5, ButtonVariant::Secondary, 0}}) {
        const Drawn d = settle(th, [&](Ui& ui) { return small_button(ui, "Retry", c.tone, c.min_width); });
        EXPECT_EQ(d.response.rect.height(), 28.0f);
        if (c.width > 0) {
            EXPECT_FLOAT_EQ(d.response.rect.width(), c.width);
        } else {
            // The bound stays below the 100 of the first case, so a min width applied by mistake
            // would show.
            EXPECT_LT(d.response.rect.width(), 90.0f);
        }
        ASSERT_FALSE(fills(d.shapes).empty());
        // The plate colour is what reveals the variant chosen for the tone: Danger gets
        // DangerSoft, while Success and Neutral both get Secondary.
        EXPECT_EQ(fills(d.shapes)[0].fill, button_colors(th, c.variant, false).fill) << int(c.tone);
    }
}

}  // namespace buttons_test
