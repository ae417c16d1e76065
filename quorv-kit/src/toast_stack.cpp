/*
 * Lays out a column of toast cards in one foreground layer and hands back the events their rows
 * report. show_toast_stack settles the card width from the screen, wraps the drawing in a content
 * callback, asks placement for an anchor or a fixed point, and shows that callback in an Area. The
 * rows append to a single vector captured by reference, so it is complete only once the layer has
 * been shown.
 */
#include "quorv_kit/toast_stack.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "quorv_kit/color.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/tone.hpp"
#include "toolkit/area.hpp"
#include "toolkit/containers.hpp"

namespace quorv_kit {

using toolkit::Rect;
using toolkit::Ui;
using toolkit::Vec2;

namespace {

constexpr float EDGE_GAP = 16.0f;
constexpr float TOP_ANCHOR_MIN_LEFT = 8.0f;
constexpr float CARD_SPACING = 8.0f;
constexpr std::uint8_t TOAST_CARD_RADIUS = 11;

toolkit::Frame card_frame(const Theme& theme, Tone tone) {
    toolkit::Frame f;
    f.fill = theme.surface_raised;
    f.stroke = {1.0f, mix_color(theme.border, tone_color(theme, tone), theme.dark ? 0.34f : 0.24f)};
    f.corner_radius = toolkit::CornerRadius::same(TOAST_CARD_RADIUS);
    f.inner_margin = {12.0f, 10.0f, 11.0f, 11.0f};
    f.shadow = theme.dark ? toolkit::Shadow{{0, 18}, 44, 0, Color32::from_black_alpha(168)}
                          : toolkit::Shadow{{0, 14}, 36, 0, Color32::from_black_alpha(36)};
    return f;
}

// Where the stack's layer goes: pinned by a corner or edge, or at a fixed point.
struct Placement {
    // When this is set, fixed is not read; when it is empty, fixed decides the position.
    std::optional<std::pair<toolkit::Align2, Vec2>> anchor;
    toolkit::Pos2 fixed;
};

Placement placement(const ToastStack& stack, Rect screen, float width) {
    // A custom offset replaces the default distance for the bottom and the top alike.
    const float bottom = stack.custom_offset ? stack.offset : TOAST_BOTTOM_OFFSET;
    const float top = stack.custom_offset ? stack.offset : TOAST_TOP_OFFSET;
    switch (stack.anchor) {
        case ToastAnchor::BottomRight: return {std::pair{toolkit::ALIGN_RIGHT_BOTTOM, Vec2{-EDGE_GAP, -bottom}}, {}};
        case ToastAnchor::TopRight: {
            // The left edge wins over the right gap. A 400-point screen starting at 0 with a
            // 360-point card gives max(8, 24) = 24; a 150-point screen with a 160-point card gives
            // max(8, -26) = 8.
            float x = std::max(screen.min.x + TOP_ANCHOR_MIN_LEFT, screen.max.x - width - EDGE_GAP);
            // A screen with no finite right edge would give an infinite x, so the stack falls back
            // to the left minimum.
            if (!std::isfinite(x)) x = screen.min.x + TOP_ANCHOR_MIN_LEFT;
            return {std::nullopt, {x, screen.min.y + top}};
        }
        case ToastAnchor::BottomCenter:
        default:
            return {std::pair{toolkit::Align2{toolkit::Align::Center, toolkit::Align::Max}, Vec2{0.0f, -bottom}}, {}};
    }
}

}  // namespace

// The 160-point floor applies to the window's share, not to the request. A request of 360 gives
// 360 in a 400-point window, 268 in a 300-point one and 160 in a 100-point one, where the card is
// wider than the window.
float toast_card_width(float requested, float window_width) { return std::min(requested, std::max(window_width - 32.0f, 160.0f)); }

std::vector<ToastEvent> show_toast_stack(const ToastStack& stack, const toolkit::Context& ctx,
                                         std::span<const Toast> toasts) {
    std::vector<ToastEvent> events;
    if (toasts.empty()) return events;
    const Rect screen = ctx.input([](const toolkit::InputState& i) { return i.screen_rect; });
    const float width = toast_card_width(stack.width, screen.width());
    const Theme theme = context_theme(ctx);
    const auto content = [&](Ui& ui) {
        // The sizing pass only measures the layer, so its frame is asked to be dropped rather than
        // shown at a provisional size.
        if (ui.is_sizing_pass()) ctx.request_discard("measure quorv_kit::ToastStack before presenting");
        ui.set_width(width);
        ui.set_item_spacing({ui.item_spacing().x, CARD_SPACING});
        for (std::size_t i = 0; i < toasts.size(); ++i) {
            const Toast& toast = toasts[i];
            // Salting with the toast's id, not its index, keeps widget ids steady when an earlier
            // toast leaves the list.
            ui.scope_builder(toolkit::UiBuilder{}.id_salt(toast.id), [&](Ui& scope) {
                const auto card = card_frame(theme, toast.tone).show(scope, [&](Ui& inner) {
                    toast_row(inner, toast, i, stack.dismiss_label, width, events);
                });
                // The highlight has to follow the card, whose rectangle is known only after show
                // returns.
                paint_edge_highlight(scope.painter(), card.response.rect, toolkit::CornerRadius::same(TOAST_CARD_RADIUS),
                                     Color32::from_white_alpha(theme.dark ? 24 : 150));
            });
        }
    };
    const Placement at = placement(stack, screen, width);
    // The stack may be wider than a small window: it is never pushed back inside.
    const auto layer = [&] {
        return toolkit::Area(stack.id).order(toolkit::Order::Foreground).default_size({width, 64.0f}).constrain(false);
    };
    if (at.anchor) layer().anchor(at.anchor->first, at.anchor->second).show(ctx, content);
    else layer().fixed_pos(at.fixed).show(ctx, content);
    return events;
}

}  // namespace quorv_kit
