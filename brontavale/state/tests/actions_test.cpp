/*
 * Checks how UI actions compare and how they queue up for a pass. Equality comes first in
 * importance, because the queue drops an earlier action only when an equal one is pushed later.
 * The tests push actions into a list, or merge two lists, and compare the resulting order with a
 * written-out one. The remaining tests pin which payload fields take part in a comparison and that
 * the payload fixes the kind.
 */
#include "brontavale/state/actions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace brontavale::actions_test {
namespace {

using bv_engine::ModuleKind;

TEST(Actions, QueueKeepsOneCopyAtItsLatestPlace) {
    const UiAction up = UiAction::set_control(3, 0.6f, ModuleKind::Comp);
    const UiAction down = UiAction::set_control(3, 0.4f, ModuleKind::Comp);
    const UiAction bypass = UiAction::of(UiActionKind::ToggleBypass);
    struct Case {
        const char* what;
        std::vector<UiAction> pushed;
        std::vector<UiAction> queued;
    };
    const Case cases[] = {
        {"v+1, v-1, v+1 ends at v+1", {up, down, up}, {down, up}},
        {"two values of one control both stay", {down, up}, {down, up}},
        {"bypass from the menu and the keyboard", {bypass, up, bypass}, {up, bypass}},
        {"the same control of another module", {up, UiAction::set_control(3, 0.6f, ModuleKind::Drive)},
         {up, UiAction::set_control(3, 0.6f, ModuleKind::Drive)}},
        {"load compares name and bank",
         {UiAction::load_voice("Deep", bv_engine::BankKind::User),
          UiAction::load_voice("Deep", bv_engine::BankKind::Factory),
          UiAction::load_voice("deep", bv_engine::BankKind::User)},
         {UiAction::load_voice("Deep", bv_engine::BankKind::User),
          UiAction::load_voice("Deep", bv_engine::BankKind::Factory),
          UiAction::load_voice("deep", bv_engine::BankKind::User)}},
        {"the system default device differs from a named one",
         {UiAction::set_output_device(std::nullopt), UiAction::set_output_device(std::string()),
          UiAction::set_output_device(std::nullopt)},
         {UiAction::set_output_device(std::string()), UiAction::set_output_device(std::nullopt)}},
    };
    for (const Case& c : cases) {
        ActionList list;
        for (const UiAction& action : c.pushed) push_action(list, action);
        EXPECT_EQ(list.actions, c.queued) << c.what;
    }
}

TEST(Actions, Equality) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Floats must compare by value, not by bits: NaN is unequal to itself, while -0.0 equals 0.0
    // despite the different sign bit.
    EXPECT_NE(UiAction::set_master_level(nan), UiAction::set_master_level(nan));
    EXPECT_EQ(UiAction::set_master_level(-0.0f), UiAction::set_master_level(0.0f));

    // A gesture target compares only the payload of its kind.
    GestureTarget level_a = GestureTarget::master_level();
    GestureTarget level_b = GestureTarget::master_level();
    // A master level target has no use for module or control, so leftovers in them must not make
    // two such targets differ.
    level_b.module = 7;
    level_b.control = 9;
    EXPECT_EQ(level_a, level_b);
    GestureTarget enabled = GestureTarget::module_enabled(ModuleKind::Eq);
    GestureTarget enabled_other = enabled;
    enabled_other.control = 4;
    EXPECT_EQ(enabled, enabled_other);
    EXPECT_NE(GestureTarget::module_control(ModuleKind::Eq, 1), GestureTarget::module_control(ModuleKind::Eq, 2));
    EXPECT_NE(GestureTarget::guard_field(0), GestureTarget::guard_field(1));
    EXPECT_NE(GestureTarget::master_level(), GestureTarget::master_limiter());
    // The begin action wraps the target, so it has to follow the target's own equality and ignore
    // the same leftovers.
    EXPECT_EQ(UiAction::begin_gesture(level_a), UiAction::begin_gesture(level_b));
}

TEST(Actions, EveryKindMakesAnActionOfThatKind) {
    // The loop bound is the DismissNotice enumerator, so a kind declared after it is not covered
    // until the bound moves too.
    for (std::uint8_t k = 0; k <= static_cast<std::uint8_t>(UiActionKind::DismissNotice); ++k) {
        const auto kind = static_cast<UiActionKind>(k);
        EXPECT_EQ(UiAction::of(kind).kind(), kind);
    }
    // The payload decides the kind, whichever way the action was made.
    EXPECT_EQ(UiAction::of(UiActionKind::SwapCompareSlots), UiAction(ui_action::SwapCompareSlots{}));
    EXPECT_EQ(UiAction::set_guard_control(0.5f, 2).kind(), UiActionKind::SetGuardControl);
    EXPECT_EQ(UiAction().kind(), UiActionKind::ResetRack);
}

TEST(Actions, MergeCarriesFlagAndMergesEqualActions) {
    ActionList list;
    push_action(list, UiAction::of(UiActionKind::Undo));
    push_action(list, UiAction::set_tuner_open(true));
    ActionList other;
    push_action(other, UiAction::of(UiActionKind::Undo));
    push_action(other, UiAction::set_about_open(true));
    other.flag = 1;
    merge_actions(list, std::move(other));
    // Merging follows the same rule as pushing: the second Undo replaces the first and takes its
    // later place, behind the tuner action and ahead of the about action.
    EXPECT_EQ(list.actions, (std::vector<UiAction>{UiAction::set_tuner_open(true), UiAction::of(UiActionKind::Undo),
                                                   UiAction::set_about_open(true)}));
    // The flag was set only on the merged-in list and must reach the target.
    EXPECT_EQ(list.flag, 1);
    EXPECT_TRUE(other.empty());
}

}  // namespace
}  // namespace brontavale::actions_test
