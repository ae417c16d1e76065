/*
 * Looks at the X display from outside the program's own connection: it copies one window's
 * geometry, hints and properties into a plain struct, registers an atom, and saves the root
 * window's pixels as a PNG. Each function opens its own connection and reports a display it cannot
 * open through its result. The two readers close theirs before returning, while the atom helper
 * hands its open connection to the caller, who must obtain it before the window is created.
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

WindowFacts read_window_facts(const std::string& app_id) {
    WindowFacts facts;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return facts;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    // A match ends the search through the loop condition rather than a break, so the names of the
    // matching window are still freed below.
    for (unsigned int i = 0; i < count && !facts.found; ++i) {
        XClassHint hint{};
        if (!XGetClassHint(display, children[i], &hint)) continue;
        if (hint.res_name != nullptr && std::string(hint.res_name) == app_id) {
            facts.found = true;
            facts.res_class = hint.res_class != nullptr ? hint.res_class : "";
            XWindowAttributes attributes{};
            XGetWindowAttributes(display, children[i], &attributes);
            // Positions are relative to the parent, which is the root for the windows listed here.
            facts.x = attributes.x;
            facts.y = attributes.y;
            facts.width = attributes.width;
            facts.height = attributes.height;
            XSizeHints sizes{};
            long supplied = 0;
            // The minimum size means something only when its flag is set; otherwise the facts keep
            // 0.
            if (XGetWMNormalHints(display, children[i], &sizes, &supplied) && (sizes.flags & PMinSize)) {
                facts.min_width = sizes.min_width;
                facts.min_height = sizes.min_height;
            }
            // Returns Xlib's buffer, which the caller must XFree, or null when the window lacks
            // the property; the number of items goes out through the reference.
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
                // Xlib hands out 32-bit items as one long each, so a single 256 x 256 icon counts
                // 2 + 65536 = 65538.
                facts.icon_longs = items;
                XFree(icon);
            }
            if (unsigned char* motif = property("_MOTIF_WM_HINTS", AnyPropertyType, items)) {
                // The decorations field is the third long. A shorter property leaves -1, which
                // stays distinct from 0, no decorations.
                if (items >= 3) facts.motif_decorations = reinterpret_cast<long*>(motif)[2];
                XFree(motif);
            }
        }
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    if (children) XFree(children);
    XCloseDisplay(display);
    return facts;
}

std::shared_ptr<void> announce_motif_hints() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XSync(display, False);
    // Held as void so the header needs no Xlib type; releasing the last copy closes the
    // connection.
    return std::shared_ptr<void>(display, [](void* d) { XCloseDisplay(static_cast<Display*>(d)); });
}

bool grab_screen_png(const std::string& png) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                              ZPixmap);
    bool written = false;
    if (image != nullptr) {
        std::vector<std::uint8_t> rgba(std::size_t(attributes.width) * std::size_t(attributes.height) * 4);
        for (int y = 0; y < attributes.height; ++y) {
            for (int x = 0; x < attributes.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                // Rows are packed without padding: on a screen 1180 wide, pixel (20, 740) starts
                // at (740 * 1180 + 20) * 4 = 3492880.
                std::uint8_t* out = &rgba[(std::size_t(y) * std::size_t(attributes.width) + std::size_t(x)) * 4];
                // The shifts expect red, green and blue in the pixel's low three bytes, so
                // 0x0d0e12 gives 13, 14, 18.
                out[0] = std::uint8_t((pixel & image->red_mask) >> 16);
                out[1] = std::uint8_t((pixel & image->green_mask) >> 8);
                out[2] = std::uint8_t(pixel & image->blue_mask);
                out[3] = 255;
            }
        }
        written = stbi_write_png(png.c_str(), attributes.width, attributes.height, 4, rgba.data(), attributes.width * 4) != 0;
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return written;
}

}  // namespace brontavale
