#pragma once
// The settings window and its rows, and the About sheet.
//
// The rows are immediate-mode: each frame they show the requested settings
// and queue an action when the user picks something else; none writes state,
// except the language row, which sets the kit's language records itself (the
// toolkit persists the selection). The same rows run in the plug-in editor,
// where audio is the host's and the host may lock the language.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "appearance_core/theme_choice.hpp"
#include "brontavale/state/actions.hpp"
#include "brontavale/state/app_state.hpp"
#include "brontavale/views/shell_view.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/dialogs.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/select.hpp"
#include "toolkit/function_ref.hpp"
#include "toolkit/context.hpp"
#include "toolkit/ui.hpp"

namespace brontavale {

// --- Choice tables -------------------------------------------------------------------

inline constexpr std::array<std::uint32_t, 5> SAMPLE_RATE_CHOICES{44100, 48000, 88200, 96000, 192000};
inline constexpr std::array<std::uint32_t, 5> BUFFER_CHOICES{64, 128, 256, 512, 1024};
// The accent segments' order.
inline constexpr std::array<appearance_core::Accent, 4> ACCENT_CHOICES{
    appearance_core::Accent::Teal, appearance_core::Accent::Blue, appearance_core::Accent::Amber,
    appearance_core::Accent::Graphite};

// The segment a requested value selects: its place, else 48000's (rates) or
// 256's (buffers).
std::size_t sample_rate_choice(std::uint32_t hz);
std::size_t buffer_choice(std::uint32_t frames);
// The accent's segment; Teal's for anything not shown.
std::size_t accent_choice(appearance_core::Accent accent);
// The device select's option: 0 (the system default) when no device is
// requested or the name is not listed, else its place plus one.
std::size_t device_choice(std::span<const std::string> devices, const std::optional<std::string>& requested);

// --- Texts -----------------------------------------------------------------------------

// "5.3 ms at 48000 Hz." in the catalog's language: the buffer's delay at the
// requested rate (a rate of 0 counted as 1).
std::string buffer_description(const quorv_kit::Catalog& studio, std::uint32_t frames, std::uint32_t rate);
// "Set by the audio server: 1.3 ms at 48000 Hz.": the period a server runs.
std::string server_buffer_description(const quorv_kit::Catalog& studio, std::uint32_t frames, std::uint32_t rate);
// While a session runs: "Applying device settings…" until it was started
// with the requested settings, else "<device> · 48000 Hz · 256 frames (5.3 ms)"
// from the session's own figures. None without a session.
std::optional<std::string> audio_summary_text(const quorv_kit::Catalog& studio, const bv_engine::StoredAudio& requested,
                                              const AppliedAudio* session);

// --- Row layout --------------------------------------------------------------------------

// How a settings row `width` wide lays out: side by side from 440 (with a
// description) or 300 (without), else stacked; the label column's width.
struct SettingsRowLayout {
    bool side_by_side = true;
    float label_width = 120.0f;
    friend bool operator==(const SettingsRowLayout&, const SettingsRowLayout&) = default;
};
SettingsRowLayout settings_row_layout(float width, bool has_description);

// A row: the kit's label block, and the control beside it (right-aligned,
// up to 300 wide) or below it; `always_stack` for controls across the width.
void settings_row(toolkit::Ui& ui, std::string_view label, std::string_view description, bool always_stack,
                  toolkit::FunctionRef<void(toolkit::Ui&)> control);

// --- Rows ----------------------------------------------------------------------------------

// What the audio rows read each frame.
struct AudioRowsInput {
    const bv_engine::StoredAudio* requested = nullptr;
    std::span<const std::string> inputs;
    std::span<const std::string> outputs;
    const AppliedAudio* session = nullptr;  // none unless a session runs
    // The session's audio server sets the buffer size: the buffer row shows
    // the server's, while the choice stays the user's for other devices.
    bool server_period = false;
};

void input_device_row(toolkit::Ui& ui, const quorv_kit::Catalog& studio, const AudioRowsInput& audio,
                      ActionList& actions);
void output_device_row(toolkit::Ui& ui, const quorv_kit::Catalog& studio, const AudioRowsInput& audio,
                       ActionList& actions);
void sample_rate_row(toolkit::Ui& ui, const quorv_kit::Catalog& studio, const AudioRowsInput& audio,
                     ActionList& actions);
void latency_settings_row(toolkit::Ui& ui, const quorv_kit::Catalog& studio, const AudioRowsInput& audio,
                          ActionList& actions);
void audio_summary_line(toolkit::Ui& ui, const quorv_kit::Catalog& studio, const AudioRowsInput& audio);
// Theme and Accent; a pick queues SetTheme with density and reduced motion kept.
void appearance_settings_rows(toolkit::Ui& ui, const quorv_kit::Catalog& studio, ThemeChoice current,
                              ActionList& actions);
// The language select, or "Follows host app" while the host locks it.
void language_settings_row(toolkit::Ui& ui, const quorv_kit::Catalog& studio, bool host_locked);
// "Version 0.1.5" with "About this build": SetSettingsOpen(false), then SetAboutOpen(true).
void settings_row_version(toolkit::Ui& ui, const quorv_kit::Catalog& studio, ActionList& actions);
// The plug-in's only audio row: "Audio engine", "Host-managed".
void settings_row_host_audio(toolkit::Ui& ui, const quorv_kit::Catalog& studio);

// Ten select options, one per language in language order, each by its own name.
std::array<quorv_kit::SelectOption, quorv_kit::LANGUAGE_COUNT> language_options();

// --- Sections, page and window -----------------------------------------------------------------

struct SettingsPageInput {
    AudioRowsInput audio;
    ThemeChoice theme;
    bool plugin = false;       // audio is the host's
    bool host_locked = false;  // the host sets the language
};
SettingsPageInput settings_page_input(const toolkit::Context& ctx, const ShellView& view);

// One card look for all three sections.
void settings_section_audio(toolkit::Ui& ui, const quorv_kit::Catalog& studio, const SettingsPageInput& in,
                            ActionList& actions);
void settings_section_appearance(toolkit::Ui& ui, const quorv_kit::Catalog& studio, const SettingsPageInput& in,
                                 ActionList& actions);
void settings_section_about(toolkit::Ui& ui, const quorv_kit::Catalog& studio, ActionList& actions);

// The three captioned sections, Audio, Appearance and About.
void settings_page(toolkit::Ui& ui, const SettingsPageInput& in, ActionList& actions);
// The kit's modal with the page while the settings are open; closing it
// queues SetSettingsOpen(false).
void settings_window(const toolkit::Context& ctx, const ShellView& view, const ViewState& state, ActionList& actions);

// --- About sheet -------------------------------------------------------------------------------------

inline constexpr std::string_view PRODUCT_DISPLAY_NAME = "Brontavale";

// The sheet's texts in the catalog's language.
struct AboutRecord {
    std::string_view description;
    std::string count_line;  // "16 reorderable effects."
    std::string_view edition;
    std::string_view folder_label;
    std::optional<std::string_view> voice_folder;  // none when not known: no folder row
};
AboutRecord about_record(const quorv_kit::Catalog& studio, std::string_view voice_folder, bool embedded);

// What the sheet's outcome queues: 1 SetAboutOpen(false), 4 OpenVoiceFolder.
void act_on_about_outcome(std::uint8_t outcome, ActionList& actions);
// The sheet's body: the system block, the folder row, and with a catalog the
// engine note. Gives back (copied, folder opened).
std::pair<bool, bool> about_body(toolkit::Ui& ui, const AboutRecord& record, const quorv_kit::Catalog* studio);
// While `about_open`: the kit's About sheet, 424 wide, and its outcome acted on.
void about_sheet_view(const toolkit::Context& ctx, bool about_open, std::string_view voice_folder, bool embedded,
                      ActionList& actions);

}  // namespace brontavale
