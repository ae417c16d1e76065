#pragma once
// Level meters and read-out tiles: small display widgets that only draw and
// report the response of their area; nothing is kept between frames.
//
// A level meter is a bar of three colour zones (success up to 0.72 of full
// scale, warning up to 0.9, danger above) with a fainter peak bar behind the
// level, tick marks, an optional peak-hold marker and a clip lamp at the far
// end; horizontal with its label on the left, or vertical with it below.

#include <optional>
#include <string>
#include <string_view>

#include "toolkit/response.hpp"
#include "toolkit/ui.hpp"

namespace quorv_studio_kit {

struct LevelMeter {
    std::optional<float> hold;  // peak-hold marker, 0..1
    std::optional<std::string> label;
    float level = 0.0f;  // filled fraction, 0..1, never past `peak`
    float peak = 0.0f;   // fraction of the faint peak bar, 0..1
    float length = 160.0f;     // along the axis, points
    float thickness = 12.0f;   // across the axis
    float label_width = 0.0f;  // least width of a horizontal meter's label column
    bool clip = false;         // the clip lamp is lit
    bool vertical = false;

    // Fractions clamped to 0..1 (not a number reads as 0), the level no higher
    // than the peak; the lamp lights from a peak of 0.995.
    static LevelMeter create(float level, float peak);
};

// Readings in dB over a 60 dB scale (−60 dB and below, or not a number, are
// empty); the lamp lights from a peak of −0.05 dB.
LevelMeter meter_from_db(float level_db, float peak_db);

// Fields may be changed between construction and the call; a caller writing
// them directly keeps them in range (bars stop at the zone ends).
toolkit::Response level_meter(toolkit::Ui& ui, const LevelMeter& meter);

// Two labelled values in bordered tiles side by side, the second only with a
// label; `alarm` draws the second tile in the danger colour. Tiles are at
// least 46 points wide, so a narrow area may overflow.
void readout_pair(toolkit::Ui& ui, std::string_view first_label, std::string_view first_value,
                  std::optional<std::string_view> second_label, std::string_view second_value, bool alarm);

}  // namespace quorv_studio_kit
