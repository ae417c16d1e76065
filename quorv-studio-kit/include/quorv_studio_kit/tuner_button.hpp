#pragma once
// The tuner at a glance: a compact button with a status dot (grey without a
// note, green in tune, amber off pitch), an optional icon and one line of
// text, the label then the note and its deviation. It returns the toolkit
// response; the caller opens the tuner on a click.
//
// State (temporary): an animated hover value under the button id +
// "tuner-hover". UI thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorv_kit/icons.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/response.hpp"
#include "toolkit/ui.hpp"

namespace quorv_studio_kit {

inline constexpr std::uint8_t TUNE_OFF_PITCH = 0;
inline constexpr std::uint8_t TUNE_IN_TUNE = 1;
inline constexpr std::uint8_t TUNE_AUTOMATIC = 2;

struct TunerButton {
    bool present = false;  // a pitch reading is available
    float cents = 0.0f;
    std::string_view label;  // shown first
    std::optional<std::string_view> note;
    std::optional<std::string_view> detail;  // after the note, instead of the cents
    std::optional<std::string_view> hover_text;
    float width = 120.0f;
    float tolerance = 3.0f;  // largest |cents| in tune when tune_state is automatic
    bool active = false;     // the tuner is open: drawn selected
    std::uint8_t tune_state = TUNE_AUTOMATIC;
    std::uint8_t size = 0;  // 0 follows the density, 1 small, 2 medium, 3 large
    quorv_kit::Icon icon = quorv_kit::NO_ICON;
};

toolkit::Response tuner_hover_display(toolkit::Ui& ui, const TunerButton& options);

// --- The parts of the drawing, for the deck and for tests -----------------------

struct TunerButtonSize {
    float font_size = 12.0f;
    float height = 24.0f;
    std::uint8_t corner_radius = 5;
};
TunerButtonSize tuner_button_size(const quorv_kit::Theme& theme, std::uint8_t size);
// The shown line: label, " · ", then the note part ("--" without a note).
std::string tuner_button_text(const TunerButton& options);
// The part after the label: " · " and the note part. It stays whole while
// the label shortens to fit.
std::string tuner_button_reading(const TunerButton& options);
enum class TunerTone : std::uint8_t { None, InTune, OffPitch };
TunerTone tuner_tone(const TunerButton& options);
// Where the text starts from the button's left edge: 19, or 35 with an icon.
float tuner_text_offset(quorv_kit::Icon icon);

}  // namespace quorv_studio_kit
