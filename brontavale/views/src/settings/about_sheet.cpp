// The About sheet: what the program is, where its voices live, and how the
// program and the plug-in share the engine.
#include "brontavale/views/settings.hpp"
#include "bv_engine/acceptance.hpp"
#include "quorv_kit/about.hpp"
#include "quorv_kit/confirm.hpp"
#include "quorv_kit/dialog_texts.hpp"
#include "quorv_kit/info.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/widgets.hpp"

namespace brontavale {
namespace {

using quorv_kit::Catalog;
using quorv_kit::catalog_lookup;
using quorv_kit::DialogText;
using toolkit::Ui;

// Draws the About sheet and turns what the user does there into queued actions. While the sheet is
// open, about_sheet_view builds an AboutRecord of translated texts, then gives the kit one
// callback for the body and one for the footer. The kit answers with a single outcome byte, which
// act_on_about_outcome translates into entries on the action list. The sheet does not close itself
// or open the folder directly; both go through that list.
constexpr float SHEET_WIDTH = 424.0f;
constexpr float NOTE_SIZE = 11.5f;
constexpr quorv_kit::Icon FOLDER_ICON = 50;
// Compared with the byte that about_sheet returns, so both values have to agree with the kit's
// numbering.
constexpr std::uint8_t OUTCOME_CLOSED = 1;
constexpr std::uint8_t OUTCOME_FOLDER = 4;

// Common root for the ids used in the sheet. The "facts" and "footer" suffixes derive separate
// child ids from it.
toolkit::Id about_id() { return toolkit::Id::from_text("brontavale-about"); }

}  // namespace

AboutRecord about_record(const Catalog& studio, std::string_view voice_folder, bool embedded) {
    AboutRecord record;
    record.description = catalog_lookup(studio, "Split-band bass effects rack");
    const std::string count = std::to_string(bv_engine::MODULE_KIND_COUNT);
    const quorv_kit::NamedValue values[] = {{"count", count}};
    // The number goes in by name, so a translation can place {count} wherever its grammar needs
    // it.
    record.count_line = quorv_kit::format_catalog_text(catalog_lookup(studio, "{count} reorderable effects."), values);
    record.edition = catalog_lookup(studio, embedded ? "VST3 / AU" : "Standalone + VST3");
    record.folder_label = catalog_lookup(studio, "Preset folder");
    // An empty path leaves the optional unset, and about_body then draws no folder frame.
    if (!voice_folder.empty()) record.voice_folder = voice_folder;
    return record;
}

void act_on_about_outcome(std::uint8_t outcome, ActionList& actions) {
    // An outcome that matches neither constant, such as 0, queues nothing.
    if (outcome == OUTCOME_CLOSED) push_action(actions, UiAction::set_about_open(false));
    if (outcome == OUTCOME_FOLDER) push_action(actions, UiAction::of(UiActionKind::OpenVoiceFolder));
}

// Returns {copied, folder clicked} in that order. A null studio is allowed and only drops the
// closing note; the texts in the record are already translated.
std::pair<bool, bool> about_body(Ui& ui, const AboutRecord& record, const Catalog* studio) {
    const quorv_kit::Theme theme = quorv_kit::scoped_theme(ui);
    const quorv_kit::DialogTexts texts = quorv_kit::dialog_texts(ui.ctx());
    quorv_kit::AboutInfo info;
    info.product = PRODUCT_DISPLAY_NAME;
    info.version = bv_engine::PROGRAM_VERSION;
    info.description = record.description;
    info.note = record.count_line;
    info.copy_id = about_id();
    info.emblem = quorv_kit::icons::Waveform;
    const quorv_kit::AboutLabels labels{{texts[DialogText::Build], record.edition}, texts[DialogText::Platform]};
    const bool copied = quorv_kit::system_info_text(ui, theme, info, labels);
    ui.add_space(14.0f);
    // Stays false when there is no folder to show, so the folder outcome needs a visible frame.
    bool folder = false;
    if (record.voice_folder) {
        const quorv_kit::PathFact path{record.folder_label, *record.voice_folder, texts[DialogText::OpenFolder],
                                       FOLDER_ICON};
        folder = quorv_kit::inset_frame_show(ui, theme, {about_id().with("facts"), {}, path});
    }
    if (studio != nullptr) {
        ui.add_space(14.0f);
        quorv_kit::divider_rule(ui, theme);
        ui.add_space(12.0f);
        const std::string_view note = catalog_lookup(
            *studio,
            "The desktop app and plug-in use the same audio engine. The plug-in saves the rack in the host project. "
            "The desktop app keeps presets in its preset folder.");
        toolkit::label(ui, toolkit::RichText(std::string(note)).with_size(NOTE_SIZE).with_color(ui.visuals().weak_text()));
    }
    return {copied, folder};
}

void about_sheet_view(const toolkit::Context& ctx, bool about_open, std::string_view voice_folder, bool embedded,
                      ActionList& actions) {
    // A closed sheet costs no catalog or record work.
    if (!about_open) return;
    const Catalog studio = quorv_studio_kit::studio_catalog(ctx);
    const AboutRecord record = about_record(studio, voice_folder, embedded);
    const quorv_kit::AboutRequest request{about_id(), SHEET_WIDTH};
    // Both callbacks capture locals by reference, so the record and catalog must stay alive until
    // about_sheet returns.
    const std::uint8_t outcome = quorv_kit::about_sheet(
        request, ctx, [&](Ui& ui) { return about_body(ui, record, &studio); },
        [&](Ui& ui) -> std::uint8_t {
            const quorv_kit::Theme theme = quorv_kit::scoped_theme(ui);
            const quorv_kit::DialogTexts texts = quorv_kit::dialog_texts(ctx);
            // Starts at 0, the value for no choice, and is handed to the footer link call before
            // being returned.
            std::uint8_t choice = 0;
            quorv_kit::product_homepage_link(ui, {"brontavale"},
                                             {texts[DialogText::MakerNotice], texts[DialogText::Website],
                                              texts[DialogText::PrivacyPolicy], {}, {}},
                                             about_id().with("footer"), {theme.accent_strong, theme.text}, choice);
            return choice;
        });
    act_on_about_outcome(outcome, actions);
}

}  // namespace brontavale
