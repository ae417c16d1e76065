/*
 * One thread sleeps in poll on two descriptors, the shared signal's and a private stop eventfd
 * that the destructor writes to end the loop.
 */
#include "shell/repaint_waker.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace brontavale {

std::expected<std::unique_ptr<RepaintWaker>, std::string> RepaintWaker::start(
    toolkit::Context ctx, std::shared_ptr<bv_engine::RepaintSignal> signal) {
    std::unique_ptr<RepaintWaker> waker(new RepaintWaker());
    waker->ctx_ = std::move(ctx);
    waker->signal_ = std::move(signal);
    waker->stop_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (waker->stop_fd_ < 0) return std::unexpected(std::string("no eventfd: ") + std::strerror(errno));
    // The thread works through a raw pointer, so the fields run() reads are set before it starts;
    // returning the unique_ptr does not move the object.
    auto thread = audio_device::NamedThread::spawn(REPAINT_THREAD_NAME, [w = waker.get()] { w->run(); });
    if (!thread) return std::unexpected(thread.error());
    waker->thread_ = std::move(*thread);
    return waker;
}

RepaintWaker::~RepaintWaker() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(stop_fd_, &one, sizeof one);
        // Joined before the close below, so the thread cannot poll a closed or reused descriptor.
        thread_.join();
    }
    if (stop_fd_ >= 0) ::close(stop_fd_);
}

void RepaintWaker::run() {
    const int signal_fd = signal_->event_fd();
    for (;;) {
        pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {signal_fd, POLLIN, 0}};
        // Without a signal descriptor only the stop entry is polled, and the 50 ms timeout leads
        // to take().
        const int ready = ::poll(fds, signal_fd >= 0 ? 2 : 1, signal_fd >= 0 ? -1 : 50);
        if (ready < 0 && errno != EINTR) return;
        if (fds[0].revents != 0) return;
        // take() also empties the eventfd, so the next notify writes again.
        if (signal_->take()) ctx_.request_repaint();
    }
}

}  // namespace brontavale
