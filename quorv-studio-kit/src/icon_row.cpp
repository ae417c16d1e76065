/*
 * Builds two clickable controls on the immediate-mode toolkit, and paints a small grid of dots.
 * The row claims its area first, then corrects the response for its own disabled state, and only
 * then paints from that response. Both controls take an enabled flag of their own besides the
 * state of the surrounding ui, and both can still show a hover text while disabled.
 */
#include "quorv_studio_kit/icon_row.hpp"
#include "toolkit/cursor.hpp"

#include <cmath>
#include <string>

#include "quorv_kit/color.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_studio_kit/color.hpp"
#include "quorv_studio_kit/state.hpp"
#include "toolkit/accessibility.hpp"
#include "toolkit/widgets.hpp"

namespace quorv_studio_kit {

using toolkit::CornerRadius;
using toolkit::Rect;
using toolkit::Sense;

Response icon_row(Ui& ui, quorv_kit::Icon icon, Color32 colour, std::string_view label, bool enabled,
                  std::optional<std::string_view> hover_text) {
    const quorv_kit::Theme th = quorv_kit::scoped_theme(ui);
    // fmax: a width that is not a number still gives the minimum.
    const float width = std::fmax(ui.available_width(), ICON_ROW_MIN_WIDTH);
    // A disabled row senses hover only, so it still yields a response that the hover text at the
    // end can attach to.
    auto [rect, response] = ui.allocate_exact_size({width, ICON_ROW_HEIGHT}, enabled ? Sense::click_only() : Sense::hover());
    // A disabled row is disabled whatever its area is: it must never report a click.
    if (!enabled) response.enabled = false;
    // The row's flag and the surrounding ui must both allow it. Accessibility state, hover fill
    // and hand cursor follow this value, while ink and text colour follow the row's flag alone.
    const bool active = enabled && ui.is_enabled();
    toolkit::widget_info(ui.ctx(), response,
                         toolkit::WidgetInfo::labeled(toolkit::WidgetType::Button, active, std::string(label)));

    if (ui.is_rect_visible(rect)) {
        const toolkit::Painter& painter = ui.painter();
        if (active && response.hovered) painter.rect_filled(rect, CornerRadius::same(5), th.fill_subtle);
        const Color32 ink = !enabled ? linear_fade(th.text_muted, 0.5f)
                            : th.dark ? quorv_kit::mix_color(colour, Color32::WHITE, 0.12f)
                                      : quorv_kit::ensure_contrast(colour, th.surface_raised);
        const float middle = rect.center().y;
        quorv_kit::paint_icon(icon, painter, Rect::from_center_size({rect.left() + 14.0f, middle}, {13.5f, 13.5f}), ink);
        const float start = rect.left() + 28.0f;
        const toolkit::FontId font{11.8f, toolkit::FontFamily::proportional()};
        // Text runs from 28 right of the left edge to 8 short of the right one: a row 200 wide
        // leaves 164. The floor of 24 keeps the room positive on any width.
        const quorv_kit::ElidedText text = quorv_kit::elide_text(ui.ctx(), label, font, std::fmax(rect.right() - 8.0f - start, 24.0f));
        quorv_kit::paint_text_layout(painter, start, middle - 0.5f * text.galley->size().y, text.galley,
                                     enabled ? th.text : linear_fade(th.text_muted, 0.65f));
    }
    if (active && response.hovered) toolkit::set_cursor_icon(ui.ctx(), toolkit::CursorIcon::PointingHand);
    if (hover_text) {
        response = response.enabled ? toolkit::on_hover_text(ui, std::move(response), *hover_text)
                                    : toolkit::on_disabled_hover_text(ui, std::move(response), *hover_text);
    }
    return response;
}

void paint_grip_dots(const toolkit::Painter& painter, Rect rect, Color32 colour) {
    const toolkit::Pos2 c = rect.center();
    for (const float dx : {-2.0f, 2.0f}) {
        for (const float dy : {-4.0f, 0.0f, 4.0f}) painter.circle_filled({c.x + dx, c.y + dy}, 1.0f, colour);
    }
}

Response enabled_hover_button(Ui& ui, bool enabled, const quorv_kit::HoverButton& options) {
    // A ui that is already disabled takes the direct path too, so no second disabled scope is
    // nested in it and no extra hover text is added.
    if (enabled || !ui.is_enabled()) return quorv_kit::hover_button(ui, options);
    // Disabled in a child scope of its own: the fade and the disabled state end with it.
    Response response =
        ui.add_enabled_ui(false, [&](Ui& off) { return quorv_kit::hover_button(off, options); }).inner;
    if (!options.label.empty()) response = toolkit::on_disabled_hover_text(ui, std::move(response), options.label);
    return response;
}

}  // namespace quorv_studio_kit
