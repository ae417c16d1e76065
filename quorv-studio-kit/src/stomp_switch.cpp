/*
 * Draws a small clickable LED button and returns its response. The helpers at the top work out
 * lamp size, breathing and glow from plain numbers; status_led allocates the space, senses the
 * click, then paints back to front: body, top highlight, and either a dark lamp or a glowing one.
 * The hover fade, lit fade and breathing phase are looked up in the context under ids salted from
 * o.id, so LEDs in one parent need distinct o.id values to keep them apart.
 */
#include "quorv_studio_kit/stomp_switch.hpp"
#include "toolkit/cursor.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "numeric_core/numeric.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/geometry.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/widget_info.hpp"
#include "quorv_studio_kit/color.hpp"
#include "quorv_studio_kit/state.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/widgets.hpp"

namespace quorv_studio_kit {

using quorv_kit::mix_color;
using toolkit::CornerRadius;
using toolkit::Stroke;
using toolkit::StrokeKind;

// Leaves 4 points at the sides and 3 above and below, then caps at led_size: a 30 x 20 body with a
// 40 x 6 led_size gives 22 x 6. A body under 12 wide falls back to 4, unless led_size is smaller
// still.
Rect led_rect(Rect body, Vec2 led_size) {
    const float w = std::min(std::max(body.width() - 8.0f, 4.0f), led_size.x);
    const float h = std::min(std::max(body.height() - 6.0f, 2.0f), led_size.y);
    return Rect::from_center_size(body.center(), {w, h});
}

// One turn of phase swings the factor around 0.84: 1.0 at phase 0.25 and 0.68 at 0.75. A lamp that
// does not breathe gets exactly 1, so it stays at full strength.
float led_breath(bool lit, bool armed, bool pulse, bool reduced_motion, float phase) {
    if (reduced_motion || !(lit && armed && pulse)) return 1.0f;
    return 0.84f + 0.16f * std::sin(2.0f * std::numbers::pi_v<float> * phase);
}

// A lamp value that is not a number gives no glow rather than reaching the colour bytes.
float led_glow(float t, bool armed) { return std::clamp(numeric_core::finite_or(t, 0.0f) * (armed ? 0.58f : 0.26f), 0.0f, 0.68f); }

// The highlight is inset by the radius, at least 5, at both ends; a body no wider than two insets
// would leave it no length. Radius 3 therefore needs a width above 10.
bool has_top_highlight(float body_width, std::uint8_t corner_radius) {
    return 2.0f * std::max(float(corner_radius), 5.0f) < body_width;
}

toolkit::Response status_led(toolkit::Ui& ui, const StatusLed& o) {
    const quorv_kit::Theme th = quorv_kit::scoped_theme(ui);
    const Color32 colour = o.color.value_or(th.accent);
    const toolkit::Id id = ui.id().with_index(o.id);
    const Rect rect = ui.allocate_exact_size(o.size, toolkit::Sense::hover()).first;
    toolkit::Response response = ui.interact(rect, id, toolkit::Sense::click_only());
    quorv_kit::kit_button_widget_info(response, ui, o.label, o.lit);

    const toolkit::Context& ctx = ui.ctx();
    if (ui.is_rect_visible(rect)) {
        const bool focused = response.has_focus() && toolkit::focus_visible(ctx);
        const float hover = hover_value(ctx, id.with(SALT_HOVER), response.hovered, th.reduced_motion);
        const float lamp = lit_value(ctx, id.with(SALT_LIT), o.lit, th.reduced_motion);
        const bool breathing = o.lit && o.armed && o.pulse && !th.reduced_motion;
        // No phase is asked for (and none kept) unless the LED breathes.
        const float phase = loop_phase(ctx, id.with(SALT_LED), o.pulse_period, breathing, th.reduced_motion);
        const float breath = led_breath(o.lit, o.armed, o.pulse, th.reduced_motion, phase);

        // A press moves the body down by 0.8, and highlight and lamp follow because they are
        // placed from body; the sensed rect stays put.
        const Rect body = response.is_pointer_button_down_on ? rect.translate({0.0f, 0.8f}) : rect;
        const CornerRadius radius = CornerRadius::same(o.corner_radius);
        const toolkit::Painter& painter = ui.painter();
        const Color32 fill = o.lit ? mix_color(th.surface_raised, colour, th.dark ? 0.18f : 0.11f) : th.surface_raised;
        const Color32 outline = response.hovered || focused ? linear_fade(colour, 0.88f)
                                : o.lit                     ? linear_fade(colour, 0.52f)
                                                            : th.border;
        painter.rect(body, radius, fill, Stroke{1.0f, outline}, StrokeKind::Inside);
        if (has_top_highlight(body.width(), o.corner_radius)) {
            const float inset = std::max(float(o.corner_radius), 5.0f);
            painter.line_segment({body.left() + inset, body.top() + 1.0f}, {body.right() - inset, body.top() + 1.0f},
                                 Stroke{1.0f, Color32::from_white_alpha(th.dark ? 24 : 125)});
        }

        const Rect led = led_rect(body, o.led_size);
        // The choice goes by the lit_value result and not by o.lit, so the glow is still painted
        // for as long as that value is above 0.02.
        if (lamp <= 0.02f) {
            painter.rect_filled(led, CornerRadius::same(2), hover > 0.0f ? mix_color(th.border, colour, 0.42f * hover) : th.border);
        } else {
            const float t = lamp * breath;
            // A fully lit, steady lamp has t = 1, so g is 0.58 armed and 0.26 unarmed; the outer
            // halo then fades by 0.22 * 0.58, about 0.13.
            const float g = led_glow(t, o.armed);
            // The body around a breathing lamp keeps its mesh.
            constexpr float GLOW = 4.0f;
            const toolkit::Painter lamp_painter = breathing ? quorv_kit::own_primitive(painter, led.expand(GLOW)) : painter;
            lamp_painter.rect_filled(led.expand(GLOW), CornerRadius::same(5), linear_fade(colour, 0.22f * g));
            lamp_painter.rect_filled(led.expand(1.8f), CornerRadius::same(3), linear_fade(colour, 0.52f * g));
            lamp_painter.rect_filled(led, CornerRadius::same(2), mix_color(th.border, colour, t));
            const Vec2 spot{std::max(0.56f * led.width(), 3.0f), std::max(0.36f * led.height(), 1.2f)};
            lamp_painter.rect_filled(Rect::from_center_size(led.center(), spot), CornerRadius::same(1),
                                     linear_fade(Color32::WHITE, 0.72f * t));
        }
    }
    if (response.hovered) toolkit::set_cursor_icon(ctx, toolkit::CursorIcon::PointingHand);
    // An explicit hover text wins over the label, and with neither the response goes back
    // unchanged.
    if (o.hover_text) {
        response = toolkit::on_hover_text(ui, std::move(response), *o.hover_text);
    } else if (!o.label.empty()) {
        response = toolkit::on_hover_text(ui, std::move(response), o.label);
    }
    return response;
}

}  // namespace quorv_studio_kit
