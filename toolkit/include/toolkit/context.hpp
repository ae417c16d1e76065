#pragma once
// The context: a cheap handle over the shared state of one UI, behind a
// reader-writer lock. Every accessor takes the lock once and never calls back
// into the context while holding it.

#include <atomic>
#include <cassert>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <shared_mutex>  // std::shared_lock
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "toolkit/fonts.hpp"
#include "toolkit/id_type_map.hpp"
#include "toolkit/input_state.hpp"
#include "toolkit/layers.hpp"
#include "toolkit/memory.hpp"
#include "toolkit/output.hpp"
#include "toolkit/response.hpp"
#include "toolkit/state_lock.hpp"
#include "toolkit/tessellator.hpp"
#include "toolkit/text.hpp"

namespace toolkit {

struct ContextState {
    IdTypeMap data;
    InputState input;
    std::uint64_t cumulative_pass_nr = 0;  // passes run since the context was made
    std::uint64_t frame_nr = 0;            // frames begun since the context was made; a redone pass does not count
    int current_pass_index = 0;            // 0 for the first pass of a frame
    int max_passes = 2;
    std::vector<std::string> discard_reasons_this_pass;
    std::vector<std::string> frame_discard_reasons;
    bool discard_unanswered = false;  // the last allowed pass asked for another
    PlatformOutput platform_output;
    GraphicsState graphics;  // this pass's shapes
    TessellationOptions tessellation;
    std::vector<ClippedPrimitive> recycled_primitives;  // a painted frame's, filled again by the next
    TessellationCache tessellation_cache;
    InteractionState interaction;
    std::optional<Fonts> fonts;  // always set once the context exists
    GalleyCache galley_cache;
    Memory memory;
};

class Context {
public:
    // Wakes whoever runs the frames: called with the shortest delay in
    // seconds (0 = now) asked since its last call. It runs on the context's
    // own wake thread, never on a requesting thread, so it may take locks or
    // push window-system events; it must not hold a Context (the context
    // would keep itself alive) nor set the callback itself.
    using RepaintCallback = std::function<void(double delay_seconds)>;

    // Another layer's wake-up (the audio engine's) that reaches the frames
    // through the context's own wake thread, with no relay thread of its
    // own: when `fd` is readable (or every 50 ms without one, fd < 0), the
    // wake thread calls `take`, which empties the source and says whether a
    // repaint is due. `take` runs on the wake thread only.
    struct RepaintSource {
        int fd = -1;
        std::function<bool()> take;
    };

    Context();

    // Runs ui_fn once per pass (at most max_passes) and returns the last pass's output.
    template <class F>
    FullOutput run(RawInput raw, F&& ui_fn) {
        begin_frame(std::move(raw));
        for (;;) {
            ui_fn(*this);
            if (!end_pass()) break;
        }
        return end_frame();
    }

    // Shared-lock accessor: f(const ContextState&).
    template <class F>
    auto read(F&& f) const {
        LockCheck check(impl_.get());
        std::shared_lock lock(impl_->lock);
        return std::forward<F>(f)(std::as_const(impl_->state));
    }
    // Exclusive-lock accessor: f(ContextState&).
    template <class F>
    auto write(F&& f) const {
        LockCheck check(impl_.get());
        std::unique_lock lock(impl_->lock);
        return std::forward<F>(f)(impl_->state);
    }

    template <class F>
    auto data(F&& f) const { return read([&](const ContextState& s) { return f(s.data); }); }
    template <class F>
    auto data_mut(F&& f) const { return write([&](ContextState& s) { return f(s.data); }); }
    template <class F>
    auto input(F&& f) const { return read([&](const ContextState& s) { return f(s.input); }); }
    template <class F>
    auto input_mut(F&& f) const { return write([&](ContextState& s) { return f(s.input); }); }

    // Asks for another pass of this frame; the reason is reported in the output.
    void request_discard(std::string reason) const;
    // True when this pass will be thrown away (a discard was asked and a pass remains).
    bool will_discard() const;
    std::uint64_t cumulative_pass_nr() const;
    // Frames begun so far (1 during the first): a count of what the user saw,
    // which discarded passes do not advance.
    std::uint64_t frame_nr() const;
    int current_pass_index() const;
    // A number no other stretch of any context's life had, read without the
    // lock: it changes when a pass begins and when a frame ends, so a value a
    // thread read under the same number was read in this stretch.
    // Relaxed: it orders nothing; what is read under it is ordered by the lock.
    std::uint64_t pass_serial() const noexcept { return impl_->pass_serial.load(std::memory_order_relaxed); }
    void set_max_passes(int passes) const;  // at least 2

    // Replaces the fonts (and with them the font texture).
    std::expected<void, FontError> set_fonts(FontDefinitions definitions) const;
    // Exclusive accessor: glyph lookups rasterise into the atlas.
    // Laid-out text is cached while it is used every frame.
    template <class F>
    auto fonts(F&& f) const { return write([&](ContextState& s) { return f(*s.fonts); }); }
    // Only a text not laid out yet is copied: a cached one costs no allocation.
    std::shared_ptr<const Galley> layout_text(std::string_view text, const FontId& font, Color32 color,
                                              float wrap_width = std::numeric_limits<float>::infinity()) const;

    // Hands a painted frame's primitives back, as the frame gave them: the
    // next frame tessellates into their buffers instead of fresh ones, and
    // leaves a mesh whose shapes did not change as it is.
    void recycle_primitives(std::vector<ClippedPrimitive> primitives) const;

    // Registers a widget for this pass and reports its interaction.
    Response interact(LayerId layer, Rect clip_rect, Rect rect, Id id, Sense sense, bool enabled = true) const;
    // The widget as registered in the previous pass, if it was.
    std::optional<WidgetRect> previous_widget(Id id) const;

    // Repaint requests. Any thread may call these, the audio thread
    // included: they touch only lock-free atomics and, while a callback is
    // set, write once to an eventfd that does not block; they take no lock,
    // allocate nothing and never run the callback themselves. One made by
    // the thread running a frame, inside it, is answered by that frame's
    // repaint_delay alone: the callback is not called for it.
    void request_repaint() const noexcept { request_repaint_after(0.0); }
    void request_repaint_after(double seconds) const noexcept;
    // The thread that owns the frames (one thread at a time, never from
    // inside the callback). Replaces the callback, or clears it with an empty
    // one; when this returns, the previous callback has finished and is
    // never called again, so whatever it refers to may go. Throws
    // std::system_error when the system gives no eventfd or thread.
    void set_request_repaint_callback(RepaintCallback callback) const;
    // The same thread, the same guarantees: replaces the source (an empty
    // `take` clears it); when this returns the previous one is never asked
    // again. The source is watched while a callback is set.
    void set_repaint_source(RepaintSource source) const;

    friend bool operator==(const Context& a, const Context& b) { return a.impl_ == b.impl_; }

private:
    // The request side's eventfd and the wake thread that runs the callback.
    struct RepaintWake;

    struct Impl {
        Impl();
        ~Impl();
        mutable StateLock lock;
        ContextState state;
        // Outside the lock: written from any thread.
        std::atomic<double> repaint_delay{std::numeric_limits<double>::infinity()};
        // The thread between begin_frame and the end of end_frame: its
        // requests reach the frame's repaint_delay, so they need no wake-up.
        std::atomic<std::thread::id> frame_thread{};
        const std::unique_ptr<RepaintWake> wake;
        std::atomic<std::uint64_t> pass_serial;
    };
    static_assert(std::atomic<double>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                      std::atomic<std::thread::id>::is_always_lock_free,
                  "repaint requests come from audio threads");

    // Catches a re-entrant accessor on this thread, which would deadlock.
    struct LockCheck {
        static inline thread_local const void* t_locked = nullptr;
        explicit LockCheck(const Impl* impl) : prev(t_locked) {
            assert(prev != impl && "context accessor called while the context lock is held");
            t_locked = impl;
        }
        ~LockCheck() { t_locked = prev; }
        const void* prev;
    };

    void begin_frame(RawInput&& raw);
    bool end_pass();  // true: run another pass
    FullOutput end_frame();

    std::shared_ptr<Impl> impl_;
};

}  // namespace toolkit
