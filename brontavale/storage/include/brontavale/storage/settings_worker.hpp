#pragma once
// The settings worker: the thread "bronta-settings" that writes the settings
// file so the UI thread never waits on the disk. The UI thread only
// overwrites one newest-wins slot; the worker writes whatever is newest when
// it gets to it, so a burst of saves costs one write, and an older record
// never replaces a newer one. Closing (at exit) writes the newest record
// before the thread is joined.
#include "platform/thread.hpp"
#include "bv_engine/settings_records.hpp"
#include "bv_engine/storage_error.hpp"
#include "brontavale/storage/settings.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace brontavale::storage {

inline constexpr std::size_t SETTINGS_FAILURES_HELD = 8;

class SettingsWorker {
public:
    // The disk side: writes the `changed` fields of `record`, every field a
    // record sent since the last write touched (relative to the record sent
    // before it, or the one this worker started from).
    using Write = std::function<std::expected<void, bv_engine::StorageError>(const bv_engine::StoredSettings& record,
                                                                             SettingsFields changed)>;

    // A worker that writes nothing, for a run whose settings file is kept as
    // it was found.
    SettingsWorker();
    SettingsWorker(Write write, bv_engine::StoredSettings last_written);
    // Writes into the settings file of `data_dir`, the fields this run
    // changed only; nothing at all when `start` is not writable.
    static SettingsWorker for_data_dir(std::filesystem::path data_dir, const SettingsAtStart& start);

    SettingsWorker(SettingsWorker&& other) noexcept;
    SettingsWorker& operator=(SettingsWorker&& other) noexcept;
    ~SettingsWorker();  // close()

    // Puts a copy of `settings` in the slot, replacing one not yet written,
    // and starts the thread on first use. Never waits for a write. Gives the
    // system's text when the thread could not be started (the record stays
    // in the slot for the next attempt).
    std::optional<std::string> send(const bv_engine::StoredSettings& settings);

    // One text of a failed background write, oldest first; at most
    // SETTINGS_FAILURES_HELD are kept, later ones are dropped.
    std::optional<std::string> take_failure();

    // Writes the record in the slot, if any (on the calling thread when the
    // worker never started), and joins the thread. A later send starts a new
    // one.
    void close();

    bool running() const { return thread_.joinable(); }

private:
    struct Shared;
    static void run(Shared& shared);

    std::unique_ptr<Shared> shared_;
    platform::NamedThread thread_;
};

}  // namespace brontavale::storage
