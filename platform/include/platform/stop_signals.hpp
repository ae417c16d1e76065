#pragma once
// SIGTERM, SIGINT and SIGHUP as a request to end the program: the handler
// only sets a flag and wakes a watcher thread, and the program's own loop
// reads the flag and ends as it would on a close that nobody vetoes.
#include <atomic>
#include <functional>
#include <memory>

namespace platform {

// Installs the three handlers (again: nothing more happens); false when the
// system refused one. Child processes start with the default handlers.
bool install_stop_signals();
// Set once one of the three arrived; never cleared.
const std::atomic<bool>& stop_signal_flag() noexcept;

// A thread that calls `on_signal` (from that thread) once a stop signal has
// arrived, and then ends; the destructor stops and joins it.
class StopSignalWatch {
public:
    // None when the thread or its wake-up could not be made.
    static std::unique_ptr<StopSignalWatch> start(std::function<void()> on_signal);
    ~StopSignalWatch();
    StopSignalWatch(const StopSignalWatch&) = delete;
    StopSignalWatch& operator=(const StopSignalWatch&) = delete;

    struct State;

private:
    explicit StopSignalWatch(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace platform
