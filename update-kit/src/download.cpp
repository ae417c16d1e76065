#include "update_kit/download.hpp"

#include "platform/files.hpp"
#include "update_kit/folders.hpp"
#include "update_kit/sha256.hpp"
#include "update_kit/temp_file.hpp"


namespace update_kit {
namespace {

// An AppImage must be executable; nobody else needs to read it.
constexpr unsigned INSTALLER_MODE = 0700;

}  // namespace

bool ProgressGate::due(std::uint64_t received, Clock::time_point now) {
    if (received != total_ && now - last_ < std::chrono::milliseconds(120)) return false;
    last_ = now;
    return true;
}

std::string installer_file_name(std::string_view product, const Version& version, ReleasePlatform platform) {
    return std::string(product) + "-" + version.text() + "-" + std::string(platform_row(platform).file_suffix);
}

bool installer_matches(const std::filesystem::path& path, const Download& download) {
    // A link named like the installer is refused, not followed; a FIFO never
    // blocks; a file of another size is not read at all.
    Sha256 hash;
    const auto read = platform::read_file_blocks(path, download.size, [&](std::span<const std::byte> block) { hash.update(block); });
    return read.has_value() && hash.hex_digest() == download.sha256;
}

void remove_cached_installer(std::string_view product, const Version& version, ReleasePlatform platform) {
    const auto dir = update_cache_dir(product);
    if (!dir) return;
    (void)platform::remove_file(*dir / installer_file_name(product, version, platform));
}

std::expected<std::filesystem::path, UpdateError> download_release(const HttpSettings& http, std::string_view product,
                                                                   const Download& download,
                                                                   const DownloadProgress& progress) {
    const auto dir = update_cache_dir(product);
    if (!dir) return std::unexpected(dir.error());
    auto client = build_update_client(http);
    if (!client) return std::unexpected(client.error());
    if (auto made = platform::ensure_private_dir(*dir); !made) {
        return std::unexpected(UpdateError::of(UpdateErrorKind::System, made.error().text()));
    }

    // Never wait: a second download of the same update is refused.
    auto lock = platform::lock_file(*dir / "download.lock", std::chrono::milliseconds(0));
    if (!lock) {
        if (lock.error().step == "open") return std::unexpected(UpdateError::of(UpdateErrorKind::System, lock.error().text()));
        return std::unexpected(UpdateError::of(UpdateErrorKind::DownloadBusy));
    }

    // Under the lock no download of ours is running: any temporary left
    // here (and not touched for a minute) is a killed download's, up to the
    // installer's size. Failures are the next download's to retry.
    platform::remove_stale_temporaries(*dir, is_temporary_name);

    const std::filesystem::path target = *dir / download.file_name;
    if (installer_matches(target, download)) return target;

    auto temp = temp_file_for(target, INSTALLER_MODE);
    if (!temp) return std::unexpected(temp.error());

    std::uint64_t received = 0;
    Sha256 hash;
    UpdateError stop_reason;
    const HeadHandler on_head = [&](const ResponseHead& head) {
        if (head.status != 200 || (head.content_length && *head.content_length != download.size)) {
            stop_reason = UpdateError::of(UpdateErrorKind::UnexpectedResponse);
            return false;
        }
        return true;
    };
    const BodyHandler on_body = [&](std::span<const std::byte> piece) {
        received += piece.size();
        if (received > download.size) {
            stop_reason = UpdateError::of(UpdateErrorKind::DownloadTooLarge);
            return false;
        }
        if (auto written = temp->write(piece); !written) {
            stop_reason = written.error();
            return false;
        }
        hash.update(piece);
        if (progress) progress(received);
        return true;
    };
    // No limit on the whole transfer: a slow download that keeps delivering
    // runs to its end; the read time-out ends a stalled one.
    const auto sent = client->get(download.url, std::chrono::milliseconds(0), on_head, on_body);
    if (!sent) return std::unexpected(transfer_failure(sent.error(), std::move(stop_reason)));
    if (received != download.size || hash.hex_digest() != download.sha256) {
        return std::unexpected(UpdateError::of(UpdateErrorKind::DigestMismatch));
    }
    if (auto persisted = temp->persist(); !persisted) return std::unexpected(persisted.error());
    return target;
}

}  // namespace update_kit
