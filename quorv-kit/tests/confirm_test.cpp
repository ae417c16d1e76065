// The decision dialog, the About sheet and the typed confirmation, shown
// headless on a settled sheet and driven by keys.
#include "quorv_kit/confirm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "quorv_kit/state.hpp"
#include "support/kit_frames.hpp"
#include "toolkit/focus.hpp"

namespace confirm_test {

using namespace quorv_kit;
using toolkit::Key;
using toolkit::test::Frames;

namespace {

// Frames of one dialog under a settled light theme; `show` false skips it.
struct DialogFrames {
    // The context inside `f` outlives a single frame, so focus, typed text and queued keys carry
    // from one frame() call to the next. A fresh DialogFrames starts without leftovers.
    Frames f;
    template <class F>
    void frame(F&& show) {
        // frame_nr() is 0 until a first frame has run, so the fonts are loaded once, before any
        // text is laid out; later calls skip this.
        if (f.ctx.frame_nr() == 0) (void)f.ctx.set_fonts(toolkit::FontDefinitions::system_default());
        f.frame([&](const toolkit::Context& ctx) {
            // The theme goes in before the dialog is drawn in the same frame. With still() there
            // is no entrance animation, so the tests need not let time pass before they send keys.
            install_theme(kit_test::still(light_theme()), ctx);
            show(ctx);
        });
    }
};

// `has_primary` decides whether Enter means Primary or Cancel in the tests below.
DecisionRequest quit_request(bool has_primary) {
    DecisionRequest r{decision::Closing{"Brontavale"}, Id::from_text("quit")};
    r.has_primary = has_primary;
    return r;
}

// The phrase has to be typed in full before Enter confirms; the test of the variant without one
// resets it. The id also keys the typed text and the shake record, which the tests read back
// through it.
ConfirmRequest delete_request() {
    ConfirmRequest r;
    r.phrase = "DELETE";
    r.message = "The voice and its history are removed.";
    r.id = Id::from_text("delete-voice");
    r.kind = 5;
    return r;
}

// A missing record and an empty text both come back as "", so a comparison with "" means that
// nothing typed is left, whichever way it went.
std::string typed_text(const toolkit::Context& ctx, Id id) {
    return read_text_state(ctx, id.with("dk-confirm-typed")).value_or(std::string());
}

}  // namespace

// A key queued with key() is read by the next frame, so each check follows one more frame(show).
// The two frames before Enter show that merely being displayed chooses nothing.
TEST(ConfirmDialog, EnterSavesWithAPrimaryChoiceAndCancelsWithoutOneNeverDiscarding) {
    for (bool has_primary : {true, false}) {
        DialogFrames d;
        Decision got = Decision::None;
        const auto show = [&](const toolkit::Context& ctx) { got = confirm_dialog(quit_request(has_primary), ctx); };
        d.frame(show);
        d.frame(show);
        EXPECT_EQ(got, Decision::None);
        d.f.key(Key::Enter);
        d.frame(show);
        EXPECT_EQ(got, has_primary ? Decision::Primary : Decision::Cancel) << has_primary;
    }
}

TEST(ConfirmDialog, TheSaveShortcutSavesAndEscapeCancels) {
    DialogFrames d;
    Decision got = Decision::None;
    const auto show = [&](const toolkit::Context& ctx) { got = confirm_dialog(quit_request(true), ctx); };
    d.frame(show);
    d.f.key(Key::S, toolkit::test::ctrl_mod());
    d.frame(show);
    EXPECT_EQ(got, Decision::Primary);
    // No new input arrives in this frame, so the earlier Primary must not come back: a caller
    // acting on each non-None result would otherwise save twice.
    d.frame(show);
    EXPECT_EQ(got, Decision::None);  // delivered once
    d.f.key(Key::Escape);
    d.frame(show);
    EXPECT_EQ(got, Decision::Cancel);
}

TEST(ConfirmDialog, WhileBusyNoKeyChooses) {
    DialogFrames d;
    Decision got = Decision::None;
    DecisionRequest r = quit_request(true);
    r.busy = true;
    const auto show = [&](const toolkit::Context& ctx) { got = confirm_dialog(r, ctx); };
    d.frame(show);
    // Three choosing keys land in one frame. `got` takes that frame's return value, so None shows
    // that none of them got through.
    d.f.key(Key::Enter);
    d.f.key(Key::Escape);
    d.f.key(Key::S, toolkit::test::ctrl_mod());
    d.frame(show);
    EXPECT_EQ(got, Decision::None);
}

TEST(AboutSheet, WidthsAndItsResults) {
    // A finite width is kept but raised to at least 240 (100 becomes 240, 600 stays 600); no
    // width, infinity or not a number falls back to 520.
    EXPECT_FLOAT_EQ(about_sheet_width(100.0f), 240.0f);
    EXPECT_FLOAT_EQ(about_sheet_width(std::numeric_limits<float>::quiet_NaN()), 520.0f);
    EXPECT_FLOAT_EQ(about_sheet_width(std::numeric_limits<float>::infinity()), 520.0f);
    EXPECT_FLOAT_EQ(about_sheet_width(std::nullopt), 520.0f);
    EXPECT_FLOAT_EQ(about_sheet_width(600.0f), 600.0f);

    DialogFrames d;
    std::uint8_t got = 0, footer_choice = 0;
    std::pair<bool, bool> flags{false, false};
    const auto show = [&](const toolkit::Context& ctx) {
        // The result is a code: 0 for nothing, 1 for Escape, or the footer callback's own number.
        // From the first callback's pair, the second flag alone gives 4 and both together give 5.
        // The callbacks read `flags` and `footer_choice` by reference, so changing them between
        // frames changes what the next frame reports.
        got = about_sheet(
            AboutRequest{Id::from_text("about"), 100.0f}, ctx, [&](Ui&) { return flags; },
            [&](Ui&) { return footer_choice; });
    };
    d.frame(show);
    EXPECT_EQ(got, 0);
    flags = {false, true};
    d.frame(show);
    EXPECT_EQ(got, 4);
    flags = {true, true};
    d.frame(show);
    EXPECT_EQ(got, 5);
    // Cleared first, so the 2 can only have come from the footer callback.
    flags = {false, false};
    footer_choice = 2;
    d.frame(show);
    EXPECT_EQ(got, 2);
    footer_choice = 0;
    d.f.key(Key::Escape);
    d.frame(show);
    EXPECT_EQ(got, 1);
}

TEST(TypedConfirm, TheExactPhraseThenEnterConfirms) {
    DialogFrames d;
    TypedDecision got = TypedDecision::None;
    const ConfirmRequest r = delete_request();
    const auto show = [&](const toolkit::Context& ctx) { got = confirm_dialog_typed(r, ctx); };
    d.frame(show);
    d.frame(show);  // the field took focus
    // Typed text goes to the focused field, which is why two frames run first. A full match alone
    // still gives None; the decision needs the Enter below.
    d.f.text("DELETE");
    d.frame(show);
    EXPECT_EQ(typed_text(d.f.ctx, r.id), "DELETE");
    EXPECT_EQ(got, TypedDecision::None);
    d.f.key(Key::Enter);
    d.frame(show);
    EXPECT_EQ(got, TypedDecision::Confirm);
    // Delivered once; the text is gone.
    EXPECT_EQ(typed_text(d.f.ctx, r.id), "");
}

TEST(TypedConfirm, AnEarlyEnterShakesAndChoosesNothingUnlessEnterCancels) {
    for (bool enter_cancels : {false, true}) {
        DialogFrames d;
        TypedDecision got = TypedDecision::None;
        ConfirmRequest r = delete_request();
        r.enter_cancels = enter_cancels;
        const auto show = [&](const toolkit::Context& ctx) { got = confirm_dialog_typed(r, ctx); };
        d.frame(show);
        d.frame(show);
        // DEL is a mere prefix of DELETE, so the phrase does not match yet.
        d.f.text("DEL");
        d.frame(show);
        d.f.key(Key::Enter);
        d.frame(show);
        EXPECT_EQ(got, enter_cancels ? TypedDecision::Cancel : TypedDecision::None) << enter_cancels;
        // The two outcomes exclude each other: with enter_cancels the early Enter cancels and no
        // shake is recorded; without it nothing is chosen and a shake start is stored under the
        // request's id.
        EXPECT_EQ(read_shake_start(d.f.ctx, r.id).has_value(), !enter_cancels) << enter_cancels;
    }
}

TEST(TypedConfirm, WithoutAPhraseEnterConfirmsOrCancels) {
    for (bool enter_cancels : {false, true}) {
        DialogFrames d;
        TypedDecision got = TypedDecision::None;
        ConfirmRequest r = delete_request();
        // Nothing has to be typed here, so one frame is enough before Enter, and enter_cancels
        // alone picks the result.
        r.phrase.reset();
        r.enter_cancels = enter_cancels;
        const auto show = [&](const toolkit::Context& ctx) { got = confirm_dialog_typed(r, ctx); };
        d.frame(show);
        d.f.key(Key::Enter);
        d.frame(show);
        EXPECT_EQ(got, enter_cancels ? TypedDecision::Cancel : TypedDecision::Confirm) << enter_cancels;
    }
}

TEST(TypedConfirm, EveryShowingStartsEmptyAndFocused) {
    DialogFrames d;
    TypedDecision got = TypedDecision::None;
    const ConfirmRequest r = delete_request();
    const auto show = [&](const toolkit::Context& ctx) { got = confirm_dialog_typed(r, ctx); };
    // Runs a frame with the theme but no dialog; that gap is what makes the next showing count as
    // a new one.
    const auto hidden = [](const toolkit::Context&) {};
    d.frame(show);
    d.frame(show);
    d.f.text("DELE");
    d.frame(show);
    ASSERT_EQ(typed_text(d.f.ctx, r.id), "DELE");

    // Hidden for a frame without a decision, then shown again.
    d.frame(hidden);
    // The old DELE must be gone in the very first frame of the new showing.
    d.frame(show);
    EXPECT_EQ(typed_text(d.f.ctx, r.id), "");
    d.frame(show);
    d.f.text("DELETE");
    d.frame(show);
    EXPECT_EQ(typed_text(d.f.ctx, r.id), "DELETE");  // the field had focus again
    // One Enter confirms this deletion only.
    d.f.key(Key::Enter);
    d.frame(show);
    EXPECT_EQ(got, TypedDecision::Confirm);
    d.frame(hidden);
    // The field is empty again, so this Enter matches nothing. Were the earlier DELETE kept, a
    // second deletion would go through without being typed.
    d.frame(show);
    d.f.key(Key::Enter);
    d.frame(show);
    EXPECT_EQ(got, TypedDecision::None);
}

TEST(TypedConfirm, EscapeCancels) {
    DialogFrames d;
    TypedDecision got = TypedDecision::None;
    const ConfirmRequest r = delete_request();
    const auto show = [&](const toolkit::Context& ctx) { got = confirm_dialog_typed(r, ctx); };
    d.frame(show);
    d.frame(show);
    d.f.key(Key::Escape);
    d.frame(show);
    // The focused field may take the first Escape for itself.
    if (got == TypedDecision::None) {
        d.f.key(Key::Escape);
        d.frame(show);
    }
    EXPECT_EQ(got, TypedDecision::Cancel);
}

TEST(ConfirmDialog, TheFooterShowsItsButtons) {
    DialogFrames d;
    std::vector<std::string> texts;
    const auto show = [&](const toolkit::Context& ctx) {
        confirm_dialog(quit_request(true), ctx);
        // The list is emptied before it is refilled, so it ends up holding the texts of the last
        // run, not a pile from both frames.
        texts.clear();
        for (const auto& t : kit_test::only<toolkit::shape::TextShape>(kit_test::painted(ctx))) texts.push_back(t.galley->text);
    };
    d.frame(show);
    d.frame(show);
    const auto has = [&](std::string_view s) { return std::find(texts.begin(), texts.end(), s) != texts.end(); };
    EXPECT_TRUE(has("Keep Editing"));
    EXPECT_TRUE(has("Save & Close"));
    EXPECT_TRUE(has("Discard Changes"));
}

TEST(ConfirmDialog, APictureShowsTheFooterToo) {
    Frames f;
    std::vector<std::string> texts;
    // The preview draws into a given Ui and rectangle, and one frame without input is enough to
    // see its texts.
    kit_test::draw_frame(f, kit_test::still(light_theme()), [&](Ui& ui) {
        confirm_dialog_preview(ui, quit_request(true), toolkit::Rect::from_min_size({10, 10}, {282, 400}));
        for (const auto& t : kit_test::only<toolkit::shape::TextShape>(kit_test::painted(ui.ctx()))) texts.push_back(t.galley->text);
    });
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Keep Editing"), texts.end());
}

}  // namespace confirm_test
