// Page "widgets": stomp switches off, lit, armed and disabled in four
// colours; tuner buttons in every state and size; icon rows (one disabled),
// grip dots and the enable-aware hover button; on the light and the dark theme.
#include <array>
#include <string>

#include "kit_gallery.hpp"
#include "themed_columns.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_studio_kit/icon_row.hpp"
#include "quorv_studio_kit/stomp_switch.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "quorv_studio_kit/tuner_button.hpp"

namespace widgets_page {

using namespace toolkit;
namespace qk = quorv_kit;
namespace qs = quorv_studio_kit;

namespace {

// Draws the page in one pass: draw hands themed_columns two callbacks, and that helper runs both
// once per theme, with switches and tuners stacked on the left and rows on the right. The theme
// reaches switches and rows as a parameter, caption asks the Ui's scope for it, and tuners takes
// only the Ui. No function here keeps state between frames; the tables and widget arguments are
// rebuilt on each call, and translated texts are looked up for the context's language.
constexpr float SWITCH_COLUMN = 58.0f;

// Reserves exactly `width` by 14 points and paints the text into it instead of adding a label, so
// a caption's length can't shift the ones after it.
void caption(Ui& ui, std::string_view text, float width) {
    const qk::Theme th = qk::scoped_theme(ui);
    auto [rect, response] = ui.allocate_exact_size({width, 14.0f}, Sense::hover());
    ui.painter().galley(rect.left_top(), ui.ctx().layout_text(text, FontId{10.5f, FontFamily::proportional()}, th.text_muted));
}

// One switch per state; the first row uses the accent, so the page test can
// find the LEDs by their labels ("<state> <theme>").
void switches(Ui& ui, const qk::Theme& th) {
    const std::array<std::optional<Color32>, 4> colours{std::nullopt, Color32::from_rgb(0xf9, 0x73, 0x16),
                                                        Color32::from_rgb(0x2d, 0xd4, 0xbf), Color32::from_rgb(0xa8, 0x55, 0xf7)};
    constexpr std::array states{"off", "lit", "armed", "disabled"};
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({0, 0});
        for (const char* s : states) caption(row, s, SWITCH_COLUMN);
    });
    for (std::size_t c = 0; c < colours.size(); ++c) {
        ui.horizontal([&](Ui& row) {
            // The gap is 58 - 34 = 24 points. The LEDs stay under their captions, which sit 58
            // points apart with no spacing, as long as each one takes up 34 points of width.
            row.set_item_spacing({SWITCH_COLUMN - 34.0f, 0});
            for (std::size_t s = 0; s < states.size(); ++s) {
                // The row index ends the label, as in "lit dark 0", so labels differ across
                // colours as well as themes. widgets_page_test.cpp looks up "off" and "lit" of row
                // 0 by this exact string; a change of wording has to be made there too.
                const std::string label = std::string(states[s]) + " " + (th.dark ? "dark" : "light") + " " + std::to_string(c);
                qs::StatusLed led;
                led.color = colours[c];
                // Eight ids are set aside per row and four are used, so no two switches of one
                // call share an id: row 2, disabled, gets 2 * 8 + 3 = 19. The call for the other
                // theme uses the same numbers.
                led.id = c * 8 + s;
                led.label = label;
                // State follows from the position in `states`: 0 is off, 2 is armed, 3 is
                // disabled. Armed and disabled switches are lit as well, so reordering the names
                // without these tests would put captions over the wrong switches.
                led.lit = s != 0;
                led.armed = s == 2;
                row.add_enabled_ui(s != 3, [&](Ui& area) { qs::status_led(area, led); });
            }
        });
    }
}

// Shows one button per kind of reading in a wrapping row, then one fixed reading at sizes 0 to 3,
// so that differences in the second row come from the size and, at size 3, the icon.
void tuners(Ui& ui) {
    const std::string_view tuner = qs::studio_text(ui.ctx(), "Tuner");
    struct State {
        const char* name;
        bool present;
        float cents;
        std::optional<std::string_view> note, detail;
        bool active;
        qk::Icon icon;
    };
    const State states[] = {
        {"no reading", false, 0.0f, std::nullopt, std::nullopt, false, qk::NO_ICON},
        {"in tune", true, 0.4f, "E1", std::nullopt, false, qk::NO_ICON},
        {"off pitch", true, -3.4f, "A1", std::nullopt, false, qk::NO_ICON},
        {"detail", true, 1.0f, "B0", "30.9 Hz", false, qk::icons::TuningFork},  // the detail is formatted below
        {"active", true, 12.0f, "D2", std::nullopt, true, qk::icons::TuningFork},
    };
    // The frequency as the program shows it, with the language's decimal mark and unit.
    const std::string hertz = qs::format_unit_value(qs::studio_catalog(ui.ctx()), "30.9 Hz");
    ui.horizontal_wrapped([&](Ui& row) {
        row.set_item_spacing({6, 6});
        for (const State& s : states) {
            qs::TunerButton b;
            b.label = tuner;
            b.present = s.present;
            b.cents = s.cents;
            b.note = s.note;
            // The table's detail only marks which state has one; the text shown is `hertz`,
            // already formatted for the language. It is declared outside the lambda and so
            // outlives each button drawn here.
            if (s.detail) b.detail = hertz;
            b.active = s.active;
            b.icon = s.icon;
            b.width = s.detail ? 180.0f : 150.0f;
            qs::tuner_hover_display(row, b);
        }
    });
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({6, 0});
        for (std::uint8_t size = 0; size < 4; ++size) {
            qs::TunerButton b;
            b.label = tuner;
            b.present = true;
            b.cents = -12.0f;
            b.note = "G1";
            b.size = size;
            b.icon = size == 3 ? qk::icons::TuningFork : qk::NO_ICON;
            b.width = 140.0f;
            qs::tuner_hover_display(row, b);
        }
    });
}

void rows(Ui& ui, const qk::Theme& th) {
    // Labels are catalog keys, not display text; the loop looks each one up, so the rows follow
    // the active language.
    struct Row {
        qk::Icon icon;
        Color32 colour;
        qs::StaticKey label;
        bool enabled;
    };
    const Row list[] = {
        {qk::icons::Waveform, Color32::from_rgb(0x2d, 0xd4, 0xbf), "Chorus", true},
        {qk::icons::Clock, Color32::from_rgb(0x38, 0xbd, 0xf8), "Delay", true},
        {qk::icons::LevelBars, Color32::from_rgb(0xfa, 0xcc, 0x15), "Dynamic EQ", true},
        {qk::icons::Speaker, Color32::from_rgb(0xa8, 0x55, 0xf7), "Acoustic Room", false},
        {qk::icons::Shield, Color32::from_rgb(0xef, 0x44, 0x44), "Limiter", true},
    };
    ui.scope([&](Ui& column) {
        column.set_max_width(200.0f);
        column.set_item_spacing({0, 1});
        for (const Row& r : list) {
            // The last argument is filled only for a disabled row, so Acoustic Room alone carries
            // the explanation and the enabled rows pass nullopt.
            qs::icon_row(column, r.icon, r.colour, qs::studio_text(column.ctx(), r.label), r.enabled,
                         r.enabled ? std::nullopt : std::optional(qs::studio_text(column.ctx(), "Every bass effect is loaded in the chain")));
        }
    });
    ui.add_space(4.0f);
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({8, 0});
        // The grip senses hover only: it is here to be looked at, and its response is not used.
        auto [grip, r] = row.allocate_exact_size({12, 24}, Sense::hover());
        qs::paint_grip_dots(row.painter(), grip, th.text_muted);
        // One button description serves four calls, so their order matters: Power is drawn enabled
        // then disabled, the icon is swapped, and Trash is drawn disabled then enabled. The label
        // stays the same throughout.
        qk::HoverButton b;
        b.label = qs::studio_text(row.ctx(), "Bypass");
        b.icon = qk::icons::Power;
        qs::enabled_hover_button(row, true, b);
        qs::enabled_hover_button(row, false, b);
        b.icon = qk::icons::Trash;
        qs::enabled_hover_button(row, false, b);
        qs::enabled_hover_button(row, true, b);
    });
}

void draw(Ui& ui) {
    studio_gallery::themed_columns(
        ui,
        [](Ui& left, const qk::Theme& theme) {
            // themed_columns puts {24, 0} on the Ui that holds the columns; this column sets its
            // own spacing before anything is stacked in it.
            left.set_item_spacing({8, 5});
            switches(left, theme);
            left.add_space(6.0f);
            tuners(left);
        },
        rows);
}

// Constructing this object hands draw to the gallery, since nothing here calls it directly. Tests
// select the page by the name "widgets", so the two must stay in step.
const kit_gallery::PageRegistration page{{"widgets", 20, draw}};

}  // namespace

}  // namespace widgets_page
