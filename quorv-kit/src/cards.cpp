/*
 * Draws rounded cards and lays out the bodies that go inside them. The plain and the tinted frames
 * both end in card_with, which shows the filled frame, runs the caller's content in it and strokes
 * the border afterwards. Bodies pin their column to a width taken from the room in the parent,
 * with a lower limit, before they lay out any text. No state is kept here between calls: the
 * theme, the data and the content come in with each one.
 */
#include "quorv_kit/cards.hpp"

#include <algorithm>
#include <string>

#include "quorv_kit/buttons.hpp"
#include "quorv_kit/color.hpp"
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
using toolkit::RichText;
using toolkit::Sense;
using toolkit::Stroke;
using toolkit::StrokeKind;
using toolkit::Vec2;

constexpr std::uint8_t CARD_RADIUS = 9;

Response card_with(Ui& ui, Color32 fill, Color32 border, BoxedContent<void>& content) {
    toolkit::Frame frame;
    frame.inner_margin = {14, 14, 11, 11};
    frame.fill = fill;
    frame.corner_radius = CornerRadius::same(CARD_RADIUS);
    Response r = frame.show(ui, [&](Ui& inner) { content.call(inner); }).response;
    // The card's rect is known only once the content has been laid out, so the border comes after
    // show. Stroked inside the rect, it adds nothing to the card's size.
    ui.painter().rect_stroke(r.rect, CornerRadius::same(CARD_RADIUS), Stroke{1.0f, border}, StrokeKind::Inside);
    return r;
}

Color32 card_fill(const Theme& th) { return th.dark ? th.surface : th.background; }

// Equal minimum and maximum keep short content from shrinking the column and long content from
// widening it.
void fix_width(Ui& ui, float width) {
    ui.set_min_width(width);
    ui.set_max_width(width);
}

}  // namespace

// --- Frames -----------------------------------------------------------------------------

Response card_frame_a(Ui& ui, const Theme& th, BoxedContent<void> content) {
    return card_with(ui, card_fill(th), th.border, content);
}

// The same card: one style serves both instances.
Response card_frame_b(Ui& ui, const Theme& th, BoxedContent<void> content) { return card_frame_a(ui, th, std::move(content)); }

// The border takes a larger share of the tone than the fill, so the edge still stands out. On a
// light theme a fill channel of 255 with a tone channel of 55 becomes 255 * 0.92 + 55 * 0.08 =
// 239.
Response tinted_card_frame(Ui& ui, const Theme& th, Tone tone, BoxedContent<void> content) {
    const Color32 c = tone_color(th, tone);
    return card_with(ui, mix_color(card_fill(th), c, th.dark ? 0.14f : 0.08f), mix_color(th.border, c, th.dark ? 0.34f : 0.28f),
                     content);
}

// --- Bodies -------------------------------------------------------------------------------

void card_body(Ui& ui, BoxedContent<void> content) {
    // Below 180 points the body keeps 180 and may overflow its parent: 120 available still gives
    // 180.
    fix_width(ui, std::max(ui.available_width(), 180.0f));
    content.call(ui);
}

void file_card_title(Ui& ui, const FileCard& card, float name_width) {
    const ElidedText name = elide_text(ui.ctx(), card.name, FontId{12.2f, FontFamily::proportional()}, name_width);
    // A row of its own height, so its parts centre on it even in unbounded rooms.
    const float height = std::max(14.0f, name.galley->rect.height());
    ui.allocate_ui_with_layout({ui.available_width(), height}, Layout::left_to_right(Align::Center), [&](Ui& row) {
        row.set_item_spacing({7.0f, row.item_spacing().y});
        // The slot is taken even without an icon, so names start at the same x on cards with and
        // without one.
        auto [slot, r] = row.allocate_exact_size({14.0f, 14.0f}, Sense::hover());
        if (card.icon != NO_ICON) paint_icon(card.icon, row.painter(), slot, card.icon_color);
        auto [rect, named] = row.allocate_exact_size(name.galley->rect.size(), Sense::hover());
        paint_text_layout(row.painter(), rect.left(), rect.center().y - 0.5f * name.galley->rect.height(), name.galley,
                          card.name_color);
        // The full name is offered on hover only when the row shows a shortened one.
        if (name.elided) toolkit::on_hover_text(row, std::move(named), card.name);
        // Laid out from the right in whatever the name left over, the badge sits at the row's
        // right edge for a name of any length.
        row.allocate_ui_with_layout({row.available_width(), height}, Layout::right_to_left(Align::Center),
                                    [&](Ui& right) { badge(right, {card.trailing, Tone::Neutral}); });
    });
}

void file_card_body(Ui& ui, const FileCard& card) {
    const float width = std::max(ui.available_width(), 180.0f);
    ui.vertical([&](Ui& col) {
        fix_width(col, width);
        col.set_item_spacing({col.item_spacing().x, 6.0f});
        if (!card.name.empty()) {
            const float w = text_width(col.ctx(), card.trailing, FontId{11.0f, FontFamily::proportional()});
            // The name gets what the trailing text and fixed allowances leave. With width 300 and
            // w 40 that is 300 - 72 - 26 = 202; with width 180 and w 60 it would be 62, so the
            // floor of 80 applies.
            file_card_title(col, card, std::max(width - (w + 32.0f) - 26.0f, 80.0f));
        } else {
            // Without a name there is no title row, so the icon is not drawn either.
            col.horizontal([&](Ui& row) { badge(row, {card.trailing, Tone::Neutral}); });
        }
        if (card.caption) {
            toolkit::label(col, RichText(std::string(*card.caption)).with_size(11.5f).with_color(card.caption_color));
        }
    });
}

bool framed_card_body(Ui& ui, const Theme& th, const FramedCardRow& row, BoxedContent<void> texts) {
    // Measured before the column is narrowed: framed_card_row gets the full card width, while its
    // column is 36 points less and at least 40. A card of 300 gives a column of 264, one of 60
    // gives 40.
    const float card_width = ui.available_width();
    bool closed = false;
    ui.vertical([&](Ui& col) {
        fix_width(col, std::max(card_width - 36.0f, 40.0f));
        closed = framed_card_row(col, th, card_width, row, std::move(texts));
    });
    return closed;
}

// --- Tone caption ---------------------------------------------------------------------------

void tone_caption_row(Ui& ui, Icon icon, Color32 icon_color, std::string_view text, Color32 text_color) {
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({9.0f, row.item_spacing().y});
        auto [slot, r] = row.allocate_exact_size({15.0f, 17.0f}, Sense::hover());
        // The slot's centre is 8.5 points down; moved by half a point, the icon spans 1.75 to
        // 16.25 of the slot's 17.
        paint_icon(icon, row.painter(), Rect::from_center_size(slot.center() + Vec2{0.0f, 0.5f}, Vec2::splat(14.5f)), icon_color);
        // Read after the icon slot is allocated, so the text wraps within the remainder of the
        // row.
        const float width = std::max(row.available_width(), 80.0f);
        row.vertical([&](Ui& col) {
            fix_width(col, width);
            toolkit::label(col, RichText(std::string(text))
                                    .with_size(12.5f)
                                    .with_family(FontFamily::monospace())
                                    .with_color(text_color)
                                    .make_strong()
                                    .with_wrap(true));
        });
    });
}

Response tone_caption_card(Ui& ui, const Theme& th, Tone tone, std::string_view text, Icon icon) {
    const Icon shown = icon != NO_ICON ? icon : tone_icon(tone);
    // A neutral card mutes its icon, though its fill and border are still tinted with tone_color.
    const Color32 icon_color = tone == Tone::Neutral ? th.text_muted : tone_color(th, tone);
    // The theme is captured by reference and the text as a view, which holds because the content
    // runs before this call returns.
    return tinted_card_frame(ui, th, tone, box_content([&th, shown, icon_color, text](Ui& inner) {
                                 fix_width(inner, std::max(inner.available_width(), 180.0f));
                                 tone_caption_row(inner, shown, icon_color, text, th.text);
                             }));
}

}  // namespace quorv_kit
