/*
 * Computes a knob's angles, sizes and lit span, and paints the whole dial from them. Positions
 * from 0 to 1 become angles in one place, which the span, the ticks and the pointer share, so they
 * agree on where a value lies. The painter first clamps its inputs, then derives geometry and
 * span, then draws from back to front: caption, ticks, track, glow, span, body, pointer, value
 * text and focus ring. Arc directions are kept in a small per-thread cache.
 */
#include "quorv_studio_kit/knob.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "numeric_core/numeric.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/text_fit.hpp"
#include "quorv_studio_kit/color.hpp"
#include "toolkit/text_rows.hpp"

namespace quorv_studio_kit {

using quorv_kit::mix_color;
using toolkit::CornerRadius;
using toolkit::Stroke;
using toolkit::StrokeKind;
using toolkit::Vec2;

namespace {

constexpr float SPAN_MIN = 0.02f;      // radians a bipolar span needs before it shows
constexpr float UNIPOLAR_MIN = 0.003f;  // position a unipolar span needs
// Radians by which a tick may lie outside the span and still count as lit, so rounding does not
// switch off a tick that sits right at the span's end.
constexpr float TICK_SLACK = 0.02f;

// A direction on the dial: the cosine and sine of its angle.
struct DialDirection {
    float cos = 1.0f, sin = 0.0f;
};
DialDirection dial_direction(float a) { return {std::cos(a), std::sin(a)}; }
Pos2 on_circle(Pos2 c, float r, DialDirection d) { return {c.x + r * d.cos, c.y + r * d.sin}; }

// Sizes the cached direction arrays, so it must not be less than the upper limit in arc_segments;
// a larger count would write past the end of dirs.
constexpr int MAX_ARC_SEGMENTS = 42;

// The directions of an arc's points. Every knob's track has the same angles,
// and a span is drawn twice (glow, then colour): the last few arcs' are kept
// per thread instead of a sine and cosine per point each time.
std::span<const DialDirection> arc_directions(float start, float end, int n) {
    struct Arc {
        std::uint32_t start = 0, end = 0;
        // No real arc has -1 segments, so an unused slot can't match a request.
        int n = -1;
        std::array<DialDirection, MAX_ARC_SEGMENTS + 1> dirs;
    };
    // The returned span points into one of these slots. It holds until later misses on the same
    // thread come round to that slot again, so a caller must use it at once, as paint_arc does,
    // and not store it.
    thread_local std::array<Arc, 4> arcs{};
    thread_local std::size_t next = 0;
    // Compared as bits, so an angle that is not a number can still match its own slot; with a
    // float comparison it would miss each time.
    const auto start_bits = std::bit_cast<std::uint32_t>(start), end_bits = std::bit_cast<std::uint32_t>(end);
    for (const Arc& arc : arcs) {
        if (arc.n == n && arc.start == start_bits && arc.end == end_bits) return {arc.dirs.data(), std::size_t(n) + 1};
    }
    // Slots are replaced in turn, whether or not the oldest one was used recently.
    Arc& arc = arcs[next];
    next = (next + 1) % arcs.size();
    arc.start = start_bits;
    arc.end = end_bits;
    arc.n = n;
    for (int i = 0; i <= n; ++i) {
        const float t = float(i) / float(n);
        // Weighting both ends, instead of adding steps to the start, makes the first and last
        // points land exactly on start and end.
        arc.dirs[std::size_t(i)] = dial_direction(t * end + (1.0f - t) * start);
    }
    return {arc.dirs.data(), std::size_t(n) + 1};
}

}  // namespace

// Linear in p and not clamped: 0 gives the sweep's start, 1 its end and 0.5 the middle. Callers
// keep p within 0 to 1.
float knob_angle(float p) { return p * KNOB_SWEEP_END + (1.0f - p) * KNOB_SWEEP_START; }

// With a diameter of 44 the arc radius is 20, the body radius 14.6, and the centre lies 24 below
// the caption band. Below a diameter of about 32.8 the body stops shrinking and stays at 9.
KnobGeometry knob_geometry(Rect rect, float caption_band, float diameter) {
    KnobGeometry g;
    g.arc_radius = diameter / 2.0f - 2.0f;
    g.body_radius = std::max(g.arc_radius - 5.4f, 9.0f);
    g.centre = {rect.center().x, rect.top() + caption_band + diameter / 2.0f + 2.0f};
    return g;
}

std::optional<KnobSpan> knob_span(float value, float centre, bool bipolar) {
    const float v = knob_angle(value);
    if (bipolar) {
        const float c = knob_angle(centre);
        // Written as a negated comparison so that an angle that is not a number also gives no
        // span.
        if (!(std::fabs(v - c) > SPAN_MIN)) return std::nullopt;
        // Sorted, because a value below the centre has the smaller angle and knob_tick_lit expects
        // start before end.
        return KnobSpan{std::min(v, c), std::max(v, c)};
    }
    if (!(value > UNIPOLAR_MIN)) return std::nullopt;
    return KnobSpan{KNOB_SWEEP_START, v};
}

// Ticks run from 0 to 10, a tenth of the range each. For a unipolar value of 0.5, tick 5 has the
// same angle as the span's end and is lit.
bool knob_tick_lit(int tick, const std::optional<KnobSpan>& span) {
    if (!span) return false;
    const float a = knob_angle(float(tick) / 10.0f);
    return a >= span->start - TICK_SLACK && a <= span->end + TICK_SLACK;
}

// With the sizes from knob_geometry this begins at a diameter of about 37.8; on a smaller body the
// ring is left out.
bool knob_has_inner_ring(float body_radius) { return body_radius >= 11.5f; }

int arc_segments(float radius, float start, float end) {
    // Longer and wider arcs get more segments: radius 20 over 3 radians gives 33, and over 4
    // radians 44, which is cut to 42.
    const float n = std::ceil(0.55f * radius * std::fabs(end - start));
    // A radius that is not a number gives the fewest segments.
    return int(std::clamp(std::isnan(n) ? 6.0f : n, 6.0f, 42.0f));
}

void paint_arc(const Painter& painter, Pos2 centre, float radius, float start, float end, Stroke stroke) {
    // Skips arcs too short to see, and also those with an angle that is not a number.
    if (!(std::fabs(end - start) >= 0.01f)) return;
    const int n = arc_segments(radius, start, end);
    std::vector<Pos2> points = toolkit::point_buffer(std::size_t(n) + 1);
    for (const DialDirection d : arc_directions(start, end, n)) points.push_back(on_circle(centre, radius, d));
    painter.add(toolkit::line(std::move(points), stroke));
}

void paint_knob(const Painter& painter, Rect rect, const quorv_kit::Theme& th, const KnobPaint& knob,
                std::string* full_caption) {
    const toolkit::Context& ctx = painter.ctx();
    // Positions out of range or not numbers would send the pointer off the dial.
    KnobPaint k = knob;
    k.value = numeric_core::clamp_finite(k.value, 0.0f, 1.0f, 0.0f);
    k.centre = numeric_core::clamp_finite(k.centre, 0.0f, 1.0f, 0.5f);
    const KnobGeometry g = knob_geometry(rect, k.caption_band, k.diameter);
    const Pos2 c = g.centre;

    // 1. Caption, in the text-width column centred on the dial.
    if (!k.caption.empty()) {
        // The laid-out width may not be negative, so both branches floor it at 0. They leave the
        // same two results, the galley and whether text was lost.
        const toolkit::FontId font{11.0f, toolkit::FontFamily::proportional()};
        std::shared_ptr<const toolkit::Galley> galley;
        bool cut = false;
        if (k.two_row_caption) {
            // Two rows break at words, also in CJK captions ("低域" / "プロテクト").
            toolkit::RowLimitedText t = toolkit::layout_text_max_rows(ctx, quorv_kit::mark_word_breaks(k.caption), font,
                                                                      Color32::WHITE, std::fmax(k.text_width, 0.0f), 2);
            galley = std::move(t.galley);
            cut = t.elided;
        } else {
            quorv_kit::ElidedText t = quorv_kit::elide_text(ctx, k.caption, font, std::fmax(k.text_width, 0.0f));
            galley = std::move(t.galley);
            cut = t.elided;
        }
        const Rect column = Rect::from_min_max({c.x - k.text_width / 2.0f, rect.top()}, {c.x + k.text_width / 2.0f, rect.bottom()});
        const Painter clipped = painter.with_clip_rect(column);
        // Centres the text in its band and lifts it by 1: a band of 28 with text 14 high starts it
        // 6 below the top.
        const float top = rect.top() + (k.caption_band - galley->size().y) / 2.0f - 1.0f;
        if (galley->rows.size() == 1) {
            clipped.galley({c.x - galley->size().x / 2.0f, top}, galley, k.caption_color);
        } else {
            // Each row centred on the dial on its own.
            for (const toolkit::Row& row : galley->rows) {
                // A copy of the galley reduced to one row, since the shared one is const. The same
                // top serves each row because the row's rectangle is carried over with its
                // vertical place.
                auto one = std::make_shared<toolkit::Galley>(*galley);
                one->rows = {row};
                one->rect = row.rect;
                clipped.galley({c.x - row.rect.width() / 2.0f, top}, std::move(one), k.caption_color);
            }
        }
        // Written only when text was cut, so the caller's string otherwise keeps what it held
        // before.
        if (cut && full_caption != nullptr) *full_caption = std::string(k.caption);
    }

    // 2.–3. Span and ticks.
    const float value_angle = knob_angle(k.value);
    const std::optional<KnobSpan> span = knob_span(k.value, k.centre, k.bipolar);
    const Color32 tick_lit = mix_color(th.accent_strong, th.accent, 0.35f);
    const Color32 tick_major = linear_fade(th.text_muted, 0.65f), tick_minor = linear_fade(th.text_muted, 0.38f);
    // Tick angles don't depend on the knob, so they are worked out once, on the first call.
    static const std::array<DialDirection, 11> tick_directions = [] {
        std::array<DialDirection, 11> d;
        for (int i = 0; i <= 10; ++i) d[std::size_t(i)] = dial_direction(knob_angle(float(i) / 10.0f));
        return d;
    }();
    for (int i = 0; i <= 10; ++i) {
        const bool major = i == 0 || i == 5 || i == 10;
        const DialDirection a = tick_directions[std::size_t(i)];
        // The track's stroke of 2.2 reaches 1.1 beyond the arc radius and the span's reaches 1.3,
        // so ticks that start at 2.2 or more stay clear of both.
        const float from = g.arc_radius + (major ? 2.2f : 2.6f);
        const float to = g.arc_radius + (major ? 5.0f : 4.1f);
        const Color32 colour = knob_tick_lit(i, span) ? tick_lit : major ? tick_major : tick_minor;
        painter.line_segment(on_circle(c, from, a), on_circle(c, to, a), Stroke{major ? 1.3f : 1.0f, colour});
    }

    // 4.–6. Track, glow and span.
    paint_arc(painter, c, g.arc_radius, KNOB_SWEEP_START, KNOB_SWEEP_END,
              Stroke{2.2f, mix_color(th.background, th.border, th.dark ? 0.58f : 0.72f)});
    const bool lively = k.hovered || k.dragged;
    const Color32 active = lively ? mix_color(th.accent, Color32::WHITE, th.dark ? 0.16f : 0.08f) : th.accent;
    if (span) {
        // The active colour's own red, green and blue over a small alpha: it adds light.
        const std::array<std::uint8_t, 4> straight = active.to_srgba_unmultiplied();
        const Color32 glow = Color32::from_rgba_premultiplied(straight[0], straight[1], straight[2], th.dark ? 44 : 24);
        // The wide glow goes first, so that the narrower coloured stroke covers its middle and
        // only the edges shine out.
        paint_arc(painter, c, g.arc_radius, span->start, span->end, Stroke{4.8f, glow});
        paint_arc(painter, c, g.arc_radius, span->start, span->end, Stroke{2.6f, active});
    }

    // 7.–11. Body.
    const float rb = g.body_radius;
    painter.circle_filled(c, rb + 1.8f, th.dark ? Color32::from_black_alpha(125) : mix_color(th.surface, th.border, 0.62f));
    // A shadow moved down by 1.8; the face painted next covers all but its lower rim.
    painter.circle_filled({c.x, c.y + 1.8f}, rb + 0.3f, Color32::from_black_alpha(th.dark ? 105 : 34));
    const Color32 face_tone = th.dark ? Color32::from_rgb(0x2e, 0x34, 0x42) : Color32::from_rgb(0xe4, 0xe8, 0xee);
    Color32 face = mix_color(th.surface_raised, face_tone, 0.55f);
    if (lively) face = mix_color(face, th.accent_soft, 0.35f);
    painter.circle_filled(c, rb, face);
    const Color32 rim = k.dragged   ? th.accent
                        : k.hovered ? mix_color(face, th.accent, 0.45f)
                                    : mix_color(face, th.border, th.dark ? 0.78f : 0.82f);
    painter.circle_stroke(c, rb, Stroke{1.1f, rim});
    if (knob_has_inner_ring(rb)) {
        painter.circle_stroke(c, 0.68f * rb, Stroke{0.85f, th.dark ? Color32::from_white_alpha(16) : mix_color(face, th.border, 0.55f)});
    }
    const Color32 pointer = lively ? th.accent : th.dark ? Color32::from_rgb(0xec, 0xf0, 0xf6) : Color32::from_rgb(0x1c, 0x22, 0x2c);
    const DialDirection pointing = dial_direction(value_angle);
    const Pos2 tip = on_circle(c, rb - 2.0f, pointing);
    painter.line_segment(on_circle(c, 0.24f * rb, pointing), tip, Stroke{2.1f, pointer});
    painter.circle_filled(tip, 1.45f, pointer);

    // 12. Value text under the dial.
    if (!k.value_text.empty()) {
        const toolkit::FontId mono{10.5f, toolkit::FontFamily::monospace()};
        const quorv_kit::Galley text = quorv_kit::layout_single_line(ctx, k.value_text, mono);
        const Vec2 size = text->size();
        // At least as wide as the text, so a long reading may run past the knob's sides without
        // being clipped there.
        const float column = std::fmax(rect.width(), size.x);
        const Painter clipped = painter.with_clip_rect(Rect::from_min_max({c.x - column / 2.0f, rect.top()}, {c.x + column / 2.0f, rect.bottom()}));
        const float y = rect.bottom() - 7.0f;
        quorv_kit::paint_text_layout(clipped, c.x - size.x / 2.0f, y - size.y / 2.0f, text, k.dragged ? th.accent_strong : th.text);
    }

    // 13. Focus ring.
    if (k.focused) painter.rect_stroke(rect.shrink(1.0f), CornerRadius::same(6), Stroke{1.5f, th.accent}, StrokeKind::Middle);
}

}  // namespace quorv_studio_kit
