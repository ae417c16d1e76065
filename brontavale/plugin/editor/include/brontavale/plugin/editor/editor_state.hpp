#pragma once
// The editor's content: the same views as the program, over the host's rack.
// The rack is never the editor's own: each frame draws the parameter store's
// snapshot, and every change goes back as host edits (begin, perform, end) or,
// for a change no parameter carries, as a whole-rack replacement followed by
// every parameter's new value. A/B slots, the current voice and the status
// caption live here, for as long as the editor is open.
#include "brontavale/plugin/edit_queue.hpp"
#include "brontavale/plugin/editor.hpp"
#include "brontavale/state/actions.hpp"
#include "brontavale/state/app_state.hpp"
#include "brontavale/state/file_jobs.hpp"
#include "brontavale/state/frame_passes.hpp"
#include "brontavale/state/rack_edit.hpp"
#include "brontavale/views/shell_view.hpp"
#include "bv_engine/storage_error.hpp"
#include "platform/dialogs.hpp"
#include "quorv_kit/language.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brontavale::plugin {

inline constexpr std::string_view HOSTED_CAPTION = "Hosted by your DAW";
inline constexpr std::string_view HOSTED_CAPTION_ZH = "由宿主托管";
inline constexpr std::string_view HOST_PROJECT_TITLE = "Host project";
inline constexpr std::string_view HOST_PROJECT_TITLE_ZH = "宿主工程";
inline constexpr std::string_view EXPORT_FALLBACK_NAME = "Custom Bass";

// The host facts in the toolkit's state store.
inline constexpr std::string_view HOST_DARK_KEY = "varnok-host-dark";
inline constexpr std::string_view HOST_LANGUAGE_KEY = "varnok-host-language";

void write_host_dark(const toolkit::Context& ctx, bool dark);
void write_host_language(const toolkit::Context& ctx, std::uint32_t language);
std::optional<bool> read_host_dark(const toolkit::Context& ctx);
std::optional<std::uint32_t> read_host_language(const toolkit::Context& ctx);

// --- Settings and host sync ---------------------------------------------------------

struct EditorSync {
    quorv_kit::Language last_host_language = quorv_kit::Language::None;
    std::optional<ThemeChoice> choice;  // none until the first frame
    bool language_set_up = false;
    std::optional<bool> last_host_dark;
};

// Comfortable, motion on, dark, amber: what an unreadable file gives.
ThemeChoice default_editor_theme();
// The appearance of the settings file in `data_dir`.
ThemeChoice read_stored_theme_choice(const std::filesystem::path& data_dir);
// The process-wide choice, read once when the host first asks for the factory.
void remember_stored_theme_choice(const std::filesystem::path& data_dir);
std::optional<ThemeChoice> stored_theme_choice();

void sync_host_language(EditorSync& sync, const toolkit::Context& ctx, std::string& caption);
void sync_host_dark(EditorSync& sync, const toolkit::Context& ctx, const std::filesystem::path& data_dir);
// Installs the choice and writes only the appearance into the settings file;
// a file that cannot be read is left as it is (the choice stays in the editor).
void store_theme_choice(EditorSync& sync, const toolkit::Context& ctx, ThemeChoice choice,
                        const std::filesystem::path& data_dir);

// --- Voice bank ---------------------------------------------------------------------

enum class BankJobKind : std::uint8_t { None, Import, Export };

struct EditorBank;
struct BankEnvironment;

// What a finished piece of the bank's file work does in the editor (the
// caption, the list, the current voice); an imported voice's rack to load.
using BankOutcome = std::function<std::optional<bv_engine::RackState>(EditorBank&, const BankEnvironment&, ViewState&,
                                                                      std::string& caption)>;
using BankFileJobs = FileJobs<BankOutcome>;

struct EditorBank {
    BankJobKind job = BankJobKind::None;
    std::optional<platform::DialogJob> dialog;  // polled once per frame, never waited on
    std::string export_name;
    bv_engine::RackState export_rack{};
    std::vector<std::string> voices;  // the user voices, in the bank's order
    std::string folder_text;
    std::optional<std::string> current_name;
    std::optional<bv_engine::BankKind> current_bank;  // none: no current voice
    // Saves, deletes, imports and exports, off the frame.
    std::unique_ptr<BankFileJobs> files;
};

// What the bank operations reach: the data folder and the dialog starter
// (tests put a fake in).
struct BankEnvironment {
    std::filesystem::path data_dir;
    std::expected<platform::DialogJob, std::string> (*start_dialog)(const platform::DialogSpec&) =
        platform::DialogJob::start;
    FileJobMode file_jobs = FileJobMode::Worker;
};

EditorBank new_editor_bank(const BankEnvironment& env);
void bank_refresh_list(EditorBank& bank, const BankEnvironment& env);
std::optional<bv_engine::RackState> bank_load_voice(EditorBank& bank, const BankEnvironment& env,
                                                    const bv_engine::StoredVoice& voice, std::string& caption);
// Queues the save; its caption and its effect on the bank come when it is done.
void bank_save_voice(EditorBank& bank, const BankEnvironment& env, std::string_view name,
                     const bv_engine::RackState& rack);
void bank_save_as(EditorBank& bank, const BankEnvironment& env, ViewState& ui, std::string_view name,
                  const bv_engine::RackState& rack, std::string& caption);
void bank_update_current(EditorBank& bank, const BankEnvironment& env, const bv_engine::RackState& rack);
// False when a dialog is already open (the request is ignored).
bool bank_start_import(EditorBank& bank, const BankEnvironment& env, std::string& caption);
bool bank_start_export(EditorBank& bank, const BankEnvironment& env, const bv_engine::RackState& rack,
                       std::string& caption);
// Once per frame: a dialog that answered queues its import or export.
void bank_io_actions(EditorBank& bank, const BankEnvironment& env, std::string& caption, bool& answered);
std::optional<bv_engine::RackState> bank_confirm_dialog(EditorBank& bank, const BankEnvironment& env,
                                                        ViewState& ui, const bv_engine::RackState& rack,
                                                        std::string& caption);
// Once per frame, and after the frame's actions: applies the file work that
// has finished, in order; the rack of the last import among it. Never waits.
std::optional<bv_engine::RackState> bank_finish_work(EditorBank& bank, const BankEnvironment& env, ViewState& ui,
                                                     std::string& caption);
// File work is queued or running, or waits to be applied.
bool bank_busy(const EditorBank& bank);

// --- Editor frame -------------------------------------------------------------------

enum class UiEditKind : std::uint8_t { Begin = 0, Perform = 1, End = 2 };

struct UiEdit {
    UiEditKind kind = UiEditKind::Perform;
    std::uint16_t id = 0;
    float value = 0.0f;
    friend bool operator==(const UiEdit&, const UiEdit&) = default;
};

struct GestureState {
    bool active = false;
    std::uint16_t id = 0;
};

std::vector<UiEdit> value_edits(GestureState& gesture, std::uint16_t id, float value);
std::vector<UiEdit> begin_gesture_edits(GestureState& gesture, std::uint16_t id);
// The host edits one action makes; none for an action no parameter carries.
std::vector<UiEdit> edits_for_action(GestureState& gesture, const UiAction& action);

// Draws the editor's whole window content through the shared views.
using EditorDrawer = ActionList (*)(const toolkit::Context& ctx, const ShellView& view, ViewState& state);
ActionList draw_editor_views(const toolkit::Context& ctx, const ShellView& view, ViewState& state);

class EditorState final : public EditorApp {
public:
    EditorState(std::shared_ptr<EditQueue> bridge, BankEnvironment env, EditorDrawer draw = draw_editor_views);

    void sync_before_frame(const toolkit::Context& ctx) override;
    void editor_frame_ui(const toolkit::Context& ctx) override;
    void end_open_gesture() override;
    bool needs_repaint() override;

    // The frame's actions without drawing: what a frame does after the views.
    void apply_actions(const toolkit::Context& ctx, const ControlsSnapshot& snapshot, const ActionList& actions);

    const std::string& caption() const noexcept { return caption_; }
    const ViewState& ui() const noexcept { return ui_; }
    ViewState& ui() noexcept { return ui_; }
    const EditorBank& bank() const noexcept { return bank_; }
    const EditorSync& sync() const noexcept { return sync_; }
    std::uint8_t active_slot() const noexcept { return active_slot_; }
    const GestureState& gesture() const noexcept { return gesture_; }
    const std::optional<StatusNotice>& notice() const noexcept { return notice_; }

private:
    void send(const std::vector<UiEdit>& edits);
    void notify_all_parameters(const bv_engine::RackState& rack);
    void apply_voice_rack(const bv_engine::RackState& rack);
    void replace_rack(const bv_engine::RackState& rack);
    struct Handling;
    void handle(const toolkit::Context& ctx, const ControlsSnapshot& snapshot, const UiAction& action);
    void report_rack_edit(const bv_engine::RackState& before, const bv_engine::RackState& after, const RackEdit& edit);
    void finish_bank_work(const toolkit::Context& ctx);
    // Whether the plug-in is processing: its engine published lately.
    bool engine_running();

    std::shared_ptr<EditQueue> bridge_;
    BankEnvironment env_;
    EditorDrawer draw_;
    ViewState ui_;
    PendingFrame pending_;
    std::optional<StatusNotice> notice_;
    std::optional<std::uint32_t> reported_lookahead_;
    EditorBank bank_;
    std::string caption_{HOSTED_CAPTION};
    std::optional<bv_engine::RackState> inactive_slot_;
    std::optional<ControlsSnapshot> last_snapshot_;
    EditorSync sync_;
    GestureState gesture_;
    std::uint8_t active_slot_ = 0;
    std::uint64_t seen_published_ = 0;
    std::chrono::steady_clock::time_point last_published_{};
    bool drawn_running_ = false;  // what the last frame showed
};

// The factory the plug-in installs: an editor over the user's data folder.
std::unique_ptr<EditorApp> new_editor_state(std::shared_ptr<EditQueue> bridge);

}  // namespace brontavale::plugin
