#pragma once
// The window's chrome and frame: the title bar with the caption, menus and
// window buttons, the deck strip, the status bar, the audio toasts, the body's
// split layout, the tuner window's frame, and draw_shell, which draws one pass
// of the whole window in its fixed order.
//
// Every view takes the frame's ShellView, the window's view state and the
// frame's action list, and changes the application only by queuing actions.
// The areas other views fill (the Peak Guard, side panel, rack, master
// column, tuner panel) are the functions at the end of this header.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brontavale/state/actions.hpp"
#include "brontavale/state/app_state.hpp"
#include "brontavale/views/shell_view.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/icons.hpp"
#include "quorv_kit/tone.hpp"
#include "quorv_kit/menus.hpp"
#include "quorv_kit/notice.hpp"
#include "quorv_kit/status_bar.hpp"
#include "quorv_kit/window_controls.hpp"
#include "toolkit/function_ref.hpp"
#include "toolkit/context.hpp"
#include "toolkit/response.hpp"
#include "toolkit/ui.hpp"

namespace brontavale {

using toolkit::Context;
using toolkit::Ui;

// The application's own short texts come as English and Chinese pairs: true
// when the active language's code begins with "zh".
bool ui_is_chinese(const Context& ctx);

// --- Title bar -------------------------------------------------------------------

inline constexpr float TITLE_BAR_HEIGHT = 44.0f;
inline constexpr float TITLE_ROW_HEIGHT = 26.0f;
inline constexpr float WINDOW_BUTTONS_WIDTH = 55.0f;

// "Close", "Minimize", "Maximize", "Restore", in every language.
quorv_kit::WindowControlLabels window_button_labels();

// The four menu titles ("Voice", "Edit", "View", "Help", or their Chinese
// forms) as the kit measures a strip of bar titles; the caption leaves it free.
float menu_titles_width(const Ui& ui, bool chinese);

struct TitlebarClicks {
    bool caption = false;  // the brand mark: the About sheet
    bool close = false;    // the close button (standalone only)
    // What the caption and the menu bar cover: gestures there are not the window's.
    toolkit::Rect caption_rect = toolkit::Rect::nothing();
    toolkit::Rect menus_rect = toolkit::Rect::nothing();
};

// The top panel, exactly 44 high, in the chrome's panel fill, with the kit's
// edge highlight and a separator line along its bottom. Embedded, the bar
// keeps its caption and menus but has no buttons and does not move the window.
TitlebarClicks window_titlebar(const Context& ctx, const quorv_kit::StylePalette& chrome, bool standalone,
                               const quorv_kit::WindowControlLabels& labels, const ShellView& view, ViewState& state,
                               ActionList& actions);
// The panel's content: the whole of it senses clicks and drags (standalone),
// beneath the caption, menus and buttons, which take the pointer first. A
// double click maximises or restores; a primary drag moves the window.
TitlebarClicks titlebar_drag_area(Ui& ui, bool standalone, const quorv_kit::WindowControlLabels& labels,
                                  const ShellView& view, ViewState& state, ActionList& actions);
// Caption and menus in the left region (the width less the 55-point button
// strip), then the window buttons, or 55 points of space when embedded.
TitlebarClicks titlebar_row(Ui& ui, bool standalone, const quorv_kit::WindowControlLabels& labels,
                            const ShellView& view, ViewState& state, ActionList& actions);

// --- Menus -----------------------------------------------------------------------

// What the menu bar reads of the application each frame.
struct MenuBarInput {
    std::optional<std::string_view> user_voice_name;  // the current voice when it is a user voice
    bool can_undo = false;
    bool can_redo = false;
    bool bypass = false;
    bool reduced_menus = false;  // hosted: a shorter Edit menu, no Quit, no VST3 install
    bool settings_shown = false;
    MenuRowProvider software_update_row = nullptr;  // drawn where a menu asks for it
};
MenuBarInput menu_bar_input(const ShellView& view, const ViewState& state);

// One row of a menu and what choosing it does: queue the action, or switch
// the side panel's page directly.
struct AppMenuEntry {
    quorv_kit::MenuRow row;
    std::optional<UiAction> action;
    std::optional<std::uint8_t> side_page;
    bool separator_before = false;
};
struct AppMenu {
    std::string_view title;
    std::vector<AppMenuEntry> entries;
    // The updater's own row leads the menu (drawn only where the program
    // passes one in and runs an update controller; its label is in the
    // updater's ten languages).
    bool software_update = false;
};
// Voice, Edit, View and Help, each label in English or Chinese.
std::vector<AppMenu> app_menus(const MenuBarInput& input, std::uint8_t side_page, bool chinese);

// The four menus in the kit's menu bar; a chosen row closes its menu, then
// acts. Gives back what the titles cover.
toolkit::Rect app_menu_bar(Ui& ui, const MenuBarInput& input, std::uint8_t& side_page, ActionList& actions);
// The menu bar in the room the caption leaves; gives back what its titles cover.
toolkit::Rect menu_bar_area(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions);

// --- Deck --------------------------------------------------------------------------

inline constexpr float DECK_HEIGHT = 40.0f;

// The 40-point strip under the title bar holding the deck row.
void deck_panel(const Context& ctx, const ShellView& view, ViewState& state, ActionList& actions);
// The deck's row: the voice stepper, Save, the A/B compare pair, and from the
// right the Demo and Tuner buttons (not embedded) and the Peak Guard.
void deck_row(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions);

// A deck button: the kit's small ghost button with its icon before the label,
// or in its compact form the hover button with the label as tooltip.
struct DeckButton {
    std::string_view label;
    quorv_kit::Icon icon = quorv_kit::NO_ICON;
    std::optional<quorv_kit::Tone> dot;  // warning while unsaved, success while guarding
    bool selected = false;
    bool compact = false;
};
toolkit::Response deck_button(Ui& ui, const DeckButton& button);

// The voice a stepper arrow loads: the neighbour of `current` in the listing,
// wrapping; without a current entry Previous takes the last, Next the first;
// none only for an empty listing.
std::optional<VoiceListEntry> step_voice(std::span<const VoiceListEntry> listing, std::optional<std::size_t> current,
                                         bool forwards);
// "E1" for MIDI note 28: the name from C to B, then the octave.
std::string midi_note_name(std::uint8_t note);

// The title caption's logo button, 30 x 26, with the tooltip "About Brontavale".
toolkit::Response about_logo_button(Ui& ui);

struct ShortcutFlags {
    bool hosted = false;
    bool can_undo = false;
    bool can_redo = false;
};
// Once a frame, last: Ctrl+Z, Ctrl+Shift+Z or Ctrl+Y, Space and Ctrl+Comma, each
// taken from the frame's input when it matches. Off while a dialog, sheet or
// the settings are up, when hosted, and while a text editor has the keyboard;
// undo, redo and bypass also while a side-panel text field has focus.
void keyboard_shortcuts(const Context& ctx, ShortcutFlags flags, const ViewState& state, ActionList& actions);

// --- Popover and Peak Guard ---------------------------------------------------------

enum class PopoverPlacement : std::uint8_t { Below = 0, Above = 1, Beside = 2 };

struct PopoverOptions {
    toolkit::Id id;
    toolkit::Rect anchor;  // the button that opened it
    float width = 302.0f;
    PopoverPlacement placement = PopoverPlacement::Below;
};

// Where the card goes in the safe rect: beside the anchor (8 to its left)
// when asked and there is room, else at the anchor's left edge, below it (6
// under, at least 80 left inside) or above when there is more room there.
toolkit::Rect popover_rect(toolkit::Rect safe, const PopoverOptions& options, float measured_height);

// The floating card next to its anchor, shown while `open`; Escape or a press
// outside it and the anchor on the window's own layers clears `open`. The
// card's rect when it was shown.
std::optional<toolkit::Rect> show_popover(const Context& ctx, const PopoverOptions& options, bool& open,
                                          toolkit::FunctionRef<void(Ui&)> content);

// The Peak Guard popover's memory, under "rack-peak-guard": open, and the
// knob whose drag is under way.
struct PeakGuardPanelState {
    bool open = false;
    bool held = false;
    std::uint8_t held_field = 0;
};
toolkit::Id peak_guard_panel_id();

struct PeakGuardInputs {
    bool compact = false;
    bool limiter = true;
    std::uint8_t guard_mode = bv_engine::GUARD_MODE_LIVE;
    float latency_ms = 0.0f;
    bool latency_pending = false;  // the plug-in's host has not taken a new latency yet
};
// The panel's inputs for the frame: the rack's master section, the lookahead
// of 384 samples in true-peak mode at the host's rate (else the session's,
// else the requested one, at least 8000), and whether a host has yet to take
// the mode's latency.
PeakGuardInputs peak_guard_inputs(const ShellView& view, const ViewState& state, bool compact);
// "Lookahead 8.00 ms", "Zero-latency sample-peak protection" or "Awaiting host
// latency update", in the active language.
std::string peak_guard_latency_line(const Context& ctx, const PeakGuardInputs& inputs);

// The Peak Guard button and, while open, its popover: the limiter toggle, the
// mode, the latency line and the four guard knobs. A knob drag cut off by the
// popover closing still ends its gesture.
void peak_guard_panel(Ui& ui, const PeakGuardInputs& inputs, const ShellView& view, ActionList& actions);

// --- Status bar --------------------------------------------------------------------

// The kit's 29-point bottom bar: the audio-path summary and the status line.
void status_bar(const Context& ctx, const ShellView& view);

// The bar's row: a start-up warning leads the status line, which follows it
// after " · "; the tooltip gives the warning whole (where the file went and
// why) on a line of its own.
quorv_kit::StatusBarRow status_bar_row_of(const Context& ctx, const ShellView& view);

// --- Audio toasts ------------------------------------------------------------------

// While the audio is idle for a reason: the alert with "Restart audio" and,
// unless the settings are open, the one that opens them.
std::vector<quorv_kit::Toast> audio_toast_list(std::optional<std::string_view> idle_reason, bool settings_open,
                                               bool chinese);
// Shows them in the kit's stack at the bottom corner; their buttons queue
// ApplyAudioSettings and SetSettingsOpen(true), a dismissal nothing.
void audio_toasts(const Context& ctx, const ShellView& view, const ViewState& state, ActionList& actions);

// --- Body layout -------------------------------------------------------------------

struct BodyColumns {
    bool side_panel = true;
    bool master_column = true;
    friend bool operator==(const BodyColumns&, const BodyColumns&) = default;
};
// Which side columns a window `width` points wide shows: in the program the
// side panel always and the master column from 900; embedded from 760 and 1020.
BodyColumns body_columns(float width, bool embedded);

// Everything between the deck and the status bar: the side panel, the rack
// and the master column in two nested split panes whose sizes live in the
// view state.
void shell_body(const Context& ctx, const ShellView& view, ViewState& state, ActionList& actions);
void left_split(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions, BodyColumns columns);
void right_split(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions, BodyColumns columns);

// --- Tuner window ------------------------------------------------------------------

// The kit's modal with the tuner panel; closing it queues SetTunerOpen(false).
void tuner_window(const Context& ctx, const ShellView& view, ViewState& state, ActionList& actions);

// --- The frame ---------------------------------------------------------------------

// One pass of the window: the backdrop, the title bar and resize zones, the
// deck, the status bar, the body, the windows and sheets that are open, the
// toasts; gives back `actions` with what the views queued.
ActionList draw_shell(const Context& ctx, const ShellView& view, ViewState& state, ActionList actions);

// --- Areas other views fill ----------------------------------------------------------
// Each draws into the ui it is given (its rect is the area) and queues what
// the user did; the layout above never needs to change when they grow.

// The four guard knobs in two rows inside the Peak Guard popover; `held`
// tracks the knob whose drag is under way.
void peak_guard_knobs(Ui& ui, const ShellView& view, PeakGuardPanelState& held, ActionList& actions);
// The side panel (voice browser or modules rail).
void side_panel_area(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions);
// The rack page; `master_beside` is false when no master column stands beside it.
void rack_area(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions, bool master_beside);
// The master column's content, inside its card.
void master_column_area(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions);
// The tuner panel inside the tuner window.
void tuner_panel_area(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions);

}  // namespace brontavale
