#pragma once
// The updater's temporaries: ".tmp" and 6 random characters in the folder of
// the file they will replace, created exclusively, written, flushed and
// renamed over the target. One that is not persisted is removed when it goes
// out of scope, so no failure leaves one behind. Error texts name the
// temporary the way the update dialog shows them.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace update_kit {

class TempFile {
public:
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    const std::filesystem::path& path() const { return path_; }

    // Appends all of `bytes`; failure: "<os text> at path \"<temporary>\"".
    std::expected<void, std::string> write(std::span<const std::byte> bytes);

    // fsync, the mode when given, rename over `target`, fsync of the folder.
    // Failures: the os text, or "failed to persist temporary file: <os text>"
    // for the rename. On any failure the temporary is removed.
    std::expected<void, std::string> persist(const std::filesystem::path& target,
                                             std::optional<unsigned> mode = std::nullopt);

private:
    friend std::expected<TempFile, std::string> temp_file_in(const std::filesystem::path& dir);
    TempFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    void discard() noexcept;

    int fd_ = -1;
    std::filesystem::path path_;
};

// A new temporary in `dir` (mode 0600); failure: "<os text> at path \"<dir>\"".
std::expected<TempFile, std::string> temp_file_in(const std::filesystem::path& dir);

// A path in double quotes with backslashes and quotes escaped, as messages
// show it.
std::string quoted_path(const std::filesystem::path& path);

}  // namespace update_kit
