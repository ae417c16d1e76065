#include "sync_core/parallel_pool.hpp"

#include <algorithm>
#include <atomic>
#include <exception>

#include "platform/system_info.hpp"

namespace sync_core {

struct ParallelPool::Job {
    void (*call)(void*, std::size_t) = nullptr;
    void* body = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;  // written once, by whoever set `failed` first
    std::size_t users = 0;     // workers inside run_items; guarded by the pool's mutex
};

ParallelPool::ParallelPool(std::size_t workers) {
    threads_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { worker_loop(); });
}

ParallelPool::~ParallelPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void ParallelPool::run_items(Job& job) noexcept {
    // Relaxed: an index only has to be handed out once; what the items write
    // reaches the caller through the mutex every worker takes on leaving.
    while (!job.failed.load(std::memory_order_relaxed)) {
        const std::size_t i = job.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= job.count) return;
        try {
            job.call(job.body, i);
        } catch (...) {
            if (!job.failed.exchange(true, std::memory_order_acq_rel)) job.error = std::current_exception();
        }
    }
}

void ParallelPool::worker_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing is left
        Job* job = queue_.front();
        ++job->users;
        lock.unlock();
        run_items(*job);
        lock.lock();
        // Its indices are all handed out: nobody else needs to look at it.
        std::erase(queue_, job);
        if (--job->users == 0) job_left_.notify_all();
    }
}

void ParallelPool::run(std::size_t count, void (*call)(void*, std::size_t), void* body) {
    if (count == 0) return;
    if (threads_.empty() || count == 1) {
        for (std::size_t i = 0; i < count; ++i) call(body, i);
        return;
    }
    Job job;
    job.call = call;
    job.body = body;
    job.count = count;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(&job);
    }
    work_ready_.notify_all();
    run_items(job);
    std::unique_lock lock(mutex_);
    // Every index is handed out; once no worker is inside the job, every
    // started item has finished and the job may leave this stack frame.
    std::erase(queue_, &job);
    job_left_.wait(lock, [&] { return job.users == 0; });
    if (job.error) std::rethrow_exception(job.error);
}

ParallelPool& default_pool() {
    // Threads beyond the processors the process may use only take turns on them.
    static ParallelPool pool(platform::usable_cpu_count() - 1u);
    return pool;
}

}  // namespace sync_core
