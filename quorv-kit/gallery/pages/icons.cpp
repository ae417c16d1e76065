// Page "icons": every icon, numbered, at 12, 16, 24 and 48 points, on the
// light and on the dark theme.
#include <string>

#include "kit_gallery.hpp"
#include "quorv_kit/icons.hpp"
#include "quorv_kit/theme.hpp"

namespace icons_page {

using namespace toolkit;

namespace {

// Paints a catalogue straight onto painters, with nothing here to click. draw puts the two
// title-bar strips first, then lays the icons out in rows, handing each index to swatch once per
// theme and moving x on by the width swatch returns. Both loops in swatch read these sizes, so
// adding one widens the background, the returned width and the position of whatever follows.
constexpr float SIZES[] = {12, 16, 24, 48};
constexpr int PER_ROW = 4;
constexpr float LABEL_WIDTH = 26, GAP = 5, CELL_HEIGHT = 56, CELL_GAP = 8;

// The four sizes side by side on one theme's background, bottoms aligned.
float swatch(const Painter& p, Pos2 at, quorv_kit::Icon id, const quorv_kit::Theme& theme) {
    // Starts with the left gap, then adds each size with its own gap: 5 + 17 + 21 + 29 + 53 = 125
    // points.
    float width = GAP;
    for (const float s : SIZES) width += s + GAP;
    const Rect back = Rect::from_min_size(at, {width, CELL_HEIGHT - 4});
    p.rect_filled(back, CornerRadius::same(4), theme.background);
    float x = at.x + GAP;
    for (const float s : SIZES) {
        const Rect r = Rect::from_min_size({x, back.max.y - GAP - s}, {s, s});
        quorv_kit::paint_icon(id, p, r, theme.text);
        x += s + GAP;
    }
    return width;
}

// The title-bar buttons: close, minimise, maximise and restore, coloured and
// grey, each idle, with the group hovered, pressed under the pointer and
// keyboard-focused.
void window_controls(Ui& ui, const quorv_kit::Theme& theme) {
    auto [strip, response] = ui.allocate_exact_size({ui.available_width(), 24}, Sense::hover());
    const Painter& p = ui.painter();
    p.rect_filled(strip, CornerRadius::same(4), theme.surface);
    float x = strip.min.x + 8;
    for (const bool colored : {true, false}) {
        for (int kind = 0; kind < 4; ++kind) {
            for (int state = 0; state < 4; ++state) {
                Response r;
                // A hand-made Response stands in for real input, so each look shows without a
                // pointer. State 1 leaves it blank and goes in through the separate group-hover
                // argument instead.
                r.hovered = state == 2;
                r.is_pointer_button_down_on = state == 2;
                r.has_focus_flag = state == 3;
                const Rect cell = Rect::from_min_size({x, strip.min.y + 5}, {14, 14});
                // Four kinds share three enum values: kinds 2 and 3 both give value 2, and only
                // the kind == 3 flag tells restore from maximise.
                quorv_kit::paint_window_control_glyph(ui, theme, cell, quorv_kit::WindowControl(std::min(kind, 2)),
                                                      kind == 3, colored, state == 1, r);
                x += 19;
            }
            x += 12;
        }
        x += 20;
    }
}

void draw(Ui& ui) {
    window_controls(ui, quorv_kit::light_theme());
    window_controls(ui, quorv_kit::dark_theme());
    const quorv_kit::Theme light = quorv_kit::light_theme();
    const quorv_kit::Theme dark = quorv_kit::dark_theme();
    const Color32 label_colour = quorv_kit::context_theme(ui.ctx()).text_muted;
    for (int first = 0; first < quorv_kit::ICON_COUNT; first += PER_ROW) {
        auto [row, response] = ui.allocate_exact_size({ui.available_width(), CELL_HEIGHT}, Sense::hover());
        // The row's space is already allocated, so skipping the painting of a hidden row leaves
        // the page height unchanged.
        if (!ui.is_rect_visible(row)) continue;
        const Painter& p = ui.painter();
        float x = row.min.x;
        // The bound cuts the last row short: with 10 icons, the row starting at 8 stops after 9.
        for (int id = first; id < std::min(first + PER_ROW, quorv_kit::ICON_COUNT); ++id) {
            auto number = ui.ctx().layout_text(std::to_string(id), FontId{11.0f, {}}, label_colour);
            p.galley({x, row.min.y + 2}, number);
            x += LABEL_WIDTH;
            x += swatch(p, {x, row.min.y}, quorv_kit::Icon(id), light) + 2;
            x += swatch(p, {x, row.min.y}, quorv_kit::Icon(id), dark) + CELL_GAP;
        }
    }
}

const kit_gallery::PageRegistration page{{"icons", 30, draw}};

}  // namespace

}  // namespace icons_page
