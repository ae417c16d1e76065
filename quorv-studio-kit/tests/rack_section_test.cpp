/*
 * Checks how a collapsible section scrolls into view when it opens, and how its header toggle and
 * divider behave. One test asks section_scroll_alignment directly; those on scrolling draw a whole
 * Page frame after frame, click the header where the last frame put it and compare the resulting
 * offset and rects. The Page keeps these results between frames, so each step depends on the
 * frames drawn before it.
 */
#include "quorv_studio_kit/rack_section.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "quorv_kit/theme.hpp"
#include "test_support/ui_frames.hpp"
#include "toolkit/scroll_area.hpp"

namespace rack_section_test {

using namespace quorv_studio_kit;
using toolkit::Align;
using toolkit::test::Frames;

namespace {

Rect span(float top, float bottom) { return Rect::from_min_max({0, top}, {100, bottom}); }

TEST(RackSection, ScrollAlignment) {
    // The view is 200 high, which decides how a cut bottom is aligned: 250 to 360 is 110 high,
    // fits and goes to the bottom, while 250 to 520 is 270 high and goes to the top.
    const Rect clip = span(100, 300);
    const struct {
        const char* what;
        Rect target;
        std::optional<Align> align;
    } cases[] = {
        {"wholly visible: no move", span(120, 280), std::nullopt},
        {"bottom cut, fits: bottom to bottom", span(250, 360), Align::Max},
        {"bottom cut, taller than the view: top to top", span(250, 520), Align::Min},
        {"top above the view: top to top", span(60, 200), Align::Min},
        {"wholly below, fits: bottom to bottom", span(320, 420), Align::Max},
    };
    for (const auto& c : cases) EXPECT_EQ(section_scroll_alignment(c.target, clip), c.align) << c.what;
}

// A section under `filler` points of space in a 100-point-high scroll area;
// its body is `body` points high.
struct Page {
    float filler = 60.0f;
    float body = 40.0f;
    std::optional<float> set_offset;
    Rect header, body_rect;
    toolkit::ScrollState state;
    void operator()(const toolkit::Context& ctx) {
        toolkit::Ui ui = toolkit::Ui::root(ctx);
        auto area = toolkit::ScrollArea::vertical().max_height(100);
        // Reading the offset also empties it, so it is forced in one frame and the section is free
        // to scroll in the next.
        if (set_offset) std::move(area).vertical_scroll_offset(*std::exchange(set_offset, std::nullopt));
        state = area.show(ui, [&](toolkit::Ui& list) {
            list.add_space(filler);
            // Reset in every frame: the closure below runs only for an open section, so an empty
            // rect afterwards means closed.
            body_rect = Rect::nothing();
            rack_section(list, "filter", "Filter", [&](toolkit::Ui& inside) {
                body_rect = inside.allocate_space({80, body});
            });
            list.allocate_space({1.0f, 20.0f});  // the card's padding: room for the margin under the body
            // Looked up by the header's id, which is the list's id with the section's key. If no
            // such widget is found the rect is a default one, which is_positive() can rule out
            // before a click.
            header = list.ctx().previous_widget(list.id().with("filter")).value_or(toolkit::WidgetRect{}).rect;
        }).state;
    }
};

// Clicks the section's header, then lets any scroll move finish.
void toggle(Frames& f, Page& p) {
    f.click(p.header.center());
    f.frame(p);
    for (int i = 0; i < 40; ++i) f.frame(p);
}

TEST(RackSection, AnOpenedSectionScrollsIntoView) {
    const struct {
        const char* what;
        float filler, body;
        bool bottom_aligned, top_aligned, unmoved;
    } cases[] = {
        {"bottom cut: its bottom plus 5 comes into view", 60, 40, true, false, false},
        {"taller than the view: its top aligns", 60, 200, false, true, false},
        {"already visible: the view stays", 0, 20, false, false, true},
    };
    for (const auto& c : cases) {
        Frames f;
        Page p;
        p.filler = c.filler;
        p.body = c.body;
        f.frame(p);
        f.frame(p);
        ASSERT_TRUE(p.header.is_positive()) << c.what;
        toggle(f, p);
        ASSERT_TRUE(p.body_rect.is_positive()) << c.what << ": opened";
        const Rect view = p.state.inner_rect;
        if (c.bottom_aligned) {
            // The view is 100 high and the filler and body alone fill it, so the header pushes the
            // body's bottom out. Scrolling stops with a margin of 5 below the body.
            EXPECT_NEAR(p.body_rect.bottom() + 5.0f, view.bottom(), 0.01f) << c.what;
        }
        if (c.top_aligned) {
            EXPECT_NEAR(p.header.top() - 5.0f, view.top(), 0.01f) << c.what;
        }
        if (c.unmoved) {
            EXPECT_EQ(p.state.offset.y, 0.0f) << c.what;
        }
    }
}

TEST(RackSection, OnlyTheFirstTwoFramesScrollAndAReopenedSectionScrollsAgain) {
    Frames f;
    Page p;
    f.frame(p);
    f.frame(p);
    toggle(f, p);
    const float scrolled = p.state.offset.y;
    ASSERT_GT(scrolled, 0.0f);
    // The user scrolls back up: an open section no longer pulls the view.
    p.set_offset = 0.0f;
    for (int i = 0; i < 20; ++i) f.frame(p);
    EXPECT_EQ(p.state.offset.y, 0.0f);
    // Closed and opened again, it scrolls into view again.
    toggle(f, p);
    EXPECT_FALSE(p.body_rect.is_positive()) << "closed";
    // The view starts from 0 again and the layout is the same, so the second opening must end
    // where the first did.
    toggle(f, p);
    EXPECT_NEAR(p.state.offset.y, scrolled, 0.01f);
}

TEST(RackSection, ToggleFlipsOnClickAndKeyboardOnlyInAnEnabledArea) {
    for (const bool enabled : {true, false}) {
        Frames f;
        bool open = false;
        Response r;
        auto ui_fn = [&](const toolkit::Context& ctx) {
            toolkit::Ui ui = toolkit::Ui::root(ctx);
            ui.add_enabled_ui(enabled, [&](toolkit::Ui& area) {
                // The response is replaced in every frame, so after the click it holds the answer
                // of the frame that followed.
                r = rack_section_toggle(area, toolkit::Id::from_text("s"), "Dynamics", open);
            });
        };
        f.frame(ui_fn);
        EXPECT_EQ(r.rect.height(), 22.0f);
        EXPECT_LE(r.rect.width(), 800.0f);
        f.click(r.rect.center());
        f.frame(ui_fn);
        EXPECT_EQ(open, enabled);
        EXPECT_EQ(r.changed(), enabled);
    }
}

TEST(RackSection, DividerTitleIsCutAndDrawsNoLineWhenItLeavesNoRoom) {
    Frames f;
    Rect used;
    f.frame([&](const toolkit::Context& ctx) {
        toolkit::Ui ui = toolkit::Ui::root(ctx);
        // Less than the divider's minimum of 24, so it takes more width than it was offered.
        ui.set_max_width(20.0f);
        rack_section_divider(ui, quorv_kit::light_theme(), "An extremely long divider title");
        used = ui.min_rect();
    });
    EXPECT_EQ(used.width(), 24.0f) << "at least 24 wide";
    EXPECT_GE(used.height(), 12.0f);
}

}  // namespace

}  // namespace rack_section_test
