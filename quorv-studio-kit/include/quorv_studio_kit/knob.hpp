#pragma once
// The knob painter: one rotary control of a module card (caption, scale
// ticks, value arc from the minimum or from the centre, body and pointer,
// value text, focus ring). It only paints; the knob widget owns the
// interaction and passes its state in.
//
// Angles are radians on screen (y down). The sweep runs 270° clockwise
// through the top, from −5π/4 (lower left) to π/4 (lower right).

#include <optional>
#include <string>
#include <string_view>

#include "quorv_kit/theme.hpp"
#include "toolkit/painter.hpp"
#include "toolkit/shape.hpp"

namespace quorv_studio_kit {

using toolkit::Color32;
using toolkit::Painter;
using toolkit::Pos2;
using toolkit::Rect;

inline constexpr float KNOB_SWEEP_START = -3.92699082f;  // −5π/4
inline constexpr float KNOB_SWEEP_END = 0.78539816f;     // π/4

// Positions are fractions 0..1 of the control's range.
struct KnobPaint {
    std::string_view caption;
    Color32 caption_color;
    float caption_band = 16.0f;  // height of the caption band over the dial
    float diameter = 44.0f;
    float value = 0.0f;
    float centre = 0.5f;  // bipolar knobs' zero
    bool bipolar = false;
    bool hovered = false;
    bool dragged = false;
    bool focused = false;
    std::string_view value_text;
    float text_width = 60.0f;      // the caption's column
    bool two_row_caption = false;  // wrap onto at most two rows instead of cutting one
};

// Paints the knob into `rect`. When the caption had to be cut and
// `full_caption` is given, it receives the whole caption (for hover text);
// otherwise it is left alone.
void paint_knob(const Painter& painter, Rect rect, const quorv_kit::Theme& theme, const KnobPaint& knob,
                std::string* full_caption = nullptr);

// An open line along the circle from `start` to `end`, in
// clamp(ceil(0.55·radius·|end − start|), 6, 42) segments; nothing under 0.01 rad.
void paint_arc(const Painter& painter, Pos2 centre, float radius, float start, float end, toolkit::Stroke stroke);
int arc_segments(float radius, float start, float end);

// --- Geometry ------------------------------------------------------------------

float knob_angle(float position);
struct KnobGeometry {
    Pos2 centre;
    float arc_radius = 0.0f;   // diameter / 2 − 2
    float body_radius = 0.0f;  // arc radius − 5.4, at least 9
};
KnobGeometry knob_geometry(Rect rect, float caption_band, float diameter);
struct KnobSpan {
    float start = 0.0f;
    float end = 0.0f;
};
// The lit part of the sweep: from the centre (bipolar, when more than
// 0.02 rad away) or from the start (unipolar, above position 0.003).
std::optional<KnobSpan> knob_span(float value, float centre, bool bipolar);
// Tick i of 0..10 lies in the span widened by 0.02 at both ends.
bool knob_tick_lit(int tick, const std::optional<KnobSpan>& span);
// The inner ring shows on bodies of radius 11.5 and more.
bool knob_has_inner_ring(float body_radius);

}  // namespace quorv_studio_kit
