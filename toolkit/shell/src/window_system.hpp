#pragma once
// What the shell asks of the window system beyond SDL's portable calls.

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "toolkit/output.hpp"
#include "toolkit/shell/shell.hpp"

namespace toolkit::shell {

// Hands the current primary press to the window manager: a move when no
// direction is given, else a resize from that edge. False where the window
// system offers no such request (the press then simply stays with the toolkit).
bool begin_move_resize(SDL_Window* window, std::optional<ResizeDirection> direction);

// A move or an edge resize a frame asked for: no direction for a move.
struct MoveResizeRequest {
    std::optional<ResizeDirection> direction;
    friend bool operator==(const MoveResizeRequest&, const MoveResizeRequest&) = default;
};
// The request a viewport command makes, if it is one and may be carried out
// now. A press handed over while our window lacks input focus would act on
// whatever the user turned to (in the plug-in, a host window in this very
// process), so both kinds are dropped then.
std::optional<MoveResizeRequest> move_resize_request(const ViewportCommand& command, bool window_has_input_focus);

// Names the window's class (X11 WM_CLASS, instance and class alike) after
// the application id, so desktops match it to its launcher and icon. Call
// before the window is first shown; nothing on other window systems.
void set_window_class(SDL_Window* window, const std::string& app_id);

// Whether the window's coordinates are pixels of its drawable, so that the
// program scales them itself (X11); elsewhere (Wayland) they are the
// desktop's logical units and the drawable carries the output's scale.
bool coordinates_are_pixels(SDL_Window* window);

// The text of the root window's RESOURCE_MANAGER property as it is now
// (xrdb's resources); none without one or off X11.
std::optional<std::string> root_resources(SDL_Window* window);

// Asks for an event when the root window's resources change (X11; nothing
// elsewhere). The events arrive as SDL window-manager events.
void watch_root_resources(SDL_Window* window);
// Whether `e` tells that the root window's resources changed.
bool is_root_resources_change(const SDL_Event& e);

// Sets the window's title; on X11 its name properties (_NET_WM_NAME and
// WM_NAME) hold it as UTF-8 whatever the C library's locale.
void set_window_title(SDL_Window* window, const std::string& title);

SDL_HitTestResult sdl_hit_test_result(const HitTest& hit);

// Returns once the window system has carried out every request sent so far
// (an X11 round trip); at once elsewhere.
void wait_for_window_system(SDL_Window* window);

// Waits on the window system's connection itself, beside a wake-up
// descriptor of the caller's, so that one pump of SDL's events before the
// wait and one after input arrives are all a wait costs (SDL's own wait
// pumps twice before it sleeps and again once it woke). X11 only.
class InputWait {
public:
    InputWait() = default;
    explicit InputWait(SDL_Window* window);
    // False off X11: wait through SDL instead.
    bool available() const { return fd_ >= 0; }
    enum class Woken { Timeout, Input, Wake };
    // Sends the requests still buffered, then sleeps until the window
    // system sends something, `wake_fd` is readable or `timeout_ns`
    // nanoseconds pass (negative: no limit); at once (as input) when events
    // already wait on our side of the connection. Call after SDL has pumped
    // the events, on the thread that does.
    Woken wait(int wake_fd, std::int64_t timeout_ns) const;
    // Sends the requests still buffered, from any thread; true when events
    // already wait on our side of the connection (a reply another thread
    // waited for read them in), which no wait would then wake for.
    bool send_buffered() const;

private:
    void* display_ = nullptr;
    int fd_ = -1;
};

// Copies a rectangle of the window's back buffer (GL's pixels, origin at the
// bottom left) to the window itself without a buffer swap, leaving the back
// buffer as it was (GLX_MESA_copy_sub_buffer). Empty where the window's GL
// does not offer it. Needs the window's GL context current.
using SubBufferCopy = std::function<void(int x, int y, int width, int height)>;
SubBufferCopy sub_buffer_copy(SDL_Window* window);
// Rectangles close together are joined where the pixels between them cost
// less than showing a rectangle apart: `slack` is how many pixels shown in
// vain one rectangle fewer is worth. Rectangles are x0, y0, x1, y1; the
// joined ones may overlap and hold every pixel the given ones did.
// Each copy of a sub-buffer waits for the window system to take it.
constexpr long SUB_COPY_SLACK = 128 * 128;
void join_close_rects(std::vector<std::array<int, 4>>& rects, long slack = SUB_COPY_SLACK);

// Shows rectangles of the window's back buffer (never swapped, so that it
// keeps the last frame) on the window without a swap: each read back
// through GL, top row first, and put on the window system's own connection
// without waiting for it: from memory shared with the X server (MIT-SHM)
// where it allows, else with a plain image request, which the connection
// copies as it is sent. X11 with 8-bit red, green and blue visuals only.
// Needs the window's GL context current whenever it is called.
class BackBufferPut {
public:
    // None where the window system or the window's visual does not allow
    // it. GL reads rows top first where it can (GL_MESA_pack_invert) unless
    // `gl_may_invert` is false; else they are swapped here. Memory is shared
    // with the server where it allows unless `may_share` is false.
    static std::unique_ptr<BackBufferPut> create(SDL_Window* window, bool gl_may_invert = true,
                                                 bool may_share = true);
    ~BackBufferPut();
    BackBufferPut(const BackBufferPut&) = delete;
    BackBufferPut& operator=(const BackBufferPut&) = delete;

    // Shows the rectangles (x0, y0, x1, y1 from the top left, clipped to
    // `size`) of a back buffer of `size` pixels. What the connection's
    // buffer still holds goes with its next flush (every wait for events
    // flushes first), not by a flush of its own.
    void show(std::span<const std::array<int, 4>> rects, std::array<int, 2> size);

    struct State;

private:
    explicit BackBufferPut(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The two ways of showing a kept frame's rectangles in software GL, by what
// each costs the program (llvmpipe, bench_window_present): GL's sub-buffer
// copy waits for the window system once a rectangle but puts its pixels as
// they are; reading them back converts every pixel (the back buffer has no
// alpha, GL's read has) but sends without waiting.
enum class ShowBy { ReadBack, SubBufferCopy };
constexpr long READ_BACK_SLACK = 32 * 32;
// The cheaper way for these rectangles, which are left joined for it;
// `scratch` is kept by the caller so that a frame allocates nothing.
ShowBy cheaper_way(std::vector<std::array<int, 4>>& rects, std::vector<std::array<int, 4>>& scratch);

// The system cursors plus drawn ones for what SDL has no system cursor for.
class Cursors {
public:
    Cursors() = default;
    ~Cursors();
    Cursors(const Cursors&) = delete;
    Cursors& operator=(const Cursors&) = delete;

    void set(CursorIcon icon);

private:
    static constexpr std::size_t COUNT = std::size_t(CursorIcon::ResizeRow) + 1;
    SDL_Cursor* make(CursorIcon icon);
    std::array<SDL_Cursor*, COUNT> cache_{};
    std::optional<CursorIcon> current_;
};

}  // namespace toolkit::shell
