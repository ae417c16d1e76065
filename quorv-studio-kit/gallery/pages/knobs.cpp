// Page "knobs": unipolar and bipolar knobs at 0, the centre and 1; hovered,
// dragged and focused; diameters 44 and 30; one- and two-row captions; and
// rack-card sections (one open) with titled dividers inside a scroll area;
// on the light and the dark theme.
#include <span>
#include <string>

#include "kit_gallery.hpp"
#include "themed_columns.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_studio_kit/knob.hpp"
#include "quorv_studio_kit/rack_section.hpp"
#include "quorv_studio_kit/texts.hpp"

namespace knobs_page {

using namespace toolkit;
namespace qk = quorv_kit;
namespace qs = quorv_studio_kit;

namespace {

// Paints knobs in fixed states and shows rack sections below them, for comparing the two themes.
// Each Cell describes one knob, and knob_row copies it into a KnobPaint and calls the painter
// directly, so hover, drag and focus are shown without any pointer or keyboard input. The sections
// reuse knob_row for the knobs inside the open one. Nothing here reacts to a knob being moved.
constexpr float CELL_WIDTH = 66.0f;
constexpr float CAPTION_BAND = 16.0f;

// The flags are given by position, so {"Gain", "12.5 dB", 0.8f, false, true} is a hovered unipolar
// knob; inserting a field in the middle would shift the meaning of the tables below. The value is
// the knob's position from 0 to 1, and the text is written by hand, so the two have to be kept in
// step.
struct Cell {
    qs::StaticKey caption;
    const char* value_text;
    float value;
    bool bipolar = false;
    bool hovered = false;
    bool dragged = false;
    bool focused = false;
    bool two_rows = false;
};

void knob_row(Ui& ui, const qk::Theme& th, float diameter, std::span<const Cell> cells) {
    const qk::Catalog catalog = qs::studio_catalog(ui.ctx());
    bool two_rows = false;
    // Has to finish before the first knob is painted, because one two-row caption changes the
    // band, and so the height, of the whole row.
    for (const Cell& c : cells) two_rows = two_rows || c.two_rows;
    // Two-row captions take a band of two rows for the whole row of knobs.
    const float band = two_rows ? CAPTION_BAND + 12.0f : CAPTION_BAND;
    // Caption band, knob, a gap of 4 and 16 for the value text: 16 + 44 + 4 + 16 = 80 for the
    // large knobs, and 28 + 30 + 4 + 16 = 78 for the small row with two-row captions.
    const float height = band + diameter + 4.0f + 16.0f;
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({4, 0});
        for (const Cell& c : cells) {
            auto [rect, r] = row.allocate_exact_size({CELL_WIDTH, height}, Sense::hover());
            qs::KnobPaint k;
            k.caption = qs::studio_text(row.ctx(), c.caption);
            k.caption_color = th.text_muted;
            k.caption_band = band;
            k.diameter = diameter;
            k.value = c.value;
            k.centre = 0.5f;
            k.bipolar = c.bipolar;
            k.hovered = c.hovered;
            k.dragged = c.dragged;
            k.focused = c.focused;
            // Held in a named local until the knob is painted, so k.value_text stays valid even if
            // it only refers to the characters.
            const std::string value = qs::format_unit_value(catalog, c.value_text);
            k.value_text = value;
            k.text_width = CELL_WIDTH - 6.0f;
            k.two_row_caption = c.two_rows;
            qs::paint_knob(row.painter(), rect, th, k);
        }
    });
}

void knobs(Ui& ui, const qk::Theme& th) {
    const Cell unipolar[] = {
        {"Drive", "0%", 0.0f}, {"Drive", "50%", 0.5f}, {"Drive", "100%", 1.0f},
        {"Gain", "12.5 dB", 0.8f, false, true}, {"Gain", "-6.0 dB", 0.35f, false, false, true},
        {"Blend", "40%", 0.4f, false, false, false, true},
    };
    // Bipolar positions lie around 0.5, and the text gives twice the distance from it: 0.4 is (0.4
    // - 0.5) x 2 = -20%, and 0.55 is 10%.
    const Cell bipolar[] = {
        {"Filter Morph", "-100%", 0.0f, true}, {"Filter Morph", "0%", 0.5f, true}, {"Filter Morph", "100%", 1.0f, true},
        {"Feedback", "35%", 0.68f, true, true}, {"Feedback", "-20%", 0.4f, true, false, true},
        {"Depth", "10%", 0.55f, true, false, false, true},
    };
    // Two cells ask for two-row captions, so all six get the taller band and their knobs stay on
    // one line. "Ducking Recovery" does not ask, which shows a long caption held to one row.
    const Cell small[] = {
        {"Mix", "0%", 0.0f}, {"Mix", "50%", 0.5f, true}, {"Mix", "100%", 1.0f},
        {"Ducking Recovery", "120 ms", 0.3f}, {"Low-End Protect", "80 Hz", 0.2f, false, false, false, false, true},
        {"Key High Cut", "4.0 kHz", 0.7f, false, true, false, false, true},
    };
    ui.set_item_spacing({4, 8});
    knob_row(ui, th, 44.0f, unipolar);
    knob_row(ui, th, 44.0f, bipolar);
    knob_row(ui, th, 30.0f, small);
}

// Sections as a module's detail view shows them: the first drawn open by its
// parts (a page cannot click), the others real and closed until clicked.
void sections(Ui& ui, const qk::Theme& th) {
    ui.scope([&](Ui& frame) {
        frame.set_max_width(300.0f);
        ScrollArea::vertical().max_height(260.0f).id_salt("sections").auto_shrink(false, true).show(frame, [&](Ui& list) {
            list.set_item_spacing({6, 3});
            // Starts as true on each frame, so a click on this toggle cannot keep the section
            // closed.
            bool open = true;
            qs::rack_section_toggle(list, list.id().with("shown-open"), qs::studio_text(list.ctx(), "Echo Shaping"), open);
            list.add_space(5.0f);
            qs::rack_section_divider(list, th);
            list.add_space(4.0f);
            qs::rack_section_divider(list, th, qs::studio_text(list.ctx(), "Feedback"));
            const Cell inside[] = {{"Damping", "45%", 0.45f}, {"Drift", "12%", 0.12f}, {"Cross-feed", "-30%", 0.35f, true}};
            knob_row(list, th, 30.0f, inside);
            // The key, here "envelope", has to differ from the other sections in the list, so that
            // each can be opened on its own.
            qs::rack_section(list, "envelope", qs::studio_text(list.ctx(), "Envelope Shape"),
                             [&](Ui& body) { qs::rack_section_divider(body, th, qs::studio_text(body.ctx(), "Attack")); });
            qs::rack_section(list, "decay", qs::studio_text(list.ctx(), "Decay by Band"), [](Ui&) {});
            qs::rack_section(list, "response", qs::studio_text(list.ctx(), "Dynamic Response"), [](Ui&) {});
        });
    });
}

void draw(Ui& ui) {
    studio_gallery::themed_columns(
        ui,
        knobs,
        sections);
}

// Constructed during static initialisation, so the page registers itself.
const kit_gallery::PageRegistration page{{"knobs", 30, draw}};

}  // namespace

}  // namespace knobs_page
