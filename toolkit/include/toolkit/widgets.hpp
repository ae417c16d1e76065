#pragma once
// Small widgets: labels with rich text, separators, the spinner and tooltips.

#include <optional>
#include <string>
#include <utility>

#include "toolkit/area.hpp"
#include "toolkit/ui.hpp"

namespace toolkit {

struct RichText {
    std::string text;
    std::optional<float> size;
    std::optional<FontFamily> family;
    std::optional<TextStyle> text_style;
    std::optional<Color32> color;
    bool strong = false;
    std::optional<bool> wrap;  // none: wrap in vertical layouts

    RichText(std::string t) : text(std::move(t)) {}  // NOLINT: plain text converts
    RichText(const char* t) : text(t) {}             // NOLINT
    RichText&& with_size(float s) && { size = s; return std::move(*this); }
    RichText&& with_family(FontFamily f) && { family = std::move(f); return std::move(*this); }
    RichText&& with_style(TextStyle ts) && { text_style = ts; return std::move(*this); }
    RichText&& with_color(Color32 c) && { color = c; return std::move(*this); }
    RichText&& make_strong() && { strong = true; return std::move(*this); }
    RichText&& with_wrap(bool w) && { wrap = w; return std::move(*this); }

    FontId font(const Style& style) const;
    Color32 resolved_color(const Style& style) const;
};

// A text label; the response senses hover only.
Response label(Ui& ui, RichText text);
// The same for a text the caller keeps (a line of a longer text, a catalog
// text), drawn without a copy: `look` gives its size, font, colour and wrap,
// and its own text is not drawn.
Response label(Ui& ui, std::string_view text, const RichText& look);
// A horizontal line in vertical layouts, a vertical one in horizontal layouts.
Response separator(Ui& ui, float spacing = 6.0f);
// A turning arc; keeps the frame repainting while shown.
Response spinner(Ui& ui, float size = 0.0f, std::optional<Color32> color = {});

// Shows `text` beside the pointer once it has rested on the widget for the
// style's tooltip delay; returns the response with its hover text set.
Response on_hover_text(const Ui& ui, Response response, std::string_view text);
// As on_hover_text, for a text that costs something to make (a catalog
// template filled in, a long text copied): `make_text()` runs, and the
// response gets the text, only while an enabled widget is hovered.
template <class F>
Response on_hover_text_with(const Ui& ui, Response response, F&& make_text) {
    if (!response.hovered || !response.enabled) return response;
    return on_hover_text(ui, std::move(response), std::forward<F>(make_text)());
}
// The same for a disabled widget (the response says it is not enabled): an
// explanation of why it cannot be used. Nothing shows for an enabled one.
Response on_disabled_hover_text(const Ui& ui, Response response, std::string_view text);
// Tooltip contents of any kind at the pointer (no delay), on the tooltip layer.
template <class F>
void show_tooltip_at_pointer(const Context& ctx, Id id, F&& add_contents);

namespace detail {
std::optional<Pos2> tooltip_pos(const Context& ctx);
}  // namespace detail

template <class F>
void show_tooltip_at_pointer(const Context& ctx, Id id, F&& add_contents) {
    const std::optional<Pos2> pos = detail::tooltip_pos(ctx);
    if (!pos) return;
    const float width = current_style(ctx)->spacing.tooltip_width;
    Area(id.with("tooltip"))
        .order(Order::Tooltip)
        .fixed_pos(*pos)
        .max_width(width)
        .interactable(false)
        .kind(UiKind::Tooltip)
        .show(ctx, [&](Ui& ui) {
            ui.set_max_width(width);
            add_contents(ui);
        });
}

}  // namespace toolkit
