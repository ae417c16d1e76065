#pragma once
#include <array>
// A module card's body: the module detail (screen, main control grids,
// detail sections), the rules that grey out controls, the control grids and
// their cells, the knob and the choice selector, and how these describe
// themselves to assistive technology.
//
// Nothing here changes the rack: a gesture becomes BeginGesture, SetControl
// and EndGesture on the frame's action list. Drags, hovers and focus live in
// the toolkit's per-id memory. UI thread only.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brontavale/state/actions.hpp"
#include "brontavale/views/access.hpp"
#include "brontavale/views/rack.hpp"
#include "bv_engine/catalog.hpp"
#include "bv_engine/rack.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/color.hpp"
#include "toolkit/id.hpp"
#include "toolkit/inline_vector.hpp"
#include "toolkit/response.hpp"
#include "toolkit/ui.hpp"

namespace brontavale {

// --- Control-active rules -----------------------------------------------------------

// Whether the control `key` of the module takes effect with the slot's other
// values; every control of a disabled module is inactive. An inactive control
// is still drawn (disabled) and still shows its value.
bool control_active(const bv_engine::ModuleSpec& spec, const bv_engine::ModuleSlot& slot, std::string_view key);

// --- Module detail ------------------------------------------------------------------

// Below this width of the card's body the screen stands above the controls
// (74 high), from it on beside them (184 × 84): 576 for octave, envelope,
// dynamic EQ and expander, 420 for the rest.
float detail_width_threshold(ModuleKind kind);

// The body of an expanded card: screen, main grids, then (when the main grids
// leave controls out) the chorus's engine grid and the detail sections.
void module_detail(toolkit::Ui& ui, const ModuleCardInput& input, ActionList& actions);

// --- Control grids ---------------------------------------------------------------------

// What every grid and cell of one module reads.
struct ControlGridEnv {
    ModuleKind kind = ModuleKind::Gate;
    const bv_engine::ModuleSpec* spec = nullptr;
    const bv_engine::ModuleSlot* slot = nullptr;
    toolkit::Color32 accent;
    quorv_kit::Theme theme;  // the plain theme of the card
};

inline constexpr float CONTROL_CELL_HEIGHT = 74.0f;

// The knob cells' width for a grid whose first control is `first_key`, at
// the available width `w` where the grid starts.
float grid_cell_width(ModuleKind kind, std::string_view first_key, float w);
// One control's width in a grid: knobs take the cell width, choices 112
// (routing 208, monitor 218, bass_slope 168, a choice keyed "range" 192).
float control_width(const bv_engine::ControlSpec& control, float cell_width);
// A choice shown on a full-width line of its own below the packed rows.
bool is_wide_choice(ModuleKind kind, const bv_engine::ControlSpec& control);

// Where a grid's controls go: packed rows of cells, then the wide choices.
struct GridLayout {
    float cell_width = 72.0f;
    using Indices = toolkit::InlineVector<std::size_t, bv_engine::MAX_CONTROLS>;
    toolkit::InlineVector<Indices, bv_engine::MAX_CONTROLS> rows;  // control indices, left to right
    Indices wide;
    std::array<float, bv_engine::MAX_CONTROLS> widths{};  // each packed control's cell width
};
// `label_room`, indexed by control, is the width a knob's one-line label
// needs (0: none): a knob cell widens to it, up to KNOB_CELL_MAX_WIDTH, so
// a label is cut only where even that is too narrow.
inline constexpr float KNOB_CELL_MAX_WIDTH = 126.0f;
GridLayout control_grid_layout(const bv_engine::ModuleSpec& spec, std::span<const std::size_t> indices, float w,
                               std::span<const float> label_room = {});

// The grid of a half-open index range, of a list of indices, or of keys.
void control_grid(toolkit::Ui& ui, const ControlGridEnv& env, ControlRange range, ActionList& actions);
void control_grid(toolkit::Ui& ui, const ControlGridEnv& env, std::span<const std::size_t> indices, ActionList& actions);
void control_grid_keys(toolkit::Ui& ui, const ControlGridEnv& env, std::span<const std::string_view> keys,
                       ActionList& actions);

// The knob of range control `index` in a cell of the ui's width.
toolkit::Response control_cell(toolkit::Ui& ui, const ControlGridEnv& env, std::size_t index, bool active,
                               ActionList& actions);
// The selector of choice control `index`.
void choice_cell(toolkit::Ui& ui, const ControlGridEnv& env, std::size_t index, bool active, ActionList& actions);

// A range control's highest reachable value: its maximum, or for the
// octave's Track Low one semitone under the current Track High.
float control_upper_bound(const bv_engine::ModuleSpec& spec, const bv_engine::ModuleSlot& slot, std::size_t index);
// The English text a control's knob is labelled with (catalog key).
std::string_view control_label(ModuleKind kind, const bv_engine::ControlSpec& control);
// The English hover text of a knob in the control's state, none where it has
// none: only while active, except in the stereo image and the acoustic room.
std::optional<std::string_view> control_help(ModuleKind kind, std::string_view key, bool active);

// The actions of one knob's frame, in order: BeginGesture when its drag
// started, SetControl with `value` when it changed, EndGesture when the drag
// stopped.
void queue_knob_actions(const toolkit::Response& knob, ModuleKind kind, std::size_t index, float value,
                        ActionList& actions);

// The knob's own id: stable per card and control, whatever is drawn around it.
toolkit::Id knob_widget_id(ModuleKind kind, std::size_t index);

// --- Drag ranges ------------------------------------------------------------------------
// Shared by every knob and slider that reports a value; minimum ≤ maximum.

struct DragRange {
    double minimum = 0.0;
    double maximum = 1.0;
};
// A finite value clamped into the range; ±∞ to the nearer end; NaN as 0.
double drag_clamp(DragRange range, double value);
// The clamped value's fraction of the span (0 for an empty span).
double drag_position(DragRange range, double value);
struct DragResult {
    double value = 0.0;
    bool at_end = false;  // the result reached either end
};
// The clamped value moved by `fraction` of the span.
DragResult drag_by(DragRange range, double value, double fraction);

// --- Knob -------------------------------------------------------------------------------

struct KnobConfig {
    // Read, and overwritten when the knob changes it.
    float& value;
    std::optional<float> default_value{};  // a non-finite default counts as absent
    std::optional<float> label_width{};    // the caption's column instead of the knob's width
    std::string_view label{};              // may be empty
    float minimum = 0.0f;  // for log controls, knob positions
    float maximum = 1.0f;
    std::optional<toolkit::Id> id{};  // none: the ui's next automatic id
    float diameter = 38.0f;
    bool bipolar = false;
    bool two_line_label = false;
    // The value as the knob shows it; none shows the plain number.
    std::function<std::string(float)> value_text{};
};

// Both ends finite, minimum ≤ maximum and a finite span.
bool knob_range_valid(float minimum, float maximum);
// max(diameter + 22, 64) × (diameter + label height + 21), the label 15 high
// (28 with two lines, 0 when empty).
toolkit::Vec2 knob_size(const KnobConfig& config);

// The rotary control: double-click resets to the default, a drag moves the
// value ((0.35·dx − dy)/150 of the range, a tenth of that with Shift), keys
// step it while focused. The response's changed flag says the value was
// written this frame. `hover` is shown as the knob's hover text (after the
// caption when the painter had to cut it).
toolkit::Response knob(toolkit::Ui& ui, const KnobConfig& config, std::string_view hover = {});

// --- Choice selector ------------------------------------------------------------------

// clamp(round(value), 0, count − 1); a non-finite value selects the first.
std::size_t selected_option(float value, std::size_t count);
// The English text of option `option`: the stereo image's monitor reads
// "Mid Signal" and "Side Signal" for its Mid and Side.
std::string_view option_label(ModuleKind kind, const bv_engine::ControlSpec& control, std::size_t option);

// The label and a row of option buttons; a click on an option that is not
// the selected one queues SetControl with its index.
void choice_selector(toolkit::Ui& ui, ModuleKind kind, std::size_t index, const bv_engine::ControlSpec& control,
                     float value, bool active, ActionList& actions);

}  // namespace brontavale
