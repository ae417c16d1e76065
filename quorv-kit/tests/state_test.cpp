#include "quorv_kit/state.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "test_support/ui_frames.hpp"

namespace state_test {

using namespace quorv_kit;
using toolkit::test::Frames;

namespace {

// A persisted record, standing in for the saved language selection.
struct SavedChoice {
    std::string code;
};

}  // namespace
}  // namespace state_test

template <>
struct toolkit::Persist<state_test::SavedChoice> {
    using SavedChoice = state_test::SavedChoice;
    static constexpr std::string_view type_name = "test.saved-choice";
    static std::string save(const SavedChoice& v) { return v.code; }
    static std::optional<SavedChoice> load(std::string_view text) { return SavedChoice{std::string(text)}; }
};

namespace state_test {
namespace {

const Id DIALOG = Id::from_text("dialog").with("decision");

// A dialog drawn every pass while `shown`; it decides `choice` in the pass it
// is clicked, and the pass that hears the click is thrown away when `discard`.
struct Dialog {
    bool shown = true;
    bool click = false;
    bool discard = false;
    std::vector<std::uint8_t> delivered;  // per pass it ran
    void operator()(const Context& ctx) {
        if (!shown) return;
        const bool first = ctx.current_pass_index() == 0;
        const std::uint8_t result = click && first ? 3 : 0;
        if (discard && first) ctx.request_discard("measure the dialog");
        delivered.push_back(carry_over_choice<4>(ctx, DIALOG, result));
    }
};

}  // namespace

TEST(PendingChoice, AChoiceOfADiscardedPassReachesTheNextPassOnly) {
    Frames f;
    Dialog d;
    d.click = true;
    d.discard = true;
    f.frame(d);
    // Made in the thrown-away pass, acted on in the pass shown.
    EXPECT_EQ(d.delivered, (std::vector<std::uint8_t>{0, 3}));
    EXPECT_FALSE(read_record<PendingChoice<4>>(f.ctx, DIALOG));

    // Kept in a discarded pass, but the dialog is gone in the next one: a
    // dialog shown in a later frame must not receive it.
    Frames g;
    Dialog e;
    e.click = true;
    e.discard = true;
    g.frame([&](const Context& ctx) {
        if (ctx.current_pass_index() == 0) e(ctx);
    });
    ASSERT_TRUE(read_record<PendingChoice<4>>(g.ctx, DIALOG));
    e.click = false;
    e.discard = false;
    e.delivered.clear();
    g.frame(e);
    g.frame(e);
    EXPECT_EQ(e.delivered, (std::vector<std::uint8_t>{0, 0}));
    EXPECT_FALSE(read_record<PendingChoice<4>>(g.ctx, DIALOG));

    // A choice of the shown pass itself wins over a kept one.
    Frames h;
    store_pending_choice<4>(h.ctx, DIALOG, 2);
    std::uint8_t got = 0;
    h.frame([&](const Context& ctx) { got = carry_over_choice<4>(ctx, DIALOG, 1); });
    EXPECT_EQ(got, 1);

    // Three passes, the first two thrown away: the choice is carried to the third.
    Frames k;
    k.ctx.set_max_passes(3);
    Dialog m;
    m.click = true;
    k.frame([&](const Context& ctx) {
        if (ctx.current_pass_index() < 2) ctx.request_discard("again");
        m(ctx);
    });
    EXPECT_EQ(m.delivered, (std::vector<std::uint8_t>{0, 0, 3}));

    // The three choice sets never see each other's record.
    store_pending_choice<3>(h.ctx, DIALOG, 1);
    EXPECT_FALSE(read_record<PendingChoice<6>>(h.ctx, DIALOG));
}

TEST(StateStore, ClearingDropsTemporaryRecordsAndKeepsPersistedOnes) {
    Frames f;
    const Id saved = Id::from_text("quorv.language.selection");
    const Id flag = Id::from_text("panel").with("open");
    f.ctx.data_mut([&](toolkit::IdTypeMap& d) { d.insert_persisted(saved, SavedChoice{"de"}); });
    store_flag(f.ctx, flag, true);
    store_footer_height(f.ctx, flag, 61.0f);
    store_text_state(f.ctx, flag, "typed");
    clear_state_store(f.ctx);
    EXPECT_FALSE(read_flag(f.ctx, flag));
    EXPECT_FALSE(read_footer_height(f.ctx, flag));
    EXPECT_FALSE(read_text_state(f.ctx, flag));
    EXPECT_EQ(f.ctx.data_mut([&](toolkit::IdTypeMap& d) { return d.get_persisted<SavedChoice>(saved); })->code, "de");

    // A saved text form (restored, not read since) survives too, and a temporary read does not see it.
    Frames g;
    const std::string text = f.ctx.data([](const toolkit::IdTypeMap& d) { return d.save_persisted(); });
    g.ctx.data_mut([&](toolkit::IdTypeMap& d) { d.load_persisted(text); });
    clear_state_store(g.ctx);
    EXPECT_FALSE(read_record<SavedChoice>(g.ctx, saved));
    EXPECT_EQ(g.ctx.data_mut([&](toolkit::IdTypeMap& d) { return d.get_persisted<SavedChoice>(saved); })->code, "de");
}

TEST(StateStore, RecordKindsUnderOneIdStayApart) {
    Frames f;
    const Id id = Id::from_text("sheet");
    EXPECT_FALSE(read_flag(f.ctx, id));
    EXPECT_FALSE(read_scrim_armed(f.ctx, id));
    store_flag(f.ctx, id, true);
    store_footer_height(f.ctx, id, 40.5f);
    store_shake_start(f.ctx, id, 1.5);
    store_copy_start(f.ctx, id, 2.5);
    EXPECT_EQ(read_flag(f.ctx, id), true);
    EXPECT_TRUE(read_scrim_armed(f.ctx, id));
    EXPECT_EQ(read_footer_height(f.ctx, id), 40.5f);
    EXPECT_EQ(read_shake_start(f.ctx, id), 1.5);
    EXPECT_EQ(read_copy_start(f.ctx, id), 2.5);
    EXPECT_FALSE(read_record<Moment>(f.ctx, id));  // the moments live under their salted ids
    store_scrim_armed(f.ctx, id, false);
    EXPECT_FALSE(read_scrim_armed(f.ctx, id));
    EXPECT_EQ(read_footer_height(f.ctx, id), 40.5f);

    const Id typed = Id::from_text("typed");
    store_text_state(f.ctx, typed.with("dk-confirm-typed"), "DELETE");
    store_flag(f.ctx, typed.with("dk-confirm-focused"), true);
    clear_decision_state(f.ctx, typed.with("dk-confirm-typed"), typed.with("dk-confirm-focused"));
    EXPECT_FALSE(read_text_state(f.ctx, typed.with("dk-confirm-typed")));
    EXPECT_FALSE(read_flag(f.ctx, typed.with("dk-confirm-focused")));
    clear_decision_state(f.ctx, typed, typed);  // removing what is absent changes nothing

    EXPECT_FALSE(read_window_controls_rect(f.ctx));
    store_window_controls_rect(f.ctx, 7, toolkit::Rect::from_min_max({1, 2}, {3, 4}));
    EXPECT_EQ(read_window_controls_rect(f.ctx)->pass, 7u);

    const Id handle = Id::from_text("split").with("resize");
    store_split_drag(f.ctx, handle, {10.0f, 200.0f});
    EXPECT_EQ(read_split_drag(f.ctx, handle)->start_size, 200.0f);
    clear_split_drag(f.ctx, handle);
    EXPECT_FALSE(read_split_drag(f.ctx, handle));
}

TEST(StateStore, ClocksAndFollowedValues) {
    Frames f;
    const Id cycle = Id::from_text("bar").with("quorv-cycle");
    EXPECT_EQ(store_cycle_start(f.ctx, cycle, 3.0), 3.0);
    EXPECT_EQ(store_cycle_start(f.ctx, cycle, 4.0), 3.0);
    EXPECT_EQ(store_cycle_start(f.ctx, cycle, 2.0), 2.0);  // a stored start after now restarts now
    clear_cycle_start(f.ctx, cycle);
    EXPECT_EQ(store_cycle_start(f.ctx, cycle, 9.0), 9.0);

    const Id entrance = Id::from_text("sheet").with("dk-entrance");
    EXPECT_EQ(update_entrance_start(f.ctx, entrance, 5, 1.0), 1.0);
    EXPECT_EQ(update_entrance_start(f.ctx, entrance, 6, 2.0), 1.0);
    EXPECT_EQ(update_entrance_start(f.ctx, entrance, 8, 3.0), 3.0);
    // The entrance and the modal clock are separate records under one id.
    EXPECT_EQ(update_modal_enter_state(f.ctx, entrance, 9, 4.0), 4.0);

    const Id smooth = Id::from_text("match").with("dk-smooth");
    EXPECT_EQ(update_smooth_value(f.ctx, smooth, 0.0f, 10.0, 20.0f).value, 0.0f);
    TransitionSample s = update_smooth_value(f.ctx, smooth, 1.0f, 10.1, 20.0f);
    EXPECT_NEAR(s.value, 1.0f - std::exp(-2.0f), 1e-5f);
    EXPECT_TRUE(s.moving);
    // A long pause counts as one capped step.
    const float before = s.value;
    s = update_smooth_value(f.ctx, smooth, 1.0f, 60.0, 20.0f);
    EXPECT_NEAR(s.value, before + (1.0f - before) * (1.0f - std::exp(-2.0f)), 1e-5f);
    // A rate below 1 (or not a number) is 1 per second.
    const Id slow = Id::from_text("slow");
    update_smooth_value(f.ctx, slow, 0.0f, 0.0, std::nanf(""));
    EXPECT_NEAR(update_smooth_value(f.ctx, slow, 1.0f, 0.1, std::nanf("")).value, 1.0f - std::exp(-0.1f), 1e-6f);

    const Id hover = Id::from_text("link").with("dk-hover");
    update_hover_value(f.ctx, hover, false, 0.0);
    const float up = update_hover_value(f.ctx, hover, true, 0.05).value;
    EXPECT_NEAR(up, 1.0f - std::exp(-18.0f * 0.05f), 1e-5f);
    for (int i = 2; i <= 40; ++i) s = update_hover_value(f.ctx, hover, true, i * 0.05);
    EXPECT_EQ(s.value, 1.0f);  // snapped
    EXPECT_FALSE(s.moving);
    const float down = update_hover_value(f.ctx, hover, false, 41 * 0.05).value;
    EXPECT_NEAR(1.0f - down, 1.0f - std::exp(-13.0f * 0.05f), 1e-5f);  // falls slower than it rose
}

}  // namespace state_test
