// Kept apart: the X11 headers SDL_syswm.h pulls in define macros (None, Bool,
// Status) that collide with ordinary names.
#include "window_system.hpp"

#include <GL/glcorearb.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

namespace toolkit::shell {

bool begin_move_resize(SDL_Window* window, std::optional<ResizeDirection> direction) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    // The EWMH request window managers honour for client-side title bars and edges.
    constexpr long MOVE = 8;
    // Indexed by ResizeDirection: N, S, E, W, NE, SE, NW, SW.
    constexpr long SIZE_CODES[8] = {1, 5, 3, 7, 2, 4, 0, 6};
    Display* display = info.info.x11.display;
    int root_x = 0, root_y = 0;
    SDL_GetGlobalMouseState(&root_x, &root_y);
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = info.info.x11.window;
    ev.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = root_x;
    ev.xclient.data.l[1] = root_y;
    ev.xclient.data.l[2] = direction ? SIZE_CODES[std::size_t(*direction) & 7] : MOVE;
    ev.xclient.data.l[3] = Button1;
    ev.xclient.data.l[4] = 1;  // from a normal application
    // The window manager must be able to grab the pointer the press holds.
    XUngrabPointer(display, CurrentTime);
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(display);
    return true;
#else
    (void)window;
    (void)direction;
    return false;
#endif
}

void set_window_class(SDL_Window* window, const std::string& app_id) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || app_id.empty() || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    XClassHint* hint = XAllocClassHint();
    if (hint == nullptr) return;
    std::string name = app_id;
    std::string klass = app_id;
    hint->res_name = name.data();
    hint->res_class = klass.data();
    XSetClassHint(info.info.x11.display, info.info.x11.window, hint);
    XFree(hint);
    XFlush(info.info.x11.display);
#else
    (void)window;
    (void)app_id;
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

std::optional<SDL_SysWMinfo> x11_info(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    return info;
}

}  // namespace
#endif

bool coordinates_are_pixels(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    return x11_info(window).has_value();
#else
    (void)window;
    return false;
#endif
}

std::optional<std::string> root_resources(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    const auto info = x11_info(window);
    if (!info) return std::nullopt;
    Display* display = info->info.x11.display;
    // Read afresh: Xlib's own copy is the one the connection opened with.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    constexpr long MOST_LONGS = 1L << 20;  // 4 MiB of resources; xrdb's are a few KiB
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, MOST_LONGS,
                                          False, XA_STRING, &type, &format, &count, &after, &data);
    std::optional<std::string> text;
    if (status == Success && data != nullptr && type == XA_STRING && format == 8) {
        text = std::string(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    return text;
#else
    (void)window;
    return std::nullopt;
#endif
}

void watch_root_resources(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    const auto info = x11_info(window);
    if (!info) return;
    Display* display = info->info.x11.display;
    const Window root = DefaultRootWindow(display);
    // Added to what this connection already asks of the root, not in place of it.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, root, &attributes) == 0) return;
    XSelectInput(display, root, attributes.your_event_mask | PropertyChangeMask);
    XFlush(display);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#else
    (void)window;
#endif
}

bool is_root_resources_change(const SDL_Event& e) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (e.type != SDL_SYSWMEVENT || e.syswm.msg == nullptr || e.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& x = e.syswm.msg->msg.x11.event;
    return x.type == PropertyNotify && x.xproperty.window == DefaultRootWindow(x.xproperty.display) &&
           x.xproperty.atom == XA_RESOURCE_MANAGER;
#else
    (void)e;
    return false;
#endif
}

void set_window_title(SDL_Window* window, const std::string& title) {
    if (window == nullptr) return;
    // SDL keeps the title as its own and writes both properties, but through
    // the C library's locale: under the "C" locale WM_NAME gets the UTF-8
    // bytes typed as Latin-1 and _NET_WM_NAME is not written at all. Both are
    // written again here, as UTF-8, which is what desktops read.
    SDL_SetWindowTitle(window, title.c_str());
#if defined(SDL_VIDEO_DRIVER_X11)
    const auto info = x11_info(window);
    if (!info) return;
    Display* display = info->info.x11.display;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    const int length = static_cast<int>(std::min<std::size_t>(title.size(), 1u << 20));
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
        XChangeProperty(display, info->info.x11.window, XInternAtom(display, name, False), utf8, 8, PropModeReplace,
                        bytes, length);
    }
    XFlush(display);
#endif
}

void wait_for_window_system(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (const auto info = x11_info(window)) XSync(info->info.x11.display, False);
#else
    (void)window;
#endif
}

InputWait::InputWait(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (const auto info = x11_info(window)) {
        display_ = info->info.x11.display;
        fd_ = ConnectionNumber(info->info.x11.display);
    }
#else
    (void)window;
#endif
}

InputWait::Woken InputWait::wait(int wake_fd, std::int64_t timeout_ns) const {
#if defined(SDL_VIDEO_DRIVER_X11)
    auto* display = static_cast<Display*>(display_);
    if (display == nullptr) return Woken::Input;
    XFlush(display);
    // Read into Xlib's queue by a reply (a buffer copy's sync), events no
    // longer make the connection readable.
    if (XEventsQueued(display, QueuedAlready) > 0) return Woken::Input;
    pollfd polled[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    // Finer than poll's milliseconds: paced frames wait for a fraction of one.
    constexpr std::int64_t NS = 1'000'000'000;
    const timespec timeout{time_t(timeout_ns / NS), long(timeout_ns % NS)};
    const int ready = ::ppoll(polled, 2, timeout_ns < 0 ? nullptr : &timeout, nullptr);
    if (ready < 0) return errno == EINTR ? Woken::Timeout : Woken::Input;  // input: the caller pumps and goes round again
    if (polled[0].revents != 0) return Woken::Input;
    return polled[1].revents != 0 ? Woken::Wake : Woken::Timeout;
#else
    (void)wake_fd;
    (void)timeout_ns;
    return Woken::Input;
#endif
}

bool InputWait::send_buffered() const {
#if defined(SDL_VIDEO_DRIVER_X11)
    auto* display = static_cast<Display*>(display_);
    if (display == nullptr) return false;
    XFlush(display);
    return XEventsQueued(display, QueuedAlready) > 0;
#else
    return false;
#endif
}

SubBufferCopy sub_buffer_copy(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    const auto info = x11_info(window);
    if (!info) return {};
    using QueryExtensions = const char* (*)(Display*, int);
    using CopySubBuffer = void (*)(Display*, unsigned long, int, int, int, int);
    Display* display = info->info.x11.display;
    const auto query = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
    if (query == nullptr) return {};
    const char* extensions = query(display, DefaultScreen(display));
    if (extensions == nullptr) return {};
    constexpr std::string_view NAME = "GLX_MESA_copy_sub_buffer";
    bool listed = false;
    for (std::string_view rest = extensions; !rest.empty() && !listed;) {
        const std::size_t end = std::min(rest.find(' '), rest.size());
        listed = rest.substr(0, end) == NAME;
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    const auto copy = reinterpret_cast<CopySubBuffer>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
    if (!listed || copy == nullptr) return {};
    const unsigned long drawable = info->info.x11.window;
    return [display, drawable, copy](int x, int y, int width, int height) {
        copy(display, drawable, x, y, width, height);
    };
#else
    (void)window;
    return {};
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)
constexpr GLenum PACK_INVERT = 0x8758;  // GL_PACK_INVERT_MESA

// GL reads the back buffer through these.
struct BackBufferReads {
    PFNGLREADPIXELSPROC read_pixels = nullptr;
    PFNGLREADBUFFERPROC read_buffer = nullptr;
    PFNGLPIXELSTOREIPROC pixel_store = nullptr;
    PFNGLGETINTEGERVPROC get_integer = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bind_framebuffer = nullptr;

    bool load() {
        const auto get = [](auto& f, const char* name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(SDL_GL_GetProcAddress(name));
            return f != nullptr;
        };
        return get(read_pixels, "glReadPixels") && get(read_buffer, "glReadBuffer") &&
               get(pixel_store, "glPixelStorei") && get(get_integer, "glGetIntegerv") &&
               get(bind_framebuffer, "glBindFramebuffer");
    }
};

namespace {

// Set while a shared segment is attached: the attach's error, if any, is
// reported on the round trip that follows it.
bool shm_refused = false;
int note_shm_error(Display*, XErrorEvent*) {
    shm_refused = true;
    return 0;
}

}  // namespace

// A picture of the whole window in memory the X server shares, which the
// rectangles are copied into in place and put from: a request then carries
// no pixels, and nothing is copied through the connection.
struct SharedPicture {
    Display* display = nullptr;
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    std::array<int, 2> size{0, 0};

    SharedPicture() { segment.shmid = -1; }
    SharedPicture(const SharedPicture&) = delete;
    SharedPicture& operator=(const SharedPicture&) = delete;
    ~SharedPicture() { release(); }

    void release() {
        if (image == nullptr) return;
        // Puts still queued read the segment: they are done before it goes.
        XSync(display, False);
        XShmDetach(display, &segment);
        drop_attached();
    }

    // The image and this side's mapping of the segment let go.
    void drop_attached() {
        image->data = nullptr;
        XDestroyImage(image);
        image = nullptr;
        shmdt(segment.shmaddr);
        segment = {};
        segment.shmid = -1;
        size = {0, 0};
    }

    // False where the server cannot share memory with this process (another
    // host, another namespace); the picture is then none.
    bool make(Display* d, Visual* visual, unsigned depth, std::array<int, 2> want) {
        release();
        display = d;
        image = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &segment, unsigned(want[0]),
                                unsigned(want[1]));
        if (image == nullptr) return false;
        // GL's BGRA bytes as they are: the server reads them in its own order.
        if (image->bits_per_pixel != 32 || image->bytes_per_line != want[0] * 4 || image->byte_order != LSBFirst) {
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        const std::size_t bytes = std::size_t(image->bytes_per_line) * std::size_t(want[1]);
        segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment.shmid < 0) {
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
            shmctl(segment.shmid, IPC_RMID, nullptr);
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        image->data = segment.shmaddr;
        segment.readOnly = False;
        shm_refused = false;
        XSync(display, False);
        const auto previous = XSetErrorHandler(note_shm_error);
        const bool attached = XShmAttach(display, &segment) != 0;
        XSync(display, False);
        XSetErrorHandler(previous);
        // Marked for removal now: it goes once both sides have let go, even
        // if the program does not end cleanly.
        shmctl(segment.shmid, IPC_RMID, nullptr);
        if (!attached || shm_refused) {
            drop_attached();
            return false;
        }
        size = want;
        return true;
    }
};

struct BackBufferPut::State {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    unsigned depth = 0;
    BackBufferReads gl;
    bool invert = false;            // GL_MESA_pack_invert: GL reads top row first
    bool shared = false;            // MIT-SHM, until the server refuses it
    SharedPicture picture;
    XImage* image = nullptr;        // a header pointed at each rectangle's rows in turn
    std::vector<std::uint8_t> rows;  // one rectangle, top row first
    std::vector<std::uint8_t> row;  // a row being swapped

    ~State() {
        picture.release();
        if (image != nullptr) {
            image->data = nullptr;  // ours
            XDestroyImage(image);
        }
        if (gc != nullptr) XFreeGC(display, gc);
    }

    // Rows `h` high, `stride` bytes apart, turned upside down.
    void turn(std::uint8_t* first, std::size_t bytes, std::size_t stride, int h) {
        row.resize(bytes);
        for (int top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
            std::uint8_t* a = first + std::size_t(top) * stride;
            std::uint8_t* b = first + std::size_t(bottom) * stride;
            std::memcpy(row.data(), a, bytes);
            std::memcpy(a, b, bytes);
            std::memcpy(b, row.data(), bytes);
        }
    }

    // One rectangle of a bound back buffer `height` pixels high put in its
    // place in the shared picture. Read as packed rows and then copied: read
    // straight into the picture's rows (a row length of GL's packing), GL's
    // conversion cost more than the copy does.
    void read_shared(const std::array<int, 4>& r, int height) {
        read(r, height);
        const std::size_t bytes = std::size_t(r[2] - r[0]) * 4, stride = std::size_t(picture.image->bytes_per_line);
        auto* to = reinterpret_cast<std::uint8_t*>(picture.image->data) + std::size_t(r[1]) * stride +
                   std::size_t(r[0]) * 4;
        for (int y = 0; y < r[3] - r[1]; ++y) {
            std::memcpy(to + std::size_t(y) * stride, rows.data() + std::size_t(y) * bytes, bytes);
        }
    }

    // One rectangle of a bound back buffer `height` pixels high, top row first.
    void read(const std::array<int, 4>& r, int height) {
        const int w = r[2] - r[0], h = r[3] - r[1];
        const std::size_t stride = std::size_t(w) * 4;
        rows.resize(stride * std::size_t(h));
        gl.read_pixels(r[0], height - r[3], w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
        if (!invert) turn(rows.data(), stride, stride, h);
    }
};

BackBufferPut::BackBufferPut(std::unique_ptr<State> state) : state_(std::move(state)) {}
BackBufferPut::~BackBufferPut() = default;

std::unique_ptr<BackBufferPut> BackBufferPut::create(SDL_Window* window, bool gl_may_invert, bool may_share) {
    const auto info = x11_info(window);
    if (!info) return nullptr;
    auto state = std::make_unique<State>();
    state->display = info->info.x11.display;
    state->window = info->info.x11.window;
    if (!state->gl.load()) return nullptr;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(state->display, state->window, &attributes) == 0) return nullptr;
    const Visual* v = attributes.visual;
    // The only layout GL reads back as it is: bytes B, G, R, then alpha or
    // padding. GL's own copies put the same pixels through a DirectColor
    // visual's colour map too.
    if (v == nullptr || (v->c_class != TrueColor && v->c_class != DirectColor) || v->red_mask != 0xff0000 ||
        v->green_mask != 0xff00 || v->blue_mask != 0xff || (attributes.depth != 24 && attributes.depth != 32)) {
        return nullptr;
    }
    state->visual = attributes.visual;
    state->depth = unsigned(attributes.depth);
    state->shared = may_share && XShmQueryExtension(state->display) == True;
    state->image = XCreateImage(state->display, attributes.visual, unsigned(attributes.depth), ZPixmap, 0, nullptr, 1,
                                1, 32, 4);
    if (state->image == nullptr || state->image->bits_per_pixel != 32) return nullptr;
    // GL's BGRA bytes, least significant first whatever the host; Xlib
    // converts them where the server's order differs.
    state->image->byte_order = LSBFirst;
    state->invert = gl_may_invert && SDL_GL_ExtensionSupported("GL_MESA_pack_invert") == SDL_TRUE;
    XGCValues values{};
    values.graphics_exposures = False;
    state->gc = XCreateGC(state->display, state->window, GCGraphicsExposures, &values);
    if (state->gc == nullptr) return nullptr;
    return std::unique_ptr<BackBufferPut>(new BackBufferPut(std::move(state)));
}

void BackBufferPut::show(std::span<const std::array<int, 4>> rects, std::array<int, 2> size) {
    State& s = *state_;
    GLint read_framebuffer = 0;
    s.gl.get_integer(GL_READ_FRAMEBUFFER_BINDING, &read_framebuffer);
    if (read_framebuffer != 0) s.gl.bind_framebuffer(GL_READ_FRAMEBUFFER, 0);
    s.gl.read_buffer(GL_BACK);
    s.gl.pixel_store(GL_PACK_ALIGNMENT, 4);
    if (s.invert) s.gl.pixel_store(PACK_INVERT, GL_TRUE);
    if (s.shared && s.picture.size != size) s.shared = s.picture.make(s.display, s.visual, s.depth, size);
    if (s.shared) {
        // A put is taken when the server gets to it, perhaps after the next
        // frame's read into the same place: it then shows that newer frame's
        // pixels, which that frame's own put shows again. The segment only
        // ever holds the back buffer's latest pixels, so the window ends as
        // the last frame left it.
        for (std::array<int, 4> r : rects) {
            r = {std::max(r[0], 0), std::max(r[1], 0), std::min(r[2], size[0]), std::min(r[3], size[1])};
            if (r[2] <= r[0] || r[3] <= r[1]) continue;
            s.read_shared(r, size[1]);
            XShmPutImage(s.display, s.window, s.gc, s.picture.image, r[0], r[1], r[0], r[1], unsigned(r[2] - r[0]),
                         unsigned(r[3] - r[1]), False);
        }
        if (s.invert) s.gl.pixel_store(PACK_INVERT, GL_FALSE);
        if (read_framebuffer != 0) s.gl.bind_framebuffer(GL_READ_FRAMEBUFFER, GLuint(read_framebuffer));
        return;
    }
    for (std::array<int, 4> r : rects) {
        r = {std::max(r[0], 0), std::max(r[1], 0), std::min(r[2], size[0]), std::min(r[3], size[1])};
        if (r[2] <= r[0] || r[3] <= r[1]) continue;
        s.read(r, size[1]);
        const int w = r[2] - r[0], h = r[3] - r[1];
        s.image->width = w;
        s.image->height = h;
        s.image->bytes_per_line = w * 4;
        s.image->data = reinterpret_cast<char*>(s.rows.data());
        // Copied into the request as it is sent: the rows may be read into again.
        XPutImage(s.display, s.window, s.gc, s.image, 0, 0, r[0], r[1], unsigned(w), unsigned(h));
    }
    s.image->data = nullptr;
    if (s.invert) s.gl.pixel_store(PACK_INVERT, GL_FALSE);
    if (read_framebuffer != 0) s.gl.bind_framebuffer(GL_READ_FRAMEBUFFER, GLuint(read_framebuffer));
}
#else
struct BackBufferPut::State {};
BackBufferPut::BackBufferPut(std::unique_ptr<State> state) : state_(std::move(state)) {}
BackBufferPut::~BackBufferPut() = default;
std::unique_ptr<BackBufferPut> BackBufferPut::create(SDL_Window*, bool, bool) { return nullptr; }
void BackBufferPut::show(std::span<const std::array<int, 4>>, std::array<int, 2>) {}
#endif

}  // namespace toolkit::shell
