/*
 * Draws a one-line status bar: a message on the left, behind an icon or a dot, and a monospace
 * readout on the right. status_bar_frame makes the bottom panel and has status_bar_row fill it;
 * the row can also be placed in a ui directly. The row measures the readout first and gives it at
 * most half the width, then fits the message into what is left. A message that had to be cut can
 * be read in full on hover.
 */
#include "quorv_kit/status_bar.hpp"

#include <algorithm>
#include <cmath>

#include "numeric_core/numeric.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/icons.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/widget_info.hpp"
#include "toolkit/widgets.hpp"

namespace quorv_kit {

using toolkit::FontFamily;
using toolkit::FontId;
using toolkit::Rect;
using toolkit::Response;
using toolkit::Ui;

namespace {

constexpr float READOUT_SIZE = 11.0f;
constexpr float MESSAGE_SIZE = 11.5f;
// Kept free between the message side and the readout.
constexpr float READOUT_GAP = 8.0f;
constexpr float ICON_CELL = 13.0f;

// Colour, icon and text offset for one tone. text_start counts from the row's left edge: an icon
// centred at 13 ends at 19.5, so its text starts at 26, while the dot ends at 6.7 and its text
// starts at 14.
struct MessageStyle {
    Color32 text;
    Icon icon = NO_ICON;  // none: a dot
    float text_start = 14.0f;
};

MessageStyle message_style(const Theme& theme, Tone tone) {
    const Color32 c = tone_color(theme, tone);
    // The first weight applies in a light theme, the second in a dark one.
    const auto mixed = [&](float light, float dark) { return mix_color(theme.text, c, theme.dark ? dark : light); };
    switch (tone) {
        case Tone::Info: return {mixed(0.65f, 0.35f), icons::Info, 26.0f};
        case Tone::Success: return {mixed(0.62f, 0.32f), icons::CheckCircle, 26.0f};
        case Tone::Warning: return {mixed(0.68f, 0.38f), icons::Warning, 26.0f};
        case Tone::Danger: return {mixed(0.72f, 0.36f), icons::AlertCircle, 26.0f};
        case Tone::Neutral:
        default: return {mix_color(theme.text, theme.text_muted, 0.35f), NO_ICON, 14.0f};
    }
}

// All four premultiplied bytes scaled, rounded: the colour faded as a whole.
Color32 faded(Color32 c, float f) {
    // The colour channels must shrink with the alpha: premultiplied channels larger than their
    // alpha would brighten what lies below instead of covering it faintly.
    const auto ch = [&](std::uint8_t v) { return numeric_core::saturating_byte(float(v) * f); };
    return Color32::from_rgba_premultiplied(ch(c.r()), ch(c.g()), ch(c.b()), ch(c.a()));
}

// Lays the text out from the right edge of rect, centred in height. Text wider than rect is
// elided, and the clip keeps it off the message's side.
void paint_readout(Ui& row, const StatusBarRow& values, Rect rect, std::string_view text, const Theme& theme) {
    Ui box = row.new_child(toolkit::UiBuilder{}
                               .id_salt("performance")
                               .with_max_rect(rect)
                               .with_layout(toolkit::Layout::right_to_left(toolkit::Align::Center)));
    (void)values;
    const FontId font{READOUT_SIZE, FontFamily::monospace()};
    const ElidedText shown = elide_text(row.ctx(), text, font, rect.width());
    const auto [at, response] = box.allocate_exact_size(shown.galley->size(), toolkit::Sense::hover());
    (void)response;
    paint_text_layout(box.painter().with_clip_rect(rect), at.min.x, at.min.y, shown.galley, theme.text_muted);
}

}  // namespace

// A readout that is set wins over the items, even when it is empty. Otherwise the items are
// joined, so "60 fps" and "4 ms" give "60 fps · 4 ms", and no items give an empty text.
std::string status_readout_text(const StatusBarRow& row) {
    if (row.readout) return *row.readout;
    std::string out;
    for (std::size_t i = 0; i < row.readout_items.size(); ++i) {
        if (i > 0) out += " · ";
        out += row.readout_items[i];
    }
    return out;
}

// Sets only margins and fill; the line along the top edge is drawn by status_bar_frame.
toolkit::Frame status_bar_panel_frame(const Theme& theme) {
    toolkit::Frame f;
    f.inner_margin = {14.0f, 12.0f, 0.0f, 0.0f};
    f.fill = theme.surface;
    return f;
}

// The panel's id comes from id_salt alone, so two bars in one context need different salts. The
// response returned is the panel's, not the row's.
Response status_bar_frame(Ui& ui, const StatusBarRow& row) {
    const Theme theme = scoped_theme(ui);
    const auto shown = toolkit::Panel::bottom(toolkit::Id::from_u64(row.id_salt))
                           .exact_height(STATUS_BAR_HEIGHT)
                           .frame(status_bar_panel_frame(theme))
                           .show(ui.ctx(), [&](Ui& content) { return status_bar_row(content, row, theme); });
    const Rect r = shown.response.rect;
    // Drawn on the panel's own layer after its content, across the margins too. The half unit puts
    // a stroke of width 1 exactly on the panel's first unit of height.
    toolkit::layer_painter(ui.ctx(), shown.response.layer_id)
        .line_segment({r.min.x, r.min.y + 0.5f}, {r.max.x, r.min.y + 0.5f}, {1.0f, theme.border});
    return shown.response;
}

// Takes all the space the ui has left. Example with an icon tone, width 400 and a readout 90 wide:
// the readout starts at 310, the gap of 8 ends the message side at 302, the text runs from 26 to
// 294 and so has 268.
Response status_bar_row(Ui& ui, const StatusBarRow& row, const Theme& theme) {
    const toolkit::Vec2 room_size = ui.available_size();
    auto [rect, response] =
        ui.allocate_exact_size({std::max(room_size.x, 0.0f), std::max(room_size.y, 0.0f)}, toolkit::Sense::hover());
    // Comes before the visibility test, so the message is reported even when the row isn't
    // painted.
    status_bar_widget_info(response, ui, row.message);
    if (!ui.is_rect_visible(rect)) return response;
    const toolkit::Context& ctx = ui.ctx();

    std::string joined;  // only a row of readout items makes its text
    // The view points into row.readout or into joined, so joined has to live as long as right is
    // used.
    const std::string_view right = row.readout ? std::string_view(*row.readout) : (joined = status_readout_text(row));
    const float right_width = text_width(ctx, right, FontId{READOUT_SIZE, FontFamily::monospace()});
    // A readout 300 wide in a row of 400 gets 200 and is elided by paint_readout. An empty one
    // takes neither box nor gap.
    const float box = std::max(std::min(rect.width() / 2.0f, right_width), 0.0f);
    const float gap = box > 0.0f ? std::min(rect.width() - box, READOUT_GAP) : 0.0f;
    const float box_left = rect.max.x - box;
    if (box > 0.0f) {
        paint_readout(ui, row, Rect::from_min_max({box_left, rect.min.y}, rect.max), right, theme);
    }

    const MessageStyle style = message_style(theme, row.tone);
    const bool has_icon = style.icon != NO_ICON;
    const float left = rect.min.x;
    const float start = left + style.text_start;
    // With an icon, 8 is kept free as the pill's padding to the right of the text.
    const float limit = std::min(rect.max.x, box_left - gap) - (has_icon ? 8.0f : 0.0f);
    const float room = std::max(limit - start, 0.0f);
    const FontId font{MESSAGE_SIZE, FontFamily::proportional()};
    const float message_width = text_width(ctx, row.message, font);
    const float cy = rect.center().y;
    const toolkit::Painter& painter = ui.painter();

    if (!has_icon) {
        painter.circle_filled({left + 3.5f, cy}, 3.2f, theme.text_muted);
    } else {
        const Color32 c = tone_color(theme, row.tone);
        // The pill wraps the text as shown: 26 before it and 8 after it, so a message 100 wide
        // gets a pill of 134. It never reaches into the gap before the readout.
        const float pill = std::min(std::min(room, message_width) + 26.0f + 8.0f, std::max(box_left - gap - left, 0.0f));
        // A narrower pill couldn't hold the icon, whose right edge lies at 19.5.
        if (pill > 20.0f) {
            const Rect r = Rect::from_min_max({left, cy - 10.5f}, {left + pill, cy + 10.5f});
            painter.rect(r, toolkit::CornerRadius::same(6), faded(c, theme.dark ? 0.14f : 0.11f),
                         {1.0f, faded(c, theme.dark ? 0.36f : 0.32f)}, toolkit::StrokeKind::Inside);
            paint_icon(style.icon, painter, Rect::from_center_size({left + 13.0f, cy}, {ICON_CELL, ICON_CELL}), c);
        }
    }
    // With 4 or less there is no room for a readable text, and only the icon or dot remains.
    if (room > 4.0f) {
        const ElidedText shown = elide_text(ctx, row.message, font, room);
        const Rect clip = Rect::from_min_max({start, rect.min.y}, {limit, rect.max.y});
        paint_text_layout(painter.with_clip_rect(clip), start, cy - shown.galley->size().y / 2.0f, shown.galley,
                          style.text);
    }

    // A detail is always offered on hover, below the full message. Without one the message is
    // repeated only when it was cut; the 0.5 allows for rounding, so a text that just fits gets no
    // hover text.
    if (row.detail) {
        response = toolkit::on_hover_text(ui, std::move(response), row.message + "\n" + *row.detail);
    } else if (room + 0.5f < message_width) {
        response = toolkit::on_hover_text(ui, std::move(response), row.message);
    }
    return response;
}

}  // namespace quorv_kit
