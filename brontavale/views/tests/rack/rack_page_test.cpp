/*
 * Tests the rack page by drawing it frame after frame with simulated input, and calls its helper
 * functions directly where no drawing is needed. A Page owns the rack, the view that points at it
 * and the mutable view state; a frame draws them and returns the queued actions. The test changes
 * the rack itself, as actions are not carried out, so after a queued move or removal the cards are
 * still in place. A running drag is kept in the toolkit context as a kind index, with 16 for no
 * drag, and outlasts the frame that started it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "brontavale/views/rack.hpp"
#include "brontavale/views/records.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/state.hpp"
#include "quorv_kit/theme.hpp"
#include "test_support/ui_frames.hpp"
#include "toolkit/accessibility.hpp"
#include "toolkit/focus.hpp"

namespace rack_page_test {

using namespace brontavale;
using bv_engine::ModuleKind;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::test::Frames;

namespace {

// The rack page alone in an 800 × 600 window, from a rack the test shapes.
struct Page {
    Frames f;
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    bv_engine::StoredAudio draft;
    ShellView view;
    ViewState state;
    ActionList actions;

    // The view points at members of this same object. A copied or moved Page would still refer to
    // the rack and draft of the original, so a Page is to be used where it was created.
    Page() {
        view.rack = &rack;
        view.audio_draft = &draft;
    }
    // One frame; the actions it queued.
    ActionList frame() {
        // Emptied first and returned by value, so a test can hold one frame's actions while it
        // draws the next.
        actions = {};
        f.frame([&](const toolkit::Context& ctx) {
            toolkit::Ui ui = toolkit::Ui::root(ctx);
            rack_drag_area(ui, view, state, false, actions);
        });
        return actions;
    }
    // Where the widget was last drawn.
    Rect at(toolkit::Id id) const {
        // Rect::nothing() stands for a widget that wasn't drawn. Its center is no usable pointer
        // position, so draw the page before aiming at one.
        const auto w = f.ctx.previous_widget(id);
        return w ? w->rect : Rect::nothing();
    }
    Rect grip(ModuleKind k) const { return at(module_card_id(k).with("grip")); }
    // Reads 16 when no drag is running, otherwise the kind index of the dragged module.
    std::uint8_t drag() const { return read_rack_drag_source(f.ctx, rack_drag_source_id(rack_page_id())); }
    // Presses the grip and moves far enough to start a drag.
    void start_drag(ModuleKind k) {
        // The page must have been drawn already, or the grip has no place. Press and movement go
        // into separate frames, and 12 points of travel is enough to count as a drag. The button
        // is still held on return, so the caller has to release or cancel.
        const Pos2 c = grip(k).center();
        f.move(c);
        f.press(c);
        frame();
        f.move({c.x, c.y + 12.0f});
        frame();
        // The ASSERT macros need a function that returns void. A failure leaves this helper only;
        // the calling test carries on.
        ASSERT_EQ(drag(), bv_engine::kind_index(k));
    }
};

// Cards are 90 points tall at a spacing of 100, so card i spans 100i to 100i + 90 with its middle
// at 100i + 45, and a gap of 10 follows it.
std::vector<CardSlot> column(std::size_t n) {
    std::vector<CardSlot> slots;
    for (std::size_t i = 0; i < n; ++i) {
        slots.push_back({i, std::uint8_t(i), Rect::from_min_size({10.0f, 100.0f * float(i)}, {300.0f, 90.0f})});
    }
    return slots;
}

// The rows follow one rule: count the midpoints above the pointer, then subtract one if the
// dragged card is among the cards passed. For card 0 at 250, the midpoints 45, 145 and 245 give 3,
// less one is 2. A result equal to the starting index is no move, so it is invalid.
TEST(DropTarget, KeepsItsPlaceNearItselfAndReachesBothEnds) {
    const auto four = column(4);  // midpoints at 45, 145, 245, 345
    const struct {
        std::uint64_t from;
        float y;
        bool valid;
        std::uint64_t index;
        // The line sits 2.5 points above the card that would follow, as in 300 - 2.5 = 297.5.
        // After the last card it sits 2.5 below its bottom edge, 390 + 2.5 = 392.5.
        float line;
    } cases[] = {
        {1, 120.0f, false, 1, 97.5f},   // upper half of itself
        {1, 220.0f, false, 1, 197.5f},  // upper half of the card below
        {1, 20.0f, true, 0, -2.5f},     // above the first card
        {0, 400.0f, true, 3, 392.5f},   // the first card below the last: n − 1
        {3, 10.0f, true, 0, -2.5f},     // the last card above the first: 0
        {3, 360.0f, false, 3, 392.5f},  // the last card below itself
        {0, 250.0f, true, 2, 297.5f},   // past the middle of card 2: lands after it
    };
    for (const auto& c : cases) {
        const DropTarget t = drop_target(four, c.from, c.y);
        EXPECT_EQ(t.valid, c.valid) << c.from << " at " << c.y;
        EXPECT_EQ(t.index, c.index) << c.from << " at " << c.y;
        EXPECT_FLOAT_EQ(t.y, c.line) << c.from << " at " << c.y;
        // The line spans the width of the cards, from 10 to 10 + 300.
        EXPECT_FLOAT_EQ(t.left_x, 10.0f);
        EXPECT_FLOAT_EQ(t.right_x, 310.0f);
    }
    // With no cards the starting index comes back unchanged, even though 5 is no position in an
    // empty list, and the line has no width.
    const DropTarget none = drop_target({}, 5, 100.0f);
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(none.index, 5u);
    EXPECT_EQ(none.left_x, 0.0f);
    EXPECT_EQ(none.right_x, 0.0f);
}

TEST(RackPage, CardsInChainOrderAndTheCompressorStandsForNoSelection) {
    Page p;
    p.f.screen = Rect::from_min_size({0, 0}, {800, 4000});
    p.frame();
    const auto chain = p.rack.chain.entries();
    // Starts below zero so that a first grip at the very top of the window still counts as lower
    // than the one before it.
    float last = -1.0f;
    for (const ModuleKind k : chain) {
        const Rect g = p.grip(k);
        ASSERT_TRUE(g.is_positive()) << int(k);
        EXPECT_GT(g.top(), last) << "chain order";
        last = g.top();
    }
    // The compressor's frame takes the selected stroke while nothing is focused.
    const quorv_kit::Theme th = quorv_kit::context_theme(p.f.ctx);
    const toolkit::Color32 accent = toolkit::Color32::from_rgb(0x2d, 0xd4, 0xbf);
    // The two calls differ in the fourth argument alone, so that flag by itself has to change the
    // color.
    EXPECT_NE(card_stroke_color(th, accent, true, true, 0.0f), card_stroke_color(th, accent, true, false, 0.0f));
}

// Three drags run on one Page, and each has to leave the drag record at 16 before the next begins.
// The queued move isn't applied, so the first card is still first when it is picked up again.
TEST(RackPage, DragMovesOnReleaseAndEscapeOrAStaleButtonCancels) {
    Page p;
    p.f.screen = Rect::from_min_size({0, 0}, {800, 4000});  // every card with its body in view
    p.frame();
    const auto chain = p.rack.chain.entries();
    const ModuleKind first = chain.front();
    const ModuleKind last = chain.back();

    // First card dropped below the last: the end of the chain.
    p.start_drag(first);
    const Rect end = p.at(module_card_id(last).with("grip"));
    // The pointer reaches the drop point in a frame of its own, with the button still down, before
    // the release is sent.
    p.f.move({end.center().x, end.bottom() + 40.0f});
    p.frame();
    p.f.release({end.center().x, end.bottom() + 40.0f});
    const ActionList moved = p.frame();
    ASSERT_EQ(moved.size(), 1u);
    // The index counts positions with the dragged card taken out, so the end of a chain of n
    // modules is n - 1.
    EXPECT_EQ(moved.actions[0], UiAction::move_module(chain.size() - 1, first));
    EXPECT_EQ(p.drag(), 16);

    // Escape: no move, and the drag is gone.
    p.start_drag(first);
    p.f.key(toolkit::Key::Escape);
    EXPECT_TRUE(p.frame().empty());
    EXPECT_EQ(p.drag(), 16);
    // The button was still down when Escape ended the drag. Letting it go afterwards must not be
    // taken for a drop.
    p.f.release(p.grip(first).center());
    EXPECT_TRUE(p.frame().empty());

    // A release the window never saw: the next frame finds no button held.
    p.start_drag(first);
    // Resetting the pointer state forgets the held button but leaves the drag record in the
    // context, which is the mismatch the page has to notice and clear.
    p.f.ctx.input_mut([](toolkit::InputState& i) { i.pointer = {}; });
    p.f.move(p.grip(first).center());
    EXPECT_TRUE(p.frame().empty());
    EXPECT_EQ(p.drag(), 16);
}

// The chain can change while the button is held. The page must then drop the drag without queuing
// a move for a module that is no longer in the chain.
TEST(RackPage, AKindRemovedMidDragQueuesNothing) {
    Page p;
    p.frame();
    // Copied out by value, so it stays valid when the chain is emptied below.
    const ModuleKind dragged = p.rack.chain.entries()[1];
    p.start_drag(dragged);
    p.rack.chain = {};
    const bv_engine::RackState fresh = bv_engine::RackState::default_rack();  // outlives the loop over its chain
    for (const ModuleKind k : fresh.chain.entries()) {
        // Refills the chain without the dragged kind and keeps the order of the others. `len`
        // serves as write position and count at once.
        if (k != dragged) p.rack.chain.kinds[p.rack.chain.len++] = k;
    }
    p.f.move({100.0f, 5.0f});
    EXPECT_TRUE(p.frame().empty());
    p.f.release({100.0f, 5.0f});
    EXPECT_TRUE(p.frame().empty());
    EXPECT_EQ(p.drag(), 16);
}

// A chain of zero entries must get through a frame without failing. The compressor's grip stands
// in for the cards here.
TEST(RackPage, EmptyChainDrawsTheBlockAndNoCard) {
    Page p;
    p.rack.chain = {};
    p.frame();
    EXPECT_FALSE(p.f.ctx.previous_widget(module_card_id(ModuleKind::Comp).with("grip")).has_value());
}

// A reveal request is used up by the next frame. For a module outside the chain it must be cleared
// as well, or it would stay pending and act in some later frame once the module came back.
TEST(RackPage, RevealExpandsTheCardAndIsClearedEvenWhenTheModuleIsAbsent) {
    Page p;
    const ModuleKind last = p.rack.chain.entries().back();
    // Starts collapsed, so the expanded state afterwards is the work of the reveal and not the
    // default.
    p.state.module_drawers[bv_engine::kind_index(last)] = DRAWER_COLLAPSED;
    p.state.reveal_module = bv_engine::kind_index(last);
    p.frame();
    EXPECT_EQ(p.state.module_drawers[bv_engine::kind_index(last)], DRAWER_EXPANDED);
    EXPECT_EQ(p.state.reveal_module, NO_MODULE);

    p.rack.chain.len = 1;  // only the first module left
    p.state.reveal_module = bv_engine::kind_index(last);
    p.frame();
    EXPECT_EQ(p.state.reveal_module, NO_MODULE);
}

// The dark theme is pinned to exactly 0.4 when bypassed, while the light theme is held to the
// range from 0.4 to 1. Without bypass the opacity is exactly 1, so cards aren't dimmed at all.
TEST(RackPage, BypassDimsTheCardsToTheMutedWeight) {
    EXPECT_FLOAT_EQ(rack_card_opacity(quorv_kit::dark_theme(), true), 0.4f);
    EXPECT_EQ(rack_card_opacity(quorv_kit::dark_theme(), false), 1.0f);
    EXPECT_GE(rack_card_opacity(quorv_kit::light_theme(), true), 0.4f);
    EXPECT_LE(rack_card_opacity(quorv_kit::light_theme(), true), 1.0f);
}

// The rate comes from the draft settings until the view state has one of its own, which then wins:
// 96000 over 44100. A draft of 4000 is raised to 8000.
TEST(RackPage, SampleRateAndLiveFlag) {
    Page p;
    p.draft.sample_rate = 4000;
    EXPECT_EQ(card_sample_rate(p.view, p.state), 8000u) << "at least 8000";
    p.draft.sample_rate = 44100;
    EXPECT_EQ(card_sample_rate(p.view, p.state), 44100u);
    p.state.sample_rate = 96000;
    EXPECT_EQ(card_sample_rate(p.view, p.state), 96000u);

    p.view.audio_running = true;
    EXPECT_TRUE(rack_live(p.view));
    p.view.bypass = true;
    EXPECT_FALSE(rack_live(p.view));
    // Bypass is taken back first, so the message is the sole cause of the result that follows.
    // Running audio alone isn't enough to be live.
    p.view.bypass = false;
    p.view.audio_message = "Audio idle — open Settings to choose a device";
    EXPECT_FALSE(rack_live(p.view));
}

TEST(CardHeader, PowerTitleResetAndRemoveQueueTheirActions) {
    Page p;
    p.frame();
    const ModuleKind comp = ModuleKind::Comp;
    // The click toggles the switch, so the expected `false` below holds only if the module starts
    // enabled. The compressor has kind index 1, the number used for its slot, drawer and focus.
    ASSERT_TRUE(p.rack.modules[1].enabled);
    const toolkit::Id card = module_card_id(comp);

    // The power switch is the widget between the grip and the title.
    const Rect grip = p.grip(comp);
    p.f.click({grip.right() + 6.0f + 17.0f, grip.center().y});
    // The comparison includes the order: the switch action comes first, then the focus.
    EXPECT_EQ(p.frame().actions,
              (std::vector<UiAction>{UiAction::set_module_enabled(false, comp), UiAction::focus_module(1)}));

    p.f.click(p.at(card.with("title")).center());
    EXPECT_EQ(p.frame().actions, (std::vector<UiAction>{UiAction::focus_module(1)}));
    // Collapsing changes the view state directly during the frame. The only action queued by the
    // title is the focus.
    EXPECT_EQ(p.state.module_drawers[1], DRAWER_COLLAPSED) << "the title toggles the card";

    p.f.click(p.at(card.with("remove")).center());
    // Removing doesn't focus the module first, unlike the power switch and the title.
    EXPECT_EQ(p.frame().actions, (std::vector<UiAction>{UiAction::remove_module(comp)}));

    // Reset: a secondary click does nothing, the keyboard does.
    const Pos2 reset = p.at(card.with("reset")).center();
    p.f.move(reset);
    p.f.pending.push_back(toolkit::event::PointerButtonEvent{reset, toolkit::PointerButton::Secondary, true, {}});
    p.f.pending.push_back(toolkit::event::PointerButtonEvent{reset, toolkit::PointerButton::Secondary, false, {}});
    EXPECT_TRUE(p.frame().empty());
    // The focus request gets a frame to take effect before Enter is sent, so the key press finds
    // the reset button focused.
    toolkit::request_focus(p.f.ctx, card.with("reset"));
    p.frame();
    p.f.key(toolkit::Key::Enter);
    EXPECT_EQ(p.frame().actions, (std::vector<UiAction>{UiAction::reset_module(comp)}));
}

// 400 gives 348, so 52 points are set aside for the buttons and gaps. At 122 the remainder is
// exactly 70; at 100 it would be 48 and is raised to 70.
TEST(CardHeader, TitleAreaKeepsSeventyPoints) {
    for (const float available : {400.0f, 122.0f, 100.0f, 0.0f}) {
        EXPECT_GE(card_title_width(available), 70.0f) << available;
    }
    EXPECT_EQ(card_title_width(400.0f), 348.0f);

    // A header row in 100 points: the title keeps 70 and the buttons follow it.
    Frames f;
    // The header environment stores pointers to this slot and to the action list, so both are
    // declared outside the frame and outlive it.
    const bv_engine::ModuleSlot slot = bv_engine::RackState::default_rack().modules[1];
    ActionList actions;
    f.frame([&](const toolkit::Context& ctx) {
        toolkit::Ui row(ctx, toolkit::Id::from_text("row"), toolkit::LayerId::background(),
                        Rect::from_min_size({0, 0}, {100, 24}), toolkit::Layout::left_to_right());
        row.set_clip_rect(Rect::from_min_size({0, 0}, {800, 600}));  // measure the rects whole
        CardHeaderEnv env;
        env.kind = ModuleKind::Comp;
        env.slot = &slot;
        env.actions = &actions;
        env.effect = "Comp";
        card_header_row(env, row);
    });
    const toolkit::Id card = module_card_id(ModuleKind::Comp);
    // These look-ups are dereferenced without a check, so the row has to draw all three widgets
    // even when it lacks the room.
    const Rect title = f.ctx.previous_widget(card.with("title"))->rect;
    const Rect reset = f.ctx.previous_widget(card.with("reset"))->rect;
    const Rect remove = f.ctx.previous_widget(card.with("remove"))->rect;
    EXPECT_FLOAT_EQ(title.width(), 70.0f);
    EXPECT_FLOAT_EQ(reset.left(), title.right() + 6.0f);
    EXPECT_FLOAT_EQ(reset.width(), 20.0f);
    EXPECT_FLOAT_EQ(reset.height(), 22.0f);
    EXPECT_FLOAT_EQ(remove.left(), reset.right() + 6.0f);
    // Remove starts 70 + 6 + 20 + 6 = 102 points after the title's left edge, already more than
    // the row's 100.
    EXPECT_GT(remove.right(), 100.0f) << "the row runs past its room rather than squeeze";
}

TEST(CardHeader, LabelsFollowTheLanguage) {
    Page p;
    toolkit::enable_accessibility(p.f.ctx, true);
    quorv_kit::store_active_language(p.f.ctx, quorv_kit::Language::German);
    p.frame();
    const toolkit::AccessibilityState a11y = toolkit::accessibility_output(p.f.ctx);
    std::vector<std::string> labels;
    for (const auto& [id, node] : a11y.nodes) {
        if (node.label) labels.push_back(*node.label);
    }
    const auto has = [&](std::string_view s) { return std::find(labels.begin(), labels.end(), s) != labels.end(); };
    // German catalog texts, not the English keys.
    EXPECT_FALSE(has("Reset Comp"));
    EXPECT_FALSE(has("Remove Comp"));
    EXPECT_FALSE(has("Comp power"));
    EXPECT_FALSE(has("Comp collapse"));
    bool any_card_label = false;
    // The checks above only demand absence and would pass on an empty tree. This one makes sure
    // that card labels were produced at all.
    for (const std::string& l : labels) any_card_label |= l.find("Comp") != std::string::npos || l.find("Kompressor") != std::string::npos;
    EXPECT_TRUE(any_card_label);
}

TEST(ModuleCard, StatusLines) {
    // Builds a default slot with one control changed, so a status line can be traced to that
    // control.
    const auto slot = [](ModuleKind k, std::string_view key, float v, bool enabled = true) {
        bv_engine::ModuleSlot s = bv_engine::RackState::default_rack().modules[bv_engine::kind_index(k)];
        s.values[*bv_engine::module_spec(k).control_index(key)] = v;
        s.enabled = enabled;
        return s;
    };
    using O = std::optional<std::string_view>;
    EXPECT_EQ(card_status_text(ModuleKind::DynamicEq, slot(ModuleKind::DynamicEq, "listen", 1.0f), true), O("Sidechain monitor on"));
    // The last argument matters per kind: with `true` the dynamic EQ still shows its line, while
    // the expander shows its line with `false` and none with `true`.
    EXPECT_EQ(card_status_text(ModuleKind::Expander, slot(ModuleKind::Expander, "listen", 1.0f), false), O("Sidechain monitor on"));
    EXPECT_EQ(card_status_text(ModuleKind::Expander, slot(ModuleKind::Expander, "listen", 1.0f), true), std::nullopt);
    EXPECT_EQ(card_status_text(ModuleKind::StereoImage, slot(ModuleKind::StereoImage, "monitor", 1.0f), false), O("Mid Solo · Centered"));
    EXPECT_EQ(card_status_text(ModuleKind::StereoImage, slot(ModuleKind::StereoImage, "monitor", 2.0f), false), O("Side Solo · Centered"));
    EXPECT_EQ(card_status_text(ModuleKind::StereoImage, slot(ModuleKind::StereoImage, "monitor", 0.0f), false), std::nullopt);
    EXPECT_EQ(card_status_text(ModuleKind::DynamicEq, slot(ModuleKind::DynamicEq, "listen", 1.0f, false), false), std::nullopt)
        << "a bypassed module shows none";
    // Comes to 0.2475 + 0.45 = 0.6975, so the body stays clearly visible at the low end of the
    // fade.
    EXPECT_FLOAT_EQ(card_body_fade(0.0f), 0.45f * 0.55f + 0.45f);
    EXPECT_FLOAT_EQ(card_body_fade(1.0f), 1.0f);
}

// Works on a bare context without drawing a frame. A record that was never written has to read the
// same as one holding its default.
TEST(RackRecords, DragSourceAndFlagsReadAsTheirDefaults) {
    toolkit::Context ctx;
    const toolkit::Id drag = rack_drag_source_id(rack_page_id());
    EXPECT_EQ(read_rack_drag_source(ctx, drag), 16);
    store_rack_drag_source(ctx, drag, 16);
    EXPECT_EQ(ctx.data([&](const toolkit::IdTypeMap& d) { return d.len(); }), 0u) << "16 is never stored";
    store_rack_drag_source(ctx, drag, 4);
    EXPECT_EQ(read_rack_drag_source(ctx, drag), 4);
    // A flag of another type under the same id stays apart.
    quorv_kit::store_flag(ctx, drag, true);
    // Clearing goes by type as well as id, so the bool stored under the same id has to survive it.
    clear_rack_drag_source(ctx, drag);
    EXPECT_EQ(read_rack_drag_source(ctx, drag), 16);
    EXPECT_EQ(quorv_kit::read_flag(ctx, drag), std::optional<bool>(true));

    EXPECT_FALSE(read_host_language_locked(ctx));
    store_host_language_locked(ctx);
    EXPECT_TRUE(read_host_language_locked(ctx));

    // One call stores the popover's open state and the held value under two ids, the second
    // derived from the first. Passing nullopt makes the held value read as absent again.
    const toolkit::Id open = peak_guard_open_id(toolkit::Id::from_text("guard"));
    store_peak_guard_state(ctx, open, true, peak_guard_held_id(open), 2);
    EXPECT_TRUE(read_popover_open(ctx, open));
    EXPECT_EQ(read_peak_guard_held(ctx, peak_guard_held_id(open)), std::optional<std::uint64_t>(2));
    store_peak_guard_state(ctx, open, false, peak_guard_held_id(open), std::nullopt);
    EXPECT_EQ(read_peak_guard_held(ctx, peak_guard_held_id(open)), std::nullopt);
    // Wipes the stored state as a whole, so the language lock falls back to false.
    quorv_kit::clear_state_store(ctx);
    EXPECT_FALSE(read_host_language_locked(ctx));
}

// Looks for records that pile up while the page animates, such as one stored under a new id in
// each frame.
TEST(RackPage, StoreStaysFlatOverManyAnimatedFrames) {
    Page p;
    p.view.audio_running = true;  // the power switches breathe
    p.f.move({200.0f, 60.0f});
    // The first 30 frames let the page create the records it normally keeps, so that they count as
    // the baseline and not as growth.
    for (int i = 0; i < 30; ++i) p.frame();
    const auto entries = [&] { return p.f.ctx.data([](const toolkit::IdTypeMap& d) { return d.len(); }); };
    const std::size_t settled = entries();
    for (int i = 0; i < 10000; ++i) {
        p.frame();
        // Checked in each frame, so a passing rise is caught too. The slack of 4 is small: one
        // extra entry per frame would fail at the fifth frame.
        ASSERT_LE(entries(), settled + 4) << "frame " << i;
    }
    EXPECT_LE(entries(), settled + 4);
}

}  // namespace

}  // namespace rack_page_test
