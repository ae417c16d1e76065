/*
 * Keeps the output stage's ceiling, release, hold and auto-release values inside their table
 * ranges, and converts them to knob positions and display text. Every conversion first looks up
 * the control's table entry, which supplies the limits, default, unit and decimals. Position and
 * value mappings are inverse pairs, so a change to one side needs the same change on the other.
 */
#include "fx_core/output_controls.hpp"

#include <charconv>
#include <cmath>

#include "fx_core/numeric.hpp"

namespace fx_core {
namespace {

const OutputControlSpec& spec_of(OutputControl control) {
    const auto index = static_cast<std::size_t>(control);
    // An out-of-range byte is read as the ceiling rather than past the table.
    return OUTPUT_CONTROL_SPECS[index < std::size(OUTPUT_CONTROL_SPECS) ? index : 0];
}

float clamp_value(const OutputControlSpec& spec, float value) {
    return clamp_finite(value, spec.min, spec.max, spec.default_value);
}

float default_position(OutputControl control) {
    switch (control) {
        case OutputControl::Release: return RELEASE_DEFAULT_POSITION;
        // Inverts the p * 18 - 18 of output_control_from_position, so the default ceiling's
        // position can match there.
        case OutputControl::Ceiling: return (DEFAULT_CEILING_DB + 18.0f) / 18.0f;
        default: return 0.0f;
    }
}

}  // namespace

// PeakGuard runs this on its own copy before deriving coefficients, so its exponentials and hold
// length start from clamped values.
void sanitize_output_controls(OutputControls& controls) {
    controls.ceiling_db = clamp_value(spec_of(OutputControl::Ceiling), controls.ceiling_db);
    controls.release_ms = clamp_value(spec_of(OutputControl::Release), controls.release_ms);
    controls.hold_ms = clamp_value(spec_of(OutputControl::Hold), controls.hold_ms);
    controls.auto_release_pct = clamp_value(spec_of(OutputControl::AutoRelease), controls.auto_release_pct);
}

void set_output_control(OutputControls& controls, OutputControl control, float value) {
    const float v = clamp_value(spec_of(control), value);
    switch (control) {
        case OutputControl::Release: controls.release_ms = v; break;
        case OutputControl::Hold: controls.hold_ms = v; break;
        case OutputControl::AutoRelease: controls.auto_release_pct = v; break;
        // Matches the fallback in spec_of: an unknown control is clamped with the first entry's
        // range and stored as the ceiling.
        default: controls.ceiling_db = v; break;
    }
}

float output_control_to_position(OutputControl control, float value) {
    const OutputControlSpec& spec = spec_of(control);
    const float v = clamp_value(spec, value);
    // Release is logarithmic: 5 ms sits at 0, 1000 ms at 1, and the midpoint is about 70.7 ms (5 *
    // sqrt(200)).
    if (control == OutputControl::Release) return std::log(v / 5.0f) / std::log(200.0f);
    return (v - spec.min) / (spec.max - spec.min);
}

float output_control_from_position(OutputControl control, float position) {
    const OutputControlSpec& spec = spec_of(control);
    // Infinities also give the default here, not an end of the range.
    if (!std::isfinite(position)) return spec.default_value;
    const float p = position < 0.0f ? 0.0f : (position > 1.0f ? 1.0f : position);
    // Exact comparison on purpose: only a knob resting on the default position
    // returns the default bit for bit.
    if (p == default_position(control)) return spec.default_value;
    switch (control) {
        case OutputControl::Release: {
            const float v = 5.0f * std::pow(200.0f, p);
            // Rounding in pow may land just past an end, so the result is clamped again.
            return clamp_finite(v, 5.0f, 1000.0f, 60.0f);
        }
        case OutputControl::Hold:
        case OutputControl::AutoRelease: return 100.0f * p;
        default: return p * 18.0f - 18.0f;
    }
}

std::string format_output_control(OutputControl control, float value, bool true_peak) {
    const OutputControlSpec& spec = spec_of(control);
    const std::string_view unit = (control == OutputControl::Ceiling && true_peak) ? std::string_view("dBTP") : spec.unit;
    const float v = clamp_value(spec, value);

    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, spec.decimals);
    // to_chars writes no terminator, so the returned end pointer sets the length.
    std::string text(digits, result.ptr);
    if (unit != "%") text.push_back(' ');
    text.append(unit);
    return text;
}

}  // namespace fx_core
