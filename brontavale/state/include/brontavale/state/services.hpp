#pragma once
// What the dispatcher reaches outside the application record: the clock,
// the voice bank, the settings worker, the audio side, the file dialogs and
// the plug-in bundle export, and the queue that runs file work off the
// frame. Each is a small interface the program fills with the real thing and
// the tests with fakes. Every call runs on the user interface thread, except
// the voice store's saves, deletes, imports and exports and the bundle
// export: they run on the file-work queue's worker and touch only the disk.
#include "brontavale/state/file_jobs.hpp"
#include "brontavale/state/history.hpp"
#include "bv_engine/presets.hpp"
#include "bv_engine/rack.hpp"
#include "bv_engine/settings_records.hpp"
#include "bv_engine/storage_error.hpp"
#include "brontavale/storage/vst3_export.hpp"
#include "brontavale/storage/voice_bank.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brontavale {

struct AppState;

class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    virtual Instant now() = 0;
};

// std::chrono::steady_clock.
class SteadyClock final : public MonotonicClock {
public:
    Instant now() override { return std::chrono::steady_clock::now(); }
};

struct ResolvedVoice {
    bv_engine::RackState rack;
    std::string name;
};

using ImportedVoice = brontavale::storage::ImportedVoice;

// The user voice bank and the factory voices.
class VoiceStore {
public:
    virtual ~VoiceStore() = default;

    // The bank's voice names in listing order; empty when it cannot be listed.
    virtual std::vector<std::string> list_bank() = 0;

    // Saves the rack as a user voice, under the cleaned name or the spelling
    // of a bank voice equal to it in any case; gives the name saved under.
    virtual std::expected<std::string, bv_engine::StorageError> bank_save(std::string_view name,
                                                                          const bv_engine::RackState& rack) = 0;

    // The bank voice whose file is the name's file in any case, if any.
    virtual std::optional<std::string> find_existing_voice(std::string_view name) = 0;

    // The voice's rack and name; else the whole error notice: "No factory
    // voice named {}", "The file for {} is no longer in the folder" or
    // "Could not open {}: {}".
    virtual std::expected<ResolvedVoice, std::string> resolve_voice(std::string_view name,
                                                                    bv_engine::BankKind bank) = 0;

    // Removes the user voice of exactly that name: true when removed, false
    // when the bank holds none of that name.
    virtual std::expected<bool, bv_engine::StorageError> delete_voice(std::string_view name) = 0;

    // Reads a chosen voice file and saves it into the bank under its
    // document's name (or its file name); an equal name is replaced.
    virtual std::expected<ImportedVoice, bv_engine::StorageError> import_voice_file(
        const std::filesystem::path& path) = 0;

    // Writes the rack to the path as a voice document named by the voice
    // name trimmed, or the deliverable's own name when that is empty.
    virtual std::expected<void, bv_engine::StorageError> export_voice_file(const std::filesystem::path& path,
                                                                           std::string_view voice_name,
                                                                           const bv_engine::RackState& rack) = 0;

    // Creates the bank folder and opens it in the file manager.
    virtual std::expected<void, bv_engine::StorageError> open_voice_folder() = 0;
};

// The settings worker: queues a copy for writing off this thread; a text
// when it could not be queued.
class SettingsSink {
public:
    virtual ~SettingsSink() = default;
    virtual std::optional<std::string> request_settings_save(const bv_engine::StoredSettings& settings) = 0;
};

// The audio side: the running session when there is one, the shared engine
// flags, the audio-settings worker and the device-list query.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    // A complete copy of the rack for the running session; nothing without one.
    virtual void publish_rack(const bv_engine::RackState& rack) = 0;
    // The engine's bypass flag, the application's and the running session's.
    virtual void set_bypass(bool on) = 0;
    // A session runs or an audio-settings apply is pending.
    virtual bool audio_active() = 0;
    // Flips the shared demo-riff flag.
    virtual void toggle_demo_riff() = 0;
    virtual void select_demo_riff(std::uint8_t index) = 0;
    // The audio settings being edited; the audio side owns them, since a
    // failed or finished apply puts them back to what really runs.
    virtual bv_engine::StoredAudio& audio_draft() = 0;
    // Starts applying the draft; it may set the notice and put the draft
    // back when no worker can start.
    virtual void start_audio_apply(AppState& app) = 0;
    // Starts listing the devices unless a listing is pending.
    virtual void start_device_query() = 0;
};

enum class FileDialogKind : std::uint8_t { OpenFile, SaveFile, PickFolder };

// Where a dialog opens: the documents folder (else the home folder), or for
// the plug-in export the per-user VST3 folder when there is one.
enum class FileDialogStart : std::uint8_t { Documents, Vst3Folder };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::OpenFile;
    std::string title;
    std::string filter_name;       // empty for a folder
    std::string filter_extension;  // without the dot
    std::string suggested_name;    // a save dialog's file name
    FileDialogStart start = FileDialogStart::Documents;
    bool operator==(const FileDialogRequest&) const = default;
};

// The voice file dialogs of the program and the plug-in editor; an export
// suggests the cleaned voice name as the file name.
FileDialogRequest voice_import_request();
FileDialogRequest voice_export_request(std::string_view voice_name);

// The platform's file dialogs, run without blocking the frame loop: the
// loop hands the answer to finish_file_dialog once the user has chosen.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Starts the dialog; a text when none can be shown.
    virtual std::expected<void, std::string> open_file_dialog(const FileDialogRequest& request) = 0;
};

// Copies the packaged plug-in bundle into a chosen folder; gives the bundle's
// path.
class BundleExporter {
public:
    virtual ~BundleExporter() = default;
    virtual std::expected<std::string, brontavale::storage::Vst3ExportError> export_vst3_bundle(
        std::string_view product_id, std::string_view bundle_name, const std::filesystem::path& folder) = 0;
};

struct AppServices;

// What a finished piece of file work does on the user interface thread:
// the notice, the voice list, the session.
using FileOutcome = std::function<void(AppState&, AppServices&)>;
using AppFileJobs = FileJobs<FileOutcome>;

struct AppServices {
    MonotonicClock& clock;
    VoiceStore& voices;
    SettingsSink& settings;
    AudioSink& audio;
    FileDialogs& dialogs;
    BundleExporter& bundle;
    AppFileJobs& files;
};

}  // namespace brontavale
