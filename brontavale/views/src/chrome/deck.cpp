#include "brontavale/views/chrome.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/containers.hpp"
#include "toolkit/painter.hpp"
#include "toolkit/style.hpp"

namespace brontavale {
namespace {

constexpr std::string_view DECK_ID = "brontavale-deck";
constexpr float DECK_MARGIN_X = 12.0f;
constexpr float SEPARATOR_FADE = 0.8f;

}  // namespace

void deck_panel(const Context& ctx, const ShellView& view, ViewState& state, ActionList& actions) {
    const quorv_kit::Theme theme = quorv_kit::context_theme(ctx);
    toolkit::Frame frame;
    frame.inner_margin = {DECK_MARGIN_X, DECK_MARGIN_X, 0.0f, 0.0f};
    frame.fill = theme.surface;
    const auto shown = toolkit::Panel::top(toolkit::Id::from_text(DECK_ID))
                           .exact_height(DECK_HEIGHT)
                           .frame(frame)
                           .show(ctx, [&](Ui& ui) {
                               ui.horizontal([&](Ui& row) {
                                   row.set_item_spacing({5.0f, row.item_spacing().y});
                                   deck_row(row, view, state, actions);
                               });
                           });
    const toolkit::Rect r = shown.response.rect;
    const toolkit::Painter painter = toolkit::layer_painter(ctx, shown.response.layer_id);
    // The panel's own separator, as the toolkit's panels draw it, then the inset rule.
    const toolkit::Stroke panel_line = toolkit::current_style(ctx)->visuals.widgets.noninteractive.bg_stroke;
    painter.line_segment({r.min.x, r.max.y - 0.5f}, {r.max.x, r.max.y - 0.5f}, panel_line);
    const toolkit::Color32 b = theme.border;
    const auto fade = [](std::uint8_t v) { return std::uint8_t(float(v) * SEPARATOR_FADE + 0.5f); };
    const toolkit::Color32 line = toolkit::Color32::from_rgba_premultiplied(fade(b.r()), fade(b.g()), fade(b.b()), fade(b.a()));
    painter.line_segment({r.min.x + DECK_MARGIN_X, r.max.y - 0.5f}, {r.max.x - DECK_MARGIN_X, r.max.y - 0.5f}, {1.0f, line});
}

}  // namespace brontavale
