#pragma once
// What the plug view needs of the editor: the editor's content behind the
// process-wide editor factory, the message an open editor takes, and the two
// paths that open one (a child window of the host's window, or a frame
// surface the host provides). The view holds whichever path opened as an
// `OpenEditor`; the paths themselves are installed once, like the factory.
#include "brontavale/plugin/edit_queue.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace toolkit {
class Context;
}

namespace brontavale::plugin {

// The editor's content, run once per frame by either path.
class EditorApp {
public:
    virtual ~EditorApp() = default;
    // Before each frame: the host's language and dark mode into the toolkit.
    virtual void sync_before_frame(const toolkit::Context& ctx) = 0;
    // Inside each frame.
    virtual void editor_frame_ui(const toolkit::Context& ctx) = 0;
    // When the editor closes: an open host gesture is ended.
    virtual void end_open_gesture() = 0;
    // Each tick: whether something outside the input changed.
    virtual bool needs_repaint() = 0;
};

// Given the view's edit queue as the host bridge, a new editor state.
using EditorFactory = std::unique_ptr<EditorApp> (*)(std::shared_ptr<EditQueue> bridge);

// The factory cell is filled once; later calls change nothing and say so.
bool install_editor_factory(EditorFactory factory) noexcept;
EditorFactory editor_factory() noexcept;

enum class EditorMessageKind : std::uint8_t { Resize = 0, Scale = 1, Focus = 2, Stop = 3 };

// A size, scale or focus change for an open editor, passed by copy.
struct EditorMessage {
    EditorMessageKind kind = EditorMessageKind::Stop;
    std::int32_t width = 0;   // Resize: physical pixels as the host gave them
    std::int32_t height = 0;
    float scale = 1.0f;       // Scale
    std::uint8_t focused = 0; // Focus: 0 or 1

    static EditorMessage resize(std::int32_t w, std::int32_t h) { return {EditorMessageKind::Resize, w, h, 1.0f, 0}; }
    static EditorMessage scale_to(float s) { return {EditorMessageKind::Scale, 0, 0, s, 0}; }
    static EditorMessage focus(bool f) { return {EditorMessageKind::Focus, 0, 0, 1.0f, std::uint8_t(f ? 1 : 0)}; }
    static EditorMessage stop() { return {}; }
    friend bool operator==(const EditorMessage&, const EditorMessage&) = default;
};

// The host's frame-surface descriptor as read at attach: version 1, at least
// 48 bytes, a host context and four callbacks (all required).
struct FrameSurfaceDescriptor {
    std::uint32_t version;
    std::uint32_t size;
    void* context;
    void (*present)(void* context, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height);
    std::uint32_t (*read_input)(void* context, void* records, std::uint32_t capacity);
    std::uint8_t (*wait)(void* context, std::uint32_t milliseconds);
    void (*set_cursor)(void* context, std::uint32_t code);
};
static_assert(sizeof(FrameSurfaceDescriptor) == 48 && offsetof(FrameSurfaceDescriptor, present) == 16 &&
              offsetof(FrameSurfaceDescriptor, set_cursor) == 40);

// A copy of the host's descriptor, or none when it is unusable.
std::optional<FrameSurfaceDescriptor> check_surface_descriptor(const void* pointer) noexcept;

// An open editor as the view holds it.
class OpenEditor {
public:
    virtual ~OpenEditor() = default;
    // Applies (child window) or queues (frame surface) a message.
    virtual void send_editor_message(const EditorMessage& message) = 0;
    // Stops the editor; a second call does nothing more.
    virtual void close_editor() = 0;
    // A child window lives on the host's run loop: the descriptor its
    // events arrive on (-1: none), drained when readable and on each tick
    // of the window timer, whose period is given in milliseconds (0: none).
    virtual int event_fd() const { return -1; }
    virtual std::uint32_t timer_period_ms() const { return 0; }
    virtual void on_events() {}
    virtual void on_timer() {}
};

struct EditorSize {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
};

// The two ways an editor opens; a path that is not there opens nothing.
struct EditorPaths {
    // `parent` is the host's X window id.
    std::unique_ptr<OpenEditor> (*open_child_editor)(std::shared_ptr<EditQueue> bridge, std::uint64_t parent,
                                                     EditorSize size, float scale) = nullptr;
    std::unique_ptr<OpenEditor> (*open_surface_editor)(std::shared_ptr<EditQueue> bridge,
                                                       const FrameSurfaceDescriptor& descriptor, EditorSize size,
                                                       float scale) = nullptr;
};

// Filled once, like the factory.
bool install_editor_paths(const EditorPaths& paths) noexcept;
EditorPaths editor_paths() noexcept;

}  // namespace brontavale::plugin
