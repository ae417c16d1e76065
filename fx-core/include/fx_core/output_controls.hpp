#pragma once
// The four user controls of the master peak guard: their record, ranges,
// knob laws and value texts. Pure functions over plain values, callable from
// any thread.
#include <cstdint>
#include <string>
#include <string_view>

namespace fx_core {

// The dB value of the linear ceiling 0.95, rounded to f32. Every component
// that stores or compares a default ceiling uses this one constant, so the
// peak guard can recognise it and use 0.95 exactly.
inline constexpr float DEFAULT_CEILING_DB = -0x1.c83876p-2f;  // 20·log10(0.95)

struct OutputControls {
    float ceiling_db = DEFAULT_CEILING_DB;
    float release_ms = 60.0f;
    float hold_ms = 0.0f;
    float auto_release_pct = 0.0f;
};

enum class OutputControl : std::uint8_t {
    Ceiling = 0,
    Release = 1,
    Hold = 2,
    AutoRelease = 3,
};

struct OutputControlSpec {
    std::string_view label;
    std::string_view unit;  // the ceiling's unit depends on the guard mode
    float min;
    float max;
    float default_value;
    int decimals;
};

// Knob position of the release default; a knob left there maps back to
// exactly 60 ms.
inline constexpr float RELEASE_DEFAULT_POSITION = 0.4689992f;

// Indexed by OutputControl. The ceiling's unit here is the live-mode one; the
// value text switches it to "dBTP" in true-peak mode.
inline constexpr OutputControlSpec OUTPUT_CONTROL_SPECS[] = {
    {"Ceiling", "dBFS", -18.0f, 0.0f, DEFAULT_CEILING_DB, 2},
    {"Release", "ms", 5.0f, 1000.0f, 60.0f, 0},
    {"Hold", "ms", 0.0f, 100.0f, 0.0f, 0},
    {"Auto Release", "%", 0.0f, 100.0f, 0.0f, 0},
};

void sanitize_output_controls(OutputControls& controls);
void set_output_control(OutputControls& controls, OutputControl control, float value);
float output_control_to_position(OutputControl control, float value);
float output_control_from_position(OutputControl control, float position);
std::string format_output_control(OutputControl control, float value, bool true_peak);

}  // namespace fx_core
