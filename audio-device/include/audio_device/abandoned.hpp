#pragma once
// What the process gives up on but may not destroy: a session whose close
// could block for good inside the platform library, a worker still inside a
// slow device call that nobody waits for any more. One holder keeps them for
// the rest of the process. A kept worker stays joinable and is joined once it
// has finished, so no thread is left detached to run on past teardown.
#include "audio_device/thread.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace audio_device {

// A worker and the flag its body raises as its very last step: once it is
// up, joining only waits for the thread's own exit.
struct FinishingThread {
    NamedThread thread;
    std::shared_ptr<std::atomic<bool>> finished;
};

// Starts `body` on a named thread that raises its flag after `body` returns.
std::expected<FinishingThread, std::string> spawn_finishing(std::string name, std::function<void()> body);

// Joins the worker if it finishes within `wait`, else hands it to the holder;
// true when it was joined.
bool join_or_abandon(FinishingThread worker, std::chrono::milliseconds wait);

// Keeps a worker that may still be running, joinable, for the process.
void abandon_thread(FinishingThread worker);

// Keeps an object alive, never destroyed, for the rest of the process.
void abandon_object(std::shared_ptr<void> object);

template <class T>
void abandon(T value) {
    abandon_object(std::make_shared<T>(std::move(value)));
}

// Joins the kept workers that finish within `wait` (teardown calls it before
// the device layer goes); gives how many still run.
std::size_t settle_abandoned_threads(std::chrono::milliseconds wait);

}  // namespace audio_device
