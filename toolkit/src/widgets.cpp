/*
 * Provides text labels, separator lines, an animated spinner and hover tips. The first three
 * reserve their room before testing visibility, so items out of view keep their place but are not
 * painted. The hover functions take a finished Response and hand it back, so calls can be chained.
 */
#include "toolkit/widgets.hpp"

#include <cmath>
#include <numbers>

#include "pass_texts.hpp"
#include "toolkit/containers.hpp"

namespace toolkit {

// Size and family each override the named text style on their own, so setting one keeps the other.
FontId RichText::font(const Style& style) const {
    FontId f = style.font(text_style.value_or(TextStyle::Body));
    if (size) f.size = *size;
    if (family) f.family = *family;
    return f;
}

// An explicit colour wins over strong.
Color32 RichText::resolved_color(const Style& style) const {
    if (color) return *color;
    return strong ? style.visuals.widgets.active.fg_stroke.color : style.visuals.text_color();
}

Response label(Ui& ui, RichText text) { return label(ui, text.text, text); }

// The text is laid out first, because its size decides the room. Unless the look says otherwise,
// it wraps in vertical layouts and stays unwrapped in horizontal ones, where the width is
// infinite.
Response label(Ui& ui, std::string_view text, const RichText& look) {
    const Style& style = *ui.style();
    const bool wrap = look.wrap.value_or(ui.layout().is_vertical());
    const float wrap_width = wrap ? std::max(0.0f, ui.available_width()) : std::numeric_limits<float>::infinity();
    auto galley = ui.ctx().layout_text(text, look.font(style), look.resolved_color(style), wrap_width);
    auto [rect, response] = ui.allocate_exact_size(galley->size(), Sense::hover());
    if (ui.is_rect_visible(rect)) ui.painter().galley(rect.min, std::move(galley));
    return response;
}

// The line runs across the layout's direction, through the middle of its room: a spacing of 6 in a
// column puts it 3 below the top.
Response separator(Ui& ui, float spacing) {
    const bool horizontal_line = ui.layout().is_vertical();
    const Vec2 size = horizontal_line ? Vec2{ui.available_width(), spacing} : Vec2{spacing, ui.available_height()};
    auto [rect, response] = ui.allocate_at_least(size, Sense::hover());
    const Stroke stroke = ui.visuals().widgets.noninteractive.bg_stroke;
    if (ui.is_rect_visible(rect)) {
        if (horizontal_line) ui.painter().line_segment({rect.min.x, rect.center().y}, {rect.max.x, rect.center().y}, stroke);
        else ui.painter().line_segment({rect.center().x, rect.min.y}, {rect.center().x, rect.max.y}, stroke);
    }
    return response;
}

// A size that is zero, negative or NaN falls back to the interaction height.
Response spinner(Ui& ui, float size, std::optional<Color32> color) {
    if (!(size > 0.0f)) size = ui.spacing().interact_size.y;
    auto [rect, response] = ui.allocate_exact_size({size, size}, Sense::hover());
    if (ui.is_rect_visible(rect)) {
        // Asks for another frame just while visible, so a spinner out of view does not keep the ui
        // running.
        ui.ctx().request_repaint();
        const double time = ui.ctx().input([](const InputState& i) { return i.time; });
        const float radius = 0.5f * rect.height() - 1.0f;
        // Turns at 3 radians a second, about 2.1 seconds a turn. The wrap is done in double, since
        // a large time cast to float would lose the small steps.
        const float start = float(std::fmod(time * 3.0, 2.0 * std::numbers::pi));
        // The arc's length swings between a quarter and three quarters of a circle.
        const float sweep = float(std::numbers::pi) * (1.0f + 0.5f * float(std::sin(time * 2.0)));
        std::vector<Pos2> points;
        constexpr int N = 24;
        // Both ends are included: 25 points for 24 segments.
        for (int i = 0; i <= N; ++i) {
            const float a = start + sweep * float(i) / float(N);
            points.push_back(rect.center() + Vec2{std::cos(a), std::sin(a)} * radius);
        }
        ui.painter().add(line(std::move(points), {3.0f, color.value_or(ui.visuals().widgets.inactive.fg_stroke.color)}));
    }
    return response;
}

namespace detail {
// Offset right and down so the tip does not start under the pointer; empty when there is no
// pointer position.
std::optional<Pos2> tooltip_pos(const Context& ctx) {
    return ctx.input([](const InputState& i) -> std::optional<Pos2> {
        if (!i.pointer.latest_pos) return std::nullopt;
        return *i.pointer.latest_pos + Vec2{16.0f, 16.0f};
    });
}
}  // namespace detail

namespace {

// Shows the tooltip once the pointer has rested on the widget long enough.
Response show_hover_text(const Ui& ui, Response response, std::string_view text, bool when_enabled) {
    const Context& ctx = ui.ctx();
    // Set ahead of the early returns, so the response carries the text even when no tip is shown.
    response.hover_text = this_thread_pass_texts().keep(text);
    if (!response.hovered || response.enabled != when_enabled) return response;
    const auto [now, last_moved, any_down] = ctx.read([](const ContextState& s) {
        return std::tuple{s.input.time, s.memory.pointer_last_moved, s.input.pointer.any_down()};
    });
    // A held button, as in a press or drag, holds the tip back.
    if (any_down) return response;
    const double delay = ui.style()->interaction.tooltip_delay;
    const double rested = now - last_moved;
    if (rested < delay) {
        // A resting pointer sends no input, so the frame that shows the tip has to be requested:
        // with a delay of 0.5 and 0.2 rested, in 0.3 seconds.
        ctx.request_repaint_after(delay - rested);
        return response;
    }
    show_tooltip_at_pointer(ctx, response.id, [&](Ui& tip) {
        Frame::popup(*tip.style()).show(tip, [&](Ui& inner) { label(inner, RichText(std::string(text))); });
    });
    return response;
}

}  // namespace

// Shows for enabled widgets alone and on_disabled_hover_text for disabled ones, so with both
// chained at most one tip appears, though the later call's text replaces hover_text.
Response on_hover_text(const Ui& ui, Response response, std::string_view text) {
    return show_hover_text(ui, std::move(response), text, true);
}

Response on_disabled_hover_text(const Ui& ui, Response response, std::string_view text) {
    return show_hover_text(ui, std::move(response), text, false);
}

}  // namespace toolkit
