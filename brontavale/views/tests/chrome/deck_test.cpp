// The deck's voice stepper, compare pair and the window's keyboard shortcuts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell_frames.hpp"

namespace brontavale::deck_test {
namespace {

using namespace test;
using toolkit::Key;

// Stepping wraps at both ends: with three entries, next from index 2 gives 0 and previous from 0
// gives 2. Without a current index, next starts at the first entry and previous at the last. An
// empty listing yields no entry.
TEST(Deck, TheStepperWrapsAndStartsOverForAVoiceNotListed) {
    const std::vector<VoiceListEntry> listing{{"Deep Dub", false}, {"Fretless", false}, {"Mine", true}};
    struct Case {
        const char* name;
        std::vector<VoiceListEntry> listing;
        std::optional<std::size_t> current;
        bool forwards;
        std::optional<std::string> loads;
    };
    const Case cases[] = {
        {"next", listing, 0, true, "Fretless"},
        {"next wraps", listing, 2, true, "Deep Dub"},
        {"previous wraps", listing, 0, false, "Mine"},
        {"not listed, previous", listing, std::nullopt, false, "Mine"},
        {"not listed, next", listing, std::nullopt, true, "Deep Dub"},
        {"one entry lands on itself", {{"Solo", true}}, 0, true, "Solo"},
        {"empty", {}, std::nullopt, true, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto entry = step_voice(c.listing, c.current, c.forwards);
        EXPECT_EQ(entry ? std::optional(entry->name) : std::nullopt, c.loads) << c.name;
    }
    // The octave is the note number divided by 12, less one, and the remainder picks the name: 28
    // is 2 * 12 + 4, hence E1, and 70 is 5 * 12 + 10, hence A♯4.
    EXPECT_EQ(midi_note_name(28), "E1");
    EXPECT_EQ(midi_note_name(23), "B0");
    EXPECT_EQ(midi_note_name(70), "A♯4");
}

// The window with a voice listing and a user voice on the rack.
struct Deck : Window {
    // Mine is the last of the two entries and also the voice on the rack, so a step forwards from
    // here has to wrap.
    Deck() {
        listing = {{"Deep Dub", false}, {"Mine", true}};
        view.bank_listing = listing;
        view.voice_name = "Mine";
        view.voice_origin = VoiceOrigin::UserVoice;
    }
    // The actions a click on the widget of that accessible label queues.
    std::vector<UiAction> click(std::string_view label) { return click_labelled(label); }
    // The shortcuts alone, as the frame runs them last, after whatever set the flags.
    std::vector<UiAction> keys(Key key, toolkit::Modifiers m = {}) {
        // The key event waits for the frame below. That frame runs the shortcuts without drawing
        // the window, because a full window frame clears text_field_focused and would undo what a
        // case has set up.
        f.key(key, m);
        ActionList queued;
        f.frame([&](const toolkit::Context& ctx) {
            // Emptied inside the body, so should a frame run its body more than once, the actions
            // of the last run are the ones returned.
            queued = {};
            keyboard_shortcuts(ctx, {view.embedded, view.can_undo, view.can_redo}, state, queued);
        });
        return queued.actions;
    }
};

TEST(Deck, StepperArrowsLoadTheNeighbour) {
    Deck d;
    // Next from Mine at index 1 wraps to index 0. Deep Dub is listed with false for its second
    // field, so it loads from the factory bank.
    EXPECT_EQ(d.click("Next voice"), (std::vector<UiAction>{UiAction::load_voice("Deep Dub", bv_engine::BankKind::Factory)}));
    Deck empty;
    empty.view.bank_listing = {};
    EXPECT_TRUE(empty.click("Previous voice").empty());
}

TEST(Deck, ALongVoiceNameIsCutInItsBoxAndItsTooltipShowsItWhole) {
    const std::string name = "Sub Octave Fuzz Through A Vintage Tube Amp For Late Night Dub";
    Deck d;
    d.view.voice_name = name;
    d.view.unsaved = true;
    d.frames(3);
    std::optional<std::pair<std::string, Rect>> cut;
    for (const auto& t : d.texts) {
        // Takes the ellipsis off the end and accepts the text if the rest is a prefix of the full
        // name. Sizes are in bytes, and the ellipsis is three bytes in UTF-8, so its own size is
        // subtracted rather than one. ends_with is tested first, which keeps the subtraction from
        // going below zero. A later match replaces an earlier one.
        if (t.first.ends_with("…") && name.starts_with(t.first.substr(0, t.first.size() - std::string("…").size()))) cut = t;
    }
    ASSERT_TRUE(cut.has_value());
    // The limit works out at 145.5, of which the last 0.5 is tolerance for rounding.
    EXPECT_LT(cut->second.width(), 166.0f - 10.0f - 11.0f + 0.5f) << "the box less its insets and the unsaved dot";
    // The title caption names the voice too; the tooltip adds one more.
    const auto whole = [&] { return std::count_if(d.texts.begin(), d.texts.end(), [&](const auto& t) { return t.first == name; }); };
    // Counted before the pointer moves, as the baseline. The cut text ends in an ellipsis and so
    // does not count as a whole name.
    const auto before = whole();
    d.f.move(cut->second.center());
    // The tooltip may take some frames to appear. The loop stops as soon as the count rises and
    // gives up after 60 frames, leaving the check below to fail.
    for (int i = 0; i < 60 && whole() == before; ++i) d.frame();
    EXPECT_EQ(whole(), before + 1);
}

// Neither action carries a slot: the same swap is queued from A and from B, and the same copy
// serves both directions. The active slot decides which button does something and which copy label
// is there to click. Pressing the slot that is already active queues nothing.
TEST(Deck, TheComparePairSwapsOnlyFromTheOtherSlotAndCopiesTheActiveOne) {
    struct Case {
        std::uint8_t active;
        const char* label;
        std::vector<UiAction> queued;
    };
    const Case cases[] = {
        {0, "Switch to Slot B", {UiAction::of(UiActionKind::SwapCompareSlots)}},
        {0, "Switch to Slot A", {}},
        {1, "Switch to Slot A", {UiAction::of(UiActionKind::SwapCompareSlots)}},
        {1, "Switch to Slot B", {}},
        {0, "Copy Slot A into Slot B", {UiAction::of(UiActionKind::CopyToOtherSlot)}},
        {1, "Copy Slot B into Slot A", {UiAction::of(UiActionKind::CopyToOtherSlot)}},
    };
    for (const Case& c : cases) {
        Deck d;
        d.view.active_slot = c.active;
        EXPECT_EQ(d.click(c.label), c.queued) << c.label << " with slot " << int(c.active);
    }
}

// The Demo button: a click plays or stops; a right click moves on to the
// next of the three grooves, and starts it when the demo is off.
TEST(Deck, TheDemoButtonsRightClickChoosesTheNextGroove) {
    // The next groove is the index plus one, wrapping after 2, so 2 leads to 0. When the demo is
    // off the selection must come before the toggle, and comparing whole vectors checks that order
    // too.
    const struct {
        bool playing;
        std::uint8_t riff;
        std::vector<UiAction> queued;
    } cases[] = {
        {false, 0, {UiAction::select_demo_riff(1), UiAction::of(UiActionKind::ToggleDemoRiff)}},
        {true, 1, {UiAction::select_demo_riff(2)}},
        {true, 2, {UiAction::select_demo_riff(0)}},
    };
    for (const auto& c : cases) {
        Deck d;
        d.view.audio_running = true;
        d.view.demo_riff_playing = c.playing;
        d.view.demo_riff_index = c.riff;
        d.frames(2);
        // The label follows the playing flag, so the lookup needs the same flag to find the
        // button.
        const auto at = d.labelled(c.playing ? "Stop" : "Demo");
        ASSERT_TRUE(at.has_value());
        // Each click comes from elsewhere, as a hand's does; a tooltip left
        // up at the window's edge would otherwise lie over the button.
        const auto away_and_back = [&] {
            d.f.time += 1.0;
            d.f.move({10, 300});
            d.frame();
            d.f.move(at->center());
        };
        // Clicking only queues actions and leaves the view as it was set. The button therefore
        // keeps its label and state through all three clicks, and the case's expectations hold for
        // the second one as well.
        d.f.click(at->center());
        d.frame();
        EXPECT_EQ(d.actions.actions, std::vector{UiAction::of(UiActionKind::ToggleDemoRiff)}) << "primary first";
        away_and_back();
        // A secondary click is put together by hand: a press and then a release at the same point,
        // both handled in the next frame.
        d.f.pending.push_back(toolkit::event::PointerButtonEvent{at->center(), toolkit::PointerButton::Secondary, true, {}});
        d.f.pending.push_back(toolkit::event::PointerButtonEvent{at->center(), toolkit::PointerButton::Secondary, false, {}});
        d.frame();
        // Compares the actions of this frame alone; the toggle from the earlier click must no
        // longer be in the list.
        EXPECT_EQ(d.actions.actions, c.queued) << int(c.riff);
        away_and_back();
        d.f.click(at->center());
        d.frame();
        EXPECT_EQ(d.actions.actions, std::vector{UiAction::of(UiActionKind::ToggleDemoRiff)}) << "primary after";
    }
}

TEST(Deck, TheComparePairShowsThePlayingSlot) {
    // Slot B playing, as after the dispatcher swapped: its copy button copies B into A.
    Deck d;
    // Set directly on the view, so this checks the drawing and the labels without any swap being
    // carried out.
    d.view.active_slot = 1;
    d.frames(2);
    EXPECT_TRUE(d.painted("B→A").has_value());
    EXPECT_FALSE(d.painted("A→B").has_value());
    EXPECT_TRUE(d.labelled("Copy Slot B into Slot A").has_value());
}

TEST(Deck, AClippedSlotButtonStillSwapsWhenActivated) {
    // So narrow that the compare pair lies past the window's edge.
    Deck d;
    d.f.screen = Rect::from_min_size({0, 0}, {140, 500});
    d.frames(2);
    std::optional<toolkit::Id> other, active;
    // Looks the buttons up in the accessibility output, which still lists them when they are
    // clipped, and keeps their ids because there is no visible place to click.
    for (const auto& [id, node] : toolkit::accessibility_output(d.f.ctx).nodes) {
        if (node.label == "Switch to Slot B") other = id;
        if (node.label == "Switch to Slot A") active = id;
    }
    ASSERT_TRUE(other.has_value());
    ASSERT_TRUE(active.has_value());
    // Makes sure the pair really is out of sight; in a wider window the checks below would say
    // nothing about clipped buttons.
    EXPECT_FALSE(d.painted("A→B").has_value());  // not painted
    // A request is answered by the frame that follows it. The active slot goes first and must
    // queue nothing, so the swap found at the end can come only from the other button.
    toolkit::request_accessibility_click(d.f.ctx, *active);
    d.frame();
    EXPECT_TRUE(d.actions.empty());
    toolkit::request_accessibility_click(d.f.ctx, *other);
    d.frame();
    EXPECT_EQ(d.actions.actions, (std::vector<UiAction>{UiAction::of(UiActionKind::SwapCompareSlots)}));
}

// An empty queued list means that the shortcut must be held back in that state.
TEST(Deck, ShortcutsRespectWhatHasTheKeyboard) {
    const auto ctrl = toolkit::test::ctrl_mod();
    toolkit::Modifiers ctrl_shift = ctrl;
    ctrl_shift.shift = true;
    const UiAction undo = UiAction::of(UiActionKind::Undo);
    const UiAction redo = UiAction::of(UiActionKind::Redo);
    const UiAction bypass = UiAction::of(UiActionKind::ToggleBypass);
    const UiAction settings = UiAction::set_settings_open(true);
    struct Case {
        const char* name;
        Key key;
        toolkit::Modifiers mods;
        std::function<void(Deck&)> setup;
        std::vector<UiAction> queued;
    };
    const auto history = [](Deck& d) {
        d.view.can_undo = true;
        d.view.can_redo = true;
    };
    // A focused text field holds back Space and undo but lets the settings shortcut through,
    // whereas an open save sheet or a pending dialog stops that one too. Ctrl+Shift+Z with nothing
    // to redo must queue nothing, even though undo is possible, rather than fall back to plain
    // Ctrl+Z.
    const std::vector<Case> cases = {
        {"undo", Key::Z, ctrl, history, {undo}},
        {"redo", Key::Z, ctrl_shift, history, {redo}},
        {"redo by Y", Key::Y, ctrl, history, {redo}},
        {"undo with one entry", Key::Z, ctrl, [](Deck&) {}, {}},
        {"redo without redo list is not an undo", Key::Z, ctrl_shift, [](Deck& d) { d.view.can_undo = true; }, {}},
        {"bypass", Key::Space, {}, [](Deck&) {}, {bypass}},
        {"settings", Key::Comma, ctrl, [](Deck&) {}, {settings}},
        {"filter focused: no bypass", Key::Space, {}, [](Deck& d) { d.state.text_field_focused = true; }, {}},
        {"filter focused: no undo", Key::Z, ctrl, [&](Deck& d) { d.state.text_field_focused = true; history(d); }, {}},
        {"filter focused: settings still", Key::Comma, ctrl, [](Deck& d) { d.state.text_field_focused = true; },
         {settings}},
        {"save sheet open", Key::Comma, ctrl, [](Deck& d) { d.state.save_sheet_open = true; }, {}},
        {"about open", Key::Space, {}, [](Deck& d) { d.state.about_open = true; }, {}},
        {"dialog pending", Key::Comma, ctrl,
         [](Deck& d) { d.state.pending_confirmation = PendingConfirmation::quit(false); }, {}},
        {"hosted", Key::Space, {}, [](Deck& d) { d.view.embedded = true; }, {}},
    };
    for (const Case& c : cases) {
        // A new Deck for every case, so flags set by one setup cannot leak into the next. The
        // setup runs before the key is sent, because keys reads the view and state at that moment.
        Deck d;
        c.setup(d);
        EXPECT_EQ(d.keys(c.key, c.mods), c.queued) << c.name;
    }
}

}  // namespace
}  // namespace brontavale::deck_test
