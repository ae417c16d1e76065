#pragma once
// Wakes the frame loop for the audio and worker threads: they only notify
// the shared RepaintSignal (an eventfd write, allowed on the audio thread),
// and this thread turns each notification into a repaint request of the
// toolkit context, so nothing but the UI thread's own shell calls SDL.
#include <memory>
#include <optional>
#include <string>

#include "audio_device/thread.hpp"
#include "bv_engine/engine_render.hpp"
#include "toolkit/context.hpp"

namespace brontavale {

inline constexpr const char* REPAINT_THREAD_NAME = "bronta repaint";

class RepaintWaker {
public:
    // Starts the thread; without an eventfd on the signal it polls every
    // 50 ms instead. The text tells why no thread could start (the window
    // then only wakes on input and its own timers).
    static std::expected<std::unique_ptr<RepaintWaker>, std::string> start(
        toolkit::Context ctx, std::shared_ptr<bv_engine::RepaintSignal> signal);
    // Stops and joins the thread.
    ~RepaintWaker();
    RepaintWaker(const RepaintWaker&) = delete;
    RepaintWaker& operator=(const RepaintWaker&) = delete;

private:
    RepaintWaker() = default;
    void run();

    toolkit::Context ctx_;
    std::shared_ptr<bv_engine::RepaintSignal> signal_;
    int stop_fd_ = -1;
    audio_device::NamedThread thread_;
};

}  // namespace brontavale
