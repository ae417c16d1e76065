// Page "inputs": toggle switches (off, on, labelled, every size, tooltip
// only, disabled), segmented controls (icons, a disabled segment, sizes,
// stretched, disabled) and progress bars at several fractions, tones and
// heights, busy, with texts from the kit catalog in the active language; the
// light theme on the left, the dark one on the right.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "input_pages.hpp"
#include "kit_gallery.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/fields.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/progress.hpp"
#include "quorv_kit/segmented.hpp"
#include "quorv_kit/toggle.hpp"

namespace inputs_page {

using namespace toolkit;
namespace qk = quorv_kit;

namespace {

// Draws the same three groups of controls twice, once per theme, with page giving each column its
// own element of values. column wraps the groups in a themed panel, and toggles and segments work
// on that column's Values, so a change in one column leaves the other alone. Kit texts come from
// the catalog through text, while size and state names come from SAMPLES. Progress bars hold no
// state and are rebuilt from a fixed table each frame.
constexpr float COLUMN_WIDTH = 540.0f;

// The size and state names in each interface language, in the languages' order.
struct Samples {
    std::string_view small, medium, large, off, on;
};
// Rows are found by language position, so their order must follow the language enum. The array
// length comes from LANGUAGE_COUNT: a surplus row fails to compile, but a missing one compiles and
// leaves empty names.
constexpr std::array<Samples, qk::LANGUAGE_COUNT> SAMPLES{{
    {"Small", "Medium", "Large", "Off", "On"},
    {"小", "中", "大", "关", "开"},
    {"小", "中", "大", "關", "開"},
    {"小", "中", "大", "オフ", "オン"},
    {"작게", "보통", "크게", "끔", "켬"},
    {"Klein", "Mittel", "Groß", "Aus", "Ein"},
    {"Petit", "Moyen", "Grand", "Désactivé", "Activé"},
    {"Pequeño", "Mediano", "Grande", "Apagado", "Encendido"},
    {"Pequeno", "Médio", "Grande", "Desligado", "Ligado"},
    {"Малый", "Средний", "Большой", "Выкл.", "Вкл."},
}};

// Each theme's column keeps its own values from frame to frame.
struct Values {
    // Used by position in toggles: 0 to 4 fill the first row, 5 to 7 are the small, medium and
    // large switches, and 8 is the disabled one that is off.
    std::array<bool, 9> toggles{false, true, true, false, true, false, true, true, false};
    std::size_t appearance = 1;
    std::size_t density = 0;
    // One choice per control size. The medium control starts on 1, the disabled pause segment, so
    // a segment that is both chosen and disabled is on show.
    std::size_t sized[3] = {0, 1, 2};
    std::size_t stretched = 2;
    std::size_t disabled = 0;
};
// Index 0 belongs to the light column and 1 to the dark one. It lives at namespace scope because
// the page function runs anew each frame and would lose local values.
std::array<Values, 2> values;

// Builds the settings for one segmented control. Each call within a column passes a different salt
// (1, 2, 10 to 12, 20, 21), which keeps controls over the same segments apart.
qk::SegmentedControl control(std::uint64_t salt, qk::ControlSize size = qk::ControlSize::Auto,
                            std::optional<float> width = std::nullopt) {
    qk::SegmentedControl c;
    c.id_salt = salt;
    c.size = size;
    c.width = width;
    return c;
}

std::string_view text(const Ui& ui, std::string_view key) {
    // With no active language the lookup falls back to English, so it is never asked for
    // Language::None.
    qk::Language language = qk::active_language(ui.ctx());
    return qk::kit_catalog_lookup(language == qk::Language::None ? qk::Language::English : language, key);
}

void toggles(Ui& ui, Values& v) {
    ui.horizontal_wrapped([&](Ui& row) {
        row.set_item_spacing({14.0f, 8.0f});
        qk::toggle_switch(row, {"", v.toggles[0]});
        qk::toggle_switch(row, {"", v.toggles[1]});
        qk::toggle_switch(row, {text(ui, "roll.snap"), v.toggles[2]});
        qk::toggle_switch(row, {text(ui, "roll.show_beats"), v.toggles[3]});
        qk::toggle_switch(row, {text(ui, "roll.show_velocity"), v.toggles[4], qk::ControlSize::Auto, false});
    });
    // The height of a large field serves both the outer row and the nested disabled row, so
    // switches of different sizes are centred within the same height.
    const float tallest = qk::field_size_metrics(qk::scoped_theme(ui), qk::ControlSize::Large).height;
    const Samples& t = kit_gallery::in_language(ui.ctx(), SAMPLES);
    kit_gallery::centred_row(ui, tallest, [&](Ui& row) {
        row.set_item_spacing({14.0f, 8.0f});
        qk::toggle_switch(row, {t.small, v.toggles[5], qk::ControlSize::Small});
        qk::toggle_switch(row, {t.medium, v.toggles[6], qk::ControlSize::Medium});
        qk::toggle_switch(row, {t.large, v.toggles[7], qk::ControlSize::Large});
        row.add_enabled_ui(false, [&](Ui& off) {
            kit_gallery::centred_row(off, tallest, [&](Ui& r) {
                qk::toggle_switch(r, {t.off, v.toggles[8]});
                // A fresh local set to true on each frame, so this disabled switch needs no slot
                // in Values.
                bool on = true;
                qk::toggle_switch(r, {t.on, on});
            });
        });
    });
}

void segments(Ui& ui, Values& v) {
    const std::array appearance{qk::Segment{text(ui, "appearance.light"), qk::icons::Sun},
                                qk::Segment{text(ui, "appearance.dark"), qk::icons::Moon},
                                qk::Segment{text(ui, "appearance.system"), qk::icons::Monitor}};
    const std::array density{qk::Segment{text(ui, "density.compact")}, qk::Segment{text(ui, "density.comfortable")}};
    // The middle segment is the disabled one. This array feeds all three sizes, so each of them
    // shows it.
    const std::array transport{qk::Segment{text(ui, "transport.play")}, qk::Segment{text(ui, "transport.pause"), qk::NO_ICON, false},
                               qk::Segment{text(ui, "transport.stop")}};
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({12.0f, 0.0f});
        qk::segmented_control(row, control(1), v.appearance, appearance);
        qk::segmented_control(row, control(2), v.density, density);
    });
    const qk::ControlSize sizes[] = {qk::ControlSize::Small, qk::ControlSize::Medium, qk::ControlSize::Large};
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({12.0f, 0.0f});
        // Stops before the large size, which goes on the next line with salt 12, following 10 and
        // 11 here.
        for (int i = 0; i < 2; ++i) qk::segmented_control(row, control(std::uint64_t(10 + i), sizes[i]), v.sized[i], transport);
    });
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({12.0f, 0.0f});
        qk::segmented_control(row, control(12, sizes[2]), v.sized[2], transport);
        row.add_enabled_ui(false, [&](Ui& off) { qk::segmented_control(off, control(21), v.disabled, density); });
    });
    // Takes the full width left in the column and reuses the appearance segments, but with its own
    // salt and value, so choosing here does not move the first control.
    qk::segmented_control(ui, control(20, qk::ControlSize::Auto, ui.available_width()), v.stretched, appearance);
}

void progress(Ui& ui) {
    struct Bar {
        float fraction;
        qk::Tone tone;
        float height;
        const char* key;  // catalog key of the label, or none
        bool busy = false;
    };
    // Covers the edges as well as ordinary values: empty, a sliver at 0.003, exactly full, and
    // 1.5, which is passed on unclamped to show how the bar treats a fraction above one. The last
    // entry pairs fraction 0 with the busy flag.
    const Bar bars[] = {
        {0.0f, qk::Tone::Info, 6.0f, "edit.finishing"},
        {0.003f, qk::Tone::Info, 6.0f, nullptr},
        {0.25f, qk::Tone::Info, 8.0f, "transport.starting"},
        {0.6f, qk::Tone::Success, 6.0f, "action.save"},
        {0.82f, qk::Tone::Warning, 4.0f, nullptr},
        {1.0f, qk::Tone::Danger, 10.0f, "action.apply"},
        {1.5f, qk::Tone::Neutral, 6.0f, "action.retry"},
        {0.0f, qk::Tone::Info, 6.0f, "transport.starting", true},
    };
    std::uint64_t salt = 100;
    for (const Bar& b : bars) {
        qk::ProgressBar bar;
        // A null key leaves the label at its default, which gives the bars without text.
        if (b.key) bar.label = text(ui, b.key);
        // Salts follow table position, 100 to 107 for the eight bars, so inserting an entry shifts
        // the salt of each one after it.
        bar.id_salt = salt++;
        bar.fraction = b.fraction;
        bar.height = b.height;
        bar.tone = b.tone;
        bar.busy = b.busy;
        qk::progress_bar(ui, bar);
        ui.add_space(2.0f);
    }
}

void column(Ui& ui, const qk::Theme& theme, Values& v) {
    // The groups are drawn with th, the palette handed back by theme_column, because it carries
    // the installed theme's reduced-motion setting; theme does not.
    input_pages::theme_column(ui, theme, COLUMN_WIDTH, [&](Ui& inner, const qk::Theme& th) {
        inner.set_item_spacing({8.0f, 8.0f});
        input_pages::heading(inner, th, "Toggle switches");
        toggles(inner, v);
        input_pages::heading(inner, th, "Segmented controls");
        segments(inner, v);
        input_pages::heading(inner, th, "Progress bars");
        progress(inner);
    });
}

void page(Ui& ui) {
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({12.0f, 0.0f});
        row.vertical([&](Ui& col) { column(col, qk::light_theme(), values[0]); });
        row.vertical([&](Ui& col) { column(col, qk::dark_theme(), values[1]); });
    });
}

const kit_gallery::PageRegistration registration{{"inputs", 60, page}};

}  // namespace

}  // namespace inputs_page
