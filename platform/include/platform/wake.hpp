// Wake-ups between threads through a descriptor another thread can poll:
// notify() is one non-blocking write (no lock, no allocation), safe on the
// audio thread.
#pragma once

#include "platform/files.hpp"

#include <expected>
#include <span>

namespace platform {

class WakeFd {
public:
    WakeFd() = default;
    // Step "eventfd".
    static std::expected<WakeFd, OsError> create();

    bool valid() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }

    // Makes the descriptor readable; a full counter only means wake-ups are
    // already queued.
    void notify() const noexcept;
    // Empties it, so the next notify() makes it readable again.
    void drain() const noexcept;

private:
    explicit WakeFd(OwnedFd fd) : fd_(std::move(fd)) {}
    OwnedFd fd_;
};

// Waits until one of `fds` (negative ones are skipped) is readable or
// `timeout_ms` passes (negative: no limit), and marks which in `readable`
// (same length as `fds`). An interrupted wait returns with none marked.
// False only when the wait itself failed.
bool wait_readable(std::span<const int> fds, std::span<bool> readable, int timeout_ms) noexcept;

}  // namespace platform
