/*
 * Wakes a thread that sleeps in poll: notify makes an eventfd readable, wait_readable reports it
 * among other descriptors, and drain resets it so that the next wait can sleep again.
 */
#include "platform/wake.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace platform {

std::expected<WakeFd, OsError> WakeFd::create() {
    OwnedFd fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!fd.valid()) return std::unexpected(OsError{"eventfd", errno});
    return WakeFd(std::move(fd));
}

void WakeFd::notify() const noexcept {
    if (!fd_.valid()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd_.get(), &one, sizeof one);
}

void WakeFd::drain() const noexcept {
    if (!fd_.valid()) return;
    // One read takes the whole count, so several notifications before it end in a single wake-up;
    // with none pending it returns at once.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd_.get(), &count, sizeof count);
}

bool wait_readable(std::span<const int> fds, std::span<bool> readable, int timeout_ms) noexcept {
    // Two or three sources at most: a fixed array keeps the wait allocation-free.
    std::array<pollfd, 8> polled{};
    const std::size_t count = std::min(fds.size(), polled.size());
    for (std::size_t i = 0; i < count; ++i) polled[i] = {fds[i], POLLIN, 0};
    for (bool& r : readable) r = false;
    const int ready = ::poll(polled.data(), count, timeout_ms);
    // An interrupted wait looks like a timeout: true, with no flag set. Other errors give false.
    if (ready < 0) return errno == EINTR;
    for (std::size_t i = 0; i < count && i < readable.size(); ++i) readable[i] = polled[i].revents != 0;
    return true;
}

}  // namespace platform
