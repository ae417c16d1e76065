/*
 * Looks at and acts on another client's window through plain Xlib, for tests that check what
 * reached the X server. Each public function first puts a LenientErrors in place and then opens a
 * connection of its own, so the calls share no state and can come in any order. Windows are found
 * by their WM_CLASS instance among the root's direct children. The connection is closed before
 * returning, except in announce_motif_hints, which hands it to the caller. The PNG writer serves
 * the screen grab alone.
 */
#include "window_facts.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

// A private copy of the writer: the test programs link no other.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace brontavale {
namespace {

// A window can go away between the listing and a question about it (the
// program starting or ending): its errors mean "not there", where Xlib's
// default handler would end the test program.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }
// Swaps Xlib's error handler for the life of the object. The handler belongs to the whole process,
// not to one connection, and errors arrive later than the requests that caused them. The object is
// therefore declared before the display is opened: it is destroyed last, after XSync or
// XCloseDisplay has brought in what was pending.
struct LenientErrors {
    XErrorHandler previous = XSetErrorHandler(&ignore_x_errors);
    ~LenientErrors() { XSetErrorHandler(previous); }
    // Needed because the deleted copy constructor below suppresses the implicit default one.
    LenientErrors() = default;
    // A copy would put the previous handler back twice, the first time too early.
    LenientErrors(const LenientErrors&) = delete;
    LenientErrors& operator=(const LenientErrors&) = delete;
};

// The top-level window of that WM_CLASS instance, or 0.
Window find_window(Display* display, const std::string& app_id) {
    // If the query fails these stay zero and null: the loop does not run and the answer is 0.
    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Lists direct children only, from the bottom of the stack to the top. A window that a window
    // manager had placed inside a frame would not be among them, and of two with the same instance
    // the lower one is taken.
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XClassHint hint{};
        // Zero for a window without the property or one that has just gone; neither leaves strings
        // to free.
        if (!XGetClassHint(display, children[i], &hint)) continue;
        if (hint.res_name != nullptr && std::string(hint.res_name) == app_id) found = children[i];
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

bool set_root_resources(const std::string& resources) {
    const LenientErrors lenient;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    // Format 8 makes the length a count of bytes. The property is replaced whole, so a resource
    // not named in `resources` is gone afterwards.
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
    // Waits until the server has handled the change, so that a reader on another connection sees
    // it once this returns.
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

WindowFacts read_window_facts(const std::string& app_id) {
    // Without a display this goes back as it is: found false, decorations at -1.
    WindowFacts facts;
    const LenientErrors lenient;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return facts;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned int i = 0; i < count && !facts.found; ++i) {
        XClassHint hint{};
        if (!XGetClassHint(display, children[i], &hint)) continue;
        if (hint.res_name != nullptr && std::string(hint.res_name) == app_id) {
            // Set before the questions below. A window that vanishes in between still counts as
            // found, with the remaining facts at zero or empty.
            facts.found = true;
            facts.res_class = hint.res_class != nullptr ? hint.res_class : "";
            XWindowAttributes attributes{};
            XGetWindowAttributes(display, children[i], &attributes);
            // Positions are relative to the parent, which for these windows is the root, so they
            // are screen coordinates.
            facts.x = attributes.x;
            facts.y = attributes.y;
            facts.width = attributes.width;
            facts.height = attributes.height;
            XSizeHints sizes{};
            long supplied = 0;
            // The minimum means something only when its flag is set; otherwise both facts stay 0.
            if (XGetWMNormalHints(display, children[i], &sizes, &supplied) && (sizes.flags & PMinSize)) {
                facts.min_width = sizes.min_width;
                facts.min_height = sizes.min_height;
            }
            // Gives back the property's data, which the caller must XFree, or null when there is
            // none. The length limit counts units of 32 bits: 1 << 20 of them are 4 MiB, ample for
            // a 256 × 256 icon of 2 + 65536 = 65538 units.
            const auto property = [&](const char* name, Atom type, unsigned long& items) -> unsigned char* {
                Atom actual = 0;
                int format = 0;
                unsigned long after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(display, children[i], XInternAtom(display, name, False), 0, 1 << 20, False, type,
                                   &actual, &format, &items, &after, &data);
                return data;
            };
            unsigned long items = 0;
            if (unsigned char* icon = property("_NET_WM_ICON", XA_CARDINAL, items)) {
                facts.icon_longs = items;
                XFree(icon);
            }
            if (unsigned char* motif = property("_MOTIF_WM_HINTS", AnyPropertyType, items)) {
                // Xlib returns 32-bit items as an array of long, whatever the size of long. The
                // decorations are the third field, after flags and functions; a shorter property
                // leaves -1, which keeps "not told" apart from 0, "no border".
                if (items >= 3) facts.motif_decorations = reinterpret_cast<long*>(motif)[2];
                XFree(motif);
            }
            // The name properties: their bytes, and the name of their type.
            const auto text_property = [&](const char* name, std::string& bytes, std::string& type) {
                Atom actual = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(display, children[i], XInternAtom(display, name, False), 0, 1 << 16, False,
                                   AnyPropertyType, &actual, &format, &count, &after, &data);
                // A missing property leaves both strings empty.
                if (data == nullptr) return;
                // In format 8 the item count is the byte count. Any other format leaves the bytes
                // empty but still reports the type.
                if (format == 8) bytes.assign(reinterpret_cast<const char*>(data), count);
                if (char* type_name = actual != 0 ? XGetAtomName(display, actual) : nullptr) {
                    type = type_name;
                    XFree(type_name);
                }
                XFree(data);
            };
            text_property("_NET_WM_NAME", facts.net_wm_name, facts.net_wm_name_type);
            text_property("WM_NAME", facts.wm_name, facts.wm_name_type);
        }
        // Freed for each child whose hint was read, matching or not; res_class was copied into the
        // facts by then.
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    if (children) XFree(children);
    XCloseDisplay(display);
    return facts;
}

bool display_answers() {
    const LenientErrors lenient;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

bool send_close_request(const std::string& app_id) {
    const LenientErrors lenient;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const Window window = find_window(display, app_id);
    if (window != 0) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        // Format 32 selects the five longs of the union: the protocol's atom goes first, then the
        // time.
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // An empty event mask delivers the event to the client that created the window, whatever
        // events it selected. The true returned below means that a window was there to ask, not
        // that it closed.
        XSendEvent(display, window, False, NoEventMask, &event);
        XSync(display, False);
    }
    XCloseDisplay(display);
    return window != 0;
}

bool resize_window(const std::string& app_id, int width, int height) {
    const LenientErrors lenient;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const Window window = find_window(display, app_id);
    if (window != 0) {
        // The server does not look at the window's size hints, so a size below its minimum goes
        // through when no window manager intervenes. Both sizes must be above zero: the server
        // refuses 0, and that error is ignored here.
        XResizeWindow(display, window, unsigned(width), unsigned(height));
        XSync(display, False);
    }
    XCloseDisplay(display);
    return window != 0;
}

std::vector<std::uint32_t> window_pixels(const std::string& app_id, const std::vector<std::pair<int, int>>& points) {
    std::vector<std::uint32_t> out;
    const LenientErrors lenient;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return out;
    if (const Window window = find_window(display, app_id); window != 0) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        // One picture of the whole window, so all the points show the same moment. When the server
        // refuses it, as for an unmapped window, the result is null and the list stays empty.
        if (XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                      AllPlanes, ZPixmap)) {
            // XGetPixel does not check bounds, so the points must lie inside the window. The mask
            // drops bits above the colour: 0xff203040 becomes 0x203040.
            for (const auto& [x, y] : points) out.push_back(std::uint32_t(XGetPixel(image, x, y) & 0xffffff));
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return out;
}

std::shared_ptr<void> announce_motif_hints() {
    const LenientErrors lenient;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    XInternAtom(display, "_MOTIF_WM_HINTS", False);
    // Makes sure that the server has the atom before the caller opens its window.
    XSync(display, False);
    // The deleter closes the connection when the last copy goes. Holding it as void keeps Xlib's
    // types out of the header.
    return std::shared_ptr<void>(display, [](void* d) { XCloseDisplay(static_cast<Display*>(d)); });
}

bool grab_screen_png(const std::string& png) {
    const LenientErrors lenient;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                              ZPixmap);
    bool written = false;
    if (image != nullptr) {
        // Four bytes a pixel: a screen of 1280 × 800 takes 4,096,000.
        std::vector<std::uint8_t> rgba(std::size_t(attributes.width) * std::size_t(attributes.height) * 4);
        for (int y = 0; y < attributes.height; ++y) {
            for (int x = 0; x < attributes.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                // Rows follow one another without gaps: on a screen 1280 wide, the point (5, 2)
                // starts at byte (2 × 1280 + 5) × 4 = 10260.
                std::uint8_t* out = &rgba[(std::size_t(y) * std::size_t(attributes.width) + std::size_t(x)) * 4];
                // The shifts expect eight bits a channel with red on top: 0xc03020 gives 192, 48
                // and 32.
                out[0] = std::uint8_t((pixel & image->red_mask) >> 16);
                out[1] = std::uint8_t((pixel & image->green_mask) >> 8);
                out[2] = std::uint8_t(pixel & image->blue_mask);
                out[3] = 255;
            }
        }
        // The last argument is the length of a row in bytes. The writer returns 0 on failure, for
        // instance when the file cannot be opened.
        written = stbi_write_png(png.c_str(), attributes.width, attributes.height, 4, rgba.data(), attributes.width * 4) != 0;
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return written;
}

}  // namespace brontavale
