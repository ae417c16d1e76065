/*
 * Hands work to one long-lived thread through two flags under a mutex, with one condition variable
 * serving both directions: start() and the destructor wake the loop, and the loop wakes wait().
 */
#include "render_thread.hpp"

#include <utility>

#include "platform/thread.hpp"

namespace toolkit::shell {

RenderThread::RenderThread(std::function<void()> enter, std::function<void()> work, std::function<void()> leave)
    : enter_(std::move(enter)), work_(std::move(work)), leave_(std::move(leave)), thread_([this] { loop(); }) {}

RenderThread::~RenderThread() {
    // Lets a started run finish before quit_ is set.
    wait();
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void RenderThread::start() {
    {
        const std::lock_guard lock(mutex_);
        started_ = true;
    }
    changed_.notify_all();
}

void RenderThread::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !started_; });
}

void RenderThread::loop() {
    platform::set_current_thread_name("ui-render");  // told apart from the loop's thread when measured
    if (enter_) enter_();
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return started_ || quit_; });
        if (!started_) break;
        // Unlocked during the work, so that a caller can enter wait() and sleep; started_ stays
        // true until the work returns.
        lock.unlock();
        work_();
        lock.lock();
        started_ = false;
        changed_.notify_all();
    }
    lock.unlock();
    if (leave_) leave_();
}

}  // namespace toolkit::shell
