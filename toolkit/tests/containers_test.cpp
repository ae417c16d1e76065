/*
 * Draws small interfaces through the Frames helper and checks where areas, panels, frames and
 * simple widgets end up, which layer lies under a point, and what counts as clicked or hovered.
 * Each test hands a callback to a frame; the callback stores responses and rectangles in captured
 * variables, and the checks read them afterwards. Layer order and remembered sizes stay in the
 * context between frames, so a later frame builds on the earlier ones. Expected positions follow
 * from a screen of 800 by 600.
 */
#include "toolkit/area.hpp"
#include "toolkit/containers.hpp"
#include "toolkit/widgets.hpp"

#include <gtest/gtest.h>

#include "test_support/ui_frames.hpp"

namespace containers_test {

using namespace toolkit;
using test::Frames;

namespace {
Rect r(float x, float y, float w, float h) { return Rect::from_min_size({x, y}, {w, h}); }
}  // namespace

TEST(Area, AnchoredAreaIsSizedInvisiblyFirstThenPlacedAndRemembered) {
    Frames f;
    // Gets one entry per pass, so its length tells how many passes a frame took. The first frame
    // needs two because the size is not known yet; the second needs one because it is remembered.
    std::vector<std::pair<int, bool>> passes;  // pass index, sizing
    auto ui_fn = [&](const Context& ctx) {
        Area(Id::from_text("dialog")).anchor(ALIGN_CENTER_CENTER, {0, 10}).show(ctx, [&](Ui& ui) {
            passes.emplace_back(ctx.current_pass_index(), ui.is_sizing_pass());
            ui.allocate_space({200, 100});
        });
    };
    f.frame(ui_fn);
    EXPECT_EQ(passes, (std::vector<std::pair<int, bool>>{{0, true}, {1, false}}));
    ASSERT_EQ(f.last.discard_reasons.size(), 1u);
    // The screen centre is (400, 300), the anchor offset makes it (400, 310), and taking off half
    // of 200 by 100 gives (300, 260).
    EXPECT_EQ(area_rect(f.ctx, Id::from_text("dialog")), r(300, 260, 200, 100));
    passes.clear();
    f.frame(ui_fn);
    EXPECT_EQ(passes.size(), 1u);

    // Fixed and default positions are kept inside the constraint rect.
    f.frame([](const Context& ctx) {
        Area(Id::from_text("far")).fixed_pos({780, 590}).default_size({50, 40}).show(ctx, [](Ui& ui) { ui.allocate_space({50, 40}); });
    });
    f.frame([](const Context& ctx) {
        Area(Id::from_text("far")).fixed_pos({780, 590}).show(ctx, [](Ui& ui) { ui.allocate_space({50, 40}); });
    });
    // Placed as asked, the area would end at (830, 630). It is pushed back to end at the screen
    // edge: 800 - 50 = 750 and 600 - 40 = 560.
    EXPECT_EQ(area_rect(f.ctx, Id::from_text("far")), r(750, 560, 50, 40));
}

TEST(Area, LayerUnderPointerMoveToTopAndModalLayers) {
    Frames f;
    Response back_button, front_button;
    bool a_is_top = false, b_is_top = false;
    bool modal = false;
    auto ui_fn = [&](const Context& ctx) {
        Ui root = Ui::root(ctx);
        const Response bg = root.interact(r(0, 0, 800, 600), Id::from_text("bg"), Sense::click_only());
        (void)bg;
        // Area a covers 100 to 200 on both axes and b covers 150 to 250. So (175, 175) lies in
        // both, (120, 120) only in a and (220, 220) only in b, which the clicks and layer queries
        // below rely on.
        Area(Id::from_text("a")).fixed_pos({100, 100}).show(ctx, [&](Ui& ui) {
            back_button = ui.interact(r(100, 100, 100, 100), Id::from_text("a-btn"), Sense::click_only());
            ui.allocate_space({100, 100});
            if (modal) a_is_top = claim_modal_layer(ctx, ui.layer_id());
        });
        Area(Id::from_text("b")).fixed_pos({150, 150}).show(ctx, [&](Ui& ui) {
            front_button = ui.interact(r(150, 150, 100, 100), Id::from_text("b-btn"), Sense::click_only());
            ui.allocate_space({100, 100});
            if (modal) b_is_top = claim_modal_layer(ctx, ui.layer_id());
        });
    };
    f.frame(ui_fn);
    f.frame(ui_fn);
    const LayerId a{Order::Middle, Id::from_text("a")};
    const LayerId b{Order::Middle, Id::from_text("b")};
    EXPECT_EQ(layer_id_at(f.ctx, {175, 175}), b);  // shown later: on top
    EXPECT_EQ(layer_id_at(f.ctx, {120, 120}), a);
    EXPECT_EQ(layer_id_at(f.ctx, {700, 500}), LayerId::background());
    f.click({175, 175});
    f.frame(ui_fn);
    EXPECT_TRUE(front_button.clicked());
    EXPECT_FALSE(back_button.clicked());

    // The callback still shows a before b, so a can stay on top only if the context keeps the
    // raised order and does not rebuild it from the order of the show calls.
    move_to_top(f.ctx, a);
    f.frame(ui_fn);
    EXPECT_EQ(layer_id_at(f.ctx, {175, 175}), a);
    EXPECT_EQ(top_layer_id(f.ctx, Order::Middle), a);
    f.click({175, 175});
    f.frame(ui_fn);
    EXPECT_TRUE(back_button.clicked());
    EXPECT_FALSE(front_button.clicked());

    // Two modal layers: only the top-most one is told so, and what lies below it is blocked.
    modal = true;
    // In each pass b makes its claim after a, yet a wins because it was moved to the top above: a
    // later claim from a lower layer does not take the modal role over.
    f.frame(ui_fn);
    f.frame(ui_fn);
    EXPECT_TRUE(a_is_top);
    EXPECT_FALSE(b_is_top);
    EXPECT_EQ(top_modal_layer(f.ctx), a);
    f.click({220, 220});  // only b is there, but b lies under the modal a
    f.frame(ui_fn);
    EXPECT_FALSE(front_button.clicked());
}

TEST(Containers, PanelsTakeScreenEdgesAndFramesKeepTheirMargins) {
    Frames f;
    Rect top_used, bottom_rect, left_rect, central_room, frame_content;
    f.frame([&](const Context& ctx) {
        // Each panel cuts its strip from the room the earlier ones left, so the order of these
        // calls shapes the result: left starts under top and stops above bottom, and the central
        // panel comes last to take the remainder.
        Panel::top(Id::from_text("top")).show(ctx, [&](Ui& ui) { top_used = ui.allocate_space({100, 20}); });
        bottom_rect = Panel::bottom(Id::from_text("bottom")).exact_height(40).show(ctx, [](Ui& ui) { ui.allocate_space({10, 5}); }).response.rect;
        left_rect = Panel::left(Id::from_text("left")).exact_width(120).show(ctx, [](Ui&) {}).response.rect;
        CentralPanel{}.frame(Frame::none()).show(ctx, [&](Ui& ui) {
            central_room = ui.max_rect();
            Frame frame;
            frame.inner_margin = Margin::same(5);
            frame.outer_margin = Margin::symmetric(3, 0);
            frame.fill = Color32::WHITE;
            const Response fr = frame.show(ui, [&](Ui& inner) { frame_content = inner.allocate_space({50, 20}); }).response;
            EXPECT_EQ(fr.rect, frame_content.expand(5));
        });
    });
    // Top panel: content plus its frame's margins (8, 2).
    EXPECT_EQ(top_used, r(8, 2, 100, 20));
    EXPECT_EQ(bottom_rect, r(0, 560, 800, 40));
    // The top panel is 20 of content plus margins of 2 above and below, 24 in all; from there to
    // the bottom panel at 560 leaves 536.
    EXPECT_EQ(left_rect, r(0, 24, 120, 536));
    EXPECT_EQ(central_room, Rect::from_min_max({120, 24}, {800, 560}));
    // Across, 120 for the left panel, 3 of outer and 5 of inner margin make 128. Down, 24 for the
    // top panel and 5 of inner margin make 29.
    EXPECT_EQ(frame_content, r(128, 29, 50, 20));
}

TEST(Widgets, TooltipWaitsForTheDelayAndLabelsSeparatorsSpinnersAllocate) {
    Frames f;
    Response button;
    Rect label_rect, sep_rect, spin_rect;
    auto ui_fn = [&](const Context& ctx) {
        Ui ui = Ui::root(ctx);
        button = on_hover_text(ui, ui.interact(r(10, 10, 50, 20), Id::from_text("tip-btn"), Sense::click_only()), "Help");
        // The button was placed by an absolute rectangle, which does not move the layout cursor,
        // so this space alone puts the label at 40.
        ui.add_space(40);
        label_rect = label(ui, RichText("Hello").with_size(20)).rect;
        sep_rect = separator(ui).rect;
        spin_rect = spinner(ui, 14).rect;
    };
    const Id tip = Id::from_text("tip-btn").with("tooltip");
    f.move({20, 20});
    f.frame(ui_fn);
    // The pointer has rested for 0.2 here and rests 0.3 longer in the next frame; the tooltip must
    // be absent after the first and present after the second.
    f.frame(ui_fn, 0.2);
    EXPECT_TRUE(button.hovered);
    EXPECT_EQ(button.hover_text, "Help");
    EXPECT_FALSE(area_state(f.ctx, tip));
    EXPECT_LE(f.last.repaint_delay, 0.3);  // wakes when the delay is over (the spinner asks sooner)
    f.frame(ui_fn, 0.3);
    EXPECT_TRUE(area_state(f.ctx, tip));
    EXPECT_EQ(top_layer_id(f.ctx, Order::Tooltip), (LayerId{Order::Tooltip, tip}));

    EXPECT_EQ(label_rect.top(), 40);
    EXPECT_EQ(sep_rect.width(), 800);
    EXPECT_EQ(sep_rect.height(), 6);
    EXPECT_EQ(spin_rect.size(), (Vec2{14, 14}));
    EXPECT_EQ(f.last.repaint_delay, 0.0);  // the spinner keeps frames coming
}

TEST(Containers, PanelFramesSpanTheirRoomNotJustTheContents) {
    // Each panel paints its fill over its whole room; the contents use a corner.
    struct Case {
        const char* name;
        Rect painted;
    };
    const Case cases[] = {
        {"left", r(0, 0, 120, 600)},
        {"top", r(0, 0, 800, 30)},
        {"central", r(0, 0, 800, 600)},
    };
    for (const Case& c : cases) {
        Frames f;
        Frame fill;
        fill.fill = Color32::WHITE;
        const FullOutput& out = f.frame([&](const Context& ctx) {
            const auto corner = [](Ui& ui) { ui.allocate_space({10, 10}); };
            if (std::string_view(c.name) == "left") Panel::left(Id::from_text("p")).exact_width(120).frame(fill).show(ctx, corner);
            if (std::string_view(c.name) == "top") Panel::top(Id::from_text("p")).exact_height(30).frame(fill).show(ctx, corner);
            if (std::string_view(c.name) == "central") CentralPanel{}.frame(fill).show(ctx, corner);
        });
        Rect bounds = Rect::nothing();
        for (const ClippedPrimitive& p : out.primitives) {
            for (const Vertex& v : std::get<Mesh>(p.primitive).vertices) bounds = bounds.union_with(Rect::from_min_size(v.pos, {0, 0}));
        }
        // The fill may miss its room by about half a unit, while one that shrank to the 10 by 10
        // contents would be far off at the opposite corner.
        EXPECT_NEAR(bounds.min.x, c.painted.min.x, 0.51f) << c.name;
        EXPECT_NEAR(bounds.min.y, c.painted.min.y, 0.51f) << c.name;
        EXPECT_NEAR(bounds.max.x, c.painted.max.x, 0.51f) << c.name;
        EXPECT_NEAR(bounds.max.y, c.painted.max.y, 0.51f) << c.name;
    }
}

TEST(Containers, WidgetsInsidePanelsAndFramesAreHoveredThroughTheirHoverRects) {
    // The panel and the frame register their hover rects after their contents;
    // the button inside must still be the hovered one, and they are hovered too.
    Frames f;
    Response button, frame, panel, below;
    bool overlay = false;
    const auto ui_fn = [&](const Context& ctx) {
        panel = CentralPanel{}.show(ctx, [&](Ui& ui) {
            frame = Frame::group(*ui.style()).show(ui, [&](Ui& in) {
                button = in.allocate_exact_size({80, 20}, Sense::click_only()).second;
            }).response;
            below = ui.allocate_exact_size({80, 20}, Sense::click_only()).second;
        }).response;
        if (overlay) {
            // A hover-only area on a higher layer covers everything beneath it.
            Area(Id::from_text("cover")).order(Order::Foreground).fixed_pos({0, 0}).show(ctx, [](Ui& ui) {
                ui.allocate_exact_size({400, 400}, Sense::hover());
            });
        }
    };
    f.frame(ui_fn);
    // A frame has to run before this, since drawing is what gives the button its rectangle.
    f.move(button.rect.center());
    f.frame(ui_fn);
    f.frame(ui_fn);
    EXPECT_TRUE(button.hovered);
    EXPECT_TRUE(frame.hovered);
    EXPECT_TRUE(panel.hovered);
    EXPECT_FALSE(below.hovered);

    overlay = true;
    for (int i = 0; i < 3; ++i) f.frame(ui_fn);
    EXPECT_FALSE(button.hovered);
    EXPECT_FALSE(frame.hovered);
    EXPECT_FALSE(panel.hovered);
}

}  // namespace containers_test
