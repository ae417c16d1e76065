#pragma once
// The installer download: streamed into a temporary in the cache folder,
// hashed while it arrives, checked for size and SHA-256, made executable and
// only then renamed into place, so the installer file is complete and
// verified from its first moment. One download at a time per user and
// product, across processes, through "download.lock".
#include "update_kit/feed.hpp"
#include "update_kit/https.hpp"
#include "update_kit/semver.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace update_kit {

inline constexpr std::string_view DOWNLOAD_BUSY = "Another instance is downloading this update.";
inline constexpr std::string_view UNEXPECTED_RESPONSE = "The download server returned an unexpected response.";
inline constexpr std::string_view DOWNLOAD_TOO_LARGE = "The update is larger than its release record.";
inline constexpr std::string_view DIGEST_MISMATCH = "The update does not match the published SHA-256.";

// Called after every accepted piece of the body with the bytes received so far.
using DownloadProgress = std::function<void(std::uint64_t received)>;

// The verified installer's path in the cache folder, or the error text. A
// verified copy already there is returned without any request.
std::expected<std::filesystem::path, UpdateError> download_release(const HttpSettings& http, std::string_view product,
                                                                   const Download& download,
                                                                   const DownloadProgress& progress);

// True only for a regular file (a link is never followed) of the record's
// size and digest. Never blocks on a FIFO, never fails: any problem is false.
bool installer_matches(const std::filesystem::path& path, const Download& download);

// "<product>-<version>-<platform suffix>"
std::string installer_file_name(std::string_view product, const Version& version, ReleasePlatform platform);

// Deletes that version's cached installer, if any; every failure is ignored.
void remove_cached_installer(std::string_view product, const Version& version, ReleasePlatform platform);

// Which progress reports reach the dialog: at most one per 120 ms, counted
// from the job's start, and always the one that completes the body.
class ProgressGate {
public:
    using Clock = std::chrono::steady_clock;
    ProgressGate(std::uint64_t total, Clock::time_point job_start) : total_(total), last_(job_start) {}

    // Whether to report `received` now; a report restarts the interval.
    bool due(std::uint64_t received, Clock::time_point now);

private:
    std::uint64_t total_;
    Clock::time_point last_;
};

}  // namespace update_kit
