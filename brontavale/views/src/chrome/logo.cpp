/*
 * Draws the brand mark as vector lines on a tinted square and returns the button's response for
 * the caller to act on. Painting is skipped when the area is not visible, but the space, the
 * accessible name and the hover text are still set up.
 */
#include <vector>

#include "brontavale/views/chrome.hpp"
#include "brontavale/views/palette.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/accessibility.hpp"
#include "toolkit/painter.hpp"
#include "toolkit/widgets.hpp"

namespace brontavale {
namespace {

using toolkit::Pos2;

// The mark's lines in a 64-unit box.
constexpr Pos2 BASS_LINE[] = {{10, 40}, {20, 44}, {30, 44}, {40, 40}, {54, 38}};
constexpr Pos2 WAVE_LINE[] = {{20, 34}, {28, 22}, {36, 30}, {44, 20}, {54, 24}};
constexpr float UNITS = 64.0f;

}  // namespace

toolkit::Response about_logo_button(Ui& ui) {
    auto [area, response] = ui.allocate_exact_size({30.0f, 26.0f}, toolkit::Sense::click_only());
    if (ui.is_rect_visible(area)) {
        const toolkit::Rect mark = toolkit::Rect::from_center_size(area.center(), {26.0f, 26.0f});
        const Color32 accent = quorv_kit::style_palette(ui.ctx()).accent;
        const toolkit::Painter& p = ui.painter();
        p.rect(mark, toolkit::CornerRadius::same(7), accent.gamma_multiply(0.18f), {1.0f, accent.gamma_multiply(0.55f)},
               toolkit::StrokeKind::Inside);
        const Color32 ink = contrast_text_color(accent, quorv_kit::scoped_theme(ui).surface);
        // A 26-point mark over 64 units gives 0.40625 points per unit, so the point (10, 40) lands
        // about 4.1 across and 16.3 down from the mark's corner. Line widths are scaled by the
        // same factor: 4.4 units become about 1.8 points.
        const float scale = mark.width() / UNITS;
        const auto path = [&](const auto& points, float width, Color32 colour) {
            std::vector<Pos2> out = toolkit::point_buffer(std::size(points));
            for (const Pos2 q : points) out.push_back({mark.min.x + q.x * scale, mark.min.y + q.y * scale});
            toolkit::shape::PathShape shape;
            shape.points = std::move(out);
            shape.stroke = {width * scale, colour};
            if (shape.stroke.width > 0.0f) p.add(std::move(shape));
        };
        path(BASS_LINE, 4.4f, ink);
        path(WAVE_LINE, 2.0f, ink.gamma_multiply(0.62f));
        // Sits on the first point of BASS_LINE, so the two must be moved together. Its radius of
        // 3.2 units is more than half the line's 4.4, which hides the line's end.
        p.circle_filled({mark.min.x + 10.0f * scale, mark.min.y + 40.0f * scale}, 3.2f * scale, ink);
    }
    if (toolkit::accessibility_enabled(ui.ctx())) {
        toolkit::widget_info(ui.ctx(), response, toolkit::WidgetInfo::labeled(toolkit::WidgetType::Other, true, "Brontavale · About"));
    }
    return toolkit::on_hover_text(ui, std::move(response), "About Brontavale");
}

}  // namespace brontavale
