/*
 * Runs an editor window inside a host's X11 window, on a connection of its own.
 * attach_child_window builds it; pump_child_window drains the connection and passes each event to
 * handle, which feeds the clipboard, the input queue or the window's flags; collect_child_input
 * hands the queue over as one RawInput. Frames go the other way: they are copied into a kept
 * PostedFrame and sent in bands, and an exposure repaints from that copy. The state is shared
 * through ChildWindowShared, and apart from attaching, the functions that return a ChildResult
 * first check the calling thread and that the window still exists. No timer fires by itself: each
 * child_window_tick pumps and then calls the callback once.
 */
#include "brontavale/plugin/window/child_window.hpp"
#include "brontavale/plugin/window/x11_clipboard.hpp"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace brontavale::plugin {

// The last frame posted, kept so that an exposure can be repainted without asking the editor.
// `pixels` holds width × height values, row after row without gaps.
struct PostedFrame {
    std::vector<std::uint32_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// All the state of one window. It lives on the heap behind ChildWindow, so moving a ChildWindow
// leaves its address unchanged.
struct ChildWindowShared {
    std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now();
    xcb_connection_t* connection = nullptr;
    xcb_key_symbols_t* keysyms = nullptr;
    xcb_window_t window = 0;  // 0 once destroyed
    xcb_gcontext_t gc = 0;
    std::size_t max_request_bytes = 0;
    std::shared_ptr<PostedFrame> frame;
    std::vector<std::uint32_t> scratch;  // one changed rectangle's rows, contiguous
    ChildInputState input;
    // Shared so that child_window_tick can hold the function while it runs, even if the callback
    // stops or replaces the timer.
    std::shared_ptr<std::function<void()>> timer;
    // In milliseconds; 0 while no timer is set.
    std::uint32_t timer_ms = 0;
    // The size that was asked for, which may be 0, though the X window itself is then 1 pixel on
    // that side.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool zero_size = false;
    xcb_atom_t xembed = XCB_ATOM_NONE;
    xcb_window_t embedder = 0;            // set once an XEmbed host told us it embeds us
    // The last button press other than a wheel step; it stamps the requests for keyboard focus.
    xcb_timestamp_t last_press = XCB_CURRENT_TIME;
    // Whether anyone can see the window: it and every ancestor mapped, and
    // not wholly covered. The ancestors are watched for their mapping.
    std::vector<xcb_window_t> ancestors;
    // Keeps its last value when the server gives no answer to check_viewable.
    bool viewable = true;
    bool obscured = false;
    X11Clipboard clipboard;
    xcb_timestamp_t last_user_time = XCB_CURRENT_TIME;  // of the last key or button press
    std::optional<ChildWindowError> clipboard_error;

    // Also cleans up after an attach that failed halfway, so each member may still be unset.
    // `window` is 0 once the server has destroyed it, and must not be destroyed again. A
    // connection in error still has to be disconnected to free its memory.
    ~ChildWindowShared() {
        if (keysyms) xcb_key_symbols_free(keysyms);
        if (connection) {
            if (window && !xcb_connection_has_error(connection)) {
                xcb_destroy_window(connection, window);
                xcb_flush(connection);
            }
            xcb_disconnect(connection);
        }
    }
};

namespace {

using Error = ChildWindowError;
using Kind = ChildWindowErrorKind;

// The two numbers are the expected and given pixel counts, which only the text of
// FrameSizeMismatch uses.
std::unexpected<Error> fail(Kind kind) { return std::unexpected(Error{kind, {}, 0, 0}); }

// Gives texts such as "xcb_connect: 1".
std::unexpected<Error> x_call_failed(std::string_view call, int code) {
    std::string text(call);
    text += ": ";
    text += std::to_string(code);
    return std::unexpected(Error{Kind::Message, std::move(text), 0, 0});
}

// Calls to a window of another thread or a destroyed window fail before
// anything reaches the connection.
ChildResult<void> check_child_window(const ChildWindow& window) {
    // The thread is compared first, so a call from another thread returns before it reads any of
    // the shared state.
    if (std::this_thread::get_id() != window.owner()) return fail(Kind::WrongThread);
    const ChildWindowShared& s = window.shared();
    if (s.window == 0 || xcb_connection_has_error(s.connection)) return fail(Kind::WindowDestroyed);
    return {};
}

// Frees a reply that xcb allocated with malloc. A null reply is fine, as free ignores it. Keep
// each one where it was made: a copy would free the same reply twice.
template <class Reply>
struct Freed {
    Reply* reply = nullptr;
    ~Freed() { std::free(reply); }
};

// Puts `width` × `height` pixels (rows `stride` apart) at (x, y), in bands
// that each fit one request (its header is 24 bytes).
void put_pixels(ChildWindowShared& s, const std::uint32_t* pixels, std::size_t stride, std::uint32_t x, std::uint32_t y,
                std::uint32_t width, std::uint32_t height) {
    // `width` must not be 0, as row_bytes divides below; the callers leave out empty frames and
    // rectangles.
    const std::size_t row_bytes = std::size_t(width) * 4;
    const std::size_t room = s.max_request_bytes > 24 ? s.max_request_bytes - 24 : row_bytes;
    // With requests of up to 262140 bytes and a width of 1000, room is 262116 and a row takes
    // 4000, so a band has 65 rows; a height of 600 goes out as nine such bands and one of 15. The
    // lower bound of 1 keeps the loop moving.
    const std::uint32_t band = std::max<std::uint32_t>(1, std::uint32_t(std::min<std::size_t>(room / row_bytes, height)));
    for (std::uint32_t row = 0; row < height; row += band) {
        const std::uint32_t rows = std::min(band, height - row);
        // A band goes out as one contiguous run of memory, so `stride` must equal `width` whenever
        // a band has more than one row. Both callers pass them equal.
        const auto* data = reinterpret_cast<const std::uint8_t*>(pixels + std::size_t(row) * stride);
        xcb_put_image(s.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, s.window, s.gc, std::uint16_t(width), std::uint16_t(rows),
                      std::int16_t(x), std::int16_t(y + row), 0, 24, std::uint32_t(row_bytes * rows), data);
    }
}

// Draws the kept frame at the frame's own size, which after a resize can differ from the window's
// until the next frame is posted.
void paint(ChildWindowShared& s) {
    if (s.window == 0) return;
    const std::shared_ptr<const PostedFrame> frame = s.frame;
    if (!frame) {
        // The background is black.
        xcb_clear_area(s.connection, 0, s.window, 0, 0, 0, 0);
        xcb_flush(s.connection);
        return;
    }
    put_pixels(s, frame->pixels.data(), frame->width, 0, 0, frame->width, frame->height);
    xcb_flush(s.connection);
}

// The window's map state says whether it and all its ancestors are mapped.
void check_viewable(ChildWindowShared& s) {
    // Waits for the server's reply, so it runs on mapping and parent changes rather than per
    // frame.
    Freed<xcb_get_window_attributes_reply_t> a{
        xcb_get_window_attributes_reply(s.connection, xcb_get_window_attributes(s.connection, s.window), nullptr)};
    if (a.reply) s.viewable = a.reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Watches the mapping of every window between ours and the root: a host
// hides the editor by unmapping a window of its own far above ours.
void watch_ancestors(ChildWindowShared& s) {
    // Starts afresh each time, since a reparenting can change the whole chain above the window.
    s.ancestors.clear();
    xcb_window_t w = s.window;
    // Each level costs a round trip, and the bound ends the walk even if the tree changes
    // underway.
    for (int depth = 0; depth < 64; ++depth) {
        Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(s.connection, xcb_query_tree(s.connection, w), nullptr)};
        // The root itself is not watched: for a window in a host panel in a top-level window under
        // the root, the list holds the panel and the top-level window.
        if (!tree.reply || tree.reply->parent == XCB_NONE || tree.reply->parent == tree.reply->root) break;
        w = tree.reply->parent;
        s.ancestors.push_back(w);
        const std::uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        // X keeps a separate event mask for each client, so this leaves the host's own selection
        // on its window as it was.
        xcb_change_window_attributes(s.connection, w, XCB_CW_EVENT_MASK, mask);
    }
    // Asked after the events are selected: a change before that shows in this reply, and a later
    // one arrives as an event.
    check_viewable(s);
}

bool watched(const ChildWindowShared& s, xcb_window_t w) {
    return w == s.window || std::find(s.ancestors.begin(), s.ancestors.end(), w) != s.ancestors.end();
}

// The keysym that names the key (level 0; the keypad's digits under Num
// Lock) and the one whose character is typed (the shift level).
std::pair<std::uint32_t, std::uint32_t> key_keysyms(ChildWindowShared& s, xcb_keycode_t code, std::uint16_t state) {
    // Columns 0 and 1 are the key's plain and shifted keysyms.
    const std::uint32_t plain = xcb_key_symbols_get_keysym(s.keysyms, code, 0);
    const std::uint32_t shifted = xcb_key_symbols_get_keysym(s.keysyms, code, 1);
    // Takes Mod2 as Num Lock. The keypad's 7 has KP_Home in column 0 and KP_7 in column 1: with
    // Num Lock it is the digit for both the key and the text, without it the key is Home.
    if ((state & X_MOD2_MASK) && shifted != 0 && xcb_is_keypad_key(shifted)) return {shifted, shifted};
    bool upper = (state & X_SHIFT_MASK) != 0;
    // Caps Lock turns over only the letters a to z: with it, A types "A", Shift+A types "a", and 1
    // stays "1".
    if ((state & X_LOCK_MASK) && plain >= 'a' && plain <= 'z') upper = !upper;
    // The key keeps its plain keysym, so on a US layout Shift+1 is the key 1 with the text "!". A
    // key without a shifted keysym falls back to the plain one.
    return {plain, upper && shifted != 0 ? shifted : plain};
}

void handle_key(ChildWindowShared& s, const xcb_key_press_event_t& e, bool pressed, bool repeat) {
    const auto [key, text] = key_keysyms(s, e.detail, e.state);
    // Only presses count as the user's action; a later copy is stamped with this time.
    if (pressed) s.last_user_time = e.time;
    child_key_event(s.input, key, text, e.state, pressed, repeat);
    // The exchange clears the flag, so one Ctrl+V press makes one request, stamped with that
    // press's time.
    if (std::exchange(s.input.paste_wanted, false)) clipboard_request(s.clipboard, e.time);
}

// A paste's answer, once it is there, joins the input after its Ctrl+V.
void read_clipboard_text(ChildWindowShared& s) {
    // Taking the answer also checks the clock, so a request nobody answered ends here as an error.
    const std::optional<ClipboardResult> got = clipboard_take(s.clipboard);
    // Empty means nothing was asked or the answer is still pending.
    if (!got) return;
    if (*got) {
        queue_paste(s.input, **got);
        return;
    }
    const bool too_large = got->error() == ClipboardError::TooLarge;
    // Waits for take_child_clipboard_error; a later failure replaces one that was not taken.
    s.clipboard_error = ChildWindowError{too_large ? ChildWindowErrorKind::ClipboardTooLarge
                                                   : ChildWindowErrorKind::ClipboardUnavailable,
                                         clipboard_error_text(got->error()), 0, 0};
}

// In window pixels; collect_child_input divides by the scale.
toolkit::Pos2 position(std::int16_t x, std::int16_t y) { return {float(x), float(y)}; }

// The XEmbed messages the window sends or answers.
constexpr std::uint32_t XEMBED_EMBEDDED_NOTIFY = 0;
// The window sends this one to its embedder; the other three come from the embedder and are
// handled in handle.
constexpr std::uint32_t XEMBED_REQUEST_FOCUS = 3;
constexpr std::uint32_t XEMBED_FOCUS_IN = 4;
constexpr std::uint32_t XEMBED_FOCUS_OUT = 5;

void send_xembed(ChildWindowShared& s, xcb_window_t to, std::uint32_t message, xcb_timestamp_t time) {
    // Zeroed, so the message's remaining data fields go out as 0.
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = to;
    e.type = s.xembed;
    e.data.data32[0] = time;
    e.data.data32[1] = message;
    // With an empty event mask, X delivers the event to the client that created the window `to`.
    xcb_send_event(s.connection, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(s.connection);
}

// Creates the atom if the server does not have it yet, and waits for the reply. A failed request
// gives XCB_ATOM_NONE, which callers must allow for.
xcb_atom_t intern(xcb_connection_t* c, std::string_view name) {
    Freed<xcb_intern_atom_reply_t> atom{
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.data()), nullptr)};
    return atom.reply ? atom.reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Does not free `event`; that stays with the caller. The clipboard looks first, and what it takes
// goes no further.
void handle(ChildWindowShared& s, xcb_generic_event_t* event) {
    if (clipboard_event(s.clipboard, *event)) return;
    // The top bit marks events sent by another client. It is masked off because XEmbed messages
    // come that way and have to match their case.
    switch (event->response_type & 0x7F) {
        case 0:  // an X error of an unchecked request: nothing to do, never fatal
            return;
        case XCB_EXPOSE: {
            const auto& e = *reinterpret_cast<xcb_expose_event_t*>(event);
            // `count` tells how many more exposures follow. paint draws the whole frame, so it
            // waits for the last.
            if (e.window == s.window && e.count == 0) paint(s);
            return;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto& e = *reinterpret_cast<xcb_configure_notify_event_t*>(event);
            // Follows a host that resizes the window directly. Watched ancestors report their
            // sizes too, hence the window check. While zero_size is set, the 1-pixel size of the
            // real window must not replace the 0 that was asked for.
            if (e.window == s.window && !s.zero_size && child_size_allowed(e.width, e.height)) {
                s.width = e.width;
                s.height = e.height;
            }
            return;
        }
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY: {
            // Both events start with the same fields: the window told of
            // and the window mapped or unmapped.
            const auto& e = *reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (watched(s, e.window)) check_viewable(s);
            return;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto& e = *reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            // A new parent anywhere in the chain changes which windows lie above, so the list is
            // rebuilt.
            if (watched(s, e.window)) watch_ancestors(s);
            return;
        }
        case XCB_VISIBILITY_NOTIFY: {
            const auto& e = *reinterpret_cast<xcb_visibility_notify_event_t*>(event);
            if (e.window == s.window) s.obscured = e.state == XCB_VISIBILITY_FULLY_OBSCURED;
            return;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto& e = *reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            // Ancestors are watched as well, but destroying one also destroys this window, which
            // brings an event of its own.
            if (e.window == s.window) {
                // From here check_child_window reports WindowDestroyed, and the destructor leaves
                // the window alone.
                s.window = 0;
                s.timer.reset();
                s.timer_ms = 0;
            }
            return;
        }
        case XCB_MAPPING_NOTIFY:
            xcb_refresh_keyboard_mapping(s.keysyms, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
            return;
        case XCB_KEY_PRESS:
            handle_key(s, *reinterpret_cast<xcb_key_press_event_t*>(event), true, false);
            return;
        case XCB_KEY_RELEASE: {
            const auto& e = *reinterpret_cast<xcb_key_release_event_t*>(event);
            // Auto-repeat arrives as a release and a press at the same time:
            // one repeated press.
            xcb_generic_event_t* next = xcb_poll_for_queued_event(s.connection);
            // Looks only at events xcb has already read, so it does not wait. A release and a
            // press of key code 38, both at time 5000, become one repeated press, and the release
            // is not reported.
            if (next && (next->response_type & 0x7F) == XCB_KEY_PRESS) {
                const auto& n = *reinterpret_cast<xcb_key_press_event_t*>(next);
                if (n.detail == e.detail && n.time == e.time) {
                    handle_key(s, n, true, true);
                    std::free(next);
                    return;
                }
            }
            // The release is handled before the event that was looked at, which came after it.
            handle_key(s, e, false, false);
            if (next) {
                // `next` has left xcb's queue, so it would be lost if it were not handled here.
                handle(s, next);
                std::free(next);
            }
            return;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            const auto& e = *reinterpret_cast<xcb_button_press_event_t*>(event);
            const bool pressed = (event->response_type & 0x7F) == XCB_BUTTON_PRESS;
            // Buttons 4 to 7 are wheel steps, which neither ask for the focus nor count as the
            // user's action.
            if (pressed && (e.detail < 4 || e.detail > 7)) {
                s.last_press = e.time;
                s.last_user_time = e.time;
                // An XEmbed client asks its embedder for the focus on a
                // click; taking it itself would start a tug of war with
                // the window manager and the host's toolkit.
                if (s.embedder != 0) send_xembed(s, s.embedder, XEMBED_REQUEST_FOCUS, e.time);
            }
            child_button_event(s.input, e.detail, position(e.event_x, e.event_y), e.state, pressed);
            return;
        }
        case XCB_MOTION_NOTIFY: {
            const auto& e = *reinterpret_cast<xcb_motion_notify_event_t*>(event);
            child_pointer_moved(s.input, position(e.event_x, e.event_y), e.state);
            return;
        }
        case XCB_LEAVE_NOTIFY: {
            const auto& e = *reinterpret_cast<xcb_leave_notify_event_t*>(event);
            // Grabs cause leave events of other modes while the pointer stays where it is.
            if (e.mode == XCB_NOTIFY_MODE_NORMAL) child_pointer_gone(s.input);
            return;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto& e = *reinterpret_cast<xcb_client_message_event_t*>(event);
            if (e.window != s.window || e.type != s.xembed || s.xembed == XCB_ATOM_NONE || e.format != 32) return;
            switch (e.data.data32[1]) {
                // The data fields are the time, the message, a detail and then the embedder's
                // window.
                case XEMBED_EMBEDDED_NOTIFY: s.embedder = e.data.data32[3]; break;
                case XEMBED_FOCUS_IN: child_focus_event(s.input, true); break;
                case XEMBED_FOCUS_OUT: child_focus_event(s.input, false); break;
                default: break;
            }
            return;
        }
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT: {
            const auto& e = *reinterpret_cast<xcb_focus_in_event_t*>(event);
            // The focus moving within the pointer's window, or a window
            // manager's keyboard grab, is no change of ours.
            if (e.detail == XCB_NOTIFY_DETAIL_POINTER || e.mode == XCB_NOTIFY_MODE_GRAB ||
                e.mode == XCB_NOTIFY_MODE_UNGRAB) {
                return;
            }
            // Focus told by X and focus told by an XEmbed host end in the same function.
            child_focus_event(s.input, (event->response_type & 0x7F) == XCB_FOCUS_IN);
            return;
        }
        default: return;
    }
}

// Returns null when no screen of this connection has that root.
xcb_screen_t* screen_of_root(xcb_connection_t* c, xcb_window_t root) {
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
        if (it.data->root == root) return it.data;
    }
    return nullptr;
}

// Frames go out as 32-bit pixels of depth 24 in the client's byte order.
bool screen_takes_our_pixels(xcb_connection_t* c, const xcb_screen_t& screen) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (screen.root_depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        // Depth 24 can also be packed into 24 bits per pixel, which would not match the four bytes
        // per pixel that put_pixels sends.
        if (it.data->depth == 24) return it.data->bits_per_pixel == 32;
    }
    return false;
}

}  // namespace

std::string ChildWindowError::text() const {
    switch (kind) {
        case Kind::WrongThread: return "The editor window belongs to another thread";
        case Kind::InvalidParent: return "The host's window cannot take the editor";
        case Kind::InvalidSize: return "The editor window size is out of range";
        case Kind::InvalidScale: return "The editor scale is out of range";
        case Kind::FrameSizeMismatch:
            return "The frame has " + std::to_string(given) + " pixels, the window " + std::to_string(expected);
        case Kind::WindowDestroyed: return "The editor window is gone";
        case Kind::OutOfMemory: return "Out of memory for the editor frame";
        case Kind::ClipboardTooLarge: return clipboard_error_text(ClipboardError::TooLarge);
        case Kind::ClipboardUnavailable: return clipboard_error_text(ClipboardError::Unavailable);
        case Kind::Message: return message;
    }
    // Reached only by a value outside the enumerators.
    return message;
}

// The product is taken in 64 bits: 65536 × 65536 would wrap to 0 in 32. A side of 0 passes, and
// callers handle it through zero_size.
bool child_size_allowed(std::uint32_t width, std::uint32_t height) noexcept {
    return width <= CHILD_MAX_SIDE && height <= CHILD_MAX_SIDE &&
           std::uint64_t(width) * std::uint64_t(height) <= CHILD_MAX_PIXELS;
}

// The thread that attaches the window becomes its owner, the one check_child_window accepts.
ChildWindow::ChildWindow(std::unique_ptr<ChildWindowShared> shared)
    : shared_(std::move(shared)), owner_(std::this_thread::get_id()) {}
// Defaulted here, where ChildWindowShared is complete, because the unique_ptr needs its
// destructor.
ChildWindow::ChildWindow(ChildWindow&&) noexcept = default;
ChildWindow& ChildWindow::operator=(ChildWindow&&) noexcept = default;
// The connection is ours alone, so the window can go from any thread.
ChildWindow::~ChildWindow() = default;

// Checks the parent, creates and maps the window, then gathers what the other functions use. On an
// early return, the destructor of `s` releases what was made so far.
ChildResult<ChildWindow> attach_child_window(std::uint64_t parent, std::uint32_t width, std::uint32_t height) {
    if (!child_size_allowed(width, height)) return fail(Kind::InvalidSize);
    // X window ids have 32 bits, so a larger handle cannot name one.
    if (parent == 0 || parent > std::numeric_limits<std::uint32_t>::max()) return fail(Kind::InvalidParent);
    auto s = std::make_unique<ChildWindowShared>();
    s->connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, so success shows only in its error state.
    if (const int code = xcb_connection_has_error(s->connection); code != 0) return x_call_failed("xcb_connect", code);
    xcb_connection_t* c = s->connection;
    const auto parent_id = xcb_window_t(parent);

    xcb_generic_error_t* error = nullptr;
    // Only proves that the parent exists; the geometry below leads to its root and so to its
    // screen.
    Freed<xcb_get_window_attributes_reply_t> attributes{
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, parent_id), &error)};
    if (error || !attributes.reply) {
        std::free(error);
        return fail(Kind::InvalidParent);
    }
    Freed<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(c, xcb_get_geometry(c, parent_id), &error)};
    if (error || !geometry.reply) {
        std::free(error);
        return fail(Kind::InvalidParent);
    }
    xcb_screen_t* screen = screen_of_root(c, geometry.reply->root);
    if (!screen) return fail(Kind::InvalidParent);
    if (!screen_takes_our_pixels(c, *screen)) {
        return std::unexpected(Error{Kind::Message, "The X screen has no 32-bit pixels of depth 24", 0, 0});
    }

    s->window = xcb_generate_id(c);
    const std::uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                 XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                 XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_POINTER_MOTION |
                                 XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                 XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    // The root visual with its own colormap and border, so a host window of
    // another visual is still a parent.
    const std::uint32_t values[] = {screen->black_pixel, screen->black_pixel, events, screen->default_colormap};
    // The values must stand in the order of their mask bits: background, border, events, colormap.
    // X refuses a side of 0, hence at least 1. The checked form gives an error back here instead
    // of among the events.
    const xcb_void_cookie_t created = xcb_create_window_checked(
        c, screen->root_depth, s->window, parent_id, 0, 0, std::uint16_t(std::max<std::uint32_t>(width, 1)),
        std::uint16_t(std::max<std::uint32_t>(height, 1)), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
    if (xcb_generic_error_t* e = xcb_request_check(c, created)) {
        const int code = e->error_code;
        std::free(e);
        // No window has this id, so the destructor must not try to destroy it.
        s->window = 0;
        return x_call_failed("xcb_create_window", code);
    }

    // Version 0, mapped: an XEmbed client.
    if (const xcb_atom_t info_atom = intern(c, "_XEMBED_INFO"); info_atom != XCB_ATOM_NONE) {
        const std::uint32_t info[] = {0, 1};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, s->window, info_atom, info_atom, 32, 2, info);
    }
    s->xembed = intern(c, "_XEMBED");
    s->gc = xcb_generate_id(c);
    xcb_create_gc(c, s->gc, s->window, 0, nullptr);
    const xcb_void_cookie_t mapped = xcb_map_window_checked(c, s->window);
    if (xcb_generic_error_t* e = xcb_request_check(c, mapped)) {
        const int code = e->error_code;
        std::free(e);
        return x_call_failed("xcb_map_window", code);
    }
    // Follows the mapping, so that the first check already sees the window mapped.
    watch_ancestors(*s);
    // Shares this connection and window, so the selection's events arrive through handle.
    s->clipboard = new_x11_clipboard(c, s->window);
    s->keysyms = xcb_key_symbols_alloc(c);
    // The server's limit counts units of four bytes.
    s->max_request_bytes = std::size_t(xcb_get_maximum_request_length(c)) * 4;
    s->width = width;
    s->height = height;
    s->zero_size = width == 0 || height == 0;
    return ChildWindow(std::move(s));
}

// The stored size changes only after the server has accepted the new one, so a failure leaves the
// old state.
ChildResult<void> resize_child_window(ChildWindow& window, std::uint32_t width, std::uint32_t height) {
    if (auto ok = check_child_window(window); !ok) return ok;
    if (!child_size_allowed(width, height)) return fail(Kind::InvalidSize);
    ChildWindowShared& s = window.shared();
    const std::uint32_t values[] = {std::max<std::uint32_t>(width, 1), std::max<std::uint32_t>(height, 1)};
    const xcb_void_cookie_t cookie =
        xcb_configure_window_checked(s.connection, s.window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    if (xcb_generic_error_t* e = xcb_request_check(s.connection, cookie)) {
        const int code = e->error_code;
        std::free(e);
        return x_call_failed("xcb_configure_window", code);
    }
    // Set before the next pump, so the ConfigureNotify of a window kept at 1 pixel is passed over.
    s.zero_size = width == 0 || height == 0;
    s.width = width;
    s.height = height;
    return {};
}

ChildResult<void> start_child_timer(ChildWindow& window, std::chrono::nanoseconds period,
                                    std::function<void()> callback) {
    if (auto ok = check_child_window(window); !ok) return ok;
    // Rounds down: 16.7 ms becomes 16, and 0.9 ms becomes 0, which is refused.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(period).count();
    if (ms < 1 || ms > 60000) return std::unexpected(Error{Kind::Message, "Invalid child timer period", 0, 0});
    ChildWindowShared& s = window.shared();
    // Replaces a timer that was already set.
    s.timer = std::make_shared<std::function<void()>>(std::move(callback));
    s.timer_ms = std::uint32_t(ms);
    return {};
}

ChildResult<void> stop_child_timer(ChildWindow& window) {
    if (auto ok = check_child_window(window); !ok) return ok;
    window.shared().timer.reset();
    window.shared().timer_ms = 0;
    return {};
}

std::uint32_t child_timer_period(const ChildWindow& window) noexcept { return window.shared().timer_ms; }

ChildResult<toolkit::RawInput> collect_child_input(ChildWindow& window, float scale) {
    if (auto ok = check_child_window(window); !ok) return std::unexpected(ok.error());
    const auto [w, h] = child_window_size(window);
    // X coordinates run from -32768 to 32767, and even these extremes must stay finite once
    // divided: at a scale of 1e-36, 32767 would overflow a float.
    const bool usable = std::isfinite(scale) && scale > 0.0f && std::isfinite(32767.0f / scale) &&
                        std::isfinite(-32768.0f / scale) && std::isfinite(float(w) / scale) &&
                        std::isfinite(float(h) / scale);
    if (!usable) return fail(Kind::InvalidScale);
    ChildWindowShared& s = window.shared();
    // Comes before the queue is taken, so a paste that has arrived is part of this input.
    read_clipboard_text(s);
    toolkit::RawInput input;
    input.events = std::move(s.input.events);
    // A vector that was moved from has no guaranteed content, so it is emptied explicitly.
    s.input.events.clear();
    for (toolkit::Event& e : input.events) {
        if (auto* moved = std::get_if<toolkit::event::PointerMoved>(&e)) {
            // At a scale of 1.5, pixel 300 becomes 200 points. Wheel steps are counted in lines
            // and stay as they are.
            moved->pos = {moved->pos.x / scale, moved->pos.y / scale};
        } else if (auto* button = std::get_if<toolkit::event::PointerButtonEvent>(&e)) {
            button->pos = {button->pos.x / scale, button->pos.y / scale};
        }
    }
    input.screen_rect = toolkit::Rect{{0.0f, 0.0f}, {float(w) / scale, float(h) / scale}};
    input.pixels_per_point = scale;
    // Seconds since the window was created, on a clock that does not go back.
    input.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.created).count();
    input.modifiers = s.input.modifiers;
    input.focused = s.input.focused;
    input.viewport.focused = s.input.focused;
    return input;
}

std::pair<std::uint32_t, std::uint32_t> child_window_size(const ChildWindow& window) noexcept {
    return {window.shared().width, window.shared().height};
}

ChildResult<void> invalidate_child_window(ChildWindow& window, std::span<const std::uint32_t> pixels) {
    if (auto ok = check_child_window(window); !ok) return ok;
    ChildWindowShared& s = window.shared();
    if (!child_size_allowed(s.width, s.height)) return fail(Kind::InvalidSize);
    const std::uint64_t expected = std::uint64_t(s.width) * s.height;
    if (pixels.size() != expected) return std::unexpected(Error{Kind::FrameSizeMismatch, {}, expected, pixels.size()});
    // With a side of 0 the expected count is 0, so an empty frame succeeds and draws nothing.
    if (pixels.empty()) return {};
    try {
        // The posted frame is the window's alone: the next one reuses it.
        if (!s.frame) s.frame = std::make_shared<PostedFrame>();
        s.frame->pixels.assign(pixels.begin(), pixels.end());
        s.frame->width = s.width;
        s.frame->height = s.height;
    } catch (const std::bad_alloc&) {
        // Drops the frame, so its size and pixels cannot disagree at the next exposure; until
        // another frame is posted, paint clears to black.
        s.frame.reset();
        return fail(Kind::OutOfMemory);
    }
    paint(s);
    return {};
}

// `pixels` is the whole new frame, not just the changed parts, and its rows are as wide as the
// window.
ChildResult<void> invalidate_child_window_rects(ChildWindow& window, std::span<const std::uint32_t> pixels,
                                               std::span<const PixelRect> changed) {
    if (auto ok = check_child_window(window); !ok) return ok;
    ChildWindowShared& s = window.shared();
    const std::shared_ptr<PostedFrame> frame = s.frame;
    // A first frame, or one of another size, goes out whole.
    if (!frame || frame->width != s.width || frame->height != s.height) return invalidate_child_window(window, pixels);
    const std::uint64_t expected = std::uint64_t(s.width) * s.height;
    if (pixels.size() != expected) return std::unexpected(Error{Kind::FrameSizeMismatch, {}, expected, pixels.size()});
    for (const PixelRect& r : changed) {
        if (r.x >= s.width || r.y >= s.height || r.width == 0 || r.height == 0) continue;
        // The part beyond the window is cut off: x = 90 and width 20 in a window 100 wide leave
        // 10. The check above keeps the subtractions from wrapping.
        const std::uint32_t w = std::min(r.width, s.width - r.x), h = std::min(r.height, s.height - r.y);
        try {
            s.scratch.resize(std::size_t(w) * h);
        } catch (const std::bad_alloc&) {
            return fail(Kind::OutOfMemory);
        }
        for (std::uint32_t row = 0; row < h; ++row) {
            // In a window 100 wide, row 2 and column 5 give index 205. The kept frame has the same
            // width, so the index serves both.
            const std::size_t at = std::size_t(r.y + row) * s.width + r.x;
            // The kept frame must change too, or the next exposure would bring back the old
            // pixels.
            std::copy_n(pixels.data() + at, w, frame->pixels.data() + at);
            std::copy_n(pixels.data() + at, w, s.scratch.data() + std::size_t(row) * w);
        }
        put_pixels(s, s.scratch.data(), w, r.x, r.y, w, h);
    }
    // One flush sends all the rectangles together.
    xcb_flush(s.connection);
    return {};
}

bool child_window_visible(const ChildWindow& window) noexcept {
    const ChildWindowShared& s = window.shared();
    return s.window != 0 && s.viewable && !s.obscured && !s.zero_size;
}

// Lets a host's event loop wait for the connection. Events that xcb read while waiting for a reply
// are already in its own queue and do not make the descriptor readable.
int child_window_fd(const ChildWindow& window) noexcept {
    return xcb_get_file_descriptor(window.shared().connection);
}

ChildResult<void> pump_child_window(ChildWindow& window) {
    if (auto ok = check_child_window(window); !ok) return ok;
    ChildWindowShared& s = window.shared();
    while (xcb_generic_event_t* event = xcb_poll_for_event(s.connection)) {
        // Handling may set `window` to 0, but the loop goes on until the queue is empty.
        handle(s, event);
        std::free(event);
    }
    // Asked again because the events just handled may have destroyed the window or the connection
    // may have failed.
    if (s.window == 0 || xcb_connection_has_error(s.connection)) return fail(Kind::WindowDestroyed);
    return {};
}

ChildResult<void> child_window_tick(ChildWindow& window) {
    if (auto pumped = pump_child_window(window); !pumped) return pumped;
    // This copy keeps the function alive if the callback stops or replaces the timer. The window
    // is not touched after the call.
    const std::shared_ptr<std::function<void()>> callback = window.shared().timer;
    if (callback && *callback) (*callback)();
    return {};
}

std::uint32_t child_window_id(const ChildWindow& window) noexcept { return window.shared().window; }

// Stays false under a host that takes the window without speaking XEmbed.
bool child_window_embedded(const ChildWindow& window) noexcept { return window.shared().embedder != 0; }

ChildResult<void> set_child_clipboard_text(ChildWindow& window, std::string text) {
    if (auto ok = check_child_window(window); !ok) return ok;
    ChildWindowShared& s = window.shared();
    // Stamped with the last key or button press; before any, that is XCB_CURRENT_TIME.
    clipboard_copy(s.clipboard, std::move(text), s.last_user_time);
    return {};
}

std::optional<ChildWindowError> take_child_clipboard_error(ChildWindow& window) {
    // Clears the error as it is read, so each is reported once.
    return std::exchange(window.shared().clipboard_error, std::nullopt);
}

ChildResult<void> request_child_keyboard_focus(ChildWindow& window) {
    if (auto ok = check_child_window(window); !ok) return ok;
    ChildWindowShared& s = window.shared();
    // `focused` is not set by this function; it changes when the focus event or the embedder's
    // message arrives.
    if (s.input.focused) return {};
    if (s.embedder != 0) {
        send_xembed(s, s.embedder, XEMBED_REQUEST_FOCUS, s.last_press);
    } else {
        // The time of the click that asked for text: a window manager takes
        // a focus change stamped with the user's action for the user's.
        xcb_set_input_focus(s.connection, XCB_INPUT_FOCUS_PARENT, s.window, s.last_press);
        xcb_flush(s.connection);
    }
    return {};
}

}  // namespace brontavale::plugin
