// The toast stack: card widths, placement by anchor, the measuring pass and
// the events the cards report.
#include "quorv_kit/toast_stack.hpp"

#include <gtest/gtest.h>

#include "support/kit_frames.hpp"
#include "toolkit/accessibility.hpp"
#include "toolkit/area.hpp"

namespace toast_stack_test {

using namespace quorv_kit;
using toolkit::Rect;
using toolkit::test::Frames;

// The expected widths follow min(requested, max(window - 32, 160)). A window 300 wide leaves 300 -
// 32 = 268 for a card that asks for 328, while a request of 200 in a window of 1180 is kept as it
// is.
TEST(ToastStack, CardWidth) {
    struct Case {
        float requested, window, width;
    };
    const Case cases[] = {
        {328, 150, 160},  // max(150 - 32, 160): the cards stick out
        {328, 1180, 328},
        {328, 300, 268},
        {200, 1180, 200},
    };
    for (const Case& c : cases) EXPECT_EQ(toast_card_width(c.requested, c.window), c.width) << c.window;
}

namespace {

// Only the second toast has an action label, and only the third ends in false, so "Lower gain" can
// come from index 1 alone and two dismiss crosses are expected for three cards. Tone(9) takes a
// byte past the named tones through the drawing code.
std::vector<Toast> three_toasts() {
    std::vector<Toast> t(3);
    t[0] = {"Saved", "Preset stored.", std::nullopt, 11, Tone::Success, true};
    t[1] = {"Clipping", "The input peaks above 0 dBFS.", std::string("Lower gain"), 12, Tone::Warning, true};
    t[2] = {"Device lost", "The interface was unplugged.", std::nullopt, 13, Tone(9), false};
    return t;
}

// Keeps the context, the stack and the toasts alive across frames, because the second frame places
// the stack with the size that the first one measured.
struct StackFixture {
    Frames f;
    ToastStack stack;
    std::vector<Toast> toasts = three_toasts();
    std::vector<ToastEvent> events;
    std::vector<std::string> discards;

    StackFixture() {
        stack.dismiss_label = "Dismiss";
        // The id has to stay the same from frame to frame: rect() and the empty-list test look up
        // the stack's area by it.
        stack.id = toolkit::Id::from_text("toasts");
    }
    void frame() {
        // Fonts are set once, while the frame number is still 0, so later calls draw with the
        // fonts already in the context.
        if (f.ctx.frame_nr() == 0) (void)f.ctx.set_fonts(toolkit::FontDefinitions::system_default());
        f.frame([&](const toolkit::Context& ctx) {
            install_theme(light_theme(), ctx);
            // Overwritten by each frame, so a test has to read the events straight after the frame
            // that handles its click.
            events = show_toast_stack(stack, ctx, toasts);
        });
        discards = f.last.discard_reasons;
    }
    // Without a stored area this is Rect::nothing(), so a placement check fails on its numbers
    // instead of reading an empty optional.
    Rect rect() const { return toolkit::area_rect(f.ctx, stack.id).value_or(Rect::nothing()); }
};

}  // namespace

TEST(ToastStack, EmptyListDrawsNothing) {
    StackFixture s;
    s.toasts.clear();
    s.frame();
    EXPECT_TRUE(s.events.empty());
    // The area has to be absent, not merely empty: a stack without toasts leaves no state behind
    // under its id.
    EXPECT_FALSE(toolkit::area_state(s.f.ctx, s.stack.id).has_value());
    EXPECT_TRUE(s.f.last.primitives.empty());
}

TEST(ToastStack, MeasuredOnceThenShownAtItsPlace) {
    StackFixture s;
    s.frame();
    // The stack cannot be placed before its height is known, so the first frame asks to be
    // discarded. The reason is compared as literal text and changes together with the stack's own
    // string.
    EXPECT_NE(std::find(s.discards.begin(), s.discards.end(), "measure quorv_kit::ToastStack before presenting"),
              s.discards.end());
    s.frame();
    EXPECT_TRUE(s.discards.empty());
    const Rect r = s.rect();
    EXPECT_EQ(r.width(), 328);
    // Bottom right: 16 from the right edge, 40 up from the bottom.
    EXPECT_EQ(r.max.x, 800 - 16);
    EXPECT_EQ(r.max.y, 600 - 40);
    // The exact height depends on the font, so only a lower bound is checked: more than 120 for
    // three cards.
    EXPECT_GT(r.height(), 3 * 40);
}

TEST(ToastStack, PlacementByAnchor) {
    struct Case {
        const char* name;
        ToastAnchor anchor;
        float window_width;
        std::optional<float> offset;
        float left, top_or_bottom;  // left edge; top for the top anchor, else bottom
    };
    // For a card 328 wide in a window of 800, top right gives a left edge of 800 - 328 - 16 = 456
    // and bottom centre gives 400 - 164 = 236. In the narrow window the card is 160 wide, and 150
    // - 160 - 16 = -26 is raised to 8.
    const Case cases[] = {
        {"top right", ToastAnchor::TopRight, 800, std::nullopt, 800 - 328 - 16, 54},
        // Narrower than the card plus 24: the left edge stays 8 inside.
        {"top right, narrow", ToastAnchor::TopRight, 150, std::nullopt, 8, 54},
        {"top right, own offset", ToastAnchor::TopRight, 800, 70.0f, 800 - 328 - 16, 70},
        {"bottom centre", ToastAnchor::BottomCenter, 800, std::nullopt, 400 - 164, 600 - 40},
        {"bottom right, own offset", ToastAnchor::BottomRight, 800, 10.0f, 800 - 16 - 328, 600 - 10},
    };
    for (const Case& c : cases) {
        StackFixture s;
        s.f.screen = Rect::from_min_size({0, 0}, {c.window_width, 600});
        s.stack.anchor = c.anchor;
        // The flag and the value go together. Without them the anchor's own distance applies, 54
        // from the top or 40 from the bottom.
        if (c.offset) {
            s.stack.custom_offset = true;
            s.stack.offset = *c.offset;
        }
        s.frame();
        // The first frame measures and the second places, so the rect is read only after both.
        s.frame();
        const Rect r = s.rect();
        EXPECT_EQ(r.min.x, c.left) << c.name;
        // Only the edge that the anchor measures from is compared, since the opposite one moves
        // with the height of the cards.
        EXPECT_EQ(c.anchor == ToastAnchor::TopRight ? r.min.y : r.max.y, c.top_or_bottom) << c.name;
    }
}

TEST(ToastStack, EventsCarryKindAndIndex) {
    struct Case {
        const char* name;
        const char* label;  // of the button clicked
        std::vector<ToastEvent> events;
    };
    const Case cases[] = {
        {"action of the second", "Lower gain", {{ToastEventKind::Action, 1}}},
        {"nothing", nullptr, {}},
    };
    for (const Case& c : cases) {
        StackFixture s;
        // The accessibility nodes give the buttons' bounds by label, so the click needs no
        // knowledge of the card layout.
        toolkit::enable_accessibility(s.f.ctx, true);
        s.frame();
        s.frame();
        if (c.label) {
            const auto nodes = toolkit::accessibility_output(s.f.ctx).nodes;
            const auto it = std::find_if(nodes.begin(), nodes.end(), [&](const auto& n) { return n.second.label == c.label; });
            ASSERT_NE(it, nodes.end()) << c.name;
            s.f.click(it->second.bounds.center());
        }
        // The click is only queued above, and this frame handles it. The case without a label
        // draws the same frame, so an event raised by drawing alone would show up.
        s.frame();
        EXPECT_EQ(s.events, c.events) << c.name;
    }
}

TEST(ToastStack, DismissCrossesReportTheirToast) {
    StackFixture s;
    toolkit::enable_accessibility(s.f.ctx, true);
    s.frame();
    s.frame();
    std::vector<Rect> crosses;
    for (const auto& [id, n] : toolkit::accessibility_output(s.f.ctx).nodes) {
        if (n.label == "Dismiss") crosses.push_back(n.bounds);
    }
    // The third toast is not dismissible.
    ASSERT_EQ(crosses.size(), 2u);
    // The order of the nodes says nothing about their place on screen. Sorted by top edge,
    // crosses[1] belongs to the second toast.
    std::sort(crosses.begin(), crosses.end(), [](Rect a, Rect b) { return a.min.y < b.min.y; });
    s.f.click(crosses[1].center());
    s.frame();
    // The event carries the toast's index in the list, 1, and not the number 12 stored in the
    // toast.
    EXPECT_EQ(s.events, (std::vector<ToastEvent>{{ToastEventKind::Dismiss, 1}}));
}

}  // namespace toast_stack_test
