#include "update_kit/hand_off.hpp"

#include "platform/files.hpp"
#include "platform/process.hpp"
#include "update_kit/download.hpp"
#include "update_kit/sha256.hpp"

#include <atomic>
#include <string>
#include <vector>

namespace update_kit {
namespace {

constexpr int EXIT_PIPE_FD = 3;
constexpr int INSTALLER_FD = 4;

// Two scripts waiting on the same exit would both start an installer.
std::atomic<bool> handed_off{false};

// Our environment for the script, without the variables an AppImage sets for
// its own process: the installer must not load the old instance's libraries
// or take the old mount for its own.
std::vector<std::string> script_environment(const std::filesystem::path& installer, const Download& download) {
    std::vector<std::string> variables;
    for (std::string& variable : platform::current_environment()) {
        const std::string_view name = std::string_view(variable).substr(0, variable.find('='));
        if (name.starts_with("VARNOK_UPDATE_") || name == "APPDIR" || name == "APPIMAGE" || name == "LD_LIBRARY_PATH") {
            continue;
        }
        variables.push_back(std::move(variable));
    }
    // The script waits for the exit on its pipe, which cannot mistake a reused
    // process id; the id is still passed, as an installer may read it.
    variables.push_back("VARNOK_UPDATE_PARENT=" + std::to_string(platform::current_process_id()));
    variables.push_back("VARNOK_UPDATE_INSTALLER=" + installer.string());
    variables.push_back("VARNOK_UPDATE_SHA=" + download.sha256);
    return variables;
}

}  // namespace

std::expected<void, UpdateError> hand_off_installer(const std::filesystem::path& installer, const Download& download) {
    if (handed_off.load()) return std::unexpected(UpdateError::of(UpdateErrorKind::HandOffStarted));
    if (!installer.is_absolute() || !installer_matches(installer, download)) {
        return std::unexpected(UpdateError::of(UpdateErrorKind::InstallerUnverified));
    }
    // The bytes that are hashed are the bytes that run: a sealed copy cannot
    // be changed, so a file swapped in after this check is never started.
    Sha256 hash;
    auto image = platform::sealed_copy(installer, download.size, [&](std::span<const std::byte> block) { hash.update(block); });
    if (!image || hash.hex_digest() != download.sha256) {
        return std::unexpected(UpdateError::of(UpdateErrorKind::InstallerUnverified));
    }

    // The write end stays open, close-on-exec, for the rest of the program's
    // life and is closed only by its exit; the kernel does that however the
    // program ends.
    auto exit_pipe = platform::make_pipe();
    if (!exit_pipe) return std::unexpected(UpdateError::of(UpdateErrorKind::System, exit_pipe.error().text()));

    if (handed_off.exchange(true)) return std::unexpected(UpdateError::of(UpdateErrorKind::HandOffStarted));
    platform::LaunchSpec spec;
    spec.argv = {"/bin/sh", "-c", std::string(HAND_OFF_SCRIPT), "bv-update"};
    spec.environment = script_environment(installer, download);
    spec.passed = {{exit_pipe->read.get(), EXIT_PIPE_FD}, {image->get(), INSTALLER_FD}};
    spec.detached = true;
    if (auto launched = platform::launch_program(spec); !launched) {
        handed_off.store(false);
        return std::unexpected(UpdateError::of(UpdateErrorKind::System, launched.error().text()));
    }
    // Deliberately kept: its closing at exit is the signal.
    (void)exit_pipe->write.release();
    return {};
}

}  // namespace update_kit
