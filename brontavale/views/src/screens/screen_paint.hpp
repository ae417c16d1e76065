#pragma once
// What the screen painters share: reading a control by key, the two fades,
// plain shapes, the area fill in its lit and unlit strengths, and anchored
// one-line texts.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <string_view>

#include "brontavale/views/screens.hpp"
#include "fx_core/numeric.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/numeric.hpp"
#include "quorv_studio_kit/color.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/area.hpp"
#include "toolkit/input_state.hpp"

namespace brontavale::screens {

using quorv_studio_kit::gamma_fade;
using quorv_studio_kit::linear_fade;
using toolkit::Color32;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::Stroke;

// Text anchors, per axis.
inline constexpr toolkit::Align MIN = toolkit::Align::Min, MID = toolkit::Align::Center, MAX = toolkit::Align::Max;

inline constexpr float PI = std::numbers::pi_v<float>;
inline constexpr float TAU = 2.0f * std::numbers::pi_v<float>;

// The slot's value under `key` in the kind's control list, else `fallback`.
inline float control(ModuleKind kind, const ModuleSlot& slot, std::string_view key, float fallback) {
    const auto i = bv_engine::module_spec(kind).control_index(key);
    return i ? slot.values[*i] : fallback;
}
// The value clamped to lo..hi; not a number gives lo.
inline float control(ModuleKind kind, const ModuleSlot& slot, std::string_view key, float lo, float hi) {
    return fx_core::clamp_nan_to_low(control(kind, slot, key, lo), lo, hi);
}

inline float clamp01(float x) { return fx_core::clamp_nan_to_low(x, 0.0f, 1.0f); }

// The largest shift, in pixels, a held motion lags its exact place by.
inline constexpr float HELD_SHIFT_PX = 1.0f / 16.0f;

// A looping angle (radians) held in steps while it runs, for a shape whose
// points move at most `amplitude` points per radian: a shallow motion then
// changes the picture only every few frames instead of by a few hundredths
// of a pixel in each, and the drawing stays within HELD_SHIFT_PX of the
// exact one. A still picture keeps its exact angle.
inline float held_angle(const ScreenContext& c, const ScreenLive& live, float angle, float amplitude) {
    if (!live.running) return angle;
    const float ppp = c.painter.ctx().input([](const toolkit::InputState& i) { return i.pixels_per_point; });
    const float step = HELD_SHIFT_PX / (amplitude * ppp);
    if (!(step > 0.0f) || !std::isfinite(step) || !std::isfinite(angle)) return angle;
    return std::floor(angle / step) * step;
}

inline Color32 white_alpha(std::uint8_t a) { return Color32::from_white_alpha(a); }

inline void line(const ScreenContext& c, Pos2 a, Pos2 b, float width, Color32 colour) {
    c.painter.line_segment(a, b, Stroke{width, colour});
}
inline void path(const ScreenContext& c, std::span<const Pos2> points, float width, Color32 colour) {
    if (points.size() < 2) return;
    std::vector<Pos2> copy = toolkit::point_buffer(points.size());
    copy.assign(points.begin(), points.end());
    c.painter.add(toolkit::shape::PathShape{std::move(copy), false, Color32::TRANSPARENT, Stroke{width, colour}, true});
}
inline void dot(const ScreenContext& c, Pos2 centre, float radius, Color32 colour) {
    c.painter.circle_filled(centre, radius, colour);
}

// The area between the curve and the baseline: trace → secondary when lit,
// trace → trace when not, each with its own pair of strengths.
inline void area_fill(const ScreenContext& c, std::span<const Pos2> points, float baseline, float lit_top,
                      float lit_bottom, float unlit_top, float unlit_bottom) {
    if (c.lit) {
        quorv_studio_kit::paint_screen_polyline(c.painter, points, c.primary, c.secondary, lit_top, lit_bottom, baseline);
    } else {
        quorv_studio_kit::paint_screen_polyline(c.painter, points, c.primary, c.primary, unlit_top, unlit_bottom, baseline);
    }
}

// The text on one line with the given corner (or edge middle) at `anchor`,
// cut with "…" to `max_width`; returns the width drawn.
inline float text(const ScreenContext& c, std::string_view s, float size, Color32 colour, Pos2 anchor,
                  toolkit::Align2 align, float max_width = INFINITY) {
    const toolkit::FontId font{size, toolkit::FontFamily::proportional()};
    const quorv_kit::Galley g = std::isfinite(max_width)
                                    ? quorv_kit::elide_text(c.painter.ctx(), s, font, std::max(max_width, 0.0f)).galley
                                    : quorv_kit::layout_single_line(c.painter.ctx(), s, font);
    const toolkit::Vec2 sz = g->size();
    const auto offset = [](toolkit::Align a, float extent) {
        return a == toolkit::Align::Min ? 0.0f : a == toolkit::Align::Center ? 0.5f * extent : extent;
    };
    quorv_kit::paint_text_layout(c.painter, anchor.x - offset(align[0], sz.x), anchor.y - offset(align[1], sz.y), g, colour);
    return sz.x;
}

// The labels' ink: the trace mixed 24 % toward white when lit, a neutral grey when not.
inline Color32 label_ink(const ScreenContext& c) {
    return c.lit ? quorv_kit::mix_color(c.primary, Color32::WHITE, 0.24f) : Color32::from_gray(166);
}

// "115 Hz", "41,2 Hz" …: the number with its decimals and unit in the catalog's language.
inline std::string unit_text(const quorv_kit::Catalog& catalog, double value, std::uint16_t decimals, std::string_view unit) {
    quorv_kit::NumberFormat format;
    format.decimals = decimals;
    format.unit = unit;
    return quorv_studio_kit::format_unit_value(catalog, quorv_kit::format_number(value, format));
}

}  // namespace brontavale::screens
