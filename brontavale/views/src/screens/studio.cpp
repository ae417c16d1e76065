// The screens of the Studio engines (envelope sweep, octave tracker) and the
// stereo image's side-filter curve: static pictures of the settings with the
// live read-outs, labelled on a card and bare in the modules rail.
#include <array>
#include <cmath>
#include <string>

#include "fx_core/envelope_filter.hpp"
#include "fx_core/graph_stereo_image.hpp"
#include "quorv_kit/numeric.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "screen_paint.hpp"

namespace brontavale {

using namespace screens;

namespace {

// Draws three still pictures from a slot's control values, with live read-outs passed in as plain
// numbers. Each painter maps frequency logarithmically across the width, draws an axis or guide
// before the dots or curve that lie on it, and takes a null catalog as the order for a bare
// picture without text. The image painter gets its curve from screen_curve_points, which shares
// top_frequency and image_y with the guides and labels, so curve and marks stay on one scale.
// Nothing is kept between calls.
constexpr toolkit::Align MIN = toolkit::Align::Min, MID = toolkit::Align::Center, MAX = toolkit::Align::Max;

// "115 Hz", "41,2 Hz" …: the number with its decimals and unit in the catalog's language.
std::string unit_text(const quorv_kit::Catalog& catalog, double value, std::uint16_t decimals, std::string_view unit) {
    quorv_kit::NumberFormat format;
    format.decimals = decimals;
    format.unit = unit;
    return quorv_studio_kit::format_unit_value(catalog, quorv_kit::format_number(value, format));
}

}  // namespace

// The sweep range becomes a thick bar between two ticks, each live cutoff a dot on the same axis.
// A cutoff of zero or less gets no dot, and for the first channel the text turns into a dash. The
// written read-out follows cutoff_1 alone.
void envelope_screen(const ScreenContext& c, const ModuleSlot& slot, float cutoff_1, float cutoff_2,
                     std::uint32_t sample_rate, const quorv_kit::Catalog* catalog) {
    constexpr ModuleKind K = ModuleKind::Envelope;
    // Weakens the axis, range and ticks while unlit; the cutoff dots are not scaled by it.
    const float o = c.lit ? 1.0f : 0.42f;
    const auto [low, high] = fx_core::envelope_preview(float(sample_rate), control(K, slot, "base", 115.0f),
                                                       control(K, slot, "span", 3.75f));
    const Rect r = c.rect;
    const float left = r.left() + 5.0f, right = r.right() - 5.0f, top = r.top() + 3.0f, bottom = r.bottom() - 3.0f;
    // Written as negations so that a rectangle with NaN edges is turned away along with an empty
    // one.
    if (!(right > left) || !(bottom > top)) return;
    // Read-outs that are not numbers count as no signal.
    cutoff_1 = fx_core::finite_or(cutoff_1, 0.0f);
    cutoff_2 = fx_core::finite_or(cutoff_2, 0.0f);
    // Has to follow the two finite_or calls: an infinite cutoff would make the axis endless and
    // push the finite marks to the left edge. The axis reaches 12000 Hz at a 48 kHz rate (0.45
    // gives 21600, clamped) and grows when the range or a live cutoff lies higher, so neither is
    // cut off.
    const double axis_top = std::max({high, std::clamp(0.45 * double(sample_rate), 3600.0, 12000.0),
                                      double(std::max(cutoff_1, cutoff_2))});
    // Logarithmic from 40 Hz at the left; lower values stick to that edge. With axis_top at 12000,
    // about 693 Hz falls in the middle. As axis_top is at least 3600, the divisor stays above
    // zero.
    const auto x_of = [&](double f) {
        return left + float(std::clamp(std::log(std::max(f, 40.0) / 40.0) / std::log(axis_top / 40.0), 0.0, 1.0)) * (right - left);
    };
    const float g = 0.5f * (top + bottom) + 1.0f;
    line(c, {left, g}, {right, g}, 1.0f, linear_fade(c.primary, 0.24f * o));
    line(c, {x_of(low), g}, {x_of(high), g}, 2.5f, linear_fade(c.primary, 0.62f * o));
    for (const double f : {low, high}) line(c, {x_of(f), g - 4.0f}, {x_of(f), g + 4.0f}, 1.0f, linear_fade(c.primary, 0.66f * o));
    if (cutoff_1 > 0.0f) dot(c, {x_of(cutoff_1), g}, 3.8f, c.primary);
    // The second channel only when it parts from the first.
    if (cutoff_2 > 0.0f && std::fabs(cutoff_2 - cutoff_1) > 1.0f) dot(c, {x_of(cutoff_2), g}, 3.0f, c.secondary);

    if (catalog == nullptr) return;
    const Color32 ink = label_ink(c);
    text(c, quorv_kit::catalog_lookup(*catalog, "Live Cutoff"), 10.5f, ink, {left, top}, {MIN, MIN});
    const std::string live = cutoff_1 > 0.0f ? unit_text(*catalog, cutoff_1, 0, "Hz")
                                             : std::string(quorv_kit::catalog_lookup(*catalog, "\u2014"));
    text(c, live, 10.5f, ink, {right, top}, {MAX, MIN});
    text(c, unit_text(*catalog, low, 0, "Hz"), 10.5f, ink, {left, bottom}, {MIN, MAX});
    text(c, unit_text(*catalog, high, 0, "Hz"), 10.5f, ink, {right, bottom}, {MAX, MAX});
}

// Puts the tracking range and the detected pitch on one log strip and, with a catalog, adds the
// read-outs above it and a confidence bar below. A pitch of zero or less means no note: the dot,
// the numbers and the bar's fill are left out, while the lock tick stays.
void octave_screen(const ScreenContext& c, const ModuleSlot& slot, float pitch, float confidence,
                   const quorv_kit::Catalog* catalog) {
    constexpr ModuleKind K = ModuleKind::Octave;
    const bv_engine::ModuleSpec& spec = bv_engine::module_spec(K);
    // Dereferenced without a check, so the Octave spec must keep both keys, and "lock" further
    // down as well.
    const bv_engine::ControlSpec& low_spec = *spec.control("track_low");
    const bv_engine::ControlSpec& high_spec = *spec.control("track_high");
    const float o = c.lit ? 1.0f : 0.42f;
    const Rect r = c.rect;
    const float left = r.left() + 4.0f, right = r.right() - 4.0f, top = r.top() + 2.0f, bottom = r.bottom() - 2.0f;
    // The strip runs from the lowest Track Low to the highest Track High, so its scale stays put
    // while the two controls move.
    const float f_min = low_spec.from_position(0.0f), f_max = high_spec.from_position(1.0f);
    const auto x_of = [&](float f) {
        return left + clamp01((std::log(f) - std::log(f_min)) / (std::log(f_max) - std::log(f_min))) * (right - left);
    };
    pitch = fx_core::finite_or(pitch, 0.0f);
    confidence = fx_core::finite_or(confidence, 0.0f);
    const float low = control(K, slot, "track_low", low_spec.default_value);
    const float high = control(K, slot, "track_high", high_spec.default_value);
    // At least a semitone of range, even with Track Low above Track High.
    constexpr float SEMITONE = 1.059463094359f;
    // With Track Low at 100 and Track High at 80, the range starts at 80 / 1.0595, about 75.5 Hz.
    // The NaN test comes first because std::min would hand back a NaN given as its first argument.
    const float lower = std::isnan(low) ? high / SEMITONE : std::min(low, high / SEMITONE);

    // Sits below the middle when there are texts, to leave them room above.
    const float strip = top + (catalog ? 0.59f : 0.5f) * (bottom - top);
    line(c, {left, strip}, {right, strip}, 1.0f, linear_fade(c.primary, 0.23f * o));
    line(c, {x_of(lower), strip}, {x_of(high), strip}, 2.0f, linear_fade(c.primary, 0.82f * o));
    if (pitch > 0.0f) dot(c, {x_of(pitch), strip}, 3.5f, c.primary);
    if (catalog == nullptr) return;

    const float text_y = top + 0.24f * (bottom - top);
    const Color32 ink = linear_fade(c.primary, 0.88f * o);
    if (pitch > 0.0f) {
        text(c, unit_text(*catalog, pitch, 1, "Hz"), 11.0f, ink, {left, text_y}, {MIN, MID});
        text(c, quorv_studio_kit::format_unit_value(*catalog, quorv_kit::format_number(100.0 * double(confidence), {}) + "%"),
             11.0f, ink, {right, text_y}, {MAX, MID});
    } else {
        text(c, quorv_kit::catalog_lookup(*catalog, "Waiting for note"), 11.0f, ink, {left, text_y}, {MIN, MID});
    }
    const float bar = bottom - 4.0f;
    line(c, {left, bar}, {right, bar}, 1.0f, linear_fade(c.secondary, 0.24f * o));
    if (pitch > 0.0f) line(c, {left, bar}, {left + clamp01(confidence) * (right - left), bar}, 2.0f, c.secondary);
    // The lock value uses the same 0..1 width as the confidence fill, so the tick can be compared
    // with the fill's end.
    const float lock_x = left + clamp01(control(K, slot, "lock", spec.control("lock")->default_value)) * (right - left);
    line(c, {lock_x, bar - 2.5f}, {lock_x, bar + 2.5f}, 1.0f, linear_fade(c.secondary, 0.74f * o));
}

namespace {

struct Mark {
    // Hertz or decibels, depending on the table. Only this number places the mark; the label is
    // mere text, so change both together.
    double value;
    std::string_view label;
};
constexpr std::array<Mark, 3> FREQUENCY_MARKS{{{100.0, "100 Hz"}, {1000.0, "1 kHz"}, {10000.0, "10 kHz"}}};
constexpr std::array<Mark, 2> LEVEL_MARKS{{{0.0, "0 dB"}, {-36.0, "\u221236 dB"}}};

// Stays below half the sample rate: 32 kHz gives 15360 Hz, while 44.1 kHz reaches the 20000 Hz
// cap.
double top_frequency(std::uint32_t sample_rate) { return std::min(0.48 * double(sample_rate), 20000.0); }

// The plot spans 49.5 dB, from +13.5 at the top to -36 at the bottom, so 0 dB lies about 27 %
// down. The clamp in screen_curve_points uses the same two limits and must change with them.
float image_y(Rect plot, double db) { return plot.top() + float((13.5 - db) / 49.5) * plot.height(); }
// Logarithmic from 25 Hz to z, which must be above 25. With z at 20000, 1 kHz lies about 55 %
// across.
float image_x(Rect plot, double f, double z) { return plot.left() + float(std::log(f / 25.0) / std::log(z / 25.0)) * plot.width(); }

}  // namespace

// Samples the response at 81 frequencies evenly spaced on the log axis. It does not check the rate
// itself: top_frequency has to come out above 25 Hz, which image_screen makes sure of before
// calling.
std::array<Pos2, 81> screen_curve_points(Rect plot, const ModuleSlot& slot, std::uint32_t sample_rate) {
    constexpr ModuleKind K = ModuleKind::StereoImage;
    const double z = top_frequency(sample_rate);
    const double bass = control(K, slot, "bass_freq", 0.0f);
    const auto slope = fx_core::saturating_cast<std::uint32_t>(control(K, slot, "bass_slope", 0.0f));
    const double shelf_f = control(K, slot, "shelf_freq", 3500.0f);
    const double shelf_g = control(K, slot, "shelf_gain", 0.0f);
    std::array<Pos2, 81> points{};
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double t = double(i) / 80.0;
        // The inverse of image_x, which is why the point's x can use t directly. Halfway, with z
        // at 20000, f is about 707 Hz.
        const double f = 25.0 * std::exp(std::log(z / 25.0) * t);
        double db = fx_core::stereo_image_response_db(float(sample_rate), bass, slope, shelf_f, shelf_g, f);
        // NaN is replaced first because std::clamp would let it through; a response of minus
        // infinity ends on the plot's floor.
        db = std::clamp(std::isnan(db) ? 0.0 : db, -36.0, 13.5);
        points[i] = {plot.left() + float(t) * plot.width(), image_y(plot, db)};
    }
    return points;
}

void image_screen(const ScreenContext& c, const ModuleSlot& slot, std::uint32_t sample_rate, const quorv_kit::Catalog* catalog) {
    const double z = top_frequency(sample_rate);
    // Rates of 52 Hz and below, zero included, leave no axis to draw on.
    if (!(z > 25.0)) return;
    const Rect r = c.rect;
    // Labels need both a catalog and enough room: at the smallest labelled size, 120 by 45, the
    // margins leave a plot of 75 by 16.
    const bool labelled = catalog != nullptr && r.width() >= 120.0f && r.height() >= 45.0f;
    const Rect plot = labelled ? Rect::from_min_max({r.left() + 34.0f, r.top() + 17.0f}, {r.right() - 11.0f, r.bottom() - 12.0f})
                               : r.shrink(2.0f);
    if (!(plot.width() > 0.0f) || !(plot.height() > 0.0f)) return;
    const Color32 guide = gamma_fade(c.secondary, 0.32f);
    line(c, {plot.left(), image_y(plot, 0.0)}, {plot.right(), image_y(plot, 0.0)}, 1.0f, guide);
    // Drops marks near or beyond the right edge. At a rate of 22050 the limit is about 7409 Hz, so
    // 10 kHz goes. The guide loop and the label loop both ask this, which keeps every frequency
    // label paired with its line.
    const auto shown = [&](const Mark& m) { return m.value < 0.7 * z; };
    if (labelled) {
        for (const Mark& m : FREQUENCY_MARKS) {
            if (!shown(m)) continue;
            const float x = image_x(plot, m.value, z);
            line(c, {x, plot.top()}, {x, plot.bottom()}, 1.0f, guide);
        }
    }
    const std::array<Pos2, 81> curve = screen_curve_points(plot, slot, sample_rate);
    path(c, curve, 1.7f, gamma_fade(c.primary, c.lit ? 1.0f : 0.7f));
    if (!labelled) return;

    const Color32 ink = label_ink(c);
    text(c, quorv_kit::catalog_lookup(*catalog, "Side Filter"), 9.0f, ink, {r.left() + 2.0f, r.top()}, {MIN, MIN});
    for (const Mark& m : LEVEL_MARKS) {
        text(c, quorv_studio_kit::format_unit_value(*catalog, m.label), 9.0f, ink, {plot.left() - 4.0f, image_y(plot, m.value)},
             {MAX, MID});
    }
    for (const Mark& m : FREQUENCY_MARKS) {
        if (!shown(m)) continue;
        text(c, quorv_studio_kit::format_unit_value(*catalog, m.label), 9.0f, ink,
             {image_x(plot, m.value, z), plot.bottom() + 1.0f}, {MID, MIN});
    }
}

}  // namespace brontavale
