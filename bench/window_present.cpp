// Showing a kept frame's changed rectangles on a window without a GPU: the
// back buffer (never swapped) copied out by GL per rectangle, against the
// shell's own read-back and put, from shared memory or with image requests
// (each joined as the shell joins them for that way). Each iteration clears
// the rectangles in a new colour (so that llvmpipe has a little to
// rasterise, as a frame has) and shows them, then pumps events as
// the shell's loop does (which flushes what is left to send);
// BM_PresentNothing only finishes that drawing. Needs a display (run it under
// test-support/with_xvfb.sh) and software GL (LIBGL_ALWAYS_SOFTWARE=1 where
// there is a GPU); process CPU time, pinned to one processor so that
// llvmpipe draws on the calling thread. The X server's own time is not in it.
#include <benchmark/benchmark.h>

#include <GL/glcorearb.h>
#include <SDL.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "window_system.hpp"

namespace {

using Rects = std::vector<std::array<int, 4>>;
constexpr int WIDTH = 1180, HEIGHT = 760;

// 0: an idle frame's rectangles (the lamps, the chain's dots, a meter);
// 1: as many pixels in one rectangle; 2: a 256 × 256 block; 3: the window;
// 4, 5, 6: one, four and sixteen 32 × 32 squares far apart.
Rects rect_set(std::int64_t which) {
    if (which >= 4) {
        Rects squares;
        const int n = which == 4 ? 1 : which == 5 ? 4 : 16;
        for (int i = 0; i < n; ++i) squares.push_back({(i % 4) * 300, (i / 4) * 190, (i % 4) * 300 + 32, (i / 4) * 190 + 32});
        return squares;
    }
    switch (which) {
        case 0:
            return {{272, 192, 320, 224}, {1040, 256, 1072, 272}, {272, 288, 304, 320}, {1040, 304, 1072, 336},
                    {1040, 432, 1072, 496}, {1040, 512, 1072, 544}, {272, 608, 320, 624}};
        case 1: return {{400, 300, 512, 364}};
        case 2: return {{400, 300, 656, 556}};
        default: return {{0, 0, WIDTH, HEIGHT}};
    }
}

struct Gl {
    PFNGLCLEARPROC clear = nullptr;
    PFNGLCLEARCOLORPROC clear_color = nullptr;
    PFNGLSCISSORPROC scissor = nullptr;
    PFNGLENABLEPROC enable = nullptr;
    PFNGLFINISHPROC finish = nullptr;
};

struct Window {
    SDL_Window* window = nullptr;
    SDL_GLContext gl_context = nullptr;
    Gl gl;
    ~Window() {
        if (gl_context != nullptr) SDL_GL_DeleteContext(gl_context);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

// The shell's window and context, shown and drawn once whole.
std::unique_ptr<Window> open_window(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs a display (run under test-support/with_xvfb.sh)");
        return nullptr;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return nullptr;
    }
    auto w = std::make_unique<Window>();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    w->window = SDL_CreateWindow("present", 0, 0, WIDTH, HEIGHT, SDL_WINDOW_OPENGL);
    if (w->window != nullptr) w->gl_context = SDL_GL_CreateContext(w->window);
    if (w->gl_context == nullptr) {
        state.SkipWithError(SDL_GetError());
        return nullptr;
    }
    SDL_GL_SetSwapInterval(0);
    const auto get = [](auto& f, const char* name) {
        f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(SDL_GL_GetProcAddress(name));
    };
    get(w->gl.clear, "glClear");
    get(w->gl.clear_color, "glClearColor");
    get(w->gl.scissor, "glScissor");
    get(w->gl.enable, "glEnable");
    get(w->gl.finish, "glFinish");
    w->gl.clear_color(0.1f, 0.12f, 0.15f, 1.0f);
    w->gl.clear(GL_COLOR_BUFFER_BIT);
    w->gl.enable(GL_SCISSOR_TEST);
    SDL_PumpEvents();
    return w;
}

void draw(const Window& w, const Rects& rects, int frame) {
    const float shade = float(frame % 64) / 64.0f;
    w.gl.clear_color(shade, 0.5f, 1.0f - shade, 1.0f);
    for (const auto& r : rects) {
        w.gl.scissor(r[0], HEIGHT - r[3], r[2] - r[0], r[3] - r[1]);
        w.gl.clear(GL_COLOR_BUFFER_BIT);
    }
}

void pixels_counter(benchmark::State& state, const Rects& rects) {
    long pixels = 0;
    for (const auto& r : rects) pixels += long(r[2] - r[0]) * (r[3] - r[1]);
    state.counters["pixels"] = double(pixels);
}

void BM_PresentNothing(benchmark::State& state) {
    const auto w = open_window(state);
    if (!w) return;
    const Rects rects = rect_set(state.range(0));
    int frame = 0;
    for (auto _ : state) {
        draw(*w, rects, ++frame);
        w->gl.finish();
        SDL_PumpEvents();
    }
    pixels_counter(state, rects);
}

void BM_PresentCopySubBuffer(benchmark::State& state) {
    const auto w = open_window(state);
    if (!w) return;
    const toolkit::shell::SubBufferCopy copy = toolkit::shell::sub_buffer_copy(w->window);
    if (!copy) {
        state.SkipWithError("no GLX_MESA_copy_sub_buffer");
        return;
    }
    Rects rects = rect_set(state.range(0));
    toolkit::shell::join_close_rects(rects);
    int frame = 0;
    for (auto _ : state) {
        draw(*w, rects, ++frame);
        for (const auto& a : rects) copy(a[0], HEIGHT - a[3], a[2] - a[0], a[3] - a[1]);
        SDL_PumpEvents();
    }
    pixels_counter(state, rects);
}

void present_read_back(benchmark::State& state, bool may_share) {
    const auto w = open_window(state);
    if (!w) return;
    const auto put = toolkit::shell::BackBufferPut::create(w->window, true, may_share);
    if (!put) {
        state.SkipWithError("no image put for this window's visual");
        return;
    }
    Rects rects = rect_set(state.range(0));
    toolkit::shell::join_close_rects(rects, toolkit::shell::READ_BACK_SLACK);
    int frame = 0;
    for (auto _ : state) {
        draw(*w, rects, ++frame);
        put->show(rects, {WIDTH, HEIGHT});
        SDL_PumpEvents();
    }
    pixels_counter(state, rects);
}
// From memory shared with the X server where it allows; with image requests.
void BM_PresentReadBack(benchmark::State& state) { present_read_back(state, true); }
void BM_PresentReadBackImageRequests(benchmark::State& state) { present_read_back(state, false); }

BENCHMARK(BM_PresentNothing)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PresentCopySubBuffer)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PresentReadBack)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PresentReadBackImageRequests)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
