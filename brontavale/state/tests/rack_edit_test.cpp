/*
 * Applies single rack edits to a pair of compare racks and the views' state, then checks the
 * reported change, the racks and the view fields. The reported RackChange is checked apart from
 * the data, because an edit can be reported even where the rack ends up equal. Focus and drawers
 * move together with the chain, so edits run in sequence on one Editing where a later step depends
 * on an earlier one. Actions that do not edit the rack yield no result at all.
 */
#include "brontavale/state/rack_edit.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace brontavale::rack_edit_test {
namespace {

using bv_engine::ModuleKind;
using bv_engine::RackState;

// Modules are stored by kind, not by chain position, so this index stays good when the chain is
// reordered or the module is removed from it.
std::size_t slot(ModuleKind kind) { return bv_engine::kind_index(kind); }
std::uint8_t byte(ModuleKind kind) { return static_cast<std::uint8_t>(kind); }

// A rack being edited with its A/B pair and the views' state.
struct Editing {
    RackState heard = RackState::default_rack();
    RackState other = RackState::default_rack();
    std::uint8_t active = 0;
    ViewState view;

    RackEdit apply(const UiAction& action) {
        // The racks and the active slot are handed over so that the edit changes this object's own
        // fields; that is how one apply builds on the one before.
        const auto edit = apply_rack_edit({heard, other, active}, view, action);
        EXPECT_TRUE(edit.has_value()) << int(action.kind());
        // A missing result has already failed the expectation above, with the action's kind
        // printed; the empty edit lets the test run on instead of reading an absent value.
        return edit.value_or(RackEdit{});
    }
};

TEST(RackEdit, WhatEachEditReports) {
    const RackState start = RackState::default_rack();
    // The expected changes below hold only for this starting rack: inserting Gate reports
    // SwitchedOn because it is chained but disabled, and Expander reports Chain because it is not
    // chained. If the default rack changes, these lines fail first and tell why.
    ASSERT_TRUE(start.chain.contains(ModuleKind::Gate));
    ASSERT_FALSE(start.modules[slot(ModuleKind::Gate)].enabled);
    ASSERT_TRUE(start.modules[slot(ModuleKind::Eq)].enabled);
    ASSERT_FALSE(start.chain.contains(ModuleKind::Expander));
    ASSERT_EQ(start.guard_mode, bv_engine::GUARD_MODE_LIVE);
    // The count is one past the last valid kind, so it is the smallest value that must be turned
    // away before it is used as an index.
    const auto past_catalog = static_cast<ModuleKind>(bv_engine::MODULE_KIND_COUNT);
    struct Case {
        const char* what;
        UiAction action;
        RackChange change;
    };
    // Gate stands first in the default chain, so moving it to 0 reports None and moving it to 5
    // reports Chain. A position far past the end is still a move, as it is cut to the last place.
    const Case cases[] = {
        {"insert of a new module", UiAction::insert_module(ModuleKind::Expander), RackChange::Chain},
        {"insert of a chained, disabled module only switches it on", UiAction::insert_module(ModuleKind::Gate),
         RackChange::SwitchedOn},
        {"insert of a chained, enabled module", UiAction::insert_module(ModuleKind::Eq), RackChange::None},
        {"remove", UiAction::remove_module(ModuleKind::Eq), RackChange::Chain},
        {"remove of a module outside the chain", UiAction::remove_module(ModuleKind::Expander), RackChange::None},
        {"move", UiAction::move_module(5, ModuleKind::Gate), RackChange::Chain},
        {"move to where it stands", UiAction::move_module(0, ModuleKind::Gate), RackChange::None},
        {"move far past the end", UiAction::move_module(~0ull, ModuleKind::Gate), RackChange::Chain},
        {"swap", UiAction::swap_modules(ModuleKind::Gate, ModuleKind::Eq), RackChange::Chain},
        {"swap with itself", UiAction::swap_modules(ModuleKind::Gate, ModuleKind::Gate), RackChange::None},
        {"swap with a module outside the chain", UiAction::swap_modules(ModuleKind::Gate, ModuleKind::Expander),
         RackChange::None},
        {"a control", UiAction::set_control(0, -20.0f, ModuleKind::Comp), RackChange::Values},
        {"a control index past the module's count", UiAction::set_control(7, 1.0f, ModuleKind::Gate),
         RackChange::None},
        {"a switch", UiAction::set_module_enabled(true, ModuleKind::Gate), RackChange::Values},
        {"master level", UiAction::set_master_level(-6.0f), RackChange::Values},
        {"limiter", UiAction::set_limiter(false), RackChange::Values},
        {"guard ceiling", UiAction::set_guard_control(1.0f, 0), RackChange::Values},
        {"guard field past the four", UiAction::set_guard_control(1.0f, 4), RackChange::None},
        {"guard mode it has", UiAction::set_guard_mode(bv_engine::GUARD_MODE_LIVE), RackChange::None},
        {"guard mode true peak", UiAction::set_guard_mode(bv_engine::GUARD_MODE_TRUE_PEAK), RackChange::GuardMode},
        {"an unknown guard mode is live", UiAction::set_guard_mode(7), RackChange::None},
        {"reset module", UiAction::reset_module(ModuleKind::Comp), RackChange::ModuleDefaults},
        {"reset rack", UiAction::of(UiActionKind::ResetRack), RackChange::WholeRack},
        {"compare swap", UiAction::of(UiActionKind::SwapCompareSlots), RackChange::SlotsSwapped},
        {"copy to the other slot", UiAction::of(UiActionKind::CopyToOtherSlot), RackChange::SlotCopied},
        // A kind past the catalog changes nothing, not even the views.
        {"insert past the catalog", UiAction::insert_module(past_catalog), RackChange::None},
        {"remove past the catalog", UiAction::remove_module(past_catalog), RackChange::None},
        {"move past the catalog", UiAction::move_module(0, past_catalog), RackChange::None},
        {"swap past the catalog", UiAction::swap_modules(ModuleKind::Gate, past_catalog), RackChange::None},
        {"switch past the catalog", UiAction::set_module_enabled(true, past_catalog), RackChange::None},
        {"control past the catalog", UiAction::set_control(0, 1.0f, past_catalog), RackChange::None},
        {"reset past the catalog", UiAction::reset_module(past_catalog), RackChange::None},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh rack, so the order of the table does not matter.
        Editing e;
        const RackEdit edit = e.apply(c.action);
        EXPECT_EQ(edit.change, c.change) << c.what;
        const bool rack_same = e.heard == start;
        if (c.change == RackChange::None) {
            EXPECT_TRUE(rack_same) << c.what;
        }
        // A difference is asked for only with these two changes. Others may be reported on an
        // equal rack: a compare swap between two default racks is SlotsSwapped, yet the heard rack
        // looks the same.
        if (c.change == RackChange::Chain || c.change == RackChange::GuardMode) {
            EXPECT_FALSE(rack_same) << c.what;
        }
        // The end of the label picks the cases that also check the views. Rewording such a label
        // would drop this check without any failure.
        if (std::string_view(c.what).ends_with("past the catalog")) {
            EXPECT_EQ(e.view.focused_module, NO_MODULE) << c.what;
            EXPECT_EQ(e.view.module_drawers, ViewState::filled_drawers()) << c.what;
        }
    }

    // Only the rack edits are this applier's.
    Editing e;
    // An empty result, unlike RackChange::None, says that the action is not a rack edit and has to
    // be handled elsewhere.
    EXPECT_FALSE(apply_rack_edit({e.heard, e.other, e.active}, e.view, UiAction::of(UiActionKind::ToggleBypass)));
    EXPECT_FALSE(apply_rack_edit({e.heard, e.other, e.active}, e.view, UiAction::of(UiActionKind::Undo)));
}

TEST(RackEdit, ModulesAndTheViews) {
    Editing e;
    e.apply(UiAction::insert_module(ModuleKind::Expander));
    EXPECT_TRUE(e.heard.modules[slot(ModuleKind::Expander)].enabled);
    // Inserting focuses the module, asks for it to be revealed and opens its drawer, so the view
    // fields follow from the one action.
    EXPECT_EQ(e.view.focused_module, byte(ModuleKind::Expander));
    EXPECT_EQ(e.view.reveal_module, byte(ModuleKind::Expander));
    EXPECT_EQ(e.view.module_drawers[slot(ModuleKind::Expander)], DRAWER_EXPANDED);

    // Removed, the module is off and its drawer follows its switch again,
    // even when nothing was removed.
    e.apply(UiAction::remove_module(ModuleKind::Expander));
    EXPECT_FALSE(e.heard.chain.contains(ModuleKind::Expander));
    EXPECT_FALSE(e.heard.modules[slot(ModuleKind::Expander)].enabled);
    EXPECT_EQ(e.view.module_drawers[slot(ModuleKind::Expander)], DRAWER_FOLLOWS_ENABLED);
    // The removed module had the focus, which now goes to the first module in the chain.
    EXPECT_EQ(e.view.focused_module, byte(e.heard.chain.entries().front()));
    // Expander is already out of the chain here, so the result is None, but the drawer is still
    // reset from collapsed.
    e.view.module_drawers[slot(ModuleKind::Expander)] = DRAWER_COLLAPSED;
    EXPECT_EQ(e.apply(UiAction::remove_module(ModuleKind::Expander)).change, RackChange::None);
    EXPECT_EQ(e.view.module_drawers[slot(ModuleKind::Expander)], DRAWER_FOLLOWS_ENABLED);

    // Switching a module on hands its drawer back to the switch; off leaves it.
    e.view.module_drawers[slot(ModuleKind::Gate)] = DRAWER_COLLAPSED;
    e.apply(UiAction::set_module_enabled(false, ModuleKind::Gate));
    EXPECT_EQ(e.view.module_drawers[slot(ModuleKind::Gate)], DRAWER_COLLAPSED);
    e.apply(UiAction::set_module_enabled(true, ModuleKind::Gate));
    EXPECT_EQ(e.view.module_drawers[slot(ModuleKind::Gate)], DRAWER_FOLLOWS_ENABLED);

    // Removing a module that is not focused keeps the focus; the last one leaves none.
    e.apply(UiAction::focus_module(byte(ModuleKind::Drive)));
    e.apply(UiAction::remove_module(ModuleKind::Gate));
    EXPECT_EQ(e.view.focused_module, byte(ModuleKind::Drive));
    // The front is read anew on each round because the removal shifts the chain. Each round takes
    // out one module, so the loop ends with an empty chain, and with it no module to focus.
    while (!e.heard.chain.entries().empty()) {
        const ModuleKind first = e.heard.chain.entries().front();
        e.apply(UiAction::focus_module(byte(first)));
        e.apply(UiAction::remove_module(first));
    }
    EXPECT_EQ(e.view.focused_module, NO_MODULE);
    e.apply(UiAction::focus_module(40));
    EXPECT_EQ(e.view.focused_module, NO_MODULE);
}

TEST(RackEdit, ChainOrderAndFocus) {
    Editing e;
    e.apply(UiAction::move_module(5, ModuleKind::Gate));
    EXPECT_EQ(e.heard.chain.index_of(ModuleKind::Gate), 5u);
    EXPECT_EQ(e.view.focused_module, byte(ModuleKind::Gate));
    e.apply(UiAction::move_module(~0ull, ModuleKind::Gate));
    // The largest unsigned position lands on the last index, so a caller may pass any large number
    // to mean the end.
    EXPECT_EQ(e.heard.chain.index_of(ModuleKind::Gate), e.heard.chain.size() - 1);

    // Both places are read before the swap, as the expectations compare each module with the
    // other's old index. Reading through the optional needs both modules in the chain.
    const std::size_t eq = *e.heard.chain.index_of(ModuleKind::Eq);
    const std::size_t drive = *e.heard.chain.index_of(ModuleKind::Drive);
    e.apply(UiAction::swap_modules(ModuleKind::Eq, ModuleKind::Drive));
    EXPECT_EQ(e.heard.chain.index_of(ModuleKind::Eq), drive);
    EXPECT_EQ(e.heard.chain.index_of(ModuleKind::Drive), eq);
    // After a swap the focus is on the first module named in the action, not on the second.
    EXPECT_EQ(e.view.focused_module, byte(ModuleKind::Eq));
}

TEST(RackEdit, ValuesAreStoredAsTheRackHoldsThem) {
    Editing e;
    const bv_engine::ModuleSpec& comp = bv_engine::module_spec(ModuleKind::Comp);
    e.apply(UiAction::set_control(0, 1.0e6f, ModuleKind::Comp));
    // A value above the range is stored as the control's maximum. NaN has no nearest bound, so it
    // becomes the default value.
    EXPECT_EQ(e.heard.modules[slot(ModuleKind::Comp)].values[0], comp.controls[0].maximum);
    e.apply(UiAction::set_control(0, NAN, ModuleKind::Comp));
    EXPECT_EQ(e.heard.modules[slot(ModuleKind::Comp)].values[0], comp.controls[0].default_value);

    // The master level waits for the pass's sanitize.
    e.apply(UiAction::set_master_level(40.0f));
    // 40 dB is stored as given, though a sanitized rack holds at most 12, as the compare test
    // shows.
    EXPECT_EQ(e.heard.master_level_db, 40.0f);

    // A reset brings every control back, spare slots to 0, and keeps the switch.
    auto& values = e.heard.modules[slot(ModuleKind::Comp)].values;
    // Filling every slot with 3 makes sure that the reset has something to undo, in the spare
    // slots too.
    values.fill(3.0f);
    const bool on = e.heard.modules[slot(ModuleKind::Comp)].enabled;
    const RackEdit reset = e.apply(UiAction::reset_module(ModuleKind::Comp));
    EXPECT_EQ(reset.module, ModuleKind::Comp);
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i], i < comp.controls.size() ? comp.controls[i].default_value : 0.0f) << i;
    }
    EXPECT_EQ(e.heard.modules[slot(ModuleKind::Comp)].enabled, on);

    // The rack must first be on true peak: on a live rack the unknown mode 7 would also become
    // live, but be reported as None.
    e.heard.guard_mode = bv_engine::GUARD_MODE_TRUE_PEAK;
    EXPECT_EQ(e.apply(UiAction::set_guard_mode(7)).change, RackChange::GuardMode);
    EXPECT_EQ(e.heard.guard_mode, bv_engine::GUARD_MODE_LIVE);
}

TEST(RackEdit, CompareSlots) {
    Editing e;
    e.heard.master_level_db = -6.0f;
    // These are copies, since the swap changes both racks of e and there would be nothing left to
    // compare with.
    const RackState a = e.heard;
    const RackState b = e.other;

    RackEdit edit = e.apply(UiAction::of(UiActionKind::SwapCompareSlots));
    EXPECT_EQ(edit.notice, "Comparing Slot B");
    EXPECT_EQ(e.active, 1);
    EXPECT_EQ(e.heard, b);
    EXPECT_EQ(e.other, a);
    // Slot B is heard, so its rack b overwrites the a that was waiting in slot A. From here both
    // slots hold b.
    edit = e.apply(UiAction::of(UiActionKind::CopyToOtherSlot));
    EXPECT_EQ(edit.notice, "Copied Slot B → Slot A");
    EXPECT_EQ(e.other, b);
    edit = e.apply(UiAction::of(UiActionKind::SwapCompareSlots));
    EXPECT_EQ(edit.notice, "Comparing Slot A");
    EXPECT_EQ(e.active, 0);

    // The copy is of a valid rack, and what is heard is made valid with it.
    e.heard.master_level_db = 40.0f;
    edit = e.apply(UiAction::of(UiActionKind::CopyToOtherSlot));
    EXPECT_EQ(edit.notice, "Copied Slot A → Slot B");
    // 40 dB is cut to 12 before the copy, and the heard rack gets the same value, so the two slots
    // cannot differ after it.
    EXPECT_EQ(e.other.master_level_db, 12.0f);
    EXPECT_EQ(e.heard, e.other);
}

}  // namespace
}  // namespace brontavale::rack_edit_test
