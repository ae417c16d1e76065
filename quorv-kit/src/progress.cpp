/*
 * Draws a progress bar with an optional header line for label and value. A determinate bar
 * animates its fill towards the given fraction, while a busy one runs a segment across the track.
 * The fill, busy and sheen animations are kept in the context under ids derived from the bar's
 * salt, so bars in the same ui need different salts. Reduced motion holds the busy segment still
 * and turns the sheen off.
 */
#include "quorv_kit/progress.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "numeric_core/numeric.hpp"
#include "quorv_kit/animation.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/widget_info.hpp"
#include "toolkit/ui.hpp"

namespace quorv_kit {
namespace {

using toolkit::CornerRadius;
using toolkit::FontFamily;
using toolkit::FontId;
using toolkit::Rect;
using toolkit::Sense;

constexpr float FILL_SECONDS = 0.14f;
constexpr float BUSY_PERIOD = 1.2f;
constexpr float SHEEN_PERIOD = 1.35f;
constexpr float HEADER_HEIGHT = 16.0f;


void header_line(toolkit::Ui& ui, const Theme& th, std::optional<std::string_view> label,
                 const std::optional<std::string>& value) {
    const Rect row = ui.allocate_exact_size({std::max(ui.available_width(), 32.0f), HEADER_HEIGHT}, Sense::hover()).first;
    if (!ui.is_rect_visible(row)) return;
    const toolkit::Context& ctx = ui.ctx();
    const toolkit::Painter& p = ui.painter();
    const float cy = row.center().y;
    float value_room = 0.0f;
    // The value is placed first because its width decides how much the label may use. In a row of
    // 200, a value 30 wide leaves 162 for the label, which is shortened to fit.
    if (value) {
        const Galley g = layout_single_line(ctx, *value, FontId{11.5f, FontFamily::proportional()});
        paint_text_layout(p, row.right() - g->rect.width(), cy - g->rect.height() / 2.0f, g, th.text_muted);
        value_room = g->rect.width() + 8.0f;
    }
    if (label) {
        const ElidedText t = elide_text(ctx, *label, FontId{12.0f, FontFamily::proportional()},
                                        std::max(row.width() - value_room, 16.0f));
        paint_text_layout(p, row.left(), cy - t.galley->rect.height() / 2.0f, t.galley, th.text);
    }
}

}  // namespace

// A text given by the caller wins even while busy; a percentage needs show_percent and a bar that
// is not busy. The fraction is made finite before rounding, so NaN reads as 0, and 0.125 gives
// 12.5 and rounds to 13. Negative values stop at 0, but values above 1 are kept: 1.25 reads as 125
// while the fill stops at full.
std::optional<std::string> progress_value_text(const ProgressBar& bar, Language language) {
    if (bar.value_text) return std::string(*bar.value_text);
    if (!bar.show_percent || bar.busy) return std::nullopt;
    const double fraction = numeric_core::finite_or(double(bar.fraction), 0.0);
    const auto whole = numeric_core::saturating_cast<std::int32_t>(numeric_core::round_half_away(fraction * 100.0));
    return format_percent(language, std::max<std::int64_t>(whole, 0));
}

toolkit::Response progress_bar(toolkit::Ui& ui, const ProgressBar& bar) {
    const Theme th = scoped_theme(ui);
    const toolkit::Context& ctx = ui.ctx();
    const toolkit::Id id = ui.id().with_index(bar.id_salt);
    const float fraction = numeric_core::finite_or(bar.fraction, 0.0f);
    // A negative or non-finite height becomes 0, which skips painting the track but still draws
    // the header and returns a response.
    const float height = std::isfinite(bar.height) ? std::max(bar.height, 0.0f) : 0.0f;
    // Held at 0 while busy, so leaving busy mode grows the fill from empty.
    const float shown = transition_value(FILL_SECONDS, Easing::Linear, ctx, id.with("fill"), bar.busy ? 0.0f : fraction,
                                         th.reduced_motion || bar.busy, false);
    const Color32 tone = tone_dot_color(th, bar.tone);
    Language language = active_language(ctx);
    // The percentage needs a language for its format, so an unset one falls back to English.
    if (language == Language::None) language = Language::English;
    const std::optional<std::string> value = progress_value_text(bar, language);

    return ui.scope_with_layout(toolkit::Layout::top_down(), [&](toolkit::Ui& col) {
        col.set_item_spacing({col.item_spacing().x, 5.0f});
        if (bar.label || value) header_line(col, th, bar.label, value);
        auto [track, response] = col.allocate_exact_size({std::max(col.available_width(), 32.0f), height}, Sense::hover());
        progress_bar_widget_info(response, col, bar.label, fraction, bar.busy);
        if (!col.is_rect_visible(track) || !(height > 0.0f)) return response;

        const toolkit::Painter& p = col.painter();
        // Half the height as radius gives the track fully rounded ends.
        const std::uint8_t r = numeric_core::saturating_byte(height / 2.0f);
        p.rect_filled(track, CornerRadius::same(r), mix_color(th.surface, th.border, th.dark ? 0.42f : 0.48f));
        const bool moving = col.is_enabled() && !th.reduced_motion;
        float s = 0.0f, e = std::clamp(shown, 0.0f, 1.0f);
        if (bar.busy) {
            const float phase = cycle_phase(BUSY_PERIOD, ctx, id.with("busy"), th.reduced_motion, col.is_enabled());
            // The segment is 0.3 of the track and x runs from -0.3 to 1, so it slides in from the
            // left and out at the right. Phase 0.1 gives x = -0.17 and shows 0 to 0.13. Without
            // motion it rests at 0.35 to 0.65, the middle.
            const float x = moving ? phase * 1.3f - 0.3f : 0.35f;
            s = std::max(x, 0.0f);
            e = std::min(x + 0.3f, 1.0f);
        }
        const float W = track.width();
        float w = std::max(e - s, 0.0f) * W;
        // Written as a negated comparison so that a NaN width also returns here.
        if (!(w > 0.5f)) return response;
        // Widens a small fill to the bar's height so that its ends stay round: 1 percent of 200 is
        // 2 and becomes 8 at height 8. An empty bar has already returned above and stays empty.
        if (!bar.busy) w = std::max(w, std::min(W, height));
        const Rect fill = Rect::from_min_size({track.left() + s * W, track.top()}, {w, height});
        if (height >= 5.0f) {
            p.rect_filled(fill.expand(1.5f), CornerRadius::same(numeric_core::saturating_byte(float(r) + 1.5f)), tone.linear_multiply(0.18f));
        }
        p.rect_filled(fill, CornerRadius::same(r), tone);
        // The sheen runs while the shown fill is still catching up with the fraction, and stops
        // once they are within 0.002.
        const bool sheen = !bar.busy && moving && shown >= 0.01f && shown < 0.995f &&
                           std::abs(shown - fraction) > 0.002f && w > 14.0f;
        const float q = cycle_phase(SHEEN_PERIOD, ctx, id.with("sheen"), th.reduced_motion, sheen);
        if (sheen) {
            const float band = std::clamp(0.34f * w, 16.0f, 72.0f);
            // At q = 0 the band lies just left of the fill, at q = 1 it starts at the right edge.
            // A fill of 100 has a band of 34, which travels from -34 to 100; the clip hides what
            // sticks out.
            const float left = fill.left() - band + (w + band) * q;
            const toolkit::Painter clipped = p.with_clip_rect(fill);
            clipped.rect_filled(Rect::from_min_size({left, fill.top()}, {band, height}), CornerRadius::same(r),
                                Color32::from_white_alpha(th.dark ? 64 : 96));
            // Marks the leading edge with a strip up to 4 wide, kept inside the fill.
            const float edge = std::max(fill.right() - 4.0f, fill.left());
            clipped.rect_filled(Rect::from_min_size({edge, fill.top()}, {std::min(w, 4.0f), height}), CornerRadius::same(r),
                                Color32::from_white_alpha(90));
        }
        return response;
    });
}

}  // namespace quorv_kit
