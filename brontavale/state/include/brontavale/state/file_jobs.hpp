#pragma once
// File work off the frame. A voice save may wait seconds for the bank lock
// the other program holds, and a save, an import, an export or the plug-in
// bundle's copy may crawl on a slow disk; the window must go on drawing
// meanwhile. Work is queued here and runs on one worker thread, in the order
// it was queued; the frame polls each pass, never waits, and takes each
// result once, in the same order. The program's dispatcher and the plug-in
// editor's voice bank both run their file work through this queue.
#include "platform/thread.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace brontavale {

enum class FileJobMode : std::uint8_t {
    Worker,  // on the queue's worker thread
    Inline,  // at once, on the thread that queues it (fakes and tests)
};

template <class Result>
class FileJobs {
public:
    using Work = std::function<Result()>;

    // `on_done` runs on the worker after each result is ready, to wake a
    // frame loop that sleeps until something happens.
    explicit FileJobs(FileJobMode mode = FileJobMode::Worker, std::function<void()> on_done = {})
        : mode_(mode), on_done_(std::move(on_done)) {}
    FileJobs(const FileJobs&) = delete;
    FileJobs& operator=(const FileJobs&) = delete;

    // Finishes the work already queued before it returns: a save that was
    // asked for is carried out, not cut off by the window closing.
    ~FileJobs() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (worker_.joinable()) worker_.join();
    }

    void queue(Work work) {
        if (mode_ == FileJobMode::Inline) {
            Result result = work();
            const std::lock_guard lock(mutex_);
            done_.push_back(std::move(result));
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            waiting_.push_back(std::move(work));
            ++unfinished_;
        }
        if (!worker_.joinable()) {
            auto started = platform::NamedThread::spawn("bronta-files", [this] { run(); });
            if (!started) {
                // No thread to be had: the work is done here rather than lost.
                run_waiting_here();
                return;
            }
            worker_ = std::move(*started);
        }
        wake_.notify_one();
    }

    // Never waits: the oldest result not yet taken.
    std::optional<Result> poll() {
        const std::lock_guard lock(mutex_);
        if (done_.empty()) return std::nullopt;
        Result result = std::move(done_.front());
        done_.pop_front();
        return result;
    }

    // Work is queued or running, or a result waits to be taken: the frame
    // loop keeps polling while this holds.
    bool busy() const {
        const std::lock_guard lock(mutex_);
        return unfinished_ > 0 || !done_.empty();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty()) return;  // stopping, and nothing is left to do
            run_oldest(lock);
        }
    }

    void run_waiting_here() {
        std::unique_lock lock(mutex_);
        while (!waiting_.empty()) run_oldest(lock);
    }

    // Called with the lock held and work waiting; the work runs unlocked.
    void run_oldest(std::unique_lock<std::mutex>& lock) {
        Work work = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        Result result = work();
        work = nullptr;
        lock.lock();
        done_.push_back(std::move(result));
        --unfinished_;
        if (on_done_) {
            lock.unlock();
            on_done_();
            lock.lock();
        }
    }

    const FileJobMode mode_;
    const std::function<void()> on_done_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Work> waiting_;
    std::deque<Result> done_;
    std::size_t unfinished_ = 0;  // queued or running
    bool stopping_ = false;
    platform::NamedThread worker_;
};

}  // namespace brontavale
