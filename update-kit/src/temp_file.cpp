/*
 * Fills a temporary file made for a target and then commits it: temp_file_for creates it, write
 * adds bytes and persist finishes. Platform errors come back as UpdateError values of kind System.
 */
#include "update_kit/temp_file.hpp"

#include <utility>

namespace update_kit {

std::string quoted_path(const std::filesystem::path& path) {
    std::string out = "\"";
    for (const char c : path.native()) {
        // Backslash and quote get a backslash in front, so a"b comes out as "a\"b" with its outer
        // quotes.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

namespace {

std::unexpected<UpdateError> system_failure(std::string text) {
    return std::unexpected(UpdateError::of(UpdateErrorKind::System, std::move(text)));
}

}  // namespace

std::expected<TempFile, UpdateError> temp_file_for(const std::filesystem::path& target, std::optional<unsigned> mode) {
    platform::AtomicWriteOptions options;
    // Read and write for the owner alone on POSIX systems; the caller's mode is passed separately
    // as the final one.
    options.new_file_mode = 0600;
    options.final_mode = mode;
    options.temporary_prefix = std::string(TEMPORARY_PREFIX);
    auto made = platform::AtomicFile::create(target, options);
    if (!made) {
        std::filesystem::path dir = target.parent_path();
        // A bare file name has no parent path, so the message names the current directory.
        if (dir.empty()) dir = ".";
        return system_failure(made.error().text() + " at path " + quoted_path(dir));
    }
    return TempFile(std::move(*made));
}

bool is_temporary_name(std::string_view name) { return platform::is_unique_temporary(name, TEMPORARY_PREFIX); }

std::expected<void, UpdateError> TempFile::write(std::span<const std::byte> bytes) {
    const std::filesystem::path temporary = path();
    if (auto written = file_.write(bytes); !written) {
        return system_failure(written.error().text() + " at path " + quoted_path(temporary));
    }
    return {};
}

std::expected<void, UpdateError> TempFile::persist() {
    auto committed = file_.commit();
    if (committed) return {};
    // The rename step alone gets a prefix; other steps pass their text on.
    if (committed.error().step == "rename") return system_failure("failed to persist temporary file: " + committed.error().text());
    return system_failure(committed.error().text());
}

}  // namespace update_kit
