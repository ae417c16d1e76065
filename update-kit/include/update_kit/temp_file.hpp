#pragma once
// The updater's temporaries: ".tmp" and 6 random characters in the folder of
// the file they will replace, written through the platform's atomic writer
// (created exclusively, streamed, flushed and renamed over the target). One
// that is not persisted is removed when it goes out of scope, so no failure
// leaves one behind. Error texts name the temporary the way the update
// dialog shows them.
#include "platform/files.hpp"
#include "update_kit/update_error.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace update_kit {

inline constexpr std::string_view TEMPORARY_PREFIX = ".tmp";

class TempFile {
public:
    const std::filesystem::path& path() const { return file_.temporary(); }

    // Appends all of `bytes`; failure: System, "<os text> at path \"<temporary>\"".
    std::expected<void, UpdateError> write(std::span<const std::byte> bytes);

    // fsync, the mode when given at creation, rename over the target, fsync
    // of the folder. Failures: System, the os text, or "failed to persist
    // temporary file: <os text>" for the rename. On any failure the temporary
    // is removed.
    std::expected<void, UpdateError> persist();

private:
    friend std::expected<TempFile, UpdateError> temp_file_for(const std::filesystem::path& target,
                                                              std::optional<unsigned> mode);
    explicit TempFile(platform::AtomicFile file) : file_(std::move(file)) {}

    platform::AtomicFile file_;
};

// A new temporary (mode 0600) beside `target`, which it replaces with `mode`
// when given; failure: System, "<os text> at path \"<folder>\"".
std::expected<TempFile, UpdateError> temp_file_for(const std::filesystem::path& target,
                                                   std::optional<unsigned> mode = std::nullopt);

// Whether `name` is one of these temporaries.
bool is_temporary_name(std::string_view name);

// A path in double quotes with backslashes and quotes escaped, as messages
// show it.
std::string quoted_path(const std::filesystem::path& path);

}  // namespace update_kit
