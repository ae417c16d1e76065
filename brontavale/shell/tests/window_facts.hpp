#pragma once
// What the X server knows of the program's window, read over a connection
// of the test's own (kept apart: Xlib's macros collide with GoogleTest).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace brontavale {

struct WindowFacts {
    bool found = false;
    std::string res_class;
    int x = 0, y = 0;  // on the root window
    int width = 0, height = 0;
    int min_width = 0, min_height = 0;
    unsigned long icon_longs = 0;
    long motif_decorations = -1;
    std::string net_wm_name, net_wm_name_type;  // bytes and the property's type
    std::string wm_name, wm_name_type;
};

// The window whose WM_CLASS instance is `app_id`, among the root's
// children of $DISPLAY; found is false without one.
WindowFacts read_window_facts(const std::string& app_id);

// Whether a connection to $DISPLAY can be opened now.
bool display_answers();

// Sends the window whose WM_CLASS instance is `app_id` the window
// manager's close request (WM_PROTOCOLS with WM_DELETE_WINDOW); false
// without such a window.
bool send_close_request(const std::string& app_id);

// Asks the X server to make the window whose WM_CLASS instance is `app_id`
// `width` × `height` pixels, as a user's drag of its edge does; false
// without such a window.
bool resize_window(const std::string& app_id, int width, int height);

// The 0xRRGGBB colours of those points of that window, in order; empty
// without the window or its picture.
std::vector<std::uint32_t> window_pixels(const std::string& app_id, const std::vector<std::pair<int, int>>& points);

// Makes the _MOTIF_WM_HINTS atom exist, as a window manager would: SDL only
// writes the borderless hint where it does. The atom lasts while the
// returned connection stays open.
std::shared_ptr<void> announce_motif_hints();

// Replaces the root window's RESOURCE_MANAGER property of $DISPLAY (what
// `xrdb` loads) with `resources`; false without a display.
bool set_root_resources(const std::string& resources);

// The whole screen of $DISPLAY as it stands, written to `png`; false when
// the display or the file could not be had.
bool grab_screen_png(const std::string& png);

}  // namespace brontavale
