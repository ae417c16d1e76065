#include "quorv_kit/dialogs.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "numeric_core/numeric.hpp"
#include "quorv_kit/animation.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/dialog_content.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/state.hpp"
#include "toolkit/area.hpp"
#include "toolkit/containers.hpp"
#include "toolkit/popup.hpp"
#include "toolkit/scroll_area.hpp"

namespace quorv_kit {
namespace {

using toolkit::Area;
using toolkit::Color32;
using toolkit::CornerRadius;
using toolkit::Frame;
using toolkit::Margin;
using toolkit::Pos2;
using toolkit::Vec2;

constexpr std::uint8_t DIALOG_RADIUS = 12;
constexpr float MODAL_MIN_WIDTH = 180.0f;
constexpr float MODAL_MIN_HEIGHT = 120.0f;
constexpr float SHEET_MIN_WIDTH = 200.0f;
constexpr float SHEET_MIN_HEIGHT = 140.0f;
constexpr float MIN_SCROLLED_HEIGHT = 64.0f;
// Size changes below this are rounding, not a new layout.
constexpr float SIZE_SLACK = 0.5f;

float unit(float v) { return numeric_core::clamp_finite(v, 0.0f, 1.0f, 0.0f); }

Rect screen_rect(const Context& ctx) {
    return ctx.input([](const toolkit::InputState& i) { return i.screen_rect; });
}

// Margins as the layouts store them: whole signed bytes.
float margin_byte(float m) { return std::clamp(std::round(numeric_core::finite_or(m, 0.0f)), -128.0f, 127.0f); }

// A row 1 point high across `width` with a 1-point line through its middle.
void rule_row(Ui& ui, float width, Color32 color) {
    const auto [rect, response] = ui.allocate_exact_size({width, 1.0f}, toolkit::Sense::hover());
    const float y = rect.center().y;
    ui.painter().line_segment({rect.min.x, y}, {rect.max.x, y}, toolkit::Stroke{1.0f, color});
}

// The requested size within the room, and at least the minimum where the room allows.
DialogSize fit_size(Vec2 room, float width, std::optional<float> max_height, Vec2 minimum) {
    const float w = std::isnan(width) ? room.x : width;
    DialogSize s;
    s.width = std::max(std::min(w, room.x), std::min(room.x, minimum.x));
    float h = room.y;
    if (max_height) h = std::min(std::isnan(*max_height) ? room.y : *max_height, room.y);
    s.max_height = std::max(h, std::min(room.y, minimum.y));
    return s;
}

// The size a layer had at the end of the previous frame, when it has one.
std::optional<Vec2> stored_layer_size(const Context& ctx, Id layer) {
    const std::optional<toolkit::AreaState> st = toolkit::area_state(ctx, layer);
    if (!st || !st->size) return std::nullopt;
    return *st->size;
}

bool size_moved(Vec2 a, Vec2 b) { return std::fabs(a.x - b.x) > SIZE_SLACK || std::fabs(a.y - b.y) > SIZE_SLACK; }

// The height a dialog's footer is laid out with: the measured one, else the
// default; none without a footer.
float footer_height_in_use(const Context& ctx, Id footer_id, bool has_footer, float fallback) {
    if (!has_footer) return 0.0f;
    return read_footer_height(ctx, footer_id).value_or(fallback);
}

// Stores a footer's new height when it moved, and asks for the frame that uses it.
void remeasure_footer(const Context& ctx, Id footer_id, float frame_height, float used, float floor) {
    const float measured = std::max(frame_height + 1.0f, floor);
    if (std::fabs(measured - used) > SIZE_SLACK) {
        store_footer_height(ctx, footer_id, measured);
        ctx.request_repaint();
    }
}

// Picks up a click anywhere on the dimmed screen, beneath the dialog's own
// widgets (registered first, so they win): the layer's response then reports
// clicks outside the card, and nothing below the dialog takes the pointer.
toolkit::Response veil_sensor(Ui& ui, Id dialog, Rect screen) {
    return ui.interact(screen, dialog.with("veil"), toolkit::Sense{true, false, false});
}

struct LayerShown {
    SurfaceShown surface;
    toolkit::Response response;  // of the layer: its area and its veil
    bool is_top = false;
};

// The open popup's layer put back above the dialog: a popup opened from the
// dialog's content belongs above it.
void raise_open_popup(const Context& ctx) {
    const std::optional<Id> popup = ctx.read([](const toolkit::ContextState& s) -> std::optional<Id> {
        if (!s.memory.popup) return std::nullopt;
        return s.memory.popup->id;
    });
    if (popup) toolkit::move_to_top(ctx, toolkit::LayerId{toolkit::Order::Foreground, *popup});
}

// The floating layer of a dialog: centred with the offset, raised to the top
// of its order, and modal: nothing beneath it takes the pointer. It is the
// top-most when it was the top-most modal layer at the end of the previous
// pass (or no modal layer was known then), so two dialogs agree on which of
// them is on top whatever order they are drawn in.
template <class F>
LayerShown show_dialog_layer(const Context& ctx, Id layer_id, Vec2 offset, Rect screen, F&& surface) {
    Area area = Area(layer_id).order(toolkit::Order::Foreground).anchor(toolkit::ALIGN_CENTER_CENTER, offset).constrain_to(screen);
    const toolkit::LayerId layer = area.layer();
    toolkit::Response veil;
    auto shown = area.show(ctx, [&](Ui& ui) {
        veil = veil_sensor(ui, layer_id, screen);
        return surface(ui);
    });
    toolkit::move_to_top(ctx, layer);
    raise_open_popup(ctx);
    const bool claimed = toolkit::claim_modal_layer(ctx, layer);
    const bool is_top = claimed || !toolkit::top_modal_layer(ctx).has_value();
    return {shown.inner, shown.response.union_with(veil), is_top};
}

// What both dialogs do around their panel inside the layer: the sizing pass
// thrown away on a startup showing, the veil, the height limit, and the
// shadow (in a slot reserved beneath the panel) and outline around it.
struct SurfaceLook {
    bool startup = false;
    std::string_view discard_reason;
    float veil = 1.0f;
    float content = 1.0f;
    float rise = 1.0f;
    float max_height = 0.0f;
};

template <class F>
Rect framed_surface(Ui& ui, const Theme& th, Rect screen, const SurfaceLook& look, F&& panel) {
    if (look.startup && ui.is_sizing_pass()) ui.ctx().request_discard(std::string(look.discard_reason));
    paint_veil(ui.painter(), screen, 0, th.dark, look.veil);
    ui.set_max_height(look.max_height);
    const toolkit::ShapeIdx shadow_slot = ui.painter().add_noop();
    const Rect rect = panel(ui);
    ui.painter().set(shadow_slot, dialog_shadow(rect, DIALOG_RADIUS, th.dark, look.rise));
    dialog_outline(ui.painter(), rect, DIALOG_RADIUS, th, look.content);
    return rect;
}

// A dialog's layer for this frame, and the user's wish to close it: Escape
// and clicks outside count for the top-most dialog while no popup is open,
// clicks only once the layer has a size from an earlier frame.
template <class F, class Outside>
SurfaceShown show_dialog(const Context& ctx, Id id, Vec2 offset, bool on_escape, bool on_outside, F&& surface,
                         Outside&& clicked_outside) {
    const bool popup_was_open = toolkit::any_popup_open(ctx);
    const Id layer_id = id.with("dialog");
    const std::optional<Vec2> previous = stored_layer_size(ctx, layer_id);
    const Rect screen = screen_rect(ctx);
    const LayerShown shown = show_dialog_layer(ctx, layer_id, offset, screen, [&](Ui& ui) { return surface(ui, screen); });
    SurfaceShown out = shown.surface;
    const bool in_charge = shown.is_top && !popup_was_open;
    if (on_escape && in_charge && take_escape_press(ctx)) out.closed = true;
    if (previous) {
        // The centred position follows a new size one frame late.
        if (size_moved(out.rect.size(), *previous)) ctx.request_repaint();
        if (on_outside && in_charge && clicked_outside(shown.response, out.rect)) out.closed = true;
    }
    return out;
}

// --- The modal's card ------------------------------------------------------------

struct CardShown {
    Rect rect;
    bool closed = false;
};

// The title region: the raised surface (toward the surface in dark themes), rounded at the top.
Frame title_frame(const Theme& th, Margin margin) {
    Frame f;
    f.inner_margin = margin;
    f.fill = th.dark ? mix_color(th.surface_raised, th.surface, 0.24f) : th.surface_raised;
    f.corner_radius = CornerRadius{DIALOG_RADIUS, DIALOG_RADIUS, 0, 0};
    return f;
}

// The footer region: the surface (toward the background in dark themes), rounded at the bottom.
Frame footer_frame(const Theme& th, Margin margin) {
    Frame f;
    f.inner_margin = margin;
    f.fill = th.dark ? mix_color(th.background, th.surface, 0.48f) : th.surface;
    f.corner_radius = CornerRadius{0, 0, DIALOG_RADIUS, DIALOG_RADIUS};
    return f;
}

// The close button at the end of a title row, top-aligned.
void trailing_close(Ui& row, std::string_view label, bool& closed) {
    row.scope_with_layout(toolkit::Layout::right_to_left(toolkit::Align::Min),
                          [&](Ui& end) { close_button_body(end, label, closed); });
}

// Header: tone glyph, title column and close button; returns its height.
float modal_header(Ui& ui, const ModalOptions& o, const Theme& th, float width, bool& closed) {
    const auto shown = title_frame(th, Margin{20, 16, 15, 13}).show(ui, [&](Ui& inner) {
        inner.set_width(std::max(width - 36.0f, 40.0f));
        inner.horizontal([&](Ui& row) {
            const float gap = row.item_spacing().x;
            const float c = o.show_close ? 30.0f + gap : 0.0f;
            const float g = o.tone ? 44.0f + 2.0f * gap : 0.0f;
            if (o.tone) {
                tone_glyph(row, th, o.icon, *o.tone);
                row.add_space(8.0f);
            }
            sheet_title_block(row, std::max(width - 36.0f - c - g, 32.0f), o.title, th.text, o.subtitle, th.text_muted);
            if (o.show_close) trailing_close(row, o.close_label, closed);
        });
    });
    return shown.response.rect.height();
}

CardShown modal_card(Ui& ui, const ModalOptions& o, const Theme& th, DialogSize size, DialogContent content,
                     const DialogContent* footer, float footer_height) {
    const Color32 divider = th.dark ? mix_color(th.border, th.surface_raised, 0.3f) : th.border;
    const float width = size.width;
    const float content_width = std::max(width - 40.0f, 40.0f);
    Frame card;
    card.fill = th.surface_raised;
    card.corner_radius = CornerRadius::same(DIALOG_RADIUS);
    CardShown out;
    const auto shown = card.show(ui, [&](Ui& inner) {
        inner.set_width(width);
        const Vec2 saved = inner.item_spacing();
        inner.set_item_spacing({saved.x, 0.0f});
        const float header_height = modal_header(inner, o, th, width, out.closed);
        const float budget =
            std::max(size.max_height - header_height - (footer ? 30.0f : 36.0f) - footer_height - 3.0f, 0.0f);
        rule_row(inner, width, divider);

        Frame body;
        body.inner_margin = Margin{20, 20, 16, footer ? 14.0f : 20.0f};
        body.show(inner, [&](Ui& b) {
            b.set_item_spacing(saved);
            b.set_width(content_width);
            toolkit::ScrollArea::vertical()
                .id(o.id.with("modal-body"))
                .max_height(budget)
                .min_scrolled_height(MIN_SCROLLED_HEIGHT)
                .auto_shrink(false, true)
                .show(b, [&](Ui& scrolled) { content(scrolled); });
        });

        if (footer) {
            rule_row(inner, width, divider);
            const auto f = footer_frame(th, Margin{20, 20, 12, 12}).show(inner, [&](Ui& row) {
                row.set_item_spacing(saved);
                row.set_width(content_width);
                (*footer)(row);
            });
            remeasure_footer(inner.ctx(), o.id.with("footer-height"), f.response.rect.height(), footer_height,
                             MODAL_FOOTER_HEIGHT);
        }
    });
    out.rect = shown.response.rect;
    return out;
}

// --- The sheet's panel -----------------------------------------------------------

struct TitleRow {
    float height = 0.0f;  // with its rule
    float gap = 22.0f;    // above the body
};

TitleRow sheet_title_row(Ui& ui, const SheetOptions& o, const Theme& th, float width, bool& closed) {
    if (!o.has_title_row) return {};
    const auto shown = title_frame(th, Margin{22, 16, 16, 14}).show(ui, [&](Ui& inner) {
        inner.set_width(std::max(width - 38.0f, 40.0f));
        inner.horizontal([&](Ui& row) {
            row.set_item_spacing({12.0f, row.item_spacing().y});
            icon_tile(row, th, o.icon, 38.0f, o.tone);
            const float column = std::max(width - 38.0f - 50.0f - (o.show_close ? 38.0f : 0.0f), 60.0f);
            sheet_title_block(row, column, o.title, th.text, o.subtitle, th.text_muted);
            if (o.show_close) trailing_close(row, o.close_label, closed);
        });
    });
    rule_row(ui, width, th.border);
    return {shown.response.rect.height() + 1.0f, 14.0f};
}

void sheet_layout(Ui& ui, const SheetOptions& o, const Theme& th, DialogSize size, float footer_height,
                  DialogContent content, const DialogContent* footer, bool& closed) {
    const float width = size.width;
    ui.set_width(width);
    const Vec2 saved = ui.item_spacing();
    ui.set_item_spacing({saved.x, 0.0f});
    const TitleRow title = sheet_title_row(ui, o, th, width, closed);
    const float content_width = std::max(width - 44.0f, 60.0f);
    const float bottom = footer ? 16.0f : 20.0f;
    const float budget = std::max(size.max_height - title.height - title.gap - bottom - footer_height - 4.0f, 40.0f);

    Frame body;
    body.inner_margin = Margin{22, 22, margin_byte(title.gap), margin_byte(bottom)};
    body.show(ui, [&](Ui& b) {
        b.set_item_spacing(saved);
        b.set_width(content_width);
        toolkit::ScrollArea::vertical()
            .id(o.id.with("dk-body-scroll"))
            .max_height(budget)
            .min_scrolled_size({64.0f, 0.0f})
            .auto_shrink(false, true)
            .show(b, [&](Ui& scrolled) { content(scrolled); });
    });

    if (!footer) return;
    rule_row(ui, width, th.border);
    const auto f = footer_frame(th, Margin{22, 22, 13, 13}).show(ui, [&](Ui& inner) {
        inner.set_item_spacing(saved);
        const float height = std::max(inner.spacing().interact_size.y, 28.0f);
        const Rect room = Rect::from_min_size(inner.cursor(), {content_width, height});
        Ui row = inner.new_child(toolkit::UiBuilder{}.with_max_rect(room).with_layout(toolkit::Layout::top_down()));
        (*footer)(row);
        inner.allocate_rect(room.union_with(row.min_rect()), toolkit::Sense::hover());
    });
    remeasure_footer(ui.ctx(), o.id.with("dk-footer-h"), f.response.rect.height(), footer_height,
                     SHEET_FOOTER_HEIGHT);
}

}  // namespace

// --- Painters and rules ----------------------------------------------------------

void paint_veil(const toolkit::Painter& painter, Rect rect, std::uint8_t radius, bool dark, float strength) {
    const float s = unit(strength);
    if (s <= 0.002f || !(rect.width() > 2.0f) || !(rect.height() > 2.0f)) return;
    const std::uint8_t alpha = numeric_core::saturating_byte((dark ? 128.0f : 52.0f) * s);
    if (alpha == 0) return;
    const Color32 color = dark ? Color32::from_srgba_unmultiplied(8, 10, 14, alpha)
                               : Color32::from_srgba_unmultiplied(15, 20, 30, alpha);
    painter.with_clip_rect(rect).rect_filled(rect, CornerRadius::same(radius), color);
}

void dialog_veil(const Ui& ui, bool dark, float strength) {
    paint_veil(ui.painter(), screen_rect(ui.ctx()), 0, dark, strength);
}

toolkit::Shape dialog_shadow(Rect rect, std::uint8_t radius, bool dark, float strength) {
    const float s = unit(strength);
    if (s <= 0.01f) return toolkit::shape::Noop{};
    toolkit::Shadow shadow;
    const float dy = std::clamp(std::round((dark ? 10.0f : 8.0f) * (0.5f + 0.5f * s)), -128.0f, 127.0f);
    shadow.offset = {0, std::int8_t(dy)};
    shadow.blur = dark ? 28 : 24;
    shadow.spread = 0;
    shadow.color = Color32::from_black_alpha(numeric_core::saturating_byte((dark ? 96.0f : 24.0f) * s));
    return toolkit::shadow_shape(shadow, rect, CornerRadius::same(radius));
}

void dialog_outline(const toolkit::Painter& painter, Rect rect, std::uint8_t radius, const Theme& theme, float alpha) {
    const float a = unit(alpha);
    if (a <= 0.01f) return;
    // The base colour's own opacity, then scaled; its channels stay as they are.
    std::array<std::uint8_t, 4> base{15, 23, 42, 24};
    if (theme.dark) base = mix_color(theme.border, Color32::WHITE, 0.07f).to_srgba_unmultiplied();
    const auto [r, g, b, base_alpha] = base;
    const Color32 color = Color32::from_srgba_unmultiplied(r, g, b, numeric_core::saturating_byte(float(base_alpha) * a));
    painter.rect_stroke(rect, CornerRadius::same(radius), toolkit::Stroke{1.0f, color}, toolkit::StrokeKind::Inside);
    if (!theme.dark) return;
    const float w = std::max(float(radius), 10.0f);
    if (rect.width() > 2.0f * w + 8.0f) {
        painter.line_segment({rect.min.x + w, rect.min.y + 1.0f}, {rect.max.x - w, rect.min.y + 1.0f},
                             toolkit::Stroke{1.0f, Color32::from_white_alpha(numeric_core::saturating_byte(16.0f * a))});
    }
}

Rect modal_safe_rect(Rect screen) {
    const float ix = std::clamp(0.1f * screen.width(), 0.0f, 12.0f);
    const float iy = std::clamp(0.1f * screen.height(), 0.0f, 8.0f);
    const float left = screen.min.x + ix;
    const float top = screen.min.y + iy;
    return Rect::from_min_max({left, top}, {std::max(screen.max.x - ix, left + 32.0f), std::max(screen.max.y - iy, top + 32.0f)});
}

Rect modal_safe_rect(const Context& ctx) { return modal_safe_rect(screen_rect(ctx)); }

bool scrim_dismiss(const Context& ctx, Id modal, const toolkit::Response& layer, Rect card) {
    const Id armed_id = modal.with("scrim-armed");
    const std::optional<Pos2> p = pointer_position(ctx);
    const bool outside = p && screen_rect(ctx).contains(*p) && !card.contains(*p);
    bool clear = true;
    if (p) {
        const std::optional<toolkit::LayerId> under = toolkit::layer_id_at(ctx, *p);
        clear = !under || under->order == toolkit::Order::Background || under->order == toolkit::Order::Middle ||
                *under == layer.layer_id;
    }
    const PrimaryPointerEvents events = primary_press_event(ctx);
    if (events.pressed) store_scrim_armed(ctx, armed_id, outside && clear);
    if (layer.clicked() && (!p || !card.contains(*p))) {
        store_scrim_armed(ctx, armed_id, false);
        return true;
    }
    if (events.released) {
        const bool armed = read_scrim_armed(ctx, armed_id);
        store_scrim_armed(ctx, armed_id, false);
        return outside && armed;
    }
    return false;
}

bool click_outside(const Context& ctx, const toolkit::Response& response, Rect rect) {
    if (!response.fake_primary_click && !response.clicked_with(toolkit::PointerButton::Primary)) return false;
    std::optional<Pos2> p = response.interact_pointer_pos;
    if (p && (std::isnan(p->x) || std::isnan(p->y))) p.reset();
    if (!p) p = pointer_position(ctx);
    if (!p) return true;
    return !rect.contains(*p);
}

// --- Modal -----------------------------------------------------------------------

DialogSize modal_size(Rect safe, const ModalOptions& o) {
    return fit_size(safe.size(), o.width, o.max_height, {MODAL_MIN_WIDTH, MODAL_MIN_HEIGHT});
}

SurfaceShown modal_surface(Ui& ui, const ModalOptions& o, const Theme& th, const ModalMotion& motion, Rect screen,
                           DialogSize size, DialogContent content, const DialogContent* footer) {
    const float footer_height =
        footer_height_in_use(ui.ctx(), o.id.with("footer-height"), footer != nullptr, MODAL_FOOTER_HEIGHT);
    const SurfaceLook look{o.startup, "measure startup dialog before presenting the workspace", motion.scrim,
                           motion.content, motion.rise, size.max_height};
    bool closed = false;
    const Rect rect = framed_surface(ui, th, screen, look, [&](Ui& layer) {
        return layer.scope([&](Ui& card) {
            apply_layer_opacity(card, motion.content);
            const CardShown shown = modal_card(card, o, th, size, content, footer, footer_height);
            closed = shown.closed;
            return shown.rect;
        }).inner;
    });
    return {rect, closed};
}

ModalOutcome show_modal_content(const ModalOptions& o, const Context& ctx, DialogContent content,
                                const DialogContent* footer) {
    const Theme th = context_theme(ctx);
    const DialogSize size = modal_size(modal_safe_rect(ctx), o);
    const ModalMotion motion = modal_enter_motion(ctx, o.id, o.startup);
    const SurfaceShown shown = show_dialog(
        ctx, o.id, {0.0f, motion.offset}, o.close_on_escape, o.close_on_scrim,
        [&](Ui& ui, Rect screen) { return modal_surface(ui, o, th, motion, screen, size, content, footer); },
        [&](const toolkit::Response& layer, Rect card) { return scrim_dismiss(ctx, o.id, layer, card); });
    return {shown.rect, shown.closed};
}

// --- Sheet -----------------------------------------------------------------------

DialogSize sheet_size(Rect screen, const SheetOptions& o) {
    const float ex = std::min(0.04f * screen.width(), 24.0f);
    const float ey = std::min(0.04f * screen.height(), 24.0f);
    const Vec2 room{screen.width() - 2.0f * ex, screen.height() - 2.0f * ey};
    return fit_size(room, o.width, o.max_height, {SHEET_MIN_WIDTH, SHEET_MIN_HEIGHT});
}

SurfaceShown sheet_surface(Ui& ui, const SheetOptions& o, const Theme& th, const EntranceMotion& motion, Rect screen,
                           DialogSize size, DialogContent content, const DialogContent* footer) {
    const float footer_height =
        footer_height_in_use(ui.ctx(), o.id.with("dk-footer-h"), footer != nullptr, SHEET_FOOTER_HEIGHT);
    const SurfaceLook look{o.startup, "measure quorv_kit::dialogs sheet before presenting workspace", motion.veil,
                           motion.content, motion.rise, size.max_height};
    SurfaceShown out;
    out.rect = framed_surface(ui, th, screen, look, [&](Ui& layer) {
        auto layout = [&](Ui& panel) { sheet_layout(panel, o, th, size, footer_height, content, footer, out.closed); };
        return sheet_panel_layer(layer, motion.content, th.surface_raised, DialogContent(layout));
    });
    if (!o.has_title_row && o.show_close) faded_info_header(ui, motion.content, out.rect, o.close_label, out.closed);
    return out;
}

SheetOutcome<void> show_sheet_content(const SheetOptions& o, const Context& ctx, DialogContent content,
                                      const DialogContent* footer) {
    const Theme th = context_theme(ctx);
    const DialogSize size = sheet_size(screen_rect(ctx), o);
    const EntranceMotion motion = entrance_motion(ctx, o.id, o.startup);
    const float shake = o.shake_id.is_null() ? 0.0f : shake_offset(ctx, o.shake_id);
    const SurfaceShown shown = show_dialog(
        ctx, o.id, {shake, motion.offset}, o.close_on_escape, o.close_on_outside_click,
        [&](Ui& ui, Rect screen) { return sheet_surface(ui, o, th, motion, screen, size, content, footer); },
        [&](const toolkit::Response& layer, Rect panel) { return click_outside(ctx, layer, panel); });
    return {shown.rect, shown.closed};
}

// --- Decisions made in a discarded pass -------------------------------------------

// One record type per decision kind, so that the three never read each other's.
std::uint8_t decision_state(const Context& ctx, Id id, std::uint8_t decision) {
    return carry_over_choice<4>(ctx, id.with("decision"), decision);
}
std::uint8_t typed_confirm_state(const Context& ctx, Id id, std::uint8_t decision) {
    return carry_over_choice<3>(ctx, id.with("dk-confirm-decision"), decision);
}
std::uint8_t decision_state_app(const Context& ctx, Id id, std::uint8_t decision) {
    return carry_over_choice<6>(ctx, id.with("decision"), decision);
}

}  // namespace quorv_kit
