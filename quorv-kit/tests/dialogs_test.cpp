/*
 * Checks modals and sheets as whole windows: their sizes, painting, closing, footer measuring,
 * scrolling, startup and motion. Most tests put a scene object into DialogFrames, which keeps one
 * context across frames; input queued between frames is answered by the next one, and the scene
 * keeps the outcome to compare. A dialog has to be drawn before its size and footer height are
 * known, so tests settle for a few frames before they aim at the card or count on its layout. The
 * last test follows decisions made in a pass that is thrown away.
 */
#include "quorv_kit/dialogs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "quorv_kit/animation.hpp"
#include "quorv_kit/dialog_content.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/state.hpp"
#include "support/kit_frames.hpp"
#include "toolkit/area.hpp"
#include "toolkit/popup.hpp"
#include "toolkit/scroll_area.hpp"

namespace dialogs_test {

using namespace quorv_kit;
using kit_test::only;
using kit_test::painted;
using toolkit::Color32;
using toolkit::Pos2;
using toolkit::Vec2;
using toolkit::test::Frames;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// As a repaint delay, infinity means that no further frame is asked for.
constexpr double INF = std::numeric_limits<double>::infinity();

// The id goes through modal_id, not Id::from_text as for a sheet, so records of a modal have to be
// looked up from `options.id` and not from the bare text.
ModalOptions modal_options(std::string_view id_text = "test-modal") {
    ModalOptions o;
    o.id = modal_id(id_text);
    o.title = "Tuner";
    o.subtitle = "Instrument pitch tracking";
    o.close_label = "Close";
    o.width = 360;
    o.icon = icons::TuningFork;
    o.tone = Tone::Info;
    return o;
}

SheetOptions sheet_options(std::string_view id_text = "test-sheet") {
    SheetOptions o;
    o.id = Id::from_text(id_text);
    o.close_label = "Close";
    o.width = 472;
    return o;
}

// Frames of an 800 x 600 window under a theme (reduced motion unless asked),
// the fonts loaded, drawing whatever `draw` shows.
struct DialogFrames {
    Frames f;
    // Reduced motion by default, so rectangles can be compared without waiting. The animation test
    // replaces this before its first frame.
    Theme theme = kit_test::still(light_theme());
    template <class F>
    const toolkit::FullOutput& frame(F&& draw, double dt = 1.0 / 60.0) {
        if (f.ctx.frame_nr() == 0) (void)f.ctx.set_fonts(toolkit::FontDefinitions::system_default());
        return f.frame([&](const Context& ctx) {
            install_theme(theme, ctx);
            draw(ctx);
        }, dt);
    }
    template <class F>
    void settle(F&& draw, int frames = 3) {
        // The footer tests show a measure being stored in one frame for use in the next; three
        // frames let such values come to rest.
        for (int i = 0; i < frames; ++i) frame(draw);
    }
};

// A modal (or sheet) shown each frame with a body of `rows` lines; its outcome kept.
struct ModalScene {
    // Passed by reference as the draw callback, so `out` holds the latest outcome and `closes`
    // adds up over the run. The total shows a close that happened in any earlier frame, which
    // `out` alone would have lost.
    ModalOptions options = modal_options();
    int rows = 3;
    ModalOutcome out;
    int closes = 0;
    void operator()(const Context& ctx) {
        out = show_modal(options, ctx, [&](Ui& body) {
            // Without spacing the body is exactly 20 points per row: 40 rows make 800, 2 rows make
            // 40. The scroll test relies on these sums.
            body.set_item_spacing({0, 0});
            for (int i = 0; i < rows; ++i) body.allocate_exact_size({100, 20}, toolkit::Sense::hover());
        });
        closes += out.closed;
    }
};

// Draws a body of a set height, with a footer only if `footer_height` holds a value. Changing the
// fields between frames changes the next one.
struct SheetScene {
    SheetOptions options = sheet_options();
    float body_height = 60.0f;
    std::optional<float> footer_height;  // none: no footer
    SheetOutcome<void> out;
    void operator()(const Context& ctx) {
        const auto body = [&](Ui& ui) { ui.allocate_exact_size({100, body_height}, toolkit::Sense::hover()); };
        // A sheet without a footer goes through the overload without a footer callback, which is a
        // different layout from a footer of no height.
        if (footer_height) {
            out = show_sheet(options, ctx, body, [&](Ui& ui) { ui.allocate_exact_size({80, *footer_height}, toolkit::Sense::hover()); });
        } else {
            out = show_sheet(options, ctx, body);
        }
    }
};

// Reads what the toolkit's scroll area stored under its id: the visible rectangle and the full
// content size. Empty if no such area has stored a state, so the tests assert a value before using
// it.
std::optional<toolkit::ScrollState> scroll_state(const Context& ctx, Id id) {
    return ctx.data([&](const toolkit::IdTypeMap& d) { return d.get_temp<toolkit::ScrollState>(id); });
}

}  // namespace

// --- Sizes -------------------------------------------------------------------------

TEST(DialogSize, ModalAndSheetWidthsWithinTheirRooms) {
    struct Case {
        const char* name;
        bool sheet;
        float room_width;  // the safe rect's (modal) or the screen's (sheet)
        float request;
        float width;
    };
    // The room wins over the minimum: a modal in 150 points gets 150, not 180. Sheets lose 24
    // points a side on a wide screen, 1000 - 48 = 952, and 4 % a side on a narrow one, 150 - 2 x 6
    // = 138, which is below their minimum of 200.
    const Case cases[] = {
        {"modal: never wider than the safe rect", false, 150, 360, 150},
        {"modal: at least 180 where it fits", false, 1000, 120, 180},
        {"modal: the request in between", false, 1000, 450, 450},
        {"modal: not a number is the whole width", false, 1000, NaN, 1000},
        {"sheet: 472 on a 1000-point screen", true, 1000, 472, 472},
        {"sheet: at least 200", true, 1000, 150, 200},
        {"sheet: at most the 952 left inside the insets", true, 1000, 2000, 952},
        {"sheet: a narrow screen keeps 4 % each side", true, 150, 472, 138},
    };
    for (const Case& c : cases) {
        // For a modal this is already the safe rectangle, so no further inset is taken off; for a
        // sheet it is the whole screen and the insets are.
        const Rect room = Rect::from_min_size({0, 0}, {c.room_width, 700});
        float width = 0.0f;
        if (c.sheet) {
            SheetOptions o = sheet_options();
            o.width = c.request;
            width = sheet_size(room, o).width;
        } else {
            ModalOptions o = modal_options();
            o.width = c.request;
            width = modal_size(room, o).width;
        }
        EXPECT_FLOAT_EQ(width, c.width) << c.name;
    }
    // Heights: the request within the room, at least 120 (modal) or 140 (sheet).
    ModalOptions m = modal_options();
    m.max_height = 50;
    EXPECT_EQ(modal_size(Rect::from_min_size({0, 0}, {800, 600}), m).max_height, 120);
    // Not a number counts as no limit, so the full 600 of the room remains.
    m.max_height = NaN;
    EXPECT_EQ(modal_size(Rect::from_min_size({0, 0}, {800, 600}), m).max_height, 600);
    SheetOptions s = sheet_options();
    s.max_height = 50;
    EXPECT_EQ(sheet_size(Rect::from_min_size({0, 0}, {800, 600}), s).max_height, 140);
    // With no request the sheet gets the screen less 24 points above and below, 552.
    s.max_height.reset();
    EXPECT_EQ(sheet_size(Rect::from_min_size({0, 0}, {800, 600}), s).max_height, 600 - 48);
}

TEST(DialogSize, SafeRectInsetsAndItsSmallestSize) {
    // Insets are 12 and 8 points, but no more than a tenth of the side: 60 x 50 loses 6 and 5. The
    // result is at least 32 a side, so 20 x 10 starts at (2, 1) and ends at (34, 33), beyond the
    // window.
    EXPECT_EQ(modal_safe_rect(Rect::from_min_size({0, 0}, {1000, 800})), Rect::from_min_max({12, 8}, {988, 792}));
    EXPECT_EQ(modal_safe_rect(Rect::from_min_size({0, 0}, {60, 50})), Rect::from_min_max({6, 5}, {54, 45}));
    EXPECT_EQ(modal_safe_rect(Rect::from_min_size({0, 0}, {20, 10})), Rect::from_min_max({2, 1}, {34, 33}));
}

// --- Painters ----------------------------------------------------------------------

TEST(DialogPainters, VeilShadowAndOutlineStrengths) {
    Frames f;
    const Rect r = Rect::from_min_size({10, 10}, {200, 100});
    f.frame([&](const Context& ctx) {
        const toolkit::Painter p = toolkit::layer_painter(ctx, toolkit::LayerId::background());
        // Three veils that must leave no shape at all: a strength of 0.002, a rectangle 2 points
        // wide, and a strength that is not a number.
        paint_veil(p, r, 0, false, 0.002f);
        paint_veil(p, Rect::from_min_size({0, 0}, {2, 50}), 0, true, 1.0f);
        paint_veil(p, r, 0, false, NaN);
        EXPECT_TRUE(painted(ctx).empty()) << "too weak, too thin or not a number: nothing";
        paint_veil(p, r, 0, false, 1.0f);
        paint_veil(p, r, 0, true, 7.0f);  // clamped to 1
        // Shapes come in painting order, so the light veil is first and the dark one second.
        // Strength 7 gives the same dark alpha, 128, as strength 1 would.
        const auto rects = only<toolkit::shape::RectShape>(painted(ctx));
        ASSERT_EQ(rects.size(), 2u);
        EXPECT_EQ(rects[0].fill, Color32::from_srgba_unmultiplied(15, 20, 30, 52));
        EXPECT_EQ(rects[1].fill, Color32::from_srgba_unmultiplied(8, 10, 14, 128));
    });

    EXPECT_TRUE(std::holds_alternative<toolkit::shape::Noop>(dialog_shadow(r, 12, false, 0.01f)));
    struct ShadowCase {
        bool dark;
        float strength;
        float dy;
        std::uint8_t alpha;
        float blur;
    };
    // Offsets round((10 | 8) x (0.5 + s / 2)), alphas round((96 | 24) x s).
    for (const ShadowCase& c : {ShadowCase{true, 1.0f, 10, 96, 28}, ShadowCase{false, 1.0f, 8, 24, 24},
                                ShadowCase{false, 0.5f, 6, 12, 24}, ShadowCase{true, 0.25f, 6, 24, 28}}) {
        // Light at 0.5: 8 x 0.75 = 6 down, alpha 24 x 0.5 = 12. Dark at 0.25: 10 x 0.625 = 6.25,
        // rounded to 6, alpha 24. The blur depends on the theme alone, 28 dark and 24 light.
        const toolkit::Shape shape = dialog_shadow(r, 12, c.dark, c.strength);
        const auto* s = std::get_if<toolkit::shape::RectShape>(&shape);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->rect, r.translate({0, c.dy})) << c.strength;
        EXPECT_EQ(s->fill, Color32::from_black_alpha(c.alpha)) << c.strength;
        EXPECT_EQ(s->blur_width, c.blur) << c.strength;
    }

    f.frame([&](const Context& ctx) {
        const toolkit::Painter p = toolkit::layer_painter(ctx, toolkit::LayerId::background());
        dialog_outline(p, r, 12, light_theme(), 0.01f);
        EXPECT_TRUE(painted(ctx).empty());
        dialog_outline(p, r, 12, light_theme(), 0.5f);
        const auto light = only<toolkit::shape::RectShape>(painted(ctx));
        ASSERT_EQ(light.size(), 1u);
        EXPECT_EQ(light[0].stroke.color, Color32::from_srgba_unmultiplied(15, 23, 42, 12));
        EXPECT_TRUE(only<toolkit::shape::LineSegment>(painted(ctx)).empty()) << "the highlight is dark-only";
        dialog_outline(p, r, 12, dark_theme(), 1.0f);
        const auto lines = only<toolkit::shape::LineSegment>(painted(ctx));
        // The highlight runs one point below the top edge, y = 11, and leaves out the rounded
        // corners: from 10 + 12 = 22 to 210 - 12 = 198.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].points[0], (Pos2{22, 11}));
        EXPECT_EQ(lines[0].points[1], (Pos2{198, 11}));
        EXPECT_EQ(lines[0].stroke.color, Color32::from_white_alpha(16));
    });
}

// --- Clicks outside ----------------------------------------------------------------

TEST(ClickOutside, EdgesAreInsideAndAClickWithoutAPositionIsOutside) {
    Frames f;
    const Rect r = Rect::from_min_max({100, 100}, {300, 200});
    struct Case {
        const char* name;
        bool click;
        bool keyboard;
        std::optional<Pos2> at;
        bool outside;
    };
    // The edge itself belongs to the card: x = 300 is inside and 300.5 outside. A click whose
    // position is missing or not a number cannot be placed inside, so it counts as outside;
    // without a click the position does not matter.
    const Case cases[] = {
        {"inside", true, false, Pos2{150, 150}, false},
        {"on the right edge", true, false, Pos2{300, 150}, false},
        {"on the top-left corner", true, false, Pos2{100, 100}, false},
        {"just beyond the edge", true, false, Pos2{300.5f, 150}, true},
        {"a keyboard click outside", false, true, Pos2{10, 10}, true},
        {"no click", false, false, Pos2{10, 10}, false},
        {"no position anywhere", true, false, std::nullopt, true},
        {"a position that is not a number", true, false, Pos2{NaN, 10}, true},
    };
    f.frame([&](const Context& ctx) {
        for (const Case& c : cases) {
            // The response is filled in by hand, so pointer and keyboard clicks can be tried apart
            // and without any layout.
            toolkit::Response resp;
            resp.clicked_by[std::size_t(toolkit::PointerButton::Primary)] = c.click;
            resp.fake_primary_click = c.keyboard;
            resp.interact_pointer_pos = c.at;
            EXPECT_EQ(click_outside(ctx, resp, r), c.outside) << c.name;
        }
        toolkit::Response secondary;
        secondary.clicked_by[std::size_t(toolkit::PointerButton::Secondary)] = true;
        EXPECT_FALSE(click_outside(ctx, secondary, r)) << "only the primary button counts";
    });
}

// --- Modal ------------------------------------------------------------------------

TEST(Modal, ScrimClicksDismissOnlyWhenPressAndReleaseAreOnTheScrim) {
    DialogFrames d;
    ModalScene modal;
    d.frame(modal);
    // The card is 360 wide in the middle of 800 points, from 220 to 580, so x = 20 lies on the
    // scrim.
    const Pos2 outside{20, 300};
    {
        // The very first frame ignores clicks: the layer has no size yet.
        DialogFrames first;
        ModalScene m;
        first.f.click(outside);
        first.frame(m);
        EXPECT_FALSE(m.out.closed);
        // A second frame, in case the ignored click were merely held back and closed the modal
        // late.
        first.frame(m);
        EXPECT_EQ(m.closes, 0);
    }
    {
        // Escape on the very first frame closes (in the pass that sizes the card).
        DialogFrames first;
        ModalScene m;
        first.f.key(toolkit::Key::Escape);
        first.frame(m);
        EXPECT_EQ(m.closes, 1);
    }
    d.settle(modal);
    const Pos2 inside = modal.out.rect.center();
    // Guards the drag below: with an empty rectangle the press would not be in the card at all.
    ASSERT_TRUE(modal.out.rect.contains(inside));

    // Pressed in the card, released on the scrim: a drag out, it stays.
    d.f.move(inside);
    // Where the press began decides. Without that rule, selecting text in the card and letting go
    // outside it would dismiss the modal.
    d.f.press(inside);
    d.frame(modal);
    d.f.move(outside);
    d.f.release(outside);
    d.frame(modal);
    // One more frame, so that a close arriving late would be counted as well.
    d.frame(modal);
    EXPECT_EQ(modal.closes, 0);

    // Pressed and released on the scrim: closed, on that frame only.
    d.f.move(outside);
    // A frame with the pointer resting on the scrim, so that the press starts there and not at the
    // end of the drag.
    d.frame(modal);
    d.f.press(outside);
    d.frame(modal);
    // The press only arms the scrim; the release closes.
    EXPECT_FALSE(modal.out.closed);
    d.f.release(outside);
    d.frame(modal);
    EXPECT_TRUE(modal.out.closed);
    d.frame(modal);
    EXPECT_FALSE(modal.out.closed) << "never latched";
    EXPECT_EQ(modal.closes, 1);

    // A press on a layer above the scrim does not arm it.
    const auto with_layer_above = [&](const Context& ctx) {
        // The small area is drawn at Tooltip order over the corner from (0, 0) to (60, 60). The
        // press at (30, 30) lands on it, although the scrim lies there too, so the later release
        // on the scrim must not close.
        modal(ctx);
        toolkit::Area(Id::from_text("above")).order(toolkit::Order::Tooltip).fixed_pos({0, 0}).show(ctx, [](Ui& ui) {
            ui.allocate_exact_size({60, 60}, toolkit::Sense::click_only());
        });
    };
    d.settle(with_layer_above);
    d.f.move({30, 30});
    d.frame(with_layer_above);
    d.f.press({30, 30});
    d.frame(with_layer_above);
    d.f.move(outside);
    d.f.release(outside);
    d.frame(with_layer_above);
    // Still the one close from before.
    EXPECT_EQ(modal.closes, 1);
}

TEST(Modal, EscapeOnlyForTheTopMostWithoutAPopup) {
    DialogFrames d;
    ModalScene lower;
    ModalScene upper;
    upper.options = modal_options("upper-modal");
    bool escape_left = false;
    const auto both = [&](const Context& ctx) {
        // Drawing order makes the stack: `upper` comes second and lies on top.
        lower(ctx);
        upper(ctx);
        // Asked after both modals have run, so it tells whether one of them took the key out of
        // the input.
        escape_left = escape_pressed(ctx);
    };
    d.settle(both);
    d.f.key(toolkit::Key::Escape);
    d.frame(both);
    EXPECT_FALSE(lower.out.closed) << "not the top-most";
    EXPECT_TRUE(upper.out.closed);
    EXPECT_FALSE(escape_left) << "consumed by the modal that took it";

    // With a popup open, Escape is left alone (the popup takes it).
    const Id popup = Id::from_text("a-popup");
    const auto with_popup = [&](const Context& ctx) {
        upper(ctx);
        escape_left = escape_pressed(ctx);
    };
    d.settle(with_popup);
    // Opened between frames, so the popup is already open when the modal looks at Escape.
    toolkit::open_popup(d.f.ctx, popup);
    d.f.key(toolkit::Key::Escape);
    d.frame(with_popup);
    EXPECT_FALSE(upper.out.closed);
    // The key has to remain in the input; a modal that took it and stayed open would keep the
    // popup from closing.
    EXPECT_TRUE(escape_left);
}

TEST(Modal, FooterHeightIsMeasuredWithAFloorOf54) {
    DialogFrames d;
    ModalOptions o = modal_options();
    float footer_content = 6.0f;  // a 30-point footer frame: 6 + 12 + 12
    // `footer_content` is read by reference, so each assignment below resizes the footer in the
    // next frame.
    const auto draw = [&](const Context& ctx) {
        show_modal(o, ctx, [](Ui& body) { body.allocate_exact_size({100, 40}, toolkit::Sense::hover()); },
                   [&](Ui& foot) { foot.allocate_exact_size({100, footer_content}, toolkit::Sense::hover()); });
    };
    const Id footer_id = o.id.with("footer-height");
    d.settle(draw);
    // Falls back to the constant because a measure equal to it need not have been stored.
    EXPECT_EQ(read_footer_height(d.f.ctx, footer_id).value_or(MODAL_FOOTER_HEIGHT), 54.0f);
    footer_content = 60.0f;
    d.frame(draw);
    // 60 + 12 + 12 = 84, and the stored height is 1 more.
    EXPECT_EQ(read_footer_height(d.f.ctx, footer_id), 85.0f);
    footer_content = 60.4f;  // moves the measure by 0.4: kept
    const auto& out = d.frame(draw);
    EXPECT_EQ(read_footer_height(d.f.ctx, footer_id), 85.0f);
    // A change under the threshold asks for no repaint either; otherwise tiny differences in
    // layout could keep the window redrawing.
    EXPECT_EQ(out.repaint_delay, INF);
    footer_content = 6.0f;
    d.frame(draw);
    EXPECT_EQ(read_footer_height(d.f.ctx, footer_id), 54.0f) << "a 30-point footer stores 54";
}

TEST(Modal, BodyScrollsWithinItsBudgetAndTheCardIsCentred) {
    DialogFrames d;
    ModalScene modal;
    modal.options.max_height = 300;
    modal.options.subtitle.reset();
    // 40 rows of 20 points are 800, far above the limit of 300, so the body must scroll.
    modal.rows = 40;
    d.settle(modal);
    const Rect card = modal.out.rect;
    EXPECT_FLOAT_EQ(card.width(), 360.0f);
    EXPECT_LE(card.height(), 300.0f);
    EXPECT_GE(card.height(), 296.0f) << "a long body fills the height limit";
    EXPECT_NEAR(card.center().x, 400.0f, 0.5f);
    EXPECT_NEAR(card.center().y, 300.0f, 0.5f);
    const auto body = scroll_state(d.f.ctx, modal.options.id.with("modal-body"));
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(body->content_size.y, 800.0f);
    // The viewport stays under 221 points, since the header and margins share the 300 with it.
    EXPECT_LT(body->inner_rect.height(), 300.0f - 36.0f - 3.0f - 40.0f);

    // A short body takes its own height.
    modal.rows = 2;
    d.settle(modal);
    EXPECT_EQ(scroll_state(d.f.ctx, modal.options.id.with("modal-body"))->inner_rect.height(), 40.0f);
}

// --- Sheet ------------------------------------------------------------------------

TEST(Sheet, FooterHeightIsMeasuredWithAFloorOf58) {
    DialogFrames d;
    SheetScene sheet;
    // 20 points of content make a frame of 46, below the floor, so 58 counts.
    sheet.footer_height = 20.0f;
    const Id footer_id = sheet.options.id.with("dk-footer-h");
    d.settle(sheet);
    EXPECT_EQ(read_footer_height(d.f.ctx, footer_id).value_or(SHEET_FOOTER_HEIGHT), 58.0f);
    sheet.footer_height = 44.0f;  // a frame of 70
    const auto& out = d.frame(sheet);
    // The new height takes effect with the next frame, so one is requested at once.
    EXPECT_EQ(out.repaint_delay, 0.0);
    EXPECT_EQ(read_footer_height(d.f.ctx, footer_id), 71.0f);
    sheet.footer_height = 44.4f;
    d.frame(sheet);
    // The measure moved by 0.4, which is not enough to replace 71.
    EXPECT_EQ(read_footer_height(d.f.ctx, footer_id), 71.0f);
    sheet.footer_height = 20.0f;
    d.frame(sheet);
    EXPECT_EQ(read_footer_height(d.f.ctx, footer_id), 58.0f);
}

TEST(Sheet, BodyBudgetFromTheHeightLimit) {
    struct Case {
        const char* name;
        float max_height;
        bool title;
        std::optional<float> footer;
        float body;  // budget, for a body much taller
    };
    // No title: margins 22 and 20, so M = H - 46; with a footer 16 and F = 58.
    const Case cases[] = {
        {"untitled, no footer", 300, false, std::nullopt, 300 - 22 - 20 - 4},
        {"untitled, footer", 300, false, 10.0f, 300 - 22 - 16 - 58 - 4},
        {"the smallest budget is 40, and the body scrolls within it", 140, false, 10.0f, 40},
    };
    for (const Case& c : cases) {
        DialogFrames d;
        SheetScene sheet;
        sheet.options.max_height = c.max_height;
        sheet.options.has_title_row = c.title;
        sheet.footer_height = c.footer;
        // Taller than each budget, so the viewport shows the budget and not the content.
        sheet.body_height = 2000;
        d.settle(sheet);
        const auto body = scroll_state(d.f.ctx, sheet.options.id.with("dk-body-scroll"));
        ASSERT_TRUE(body.has_value()) << c.name;
        // The sums come to 254, 200 and 40. A footer of 10 points counts as the floor of 58, hence
        // 140 - 22 - 16 - 58 - 4 = 40 in the last case.
        EXPECT_EQ(body->inner_rect.height(), c.body) << c.name;
    }
    // A short body takes its own height.
    DialogFrames d;
    SheetScene sheet;
    d.settle(sheet);
    EXPECT_EQ(scroll_state(d.f.ctx, sheet.options.id.with("dk-body-scroll"))->inner_rect.height(), 60.0f);
    // Top margin 22, body 60, bottom margin 20: the sheet shrinks to 102 points.
    EXPECT_FLOAT_EQ(sheet.out.rect.height(), 22.0f + 60.0f + 20.0f);
}

TEST(Sheet, OutsideClicksCloseOnlyTheTopSheetWithoutAPopup) {
    DialogFrames d;
    SheetScene sheet;
    d.f.click({10, 10});
    d.frame(sheet);
    EXPECT_FALSE(sheet.out.closed) << "the first frame has no size to test against";
    d.settle(sheet);
    const Rect panel = sheet.out.rect;

    // On the edge is inside.
    d.f.click({panel.max.x, panel.center().y});
    d.frame(sheet);
    EXPECT_FALSE(sheet.out.closed);
    d.f.click({10, 10});
    d.frame(sheet);
    EXPECT_TRUE(sheet.out.closed);
    d.frame(sheet);
    EXPECT_FALSE(sheet.out.closed);

    // Not the top layer: another sheet above it.
    SheetScene upper;
    upper.options = sheet_options("upper-sheet");
    // The upper sheet ignores the click by its own setting, so the check is about the lower one
    // alone: it must not close from under another sheet.
    upper.options.close_on_outside_click = false;
    const auto both = [&](const Context& ctx) {
        sheet(ctx);
        upper(ctx);
    };
    d.settle(both);
    d.f.click({10, 10});
    d.frame(both);
    EXPECT_FALSE(sheet.out.closed);

    // A popup open.
    d.settle(sheet);
    toolkit::open_popup(d.f.ctx, Id::from_text("a-popup"));
    d.f.click({10, 10});
    d.frame(sheet);
    EXPECT_FALSE(sheet.out.closed);
}

TEST(Sheet, CloseButtonInTheCornerOrInTheTitleRow) {
    for (const bool titled : {false, true}) {
        DialogFrames d;
        SheetScene sheet;
        sheet.options.has_title_row = titled;
        // Title, icon and tone are set in both rounds; `has_title_row` decides where the button
        // goes.
        sheet.options.title = "Delete voice?";
        sheet.options.icon = icons::Trash;
        sheet.options.tone = Tone::Danger;
        d.settle(sheet);
        const Rect p = sheet.out.rect;
        // The untitled corner square is 10 points inside the top-right corner;
        // the title row's button sits inside its 16-point margins.
        const Pos2 button = titled ? Pos2{p.max.x - 30, p.min.y + 30} : Pos2{p.max.x - 25, p.min.y + 25};
        // The pointer rests on the button for a frame before the click, so the button is already
        // hovered when it is pressed.
        d.f.move(button);
        d.frame(sheet);
        d.f.click(button);
        d.frame(sheet);
        EXPECT_TRUE(sheet.out.closed) << (titled ? "titled" : "untitled");
    }
}

TEST(Dialogs, StartupDiscardsExactlyOnePassWithItsReason) {
    for (const bool startup : {true, false}) {
        DialogFrames d;
        SheetScene sheet;
        sheet.options.startup = startup;
        const auto& out = d.frame(sheet);
        // The count becomes a bool, so `said` means at least one such reason.
        const bool said = std::count(out.discard_reasons.begin(), out.discard_reasons.end(),
                                     std::string("measure quorv_kit::dialogs sheet before presenting workspace"));
        EXPECT_EQ(said, startup);
        // Holds in both rounds: the sizing pass is thrown away with or without `startup`, which
        // changes just the reason given.
        EXPECT_EQ(d.f.ctx.cumulative_pass_nr(), 2u) << "one pass thrown away";
        d.frame(sheet);
        EXPECT_EQ(d.f.ctx.cumulative_pass_nr(), 3u) << "none after the first frame";
    }
    DialogFrames d;
    ModalScene modal;
    modal.options.startup = true;
    const auto& out = d.frame(modal);
    // A modal gives a reason of its own, with a different text, and gives it exactly once.
    EXPECT_EQ(std::count(out.discard_reasons.begin(), out.discard_reasons.end(),
                         std::string("measure startup dialog before presenting the workspace")),
              1);
    EXPECT_EQ(d.f.ctx.cumulative_pass_nr(), 2u);
}

TEST(Sheet, ReducedMotionSettlesWithoutRepaintsWithinThreeFrames) {
    DialogFrames d;
    SheetScene sheet;
    d.frame(sheet);
    d.frame(sheet);
    const Rect second = sheet.out.rect;
    const auto& third = d.frame(sheet);
    // The third frame asks for nothing more and has the rectangle of the second, so the size was
    // final by then.
    EXPECT_EQ(third.repaint_delay, INF);
    EXPECT_EQ(sheet.out.rect, second);
    EXPECT_NEAR(sheet.out.rect.center().y, 300.0f, 0.5f) << "at its resting place, no offset";
}

TEST(Sheet, AnimatedEntranceRisesIntoPlaceAndShakesSideways) {
    DialogFrames d;
    // Motion switched on; from here the time step of each frame matters.
    d.theme = light_theme();
    SheetScene sheet;
    sheet.options.shake_id = sheet.options.id;
    d.frame(sheet);
    // 0.05 s in, well before the end of the 0.23 s rise, so the sheet still sits below its place.
    // The 0.4 s step after it goes past the end.
    d.frame(sheet, 0.05);
    const float early = sheet.out.rect.center().y;
    d.frame(sheet, 0.4);
    d.frame(sheet, 0.1);
    EXPECT_GT(early, sheet.out.rect.center().y + 1.0f) << "lower while it rises";
    const float rest_x = sheet.out.rect.center().x;
    // Started between frames under the id given as `shake_id`; the sheet picks it up when next
    // drawn, and 0.05 s later it stands to one side.
    start_shake(d.f.ctx, sheet.options.id);
    d.frame(sheet, 0.05);
    EXPECT_GT(std::fabs(sheet.out.rect.center().x - rest_x), 1.0f);
}

// --- Decisions across discarded passes ------------------------------------------

TEST(DecisionCarryOver, AChoiceInADiscardedPassIsDeliveredOnceAndNeverLater) {
    DialogFrames d;
    SheetScene sheet;
    // Makes the first frame run two passes, the first of them thrown away.
    sheet.options.startup = true;
    const Id dialog = sheet.options.id;
    std::vector<std::uint8_t> delivered;
    const auto draw = [&](const Context& ctx) {
        // The sheet comes first: its request to discard the pass has to be made before
        // will_discard() is asked.
        sheet(ctx);
        // The button is "pressed" in the first (sizing) pass of the frame.
        const std::uint8_t made = ctx.current_pass_index() == 0 && ctx.will_discard() ? 1 : 0;
        // In the discarded pass the choice 1 goes in and 0 comes out; the second pass puts in 0
        // and gets the 1. Delivered at once, it would have been lost with the pass.
        delivered.push_back(decision_state(ctx, dialog, made));
    };
    d.frame(draw);
    EXPECT_EQ(delivered, (std::vector<std::uint8_t>{0, 1}));
    delivered.clear();
    d.frame(draw);
    EXPECT_EQ(delivered, (std::vector<std::uint8_t>{0}));

    // Made in a discarded pass after which the dialog is gone: a later showing never sees it.
    DialogFrames e;
    bool pass_done = false;
    const auto vanish = [&](const Context& ctx) {
        // The repeated pass returns here without asking, so the held choice finds nobody to take
        // it.
        if (pass_done) return;
        pass_done = true;
        ctx.request_discard("test");
        // The 2 is held back because this pass is to be discarded.
        EXPECT_EQ(typed_confirm_state(ctx, dialog, 2), 0);
    };
    e.frame(vanish);
    // Starts at 9, so that the 0 must come from the call.
    std::uint8_t later = 9;
    e.frame([&](const Context& ctx) { later = typed_confirm_state(ctx, dialog, 0); });
    EXPECT_EQ(later, 0);
    // The kinds keep apart.
    e.frame([&](const Context& ctx) {
        // The first pass stores 5 through the app variant; the pass that is kept asks through
        // decision_state, which must not see it.
        ctx.request_discard("test");
        if (ctx.will_discard()) decision_state_app(ctx, dialog, 5);
        else later = decision_state(ctx, dialog, 0);
    });
    EXPECT_EQ(later, 0);
}

}  // namespace dialogs_test
