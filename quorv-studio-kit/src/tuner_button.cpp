/*
 * Shows a tuner reading as a button: a coloured dot, an optional icon, and one line made of the
 * label and the reading. Tone and reading are derived from the TunerButton alone, and both look at
 * o.note first, so a missing note gives "--" and a muted dot together. tuner_hover_display hands
 * the full text to the widget info, while the painted line may be shortened to fit the width.
 */
#include "quorv_studio_kit/tuner_button.hpp"

#include "quorv_kit/text_fit.hpp"
#include "toolkit/cursor.hpp"

#include <charconv>
#include <cmath>

#include "numeric_core/numeric.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/widget_info.hpp"
#include "quorv_studio_kit/color.hpp"
#include "quorv_studio_kit/state.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/widgets.hpp"

namespace quorv_studio_kit {

using quorv_kit::mix_color;
using toolkit::Color32;
using toolkit::CornerRadius;
using toolkit::Rect;
using toolkit::Stroke;
using toolkit::StrokeKind;

// The values are font size, height and corner radius. Any size other than 1 to 3 follows the
// theme: comfortable matches size 2, otherwise size 1.
TunerButtonSize tuner_button_size(const quorv_kit::Theme& theme, std::uint8_t size) {
    switch (size) {
        case 1: return {12.0f, 24.0f, 5};
        case 2: return {13.0f, 28.0f, 5};
        case 3: return {13.5f, 34.0f, 6};
        default: return theme.comfortable ? TunerButtonSize{13.0f, 28.0f, 5} : TunerButtonSize{12.0f, 24.0f, 5};
    }
}

std::string tuner_button_text(const TunerButton& o) { return std::string(o.label) + tuner_button_reading(o); }

// Without a note the result is " · --" and detail and cents are ignored. With a note, detail takes
// the place of the cents even when present is set; with neither, the note stands alone.
std::string tuner_button_reading(const TunerButton& o) {
    std::string shown = " · ";
    if (!o.note) return shown + "--";
    shown += *o.note;
    if (o.detail) {
        shown += " · ";
        shown += *o.detail;
    } else if (o.present) {
        // Whole cents with an explicit sign, ASCII hyphen for the minus: "+0¢", "-3¢".
        const long cents = numeric_core::saturating_cast<long>(numeric_core::round_half_away(numeric_core::finite_or(o.cents, 0.0f)));
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, cents < 0 ? -cents : cents).ptr;
        shown += ' ';
        // The sign comes from the rounded integer, as to_chars writes no plus: -3.4 becomes "-3¢",
        // while -0.4 rounds to zero and reads "+0¢".
        shown += cents < 0 ? '-' : '+';
        shown.append(digits, end);
        shown += "¢";
    }
    return shown;
}

// Only TUNE_AUTOMATIC looks at the cents; another state decides by itself. The tolerance is
// inclusive, so -5 cents with a tolerance of 5 is in tune. Cents that are NaN fail the comparison
// and count as off pitch, as does an automatic reading without present.
TunerTone tuner_tone(const TunerButton& o) {
    if (!o.note) return TunerTone::None;
    bool in_tune = o.tune_state == TUNE_IN_TUNE;
    if (o.tune_state == TUNE_AUTOMATIC) in_tune = o.present && std::fabs(o.cents) <= o.tolerance;
    return in_tune ? TunerTone::InTune : TunerTone::OffPitch;
}

// The dot's halo ends 16 points from the left edge, so text starts at 19. An icon covers 19 to 31
// and pushes the text to 35.
float tuner_text_offset(quorv_kit::Icon icon) { return icon == quorv_kit::NO_ICON ? 19.0f : 35.0f; }

toolkit::Response tuner_hover_display(toolkit::Ui& ui, const TunerButton& o) {
    const quorv_kit::Theme th = quorv_kit::scoped_theme(ui);
    const TunerButtonSize sz = tuner_button_size(th, o.size);
    const std::string shown = tuner_button_text(o);
    const TunerTone tone = tuner_tone(o);
    auto [rect, response] = ui.allocate_exact_size({o.width, sz.height}, toolkit::Sense::click_only());
    quorv_kit::kit_button_widget_info(response, ui, shown, o.active);

    const toolkit::Context& ctx = ui.ctx();
    if (ui.is_rect_visible(rect)) {
        const bool focus_shown = response.has_focus() && toolkit::focus_visible(ctx);
        // Keyboard focus raises the same fade as the pointer, and a disabled button asks for
        // neither.
        const float hover = hover_value(ctx, response.id.with(SALT_TUNER_HOVER),
                                        ui.is_enabled() && (response.hovered || response.has_focus()), th.reduced_motion);
        const Color32 base = o.active ? mix_color(th.surface, th.accent, th.dark ? 0.22f : 0.14f) : th.background;
        const Color32 fill = mix_color(base, th.fill_subtle, 0.65f * hover);
        const Color32 outline = o.active ? th.accent : linear_fade(th.border, th.dark ? 0.85f : 0.95f);
        const CornerRadius radius = CornerRadius::same(sz.corner_radius);
        const toolkit::Painter painter = ui.painter().with_clip_rect(ui.clip_rect());
        painter.rect(rect, radius, fill, Stroke{1.0f, outline}, StrokeKind::Inside);

        const float middle = rect.center().y;
        const Color32 dot = tone == TunerTone::None     ? th.text_muted
                            : tone == TunerTone::InTune ? th.success
                                                        : th.warning;
        const toolkit::Pos2 dot_at{rect.left() + 11.0f, middle};
        if (tone != TunerTone::None) painter.circle_filled(dot_at, 5.0f, linear_fade(dot, 0.24f));
        painter.circle_filled(dot_at, 3.0f, dot);
        if (o.icon != quorv_kit::NO_ICON) {
            quorv_kit::paint_icon(o.icon, painter, Rect::from_center_size({rect.left() + 25.0f, middle}, {12.0f, 12.0f}),
                                  o.active ? th.accent_strong : th.text_muted);
        }
        // The line may run to 8 points before the right edge, but is given at least 16: a 120 wide
        // button without an icon leaves 120 - 8 - 19 = 93.
        const float start = rect.left() + tuner_text_offset(o.icon);
        const toolkit::FontId font{sz.font_size, toolkit::FontFamily::proportional()};
        // The reading is what a player looks for: the label gives way first.
        const quorv_kit::ElidedLine text = quorv_kit::elide_label_keep_tail(ctx, o.label, tuner_button_reading(o), font,
                                                                           std::fmax(rect.right() - 8.0f - start, 16.0f));
        quorv_kit::paint_text_layout(painter, start, middle - 0.5f * text.galley->size().y, text.galley,
                                     o.note || o.active ? th.text : th.text_muted);
        if (focus_shown) {
            // The 1.5 stroke is centred on its path, so shrinking by half of it, 0.75, puts the
            // ring's outer edge on the button's edge. It is painted last to lie over the fill and
            // outline.
            painter.rect_stroke(rect.shrink(0.75f), radius, Stroke{1.5f, th.accent}, StrokeKind::Middle);
        }
    }
    if (response.hovered && ui.is_enabled()) toolkit::set_cursor_icon(ctx, toolkit::CursorIcon::PointingHand);
    // Unlike the cursor, the hover text does not depend on the button being enabled.
    if (o.hover_text) response = toolkit::on_hover_text(ui, std::move(response), *o.hover_text);
    return response;
}

}  // namespace quorv_studio_kit
