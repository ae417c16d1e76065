#include "window_facts.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace brontavale {

WindowFacts read_window_facts(const std::string& app_id) {
    WindowFacts facts;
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
            facts.found = true;
            facts.res_class = hint.res_class != nullptr ? hint.res_class : "";
            XWindowAttributes attributes{};
            XGetWindowAttributes(display, children[i], &attributes);
            facts.width = attributes.width;
            facts.height = attributes.height;
            XSizeHints sizes{};
            long supplied = 0;
            if (XGetWMNormalHints(display, children[i], &sizes, &supplied) && (sizes.flags & PMinSize)) {
                facts.min_width = sizes.min_width;
                facts.min_height = sizes.min_height;
            }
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
    return std::shared_ptr<void>(display, [](void* d) { XCloseDisplay(static_cast<Display*>(d)); });
}

}  // namespace brontavale
