/*
 * Draws notice banners and toast rows, and reports clicks on their buttons to the caller instead
 * of acting on them. A banner is measured first: notice_metrics divides the width among icon,
 * text, action and cross, and the body lays them out from those numbers, with the action on a line
 * of its own when the text would get too narrow. Banner clicks set flags in the returned outcome,
 * while toast clicks are appended as events to the caller's list.
 */
#include "quorv_kit/notice.hpp"

#include <algorithm>

#include "quorv_kit/buttons.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/text.hpp"
#include "toolkit/containers.hpp"
#include "toolkit/ui.hpp"
#include "toolkit/widgets.hpp"

namespace quorv_kit {
namespace {

using toolkit::Align;
using toolkit::CornerRadius;
using toolkit::FontFamily;
using toolkit::Layout;
using toolkit::RichText;
using toolkit::Sense;
using toolkit::Stroke;
using toolkit::StrokeKind;
using toolkit::Ui;
using toolkit::Vec2;

constexpr float NOTICE_GAP = 10.0f;
constexpr float NOTICE_ICON_SLOT = 22.0f;  // the tone circle's diameter

void notice_label(Ui& ui, std::string_view text, float size, Color32 color, bool strong) {
    // The RichText carries just the look; the words are handed to the label separately.
    RichText look = RichText("").with_size(size).with_family(FontFamily::proportional()).with_color(color).with_wrap(true);
    look.strong = strong;
    toolkit::label(ui, text, look);
}

// A column of fixed width at the cursor of a horizontal row, filled top down.
template <class F>
void column(Ui& row, float width, F&& content) {
    row.allocate_ui_with_layout({width, row.available_height()}, Layout::top_down(), [&](Ui& col) {
        // Pins the width so that short text takes the same room as long text and whatever follows
        // in the row starts at the same place.
        col.set_width(width);
        content(col);
    });
}

// A small Ghost cross with the tooltip.
bool dismiss_cross(Ui& ui, std::string_view tooltip) {
    HoverButton cross;
    cross.label = tooltip;
    cross.icon = icons::Close;
    cross.size = HoverButtonSize::Small;
    return hover_button(ui, cross).clicked();
}

// --- Notice content ---------------------------------------------------------------

struct NoticeSlots {
    // Both members refer to the NoticeOutcome that notice_banner returns, so passing this struct
    // by value still writes to the same flags. The drawing code sets them and does not clear them.
    bool& dismissed;
    bool& action_pressed;
};

void notice_text_block(Ui& col, const NoticeBanner& n, const Theme& th, Color32 body_color) {
    col.set_item_spacing({col.item_spacing().x, 3.0f});
    notice_label(col, n.title, 13.0f, th.text, true);
    if (!n.body.empty()) notice_label(col, n.body, 12.0f, body_color, false);
}

void notice_action_button(Ui& ui, float max_width, const NoticeBanner& n, NoticeSlots slots) {
    // The measured width is an upper limit: an action of 90 in a row with 60 left becomes 60, and
    // the inner maximum keeps it from dropping below 1 when nothing is left.
    const float width = std::min(max_width, std::max(ui.available_width(), 1.0f));
    if (small_button(ui, *n.action_label, n.tone, width).clicked()) slots.action_pressed = true;
}

void notice_actions(Ui& area, const NoticeBanner& n, const NoticeMetrics& m, NoticeSlots slots) {
    area.set_item_spacing({6.0f, area.item_spacing().y});
    // The area runs from right to left, so the cross has to be added first to sit at the far
    // right, with the action to its left.
    if (n.dismissible && dismiss_cross(area, n.dismiss_label)) slots.dismissed = true;
    if (m.has_action && n.action_label) {
        if (small_button(area, *n.action_label, n.tone, m.action_width).clicked()) slots.action_pressed = true;
    }
}

void notice_content(Ui& row, const NoticeBanner& n, const NoticeMetrics& m, Icon icon, Color32 c, const Theme& th,
                    Color32 body_color, NoticeSlots slots) {
    // The spacing must equal the gap notice_metrics counted, or the parts would not add up to the
    // total width.
    row.set_item_spacing({m.item_gap, row.item_spacing().y});
    if (m.icon_slot_width > 0.0f) {
        // The slot is 26 wide and 22 high, so the circle of radius 11 fills its height and keeps 2
        // free on either side.
        auto [slot, response] = row.allocate_exact_size({4.0f + m.icon_slot_width, 22.0f}, Sense::hover());
        const toolkit::Pos2 center = slot.center();
        if (n.tone != Tone::Neutral) {
            row.painter().circle_filled(center, 11.0f, Color32::from_srgba_unmultiplied(c.r(), c.g(), c.b(), th.dark ? 28 : 22));
        }
        paint_icon(icon, row.painter(), Rect::from_center_size(center, Vec2::splat(15.5f)), c);
    }
    const float action_part = m.has_action && m.action_width > 0.0f ? m.action_width + m.item_gap : 0.0f;
    // Uses the same sum as notice_metrics, but counts the action just when it stays on this line.
    // A total of 400 with a cross of 30, an action of 76 and the icon leaves 400 - 22 - 4 - 10 -
    // (30 + 86) = 248. The minimum of 1 keeps the column valid in a very narrow ui.
    const float text_width = std::max(m.total_width - m.icon_slot_width - 4.0f - m.item_gap - (m.dismiss_width + action_part), 1.0f);
    column(row, text_width, [&](Ui& col) { notice_text_block(col, n, th, body_color); });
    if (n.dismissible || (m.has_action && n.action_label)) {
        row.scope_with_layout(Layout::right_to_left(Align::Min), [&](Ui& area) { notice_actions(area, n, m, slots); });
    }
}

void notice_body(Ui& ui, const NoticeBanner& n, Color32 c, Icon icon, const Theme& th, Color32 body_color,
                 NoticeSlots slots) {
    // Measured inside the frame, so the total already excludes its margins.
    const NoticeMetrics m = notice_metrics(ui, n, std::max(ui.available_width(), 1.0f));
    ui.horizontal([&](Ui& row) { notice_content(row, n, m, icon, c, th, body_color, slots); });
    // A label without has_action means that the action did not fit beside the text, so it goes
    // below.
    if (n.action_label && !m.has_action) {
        ui.add_space(8.0f);
        ui.horizontal([&](Ui& row) { notice_action_button(row, m.action_width, n, slots); });
    }
}

}  // namespace

NoticeMetrics notice_metrics(const Ui& ui, const NoticeBanner& n, float total) {
    NoticeMetrics m;
    m.total_width = total;
    m.item_gap = NOTICE_GAP;
    // The label gets 22 of padding and the button is at least 76 wide. Zero means no action, which
    // the tests below rely on.
    m.action_width = n.action_label ? std::max(label_width(ui, *n.action_label, 12.0f) + 22.0f, 76.0f) : 0.0f;
    m.dismiss_width = n.dismissible ? 30.0f : 0.0f;
    const float fixed = m.dismiss_width + (m.action_width > 0.0f ? m.action_width + m.item_gap : 0.0f);
    // The icon goes first when room is short. A total of 200 with 116 for cross and action leaves
    // 84, under 88, so there is no icon.
    m.icon_slot_width = total - fixed >= 88.0f ? NOTICE_ICON_SLOT : 0.0f;
    const float text_left = total - m.icon_slot_width - 4.0f - m.item_gap - fixed;
    // The action stays beside the text while at least 170 remains for the text. At a total of 300
    // with cross, icon and an action of 76 the text would get 148, so the action moves below and
    // the text widens to 234.
    m.has_action = m.action_width > 0.0f && text_left >= 170.0f;
    return m;
}

NoticeOutcome notice_banner(Ui& ui, const NoticeBanner& n) {
    const Theme th = scoped_theme(ui);
    const Color32 c = tone_color(th, n.tone);
    const Icon icon = n.icon == NO_ICON ? tone_icon(n.tone) : n.icon;
    Color32 fill = th.surface, border = mix_color(th.surface, th.border, 0.35f);
    if (n.tone != Tone::Neutral) {
        fill = mix_color(th.surface_raised, c, th.dark ? 0.09f : 0.055f);
        // Mixed from the tinted fill, not from the plain surface, so the border stays a step
        // stronger than the fill it surrounds.
        border = mix_color(fill, c, th.dark ? 0.18f : 0.14f);
    }
    const Color32 body_color = mix_color(th.text, th.text_muted, 0.62f);

    NoticeOutcome out;
    toolkit::Frame frame;
    frame.inner_margin = {13.0f, 13.0f, 10.0f, 10.0f};
    frame.fill = fill;
    frame.stroke = Stroke{1.0f, border};
    frame.corner_radius = CornerRadius::same(8);
    // Binds to fields of out, which therefore has to be declared before the drawing below and
    // outlive it.
    const NoticeSlots slots{out.dismissed, out.action_pressed};
    toolkit::UiBuilder with_id;
    // Banners in the same ui need different salts to keep their inner ids apart.
    with_id.id_salt_index = n.id_salt;
    auto shown = ui.scope_builder(std::move(with_id), [&](Ui& child) {
        // Passes on the frame's response, not the content's, so the rectangle used for the edge
        // highlight includes the margins.
        return frame.show(child, [&](Ui& content) { notice_body(content, n, c, icon, th, body_color, slots); }).response;
    });
    out.response = std::move(shown.inner);
    // Painted after the frame, so it lies on top of the fill.
    paint_edge_highlight(ui.painter(), out.response.rect, CornerRadius::same(8), Color32::from_white_alpha(th.dark ? 12 : 95));
    if (n.hover_text && !n.hover_text->empty()) {
        out.response = toolkit::on_hover_text(ui, std::move(out.response), *n.hover_text);
    }
    return out;
}

// --- Toast content ----------------------------------------------------------------

std::vector<std::string_view> toast_message_lines(std::string_view message) {
    // The views own no text, so the message must stay alive while they are in use.
    std::vector<std::string_view> lines;
    for_each_toast_message_line(message, [&](std::string_view line) { lines.push_back(line); });
    return lines;
}

namespace {

void toast_text_block(Ui& col, const Toast& toast, const Theme& th, std::size_t index, std::vector<ToastEvent>& events) {
    col.set_item_spacing({col.item_spacing().x, 3.0f});
    notice_label(col, toast.title, 12.5f, th.text, true);
    for_each_toast_message_line(toast.message,
                                [&](std::string_view line) { notice_label(col, line, 11.5f, th.text_muted, false); });
    if (toast.action_label) {
        col.add_space(3.0f);
        KitButton action;
        action.label = *toast.action_label;
        action.variant = ButtonVariant::Secondary;
        action.size = ControlSize::Small;
        // The index is just echoed back. Handle the events after all rows are drawn, because
        // removing a toast earlier would shift the indices of those that follow.
        if (kit_button(col, action).clicked()) events.push_back({ToastEventKind::Action, index});
    }
}

void toast_content(Ui& row, const Toast& toast, const Theme& th, std::size_t index, std::string_view dismiss_label,
                   std::vector<ToastEvent>& events) {
    const Color32 c = tone_color(th, toast.tone);
    auto [square, response] = row.allocate_exact_size({26.0f, 26.0f}, Sense::hover());
    const CornerRadius r8 = CornerRadius::same(8);
    row.painter().rect_filled(square, r8, mix_color(th.surface_raised, c, th.dark ? 0.18f : 0.11f));
    row.painter().rect_stroke(square, r8, Stroke{1.0f, mix_color(th.border, c, th.dark ? 0.4f : 0.3f)}, StrokeKind::Inside);
    paint_icon(tone_icon(toast.tone), row.painter(), Rect::from_center_size(square.center(), Vec2::splat(14.5f)), c);

    // Keeps 28 free for the cross, so 300 available leaves 272 for the text; the text column does
    // not go below 48.
    const float width = std::max(row.available_width() - (toast.dismissible ? 28.0f : 0.0f), 48.0f);
    column(row, width, [&](Ui& col) { toast_text_block(col, toast, th, index, events); });
    if (toast.dismissible) {
        row.scope_with_layout(Layout::right_to_left(Align::Min), [&](Ui& area) {
            if (dismiss_cross(area, dismiss_label)) events.push_back({ToastEventKind::Dismiss, index});
        });
    }
}

}  // namespace

void toast_row(Ui& ui, const Toast& toast, std::size_t index, std::string_view dismiss_label, float toast_width,
               std::vector<ToastEvent>& events) {
    const Theme th = scoped_theme(ui);
    // The scope confines the width set inside it, so the caller's ui keeps its own.
    ui.scope([&](Ui& scope) {
        scope.set_width(toast_width - 24.0f);
        scope.horizontal([&](Ui& row) { toast_content(row, toast, th, index, dismiss_label, events); });
    });
}

}  // namespace quorv_kit
