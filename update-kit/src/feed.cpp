/*
 * Asks the update service for the latest release and accepts the answer only when it agrees with
 * itself and with the request. check_release builds the URL, collects the body of a 200 reply up
 * to a size limit and hands it to validate_reply, which decodes the JSON and yields either
 * UpToDate or a Download. File name and URL are rebuilt here from product, version and platform
 * and compared with the record, so the service cannot choose them freely. Nothing is kept between
 * calls; failures come back as UpdateError values.
 */
#include "update_kit/feed.hpp"

#include "json_core/records.hpp"

namespace update_kit {
namespace {

using json_core::Decoder;
using json_core::RecordShape;

// Indexed by the numeric value of ReleasePlatform, so the rows must stay in the enum's order. The
// first three columns are compared with the record, and the last ends the installer's file name.
constexpr PlatformRow ROWS[] = {
    {"linux-x64", "x86_64", "appimage", "linux-x64.AppImage"},
    {"windows-x64", "x86_64", "nsis", "windows-x64-setup.exe"},
    {"macos-universal", "universal", "dmg", "macos-universal.dmg"},
};

// A key's position is the field number that read_download switches on, so keys, required flags and
// cases must be reordered together.
constexpr std::string_view DOWNLOAD_KEYS[] = {"version", "fileName", "size", "sha256", "url", "platform", "arch", "kind"};
constexpr bool DOWNLOAD_REQUIRED[] = {true, true, true, true, true, true, true, true};
constexpr RecordShape DOWNLOAD_SHAPE{"struct Download", DOWNLOAD_KEYS, DOWNLOAD_REQUIRED, true, true};

constexpr std::string_view REPLY_KEYS[] = {"product", "currentVersion", "latestVersion", "channel", "updateAvailable", "download"};
// Only the download may be absent; validate_reply decides whether its absence fits the update
// flag.
constexpr bool REPLY_REQUIRED[] = {true, true, true, true, true, false};
constexpr RecordShape REPLY_SHAPE{"struct Reply", REPLY_KEYS, REPLY_REQUIRED, true, true};

bool read_download(Decoder& d, Download& out) {
    return d.record(DOWNLOAD_SHAPE, [&](std::size_t field) {
        switch (field) {
            case 0: return d.text(out.version);
            case 1: return d.text(out.file_name);
            case 2: return d.u64(out.size);
            case 3: return d.text(out.sha256);
            case 4: return d.text(out.url);
            case 5: return d.text(out.platform);
            case 6: return d.text(out.arch);
            default: return d.text(out.kind);
        }
    });
}

bool read_reply(Decoder& d, Reply& out) {
    return d.record(REPLY_SHAPE, [&](std::size_t field) {
        switch (field) {
            case 0: return d.text(out.product);
            case 1: return d.text(out.current_version);
            case 2: return d.text(out.latest_version);
            case 3: return d.text(out.channel);
            case 4: return d.boolean(out.update_available);
            default: return d.optional_record(out.download, [&](Download& record) { return read_download(d, record); });
        }
    });
}

// The name becomes part of a URL path and a file name, so slashes, dots, spaces and upper-case
// letters are refused, as is an empty name.
bool valid_product(std::string_view product) {
    if (product.empty()) return false;
    for (const char c : product) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

// Upper-case digits are refused because the download later compares this text directly with
// Sha256::hex_digest, which writes lower case.
bool lower_hex_digest(std::string_view s) {
    if (s.size() != 64) return false;
    for (const char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// Expects validate_reply to have refused pre-release and build parts already, so core_text is the
// whole version. Product "demo" at 1.4.0 on Linux must give "demo-1.4.0-linux-x64.AppImage" under
// "/downloads/demo/". The exact file name matters because download_release joins it to the cache
// folder.
bool record_holds(const Download& d, std::string_view product, const Version& latest, const Reply& reply,
                  ReleasePlatform platform, std::string_view download_origin) {
    const PlatformRow& row = platform_row(platform);
    const std::string core = latest.core_text();
    const std::string file_name = std::string(product) + "-" + core + "-" + std::string(row.file_suffix);
    const std::string origin(download_origin);
    const std::string url = origin + "/downloads/" + std::string(product) + "/" + file_name;
    // Linux alone has a second accepted location, whose path also contains the version and the
    // record's own digest.
    const bool url_ok =
        d.url == url || (platform == ReleasePlatform::LinuxX64 &&
                         d.url == origin + "/repairs/" + std::string(product) + "/" + core + "/" + d.sha256 + "/" + file_name);
    // The size must lie between 1 and 4294967296 bytes, both included; download_release then holds
    // the transfer to exactly that size.
    return reply.update_available && d.version == reply.latest_version && d.file_name == file_name && url_ok &&
           d.platform == row.platform && d.kind == row.kind && d.arch == row.arch && d.size >= 1 &&
           d.size <= (std::uint64_t{1} << 32) && lower_hex_digest(d.sha256);
}

}  // namespace

const PlatformRow& platform_row(ReleasePlatform platform) { return ROWS[static_cast<std::size_t>(platform)]; }

std::expected<Reply, json_core::CodecError> parse_reply(std::string_view bytes) {
    return json_core::parse_whole<Reply>(bytes, read_reply);
}

// Turns an update announced without a download record into InconsistentRelease.
std::expected<Download, UpdateError> take_download(const std::optional<Download>& download) {
    if (!download) return std::unexpected(UpdateError::of(UpdateErrorKind::InconsistentRelease));
    return *download;
}

// The origin must come without a trailing slash. The query is form-encoded because a version may
// contain "+", which would otherwise read as a space; the product goes into the path unchanged.
std::string feed_url(std::string_view update_origin, std::string_view product, std::string_view running_version,
                     ReleasePlatform platform) {
    const PlatformRow& row = platform_row(platform);
    const std::pair<std::string_view, std::string_view> query[] = {
        {"currentVersion", running_version}, {"platform", row.platform}, {"arch", row.arch}, {"channel", "stable"}};
    return std::string(update_origin) + "/api/products/" + std::string(product) + "/updates/latest?" + form_urlencode(query);
}

std::expected<CheckOutcome, UpdateError> validate_reply(std::string_view body, std::string_view product,
                                                        std::string_view running_version, ReleasePlatform platform,
                                                        std::string_view download_origin) {
    // Every contradiction gives the same error, so the decoder's own reason is dropped.
    const auto fail = [] { return std::unexpected(UpdateError::of(UpdateErrorKind::InconsistentRelease)); };
    const auto reply = parse_reply(body);
    if (!reply) return fail();
    const auto latest = Version::parse(reply->latest_version);
    if (!latest) return fail();
    const auto running = Version::parse(running_version);
    if (!running) return fail();
    // The reply must repeat the product and running version exactly as sent, and a stable release
    // has neither pre-release nor build parts.
    if (!valid_product(product) || reply->product != product || reply->channel != "stable" ||
        reply->current_version != running_version || !latest->pre.empty() || !latest->build.empty()) {
        return fail();
    }
    // Either sign of an update counts as an offer, and an offer then needs both: take_download
    // requires the record and record_holds the flag. A reply with just one of them fails instead
    // of passing as UpToDate.
    const bool offered = reply->download.has_value() || reply->update_available;
    if (!offered) return UpToDate{};
    // An offer must be strictly newer: running 1.4.0 and offered 1.4.0 fails, while running
    // 1.5.0-beta and offered 1.5.0 passes, since a pre-release ranks below its release.
    if (version_le(*latest, *running)) return fail();
    const auto download = take_download(reply->download);
    if (!download) return std::unexpected(download.error());
    if (!record_holds(*download, product, *latest, *reply, platform, download_origin)) return fail();
    return *download;
}

std::expected<CheckOutcome, UpdateError> check_release(const FeedSettings& settings, std::string_view product,
                                                       std::string_view running_version, ReleasePlatform platform) {
    auto client = build_update_client(settings.http);
    if (!client) return std::unexpected(client.error());
    const std::string url = feed_url(settings.update_origin, product, running_version, platform);

    std::string body;
    // A handler that returns false records its reason here first, so transfer_failure receives it
    // along with the client's error.
    UpdateError stop_reason;
    const HeadHandler on_head = [&](const ResponseHead& head) {
        // Only a 200 carries the release record: a redirect, a partial or
        // non-authoritative reply or an odd code fails as a status error.
        if (head.status != 200) {
            stop_reason = UpdateError::of(UpdateErrorKind::Status, status_error_text(head, url));
            return false;
        }
        return true;
    };
    const BodyHandler on_body = [&](std::span<const std::byte> piece) {
        // Checked before appending, so the body never grows past the limit; a reply of exactly the
        // limit is still accepted.
        if (body.size() + piece.size() > REPLY_SIZE_LIMIT) {
            stop_reason = UpdateError::of(UpdateErrorKind::ReplyTooLarge);
            return false;
        }
        body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return true;
    };
    // Unlike a download, which passes zero for no overall limit, a check is bounded by its
    // time-out.
    const auto sent = client->get(url, settings.check_timeout, on_head, on_body);
    if (!sent) return std::unexpected(transfer_failure(sent.error(), std::move(stop_reason)));
    return validate_reply(body, product, running_version, platform, settings.download_origin);
}

}  // namespace update_kit
