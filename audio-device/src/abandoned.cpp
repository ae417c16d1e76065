/*
 * Runs threads that can be given up on when they do not finish in time. A spawned thread is paired
 * with a flag that it raises as its last act; a waiter polls that flag up to a deadline, and a
 * thread still running then moves to one process-wide holder. Later calls into the holder join the
 * threads whose flag has come up since, while objects handed to it stay there.
 */
#include "audio_device/abandoned.hpp"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace audio_device {
namespace {

struct Holder {
    std::mutex mutex;
    std::vector<FinishingThread> threads;
    std::vector<std::shared_ptr<void>> objects;
};

// Never destroyed: what it keeps must outlive every static destructor.
Holder& holder() {
    static auto* kept = new Holder();
    return *kept;
}

// A worker without a flag counts as finished, so it is joined straight away and that join may
// block. The acquire load pairs with the release store in spawn_finishing: whoever sees true also
// sees everything the body wrote.
bool has_finished(const FinishingThread& worker) {
    return !worker.finished || worker.finished->load(std::memory_order_acquire);
}

// Joins the finished ones; the caller holds the mutex.
void reap(std::vector<FinishingThread>& threads) {
    std::erase_if(threads, [](FinishingThread& worker) {
        if (!has_finished(worker)) return false;
        worker.thread.join();
        return true;
    });
}

constexpr std::chrono::milliseconds POLL{2};

}  // namespace

std::expected<FinishingThread, std::string> spawn_finishing(std::string name, std::function<void()> body) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto thread = NamedThread::spawn(std::move(name), [finished, body = std::move(body)]() mutable {
        body();
        body = nullptr;  // what it holds goes before the flag says it is done
        finished->store(true, std::memory_order_release);
    });
    if (!thread) return std::unexpected(std::move(thread.error()));
    return FinishingThread{std::move(*thread), std::move(finished)};
}

bool join_or_abandon(FinishingThread worker, std::chrono::milliseconds wait) {
    if (!worker.thread.joinable()) return true;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!has_finished(worker) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(POLL);
    // Asked once more because the worker may have finished during the last sleep. With a wait of
    // zero this is the check that decides.
    if (!has_finished(worker)) {
        abandon_thread(std::move(worker));
        return false;
    }
    worker.thread.join();
    return true;
}

void abandon_thread(FinishingThread worker) {
    if (!worker.thread.joinable()) return;
    Holder& h = holder();
    const std::lock_guard lock(h.mutex);
    // Reaping on each addition keeps finished threads from piling up when nobody calls
    // settle_abandoned_threads.
    reap(h.threads);
    h.threads.push_back(std::move(worker));
}

void abandon_object(std::shared_ptr<void> object) {
    Holder& h = holder();
    const std::lock_guard lock(h.mutex);
    h.objects.push_back(std::move(object));
}

std::size_t settle_abandoned_threads(std::chrono::milliseconds wait) {
    Holder& h = holder();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        {
            const std::lock_guard lock(h.mutex);
            reap(h.threads);
            // Checked after reaping, so even a zero wait joins what has finished. The result
            // counts the threads still running; the lock is released before the sleep so that
            // others can abandon threads meanwhile.
            if (h.threads.empty() || std::chrono::steady_clock::now() >= deadline) return h.threads.size();
        }
        std::this_thread::sleep_for(POLL);
    }
}

}  // namespace audio_device
