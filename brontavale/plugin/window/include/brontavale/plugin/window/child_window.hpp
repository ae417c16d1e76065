#pragma once
// The editor's native window: a child of the host's X window, on an X
// connection of its own (one per editor, so an X error never reaches the
// host's own connection or its error handler). It knows nothing of what is
// drawn: its owner posts finished frames and takes the queued input once per
// frame. The host's run loop drives it: the connection's descriptor is
// watched and drained, and the window timer's callback runs from the host's
// timer through `child_window_tick`. Every operation runs on the thread that
// created the window.
#include "brontavale/plugin/window/child_input.hpp"
#include "toolkit/input.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>

namespace brontavale::plugin {

inline constexpr std::uint32_t CHILD_MAX_SIDE = 8192;
inline constexpr std::uint64_t CHILD_MAX_PIXELS = 16'777'216;

enum class ChildWindowErrorKind : std::uint8_t {
    WrongThread,        // called from another thread than the window's
    InvalidParent,      // no parent, or not a window of the display
    InvalidSize,        // a side above 8192 or more than 16,777,216 pixels
    InvalidScale,       // a scale the pointer positions cannot be divided by
    FrameSizeMismatch,  // a frame's pixel count is not the window's
    WindowDestroyed,    // the window or its connection is gone
    OutOfMemory,        // the frame copy could not be made
    ClipboardTooLarge,     // a paste of more text than the clipboard reader takes
    ClipboardUnavailable,  // a paste found no text, text that is not UTF-8, or no answer in time
    Message,            // a failed X call, named in the text
};

struct ChildWindowError {
    ChildWindowErrorKind kind = ChildWindowErrorKind::Message;
    std::string message;          // for Message
    std::uint64_t expected = 0;   // for FrameSizeMismatch
    std::uint64_t given = 0;

    std::string text() const;
};

template <class T>
using ChildResult = std::expected<T, ChildWindowError>;

struct ChildWindowShared;

// The owner's handle to one window; dropping it destroys the window and
// closes its connection.
class ChildWindow {
public:
    ChildWindow(ChildWindow&&) noexcept;
    ChildWindow& operator=(ChildWindow&&) noexcept;
    ~ChildWindow();

    ChildWindowShared& shared() const noexcept { return *shared_; }
    std::thread::id owner() const noexcept { return owner_; }

private:
    friend ChildResult<ChildWindow> attach_child_window(std::uint64_t parent, std::uint32_t width,
                                                        std::uint32_t height);
    explicit ChildWindow(std::unique_ptr<ChildWindowShared> shared);

    std::unique_ptr<ChildWindowShared> shared_;
    std::thread::id owner_;
};

// A rectangle of the window in physical pixels.
struct PixelRect {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

// Whether a size is one the window takes.
bool child_size_allowed(std::uint32_t width, std::uint32_t height) noexcept;

// A new window of `width` × `height` (a zero side is shown as 1) under the
// host's window `parent`, mapped, black until the first frame.
ChildResult<ChildWindow> attach_child_window(std::uint64_t parent, std::uint32_t width, std::uint32_t height);
ChildResult<void> resize_child_window(ChildWindow& window, std::uint32_t width, std::uint32_t height);
// The callback `child_window_tick` runs; the period (1 ms to 60 s) is the
// one the owner asks the host's run loop for.
ChildResult<void> start_child_timer(ChildWindow& window, std::chrono::nanoseconds period,
                                    std::function<void()> callback);
ChildResult<void> stop_child_timer(ChildWindow& window);
// The timer period in milliseconds; 0 when no timer runs.
std::uint32_t child_timer_period(const ChildWindow& window) noexcept;
// The queued input, positions in points, for one frame.
ChildResult<toolkit::RawInput> collect_child_input(ChildWindow& window, float scale);
// The recorded size in physical pixels.
std::pair<std::uint32_t, std::uint32_t> child_window_size(const ChildWindow& window) noexcept;
// Posts a finished frame (blue, green, red, alpha bytes, rows top down, the
// recorded size) and shows it.
ChildResult<void> invalidate_child_window(ChildWindow& window, std::span<const std::uint32_t> pixels);
// The same for a frame that differs from the one posted last only inside
// `changed`: only those pixels are copied and sent. The first frame and one
// of a new size go out whole.
ChildResult<void> invalidate_child_window_rects(ChildWindow& window, std::span<const std::uint32_t> pixels,
                                               std::span<const PixelRect> changed);
// Whether the window can be seen: mapped with all its ancestors, not wholly
// covered, and of a size other than zero (a host's minimised frame).
bool child_window_visible(const ChildWindow& window) noexcept;

// The connection's descriptor, for the host's run loop to watch.
int child_window_fd(const ChildWindow& window) noexcept;
// Handles every event that has arrived: input, exposure, size, destruction.
ChildResult<void> pump_child_window(ChildWindow& window);
// One timer tick: the events first, then the timer callback (with no lock
// held, so it may use the window).
ChildResult<void> child_window_tick(ChildWindow& window);
// The window's X id, 0 once destroyed.
std::uint32_t child_window_id(const ChildWindow& window) noexcept;
// Whether the host embeds the window by XEmbed (it said so), and so hands
// it the keyboard focus on request and forwards its keys.
bool child_window_embedded(const ChildWindow& window) noexcept;
// Copy: the window owns the CLIPBOARD selection with `text` and answers
// other clients' requests for it. Paste: Ctrl+V asks the selection's owner,
// and its text arrives in a later frame's input as a Paste event, after the
// key; nothing ever waits for the owner.
ChildResult<void> set_child_clipboard_text(ChildWindow& window, std::string text);
// Why the last paste brought no text, once.
std::optional<ChildWindowError> take_child_clipboard_error(ChildWindow& window);

// Asks for the keyboard focus when the window lacks it: from an XEmbed host
// through its embedder, otherwise directly, stamped with the last click. A
// click alone never takes the focus; the owner asks when typing starts.
ChildResult<void> request_child_keyboard_focus(ChildWindow& window);

}  // namespace brontavale::plugin
