// The envelope filter's Studio screen: where the filter can sweep on a
// logarithmic line, and where its cutoff is now.
#include <array>
#include <cmath>
#include <string>

#include "fx_core/envelope_filter.hpp"
#include "screen_paint.hpp"

namespace brontavale {

using namespace screens;

// The settings give the two ends of the sweep and the cutoffs are live read-outs in Hz, where 0
// means no signal. With a null catalog only the line, the sweep and the dots are drawn.
void envelope_screen(const ScreenContext& c, const ModuleSlot& slot, float cutoff_1, float cutoff_2,
                     std::uint32_t sample_rate, const quorv_kit::Catalog* catalog) {
    constexpr ModuleKind K = ModuleKind::Envelope;
    const float o = c.lit ? 1.0f : 0.42f;
    const auto [low, high] = fx_core::envelope_preview(float(sample_rate), control(K, slot, "base", 115.0f),
                                                       control(K, slot, "span", 3.75f));
    const Rect r = c.rect;
    const float left = r.left() + 5.0f, right = r.right() - 5.0f, top = r.top() + 3.0f, bottom = r.bottom() - 3.0f;
    if (!(right > left) || !(bottom > top)) return;
    // Read-outs that are not numbers count as no signal.
    cutoff_1 = fx_core::finite_or(cutoff_1, 0.0f);
    cutoff_2 = fx_core::finite_or(cutoff_2, 0.0f);
    // The axis normally ends at 0.45 of the sample rate, held between 3600 and 12000 Hz, but
    // stretches so that the sweep's end and both live cutoffs still fit. At 48000 it ends at 12000
    // Hz. The lower bound also keeps the logarithm in x_of above zero.
    const double axis_top = std::max({high, std::clamp(0.45 * double(sample_rate), 3600.0, 12000.0),
                                      double(std::max(cutoff_1, cutoff_2))});
    const auto x_of = [&](double f) {
        // Frequencies of 40 Hz and below sit at the left edge. With the axis ending at 12000 Hz,
        // about 693 Hz falls in the middle.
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
    const std::string live = cutoff_1 > 0.0f ? unit_text(*catalog, cutoff_1, 0, "Hz")
                                             : std::string(quorv_kit::catalog_lookup(*catalog, "\u2014"));
    // The value keeps its room; the label before it shortens.
    const float value_width = quorv_kit::text_width(c.painter.ctx(), live, toolkit::FontId{10.5f, toolkit::FontFamily::proportional()});
    text(c, quorv_kit::catalog_lookup(*catalog, "Live Cutoff"), 10.5f, ink, {left, top}, {MIN, MIN},
         right - left - value_width - 6.0f);
    text(c, live, 10.5f, ink, {right, top}, {MAX, MIN});
    text(c, unit_text(*catalog, low, 0, "Hz"), 10.5f, ink, {left, bottom}, {MIN, MAX});
    text(c, unit_text(*catalog, high, 0, "Hz"), 10.5f, ink, {right, bottom}, {MAX, MAX});
}

}  // namespace brontavale
