/*
 * Gives a window the X11 clipboard in both directions: it owns copied text and serves it to other
 * clients, and it fetches text that another client owns. The free functions share one X11Clipboard
 * record, which holds the connection, the window, the atoms, the owned text and the state of a
 * pending request. A paste is asynchronous: clipboard_request asks, clipboard_event stores the
 * answer when it arrives, and clipboard_take hands it out once or reports a timeout.
 * ClipboardWindow wraps the same functions around a connection and window of its own, so its
 * caller has to keep calling pump and then take.
 */
#include "brontavale/plugin/window/x11_clipboard.hpp"

#include "toolkit/text.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace brontavale::plugin {
namespace {

// XCB hands replies over as malloc'd memory that the caller frees, and gives null on failure,
// which free accepts. Keep it a local: a copy would free the same reply twice.
template <class Reply>
struct FreedReply {
    Reply* reply = nullptr;
    ~FreedReply() { std::free(reply); }
};

// Blocks until the server answers this cookie. A failed request becomes XCB_ATOM_NONE, which the
// callers test for before they use the clipboard.
xcb_atom_t atom_of(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
    FreedReply<xcb_intern_atom_reply_t> atom{xcb_intern_atom_reply(c, cookie, nullptr)};
    return atom.reply ? atom.reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Every code point decodes and encodes back to the bytes it came from: no
// invalid, overlong or surrogate sequence is among them.
bool valid_utf8(std::string_view s) {
    std::string again;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t start = i;
        const char32_t c = toolkit::decode_utf8(s, i);
        again.clear();
        toolkit::append_utf8(again, c);
        // The first half stops a decoder that does not advance from looping forever. The second
        // catches one that substitutes a replacement character: EF BF BD differs from the bad
        // bytes it consumed, while a genuine U+FFFD still matches.
        if (i <= start || s.substr(start, i - start) != again) return false;
    }
    return true;
}

bool ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Tells the requestor that its conversion is finished; XCB_ATOM_NONE as property means refused. On
// success the property must be written before this call, because the requestor reads it as soon as
// the event arrives. With an empty event mask the server delivers to the client that created the
// window.
void send_notify(const X11Clipboard& cb, const xcb_selection_request_event_t& r, xcb_atom_t property) {
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = r.time;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.property = property;
    xcb_send_event(cb.connection, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
    xcb_flush(cb.connection);
}

// Another client asks for what we own: the list of forms, the time we took
// it, or the text (UTF-8; as STRING too while it is plain ASCII, which is
// Latin-1 as well). Anything else, or a text larger than one request holds
// (we send no text in parts), is refused.
void answer_request(const X11Clipboard& cb, const xcb_selection_request_event_t& r) {
    // Clients of the first protocol version name no property.
    const xcb_atom_t property = r.property == XCB_ATOM_NONE ? r.target : r.property;
    if (!cb.owning || r.selection != cb.clipboard || property == XCB_ATOM_NONE) return send_notify(cb, r, XCB_ATOM_NONE);
    xcb_connection_t* c = cb.connection;
    if (r.target == cb.targets) {
        // The list depends on the text: "he" offers five forms, "hé" only four, since STRING is
        // left out.
        std::vector<xcb_atom_t> forms = {cb.targets, cb.timestamp, cb.utf8_string, cb.text};
        if (ascii(cb.owned)) forms.push_back(XCB_ATOM_STRING);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property, XCB_ATOM_ATOM, 32,
                            std::uint32_t(forms.size()), forms.data());
        return send_notify(cb, r, property);
    }
    if (r.target == cb.timestamp) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property, XCB_ATOM_INTEGER, 32, 1, &cb.owned_since);
        return send_notify(cb, r, property);
    }
    const bool as_string = r.target == XCB_ATOM_STRING && ascii(cb.owned);
    // The server states its limit in units of four bytes: 65535 units give 262140 bytes. The 64
    // bytes set aside below cover the request's own header and padding, so the longest text served
    // is then 262076 bytes.
    const std::size_t room = std::size_t(xcb_get_maximum_request_length(c)) * 4;
    if ((r.target == cb.utf8_string || r.target == cb.text || as_string) && cb.owned.size() + 64 <= room) {
        // A request for TEXT leaves the encoding to the owner, so the property is typed
        // UTF8_STRING to tell the requestor what it got.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property, as_string ? xcb_atom_t(XCB_ATOM_STRING) : cb.utf8_string,
                            8, std::uint32_t(cb.owned.size()), cb.owned.data());
        return send_notify(cb, r, property);
    }
    send_notify(cb, r, XCB_ATOM_NONE);
}

// The owner's answer to our request: the text sits in our window's property.
ClipboardResult read_answer(X11Clipboard& cb, const xcb_selection_notify_event_t& n) {
    if (n.property == XCB_ATOM_NONE) return std::unexpected(ClipboardError::Unavailable);
    xcb_connection_t* c = cb.connection;
    // Lengths are asked for in four-byte words, and the extra word makes an oversized text
    // visible. With a limit of 8 bytes, 3 words would be read: 9 bytes show up in the length, 13
    // in bytes_after.
    const std::uint32_t words = std::uint32_t(CLIPBOARD_MAX_BYTES / 4 + 1);
    // Any type is accepted here so that the checks below can tell INCR, text and other data apart.
    // The delete flag removes the property, but only if this read reached its end.
    FreedReply<xcb_get_property_reply_t> p{xcb_get_property_reply(
        c, xcb_get_property(c, 1, cb.window, n.property, XCB_GET_PROPERTY_TYPE_ANY, 0, words), nullptr)};
    if (!p.reply) return std::unexpected(ClipboardError::Unavailable);
    // Text in parts (INCR) is what owners do with more than we take.
    if (p.reply->type == cb.incr) {
        xcb_delete_property(c, cb.window, n.property);
        xcb_flush(c);
        return std::unexpected(ClipboardError::TooLarge);
    }
    const int length = xcb_get_property_value_length(p.reply);
    if (p.reply->bytes_after > 0 || std::size_t(length) > CLIPBOARD_MAX_BYTES) {
        // A partial read leaves the property in place despite the delete flag, so it is removed by
        // hand.
        xcb_delete_property(c, cb.window, n.property);
        xcb_flush(c);
        return std::unexpected(ClipboardError::TooLarge);
    }
    // A property that does not exist comes back with format 0 and fails this test as well.
    const bool text = p.reply->format == 8 &&
                      (p.reply->type == cb.utf8_string || p.reply->type == cb.text || p.reply->type == XCB_ATOM_STRING);
    if (!text) return std::unexpected(ClipboardError::Unavailable);
    const std::string_view bytes(static_cast<const char*>(xcb_get_property_value(p.reply)), std::size_t(length));
    // STRING is Latin-1: only its ASCII part reads the same as UTF-8.
    if (p.reply->type == XCB_ATOM_STRING && !ascii(bytes)) return std::unexpected(ClipboardError::Unavailable);
    return decode_clipboard_text(bytes);
}

}  // namespace

std::string clipboard_error_text(ClipboardError error) {
    switch (error) {
        case ClipboardError::TooLarge: return "The clipboard holds more text than can be pasted";
        case ClipboardError::Unavailable: return "The clipboard holds no text";
    }
    return "The clipboard holds no text";
}

// Turns raw clipboard bytes into text to paste. Both foreign and owned text pass through here, so
// a paste follows the same rules whoever owns the clipboard. Empty input gives an empty text, not
// an error.
ClipboardResult decode_clipboard_text(std::string_view bytes) {
    if (bytes.size() > CLIPBOARD_MAX_BYTES) return std::unexpected(ClipboardError::TooLarge);
    // Some owners count a terminating NUL in the length. The text ends at the first one, and bytes
    // after it are not checked as UTF-8.
    if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) bytes = bytes.substr(0, nul);
    if (!valid_utf8(bytes)) return std::unexpected(ClipboardError::Unavailable);
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only a CR directly before an LF is dropped: "a\r\nb" becomes "a\nb", while a lone CR
        // stays.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text.push_back(bytes[i]);
    }
    return text;
}

X11Clipboard new_x11_clipboard(xcb_connection_t* c, xcb_window_t window) {
    X11Clipboard cb;
    cb.connection = c;
    cb.window = window;
    // The 0 lets the server create a name it does not know yet. The length is passed along, so the
    // name needs no terminator.
    const auto ask = [&](std::string_view name) { return xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.data()); };
    // All asked before any answer is awaited: one round trip.
    const xcb_intern_atom_cookie_t cookies[] = {ask("CLIPBOARD"), ask("TARGETS"), ask("UTF8_STRING"), ask("TEXT"),
                                                ask("TIMESTAMP"), ask("INCR"),    ask("BRONTAVALE_PASTE")};
    // The indexes follow the order of the names above; change both together.
    cb.clipboard = atom_of(c, cookies[0]);
    cb.targets = atom_of(c, cookies[1]);
    cb.utf8_string = atom_of(c, cookies[2]);
    cb.text = atom_of(c, cookies[3]);
    cb.timestamp = atom_of(c, cookies[4]);
    cb.incr = atom_of(c, cookies[5]);
    cb.property = atom_of(c, cookies[6]);
    return cb;
}

void clipboard_copy(X11Clipboard& cb, std::string text, xcb_timestamp_t time) {
    if (cb.clipboard == XCB_ATOM_NONE) return;
    cb.owned = std::move(text);
    cb.owning = true;
    cb.owned_since = time;
    xcb_set_selection_owner(cb.connection, cb.window, cb.clipboard, time);
    xcb_flush(cb.connection);
}

// Starts a paste and discards an earlier answer nobody took. The outcome is collected through
// clipboard_take, even when it is known at once.
void clipboard_request(X11Clipboard& cb, xcb_timestamp_t time, ClipboardClock::time_point now) {
    cb.result.reset();
    if (cb.owning) {
        // Ours: no need to ask the server.
        cb.result = decode_clipboard_text(cb.owned);
        // With no deadline set, a late answer to an earlier request cannot overwrite this result.
        cb.deadline.reset();
        return;
    }
    if (cb.clipboard == XCB_ATOM_NONE || cb.property == XCB_ATOM_NONE) {
        cb.result = std::unexpected(ClipboardError::Unavailable);
        return;
    }
    xcb_convert_selection(cb.connection, cb.window, cb.clipboard, cb.utf8_string, cb.property, time);
    xcb_flush(cb.connection);
    cb.deadline = now + CLIPBOARD_TIMEOUT;
}

// Returns true if the event belonged to this clipboard, so a caller with other events on the
// connection can pass on the rest.
bool clipboard_event(X11Clipboard& cb, const xcb_generic_event_t& event) {
    // The top bit marks events sent by another client. Owners send SelectionNotify that way, so it
    // arrives as 159 (31 + 128) and would match no case without the mask.
    switch (event.response_type & 0x7F) {
        case XCB_SELECTION_REQUEST: {
            const auto& r = reinterpret_cast<const xcb_selection_request_event_t&>(event);
            if (r.owner != cb.window) return false;
            answer_request(cb, r);
            return true;
        }
        case XCB_SELECTION_CLEAR: {
            const auto& e = reinterpret_cast<const xcb_selection_clear_event_t&>(event);
            if (e.owner != cb.window || e.selection != cb.clipboard) return false;
            // Another client has taken the clipboard. From here on a paste must ask that owner
            // instead of using our text.
            cb.owning = false;
            cb.owned.clear();
            return true;
        }
        case XCB_SELECTION_NOTIFY: {
            const auto& n = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
            if (n.requestor != cb.window || n.selection != cb.clipboard) return false;
            // Read even when it comes too late, since reading also clears the property off our
            // window.
            ClipboardResult got = read_answer(cb, n);
            // An answer after its time was up is dropped.
            if (cb.deadline) {
                cb.result = std::move(got);
                cb.deadline.reset();
            }
            return true;
        }
        default: return false;
    }
}

// Returns nothing while an answer is pending or if none was asked for. A stored answer is checked
// first, so it wins even if the deadline has passed since.
std::optional<ClipboardResult> clipboard_take(X11Clipboard& cb, ClipboardClock::time_point now) {
    if (cb.result) {
        std::optional<ClipboardResult> out = std::move(cb.result);
        // Moving from an optional leaves it engaged, so without the reset the next call would
        // return a hollow result.
        cb.result.reset();
        return out;
    }
    if (cb.deadline && now >= *cb.deadline) {
        // Cleared so that the timeout is reported once, and so that an answer coming later is
        // dropped.
        cb.deadline.reset();
        return std::unexpected(ClipboardError::Unavailable);
    }
    return std::nullopt;
}

std::unique_ptr<ClipboardWindow> ClipboardWindow::open() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // A failed xcb_connect still returns a connection object, which has to be released with
    // xcb_disconnect.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    // The window is never mapped; it only serves as selection owner and requestor. It selects no
    // events because selection events are delivered without a mask. An input-only window must have
    // depth and border 0.
    xcb_create_window(c, 0, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    std::unique_ptr<ClipboardWindow> out(new ClipboardWindow());
    out->clipboard_ = new_x11_clipboard(c, w);
    return out;
}

ClipboardWindow::~ClipboardWindow() {
    if (!clipboard_.connection) return;
    // Ownership ends with the window, so text copied through it can no longer be pasted elsewhere.
    xcb_destroy_window(clipboard_.connection, clipboard_.window);
    xcb_flush(clipboard_.connection);
    xcb_disconnect(clipboard_.connection);
}

void ClipboardWindow::copy(std::string text) { clipboard_copy(clipboard_, std::move(text), XCB_CURRENT_TIME); }
void ClipboardWindow::request() { clipboard_request(clipboard_, XCB_CURRENT_TIME); }

// Handles what has arrived without waiting for more. Events that are not for the clipboard are
// dropped, and each one is freed here because XCB hands over its memory.
void ClipboardWindow::pump() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(clipboard_.connection)) {
        (void)clipboard_event(clipboard_, *e);
        std::free(e);
    }
}

std::optional<ClipboardResult> ClipboardWindow::take() { return clipboard_take(clipboard_, ClipboardClock::now()); }

}  // namespace brontavale::plugin
