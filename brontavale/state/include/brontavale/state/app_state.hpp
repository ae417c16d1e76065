#pragma once
// The application as the dispatcher sees and changes it: the window's view
// state, the status notice, the settings record, the flags and the voice
// session. Threads, devices and files stay behind the
// services; this record is plain data on the user interface thread.
#include "brontavale/state/actions.hpp"
#include "brontavale/state/confirmation.hpp"
#include "brontavale/state/notice.hpp"
#include "brontavale/state/voice_session.hpp"
#include "bv_engine/catalog.hpp"
#include "bv_engine/settings_records.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace brontavale {

inline constexpr std::uint8_t DRAWER_COLLAPSED = 0;
inline constexpr std::uint8_t DRAWER_EXPANDED = 1;
inline constexpr std::uint8_t DRAWER_FOLLOWS_ENABLED = 2;

inline constexpr std::uint8_t ALL_CATEGORIES = 6;

// The body's side columns, in points; a restart brings both back.
inline constexpr float DEFAULT_SIDE_PANEL_WIDTH = 232.0f;
inline constexpr float DEFAULT_MASTER_COLUMN_WIDTH = 236.0f;

// The window's transient state, owned by the views between frames.
struct ViewState {
    std::string voice_name_draft;
    std::string voice_filter;
    std::uint8_t voice_category = ALL_CATEGORIES;
    PendingConfirmation pending_confirmation;
    std::array<std::uint8_t, bv_engine::MODULE_KIND_COUNT> module_drawers = filled_drawers();
    bool settings_open = false;
    bool save_sheet_open = false;
    bool tuner_open = false;
    bool focus_voice_name = false;  // the save sheet focuses its name field once
    bool about_open = false;
    std::uint8_t side_panel_tab = 0;
    std::uint8_t focused_module = NO_MODULE;
    // Set by InsertModule in the action pass; the rack page clears it once it
    // has drawn (and expanded) that card, or when the module is not in the chain.
    std::uint8_t reveal_module = NO_MODULE;
    // A rate the views use for the cards instead of the session's (a host's).
    std::optional<std::uint32_t> sample_rate;
    // Set while a side-panel text field has keyboard focus, so the window's
    // shortcuts leave its keys alone; the layout clears it every frame.
    bool text_field_focused = false;
    float side_panel_width = DEFAULT_SIDE_PANEL_WIDTH;
    float master_column_width = DEFAULT_MASTER_COLUMN_WIDTH;

    static constexpr std::array<std::uint8_t, bv_engine::MODULE_KIND_COUNT> filled_drawers() {
        std::array<std::uint8_t, bv_engine::MODULE_KIND_COUNT> drawers{};
        drawers.fill(DRAWER_FOLLOWS_ENABLED);
        return drawers;
    }
};

enum class FileDialogPurpose : std::uint8_t { ImportVoice, ExportVoice, ExportVst3Bundle };

// A file dialog that is open, with what its answer is for. An export keeps
// the voice as it was when the user asked.
struct PendingFileDialog {
    FileDialogPurpose purpose = FileDialogPurpose::ImportVoice;
    std::string voice_name;
    bv_engine::RackState rack{};
};

struct AppState {
    ViewState view;
    std::optional<StatusNotice> notice;
    bv_engine::StoredSettings settings;
    ThemeChoice theme_choice;
    bool bypass_all = false;
    bool close_confirmed = false;  // the window may close now
    bool quit_after_save = false;  // the next successful save closes the window
    VoiceSession voice_session;
    std::optional<PendingFileDialog> file_dialog;  // at most one at a time
};

}  // namespace brontavale
