// A back buffer's rectangles read back and put on the window, on a private
// virtual X server: each lands where it was drawn, upright, whether GL or
// the put turns the rows.
// Ahead of the X11 headers, whose macros (None, Bool) collide with its names.
#include "window_system.hpp"

#include <gtest/gtest.h>

#include <GL/glcorearb.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace back_buffer_put_xvfb {

constexpr int WIDTH = 320, HEIGHT = 200;
// Packed as 0xRRGGBB. TOP with its red and blue exchanged is BOTTOM, so a wrong channel order
// fails the band checks just as upside-down rows do.
constexpr std::uint32_t BACKGROUND = 0x203040, TOP = 0xe0c020, BOTTOM = 0x20c0e0;

TEST(BackBufferPut, RectanglesLandWhereTheyWereDrawnTopRowFirst) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (CTest runs it under Xvfb)";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("put", 0, 0, WIDTH, HEIGHT, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    ASSERT_NE(gl, nullptr) << SDL_GetError();
    // The entry points are looked up only now because SDL needs a current GL context for it, and
    // creating the context made it current.
    const auto clear = reinterpret_cast<PFNGLCLEARPROC>(SDL_GL_GetProcAddress("glClear"));
    const auto clear_color = reinterpret_cast<PFNGLCLEARCOLORPROC>(SDL_GL_GetProcAddress("glClearColor"));
    const auto scissor = reinterpret_cast<PFNGLSCISSORPROC>(SDL_GL_GetProcAddress("glScissor"));
    const auto enable = reinterpret_cast<PFNGLENABLEPROC>(SDL_GL_GetProcAddress("glEnable"));
    const auto disable = reinterpret_cast<PFNGLDISABLEPROC>(SDL_GL_GetProcAddress("glDisable"));
    SDL_SysWMinfo info;
    // SDL reads this version before it fills the struct in, and refuses the call if the field was
    // left unset.
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(window, &info), SDL_TRUE);
    Display* display = info.info.x11.display;
    const auto fill = [&](std::array<int, 4> r, std::uint32_t c) {  // x0, y0, x1, y1 from the top left
        // glScissor counts rows from the bottom, so the rectangle's lower edge becomes its origin:
        // {40, 30, 120, 60} turns into x 40, y 200 - 60 = 140, 80 wide and 30 high.
        scissor(r[0], HEIGHT - r[3], r[2] - r[0], r[3] - r[1]);
        clear_color(float(c >> 16) / 255.0f, float((c >> 8) & 0xff) / 255.0f, float(c & 0xff) / 255.0f, 1.0f);
        clear(GL_COLOR_BUFFER_BIT);
    };
    const auto seen = [&](int x, int y) {
        XImage* image = XGetImage(display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
        // A failed read gives a value with its top byte set, which no masked pixel can equal, so
        // the comparison fails instead of passing by chance.
        if (image == nullptr) return std::uint32_t(0xffffffff);
        const auto p = std::uint32_t(XGetPixel(image, 0, 0) & 0xffffff);
        XDestroyImage(image);
        return p;
    };
    for (const auto [gl_may_invert, may_share] : {std::array{true, true}, std::array{false, true},
                                                  std::array{true, false}, std::array{false, false}}) {
        const auto put = toolkit::shell::BackBufferPut::create(window, gl_may_invert, may_share);
        ASSERT_NE(put, nullptr);
        // With the scissor test on, the clear would reach only the scissor box; off, it covers the
        // whole buffer.
        disable(GL_SCISSOR_TEST);
        fill({0, 0, WIDTH, HEIGHT}, BACKGROUND);
        // The window is reused by all four rounds. Putting the whole background first wipes the
        // bands of the round before, which could otherwise satisfy the checks below.
        put->show(std::vector<std::array<int, 4>>{{0, 0, WIDTH, HEIGHT}}, {WIDTH, HEIGHT});
        enable(GL_SCISSOR_TEST);
        // Two bands in one rectangle, an odd number of rows high, and a
        // second rectangle reaching past the window's edge.
        fill({40, 30, 120, 60}, TOP);
        fill({40, 60, 120, 91}, BOTTOM);
        fill({280, 150, 320, 200}, TOP);
        // The first rectangle is 91 - 30 = 61 rows: 30 of TOP, then 31 of BOTTOM. Turned upside
        // down, row 30 would show row 90's BOTTOM.
        put->show(std::vector<std::array<int, 4>>{{40, 30, 120, 91}, {280, 150, 400, 260}}, {WIDTH, HEIGHT});
        XSync(display, False);
        const std::string how = std::string(gl_may_invert ? "turned by GL" : "turned here") +
                                (may_share ? ", shared memory" : ", image requests");
        // The samples sit on the edges, such as rows 59 and 60 where the bands meet and row 91
        // just below them, so a shift by a single row or column shows.
        EXPECT_EQ(seen(50, 30), TOP) << how;
        EXPECT_EQ(seen(110, 59), TOP) << how;
        EXPECT_EQ(seen(50, 60), BOTTOM) << how;
        EXPECT_EQ(seen(110, 90), BOTTOM) << how;
        EXPECT_EQ(seen(50, 91), BACKGROUND) << how;
        EXPECT_EQ(seen(39, 45), BACKGROUND) << how;
        EXPECT_EQ(seen(300, 199), TOP) << how;
        EXPECT_EQ(seen(279, 199), BACKGROUND) << how;
    }
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

}  // namespace back_buffer_put_xvfb
