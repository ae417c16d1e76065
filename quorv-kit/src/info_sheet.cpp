// The information sheet's body: a header, a file card and a note.
#include <algorithm>
#include <string>

#include "quorv_kit/about.hpp"
#include "quorv_kit/cards.hpp"
#include "quorv_kit/scopes.hpp"
#include "toolkit/widgets.hpp"

namespace quorv_kit {

void info_sheet_body(Ui& ui, const Theme& th, const InfoSheet& sheet) {
    // Keeps 88 points of the width free beside the header text, but gives the text at least 160.
    const float text_width = std::max(ui.available_width() - 88.0f, 160.0f);
    ui.vertical([&](Ui& col) {
        // Spacing is zero so that the add_space calls below alone set the distance between header,
        // card and note.
        col.set_item_spacing({col.item_spacing().x, 0.0f});
        info_sheet_header(col, th, sheet.header, text_width);
        if (sheet.file) {
            col.add_space(14.0f);
            // A file without a name still gets a card: the empty name also goes to the icon
            // choice.
            const std::string_view name = sheet.file->name.value_or("");
            const FileCard card{name,    sheet.file->trailing, sheet.file->caption, file_kind_icon(name),
                                th.text_muted, th.text,        th.text_muted};
            // The card is captured by value, so the boxed closure doesn't refer to this block's
            // local variable.
            card_frame_a(col, th, box_content([card](Ui& inner) { file_card_body(inner, card); }));
        }
        if (sheet.note) {
            col.add_space(12.0f);
            if (sheet.note->busy) {
                busy_line(col, sheet.note->text, th.accent_strong, th.text_muted);
            } else {
                col.horizontal([&](Ui& row) {
                    row.set_item_spacing({8.0f, row.item_spacing().y});
                    auto [square, response] = row.allocate_exact_size({14.0f, 14.0f}, toolkit::Sense::hover());
                    paint_icon(icons::Info, row.painter(), square, th.text_muted);
                    // Wrapping isn't switched off here, unlike for the labels of a message row.
                    toolkit::label(row, toolkit::RichText(std::string(sheet.note->text)).with_size(12.0f).with_color(th.text_muted));
                });
            }
        }
    });
}

}  // namespace quorv_kit
