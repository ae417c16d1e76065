/*
 * Turns key chords into actions: undo, redo, bypass and opening the settings. Matching presses are
 * removed from the frame's input as they are recognised, so the order of the checks matters.
 * Nothing is taken while a dialog, sheet or text editor has the user's attention, or when the view
 * is hosted.
 */
#include <algorithm>
#include <variant>

#include "brontavale/views/chrome.hpp"
#include "toolkit/input_state.hpp"

namespace brontavale {
namespace {

using toolkit::Key;

struct Chord {
    bool command = false;
    bool shift = false;
    Key key = Key::Escape;
};

// Takes the presses of exactly this chord (Alt not held) from the frame's
// input: Ctrl+Z does not take Ctrl+Shift+Z.
bool take(const Context& ctx, Chord chord) {
    return ctx.input_mut([&](toolkit::InputState& input) {
        const auto matches = [&](const toolkit::Event& e) {
            const auto* k = std::get_if<toolkit::event::KeyEvent>(&e);
            if (k == nullptr || !k->pressed || k->key != chord.key) return false;
            const toolkit::Modifiers& m = k->modifiers;
            // Either Command or Ctrl satisfies the command flag, and a chord without it refuses
            // both. Space with Ctrl held therefore does not match plain Space.
            return (m.command || m.ctrl) == chord.command && m.shift == chord.shift && !m.alt;
        };
        // Removes every match at once, so two presses of the same chord in one frame count as one.
        const auto end = std::remove_if(input.events.begin(), input.events.end(), matches);
        const bool taken = end != input.events.end();
        input.events.erase(end, input.events.end());
        return taken;
    });
}

// Judged by the input method request in the platform output: a value there means some widget is
// taking text.
bool text_editor_focused(const Context& ctx) {
    return ctx.read([](const toolkit::ContextState& s) { return s.platform_output.ime.has_value(); });
}

}  // namespace

void keyboard_shortcuts(const Context& ctx, ShortcutFlags flags, const ViewState& state, ActionList& actions) {
    if (state.pending_confirmation.kind != ConfirmationKind::None || state.settings_open || state.about_open || state.save_sheet_open ||
        flags.hosted || text_editor_focused(ctx)) {
        return;
    }
    if (!state.text_field_focused) {
        // A single | on purpose: both chords are taken even when the first one matched. With || a
        // Ctrl+Y from the same frame would stay in the input.
        const bool redo = take(ctx, {true, true, Key::Z}) | take(ctx, {true, false, Key::Y});
        const bool undo = take(ctx, {true, false, Key::Z});
        // Redo wins when both were pressed. The presses are already gone from the input even if
        // there is nothing to redo or undo.
        if (redo && flags.can_redo) {
            push_action(actions, UiAction::of(UiActionKind::Redo));
        } else if (undo && flags.can_undo) {
            push_action(actions, UiAction::of(UiActionKind::Undo));
        }
        if (take(ctx, {false, false, Key::Space})) push_action(actions, UiAction::of(UiActionKind::ToggleBypass));
    }
    // Outside the check above, so a focused text field alone does not block it.
    if (take(ctx, {true, false, Key::Comma})) push_action(actions, UiAction::set_settings_open(true));
}

}  // namespace brontavale
