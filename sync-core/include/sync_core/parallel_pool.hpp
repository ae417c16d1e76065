#pragma once
// Data-parallel worker pool for the UI side (the CPU renderer's layer, band
// and conversion steps). Not for the audio thread: a loop takes a mutex and
// waits for its items.
//
// A loop hands out its indices one at a time to the pool's workers and to the
// calling thread, which works too and returns only when every item it or a
// worker took has finished. Several threads may run loops on one pool at once,
// and an item may start a loop of its own.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace sync_core {

class ParallelPool {
public:
    // `workers` threads besides the callers; 0 runs every loop on its caller.
    explicit ParallelPool(std::size_t workers);
    ~ParallelPool();
    ParallelPool(const ParallelPool&) = delete;
    ParallelPool& operator=(const ParallelPool&) = delete;

    std::size_t worker_count() const noexcept { return threads_.size(); }

    // Runs body(i) once for every i in [0, count). When an item throws, items
    // not yet started are skipped and the first exception is rethrown here,
    // after every started item has finished.
    template <class F>
    void for_each_index(std::size_t count, F&& body) {
        using Body = std::remove_reference_t<F>;
        run(count, [](void* b, std::size_t i) { (*static_cast<Body*>(b))(i); },
            const_cast<void*>(static_cast<const void*>(std::addressof(body))));
    }

private:
    struct Job;
    void run(std::size_t count, void (*call)(void*, std::size_t), void* body);
    static void run_items(Job& job) noexcept;
    void worker_loop();

    std::mutex mutex_;
    std::condition_variable work_ready_;  // a job was queued, or the pool stops
    std::condition_variable job_left_;    // a worker left a job
    std::deque<Job*> queue_;              // jobs with indices left to hand out
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// The process-wide pool: one worker fewer than the processors the process
// may run on when it is made (the caller is the last), made on first use.
ParallelPool& default_pool();

}  // namespace sync_core
