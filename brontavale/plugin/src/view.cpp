/*
 * Implements the editor view a host embeds, either as a child window or as an editor drawing to a
 * frame surface. It keeps a logical size and a content scale separately and derives the physical
 * size from both. Ticks come from the host's run loop, reached through the frame, so the
 * registration is renewed when the frame changes and dropped before the editor closes. Host edits
 * pass through a shared EditQueue, which the view drains on surface ticks and after several host
 * calls. Frame, editor, size and timer have separate locks, and pointers are taken out of them
 * before calls that may re-enter the view.
 */
#include "brontavale/plugin/view.hpp"

#include "brontavale/plugin/guard.hpp"
#include "fx_core/numeric.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace brontavale::plugin {
namespace {

constexpr float MIN_SCALE = 0.5f;
constexpr float MAX_SCALE = 4.0f;
constexpr float SCALE_CHANGE = 1.1920929e-7f;

// The non-finite case is handled first, because comparisons with NaN are false and std::clamp
// alone would return the NaN.
float clamp_scale(float s) noexcept { return std::clamp(fx_core::finite_or(s, 1.0f), MIN_SCALE, MAX_SCALE); }

std::int32_t saturate_i32(std::int64_t v) noexcept {
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// One physical side from a host rectangle: the width or height in 64 bits
// (a host's extreme coordinates overflow 32), at least 1, at most the
// window's largest side.
std::uint32_t physical_side(std::int32_t from, std::int32_t to) noexcept {
    const std::int64_t side = std::int64_t(to) - std::int64_t(from);
    return std::uint32_t(std::clamp<std::int64_t>(side, 1, MAX_EDITOR_SIDE));
}

// What an editor can be opened at or resized to: its pixel buffer and the
// window's copy of each frame are this large.
bool within_pixel_limit(std::uint32_t width, std::uint32_t height) noexcept {
    return std::int64_t(width) * std::int64_t(height) <= MAX_EDITOR_PIXELS;
}

// Rounds to the nearest pixel, halves away from zero: 101 at scale 1.5 is 151.5 and becomes 152.
std::uint32_t scaled_side(std::uint32_t logical, float scale) noexcept {
    const float rounded = fx_core::round_half_away(float(logical) * scale);
    const auto side = fx_core::saturating_cast<std::uint32_t>(rounded);
    return std::clamp<std::uint32_t>(side, 1, std::uint32_t(MAX_EDITOR_SIDE));
}

// A run-loop handler's reference count, shared by its interfaces; the
// handler is deleted with its last reference.
template <class Self, class... Interfaces>
class Counted : public Interfaces... {
public:
    vst::uint32 addRef() override { return vst::uint32(refs_.fetch_add(1) + 1); }
    vst::uint32 release() override {
        // The count comes from the subtraction itself, not from a second read, so just one
        // releasing thread can see zero and delete.
        const std::uint64_t count = refs_.fetch_sub(1) - 1;
        // The cast to Self is required: the destructor of Counted is protected and not virtual, so
        // the object must be deleted as its full type.
        if (count == 0) delete static_cast<Self*>(this);
        return vst::uint32(count);
    }

protected:
    ~Counted() = default;

private:
    // Starts at 1 for the creator; that reference passes to the RunLoopRegistration, which
    // releases it.
    std::atomic<std::uint64_t> refs_{1};
};

// The edit timer of a frame-surface editor: the editor thread's host edits
// wait in the queue until the UI thread delivers them here.
class FrameTimer final : public Counted<FrameTimer, vst::ITimerHandler> {
public:
    explicit FrameTimer(std::shared_ptr<EditQueue> queue) : queue_(std::move(queue)) {}

    vst::tresult queryInterface(const char* iid, void** obj) override {
        if (!obj) return vst::kInvalidArgument;
        *obj = nullptr;
        if (!iid) return vst::kInvalidArgument;
        if (!vst::FUnknown_iid.matches(iid) && !vst::ITimerHandler_iid.matches(iid)) return vst::kNoInterface;
        addRef();
        *obj = static_cast<vst::ITimerHandler*>(this);
        return vst::kResultOk;
    }
    // Exceptions stop here, as they must not unwind into the host's run loop.
    void onTimer() override {
        try {
            queue_->drain_host_edits();
        } catch (...) {
        }
    }

private:
    // The destructor is private so that the handler ends only through release(), and the base
    // needs access to run it.
    friend class Counted<FrameTimer, vst::ITimerHandler>;
    ~FrameTimer() = default;
    // Shared ownership keeps the queue alive if the host holds on to the timer after the view is
    // gone.
    std::shared_ptr<EditQueue> queue_;
};

// A child window's ticks and events on the host's run loop. It holds the
// editor weakly: a tick after the editor closed does nothing.
class WindowTicks final : public Counted<WindowTicks, vst::ITimerHandler, vst::IEventHandler> {
public:
    explicit WindowTicks(std::weak_ptr<OpenEditor> editor) : editor_(std::move(editor)) {}

    vst::tresult queryInterface(const char* iid, void** obj) override {
        if (!obj) return vst::kInvalidArgument;
        *obj = nullptr;
        if (!iid) return vst::kInvalidArgument;
        // Both interfaces derive from FUnknown, so a request for it is always answered with the
        // timer side. That avoids an ambiguous cast and gives the object a single identity.
        if (vst::FUnknown_iid.matches(iid) || vst::ITimerHandler_iid.matches(iid)) {
            *obj = static_cast<vst::ITimerHandler*>(this);
        } else if (vst::IEventHandler_iid.matches(iid)) {
            *obj = static_cast<vst::IEventHandler*>(this);
        } else {
            return vst::kNoInterface;
        }
        addRef();
        return vst::kResultOk;
    }
    // A host may unregister the handler from inside the call (closing the
    // editor in a tick): the editor lives on through the locked handle, and
    // nothing here touches the handler afterwards.
    void onTimer() override {
        try {
            if (const auto editor = editor_.lock()) editor->on_timer();
        } catch (...) {
        }
    }
    void onFDIsSet(int) override {
        try {
            if (const auto editor = editor_.lock()) editor->on_events();
        } catch (...) {
        }
    }

private:
    friend class Counted<WindowTicks, vst::ITimerHandler, vst::IEventHandler>;
    ~WindowTicks() = default;
    std::weak_ptr<OpenEditor> editor_;
};

}  // namespace

// What is registered with the host's run loop: the loop and the handler
// (each with one reference of ours), unregistered and released on drop.
class RunLoopRegistration {
public:
    // Takes over one reference each to the loop and the handler; the caller must not release them
    // afterwards.
    RunLoopRegistration(vst::IRunLoop* loop, vst::FUnknown* handler, vst::ITimerHandler* timer)
        : loop_(loop), handler_(handler), timer_(timer) {}
    // A copy would unregister and release the same pointers twice.
    RunLoopRegistration(const RunLoopRegistration&) = delete;
    RunLoopRegistration& operator=(const RunLoopRegistration&) = delete;
    // Unregistering comes first, while the loop and the handler are still referenced. Only
    // registrations that succeeded are undone, so a partly registered object can simply be
    // destroyed.
    ~RunLoopRegistration() {
        if (timer_registered_) loop_->unregisterTimer(timer_);
        if (events_) loop_->unregisterEventHandler(events_);
        loop_->release();
        handler_->release();
    }
    bool register_timer(std::uint64_t ms) {
        timer_registered_ = loop_->registerTimer(timer_, ms) == vst::kResultOk;
        return timer_registered_;
    }
    bool register_events(vst::IEventHandler* events, int fd) {
        if (loop_->registerEventHandler(events, fd) != vst::kResultOk) return false;
        events_ = events;
        return true;
    }

private:
    vst::IRunLoop* loop_;
    vst::FUnknown* handler_;
    vst::ITimerHandler* timer_;
    bool timer_registered_ = false;
    vst::IEventHandler* events_ = nullptr;
};

EditorSize scale_editor_size(std::uint32_t width, std::uint32_t height, float scale) noexcept {
    return {scaled_side(width, scale), scaled_side(height, scale)};
}

EditorView* EditorView::create(std::shared_ptr<ParamStore> store, std::shared_ptr<HandlerSlot> handlers) {
    return new EditorView(std::move(store), std::move(handlers));
}

EditorView::EditorView(std::shared_ptr<ParamStore> store, std::shared_ptr<HandlerSlot> handlers)
    : queue_(std::make_shared<EditQueue>(std::move(store), std::move(handlers))) {}

// Ticks stop before the editor closes, and the queue is drained after that so edits made while
// closing still reach the host. The frame is released last. The drain is wrapped because an
// exception leaving a destructor ends the process.
EditorView::~EditorView() {
    stop_frame_timer();
    std::shared_ptr<OpenEditor> editor;
    {
        BreakableLock lock(editor_lock_, true);
        if (lock.held()) editor = std::move(editor_);
    }
    close_open_editor(std::move(editor));
    try {
        queue_->drain_host_edits();
    } catch (...) {
    }
    queue_->set_deferred(false);
    vst::IPlugFrame* frame = nullptr;
    {
        BreakableLock lock(frame_lock_, true);
        if (lock.held()) frame = std::exchange(frame_, nullptr);
    }
    if (frame) frame->release();
}

vst::tresult EditorView::queryInterface(const char* iid, void** obj) {
    if (!obj) return vst::kInvalidArgument;
    *obj = nullptr;
    if (!iid) return vst::kInvalidArgument;
    if (vst::FUnknown_iid.matches(iid) || vst::IPlugView_iid.matches(iid)) {
        *obj = static_cast<vst::IPlugView*>(this);
    } else if (vst::IPlugViewContentScaleSupport_iid.matches(iid)) {
        *obj = static_cast<vst::IPlugViewContentScaleSupport*>(this);
    } else {
        return vst::kNoInterface;
    }
    addRef();
    return vst::kResultOk;
}

vst::uint32 EditorView::addRef() { return vst::uint32(refs_.fetch_add(1) + 1); }

vst::uint32 EditorView::release() {
    const std::uint64_t count = refs_.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return vst::uint32(count);
}

float EditorView::clamped_scale() const noexcept { return clamp_scale(scale_.load()); }

// If the size lock is not obtained, the default logical size is used instead of a possibly
// half-written one.
EditorSize EditorView::scaled_editor_size(float scale) noexcept {
    std::uint32_t w = DEFAULT_EDITOR_WIDTH, h = DEFAULT_EDITOR_HEIGHT;
    {
        BreakableLock lock(size_lock_, true);
        if (lock.held()) {
            w = width_;
            h = height_;
        }
    }
    return scale_editor_size(w, h, scale);
}

vst::tresult EditorView::isPlatformTypeSupported(const char* type) {
    if (!type) return vst::kInvalidArgument;
    const std::string_view t(type);
    return t == vst::kPlatformTypeX11EmbedWindowID || t == FRAME_SURFACE_TYPE ? vst::kResultTrue : vst::kResultFalse;
}

// Opens the editor under the editor lock, so a second attach finds the slot filled and is refused.
// The timer is registered after that block because register_frame_timer takes the same lock.
vst::tresult EditorView::attached(void* parent, const char* type) {
    if (!parent) return vst::kInvalidArgument;
    if (isPlatformTypeSupported(type) != vst::kResultTrue) return vst::kInvalidArgument;
    return guarded([&]() -> vst::tresult {
        const bool surface = std::string_view(type) == FRAME_SURFACE_TYPE;
        const float scale = clamped_scale();
        const EditorPaths paths = editor_paths();
        {
            BreakableLock lock(editor_lock_, true);
            if (!lock.held() || editor_) return vst::kResultFalse;
            queue_->note_attached();
            surface_.store(surface);
            // Set before the editor opens, so the queue is already in the right mode when the
            // editor receives it.
            queue_->set_deferred(surface);
            // Used by the refusals below, so a failed attach leaves no surface mode behind.
            const auto clear_flags = [&] {
                surface_.store(false);
                queue_->set_deferred(false);
            };
            const EditorSize size = scaled_editor_size(scale);
            if (!within_pixel_limit(size.width, size.height)) {
                clear_flags();
                return vst::kResultFalse;
            }
            if (!surface) {
                std::unique_ptr<OpenEditor> opened;
                // This entry may be empty; that counts as a failure to open and is reported as
                // kResultFalse.
                if (paths.open_child_editor) {
                    opened = paths.open_child_editor(queue_, reinterpret_cast<std::uintptr_t>(parent), size, scale);
                }
                if (!opened) {
                    clear_flags();
                    return vst::kResultFalse;
                }
                editor_ = std::move(opened);
            } else {
                // For a surface editor, parent points to a descriptor rather than being a window
                // id, and it is checked before anything is opened.
                const auto descriptor = check_surface_descriptor(parent);
                if (!descriptor) {
                    clear_flags();
                    return vst::kInvalidArgument;
                }
                std::unique_ptr<OpenEditor> opened;
                if (paths.open_surface_editor) opened = paths.open_surface_editor(queue_, *descriptor, size, scale);
                if (!opened) {
                    clear_flags();
                    return vst::kResultFalse;
                }
                editor_ = std::move(opened);
            }
        }
        // A child window without the host's run loop would never draw.
        if (!register_frame_timer() && !surface) {
            std::shared_ptr<OpenEditor> editor;
            {
                BreakableLock lock(editor_lock_, true);
                if (lock.held()) editor = std::move(editor_);
            }
            close_open_editor(std::move(editor));
            surface_.store(false);
            queue_->set_deferred(false);
            return vst::kResultFalse;
        }
        return vst::kResultOk;
    });
}

// Takes the handle by value and is called without the editor lock, since closing may call back
// into the view. An empty handle is accepted, so closing twice does no harm.
void EditorView::close_open_editor(std::shared_ptr<OpenEditor> editor) noexcept {
    if (!editor) return;
    try {
        editor->close_editor();
    } catch (...) {
    }
    editor.reset();
}

// Follows the same order as the destructor: ticks, editor, queued edits, frame. Each slot is
// emptied as it is taken, so the later destructor finds nothing left to close or release.
vst::tresult EditorView::removed() {
    return guarded([&]() -> vst::tresult {
        stop_frame_timer();
        std::shared_ptr<OpenEditor> editor;
        {
            BreakableLock lock(editor_lock_, true);
            if (!lock.held()) return vst::kResultFalse;
            editor = std::move(editor_);
        }
        close_open_editor(std::move(editor));
        // Drained before deferral is switched off, so edits already waiting are handed over first.
        queue_->drain_host_edits();
        queue_->set_deferred(false);
        surface_.store(false);
        vst::IPlugFrame* frame = nullptr;
        {
            BreakableLock lock(frame_lock_, true);
            if (lock.held()) frame = std::exchange(frame_, nullptr);
        }
        if (frame) frame->release();
        return vst::kResultOk;
    });
}

vst::tresult EditorView::onWheel(float) { return vst::kResultFalse; }
vst::tresult EditorView::onKeyDown(vst::char16, vst::int16, vst::int16) { return vst::kResultFalse; }
vst::tresult EditorView::onKeyUp(vst::char16, vst::int16, vst::int16) { return vst::kResultFalse; }

vst::tresult EditorView::getSize(vst::ViewRect* size) {
    if (!size) return vst::kInvalidArgument;
    return guarded([&] {
        const EditorSize s = scaled_editor_size(clamped_scale());
        *size = {0, 0, std::int32_t(s.width), std::int32_t(s.height)};
        return vst::kResultOk;
    });
}

void EditorView::send_editor_message(const EditorMessage& message) {
    std::shared_ptr<OpenEditor> editor;
    {
        BreakableLock lock(editor_lock_, true);
        if (!lock.held()) return;
        editor = editor_;
    }
    // Outside the slot's lock: a child window may call the host, and the
    // host back into the view, while it applies the message.
    if (editor) editor->send_editor_message(message);
}

// The host gives physical pixels; the view stores the logical size and passes the physical one to
// the editor. A width of 1500 at scale 1.5 is kept as 1000. The clamped scale is at least 0.5, so
// the division is always defined.
vst::tresult EditorView::onSize(vst::ViewRect* new_size) {
    if (!new_size) return vst::kInvalidArgument;
    return guarded([&] {
        const std::uint32_t w = physical_side(new_size->left, new_size->right);
        const std::uint32_t h = physical_side(new_size->top, new_size->bottom);
        // Refused before anything is stored, so the previous size stays in force.
        if (!within_pixel_limit(w, h)) return vst::kResultFalse;
        const float scale = clamped_scale();
        {
            BreakableLock lock(size_lock_, true);
            if (lock.held()) {
                width_ = std::max<std::uint32_t>(1, fx_core::saturating_cast<std::uint32_t>(
                                                        fx_core::round_half_away(float(w) / scale)));
                height_ = std::max<std::uint32_t>(1, fx_core::saturating_cast<std::uint32_t>(
                                                         fx_core::round_half_away(float(h) / scale)));
            }
        }
        send_editor_message(EditorMessage::resize(std::int32_t(w), std::int32_t(h)));
        queue_->drain_host_edits();
        return vst::kResultOk;
    });
}

vst::tresult EditorView::onFocus(vst::TBool state) {
    return guarded([&] {
        send_editor_message(EditorMessage::focus(state != 0));
        queue_->drain_host_edits();
        return vst::kResultOk;
    });
}

// The old registration belongs to the old frame's run loop, so it is dropped before the frame is
// replaced.
vst::tresult EditorView::setFrame(vst::IPlugFrame* frame) {
    return guarded([&]() -> vst::tresult {
        stop_frame_timer();
        // The new frame is referenced before the old one is released, so passing the same frame
        // again cannot destroy it in between.
        if (frame) frame->addRef();
        vst::IPlugFrame* old = nullptr;
        {
            BreakableLock lock(frame_lock_, true);
            if (!lock.held()) {
                if (frame) frame->release();
                return vst::kResultFalse;
            }
            old = std::exchange(frame_, frame);
        }
        if (old) old->release();
        bool open = false;
        {
            BreakableLock lock(editor_lock_, true);
            open = lock.held() && editor_ != nullptr;
        }
        // The registrations follow the frame while an editor is open.
        if (open) register_frame_timer();
        return vst::kResultOk;
    });
}

vst::tresult EditorView::canResize() { return vst::kResultTrue; }

// Adjusts only the right and bottom edges, leaving the origin in place. With left 100, right 200
// and a minimum width of 400, right becomes 500.
vst::tresult EditorView::checkSizeConstraint(vst::ViewRect* rect) {
    if (!rect) return vst::kInvalidArgument;
    return guarded([&] {
        const float scale = clamped_scale();
        const std::int64_t min_w = fx_core::saturating_cast<std::int32_t>(float(MIN_EDITOR_WIDTH) * scale);
        const std::int64_t min_h = fx_core::saturating_cast<std::int32_t>(float(MIN_EDITOR_HEIGHT) * scale);
        // In 64 bits: the host's coordinates may lie anywhere in 32.
        const auto fit = [](std::int32_t from, std::int32_t& to, std::int64_t min_side) {
            const std::int64_t side = std::int64_t(to) - std::int64_t(from);
            if (side < min_side) to = saturate_i32(std::int64_t(from) + min_side);
            else if (side > MAX_EDITOR_SIDE) to = saturate_i32(std::int64_t(from) + MAX_EDITOR_SIDE);
        };
        fit(rect->left, rect->right, min_w);
        fit(rect->top, rect->bottom, min_h);
        return vst::kResultTrue;
    });
}

// The logical size stays the same, so a new scale changes the physical one: 800 by 600 going from
// scale 1 to 2 asks the host for 1600 by 1200. The editor learns the scale before the host is
// asked to resize.
vst::tresult EditorView::setContentScaleFactor(float factor) {
    if (!std::isfinite(factor) || factor < MIN_SCALE || factor > MAX_SCALE) return vst::kInvalidArgument;
    return guarded([&] {
        const float old = scale_.exchange(factor);
        send_editor_message(EditorMessage::scale_to(factor));
        // Repeating the current factor does not trigger another resize request.
        if (std::fabs(clamp_scale(old) - clamp_scale(factor)) > SCALE_CHANGE) {
            vst::IPlugFrame* frame = nullptr;
            {
                BreakableLock lock(frame_lock_, true);
                if (lock.held() && frame_) {
                    frame = frame_;
                    // An extra reference keeps the frame alive once the lock is dropped.
                    // resizeView must run without the lock, because the host may call back into
                    // the view from it.
                    frame->addRef();
                }
            }
            if (frame) {
                const EditorSize s = scaled_editor_size(clamp_scale(factor));
                vst::ViewRect rect{0, 0, std::int32_t(s.width), std::int32_t(s.height)};
                frame->resizeView(static_cast<vst::IPlugView*>(this), &rect);
                frame->release();
            }
        }
        queue_->drain_host_edits();
        return vst::kResultOk;
    });
}

// Replaces the current registration. Returns false if there is no frame, the frame offers no run
// loop, or a handler cannot be registered.
bool EditorView::register_frame_timer() {
    stop_frame_timer();
    vst::IPlugFrame* frame = nullptr;
    {
        BreakableLock lock(frame_lock_, true);
        if (!lock.held() || !frame_) return false;
        frame = frame_;
        frame->addRef();
    }
    void* found = nullptr;
    const vst::tresult asked = frame->queryInterface(vst::IRunLoop_iid.data(), &found);
    frame->release();
    if (asked != vst::kResultOk || !found) return false;
    // The query returned the loop with a reference, which the registration below takes over.
    auto* loop = static_cast<vst::IRunLoop*>(found);

    std::unique_ptr<RunLoopRegistration> registration;
    if (surface_.load()) {
        auto* timer = new FrameTimer(queue_);
        registration = std::make_unique<RunLoopRegistration>(loop, timer, timer);
        // On this and the later early returns, destroying the local registration undoes what was
        // registered and releases the loop and the handler.
        if (!registration->register_timer(FRAME_TIMER_MS)) return false;
    } else {
        std::shared_ptr<OpenEditor> editor;
        {
            BreakableLock lock(editor_lock_, true);
            if (lock.held()) editor = editor_;
        }
        const std::uint32_t period = editor ? editor->timer_period_ms() : 0;
        const int fd = editor ? editor->event_fd() : -1;
        auto* ticks = new WindowTicks(editor);
        registration = std::make_unique<RunLoopRegistration>(loop, static_cast<vst::ITimerHandler*>(ticks), ticks);
        // Tested only after the registration exists, so that it owns the loop and the handler and
        // releases both on this path.
        if (!editor || period == 0 || fd < 0) return false;
        if (!registration->register_timer(period) || !registration->register_events(ticks, fd)) return false;
    }
    // Declared outside the locked block so that a displaced registration is destroyed after the
    // lock is released; its destructor calls the host.
    std::unique_ptr<RunLoopRegistration> previous;
    {
        BreakableLock lock(timer_lock_, true);
        if (!lock.held()) return false;
        previous = std::exchange(timer_, std::move(registration));
    }
    return true;
}

// Moves the registration out under the lock and destroys it outside, because unregistering calls
// the host, which may re-enter the view. With nothing registered it does nothing.
void EditorView::stop_frame_timer() noexcept {
    std::unique_ptr<RunLoopRegistration> registration;
    {
        BreakableLock lock(timer_lock_, true);
        if (lock.held()) registration = std::move(timer_);
    }
    registration.reset();
}

}  // namespace brontavale::plugin
