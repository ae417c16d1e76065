#pragma once
// A frame's drawing on a thread of its own, one frame at a time: the window's
// GL context is current there, so while the rasteriser (a software one, on
// machines without a GPU) draws and shows a frame, the loop's own thread is
// back waiting for input. It builds the next frame only once this one is
// drawn, in the same storage.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace toolkit::shell {

class RenderThread {
public:
    // `enter` runs first on the new thread (makes the context current
    // there), `work` once for each start(), `leave` last.
    RenderThread(std::function<void()> enter, std::function<void()> work, std::function<void()> leave);
    // Waits for the work in hand, then ends the thread.
    ~RenderThread();
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    // Runs the work once more; call only while idle (after wait()).
    void start();
    // Returns once the work last started has ended: what it wrote is then
    // the caller's to read and change until the next start().
    void wait();

private:
    void loop();

    std::function<void()> enter_, work_, leave_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;  // work asked for and not yet ended
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace toolkit::shell
