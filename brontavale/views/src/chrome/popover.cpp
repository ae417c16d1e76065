/*
 * Places and draws a floating card next to an anchor, and closes it on Escape or on a press
 * outside. popover_rect is plain geometry, while show_popover feeds it the card's height from the
 * last frame it was drawn, stored under an id derived from the card's own. The height is known
 * only after drawing, so a change in content moves the card one frame later.
 */
#include <algorithm>
#include <cmath>

#include "brontavale/views/chrome.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/dialogs.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/area.hpp"
#include "toolkit/containers.hpp"

namespace brontavale {
namespace {

using toolkit::Rect;

// Stands in for the height until a card has been measured once.
constexpr float ASSUMED_HEIGHT = 180.0f;
constexpr float GAP = 6.0f;
constexpr float BESIDE_GAP = 8.0f;
// How much room is kept between the card's top edge and the bottom of the safe area, so a tall
// card may run past the bottom but its top stays in view.
constexpr float KEEP_INSIDE = 80.0f;

}  // namespace

Rect popover_rect(Rect safe, const PopoverOptions& o, float measured) {
    const float w = std::isfinite(o.width) ? std::min(o.width, safe.width()) : safe.width();
    const float h = std::isfinite(measured) && measured > 1.0f ? measured : ASSUMED_HEIGHT;
    const Rect a = o.anchor;
    // Beside means to the left of the anchor. If the card does not fit there, the code falls
    // through to placing it above or below.
    if (o.placement == PopoverPlacement::Beside && a.min.x - w - BESIDE_GAP >= safe.min.x) {
        const float x = std::min(safe.max.x - w, a.min.x - w - BESIDE_GAP);
        // The inner max keeps the upper bound from dropping under the lower one in a very short
        // area, which std::clamp does not allow.
        const float y = std::clamp(a.min.y, safe.min.y, std::max(safe.min.y, safe.max.y - KEEP_INSIDE));
        return Rect::from_min_size({x, y}, {w, h});
    }
    const float x = std::clamp(a.min.x, safe.min.x, std::max(safe.min.x, safe.max.x - w));
    const float above_room = a.min.y - safe.min.y;
    const float below_room = safe.max.y - a.max.y;
    // With a safe area from 0 to 600 and an anchor from 500 to 530, 70 is left below and 500
    // above, so a default card goes above; at height 180 its top is 500 - 180 - 6 = 314. A card
    // that asks for Above keeps it from 100 of room upwards, even when there is more below.
    const bool above = o.placement == PopoverPlacement::Above
                           ? above_room >= 100.0f || above_room >= below_room
                           : below_room < 150.0f && above_room > below_room;
    const float y = above ? std::max(safe.min.y, a.min.y - h - GAP)
                          : std::min(a.max.y + GAP, std::max(safe.min.y, safe.max.y - KEEP_INSIDE));
    return Rect::from_min_size({x, y}, {w, h});
}

std::optional<Rect> show_popover(const Context& ctx, const PopoverOptions& options, bool& open,
                                 toolkit::FunctionRef<void(Ui&)> content) {
    // A closed card keeps its stored height, so it reopens with its last size.
    if (!open) return std::nullopt;
    const toolkit::Id height_id = options.id.with("popover");
    const float measured = ctx.data([&](const toolkit::IdTypeMap& d) { return d.get_temp<float>(height_id).value_or(0.0f); });
    const Rect place = popover_rect(quorv_kit::modal_safe_rect(ctx), options, measured);
    const quorv_kit::Theme theme = quorv_kit::context_theme(ctx);

    toolkit::Frame card;
    card.fill = theme.surface_raised;
    card.stroke = {1.0f, theme.border};
    card.corner_radius = toolkit::CornerRadius::same(10);
    card.inner_margin = {12.0f, 12.0f, 10.0f, 10.0f};
    card.shadow = theme.dark ? toolkit::Shadow{{0, 18}, 44, 0, toolkit::Color32::from_rgba_premultiplied(0, 0, 0, 168)}
                             : toolkit::Shadow{{0, 14}, 36, 0, toolkit::Color32::from_rgba_premultiplied(0, 0, 0, 36)};
    const auto shown = toolkit::Area(options.id)
                           .order(toolkit::Order::Foreground)
                           .fixed_pos(place.min)
                           .constrain(false)
                           .show(ctx, [&](Ui& ui) {
                               ui.set_width(place.width());
                               const auto framed = card.show(ui, [&](Ui& inner) {
                                   inner.set_width(place.width() - card.inner_margin.sum().x);
                                   content(inner);
                               });
                               const std::uint8_t grey = theme.dark ? 0x18 : 0x96;
                               quorv_kit::paint_edge_highlight(ui.painter(), framed.response.rect,
                                                               toolkit::CornerRadius::same(10),
                                                               toolkit::Color32::from_rgba_premultiplied(grey, grey, grey, grey));
                           });
    const Rect rect = shown.response.rect;
    // The keys and the wheel go to the open card alone.
    toolkit::claim_input_layer(ctx, toolkit::LayerId{toolkit::Order::Foreground, options.id});
    // Read back by the next call to choose the side and the top edge.
    ctx.data_mut([&](toolkit::IdTypeMap& d) { d.insert_temp(height_id, rect.height()); });

    // Closing takes effect on the next call: the card has already been drawn in this frame, and
    // its rect is still returned.
    if (quorv_kit::take_escape_press(ctx)) open = false;
    if (const auto press = quorv_kit::press_outside(ctx, rect, options.anchor)) {
        // A press on a menu or a tooltip over the window leaves the card open.
        const auto layer = toolkit::layer_id_at(ctx, *press);
        if (!layer || layer->order == toolkit::Order::Background) open = false;
    }
    return rect;
}

}  // namespace brontavale
