/*
 * Starts the desktop's opener on the voice folder and reports failure in two ways. A program that
 * cannot start is an error returned at once; one that starts and then exits with a non-zero code
 * leaves a text in a shared slot, which take_opener_failure collects later. The slot's mutex
 * guards both sides.
 */
#include "brontavale/storage/folder_opener.hpp"

#include "brontavale/storage/file_io.hpp"
#include "brontavale/storage/voice_bank.hpp"
#include "platform/process.hpp"

#include <mutex>
#include <utility>

namespace brontavale::storage {
namespace {

struct FailureSlot {
    std::mutex mutex;
    std::optional<std::string> text;
};

// Never destroyed: a waiter still running at exit may write into it.
FailureSlot& failure_slot() {
    static FailureSlot* const slot = new FailureSlot;
    return *slot;
}

}  // namespace

std::expected<void, bv_engine::StorageError> open_voice_folder(const std::filesystem::path& data_dir) {
    const std::filesystem::path folder = bank_dir(data_dir);
    if (auto made = ensure_dir(folder); !made) return made;
    const std::string shown = folder.string();
    // The callback owns a copy of the path text, since it can run after this function has
    // returned.
    const auto on_end = [shown](const platform::ProgramEnd& end) {
        if (!end.exited || end.exit_code == 0) return;
        std::string text = "Could not open " + shown + ": " + std::string(FOLDER_OPENER) + " exited with " +
                           std::to_string(end.exit_code);
        FailureSlot& slot = failure_slot();
        const std::lock_guard lock(slot.mutex);
        // One text is held: a newer failure replaces an older one not yet taken.
        slot.text = std::move(text);
    };
    auto started = platform::start_program({std::string(FOLDER_OPENER), platform::file_uri(folder)}, "folder-opener", on_end);
    if (!started) {
        return std::unexpected(bv_engine::StorageError::io(
            "open", shown, "the desktop could not start `" + std::string(FOLDER_OPENER) + "`: " + started.error().text()));
    }
    return {};
}

std::optional<std::string> take_opener_failure() {
    FailureSlot& slot = failure_slot();
    const std::lock_guard lock(slot.mutex);
    // The exchange empties the slot, so a failure is handed out once.
    return std::exchange(slot.text, std::nullopt);
}

}  // namespace brontavale::storage
