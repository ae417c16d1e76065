// Page "texts": every text of the studio catalog in the active language
// (--language), flowed in alternating colours so that each text's extent shows.
#include <string>

#include "kit_gallery.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/accessibility.hpp"

namespace texts_page {

using namespace toolkit;

namespace {

constexpr float TEXT_SIZE = 11.0f;

void draw(Ui& ui) {
    const quorv_kit::Catalog catalog = quorv_studio_kit::studio_catalog(ui.ctx());
    const std::string_view code = quorv_kit::language_code(catalog.active);
    label(ui, RichText("Studio texts · " + std::string(code.empty() ? "en" : code) + " · " +
                       std::to_string(catalog.english.size()) + " keys")
                  .make_strong());
    const Color32 colours[] = {ui.style()->visuals.text_color(), Color32::from_rgb(0x2d, 0x8f, 0xd4)};
    ui.horizontal_wrapped([&](Ui& flow) {
        flow.set_item_spacing({9, 2});
        std::size_t i = 0;
        for (const quorv_kit::CatalogEntry& entry : catalog.english) {
            std::string text = quorv_studio_kit::studio_text_owned(catalog, entry.key);
            const Response r = label(flow, RichText(text).with_size(TEXT_SIZE).with_color(colours[i++ % 2]));
            // Described, so that a test finds where each text went.
            widget_info(flow.ctx(), r, WidgetInfo::labeled(WidgetType::Label, true, std::move(text)));
        }
    });
}

const kit_gallery::PageRegistration page{{"texts", 10, draw}};

}  // namespace

}  // namespace texts_page
