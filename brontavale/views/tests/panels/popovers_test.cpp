// The floating card across frames: placed as 180 high until it has measured
// itself, flipped above a low anchor, no wider than the safe rect, and closed
// by Escape or a press outside.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "brontavale/views/popovers.hpp"
#include "quorv_kit/dialogs.hpp"
#include "test_support/ui_frames.hpp"

namespace brontavale::popovers_test {
namespace {

using toolkit::Rect;

struct Shown {
    toolkit::test::Frames f;
    bool open = true;
    std::optional<Rect> rect;
    std::vector<Rect> passes;  // the card of every pass of the last frame
    Rect safe = Rect::nothing();

    explicit Shown(Rect screen) { f.screen = screen; }
    // One frame of an Add FX card whose content is 60 points high.
    void frame(const PopoverOptions& options) {
        passes.clear();
        f.frame([&](const toolkit::Context& ctx) {
            safe = quorv_kit::modal_safe_rect(ctx);
            rect = add_fx_popover(options, ctx, open, [](toolkit::Ui& ui) { ui.allocate_space({40.0f, 60.0f}); });
            if (rect) passes.push_back(*rect);
        });
    }
};

TEST(Popovers, FirstFrameAssumes180ThenUsesTheMeasuredHeight) {
    // 800 x 600: the safe rect is inset 12 and 8.
    Shown s(Rect::from_min_size({0, 0}, {800, 600}));
    PopoverOptions o;
    o.id = toolkit::Id::from_text("add-fx");
    o.anchor = Rect::from_min_max({100, 540}, {200, 564});  // 28 below, 532 above: flips up
    o.width = 302.0f;
    s.frame(o);
    ASSERT_FALSE(s.passes.empty());
    EXPECT_EQ(s.safe, Rect::from_min_max({12, 8}, {788, 592}));
    // The first pass knows no height yet; a pass the toolkit redoes has measured it.
    EXPECT_FLOAT_EQ(s.passes.front().min.y, 540.0f - 180.0f - 6.0f);
    EXPECT_FLOAT_EQ(s.passes.front().width(), 302.0f);
    const float measured = s.passes.front().height();
    EXPECT_FLOAT_EQ(measured, 60.0f + 20.0f);  // content and the 10-point margins
    s.frame(o);
    ASSERT_TRUE(s.rect.has_value());
    EXPECT_FLOAT_EQ(s.rect->min.y, 540.0f - measured - 6.0f);
    EXPECT_FLOAT_EQ(s.rect->max.y, 534.0f);
}

TEST(Popovers, WidthIsCappedAtTheSafeRect) {
    Shown s(Rect::from_min_size({0, 0}, {320, 400}));
    PopoverOptions o;
    o.id = toolkit::Id::from_text("peak");
    o.anchor = Rect::from_min_max({200, 20}, {260, 44});
    o.width = 600.0f;
    s.frame(o);
    ASSERT_TRUE(s.rect.has_value());
    EXPECT_FLOAT_EQ(s.rect->min.x, s.safe.min.x);
    EXPECT_FLOAT_EQ(s.rect->width(), s.safe.width());
    EXPECT_FLOAT_EQ(s.rect->min.y, 44.0f + 6.0f);  // room below: stays below
}

TEST(Popovers, EscapeOrAPressOutsideClosesAPressInsideDoesNot) {
    Shown s(Rect::from_min_size({0, 0}, {800, 600}));
    PopoverOptions o;
    o.id = toolkit::Id::from_text("add-fx");
    o.anchor = Rect::from_min_max({100, 40}, {200, 64});
    s.frame(o);
    s.frame(o);
    const Rect card = *s.rect;

    s.f.click(card.center());
    s.frame(o);
    EXPECT_TRUE(s.open);
    s.f.click(o.anchor.center());  // the anchor toggles itself
    s.frame(o);
    EXPECT_TRUE(s.open);
    s.f.click({700, 500});
    s.frame(o);
    EXPECT_FALSE(s.open);

    s.open = true;
    s.frame(o);
    s.f.key(toolkit::Key::Escape);
    s.frame(o);
    EXPECT_FALSE(s.open);
    s.frame(o);
    EXPECT_FALSE(s.rect.has_value());
}

}  // namespace
}  // namespace brontavale::popovers_test
