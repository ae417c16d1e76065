#pragma once
// A host's top-level X window for the editor tests under Xvfb: mapped, read
// back as red, green, blue bytes, and clicked through XTEST when the test
// links xcb-xtest. Header-only.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <xcb/xcb.h>
#ifdef BV_HOST_WINDOW_XTEST
#include <xcb/xtest.h>
#endif

struct HostWindow {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t window = xcb_generate_id(c);

    HostWindow(std::uint16_t w, std::uint16_t h, bool white = true) {
        const std::uint32_t values[] = {white ? screen->white_pixel : screen->black_pixel};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_map_window(c, window);
        sync();
    }
    ~HostWindow() { xcb_disconnect(c); }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    // Red, green, blue bytes of the window's pixels.
    std::vector<std::uint8_t> rgb(std::uint16_t w, std::uint16_t h) {
        std::vector<std::uint8_t> out;
        xcb_get_image_reply_t* r =
            xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, w, h, ~0u), nullptr);
        if (!r) return out;
        const auto* p = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(r));
        for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
            out.push_back(std::uint8_t(p[i] >> 16));
            out.push_back(std::uint8_t(p[i] >> 8));
            out.push_back(std::uint8_t(p[i]));
        }
        std::free(r);
        return out;
    }

#ifdef BV_HOST_WINDOW_XTEST
    // A primary click at (x, y) of the screen.
    void click(int x, int y) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root, std::int16_t(x), std::int16_t(y), 0);
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
        sync();
    }
#endif
};
