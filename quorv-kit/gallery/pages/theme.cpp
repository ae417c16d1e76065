// Page "theme": the colours of the theme in force.
#include <string>

#include "kit_gallery.hpp"
#include "quorv_kit/theme.hpp"

using namespace toolkit;

namespace {

void swatch(Ui& ui, const char* name, Color32 colour) {
    ui.horizontal([&](Ui& row) {
        auto [rect, response] = row.allocate_exact_size({48, 20}, Sense::hover());
        row.painter().rect_filled(rect, CornerRadius::same(3), colour);
        label(row, RichText(name));
    });
}

void draw(Ui& ui) {
    const quorv_kit::Theme t = quorv_kit::context_theme(ui.ctx());
    swatch(ui, "background", t.background);
    swatch(ui, "surface", t.surface);
    swatch(ui, "text", t.text);
    swatch(ui, "accent", t.accent);
    swatch(ui, "accent_soft", t.accent_soft);
}

const kit_gallery::PageRegistration page{{"theme", 10, draw}};

}  // namespace
