/*
 * Lays out and paints the kit's plain building blocks: settings rows, dividers, the empty state,
 * card headers and the width of a title strip. Several blocks are measured before they are drawn,
 * so the fonts, gaps and paddings in a measuring function must equal those in its drawing partner,
 * or the reserved space no longer fits the content. Card headers nest: the frame sets the width,
 * the row splits it between glyph, text and close button, and a click travels back up as a bool
 * until it reaches the caller's flag. Blocks that reserve a rectangle do so even when it is out of
 * view, which keeps the layout steady.
 */
#include "quorv_kit/rows.hpp"

#include <algorithm>
#include <string>

#include "quorv_kit/buttons.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/geometry.hpp"
#include "quorv_kit/line_layout.hpp"
#include "toolkit/containers.hpp"
#include "toolkit/ui.hpp"
#include "toolkit/widgets.hpp"

namespace quorv_kit {
namespace {

using toolkit::Align;
using toolkit::CornerRadius;
using toolkit::FontFamily;
using toolkit::FontId;
using toolkit::Layout;
using toolkit::Pos2;
using toolkit::RichText;
using toolkit::Sense;
using toolkit::Stroke;
using toolkit::Vec2;

// Wraps at the width of the surrounding ui, so callers set the column's width first.
void row_label(Ui& ui, std::string_view text, float size, Color32 color, bool strong = false) {
    RichText look = RichText("").with_size(size).with_color(color).with_wrap(true);
    look.strong = strong;
    toolkit::label(ui, text, look);
}

// The 26 points are the 16-point icon slot plus the 10-point item spacing set in settings_row. A
// 200-point row with an icon leaves 174 for text; at 50 points the remaining 24 is raised to 40,
// so the text may then be wider than the row.
float settings_text_width(Icon icon, float width) { return std::max(icon != NO_ICON ? width - 26.0f : width, 40.0f); }

// Accent-tinted at a straight alpha, as the badge halo wants it.
Color32 accent_at(const Theme& th, std::uint8_t alpha) {
    // The channels are read back unmultiplied because premultiplied ones already carry the
    // accent's own alpha; that alpha is dropped and replaced by the given one.
    const auto rgba = th.accent.to_srgba_unmultiplied();
    return Color32::from_srgba_unmultiplied(rgba[0], rgba[1], rgba[2], alpha);
}

}  // namespace

// --- Settings rows ------------------------------------------------------------------

float settings_row_height(const Ui& ui, const Theme& th, Icon icon, std::string_view label, std::string_view description,
                          float width) {
    const toolkit::Context& ctx = ui.ctx();
    const float tw = settings_text_width(icon, width);
    // Sizes 13 and 11 and the 2-point gap repeat what settings_row draws, and must change together
    // with it. A 16-point label over a 14-point description gives 32.
    float h = ctx.layout_text(label, FontId{13.0f, FontFamily::proportional()}, th.text, tw)->rect.height();
    if (!description.empty()) {
        h += ctx.layout_text(description, FontId{11.0f, FontFamily::proportional()}, th.text_muted, tw)
                 ->rect.height() +
             2.0f;
    }
    // An icon row is never lower than 24 points, so a single 16-point label line doesn't squeeze
    // the icon.
    return icon != NO_ICON ? std::max(h, 24.0f) : h;
}

Response settings_row(Ui& ui, const Theme& th, Icon icon, std::string_view label, std::string_view description, float width) {
    const float tw = settings_text_width(icon, width);
    const float height = settings_row_height(ui, th, icon, label, description, width);
    return ui
        .allocate_ui_with_layout({width, height}, Layout::left_to_right(Align::Center),
                                 [&](Ui& row) {
                                     // The minimums make the row fill its measured size even when
                                     // its content is smaller, so rows line up and the centring
                                     // works on the full height.
                                     row.set_min_width(width);
                                     row.set_min_height(height);
                                     row.set_item_spacing({10.0f, row.item_spacing().y});
                                     if (icon != NO_ICON) {
                                         auto [slot, r] = row.allocate_exact_size({16.0f, 16.0f}, Sense::hover());
                                         paint_icon(icon, row.painter(), Rect::from_center_size(slot.center(), Vec2::splat(15.0f)),
                                                    th.text_muted);
                                     }
                                     row.vertical([&](Ui& col) {
                                         col.set_width(tw);
                                         col.set_item_spacing({col.item_spacing().x, 2.0f});
                                         row_label(col, label, 13.0f, th.text);
                                         if (!description.empty()) row_label(col, description, 11.0f, th.text_muted);
                                     });
                                 })
        .response;
}

// --- Dividers -------------------------------------------------------------------------

Response vertical_divider(Ui& ui) {
    auto [rect, response] = ui.allocate_exact_size({13.0f, 18.0f}, Sense::hover());
    if (ui.is_rect_visible(rect)) {
        const float x = rect.center().x;
        ui.painter().line_segment({x, rect.top() + 1.0f}, {x, rect.bottom() - 1.0f}, Stroke{1.0f, scoped_theme(ui).border});
    }
    return response;
}

void horizontal_separator(Ui& ui) {
    auto [rect, response] = ui.allocate_exact_size({ui.available_width(), 1.0f}, Sense::hover());
    // The strip is allocated before this test, so skipping the paint doesn't move what follows.
    if (!ui.is_rect_visible(rect)) return;
    const float y = rect.center().y;
    ui.painter().line_segment({rect.left(), y}, {rect.right(), y}, Stroke{1.0f, scoped_theme(ui).border.linear_multiply(0.55f)});
}

// --- Empty state ----------------------------------------------------------------------

void empty_state_content(Ui& ui, const Theme& th, float badge_size, float icon_size, const EmptyState& e) {
    ui.set_item_spacing({ui.item_spacing().x, 7.0f});
    // The halo is larger than the badge by 8 or 14 points, which leaves a rim of 4 around a
    // 36-point badge and 7 around a 44-point one. empty_state_natural_width adds the same amounts.
    const float side = badge_size + (e.compact ? 8.0f : 14.0f);
    auto [square, r] = ui.allocate_exact_size({side, side}, Sense::hover());
    if (ui.is_rect_visible(square)) {
        const toolkit::Painter& p = ui.painter();
        p.rect_filled(square, CornerRadius::same(e.compact ? 13 : 17), accent_at(th, th.dark ? 18 : 12));
        const Rect badge = Rect::from_center_size(square.center(), Vec2::splat(badge_size));
        const CornerRadius radius = CornerRadius::same(e.compact ? 10 : 13);
        p.rect_filled(badge, radius, mix_color(th.surface, th.accent, th.dark ? 0.16f : 0.10f));
        paint_edge_highlight(p, badge, radius, Color32::from_white_alpha(th.dark ? 22 : 120));
        paint_icon(e.icon, p, Rect::from_center_size(badge.center(), Vec2::splat(icon_size)), th.accent_strong);
    }
    ui.add_space(4.0f);
    const FontId heading = heading_font(*ui.style(), e.compact ? 14.0f : 16.5f);
    toolkit::label(ui, RichText(std::string(e.title)).with_size(heading.size).with_family(heading.family).with_color(th.text));
    if (!e.description.empty()) {
        // Keeps lines readable in wide areas and usable in tiny ones: 600 points available gives
        // 360, 50 gives 80. The natural width below uses the same limits.
        const float width = std::clamp(ui.available_width(), 80.0f, 360.0f);
        ui.allocate_ui_with_layout({width, 0.0f}, Layout::top_down(Align::Center), [&](Ui& area) {
            area.set_width(width);
            row_label(area, e.description, 12.0f, th.text_muted);
        });
    }
    ui.add_space(6.0f);
    ui.horizontal([](Ui&) {});
}

namespace {

// What the empty state's column needs in a row, where it takes no more.
float empty_state_natural_width(const Ui& ui, const EmptyState& e, float badge, float room) {
    const toolkit::Context& ctx = ui.ctx();
    float w = badge + (e.compact ? 8.0f : 14.0f);
    w = std::max(w, text_width(ctx, e.title, heading_font(*ui.style(), e.compact ? 14.0f : 16.5f)));
    if (!e.description.empty()) {
        const float wrap = std::clamp(room, 80.0f, 360.0f);
        // The description is measured on one line and capped at its wrap width. With a 58-point
        // halo, a 150-point title and a 520-point description in a 500-point room, the result is
        // 360; with a 120-point description it is 150.
        w = std::max(w, std::min(wrap, text_width(ctx, e.description, FontId{12.0f, FontFamily::proportional()})));
    }
    return w;
}

}  // namespace

Response empty_state(Ui& ui, const EmptyState& e) {
    const Theme th = scoped_theme(ui);
    const float badge = e.compact ? 36.0f : 44.0f;
    const float icon = e.compact ? 17.0f : 20.0f;
    toolkit::Frame frame;
    frame.inner_margin = e.compact ? toolkit::Margin{18, 18, 16, 16} : toolkit::Margin{18, 18, 30, 30};
    const bool vertical = ui.layout().is_vertical();
    return frame
        .show(ui,
              [&](Ui& inner) {
                  // In a vertical parent the block fills the width and centres in it. In a
                  // horizontal one that would push its neighbours out, so it takes only what its
                  // content needs.
                  inner.set_width(vertical ? inner.available_width()
                                           : empty_state_natural_width(inner, e, badge, inner.available_width()));
                  inner.vertical_centered([&](Ui& col) { empty_state_content(col, th, badge, icon, e); });
              })
        .response;
}

// --- Framed card header -----------------------------------------------------------------

void card_title_block(Ui& ui, float width, std::string_view title, Color32 title_color,
                      std::optional<std::string_view> subtitle, Color32 subtitle_color) {
    ui.vertical([&](Ui& col) {
        col.set_width(width);
        col.set_item_spacing({col.item_spacing().x, 2.0f});
        row_label(col, title, 15.5f, title_color, true);
        if (subtitle) row_label(col, *subtitle, 12.0f, subtitle_color);
    });
}

float framed_card_text_width(float available, float s, bool closable, bool tone_shown) {
    // What is left for text after the card's side margins (36), the close button with its gap, and
    // the tone glyph with its gaps. For 300 points, a gap of 8 and both shown: 300 - 36 - 38 - 60
    // = 166. The floor of 32 keeps the column positive on very narrow cards.
    return std::max(available - 36.0f - (closable ? 30.0f + s : 0.0f) - (tone_shown ? 2.0f * s + 44.0f : 0.0f), 32.0f);
}

bool framed_card_row(Ui& ui, const Theme& th, float card_width, const FramedCardRow& r, BoxedContent<void> texts) {
    bool closed = false;
    ui.horizontal([&](Ui& row) {
        const float gap = row.item_spacing().x;
        // The glyph depends on the tone alone: an icon without a tone isn't drawn, and a tone
        // without an icon gets that tone's own.
        if (r.tone) {
            tone_glyph(row, th, r.icon != NO_ICON ? r.icon : tone_icon(*r.tone), *r.tone);
            row.add_space(8.0f);
        }
        const float column = framed_card_text_width(card_width, gap, r.closable, r.tone.has_value());
        row.vertical([&](Ui& text) {
            // Equal minimum and maximum pin the column, so the close button sits in the same place
            // whether the title is short or long.
            text.set_min_width(column);
            text.set_max_width(column);
            texts.call(text);
        });
        if (r.closable) {
            row.scope_with_layout(Layout::right_to_left(Align::Min),
                                  [&](Ui& right) { closed = hover_button_clicked(right, true, r.close_label); });
        }
    });
    return closed;
}

void framed_card_header(Ui& ui, const Theme& th, float card_width, const FramedCardHeader& h) {
    const bool closed = framed_card_row(ui, th, card_width, {h.tone, h.icon, h.closable, h.close_label},
                                        box_content([&](Ui& column) {
                                            card_title_block(column, column.available_width(), h.title, th.text, h.subtitle,
                                                             th.text_muted);
                                        }));
    // The flag is only ever raised here, so the caller must reset it after handling the close. A
    // null pointer means nobody wants to know.
    if (closed && h.close != nullptr) *h.close = true;
}

Response framed_card_show(Ui& ui, const Theme& th, float card_width, const FramedCardHeader& h) {
    toolkit::Frame frame;
    frame.fill = th.dark ? mix_color(th.surface_raised, th.surface, 0.24f) : th.surface_raised;
    // The side margins of 20 and 16 make the 36 points subtracted below and in
    // framed_card_text_width. card_width therefore means the outer width, and is passed on
    // unreduced.
    frame.inner_margin = {20, 16, 15, 13};
    frame.corner_radius = CornerRadius{12, 12, 0, 0};
    return frame
        .show(ui,
              [&](Ui& inner) {
                  inner.set_width(std::max(card_width - 36.0f, 40.0f));
                  framed_card_header(inner, th, card_width, h);
              })
        .response;
}

// --- Title strip --------------------------------------------------------------------------

float title_strip_width(const Ui& ui, std::span<const std::string_view> titles) {
    // Without this, zero titles would count n - 1 = -1 gaps and return a negative width.
    if (titles.empty()) return 0.0f;
    const toolkit::Style& style = *ui.style();
    const auto it = style.text_styles.find(toolkit::TextStyle::Button);
    const FontId font = it != style.text_styles.end() ? it->second : FontId{14.0f, FontFamily::proportional()};
    const auto n = float(titles.size());
    // Each title gets 14 points of padding and each neighbouring pair a 1-point gap: three titles
    // with 120 points of text need 120 + 42 + 2 = 164.
    return total_text_width(titles, ui.ctx(), font, 0.0f) + 14.0f * n + (n - 1.0f);
}

Response compact_tab_strip(Ui& ui, std::string_view title, std::string_view text, Icon style, std::uint8_t size) {
    // Draws an empty state, not tabs: `style` is its icon, and `size` counts only as zero or not,
    // so 1 and 200 both give the compact form.
    return empty_state(ui, EmptyState{title, text, style, size != 0});
}

}  // namespace quorv_kit
