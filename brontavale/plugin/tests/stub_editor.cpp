// The stub editor paths of the test bundle, installed when the copy loads.
#include "stub_editor.hpp"

#include "brontavale/plugin/window/child_window.hpp"

#include <optional>
#include <vector>

namespace {

using namespace brontavale::plugin;

// The shared record of this loaded copy: both open paths and the editors write it, and the host
// reads it and sets its switches through the exported pointer. No lock guards it, so host and
// editor must take turns on it.
StubEditorLog log_record;

class StubEditor final : public OpenEditor {
public:
    // The timer callback captures this, so the editor must keep its address while the timer runs.
    // The window is moved into window_ first, because post reads it from there. Without a window
    // no timer starts.
    explicit StubEditor(std::optional<ChildWindow> window) : window_(std::move(window)) {
        if (!window_) return;
        (void)start_child_timer(*window_, std::chrono::milliseconds(16), [this] { post(); });
    }
    ~StubEditor() override { ++log_record.destroyed; }

    void send_editor_message(const EditorMessage& message) override {
        // Past 64 messages the count stays at 64 and later ones are dropped, so the index never
        // leaves the array.
        if (log_record.message_count < 64) log_record.messages[log_record.message_count++] = message;
        if (window_ && message.kind == EditorMessageKind::Resize) {
            (void)resize_child_window(*window_, std::uint32_t(message.width), std::uint32_t(message.height));
        }
    }
    void close_editor() override {
        // A repeated close returns here, so closed counts editors rather than calls.
        if (closed_) return;
        closed_ = true;
        ++log_record.closed;
        if (window_) (void)stop_child_timer(*window_);
    }
    // Without a window: any descriptor will do, the host's loop is a stub too.
    int event_fd() const override { return window_ ? child_window_fd(*window_) : 0; }
    std::uint32_t timer_period_ms() const override { return window_ ? child_timer_period(*window_) : 16; }
    void on_events() override {
        ++log_record.event_calls;
        if (window_) (void)pump_child_window(*window_);
    }
    void on_timer() override {
        ++log_record.ticks;
        // The hook may close the editor from here. window_ is read after it returns, so the owner
        // must keep the object alive until on_timer is done.
        if (log_record.on_tick) log_record.on_tick(log_record.on_tick_context);
        if (window_) (void)child_window_tick(*window_);
    }

private:
    void post() {
        // The size is read afresh for each frame, so the first post after a resize already has the
        // new width as its row stride.
        const auto [w, h] = child_window_size(*window_);
        frame_.resize(std::size_t(w) * h);
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) frame_[std::size_t(y) * w + x] = stub_pattern(x, y, w, h);
        }
        if (invalidate_child_window(*window_, frame_)) ++log_record.frames_posted;
    }

    std::optional<ChildWindow> window_;
    std::vector<std::uint32_t> frame_;
    bool closed_ = false;
};

std::unique_ptr<OpenEditor> open_child(std::shared_ptr<EditQueue> bridge, std::uint64_t parent, EditorSize size,
                                       float scale) {
    ++log_record.opened;
    log_record.parent = parent;
    log_record.open_width = size.width;
    log_record.open_height = size.height;
    log_record.open_scale = scale;
    log_record.attach_count = bridge->attach_count();
    log_record.window_error = 0;
    log_record.window_id = 0;
    // Checked after the counters, so a refused open still counts as opened.
    if (log_record.refuse_open) return nullptr;
    if (!log_record.real_window) return std::make_unique<StubEditor>(std::nullopt);
    auto window = attach_child_window(parent, size.width, size.height);
    if (!window) {
        // One is added so that an error kind of 0 can be told from no error.
        log_record.window_error = int(window.error().kind) + 1;
        return nullptr;
    }
    log_record.window_id = child_window_id(*window);
    return std::make_unique<StubEditor>(std::move(*window));
}

std::unique_ptr<OpenEditor> open_surface(std::shared_ptr<EditQueue> bridge, const FrameSurfaceDescriptor&,
                                         EditorSize size, float scale) {
    ++log_record.surface_opened;
    log_record.open_width = size.width;
    log_record.open_height = size.height;
    log_record.open_scale = scale;
    log_record.attach_count = bridge->attach_count();
    if (log_record.refuse_open) return nullptr;
    // The edit is in the queue before the caller holds the editor.
    if (log_record.edit_on_open) {
        bridge->push_host_edit({HostEditKind::Perform, log_record.edit_id, log_record.edit_value});
    }
    return std::make_unique<StubEditor>(std::nullopt);
}

// This initialiser runs inside dlopen, so the stub paths are in place before the host can look up
// the record.
const bool installed = install_editor_paths(EditorPaths{open_child, open_surface});

}  // namespace

// C linkage keeps the name unmangled, which is what lets dlsym find it.
extern "C" __attribute__((visibility("default"))) StubEditorLog* BrontavaleStubEditor() {
    (void)installed;
    return &log_record;
}

// The stub's paths are installed when the copy loads.
void bundle_editor_setup() {}
