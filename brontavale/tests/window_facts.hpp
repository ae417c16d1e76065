#pragma once
// What the X server knows of the program's window, read over a connection
// of the test's own (kept apart: Xlib's macros collide with GoogleTest).
#include <memory>
#include <string>

namespace brontavale {

struct WindowFacts {
    bool found = false;
    std::string res_class;
    int x = 0, y = 0;  // on the root window
    int width = 0, height = 0;
    int min_width = 0, min_height = 0;
    unsigned long icon_longs = 0;
    long motif_decorations = -1;
};

// The window whose WM_CLASS instance is `app_id`, among the root's
// children of $DISPLAY; found is false without one.
WindowFacts read_window_facts(const std::string& app_id);

// Makes the _MOTIF_WM_HINTS atom exist, as a window manager would: SDL only
// writes the borderless hint where it does. The atom lasts while the
// returned connection stays open.
std::shared_ptr<void> announce_motif_hints();

// The whole screen of $DISPLAY as it stands, written to `png`; false when
// the display or the file could not be had.
bool grab_screen_png(const std::string& png);

}  // namespace brontavale
