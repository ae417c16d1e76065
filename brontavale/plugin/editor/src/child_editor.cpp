#include "brontavale/plugin/window/child_window.hpp"
#include "brontavale/plugin/editor/embedded_editor.hpp"

#include <mutex>

namespace brontavale::plugin {
namespace {

constexpr auto WINDOW_TIMER = std::chrono::milliseconds(16);

// Host edits made while the tick holds the editor wait until it has let go:
// a host may call back into the view from inside performEdit.
class TickDeferral {
public:
    explicit TickDeferral(EditQueue& queue) : queue_(queue) { queue_.set_tick_deferred(true); }
    ~TickDeferral() { queue_.set_tick_deferred(false); }
    TickDeferral(const TickDeferral&) = delete;
    TickDeferral& operator=(const TickDeferral&) = delete;

private:
    EditQueue& queue_;
};

class ChildEditor final : public OpenEditor {
public:
    ChildEditor(std::shared_ptr<EditQueue> bridge, std::unique_ptr<EditorCore> core, ChildWindow window)
        : bridge_(std::move(bridge)), core_(std::move(core)), window_(std::move(window)) {
        // A timer that cannot start leaves the editor open and undrawn.
        (void)start_child_timer(*window_, WINDOW_TIMER, [this] { frame(); });
    }

    void send_editor_message(const EditorMessage& message) override {
        std::lock_guard window_lock(window_mutex_);
        std::lock_guard core_lock(core_mutex_);
        if (!window_) return;
        if (message.kind == EditorMessageKind::Resize) {
            const auto side = [](std::int32_t v) { return v <= 0 ? 1u : std::uint32_t(v); };
            if (!resize_child_window(*window_, side(message.width), side(message.height))) return;
        }
        apply_editor_message(*core_, message);
    }

    void close_editor() override {
        {
            std::lock_guard window_lock(window_mutex_);
            if (closed_ || !window_) return;
            closed_ = true;
            (void)stop_child_timer(*window_);
        }
        {
            std::lock_guard core_lock(core_mutex_);
            core_->app->end_open_gesture();
        }
        bridge_->drain_host_edits();
    }

    int event_fd() const override { return window_ ? child_window_fd(*window_) : -1; }
    std::uint32_t timer_period_ms() const override { return window_ ? child_timer_period(*window_) : 0; }
    void on_events() override {
        std::unique_lock window_lock(window_mutex_, std::try_to_lock);
        if (window_lock && window_) (void)pump_child_window(*window_);
    }
    // The window's events, then (through its timer callback) one frame.
    void on_timer() override {
        if (window_ && !closed_) (void)child_window_tick(*window_);
    }

private:
    void frame() {
        {
            // Tries only: a tick that finds the editor busy (the host
            // re-entered the view) skips rather than waits.
            std::unique_lock window_lock(window_mutex_, std::try_to_lock);
            if (!window_lock || !window_ || closed_) return;
            std::unique_lock core_lock(core_mutex_, std::try_to_lock);
            if (!core_lock) return;
            // Hidden, the editor draws nothing; its input waits in the
            // window's bounded queue.
            set_editor_hidden(*core_, !child_window_visible(*window_));
            if (core_->hidden || core_->sizeless) return;
            auto input = collect_child_input(*window_, core_->scale);
            if (!input) return;
            const auto [w, h] = child_window_size(*window_);
            core_->width = std::max<std::uint32_t>(w, 1);
            core_->height = std::max<std::uint32_t>(h, 1);
            TickDeferral deferral(*bridge_);
            const EditorFrame drawn = run_editor_tick(*core_, std::move(*input));
            if (drawn.drawn) (void)invalidate_child_window_rects(*window_, core_->pixels, drawn.changed);
            if (!drawn.copied_text.empty()) (void)set_child_clipboard_text(*window_, drawn.copied_text);
            // Typing into a field the user clicked wants the keyboard; once,
            // when the field starts taking it, so a host that refuses is not
            // asked every frame.
            if (drawn.text_entry) {
                if (*drawn.text_entry && !text_entry_) (void)request_child_keyboard_focus(*window_);
                text_entry_ = *drawn.text_entry;
            }
        }
        bridge_->drain_host_edits();
    }

    std::shared_ptr<EditQueue> bridge_;
    std::mutex core_mutex_;
    std::unique_ptr<EditorCore> core_;
    std::mutex window_mutex_;
    // Declared last: the window goes first, then the core.
    std::optional<ChildWindow> window_;
    bool closed_ = false;
    bool text_entry_ = false;
};

}  // namespace

std::unique_ptr<OpenEditor> open_child_editor(std::shared_ptr<EditQueue> bridge, std::uint64_t parent,
                                              EditorSize size, float scale) {
    const EditorFactory factory = editor_factory();
    if (!factory || !bridge) return nullptr;
    auto app = factory(bridge);
    const std::uint32_t w = std::max<std::uint32_t>(size.width, 1), h = std::max<std::uint32_t>(size.height, 1);
    auto window = attach_child_window(parent, w, h);
    if (!window) return nullptr;
    auto core = new_editor_core(std::move(app), w, h, scale, true);
    if (!core) return nullptr;
    return std::make_unique<ChildEditor>(std::move(bridge), std::move(core), std::move(*window));
}

}  // namespace brontavale::plugin
