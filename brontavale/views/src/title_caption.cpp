/*
 * Lays out the title bar's caption from left to right: brand mark, product name, then the voice
 * name with its unsaved mark if there is room. Text is measured before space is allocated, so a
 * long name is cut to fit. The returned bool reports clicks on the brand mark alone.
 */
#include "brontavale/views/title_caption.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "bv_engine/voice_files.hpp"
#include "quorv_kit/line_layout.hpp"
#include "toolkit/widgets.hpp"

namespace brontavale {
namespace {

constexpr std::string_view PRODUCT_NAME = "Brontavale";
constexpr std::string_view UNSAVED_MARK = " \u2022";
constexpr float CAPTION_SIZE = 13.0f;
constexpr float MIN_NAME_ROOM = 32.0f;

}  // namespace

bool title_caption(toolkit::Ui& ui, std::string_view voice_name, bool unsaved, float keep_free, BrandMark brand_mark) {
    bool clicked = false;
    // Centred on the row, which the title bar makes as high as its buttons.
    ui.scope_with_layout(toolkit::Layout::left_to_right(toolkit::Align::Center), [&](toolkit::Ui& row) {
        clicked = brand_mark(row).clicked();
        toolkit::label(row, toolkit::RichText(std::string(PRODUCT_NAME)).with_size(CAPTION_SIZE).make_strong());
        // Leaves the lambda only; clicked is already set, so the brand mark still answers without
        // a voice name.
        if (voice_name.empty()) return;
        const float spacing = row.item_spacing().x;
        // With 200 available, keep_free 100 and spacing 8, 92 remain; below 32 the voice name is
        // left out altogether.
        const float remaining = std::max(row.available_width() - keep_free - spacing, 0.0f);
        if (remaining < MIN_NAME_ROOM) return;

        const toolkit::Style& style = *row.style();
        toolkit::label(row, toolkit::RichText("·").with_size(CAPTION_SIZE).with_color(style.visuals.weak_text()));
        toolkit::FontId font = style.font(toolkit::TextStyle::Body);
        font.size = CAPTION_SIZE;
        const toolkit::Context& ctx = row.ctx();
        quorv_kit::Galley mark;
        float reserved = 0.0f;
        // The mark is measured first and its width reserved, so cutting shortens the name and the
        // mark stays whole.
        if (unsaved) {
            mark = quorv_kit::layout_single_line(ctx, UNSAVED_MARK, font);
            reserved = mark->size().x + spacing;
        }
        const std::optional<std::string> visible = bv_engine::visible_voice_name(voice_name);
        // shown may view the string inside visible, so visible must outlive every use of shown,
        // the tooltip included.
        const std::string_view shown = visible ? std::string_view(*visible) : voice_name;
        const quorv_kit::ElidedText name =
            quorv_kit::elide_text(ctx, shown, font, std::max(remaining - spacing - reserved, 0.0f));
        const float name_width = name.galley->size().x;
        const toolkit::Vec2 size{name_width + (mark ? mark->size().x : 0.0f),
                                 std::max(name.galley->size().y, mark ? mark->size().y : 0.0f)};
        auto [rect, response] = row.allocate_exact_size(size, toolkit::Sense::hover());
        if (row.is_rect_visible(rect)) {
            const toolkit::Color32 ink = style.visuals.text_color();
            quorv_kit::paint_text_layout(row.painter(), rect.min.x, rect.min.y, name.galley, ink);
            if (mark) quorv_kit::paint_text_layout(row.painter(), rect.min.x + name_width, rect.min.y, mark, ink);
        }
        // A name that fits gets no tooltip; a cut one shows in full, with the mark in front.
        if (name.elided) {
            toolkit::on_hover_text(row, response, unsaved ? "\u2022 " + std::string(shown) : std::string(shown));
        }
    });
    return clicked;
}

}  // namespace brontavale
