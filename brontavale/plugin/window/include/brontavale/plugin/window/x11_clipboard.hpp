#pragma once
// The editor's clipboard on X11: the CLIPBOARD selection, owned on an X
// connection of the editor's own. A copy owns the selection and answers
// other clients' requests for it; a paste asks the owner for its text and
// returns at once: the answer arrives as an event, and a request that no
// answer reached within its time ends as unavailable, so the thread that
// asked (a host's UI thread) never waits for another client.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brontavale::plugin {

inline constexpr std::size_t CLIPBOARD_MAX_BYTES = 65536;
// How long a paste waits for the selection's owner to answer.
inline constexpr auto CLIPBOARD_TIMEOUT = std::chrono::milliseconds(150);

enum class ClipboardError : std::uint8_t {
    TooLarge,     // more than CLIPBOARD_MAX_BYTES of text
    Unavailable,  // no owner, no text, an answer that is not UTF-8, or none in time
};

std::string clipboard_error_text(ClipboardError error);

using ClipboardResult = std::expected<std::string, ClipboardError>;

// The clipboard's text from the bytes an owner sent: at most
// CLIPBOARD_MAX_BYTES, up to a first NUL, valid UTF-8, with every CR LF
// made one LF.
ClipboardResult decode_clipboard_text(std::string_view bytes);

using ClipboardClock = std::chrono::steady_clock;

// The selection as seen from one X window of ours. Every call runs on the
// thread that owns the connection.
struct X11Clipboard {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_atom_t clipboard = XCB_ATOM_NONE, targets = XCB_ATOM_NONE, utf8_string = XCB_ATOM_NONE,
               text = XCB_ATOM_NONE, timestamp = XCB_ATOM_NONE, incr = XCB_ATOM_NONE, property = XCB_ATOM_NONE;
    std::string owned;  // the text we own the selection with
    bool owning = false;
    xcb_timestamp_t owned_since = XCB_CURRENT_TIME;
    std::optional<ClipboardClock::time_point> deadline;  // a paste waits for its answer
    std::optional<ClipboardResult> result;
};

// Names the atoms on `connection` for `window` (one round trip).
X11Clipboard new_x11_clipboard(xcb_connection_t* connection, xcb_window_t window);
// Owns the selection with `text`, as of `time` (the user's action).
void clipboard_copy(X11Clipboard& clipboard, std::string text, xcb_timestamp_t time);
// Asks for the selection's text; the answer is taken by clipboard_take.
void clipboard_request(X11Clipboard& clipboard, xcb_timestamp_t time,
                       ClipboardClock::time_point now = ClipboardClock::now());
// Handles the selection's events; false for any other event.
bool clipboard_event(X11Clipboard& clipboard, const xcb_generic_event_t& event);
// The answer to the last request: none while it is pending (or when nothing
// was asked); unavailable once its time is up.
std::optional<ClipboardResult> clipboard_take(X11Clipboard& clipboard,
                                              ClipboardClock::time_point now = ClipboardClock::now());

// A clipboard for an editor without an X window of its own (the frame
// surface's): a connection to the display and an unmapped window on it.
class ClipboardWindow {
public:
    // None when there is no display to connect to.
    static std::unique_ptr<ClipboardWindow> open();
    ~ClipboardWindow();
    ClipboardWindow(const ClipboardWindow&) = delete;
    ClipboardWindow& operator=(const ClipboardWindow&) = delete;

    void copy(std::string text);
    void request();
    // Handles what has arrived; call it often (each frame).
    void pump();
    std::optional<ClipboardResult> take();

private:
    ClipboardWindow() = default;
    X11Clipboard clipboard_;
};

}  // namespace brontavale::plugin
