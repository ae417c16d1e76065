// Boxed content in child scopes, menu glue, the slider cap and the caption row.
#include "quorv_kit/scopes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "support/kit_frames.hpp"

namespace scopes_test {

using namespace quorv_kit;
using kit_test::only;
using kit_test::painted;
using toolkit::Pos2;
using toolkit::test::Frames;
namespace shape = toolkit::shape;

TEST(BoxedContent, ReleasedAfterTheCallEvenWhenItThrows) {
    Frames f;
    f.frame([&](const Context& ctx) {
        Ui ui = Ui::root(ctx);
        // The use count shows who still holds the capture: one for this variable, plus one for
        // each live copy inside a box.
        const auto held = std::make_shared<int>(7);
        struct Case {
            const char* name;
            bool call, throws;
        };
        for (const Case c : {Case{"called", true, false}, Case{"throws", true, true}, Case{"never called", false, false}}) {
            {
                BoxedContent<int> box = box_content([held, throws = c.throws](Ui&) -> int {
                    if (throws) throw std::runtime_error("content failed");
                    return *held + 1;
                });
                // Exactly two also shows that building the box left no extra copy of the callable
                // behind.
                EXPECT_EQ(held.use_count(), 2) << c.name;
                if (c.call) {
                    if (c.throws) {
                        EXPECT_THROW(box.call(ui), std::runtime_error) << c.name;
                    } else {
                        EXPECT_EQ(box.call(ui), 8) << c.name;
                    }
                    // The box is still in scope here, so the release comes from the call itself
                    // and not from the destructor. It must happen on the throwing path too, or the
                    // capture would live as long as the box.
                    EXPECT_TRUE(box.empty()) << c.name;
                    EXPECT_EQ(held.use_count(), 1) << c.name;
                }
            }
            // Past the inner block the box is destroyed; this is what releases the content that
            // was never called.
            EXPECT_EQ(held.use_count(), 1) << c.name;
        }
    });
}

TEST(ChildUiShow, ReturnsResultAndAdvancesParent) {
    Frames f;
    f.frame([&](const Context& ctx) {
        Ui ui = Ui::root(ctx);
        const float before = ui.cursor().y;
        // The content's return value travels out next to the child's response, here as a pair. The
        // salt fixes the child's id: the parent's id combined with "pair".
        const auto shown = show_in_child(ui, toolkit::UiBuilder{}.id_salt("pair"), [](Ui& child) {
            child.allocate_exact_size({50, 20}, toolkit::Sense::hover());
            return std::pair{true, false};
        });
        EXPECT_EQ(shown.result, std::pair(true, false));
        EXPECT_EQ(shown.response.rect.size(), toolkit::Vec2(50, 20));
        EXPECT_EQ(shown.response.id, ui.id().with("pair"));
        // At least 20, the height of the child's content, since the parent may add its own spacing
        // after the child.
        EXPECT_GE(ui.cursor().y, before + 20);
        const auto flag = show_in_child(ui, {}, [](Ui&) { return true; });
        EXPECT_TRUE(flag.result);
    });
}

TEST(MenuGlue, KeyboardOpenedSubmenuStaysOpen) {
    // A submenu row activated from the keyboard: open, and the frame's own
    // click handling does not close it.
    Frames f;
    const Id popup = Id::from_text("submenu");
    // The first two frames only lay the row out; the third one activates it.
    for (int i = 0; i < 3; ++i) {
        f.frame([&](const Context& ctx) {
            Ui ui = Ui::root(ctx);
            Response r = ui.allocate_exact_size({80, 20}, toolkit::Sense::click_only()).second;
            // Set on the response directly, so the row counts as clicked although the pointer is
            // elsewhere.
            if (i == 2) r.fake_primary_click = true;  // as Enter on the focused row gives it
            menu_item_response(ctx, r, popup, toolkit::PopupCloseBehavior::CloseOnClick).show(ctx, [](Ui& m) {
                toolkit::label(m, "Row");
            });
        });
        // Queued after the second frame, the click arrives in the third, the same one that opens
        // the submenu. Being outside the popup it would normally close it, and the popup has to
        // survive that.
        if (i == 1) f.click({300, 300});  // a click elsewhere in the frame of the activation
    }
    EXPECT_TRUE(toolkit::is_popup_open(f.ctx, popup));
    // An untouched item keeps the open popup open.
    f.frame([&](const Context& ctx) {
        // A default response carries no click, and the popup's content is not shown in this frame;
        // neither may be read as a request to close.
        menu_item_response(ctx, Response{}, popup, toolkit::PopupCloseBehavior::CloseOnClick);
    });
    EXPECT_TRUE(toolkit::is_popup_open(f.ctx, popup));
}

TEST(MenuGlue, OpenLookupAndAncestors) {
    Frames f;
    const Id menu = Id::from_text("menu"), sub = Id::from_text("sub");
    // The starting values are the opposite of the expected ones, so a lookup that never runs fails
    // the test.
    bool open_inside = false, open_outside = true;
    f.frame([&](const Context& ctx) {
        menu_state_for_ancestors(ctx, menu);
        // Records sub as the open submenu of menu; the lookup later asks for sub alone and has to
        // find the menu by itself.
        menu_state_for_open(ctx, menu, sub);
        toolkit::Area(menu).kind(toolkit::UiKind::Menu).show(ctx, [&](Ui& m) {
            // Asked from a nested layout, so the lookup must climb through the parents to the area
            // of kind Menu.
            m.vertical([&](Ui& inner) { open_inside = menu_state_lookup(inner, sub); });
        });
        // The root has no menu above it, so the same question gets no for an answer.
        open_outside = menu_state_lookup(Ui::root(ctx), sub);
    });
    EXPECT_TRUE(open_inside);
    EXPECT_FALSE(open_outside);
    // Two passes later nobody marked them shown: the lookup drops the stale submenu.
    f.frame([](const Context&) {});
    // The area is drawn again but neither marking call is repeated, so the only thing that has
    // changed for the lookup is the age of the record.
    f.frame([&](const Context& ctx) {
        toolkit::Area(menu).kind(toolkit::UiKind::Menu).show(ctx, [&](Ui& m) { open_inside = menu_state_lookup(m, sub); });
    });
    EXPECT_FALSE(open_inside);
}

TEST(SliderCap, KeptInsideTheTrack) {
    const Theme th = light_theme();
    struct Case {
        float value_x;
        float center_x;
    };
    const Rect track = Rect::from_min_max({100, 50}, {300, 54});
    // The cap is 18 wide, so its centre stays at least 9 from either end of the track from 100 to
    // 300, within 109 to 291. 40 and 100 both end at 109, 350 at 291, and 200 is left where it is.
    for (const Case c : {Case{100, 109}, Case{40, 109}, Case{200, 200}, Case{350, 291}}) {
        Frames f;
        std::vector<toolkit::Shape> shapes;
        f.frame([&](const Context& ctx) {
            paint_slider_cap(toolkit::layer_painter(ctx, toolkit::LayerId::background()), th, track, 52, c.value_x, Response{});
            shapes = painted(ctx);
        });
        const auto rects = only<shape::RectShape>(shapes);
        // Checked with ASSERT because the next lines index into the list; the shadow comes first
        // and the cap second.
        ASSERT_GE(rects.size(), 3u);
        const Rect cap = rects[1].rect;  // after the shadow
        EXPECT_FLOAT_EQ(cap.center().x, c.center_x) << c.value_x;
        EXPECT_EQ(cap.size(), toolkit::Vec2(18, 17));
        EXPECT_EQ(rects[1].fill, th.surface_raised);
        // The centre indicator is the last line, on the cap's centre.
        const auto lines = only<shape::LineSegment>(shapes);
        ASSERT_FALSE(lines.empty());
        // The indicator must follow the clamped centre and not the raw value, or it would leave
        // the cap at the ends of the track.
        EXPECT_FLOAT_EQ(lines.back().points[0].x, c.center_x);
        EXPECT_EQ(lines.back().stroke.width, 1.8f);
    }
}

TEST(Rows, CaptionAndLabelRows) {
    const Theme th = light_theme();
    struct Case {
        const char* name;
        CaptionRow row;
        std::size_t texts, lines;
    };
    CaptionRow full;
    full.eyebrow = "Step two";
    full.description = "What happens next.";
    full.title = "Title";
    full.icon = icons::Info;
    full.divider = true;
    CaptionRow bare;
    bare.title = "Title";
    // The full row gives three texts, eyebrow, title and description, and one line, the divider.
    // The icon adds to neither count.
    for (const Case& c : {Case{"title only", bare, 1, 0}, Case{"everything", full, 3, 1}}) {
        Frames f;
        std::vector<toolkit::Shape> shapes;
        kit_test::draw_frame(f, th, [&](Ui& ui) {
            caption_row(ui, c.row);
            shapes = painted(ui.ctx());
        });
        const auto texts = only<shape::TextShape>(shapes);
        EXPECT_EQ(texts.size(), c.texts) << c.name;
        EXPECT_EQ(only<shape::LineSegment>(shapes).size(), c.lines) << c.name;
        // Only the full row has an eyebrow. It is painted first and in capitals, though it was set
        // as "Step two".
        if (c.row.eyebrow) {
            EXPECT_EQ(texts[0].galley->text, "STEP TWO");
        }
    }

    // A label row: 26 points high under compact density, then its divider.
    Theme compact = th;
    compact.comfortable = false;
    Frames f;
    float top = 0;
    std::vector<toolkit::Shape> shapes;
    kit_test::draw_frame(f, compact, [&](Ui& ui) {
        // Taken before the row is added, as the row moves the cursor down.
        top = ui.cursor().y;
        label_value_row(ui, "Sample rate", "48000 Hz", compact.text_muted, true);
        shapes = painted(ui.ctx());
    });
    EXPECT_EQ(only<shape::TextShape>(shapes).size(), 2u);
    ASSERT_EQ(only<shape::LineSegment>(shapes).size(), 1u);
    const float line_y = only<shape::LineSegment>(shapes)[0].points[0].y;
    // The divider lies below the 26 points of the row but less than 10 further down. The range
    // leaves room for spacing without fixing its exact size.
    EXPECT_GT(line_y, top + 26.0f);
    EXPECT_LT(line_y, top + 26.0f + 10.0f);
    // The divider uses the border colour at 75 percent.
    EXPECT_EQ(only<shape::LineSegment>(shapes)[0].stroke.color, compact.border.linear_multiply(0.75f));
}

}  // namespace scopes_test
