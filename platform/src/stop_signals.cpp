/*
 * Turns SIGTERM, SIGINT and SIGHUP into a process-wide flag and a callback on an ordinary thread.
 * The handler sets the flag and writes to a shared eventfd, while the watch's thread polls that
 * descriptor together with a quit descriptor of its own. Each watch calls its callback at most
 * once. The flag is never cleared, so a watch started after a signal reports it straight away.
 */
#include "platform/stop_signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <thread>

namespace platform {
namespace {

std::atomic<bool> g_stop{false};
// The handler's wake-up: an eventfd a write to which is async-signal-safe.
std::atomic<int> g_wake_fd{-1};

constexpr std::array<int, 3> STOP_SIGNALS = {SIGTERM, SIGINT, SIGHUP};

extern "C" void on_stop_signal(int) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    g_stop.store(true, std::memory_order_release);
    const int fd = g_wake_fd.load(std::memory_order_acquire);
    if (fd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
    errno = saved;
}

int wake_fd() {
    int fd = g_wake_fd.load(std::memory_order_acquire);
    if (fd >= 0) return fd;
    const int made = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (made < 0) return -1;
    // If another thread was faster, the exchange fails and puts that thread's descriptor into fd;
    // ours is closed and theirs returned.
    if (g_wake_fd.compare_exchange_strong(fd, made, std::memory_order_acq_rel)) return made;
    ::close(made);
    return fd;
}

}  // namespace

bool install_stop_signals() {
    // The descriptor has to exist before the first handler is installed, or an early signal would
    // have nothing to write to.
    if (wake_fd() < 0) return false;
    struct sigaction action{};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool all = true;
    for (const int sig : STOP_SIGNALS) {
        if (::sigaction(sig, &action, nullptr) != 0) all = false;
    }
    return all;
}

const std::atomic<bool>& stop_signal_flag() noexcept { return g_stop; }

struct StopSignalWatch::State {
    int quit_fd = -1;
    std::thread thread;
};

StopSignalWatch::StopSignalWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<StopSignalWatch> StopSignalWatch::start(std::function<void()> on_signal) {
    const int signal_fd = wake_fd();
    if (signal_fd < 0) return nullptr;
    auto state = std::make_unique<State>();
    state->quit_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->quit_fd < 0) return nullptr;
    const int quit_fd = state->quit_fd;
    try {
        state->thread = std::thread([signal_fd, quit_fd, on_signal = std::move(on_signal)] {
            ::pthread_setname_np(::pthread_self(), "bronta-signals");
            for (;;) {
                // A signal before the thread began is seen by the flag.
                if (g_stop.load(std::memory_order_acquire)) {
                    if (on_signal) on_signal();
                    return;
                }
                pollfd fds[2] = {{quit_fd, POLLIN, 0}, {signal_fd, POLLIN, 0}};
                // An interrupted poll leaves both revents at 0 and falls through to the read,
                // which does not block; the loop then checks the flag again.
                if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
                if (fds[0].revents != 0) return;
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = ::read(signal_fd, &count, sizeof count);
            }
        });
    } catch (...) {
        ::close(quit_fd);
        return nullptr;
    }
    return std::unique_ptr<StopSignalWatch>(new StopSignalWatch(std::move(state)));
}

// Joining before the close keeps the descriptor valid for the poll, and no callback runs once this
// returns. The watch must not be destroyed from its own callback, as the thread would join itself.
StopSignalWatch::~StopSignalWatch() {
    if (!state_) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(state_->quit_fd, &one, sizeof one);
    if (state_->thread.joinable()) state_->thread.join();
    ::close(state_->quit_fd);
}

}  // namespace platform
