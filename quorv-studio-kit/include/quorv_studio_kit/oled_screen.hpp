#pragma once
// Painters for the module cards' small OLED-style screens: dark glass with
// glowing traces, markers and read-outs. Pure drawing over the toolkit's
// painter; nothing is kept between frames.
//
// Strengths scale a colour in linear light (the linear fade); blends between
// two colours are quorv_kit::mix_color. Points are in points, y downward.

#include <array>
#include <span>

#include "toolkit/color.hpp"
#include "toolkit/geometry.hpp"
#include "toolkit/painter.hpp"

namespace quorv_studio_kit {

using toolkit::Color32;
using toolkit::Painter;
using toolkit::Pos2;
using toolkit::Rect;

// What a module screen paints with.
struct ScreenContext {
    Painter painter;
    Rect rect;          // the screen
    Color32 primary;    // the main trace
    Color32 secondary;  // the second trace
    bool lit = false;   // the module is enabled: traces glow fully
};

// A feathered thick polyline as one mesh: per point four vertices across the
// line (transparent, colour, colour, transparent), per segment three quads.
// The colour runs from a to b along the points. Nothing for fewer than two
// points or a strength of at most 0.002; strength is capped at 1. Inner points
// take the miter, lengthened at most 1.65 times so sharp turns stay bounded.
void paint_trace(const Painter& painter, std::span<const Pos2> points, Color32 a, Color32 b, float half_width,
                 float feather, float strength);

// A wide faint glow under a crisp core of about 0.42 × width.
void paint_screen_glow_pair(const ScreenContext& screen, std::span<const Pos2> points, Color32 a, Color32 b,
                            float width, float strength);

// The area between a curve and the baseline, coloured a to b left to right and
// fading from top strength at the curve to bottom strength at the baseline.
void paint_screen_polyline(const Painter& painter, std::span<const Pos2> points, Color32 a, Color32 b,
                           float top_strength, float bottom_strength, float baseline_y);

// A glowing dot with a white core when the screen is lit, a dim disc when not.
void paint_screen_marker(const ScreenContext& screen, Pos2 centre, float size, Color32 colour);

// A soft radial glow fading out at the radius. Nothing for a radius of at
// most 1 or a strength of at most 0.002.
void paint_glow_disc(const Painter& painter, Color32 colour, float strength, Pos2 centre, float radius);

// A sheen along the top edge of `rect`, brightest in the middle and inset from
// both ends; nothing on screens too narrow for the inset.
void paint_fade_line(const Painter& painter, Rect rect, Color32 colour, float strength);

// The preamp's vacuum tube standing on (centre x, base y); warmth 0..1 moves
// its glow from orange to yellow.
void paint_tube(const Painter& painter, float centre_x, float base_y, float width, float height, float warmth,
                bool lit);

// The acoustic room's decay display: one bar per band (bass, mid, treble) on a
// logarithmic scale of 0.03 to 32 s; labelled with names and times from a
// screen height of 52 points.
void acoustic_screen(const ScreenContext& screen, const std::array<float, 3>& decay_seconds);

}  // namespace quorv_studio_kit
