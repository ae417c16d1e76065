/*
 * Feeds lists of actions to the dispatcher and checks what one pass does to the rack, the undo
 * history, the two compare slots, the view state and the faked services. An undo stack starts with
 * one entry for the starting rack and its last entry matches the shown rack, so a size of 2 means
 * one step can be undone. Most checks pair that size with the racks published to audio, since a
 * real edit should add one of each. Time moves only when a test advances the fake clock.
 */
#include "brontavale/state/dispatcher.hpp"

#include "fakes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brontavale::dispatcher_test {
namespace {

using namespace std::chrono_literals;
using bv_engine::ModuleKind;
using bv_engine::RackState;
using testing::Harness;

// The same index is used for the rack's modules, the drawer states and the focused and revealed
// module, so the tests convert a kind here.
std::size_t slot(ModuleKind kind) { return bv_engine::kind_index(kind); }

float comp_value(const RackState& rack, std::size_t control) { return rack.modules[slot(ModuleKind::Comp)].values[control]; }

TEST(Dispatcher, EmptyListDoesNothing) {
    Harness h;
    // 99 dB is far above the 12 dB a level edit is clamped to, so it would not survive a pass that
    // did any work on the rack.
    h.app.voice_session.current.master_level_db = 99.0f;  // not sanitized by an empty pass
    apply_action(h.app, h.services, ActionList{});
    EXPECT_EQ(h.rack().master_level_db, 99.0f);
    EXPECT_TRUE(h.audio.published.empty());
}

TEST(Dispatcher, OnePassOneEntryOnePublication) {
    Harness h;
    // Both edits hit the same control, so the pass ends at -25 with a single new entry and a
    // single publication of the final rack. The key control(1, 0) means control 0 of the module
    // with index 1, which is Comp.
    h.apply({UiAction::set_control(0, -20.0f, ModuleKind::Comp), UiAction::set_control(0, -25.0f, ModuleKind::Comp)});
    EXPECT_EQ(comp_value(h.rack(), 0), -25.0f);
    EXPECT_EQ(h.app.voice_session.history.undo.size(), 2u);
    EXPECT_EQ(h.app.voice_session.history.last_key, EditKey::control(1, 0));
    ASSERT_EQ(h.audio.published.size(), 1u);
    EXPECT_EQ(h.audio.published[0], h.rack());

    // The first control, level or guard edit of the pass names the entry.
    h.clock.advance(5s);
    // The limiter switch comes first in the list but does not name the entry; the master level
    // edit after it does. The three edits together raise the stack from 2 to 3.
    h.apply({UiAction::set_limiter(false), UiAction::set_master_level(3.0f),
             UiAction::set_control(0, -30.0f, ModuleKind::Comp)});
    EXPECT_EQ(h.app.voice_session.history.undo.size(), 3u);
    EXPECT_EQ(h.app.voice_session.history.last_key, EditKey::master_level());
}

TEST(Dispatcher, ChangesDecideEntries) {
    struct Case {
        const char* what;
        UiAction action;
        bool changes;
    };
    RackState start = RackState::default_rack();
    // These two facts carry the first case: Gate is already in the chain, so inserting it can
    // change the rack only by enabling it. If the default rack changes, this stops the test before
    // it gives misleading failures.
    ASSERT_TRUE(start.chain.contains(ModuleKind::Gate));
    ASSERT_FALSE(start.modules[slot(ModuleKind::Gate)].enabled);
    // Read from the default rack, so the case that sets the value it already has stays a no-op
    // whichever way Comp starts.
    const bool comp_on = start.modules[slot(ModuleKind::Comp)].enabled;
    const Case cases[] = {
        {"insert of a chained, disabled module switches it on", UiAction::insert_module(ModuleKind::Gate), true},
        {"insert of a new module", UiAction::insert_module(ModuleKind::DynamicEq), true},
        {"enable with the value it has", UiAction::set_module_enabled(comp_on, ModuleKind::Comp), false},
        {"remove of a module outside the chain", UiAction::remove_module(ModuleKind::Expander), false},
        {"a control index past the module's count", UiAction::set_control(7, 1.0f, ModuleKind::Gate), false},
        {"a module byte past the catalog", UiAction::set_control(0, 1.0f, static_cast<ModuleKind>(16)), false},
        {"move to where it stands", UiAction::move_module(0, ModuleKind::Gate), false},
        {"move", UiAction::move_module(5, ModuleKind::Gate), true},
        {"swap with itself", UiAction::swap_modules(ModuleKind::Gate, ModuleKind::Gate), false},
        {"reset rack of a fresh rack", UiAction::of(UiActionKind::ResetRack), false},
        {"master level clamped to 12 dB", UiAction::set_master_level(40.0f), true},
        {"a non-finite control becomes its default", UiAction::set_control(0, NAN, ModuleKind::Comp), false},
        {"guard release at its default position", UiAction::set_guard_control(fx_core::RELEASE_DEFAULT_POSITION, 1),
         false},
        {"guard ceiling at the top", UiAction::set_guard_control(1.0f, 0), true},
        {"guard field past the four", UiAction::set_guard_control(1.0f, 4), false},
    };
    // A fresh harness per case keeps the baseline at one entry and no publications. An action that
    // changes the rack must add one of each, and one that changes nothing must add neither, even
    // if its index or module is out of range.
    for (const Case& c : cases) {
        Harness h;
        h.apply({c.action});
        EXPECT_EQ(h.app.voice_session.history.undo.size(), c.changes ? 2u : 1u) << c.what;
        EXPECT_EQ(h.audio.published.size(), c.changes ? 1u : 0u) << c.what;
        EXPECT_EQ(h.rack() == start, !c.changes) << c.what;
    }
    // The table only shows that a level of 40 changed something; this pins the stored value to the
    // 12 dB limit.
    Harness h;
    h.apply({UiAction::set_master_level(40.0f)});
    EXPECT_EQ(h.rack().master_level_db, 12.0f);
}

TEST(Dispatcher, ModuleViewState) {
    Harness h;
    h.apply({UiAction::insert_module(ModuleKind::Gate)});
    EXPECT_EQ(h.app.view.focused_module, slot(ModuleKind::Gate));
    EXPECT_EQ(h.app.view.reveal_module, slot(ModuleKind::Gate));
    EXPECT_EQ(h.app.view.module_drawers[slot(ModuleKind::Gate)], DRAWER_EXPANDED);

    // Expander is not in the default chain, so the removal leaves the rack alone, yet its drawer
    // still returns to following the enabled state.
    h.app.view.module_drawers[slot(ModuleKind::Expander)] = DRAWER_COLLAPSED;
    h.apply({UiAction::remove_module(ModuleKind::Expander)});
    EXPECT_EQ(h.app.view.module_drawers[slot(ModuleKind::Expander)], DRAWER_FOLLOWS_ENABLED);

    // Removing the focused module focuses the new first of the chain.
    h.apply({UiAction::focus_module(static_cast<std::uint8_t>(ModuleKind::Gate)),
             UiAction::remove_module(ModuleKind::Gate)});
    EXPECT_FALSE(h.rack().chain.contains(ModuleKind::Gate));
    EXPECT_FALSE(h.rack().modules[slot(ModuleKind::Gate)].enabled);
    EXPECT_EQ(h.app.view.focused_module, static_cast<std::uint8_t>(h.rack().chain.entries().front()));

    // Removing the last one leaves no focus.
    ActionList all;
    // The actions are collected first and applied after the loop, so the chain does not change
    // while it is being walked. Focusing each module just before removing it makes every removal
    // hit the focused one, down to the last.
    for (const ModuleKind kind : h.rack().chain.entries()) {
        push_action(all, UiAction::focus_module(static_cast<std::uint8_t>(kind)));
        push_action(all, UiAction::remove_module(kind));
    }
    apply_action(h.app, h.services, all);
    EXPECT_EQ(h.rack().chain.size(), 0u);
    EXPECT_EQ(h.app.view.focused_module, NO_MODULE);
}

TEST(Dispatcher, CompareSlotsPublishAtOnceAndPushNothing) {
    Harness h;
    h.load_user_voice("Deep", RackState::default_rack());
    // Loading the voice may have published already, so the record is emptied to make the later
    // count cover just the edit and the swaps.
    h.audio.published.clear();
    h.apply({UiAction::set_control(0, -30.0f, ModuleKind::Comp)});
    const RackState a = h.rack();
    h.clock.advance(2s);

    ActionList twice;
    // The list is filled directly instead of through push_action, so both swaps surely reach the
    // dispatcher. Swapping from A to B and back ends on slot A with its edited rack, after two
    // publications.
    twice.actions = {UiAction::of(UiActionKind::SwapCompareSlots), UiAction::of(UiActionKind::SwapCompareSlots)};
    apply_action(h.app, h.services, twice);
    EXPECT_EQ(h.rack(), a);
    EXPECT_EQ(h.app.voice_session.active_slot, 0);
    EXPECT_EQ(h.audio.published.size(), 3u);  // the edit, then each swap
    EXPECT_EQ(h.app.voice_session.history.undo.size(), 2u);
    EXPECT_EQ(h.notice_text(), "Comparing Slot A");

    // Slot B still holds the rack as it was loaded, since the edit went to slot A alone.
    h.apply({UiAction::of(UiActionKind::SwapCompareSlots)});
    EXPECT_EQ(h.notice_text(), "Comparing Slot B");
    EXPECT_EQ(h.rack(), RackState::default_rack());
    EXPECT_EQ(h.audio.published.back(), RackState::default_rack());
}

TEST(Dispatcher, UndoAfterSwapWalksTheShownSlot) {
    Harness h;
    const RackState loaded = RackState::default_rack();
    h.load_user_voice("Deep", loaded);
    h.apply({UiAction::set_control(0, -30.0f, ModuleKind::Comp)});
    const RackState a = h.rack();

    h.apply({UiAction::of(UiActionKind::SwapCompareSlots)});
    // Each slot has its own history. B was never edited, so this undo finds no step and must not
    // reach into the edits of A.
    h.apply({UiAction::of(UiActionKind::Undo)});
    // Slot B has nothing to undo; the edited slot A is kept aside intact.
    EXPECT_EQ(h.rack(), loaded);
    EXPECT_EQ(h.app.voice_session.other, a);

    h.apply({UiAction::of(UiActionKind::SwapCompareSlots)});
    // Taken after the swap has published, so the next comparison counts the undo alone.
    const std::size_t published = h.audio.published.size();
    h.apply({UiAction::of(UiActionKind::Undo)});
    EXPECT_EQ(h.rack(), loaded);
    EXPECT_EQ(h.audio.published.size(), published + 1);
    h.apply({UiAction::of(UiActionKind::Redo)});
    EXPECT_EQ(h.rack(), a);
}

TEST(Dispatcher, EditsAroundASwapInOnePassGoToTheirSlots) {
    Harness h;
    const RackState loaded = RackState::default_rack();
    h.load_user_voice("Deep", loaded);
    ActionList list;
    // The first edit belongs to slot A and the last to slot B, although all three actions run in
    // one pass. A's entry therefore has to be filed under A before the swap, or the pass would end
    // with one entry for two racks.
    list.actions = {UiAction::set_control(0, -30.0f, ModuleKind::Comp), UiAction::of(UiActionKind::SwapCompareSlots),
                    UiAction::set_master_level(-6.0f)};
    apply_action(h.app, h.services, list);
    const VoiceSession& s = h.app.voice_session;
    // After the swap the edited slot A is the one kept aside, so its rack and history are found
    // under other and other_history.
    EXPECT_EQ(comp_value(s.other, 0), -30.0f);
    EXPECT_EQ(s.current.master_level_db, -6.0f);
    ASSERT_EQ(s.other_history.undo.size(), 2u);
    EXPECT_EQ(s.other_history.undo.back(), s.other);
    EXPECT_EQ(s.other_history.last_key, EditKey::control(1, 0));
    ASSERT_EQ(s.history.undo.size(), 2u);
    EXPECT_EQ(s.history.undo.back(), s.current);
    EXPECT_EQ(s.history.last_key, EditKey::master_level());
}

TEST(Dispatcher, CopyThenUndo) {
    Harness h;
    const RackState loaded = RackState::default_rack();
    h.load_user_voice("Deep", loaded);
    h.apply({UiAction::set_control(0, -30.0f, ModuleKind::Comp)});
    const RackState a = h.rack();
    const std::size_t published = h.audio.published.size();

    // The copy writes to the slot that is not shown, so nothing is published. It is also a step in
    // that slot's own history, which lets the last undo below bring the old rack back.
    h.apply({UiAction::of(UiActionKind::CopyToOtherSlot)});
    EXPECT_EQ(h.notice_text(), "Copied Slot A → Slot B");
    EXPECT_EQ(h.app.voice_session.other, a);
    EXPECT_EQ(h.audio.published.size(), published);  // what is heard did not change

    // Undo in A walks A's own edits; B keeps the copy.
    h.apply({UiAction::of(UiActionKind::Undo)});
    EXPECT_EQ(h.rack(), loaded);
    EXPECT_EQ(h.app.voice_session.other, a);

    // In B, undo brings back what B held before the copy.
    h.apply({UiAction::of(UiActionKind::SwapCompareSlots)});
    EXPECT_EQ(h.notice_text(), "Comparing Slot B");
    EXPECT_EQ(h.rack(), a);
    h.apply({UiAction::of(UiActionKind::Undo)});
    EXPECT_EQ(h.rack(), loaded);
}

TEST(Dispatcher, UndoThenEditInOnePassEditsTheUndoneRack) {
    Harness h;
    h.apply({UiAction::set_control(0, -30.0f, ModuleKind::Comp)});
    h.clock.advance(2s);
    // The undo must finish before the edit starts. The stack goes from 2 to 1 with the undo and
    // back to 2 with the new edit, which also clears the redo step. Control 0 is back at its
    // default while control 1 holds 6.
    h.apply({UiAction::of(UiActionKind::Undo), UiAction::set_control(1, 6.0f, ModuleKind::Comp)});
    EXPECT_EQ(comp_value(h.rack(), 0), comp_value(RackState::default_rack(), 0));
    EXPECT_EQ(comp_value(h.rack(), 1), 6.0f);
    EXPECT_EQ(h.app.voice_session.history.undo.size(), 2u);
    EXPECT_TRUE(h.app.voice_session.history.redo.empty());
}

TEST(Dispatcher, EngineFlags) {
    Harness h;
    ActionList list;
    // Two toggles pushed into one list count as one: bypass ends up on and the audio side is told
    // once.
    push_action(list, UiAction::of(UiActionKind::ToggleBypass));
    push_action(list, UiAction::of(UiActionKind::ToggleBypass));
    apply_action(h.app, h.services, list);
    EXPECT_TRUE(h.app.bypass_all);
    EXPECT_EQ(h.audio.bypass, std::vector<bool>{true});

    h.apply({UiAction::of(UiActionKind::ToggleDemoRiff), UiAction::select_demo_riff(2)});
    EXPECT_EQ(h.audio.riff_toggles, 1);
    EXPECT_EQ(h.audio.riffs, std::vector<std::uint8_t>{2});
    // While audio is not active the toggle is not passed on, so the count stays at 1.
    h.audio.active = false;
    h.apply({UiAction::of(UiActionKind::ToggleDemoRiff)});
    EXPECT_EQ(h.audio.riff_toggles, 1);
}

TEST(Dispatcher, AudioDraft) {
    struct Case {
        const char* what;
        std::vector<UiAction> actions;
        std::uint32_t rate;
        std::uint32_t frames;
        bool applies;
    };
    // The draft starts at 48000 and 256. An unsupported value leaves its field as it was without
    // spoiling a good one in the same pass, so 44100 with a buffer of 100 gives 44100 and 256 and
    // is applied. The draft is judged once per pass, so a device changed and set back causes no
    // apply, while an explicit apply runs even with nothing changed.
    const Case cases[] = {
        {"unsupported rate", {UiAction::set_sample_rate(22050)}, 48000, 256, false},
        {"supported rate", {UiAction::set_sample_rate(96000)}, 96000, 256, true},
        {"unsupported buffer keeps a good rate",
         {UiAction::set_sample_rate(44100), UiAction::set_buffer_frames(100)}, 44100, 256, true},
        {"device changed and set back",
         {UiAction::set_output_device(std::string("Desk")), UiAction::set_output_device(std::nullopt)}, 48000, 256,
         false},
        {"restart", {UiAction::of(UiActionKind::ApplyAudioSettings)}, 48000, 256, true},
        {"a named input", {UiAction::set_input_device(std::string("Mic"))}, 48000, 256, true},
    };
    for (const Case& c : cases) {
        Harness h;
        ActionList list;
        // Assigned directly, so the two device choices of one case both stay in the list.
        list.actions = c.actions;
        apply_action(h.app, h.services, list);
        EXPECT_EQ(h.audio.draft.sample_rate, c.rate) << c.what;
        EXPECT_EQ(h.audio.draft.buffer_frames, c.frames) << c.what;
        EXPECT_EQ(h.audio.applies.size(), c.applies ? 1u : 0u) << c.what;
    }

    Harness h;
    h.apply({UiAction::set_settings_open(true)});
    EXPECT_TRUE(h.app.view.settings_open);
    // Opening the settings asks for the device list once; closing them must not ask again.
    EXPECT_EQ(h.audio.device_queries, 1);
    h.apply({UiAction::set_settings_open(false)});
    EXPECT_EQ(h.audio.device_queries, 1);
}

TEST(Dispatcher, ThemeGoesToTheSettings) {
    Harness h;
    const ThemeChoice choice{false, true, ThemeMode::Light, Accent::Teal};
    h.apply({UiAction::set_theme(choice)});
    // The choice is kept as enums in the app but stored as lowercase text, and the save request
    // carries the complete settings.
    EXPECT_EQ(h.app.theme_choice, choice);
    EXPECT_EQ(h.app.settings.appearance.appearance, "light");
    EXPECT_EQ(h.app.settings.appearance.accent, "teal");
    ASSERT_EQ(h.settings.requests.size(), 1u);
    EXPECT_EQ(h.settings.requests[0], h.app.settings);

    // A save that cannot be queued is told.
    h.settings.failure = "sending on a closed channel";
    h.apply({UiAction::set_theme(ThemeChoice{})});
    EXPECT_EQ(h.notice_text(), "sending on a closed channel");
    EXPECT_EQ(h.notice_kind(), NoticeKind::Warning);
}

TEST(Dispatcher, SheetsAndNotices) {
    Harness h;
    h.apply({UiAction::of(UiActionKind::OpenSaveSheet), UiAction::set_voice_name_draft("Deep"),
             UiAction::set_about_open(true), UiAction::set_tuner_open(true)});
    EXPECT_TRUE(h.app.view.save_sheet_open);
    EXPECT_TRUE(h.app.view.focus_voice_name);
    EXPECT_EQ(h.app.view.voice_name_draft, "Deep");
    EXPECT_TRUE(h.app.view.about_open);
    EXPECT_TRUE(h.app.view.tuner_open);

    h.apply({UiAction::post_notice("Hello")});
    EXPECT_EQ(h.notice_text(), "Hello");
    h.apply({UiAction::of(UiActionKind::DismissNotice)});
    EXPECT_FALSE(h.app.notice);

    // The notice is built from the three parts of the error: the verb, the path in backquotes and
    // the system's reason.
    h.store.fail_open_folder = bv_engine::StorageError::io("create", "/data/presets", "Read-only file system");
    h.apply({UiAction::of(UiActionKind::OpenVoiceFolder)});
    EXPECT_EQ(h.notice_text(), "could not create `/data/presets`: Read-only file system");
    EXPECT_EQ(h.notice_kind(), NoticeKind::Warning);
}

}  // namespace
}  // namespace brontavale::dispatcher_test
