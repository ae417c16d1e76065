#pragma once
// The release feed: one GET to the update service and a strict judgement of
// its reply. Every field must agree with what was asked and with the fixed
// naming of installers; any disagreement gives one and the same text.
#include "json_core/reader.hpp"
#include "update_kit/https.hpp"
#include "update_kit/semver.hpp"
#include "update_kit/update_error.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace update_kit {

enum class ReleasePlatform : std::uint8_t { LinuxX64 = 0, WindowsX64 = 1, MacosUniversal = 2 };

// The row this build asks for.
inline constexpr ReleasePlatform NATIVE_PLATFORM = ReleasePlatform::LinuxX64;

struct PlatformRow {
    std::string_view platform;
    std::string_view arch;
    std::string_view kind;
    std::string_view file_suffix;
};

const PlatformRow& platform_row(ReleasePlatform platform);

// The release record, kept as received.
struct Download {
    std::string version;
    std::string file_name;
    std::uint64_t size = 0;
    std::string sha256;
    std::string url;
    std::string platform;
    std::string arch;
    std::string kind;

    bool operator==(const Download&) const = default;
};

struct Reply {
    std::string product;
    std::string current_version;
    std::string latest_version;
    std::string channel;
    bool update_available = false;
    std::optional<Download> download;
};

// Keys in any order, unknown keys skipped, "download" missing or null for
// none; or the array of all six (and eight) values in declared order.
std::expected<Reply, json_core::CodecError> parse_reply(std::string_view bytes);

// Injected configuration of the feed and the downloads.
struct FeedSettings {
    std::string update_origin;    // HTTPS origin without a path
    std::string download_origin;  // HTTPS origin without a path
    HttpSettings http;
    std::chrono::milliseconds check_timeout{20'000};  // the whole exchange
};

struct UpToDate {
    bool operator==(const UpToDate&) const = default;
};
using CheckOutcome = std::variant<UpToDate, Download>;

inline constexpr std::size_t REPLY_SIZE_LIMIT = 131072;

inline constexpr std::string_view INCONSISTENT_RELEASE = "The update service returned inconsistent release information.";
inline constexpr std::string_view REPLY_TOO_LARGE = "Update information exceeds the size limit.";

// "<origin>/api/products/<product>/updates/latest?currentVersion=…&platform=…&arch=…&channel=stable"
std::string feed_url(std::string_view update_origin, std::string_view product, std::string_view running_version,
                     ReleasePlatform platform);

// InconsistentRelease for any reply that is not a release record of this
// request.
std::expected<CheckOutcome, UpdateError> validate_reply(std::string_view body, std::string_view product,
                                                        std::string_view running_version, ReleasePlatform platform,
                                                        std::string_view download_origin);

std::expected<Download, UpdateError> take_download(const std::optional<Download>& download);

// Asks the service; blocking, for the check job's thread.
std::expected<CheckOutcome, UpdateError> check_release(const FeedSettings& settings, std::string_view product,
                                                       std::string_view running_version, ReleasePlatform platform);

}  // namespace update_kit
