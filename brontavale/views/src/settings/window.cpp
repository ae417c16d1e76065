// The settings window: the kit's modal around the page of three captioned
// section cards.
#include "brontavale/views/app_modals.hpp"
#include "brontavale/views/records.hpp"
#include "brontavale/views/settings.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/rows.hpp"
#include "quorv_kit/scopes.hpp"
#include "quorv_kit/text_fit.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/containers.hpp"

namespace brontavale {
namespace {

using quorv_kit::Catalog;
using quorv_kit::catalog_lookup;
using toolkit::Ui;

// Builds the settings window from the shell's state. While the window is open, settings_window
// copies what the page needs into a SettingsPageInput and lets the kit's modal call settings_page,
// which draws a caption and a card for audio, appearance and about. The row functions inside the
// cards push their edits to the same action list that receives the close request. The plugin flag
// replaces the audio controls with a note about the host.
constexpr float ROW_SPACING = 8.0f;
constexpr float SECTION_GAP = 6.0f;
constexpr quorv_kit::Icon AUDIO_ICON = quorv_kit::icons::VolumeHigh;
constexpr quorv_kit::Icon APPEARANCE_ICON = quorv_kit::icons::Palette;
constexpr quorv_kit::Icon ABOUT_ICON = quorv_kit::icons::Info;

// Draws one rounded card and calls rows once inside it, with the spacing already set for stacked
// rows.
template <class F>
void section_card(Ui& ui, F&& rows) {
    const quorv_kit::Theme theme = quorv_kit::scoped_theme(ui);
    toolkit::Frame card;
    card.corner_radius = toolkit::CornerRadius::same(10);
    card.inner_margin = {14.0f, 14.0f, 11.0f, 11.0f};
    card.stroke = {1.0f, theme.border.gamma_multiply(theme.dark ? 0.8f : 0.92f)};
    // The dark theme blends the surface with the background for the card, while the light theme
    // uses the surface as it is.
    card.fill = theme.dark ? quorv_kit::mix_color(theme.surface, theme.background, 0.28f) : theme.surface;
    // Measured on the outer ui before the frame opens. The 28 is the left and right margin of 14
    // each, so 428 leaves 400, and the max stops the result from going below zero.
    const float inner_width = std::max(ui.available_width() - 28.0f, 0.0f);
    card.show(ui, [&](Ui& inner) {
        inner.set_width(inner_width);
        inner.set_item_spacing({inner.item_spacing().x, ROW_SPACING});
        rows(inner);
    });
}

void caption(Ui& ui, std::string_view title, quorv_kit::Icon icon) {
    quorv_kit::CaptionRow row;
    row.title = title;
    row.icon = icon;
    quorv_kit::caption_row(ui, row);
}

}  // namespace

// Collects the page's input from the view. Some members point into the view's data, so the result
// should not be kept longer than that data.
SettingsPageInput settings_page_input(const toolkit::Context& ctx, const ShellView& view) {
    SettingsPageInput in;
    // Static because the result may hold its address after this function has returned.
    static const bv_engine::StoredAudio defaults{};
    // requested is therefore never null, which the audio rows rely on when they dereference it.
    in.audio.requested = view.audio_draft != nullptr ? view.audio_draft : &defaults;
    in.audio.inputs = view.input_devices;
    in.audio.outputs = view.output_devices;
    // A session counts only while audio is running; otherwise the rows see none and the summary is
    // left out.
    in.audio.session = view.audio_running ? view.running_session : nullptr;
    // The server's period is meaningful only together with a session, whose frames the buffer row
    // then shows.
    in.audio.server_period = in.audio.session != nullptr && view.server_period;
    in.theme = view.theme_choice;
    in.plugin = view.embedded;
    // The lock is read only when embedded, so the standalone program never shows a locked
    // language.
    in.host_locked = view.embedded && read_host_language_locked(ctx);
    return in;
}

void settings_section_audio(Ui& ui, const Catalog& studio, const SettingsPageInput& in, ActionList& actions) {
    section_card(ui, [&](Ui& rows) {
        if (in.plugin) {
            settings_row_host_audio(rows, studio);
            // Leaves only the callback; the card around it is still finished normally.
            return;
        }
        input_device_row(rows, studio, in.audio, actions);
        quorv_kit::horizontal_separator(rows);
        output_device_row(rows, studio, in.audio, actions);
        quorv_kit::horizontal_separator(rows);
        sample_rate_row(rows, studio, in.audio, actions);
        quorv_kit::horizontal_separator(rows);
        latency_settings_row(rows, studio, in.audio, actions);
        // No separator comes before the summary, because it may draw nothing and would leave a
        // stray line.
        audio_summary_line(rows, studio, in.audio);
    });
}

void settings_section_appearance(Ui& ui, const Catalog& studio, const SettingsPageInput& in, ActionList& actions) {
    section_card(ui, [&](Ui& rows) {
        appearance_settings_rows(rows, studio, in.theme, actions);
        quorv_kit::horizontal_separator(rows);
        // Takes no action list, since the language row sets the language on the context itself.
        language_settings_row(rows, studio, in.host_locked);
    });
}

void settings_section_about(Ui& ui, const Catalog& studio, ActionList& actions) {
    section_card(ui, [&](Ui& rows) { settings_row_version(rows, studio, actions); });
}

void settings_page(Ui& ui, const SettingsPageInput& in, ActionList& actions) {
    // Looked up once for the page; the language row may change the active
    // language, and the next frame draws in it.
    const Catalog studio = quorv_studio_kit::studio_catalog(ui.ctx());
    ui.set_item_spacing({ui.item_spacing().x, ROW_SPACING});
    // Claims the full width first, so the cards measure their room from the whole page.
    ui.set_width(ui.available_width());
    caption(ui, catalog_lookup(studio, "Audio"), AUDIO_ICON);
    settings_section_audio(ui, studio, in, actions);
    ui.add_space(SECTION_GAP);
    caption(ui, quorv_kit::kit_catalog_lookup(studio.active, "appearance.label"), APPEARANCE_ICON);
    settings_section_appearance(ui, studio, in, actions);
    ui.add_space(SECTION_GAP);
    caption(ui, catalog_lookup(studio, "About"), ABOUT_ICON);
    settings_section_about(ui, studio, actions);
}

void settings_window(const toolkit::Context& ctx, const ShellView& view, const ViewState& state, ActionList& actions) {
    if (!state.settings_open) return;
    // Taken once before the modal runs, so the three sections draw from the same input.
    const SettingsPageInput in = settings_page_input(ctx, view);
    const auto content = [&](Ui& ui) { settings_page(ui, in, actions); };
    quorv_kit::ModalOptions options = settings_modal_options(ctx, !in.plugin);
    // Declared outside the if, so a marked subtitle stays alive until show_modal has returned.
    std::string marked_subtitle;  // used only by CJK texts
    if (options.subtitle) options.subtitle = quorv_kit::mark_word_breaks_in(*options.subtitle, marked_subtitle);
    // Closing only queues the request; state.settings_open is not changed here.
    if (quorv_kit::show_modal(options, ctx, content).closed) {
        push_action(actions, UiAction::set_settings_open(false));
    }
}

}  // namespace brontavale
