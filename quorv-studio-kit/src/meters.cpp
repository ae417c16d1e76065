/*
 * Turns level readings into meter settings and paints them as a segmented bar with a clip lamp,
 * and also paints a pair of labelled value tiles. Readings are reduced to fractions of full scale
 * when the meter is created, with the level held at or below the peak. The meter then claims its
 * area, reports itself to accessibility, and stops there if it is off screen. Otherwise it paints
 * track, peak, level, tick lines, hold mark, lamp and label, in that order, so that later parts
 * lie over earlier ones.
 */
#include "quorv_studio_kit/meters.hpp"

#include <algorithm>
#include <cmath>

#include "numeric_core/numeric.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/text_fit.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_studio_kit/color.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/accessibility.hpp"

namespace quorv_studio_kit {
namespace {

using quorv_kit::Theme;
using toolkit::Color32;
using toolkit::CornerRadius;
using toolkit::FontFamily;
using toolkit::FontId;
using toolkit::Painter;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::Stroke;
using toolkit::Vec2;

// Fractions of full scale where the colour changes. On the scale of meter_from_db they lie at
// -16.8 and -6 dB.
constexpr float LOW_END = 0.72f;
constexpr float MIDDLE_END = 0.9f;
constexpr float PEAK_STRENGTH = 0.34f;
// The lamp's length along the meter. The track starts 7 from the lamp's end of the bar, which
// leaves a gap of 2 between them.
constexpr float LAMP = 5.0f;
constexpr float TICK_STEP = 7.0f;
constexpr float HORIZONTAL_LABEL_SIZE = 10.5f;
constexpr float VERTICAL_LABEL_SIZE = 10.0f;

// Infinities count as 0 here, not as full scale, because finite_or replaces them before the clamp.
float fraction(float x) { return std::clamp(numeric_core::finite_or(x, 0.0f), 0.0f, 1.0f); }

Color32 zone_colour(const Theme& theme, float at) {
    // A zone includes its lower limit: exactly 0.9 is already danger and exactly 0.72 is warning.
    return at >= MIDDLE_END ? theme.danger : at >= LOW_END ? theme.warning : theme.success;
}

// The part of the inner rectangle between two fractions of full scale:
// from the left of a horizontal meter, from the bottom of a vertical one.
Rect span_of(Rect inner, bool vertical, float from, float to) {
    if (vertical) {
        const float h = inner.height();
        // Screen y grows downwards, so the larger fraction gives the top edge. From 0 to 0.5 of a
        // height of 100 covers the lower 50.
        return Rect::from_min_max({inner.left(), inner.bottom() - to * h}, {inner.right(), inner.bottom() - from * h});
    }
    const float w = inner.width();
    return Rect::from_min_max({inner.left() + from * w, inner.top()}, {inner.left() + to * w, inner.bottom()});
}

void paint_bar(const Painter& p, const Theme& theme, Rect inner, bool vertical, float f, float strength) {
    const float extent = vertical ? inner.height() : inner.width();
    // Negated tests, so a fraction or extent that is not a number paints nothing as well.
    if (!(f > 0.002f) || !(extent > 1.0f)) return;
    const struct {
        float from, to;
        Color32 colour;
    } zones[] = {{0.0f, LOW_END, theme.success}, {LOW_END, MIDDLE_END, theme.warning}, {MIDDLE_END, 1.0f, theme.danger}};
    // Zones are in rising order, so the first one that starts at or above f ends the loop. With f
    // = 0.8, success fills 0 to 0.72, warning fills 0.72 to 0.8, and danger is not reached.
    for (const auto& z : zones) {
        if (!(z.from < f)) break;
        const Color32 c = strength < 1.0f ? linear_fade(z.colour, strength) : z.colour;
        p.rect_filled(span_of(inner, vertical, z.from, std::min(f, z.to)), CornerRadius::same(1), c);
    }
}

std::string_view accessible_label(const toolkit::Context& ctx, const LevelMeter& m) {
    if (m.label) return *m.label;
    return studio_text(ctx, "Level meter");
}

}  // namespace

LevelMeter LevelMeter::create(float level, float peak) {
    LevelMeter m;
    m.peak = fraction(peak);
    // Needs the peak set on the line before. A level of 0.8 with a peak of 0.5 is stored as 0.5,
    // so the strong bar does not outrun the faint peak bar behind it.
    m.level = std::min(std::max(numeric_core::finite_or(level, 0.0f), 0.0f), m.peak);
    m.clip = std::isfinite(peak) && peak >= 0.995f;
    return m;
}

LevelMeter meter_from_db(float level_db, float peak_db) {
    const auto to_fraction = [](float db) {
        // Silence often arrives as minus infinity, and it must give 0 like anything at or below
        // -60 dB.
        if (!std::isfinite(db) || db <= -60.0f) return 0.0f;
        // Linear in decibels: -60 gives 0, -30 gives 0.5, and 0 or more gives 1.
        return std::clamp((db + 60.0f) / 60.0f, 0.0f, 1.0f);
    };
    LevelMeter m = LevelMeter::create(to_fraction(level_db), to_fraction(peak_db));
    // Replaces the flag that create derived from the fraction. There 0.995 would already be
    // reached at -0.3 dB, so a peak of -0.1 dB would light the lamp; in decibels the limit is
    // -0.05.
    m.clip = std::isfinite(peak_db) && peak_db >= -0.05f;
    return m;
}

toolkit::Response level_meter(toolkit::Ui& ui, const LevelMeter& meter) {
    const Theme theme = quorv_kit::scoped_theme(ui);
    const toolkit::Context& ctx = ui.ctx();
    const bool vertical = meter.vertical;
    const FontId label_font{vertical ? VERTICAL_LABEL_SIZE : HORIZONTAL_LABEL_SIZE, FontFamily::proportional()};
    quorv_kit::Galley label;
    // Laid out before the area is claimed, because a horizontal meter needs the text's width to
    // size its label column. Without a label the galley stays empty, and the tests further down
    // rely on that.
    if (meter.label) label = quorv_kit::layout_single_line(ctx, *meter.label, label_font);

    float column = 0.0f;
    Vec2 desired;
    if (vertical) {
        desired = {std::max(meter.thickness, 16.0f), meter.length + (label ? 16.0f : 0.0f)};
    } else {
        // At least label_width, so stacked meters given the same value line up their bars unless a
        // label is longer.
        if (label) column = std::max(meter.label_width, label->size().x + 8.0f);
        desired = {column + meter.length, std::max(meter.thickness, 14.0f)};
    }
    auto [area, response] = ui.allocate_exact_size(desired, toolkit::Sense::hover());
    toolkit::widget_info(ctx, response,
                         toolkit::WidgetInfo::labeled(toolkit::WidgetType::ProgressIndicator, ui.is_enabled(),
                                                      std::string(accessible_label(ctx, meter))));
    // Comes after the accessibility report, so a meter scrolled out of view still has its name and
    // role.
    if (!ui.is_rect_visible(area)) return response;

    const Painter& p = ui.painter();
    const Color32 track_fill = quorv_kit::mix_color(theme.background, theme.text, 0.1f);
    const Color32 track_outline = quorv_kit::mix_color(track_fill, theme.text, 0.26f);
    const Color32 tick = gamma_fade(track_fill, 0.55f);

    Rect bar, lamp, track;
    if (vertical) {
        const float cx = area.center().x;
        bar = Rect::from_min_max({cx - 0.5f * meter.thickness, area.top()}, {cx + 0.5f * meter.thickness, area.top() + meter.length});
        lamp = Rect::from_min_max(bar.min, {bar.right(), bar.top() + LAMP});
        // Leaves room for the lamp at the top, but keeps the track 8 long on a short meter. With a
        // length of 10 the track starts at 2 instead of 7 and runs under the lamp, which is
        // painted later.
        track = Rect::from_min_max({bar.left(), std::min(bar.top() + 7.0f, bar.bottom() - 8.0f)}, bar.max);
    } else {
        const float left = area.left() + column, cy = area.center().y;
        bar = Rect::from_min_max({left, cy - 0.5f * meter.thickness}, {left + meter.length, cy + 0.5f * meter.thickness});
        lamp = Rect::from_min_max({bar.right() - LAMP, bar.top()}, bar.max);
        track = Rect::from_min_max(bar.min, {std::max(bar.left() + 8.0f, bar.right() - 7.0f), bar.bottom()});
    }
    p.rect(track, CornerRadius::same(3), track_fill, Stroke{1.0f, track_outline}, toolkit::StrokeKind::Inside);
    // The outline is 1 wide and lies inside the track, so the bars keep 0.5 clear of it.
    const Rect inner = track.shrink(1.5f);
    // The faint peak bar goes first; the level then covers its lower part at full strength, and
    // what remains visible is the distance between the two.
    paint_bar(p, theme, inner, vertical, meter.peak, PEAK_STRENGTH);
    paint_bar(p, theme, inner, vertical, meter.level, 1.0f);

    const Stroke tick_stroke{1.0f, tick};
    if (vertical) {
        // Drawn over the bars to cut them into segments of 7, counted from the zero end. Stopping
        // 2 short of the far end avoids a sliver there.
        for (float y = inner.bottom() - TICK_STEP; y > inner.top() + 2.0f; y -= TICK_STEP) {
            p.line_segment({inner.left(), y}, {inner.right(), y}, tick_stroke);
        }
    } else {
        for (float x = inner.left() + TICK_STEP; x < inner.right() - 2.0f; x += TICK_STEP) {
            p.line_segment({x, inner.top()}, {x, inner.bottom()}, tick_stroke);
        }
    }

    if (meter.hold && *meter.hold > 0.01f) {
        const float hold = *meter.hold;
        const Stroke s{1.5f, zone_colour(theme, hold)};
        if (vertical) {
            const float y = inner.bottom() - hold * inner.height();
            p.line_segment({inner.left(), y}, {inner.right(), y}, s);
        } else {
            const float x = inner.left() + hold * inner.width();
            p.line_segment({x, inner.top()}, {x, inner.bottom()}, s);
        }
    }

    // The halo goes under the lamp, which is filled on top of it in the next step.
    if (meter.clip) p.rect_filled(lamp.expand(1.5f), CornerRadius::same(3), gamma_fade(theme.danger, 0.32f));
    p.rect_filled(lamp, CornerRadius::same(2), meter.clip ? theme.danger : track_fill);

    if (label) {
        const Vec2 size = label->size();
        // A vertical meter's label sits in the 16 points added below the bar, centred 6 above the
        // bottom.
        const Pos2 at = vertical ? Pos2{bar.center().x - 0.5f * size.x, area.bottom() - 6.0f - 0.5f * size.y}
                                 : Pos2{area.left(), area.center().y - 0.5f * size.y};
        quorv_kit::paint_text_layout(p, at.x, at.y, label, theme.text_muted);
    }
    return response;
}

void readout_pair(toolkit::Ui& ui, std::string_view first_label, std::string_view first_value,
                  std::optional<std::string_view> second_label, std::string_view second_value, bool alarm) {
    const float available = ui.available_width();
    const float w = std::max(available, 100.0f);
    auto [area, response] = ui.allocate_exact_size({w, 34.0f}, toolkit::Sense::hover());
    if (!ui.is_rect_visible(area)) return;
    const Theme theme = quorv_kit::scoped_theme(ui);
    const toolkit::Context& ctx = ui.ctx();
    const Painter& p = ui.painter();
    // From the room really there, so a narrow area keeps two tiles of 46 points.
    const float tile_w = std::max(std::floor((numeric_core::finite_or(available, 0.0f) - 5.0f) / 2.0f), 46.0f);
    const FontId label_font{9.5f, FontFamily::proportional()};
    const FontId value_font{11.0f, FontFamily::monospace()};
    const float text_w = std::max(tile_w - 12.0f, 20.0f);

    const auto tile = [&](float left, std::string_view label, std::string_view value, bool alarmed) {
        const Rect r = Rect::from_min_size({left, area.top()}, {tile_w, area.height()});
        const Color32 outline = alarmed ? linear_fade(theme.danger, 0.7f) : linear_fade(theme.border, 0.72f);
        p.rect(r, CornerRadius::same(5), theme.background, Stroke{1.0f, outline}, toolkit::StrokeKind::Inside);
        const auto l = quorv_kit::elide_text(ctx, label, label_font, text_w);
        quorv_kit::paint_text_layout(p, r.left() + 6.0f, r.top() + 4.0f, l.galley, theme.text_muted);
        // The number is what the tile is for: its unit gives way first.
        const auto v = quorv_kit::elide_reading(ctx, value, value_font, text_w);
        quorv_kit::paint_text_layout(p, r.left() + 6.0f, r.bottom() - 4.0f - v.galley->size().y, v.galley,
                                     alarmed ? theme.danger : theme.text);
    };
    tile(area.left(), first_label, first_value, false);
    // Without a second label the right half stays empty, though its room is still claimed. The
    // alarm applies to this tile alone.
    if (second_label) tile(area.left() + tile_w + 5.0f, *second_label, second_value, alarm);
}

}  // namespace quorv_studio_kit
