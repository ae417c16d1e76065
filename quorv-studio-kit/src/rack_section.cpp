/*
 * Draws collapsible sections for a rack: a toggle row with a turning chevron, a thin divider and,
 * while open, a body laid out in a child Ui. The open flag lives in the context's temporary data
 * under an id derived from the section's, so it outlasts the frame without the caller holding it.
 * A second entry there records the frame of opening, which limits the scroll into view to the
 * first moments after it. The body has to be laid out before that scroll, because the target
 * rectangle includes the space it used.
 */
#include "quorv_studio_kit/rack_section.hpp"
#include "toolkit/cursor.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "quorv_kit/color.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/widget_info.hpp"
#include "quorv_studio_kit/color.hpp"
#include "quorv_studio_kit/state.hpp"
#include "toolkit/scroll_area.hpp"

namespace quorv_studio_kit {

using quorv_kit::mix_color;
using toolkit::Color32;
using toolkit::CornerRadius;
using toolkit::Pos2;
using toolkit::Stroke;
using toolkit::StrokeKind;

namespace {

// The toggle, also handing back its rect as allocated: a response's rect is
// clipped to the view, and scrolling needs the whole of it.
Response section_toggle(Ui& ui, Id id, std::string_view title, bool& open, Rect& allocated) {
    const quorv_kit::Theme th = quorv_kit::scoped_theme(ui);
    const toolkit::Context& ctx = ui.ctx();
    const toolkit::FontId font{11.2f, toolkit::FontFamily::proportional()};
    // The title's natural width is the upper limit and 48 the least the available space counts
    // for. A title needing 92 gets 70 when 70 is available, and 48 when only 20 is.
    const float width = std::min(std::fmax(ui.available_width(), 48.0f), rack_section_toggle_width(ctx, title));
    const Rect rect = ui.allocate_exact_size({width, 22.0f}, toolkit::Sense::hover()).first;
    allocated = rect;
    Response response = ui.interact(rect, id, toolkit::Sense::click_only());
    // The flag flips before the widget info, chevron and colours read it, so the frame of the
    // click already shows the new state. The changed mark is what rack_section looks at to store
    // the flag.
    if (ui.is_enabled() && response.clicked()) {
        open = !open;
        response.mark_changed();
    }
    quorv_kit::kit_button_widget_info(response, ui, title, open);
    // Asked for outside the visibility check, so the transition also follows the flag while the
    // row is scrolled out of view.
    const float chevron = chevron_value(ctx, id.with(SALT_ANIM), open, th.reduced_motion);

    if (ui.is_rect_visible(rect)) {
        const bool hovered = response.hovered && ui.is_enabled();
        // Open wins over hovered here and in the outline below, so an open section keeps its
        // accent look under the pointer.
        const Color32 fill = open      ? mix_color(th.surface_raised, th.accent, th.dark ? 0.18f : 0.12f)
                             : hovered ? th.fill_subtle
                                       : mix_color(th.background, th.surface, th.dark ? 0.45f : 0.55f);
        const Color32 outline = open      ? linear_fade(th.accent, th.dark ? 0.55f : 0.5f)
                                : hovered ? th.border
                                          : linear_fade(th.border, th.dark ? 0.65f : 0.75f);
        const toolkit::Painter& painter = ui.painter();
        painter.rect(rect, CornerRadius::same(5), fill, Stroke{1.0f, outline}, StrokeKind::Inside);

        // Right at 0, down at 1: the three points turn about the centre.
        const float a = std::clamp(chevron, 0.0f, 1.0f) * 0.5f * std::numbers::pi_v<float>;
        // At a = 0 the offsets are (-1.8, -3.2), (2, 0) and (-1.8, 3.2), a tip to the right. At a
        // quarter turn they are (3.2, -1.8), (0, 2) and (-3.2, -1.8), a tip pointing down, since y
        // grows downwards.
        const float c = std::cos(a), s = std::sin(a);
        const Pos2 at{rect.left() + 10.5f, rect.center().y};
        std::vector<Pos2> points = toolkit::point_buffer(3);
        points.assign({{at.x - 1.8f * c + 3.2f * s, at.y - 1.8f * s - 3.2f * c},
                       {at.x + 2.0f * c, at.y + 2.0f * s},
                       {at.x - 1.8f * c - 3.2f * s, at.y - 1.8f * s + 3.2f * c}});
        painter.add(toolkit::line(std::move(points),
                                  Stroke{1.35f, open ? th.accent_strong : th.text_muted}));

        // Text starts 20 in, past the chevron, and ends 8 before the right edge. At its natural
        // width the row leaves the title 4 more than it needs, so it is cut only when space is
        // short.
        const float start = rect.left() + 20.0f;
        const quorv_kit::ElidedText text = quorv_kit::elide_text(ctx, title, font, std::fmax(rect.right() - 8.0f - start, 16.0f));
        quorv_kit::paint_text_layout(painter, start, rect.center().y - 0.5f * text.galley->size().y, text.galley,
                                     hovered || open ? th.text : th.text_muted);
    }
    if (response.hovered && ui.is_enabled()) toolkit::set_cursor_icon(ctx, toolkit::CursorIcon::PointingHand);
    return response;
}

}  // namespace

// The 32 covers the 20 before the text, the 8 after it and 4 to spare. Font and size must match
// those in section_toggle, or titles get cut although there is room.
float rack_section_toggle_width(const toolkit::Context& ctx, std::string_view title) {
    return quorv_kit::text_width(ctx, title, toolkit::FontId{11.2f, toolkit::FontFamily::proportional()}) + 32.0f;
}

// For callers that keep the open flag themselves: nothing is stored here, and a click changes
// their variable directly.
Response rack_section_toggle(Ui& ui, Id id, std::string_view title, bool& open) {
    Rect allocated;
    return section_toggle(ui, id, title, open, allocated);
}

void rack_section_divider(Ui& ui, const quorv_kit::Theme& theme, std::optional<std::string_view> title) {
    const float w = std::fmax(ui.available_width(), 24.0f);
    const Stroke line{1.0f, linear_fade(theme.border, 0.55f)};
    // Without a title the divider takes a height of 1 and is just the line; with one, it is at
    // least 12 high and the line follows the text.
    if (!title) {
        const Rect rect = ui.allocate_exact_size({w, 1.0f}, toolkit::Sense::hover()).first;
        if (ui.is_rect_visible(rect)) ui.painter().line_segment({rect.left(), rect.center().y}, {rect.right(), rect.center().y}, line);
        return;
    }
    const toolkit::FontId font{10.0f, toolkit::FontFamily::proportional()};
    // Holding back 16 leaves a gap of 8 and a line of at least 8 after a long title: at w = 200
    // the text may take 184 and the line runs from 192 to 200.
    const quorv_kit::ElidedText text = quorv_kit::elide_text(ui.ctx(), *title, font, std::fmax(w - 16.0f, 24.0f));
    const toolkit::Vec2 size = text.galley->size();
    const Rect rect = ui.allocate_exact_size({w, std::fmax(size.y, 12.0f)}, toolkit::Sense::hover()).first;
    if (!ui.is_rect_visible(rect)) return;
    const float middle = rect.center().y;
    quorv_kit::paint_text_layout(ui.painter(), rect.left(), middle - 0.5f * size.y, text.galley, theme.text_muted);
    const float from = rect.left() + size.x + 8.0f;
    // In a very narrow column the text may take the full width, which puts the start of the line
    // past the right edge, so it is left out.
    if (from < rect.right()) ui.painter().line_segment({from, middle}, {rect.right(), middle}, line);
}

// Picks the edge to align, or nothing when both edges already lie within the clip, borders
// included. With a clip from 100 to 300, a target from 250 to 350 gets Max, as its height of 100
// fits. One from 250 to 500 is too tall and gets Min, so that its header shows. One starting at 50
// gets Min whatever its height.
std::optional<toolkit::Align> section_scroll_alignment(Rect target, Rect clip) {
    const bool top_in = target.top() >= clip.top() && target.top() <= clip.bottom();
    const bool bottom_in = target.bottom() >= clip.top() && target.bottom() <= clip.bottom();
    if (top_in && bottom_in) return std::nullopt;
    if (target.top() < clip.top()) return toolkit::Align::Min;
    // The top shows (or the whole target lies below): bring the bottom up while all of it fits.
    return target.height() <= clip.height() ? toolkit::Align::Max : toolkit::Align::Min;
}

void scroll_section_into_view(Ui& ui, Id opened_frame_id, Rect header, Rect body) {
    const toolkit::Context& ctx = ui.ctx();
    // The first call after an opening stores the current frame and returns it, so the frame of
    // opening gives a difference of 0.
    const std::uint64_t opened = opened_frame_get(ctx, opened_frame_id);
    const std::uint64_t now = ctx.frame_nr();
    // Opened in frame 40, the section may scroll in 40 and 41 and is left alone from 42 on, so the
    // user can scroll away from it. The first test also keeps the unsigned subtraction from
    // wrapping.
    if (now < opened || now - opened > 1) return;
    const Rect target = header.union_with(body).expand(5.0f);
    const std::optional<toolkit::Align> align = section_scroll_alignment(target, ui.clip_rect());
    if (!align) return;
    toolkit::scroll_to_rect_animation(ui, target, align, ui.style()->scroll_animation);
}

// Runs the body only while the section is open. The salt has to differ between sections of the
// same parent Ui, since the stored state and the widget ids are built from it.
void rack_section(Ui& ui, std::string_view salt, std::string_view title, quorv_kit::BoxedContent<void> body) {
    const toolkit::Context& ctx = ui.ctx();
    const Id section = ui.id().with(salt);
    const Id open_id = section.with(SALT_OPEN);
    bool open = ctx.data([&](const toolkit::IdTypeMap& d) { return d.get_temp<SectionOpen>(open_id).value_or(SectionOpen{}).open; });
    Rect header_rect;
    const Response header = section_toggle(ui, section, title, open, header_rect);
    // Written only on a change; until the first click the default of SectionOpen applies.
    if (header.changed()) ctx.data_mut([&](toolkit::IdTypeMap& d) { d.insert_temp(open_id, SectionOpen{open}); });
    const Id opened_frame_id = section.with(SALT_OPENED_FRAME);
    if (!open) {
        // So that the next opening scrolls again.
        opened_frame_clear(ctx, opened_frame_id);
        return;
    }
    ui.add_space(5.0f);
    rack_section_divider(ui, quorv_kit::scoped_theme(ui));
    ui.add_space(4.0f);
    Ui inside = ui.new_child(toolkit::UiBuilder{}.id_salt(salt));
    body.call(inside);
    // Has to follow the body: only then does the child know how much space it used, which the
    // parent reserves here and the scroll below reads from min_rect.
    ui.allocate_child(inside);
    scroll_section_into_view(ui, opened_frame_id, header_rect, inside.min_rect());
}

}  // namespace quorv_studio_kit
