// Page "select": closed select fields (prompt, a chosen option with its
// icon, a description, every size, disabled) on the light and the dark
// theme, and on the first frame the popup of the first one opened with a
// query, so its search box, filtered rows, check mark and a disabled row show.
#include <array>
#include <optional>
#include <string>

#include "input_pages.hpp"
#include "kit_gallery.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/select.hpp"
#include "toolkit/popup.hpp"

namespace select_page {

using namespace toolkit;
namespace qk = quorv_kit;

namespace {

constexpr float COLUMN_WIDTH = 540.0f;
constexpr std::uint64_t OPEN_SALT = 1;

const std::array<qk::SelectOption, 8> DEVICES{
    qk::SelectOption{"2 in · 2 out · 48 kHz", "USB Audio Interface", qk::icons::Cable},
    qk::SelectOption{std::nullopt, "Built-in Microphone", qk::icons::Microphone},
    qk::SelectOption{"Rear panel", "Line In", qk::icons::Waveform},
    qk::SelectOption{"Needs a display", "HDMI Audio In", qk::icons::Monitor, false},
    qk::SelectOption{std::nullopt, "Bluetooth Headset", qk::icons::Headphones},
    qk::SelectOption{std::nullopt, "Monitor Speakers (Studio Interface Channels 3 and 4)", qk::icons::Speaker},
    qk::SelectOption{std::nullopt, "Loopback"},
    qk::SelectOption{std::nullopt, "System Default"},
};

struct Values {
    std::string query;
    std::optional<std::size_t> open_choice = 0;
    std::optional<std::size_t> prompt;
    std::size_t described = 2;
    std::size_t sized[3] = {1, 4, 7};
    std::size_t disabled = 6;
    bool opened = false;
};
std::array<Values, 2> values;

void column(Ui& ui, const qk::Theme& theme, Values& v, bool with_popup) {
    input_pages::theme_column(ui, theme, COLUMN_WIDTH, [&](Ui& inner, const qk::Theme& th) {
        inner.set_item_spacing({10.0f, 10.0f});
        qk::Language language = qk::active_language(inner.ctx());
        if (language == qk::Language::None) language = qk::Language::English;
        qk::Select searchable;
        searchable.id_salt = OPEN_SALT;
        searchable.width = 260.0f;
        searchable.query = &v.query;
        searchable.search_placeholder = qk::kit_catalog_lookup(language, "search.placeholder");
        input_pages::heading(inner, th, "Searchable, with icons and descriptions");
        if (with_popup && !v.opened) {
            // Open on the very first frame, already filtered.
            v.opened = true;
            v.query = "in";
            toolkit::open_popup(inner.ctx(), inner.id().with_index(OPEN_SALT).with("popup"));
        }
        qk::select_widget(inner, searchable, v.open_choice, DEVICES);
        // The popup hangs below the first field; keep its room free.
        if (with_popup) inner.add_space(250.0f);
        input_pages::heading(inner, th, "Prompt, described option, sizes, disabled");
        inner.horizontal_wrapped([&](Ui& row) {
            row.set_item_spacing({10.0f, 10.0f});
            qk::Select plain;
            plain.id_salt = 2;
            plain.icon = qk::icons::Settings;
            qk::select_widget(row, plain, v.prompt, DEVICES);
            plain.id_salt = 3;
            plain.width = 240.0f;
            qk::select_field(row, plain, v.described, DEVICES);
        });
        inner.horizontal_wrapped([&](Ui& row) {
            row.set_item_spacing({10.0f, 10.0f});
            const qk::ControlSize sizes[] = {qk::ControlSize::Small, qk::ControlSize::Medium, qk::ControlSize::Large};
            for (int i = 0; i < 3; ++i) {
                qk::Select sized;
                sized.id_salt = std::uint64_t(10 + i);
                sized.size = sizes[i];
                sized.width = 160.0f;
                qk::select_field(row, sized, v.sized[i], DEVICES);
            }
        });
        inner.add_enabled_ui(false, [&](Ui& off) {
            qk::Select disabled;
            disabled.id_salt = 20;
            qk::select_field(off, disabled, v.disabled, DEVICES);
        });
    });
}

void page(Ui& ui) {
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({12.0f, 0.0f});
        row.vertical([&](Ui& col) { column(col, qk::light_theme(), values[0], true); });
        row.vertical([&](Ui& col) { column(col, qk::dark_theme(), values[1], false); });
    });
}

const kit_gallery::PageRegistration registration{{"select", 61, page}};

}  // namespace

}  // namespace select_page
