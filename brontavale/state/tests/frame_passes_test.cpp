#include "brontavale/state/frame_passes.hpp"

#include "fakes.hpp"

#include <gtest/gtest.h>

namespace brontavale::frame_passes_test {
namespace {

using bv_engine::ModuleKind;
using testing::Harness;

// Drives one frame as the shell does: each pass draws with the slot's view
// state and queues actions; the kept pass's list is applied.
TEST(FramePasses, ADiscardedPassIsAppliedOnceWithTheKeptOne) {
    Harness h;
    PendingFrame frame;
    h.app.view.voice_name_draft = "De";

    ViewState& first = begin_pass(frame, h.app.view);
    EXPECT_EQ(first.voice_name_draft, "De");
    first.voice_name_draft = "Deep";
    ActionList pass1;
    push_action(pass1, UiAction::of(UiActionKind::ToggleBypass));
    push_action(pass1, UiAction::set_control(0, -30.0f, ModuleKind::Comp));
    EXPECT_FALSE(end_pass(frame, std::move(pass1), true, h.app.view));

    // The redone pass starts from what the discarded one left.
    ViewState& second = begin_pass(frame, h.app.view);
    EXPECT_EQ(second.voice_name_draft, "Deep");
    ActionList pass2;
    push_action(pass2, UiAction::of(UiActionKind::ToggleBypass));
    push_action(pass2, UiAction::set_tuner_open(true));
    auto actions = end_pass(frame, std::move(pass2), false, h.app.view);
    ASSERT_TRUE(actions);
    EXPECT_FALSE(frame.filled);
    EXPECT_EQ(h.app.view.voice_name_draft, "Deep");

    apply_action(h.app, h.services, *actions);
    EXPECT_EQ(h.audio.bypass, std::vector<bool>{true});
    EXPECT_EQ(h.app.voice_session.history.undo.size(), 2u);
    EXPECT_TRUE(h.app.view.tuner_open);

    // The next frame starts empty from the committed view state.
    ViewState& next = begin_pass(frame, h.app.view);
    EXPECT_TRUE(next.tuner_open);
    EXPECT_TRUE(frame.actions.empty());
}

}  // namespace
}  // namespace brontavale::frame_passes_test
