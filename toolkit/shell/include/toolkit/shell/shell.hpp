#pragma once
// The native application shell: an SDL2 window with an OpenGL 3.3 renderer that
// runs a toolkit context, sleeping until input or a repaint request arrives.
// Input is drawn at once; frames repaint requests start come no faster than
// the display refreshes. The views run on the calling thread; each frame is
// drawn and shown on a render thread of the shell's own, where the window's
// GL context is current, while the calling thread waits for input.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "toolkit/context.hpp"
#include "toolkit/viewport.hpp"

namespace toolkit::shell {

// What the window system should do with a press at a point of the window
// (borderless windows: the application's own title bar and edges).
struct HitTest {
    enum class Kind : std::uint8_t { Normal, Draggable, Resize };
    Kind kind = Kind::Normal;
    ResizeDirection direction = ResizeDirection::SouthEast;  // Resize only
};
// Called by the window system on a press, with the point and the window's size in points.
using HitTestFn = std::function<HitTest(Pos2 point, Vec2 window_size)>;

// Draws a frame's output into memory instead of with OpenGL: premultiplied
// RGBA bytes, width × height, rows top first. The shell keeps the pixels
// between frames, zeroes them when the size changes and fills them with the
// opaque clear colour before each frame; it then shows what is left in them.
using SoftwareRenderer =
    std::function<void(const FullOutput& output, std::span<std::uint32_t> pixels, std::size_t width, std::size_t height)>;

struct Options {
    ViewportBuilder viewport;
    Color32 clear_color = Color32::from_gray(27);
    bool vsync = true;
    HitTestFn hit_test;  // none: every press goes to the toolkit
    SoftwareRenderer software_renderer;  // none: OpenGL draws the frames
    // SIGINT and SIGTERM turn into a close request (SDL's own handlers); a
    // program that handles them itself, so that a signal never meets a close
    // veto, clears it.
    bool signals_request_close = true;
    // Persisted state is handed to `save` this often, and once more on exit.
    double autosave_interval_seconds = 30.0;

    // Render this many frames back to back, write the last one as a PNG, exit.
    std::optional<std::string> screenshot_path;
    int screenshot_frames = 1;
    std::optional<Pos2> initial_pointer;  // the pointer is moved here at start (and held there for screenshots)
    // A primary click at the initial pointer in the second frame, once the
    // first has laid the window out (screenshots of what a click opens).
    bool initial_click = false;
    // Text typed in the third frame, after that click (a filled-in field).
    std::optional<std::string> initial_text;

    // Called once the window exists, before it is shown and gets its GL
    // context: work the first frame needs may start beside that.
    std::function<void()> window_opened;
    // Called once, when the first frame is on the screen: it was presented
    // and the window system has taken it in (one round trip to the display
    // after the present). For measuring how long a start takes.
    std::function<void()> first_frame_shown;
};

// The shell's own command-line options; everything else is left for the program.
struct CommandLine {
    std::optional<std::string> screenshot_path;  // --screenshot PATH
    int frames = 1;                              // --frames N (at least 1)
    std::optional<Vec2> size;                    // --size WxH
    std::optional<Pos2> pointer;                 // --pointer X,Y
    bool click = false;                          // --click: clicks there in the second frame
    std::optional<std::string> text;             // --type TEXT: typed in the third frame
    std::vector<std::string> rest;

    // Fills the options these flags describe.
    void apply(Options& options) const;
};
std::expected<CommandLine, std::string> parse_command_line(int argc, const char* const* argv);

using UiFn = std::function<void(const Context&)>;
using SaveFn = std::function<void(const Context&)>;

enum class ShellErrorKind : std::uint8_t {
    WindowSystem,  // no display to open a window on
    Window,        // the window could not be made
    Graphics,      // no OpenGL 3.3 core context, or the renderer could not start
    Screenshot,    // the picture could not be written
};

// Why the shell could not run; the program decides how to tell the user.
struct ShellError {
    ShellErrorKind kind = ShellErrorKind::Window;
    std::string message;  // the display text, naming what failed and why

    const std::string& text() const noexcept { return message; }
};

// Opens the window and runs frames until it is closed. A failure to run is
// the error returned; the one thing printed, on standard error, is a link a
// frame asked to open that the desktop could not start (no caller waits for
// that answer).
std::expected<void, ShellError> run(Options options, Context ctx, UiFn ui, SaveFn save = {});

// Call before any thread exists. Mesa's software rasteriser wakes a thread
// per processor for every flush, however small: an idle window whose frames
// redraw a few lamps and meters paid about a quarter more CPU for it on
// eight processors than with two, while a whole frame still draws within one
// refresh with two. A user's own LP_NUM_THREADS is kept; other drivers
// ignore it.
void prepare_software_renderer();


}  // namespace toolkit::shell
