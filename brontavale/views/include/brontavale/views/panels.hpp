#pragma once
// The window's panels: the master panel (Level slider, OUT and IN meters,
// gain reduction and peak read-outs) with the chain overview strip below it
// in the output column, the Peak Guard fields shown in the deck's popover,
// and the tuner panel.
//
// All are immediate-mode: drawn every frame from the ShellView and the view
// state, changing the application only by queuing actions. The tuner panel
// queues none.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "brontavale/state/actions.hpp"
#include "brontavale/state/app_state.hpp"
#include "brontavale/views/chrome.hpp"
#include "brontavale/views/shell_view.hpp"
#include "bv_engine/rack.hpp"
#include "bv_engine/tuner.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/tone.hpp"
#include "toolkit/color.hpp"
#include "toolkit/painter.hpp"
#include "toolkit/response.hpp"
#include "toolkit/ui.hpp"

namespace brontavale {

// --- Level slider -----------------------------------------------------------------

struct LevelSlider {
    float& value;  // read, and overwritten when the slider changes it
    std::string_view label;
    std::function<std::string(float)> value_text;  // shown at the right of the label
    float minimum = 0.0f;
    float maximum = 1.0f;
    std::optional<float> reset_value;  // a double click sets it
    bool bipolar = false;              // fills from 0 rather than from the left end
    toolkit::Id id;
};

// A horizontal slider max(available, 96) wide and 38 high: a click or drag
// sets the value under the pointer (Shift drags move it by 0.15 of the span
// per track width), a double click resets it, the keys step it while focused.
// Changed only when the stored value's bits changed.
toolkit::Response level_slider(Ui& ui, const LevelSlider& slider);

// --- Master panel -----------------------------------------------------------------

inline constexpr float MASTER_LEVEL_MIN_DB = -24.0f;
inline constexpr float MASTER_LEVEL_MAX_DB = 12.0f;

// "dBTP" or "dBFS": from the latency reported to a host when there is one
// (non-zero: true peak), else from the rack's guard mode.
std::string_view peak_unit(const ShellView& view);
// "—" at or below −59 dB, else the signed peak with one decimal and the unit,
// in the catalog's language.
std::string peak_readout_text(const quorv_kit::Catalog& catalog, float peak_db, std::string_view unit);
// The reduction with one decimal and " dB", a negative one as 0.0 dB.
std::string gain_reduction_text(const quorv_kit::Catalog& catalog, float gain_reduction_db);
// "+3.5 dB", "0.0 dB", "-6.0 dB" in the catalog's language.
std::string master_level_text(const quorv_kit::Catalog& catalog, float level_db);
// clamp(available − 42, 64, 640); none for a width that is not a number.
std::optional<float> meter_length(float available_width);

// The Level slider, 6 points, the OUT and IN meters, 6 points, the read-outs.
void master_level_panel(Ui& ui, const ShellView& view, const ViewState& state, ActionList& actions);

// The modules in chain order from "BASS IN" to "MASTER OUT": a click focuses
// and reveals a module, its dot or a double click toggles it, a drag moves it.
void signal_chain_strip(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions);

// The right-hand column: the master panel, a divider in `divider`, the strip;
// dimmed while the rack is bypassed.
void output_column(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions, toolkit::Color32 divider);

// --- Peak Guard fields --------------------------------------------------------------

inline constexpr std::uint8_t GUARD_FIELD_COUNT = 4;

struct PeakGuardField {
    std::string_view label;  // English: "Ceiling", "Release", "Hold", "Auto Release"
    float position = 0.0f;   // of the rack's value, 0..1
    float default_position = 0.0f;
};

// Field `id` (0 ceiling, 1 release, 2 hold, 3 auto release) of the rack's guard.
PeakGuardField peak_guard_field(const bv_engine::RackState& rack, std::uint8_t id);
std::array<PeakGuardField, GUARD_FIELD_COUNT> peak_guard_fields(const bv_engine::RackState& rack);
// The value at `position` as the knob shows it, with "dBTP" for the ceiling
// in true-peak mode, in the catalog's language.
std::string peak_guard_value_text(const quorv_kit::Catalog& catalog, std::uint8_t id, float position, bool true_peak);

// One field's 48-point knob: a drag start takes the held slot and queues
// BeginGesture then SetGuardControl, a change SetGuardControl, a drag stop
// EndGesture only when the slot holds this field.
toolkit::Response peak_guard_knob(Ui& ui, const PeakGuardField& field, std::uint8_t id, bool true_peak,
                                  PeakGuardPanelState& held, ActionList& actions);

// --- Tuner panel ----------------------------------------------------------------

// Success within ±3 cents, warning further off; without a reading neutral
// while listening, warning when there is no input to listen to.
quorv_kit::Tone tuner_tone(const bv_engine::TunerReading& reading, bool listening);
// The reading's cents clamped to ±50; 0 without a reading (NaN reads as 0).
float tuner_needle_target(const bv_engine::TunerReading& reading);
// Each zone's opacity for the tone, zones from the flat end to the sharp end.
std::array<float, 5> tuner_zone_opacities(quorv_kit::Tone tone);
// The chip of the open string the reading names exactly (B0, E1, A1, D2, G2).
std::optional<std::size_t> tuner_string_index(const bv_engine::TunerReading& reading);

struct TunerTexts {
    std::string note;    // "E1", "C♯2", "--"
    std::string detail;  // "+2¢ · 41.2 Hz", or what the panel waits for
    std::optional<std::string> long_detail;  // with " · in tune" within ±3 cents
};
TunerTexts tuner_readout_text(const quorv_kit::Catalog& catalog, const bv_engine::TunerReading& reading, bool listening);

// The dark instrument face in `rect`: ticks, the five zones and the needle at
// `shown_cents` (pinned at ±50).
void paint_tuner_gauge(const toolkit::Painter& painter, toolkit::Rect rect, bool present, quorv_kit::Tone tone,
                       float shown_cents, bool dark);
// The five string chips, the matching one selected.
void tuner_string_strip(Ui& ui, const bv_engine::TunerReading& reading);

// The gauge (at least 110 wide), 4, the note line, 6, the detail line, 4,
// the string chips. Queues nothing.
void tuner_panel(Ui& ui, const bv_engine::TunerReading& reading, bool listening);

}  // namespace brontavale
