// The stereo image's screen: the response of the side signal's filters
// over a logarithmic frequency axis, labelled on a card, bare when small.
#include <array>
#include <cmath>
#include <string>

#include "fx_core/graph/graph_stereo_image.hpp"
#include "screen_paint.hpp"

namespace brontavale {

using namespace screens;

namespace {

// A position on one of the two axes, in Hz or dB depending on the table, with the text that
// format_unit_value turns into the shown label.
struct Mark {
    double value;
    std::string_view label;
};
constexpr std::array<Mark, 3> FREQUENCY_MARKS{{{100.0, "100 Hz"}, {1000.0, "1 kHz"}, {10000.0, "10 kHz"}}};
constexpr std::array<Mark, 2> LEVEL_MARKS{{{0.0, "0 dB"}, {-36.0, "\u221236 dB"}}};

// Stops a little short of half the sample rate and never goes above 20000 Hz: 48000 gives 20000
// and 32000 gives 15360.
double top_frequency(std::uint32_t sample_rate) { return std::min(0.48 * double(sample_rate), 20000.0); }

// The plot covers 49.5 dB, from 13.5 at the top to -36 at the bottom; 0 dB lies about 27 percent
// down. Nothing is clamped here, so the curve limits its values before calling.
float image_y(Rect plot, double db) { return plot.top() + float((13.5 - db) / 49.5) * plot.height(); }
// The axis starts at 25 Hz and ends at z, which must be above 25 or the divisor is zero or
// negative; image_screen tests that first. With z at 20000, about 707 Hz is in the middle.
float image_x(Rect plot, double f, double z) { return plot.left() + float(std::log(f / 25.0) / std::log(z / 25.0)) * plot.width(); }

}  // namespace

// Needs a sample rate whose top frequency lies above 25 Hz. The frequencies are spaced evenly in
// the logarithm, so t serves directly as the x position and agrees with image_x, which places the
// marks.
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
        const double f = 25.0 * std::exp(std::log(z / 25.0) * t);
        double db = fx_core::stereo_image_response_db(float(sample_rate), bass, slope, shelf_f, shelf_g, f);
        // NaN has to be replaced before the clamp, which would let it through. A response of minus
        // infinity ends up on the plot's floor.
        db = std::clamp(std::isnan(db) ? 0.0 : db, -36.0, 13.5);
        points[i] = {plot.left() + float(t) * plot.width(), image_y(plot, db)};
    }
    return points;
}

void image_screen(const ScreenContext& c, const ModuleSlot& slot, std::uint32_t sample_rate, const quorv_kit::Catalog* catalog) {
    const double z = top_frequency(sample_rate);
    // Also stops a sample rate of 0, before any logarithm is taken.
    if (!(z > 25.0)) return;
    const Rect r = c.rect;
    const bool labelled = catalog != nullptr && r.width() >= 120.0f && r.height() >= 45.0f;
    // The margins hold the text: 34 pixels at the left for the levels, 17 above for the title and
    // 12 below for the frequencies.
    const Rect plot = labelled ? Rect::from_min_max({r.left() + 34.0f, r.top() + 17.0f}, {r.right() - 11.0f, r.bottom() - 12.0f})
                               : r.shrink(2.0f);
    if (!(plot.width() > 0.0f) || !(plot.height() > 0.0f)) return;
    const Color32 guide = gamma_fade(c.secondary, 0.32f);
    line(c, {plot.left(), image_y(plot, 0.0)}, {plot.right(), image_y(plot, 0.0)}, 1.0f, guide);
    // Marks from 0.7 of the top frequency upwards are left out. At a rate of 22050 the limit is
    // about 7409 Hz, so the 10 kHz mark goes. Lines and labels share this test and so appear
    // together.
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
    text(c, quorv_kit::catalog_lookup(*catalog, "Side Filter"), 9.0f, ink, {r.left() + 2.0f, r.top()}, {MIN, MIN},
         r.width() - 4.0f);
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
