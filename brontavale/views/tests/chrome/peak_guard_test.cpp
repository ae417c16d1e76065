// The Peak Guard popover: where it opens, its latency line, and the gesture a
// closing popover still ends.
#include <gtest/gtest.h>

#include "shell_frames.hpp"

namespace brontavale::peak_guard_test {
namespace {

using namespace test;

// Checks the placement arithmetic on plain rectangles, with no window or frame. The safe rect runs
// from 12 to 1168 across and from 8 to 752 down, and every expected rect lies within it.
TEST(Popover, PlacementInTheSafeRect) {
    const Rect safe = Rect::from_min_max({12, 8}, {1168, 752});
    struct Case {
        const char* name;
        Rect anchor;
        float width;
        PopoverPlacement placement;
        // The popover's height as measured earlier. Zero means not measured yet, and a height of
        // 180 is then assumed.
        float measured;
        Rect expected;
    };
    // Below leaves a gap of 6: 76 + 6 = 82. At the right the left edge is pulled back to 1168 -
    // 302 = 866. Near the bottom 664 + 6 + 120 = 790 passes 752, so the popover goes above, at 640
    // - 6 - 120 = 514. An excessive width is cut to 1156. Beside leaves a gap of 8: 600 - 302 - 8
    // = 290.
    const Case cases[] = {
        {"below, before any measurement", Rect::from_min_max({800, 52}, {900, 76}), 302, PopoverPlacement::Below, 0,
         Rect::from_min_size({800, 82}, {302, 180})},
        {"measured height", Rect::from_min_max({800, 52}, {900, 76}), 302, PopoverPlacement::Below, 120,
         Rect::from_min_size({800, 82}, {302, 120})},
        {"kept inside at the right", Rect::from_min_max({1000, 52}, {1100, 76}), 302, PopoverPlacement::Below, 120,
         Rect::from_min_size({866, 82}, {302, 120})},
        {"flips above near the bottom", Rect::from_min_max({400, 640}, {500, 664}), 302, PopoverPlacement::Below, 120,
         Rect::from_min_size({400, 514}, {302, 120})},
        {"wider than the safe rect", Rect::from_min_max({400, 52}, {500, 76}), 5000, PopoverPlacement::Below, 120,
         Rect::from_min_size({12, 82}, {1156, 120})},
        {"beside, to the left", Rect::from_min_max({600, 200}, {700, 224}), 302, PopoverPlacement::Beside, 120,
         Rect::from_min_size({290, 200}, {302, 120})},
    };
    for (const Case& c : cases) {
        const Rect r = popover_rect(safe, {toolkit::Id::from_text("p"), c.anchor, c.width, c.placement}, c.measured);
        EXPECT_EQ(r, c.expected) << c.name;
    }
}

TEST(PeakGuard, TheLatencyLineFollowsTheModeAndTheRate) {
    toolkit::test::Frames f;
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    bv_engine::StoredAudio draft;
    draft.sample_rate = 48000;
    ShellView view;
    view.rack = &rack;
    view.audio_draft = &draft;
    ViewState state;
    std::string live, true_peak, pending;
    f.frame([&](const toolkit::Context& ctx) {
        live = peak_guard_latency_line(ctx, peak_guard_inputs(view, state, false));
        // The view holds a pointer to the rack, so the change is seen by the next
        // peak_guard_inputs call without touching the view.
        rack.guard_mode = bv_engine::GUARD_MODE_TRUE_PEAK;
        const PeakGuardInputs in = peak_guard_inputs(view, state, false);
        EXPECT_FLOAT_EQ(in.latency_ms, 8.0f);
        true_peak = peak_guard_latency_line(ctx, in);
        // A copy that differs in the flag alone, which shows that a pending latency wins over the
        // 8 ms still held in it.
        PeakGuardInputs waiting = in;
        waiting.latency_pending = true;
        pending = peak_guard_latency_line(ctx, waiting);
    });
    EXPECT_EQ(live, "Zero-latency sample-peak protection");
    EXPECT_EQ(true_peak, "Lookahead 8.00 ms");
    EXPECT_EQ(pending, "Awaiting host latency update");
}

TEST(PeakGuard, AHostsRateAndReportedLatencyDecide) {
    struct Case {
        const char* name;
        std::uint8_t mode;
        std::optional<std::uint32_t> host_rate;
        std::optional<std::uint32_t> reported;
        float latency_ms;
        bool pending;
    };
    // The expected time is 384 samples at the rate in use: 8 ms at 48000, 4 ms at 96000. The
    // host's rate goes before the draft's, and 4000 is raised to 8000, giving 48 ms. Pending means
    // the host reports something other than the mode needs, 384 for true peak and 0 for live;
    // without a report nothing is pending.
    const Case cases[] = {
        {"program, live", bv_engine::GUARD_MODE_LIVE, std::nullopt, std::nullopt, 0.0f, false},
        {"program, true peak", bv_engine::GUARD_MODE_TRUE_PEAK, std::nullopt, std::nullopt, 8.0f, false},
        {"host rate first", bv_engine::GUARD_MODE_TRUE_PEAK, 96000, 384, 4.0f, false},
        {"a rate under 8000", bv_engine::GUARD_MODE_TRUE_PEAK, 4000, 384, 48.0f, false},
        {"host still at zero", bv_engine::GUARD_MODE_TRUE_PEAK, 48000, 0, 8.0f, true},
        {"host still at 384", bv_engine::GUARD_MODE_LIVE, 48000, 384, 0.0f, true},
        {"host took zero", bv_engine::GUARD_MODE_LIVE, 48000, 0, 0.0f, false},
    };
    for (const Case& c : cases) {
        bv_engine::RackState rack = bv_engine::RackState::default_rack();
        rack.guard_mode = c.mode;
        bv_engine::StoredAudio draft;
        draft.sample_rate = 48000;
        ShellView view;
        view.rack = &rack;
        view.audio_draft = &draft;
        view.reported_latency = c.reported;
        ViewState state;
        state.sample_rate = c.host_rate;
        const PeakGuardInputs in = peak_guard_inputs(view, state, false);
        EXPECT_FLOAT_EQ(in.latency_ms, c.latency_ms) << c.name;
        EXPECT_EQ(in.latency_pending, c.pending) << c.name;
    }
}

TEST(PeakGuard, EscapeDuringAKnobDragEndsItsGestureOnce) {
    Window w;
    w.frames(2);
    const auto button = w.labelled("Peak Guard");
    ASSERT_TRUE(button.has_value());
    w.f.click(button->center());
    w.frames(3);
    // The default rack is in live mode, so this line on screen shows that the popover is open. The
    // last check uses it again to show that it has closed.
    ASSERT_TRUE(w.painted("Zero-latency sample-peak protection").has_value());

    // A knob (drawn by the guard fields) holds the Release field's drag.
    w.f.ctx.data_mut([](toolkit::IdTypeMap& d) {
        // Starts from the stored state where there is one, so that only the two held fields change
        // and the rest of the panel's state is kept.
        PeakGuardPanelState s = d.get_temp<PeakGuardPanelState>(peak_guard_panel_id()).value_or(PeakGuardPanelState{});
        s.held = true;
        s.held_field = 1;
        d.insert_temp(peak_guard_panel_id(), s);
    });
    w.f.key(toolkit::Key::Escape);
    w.frame();
    EXPECT_EQ(w.actions.actions, (std::vector<UiAction>{UiAction::end_gesture(GestureTarget::guard_field(1))}));
    // A second frame without input. The empty list shows that the held drag was dropped with the
    // first end, so the gesture is not ended twice.
    w.frame();
    EXPECT_TRUE(w.actions.empty());
    EXPECT_FALSE(w.painted("Zero-latency sample-peak protection").has_value());
}

TEST(PeakGuard, TheToggleAndTheModeQueueTheirActions) {
    Window w;
    w.frames(2);
    w.f.click(w.labelled("Peak Guard")->center());
    w.frames(3);
    const auto true_peak = w.painted("True peak");
    ASSERT_TRUE(true_peak.has_value());
    w.f.click(true_peak->center());
    w.frame();
    // Compares the whole list, so the click has to queue this one action and nothing beside it.
    EXPECT_EQ(w.actions.actions, (std::vector<UiAction>{UiAction::set_guard_mode(bv_engine::GUARD_MODE_TRUE_PEAK)}));
}

}  // namespace
}  // namespace brontavale::peak_guard_test
