// The CPU renderer on the gallery's pages at 1180 × 760 (one pixel per
// point) and 2360 × 1520 (two), beside Mesa's llvmpipe drawing the same
// primitives in the same run. Each frame includes the caller's opaque
// background fill.
//
// Both sides may draw on threads (our worker pool, llvmpipe's rasteriser
// threads), so they are compared on the process's CPU clock. In each
// benchmark llvmpipe draws the page in between our frames whenever its CPU
// time falls behind ours, so both are timed as often and under the same load.
// Counters: llvmpipe's CPU time for the frame over ours (llvmpipe_ratio,
// above 1 is faster than llvmpipe) and the same over wall-clock time
// (llvmpipe_ratio_wall), the two sides' CPU milliseconds a frame, the
// renderer's memory over the frame's bytes. The benchmark's own time is our
// frame's wall-clock time.
#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "gallery.hpp"
#include "gl_peer.hpp"
#include "raster_kit/damage.hpp"
#include "raster_kit/kernels.hpp"
#include "raster_kit/layers.hpp"
#include "raster_kit/mesh.hpp"
#include "toolkit/tessellator.hpp"
#include "raster_kit/renderer.hpp"

namespace {

using namespace toolkit;

constexpr std::uint32_t BACKGROUND = 0xff1b1b1bu;

struct Page {
    std::size_t width = 0, height = 0;
    float ppp = 1.0f;
    FullOutput resting;      // the pointer off the window
    FullOutput moved;        // the pointer on a button: its hover look and the status row change
    TexturesDelta textures;  // everything uploaded so far, as whole images
};

// The font atlas as one whole upload (the headless frames leave partial ones).
void keep(TexturesDelta& all, const TexturesDelta& d) {
    for (const auto& [id, delta] : d.set) {
        if (!delta.pos) {
            std::erase_if(all.set, [&](const auto& e) { return e.first == id; });
            all.set.emplace_back(id, delta);
            continue;
        }
        for (auto& [kept_id, kept] : all.set) {
            if (!(kept_id == id)) continue;
            const auto [x, y] = *delta.pos;
            for (std::size_t r = 0; r < delta.image.size[1]; ++r) {
                std::copy_n(delta.image.pixels.begin() + std::ptrdiff_t(r * delta.image.size[0]), delta.image.size[0],
                            kept.image.pixels.begin() + std::ptrdiff_t((y + r) * kept.image.size[0] + x));
            }
        }
    }
}

raster_peer::GlPeer* gl() {
    static auto peer = raster_peer::GlPeer::create();
    return peer ? peer->get() : nullptr;
}

const Page& page(std::size_t index, int scale) {
    static std::map<std::pair<std::size_t, int>, std::unique_ptr<Page>> pages;
    auto& slot = pages[{index, scale}];
    if (slot) return *slot;
    slot = std::make_unique<Page>();
    Page& p = *slot;
    p.ppp = float(scale);
    p.width = std::size_t(1180 * scale);
    p.height = std::size_t(760 * scale);
    Context ctx;
    (void)gallery::load_fonts(ctx);
    gallery::select_page(ctx, index);
    // A few frames first, so every glyph is in the atlas.
    for (int i = 0; i < 3; ++i) keep(p.textures, gallery::headless_frame(ctx, {1180, 760}, p.ppp, 1.0, Pos2{60, 462}).textures_delta);
    for (int i = 0; i < 3; ++i) keep(p.textures, gallery::headless_frame(ctx, {1180, 760}, p.ppp, 1.0, Pos2{-10, -10}).textures_delta);
    p.moved = gallery::headless_frame(ctx, {1180, 760}, p.ppp, 1.0, Pos2{60, 462});
    keep(p.textures, p.moved.textures_delta);
    p.resting = gallery::headless_frame(ctx, {1180, 760}, p.ppp, 1.0, Pos2{-10, -10});
    keep(p.textures, p.resting.textures_delta);
    return p;
}

// Milliseconds on the wall clock and on the CPU clock of every thread of the process.
struct Clocks {
    double wall = 0, cpu = 0;
    static Clocks now() {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6};
    }
    Clocks operator-(const Clocks& o) const { return {wall - o.wall, cpu - o.cpu}; }
    Clocks& operator+=(const Clocks& o) {
        wall += o.wall;
        cpu += o.cpu;
        return *this;
    }
};

// Both sides' frames and times in one benchmark. After each of our frames
// llvmpipe draws `resting` while its CPU time lags ours, so the two
// alternate through the run and each gets about half of it.
struct Sides {
    const Page& page;
    Clocks ours, peer;
    std::uint64_t our_frames = 0, peer_frames = 0;
    static constexpr std::uint64_t MIN_PEER_FRAMES = 3;

    explicit Sides(const Page& p) : page(p) {
        if (raster_peer::GlPeer* g = gl()) {
            g->set_textures(page.textures);
            g->draw(page.width, page.height, page.ppp, BACKGROUND, page.resting.primitives);  // warm
        }
    }
    void peer_frame(raster_peer::GlPeer& g) {
        const Clocks t0 = Clocks::now();
        g.draw(page.width, page.height, page.ppp, BACKGROUND, page.resting.primitives);
        peer += Clocks::now() - t0;
        ++peer_frames;
    }
    void add_ours(const Clocks& c) {
        ours += c;
        ++our_frames;
        raster_peer::GlPeer* g = gl();
        while (g != nullptr && peer.cpu < ours.cpu) peer_frame(*g);
    }
    void report(benchmark::State& state, const raster_kit::RasterRenderer& r) {
        raster_peer::GlPeer* g = gl();
        while (g != nullptr && peer_frames < MIN_PEER_FRAMES) peer_frame(*g);
        const double n = double(std::max<std::uint64_t>(our_frames, 1));
        if (g != nullptr && peer_frames > 0) {
            const double m = double(peer_frames);
            state.counters["llvmpipe_ratio"] = (peer.cpu / m) / (ours.cpu / n);
            state.counters["llvmpipe_ratio_wall"] = (peer.wall / m) / (ours.wall / n);
            state.counters["llvmpipe_cpu_ms"] = peer.cpu / m;
        }
        state.counters["cpu_ms"] = ours.cpu / n;
        state.counters["memory_x_frame"] = double(raster_kit::renderer_memory(r)) / double(page.width * page.height * 4);
        state.SetLabel(std::string(gallery::page_names()[std::size_t(state.range(0))]));
    }
};

struct Target {
    std::vector<std::uint32_t> pixels;
    raster_kit::SurfaceView view;
    explicit Target(const Page& p)
        : pixels(p.width * p.height, 0), view(*raster_kit::new_surface_view(pixels.data(), pixels.size(), p.width, p.height)) {}
};

// One frame as the caller makes it; returns its times.
Clocks frame(raster_kit::RasterRenderer& r, Target& t, const FullOutput& out, const TexturesDelta& delta, float ppp) {
    const Clocks t0 = Clocks::now();
    std::fill(t.pixels.begin(), t.pixels.end(), BACKGROUND);
    if (!raster_kit::render_primitives(r, t.view, out.primitives, delta, ppp)) std::abort();
    benchmark::DoNotOptimize(t.pixels.data());
    return Clocks::now() - t0;
}

// Our frame in the benchmark's time and in the comparison.
void time_ours(benchmark::State& state, Sides& sides, const Clocks& c) {
    state.SetIterationTime(c.wall * 1e-3);
    sides.add_ours(c);
}

// A new renderer's first frame: every layer rasterised, every tile composited.
void BM_FirstFrame(benchmark::State& state) {
    const Page& p = page(std::size_t(state.range(0)), int(state.range(1)));
    Sides sides(p);
    Target t(p);
    raster_kit::RasterRenderer last;
    for (auto _ : state) {
        raster_kit::RasterRenderer r = raster_kit::new_raster_renderer(false);
        time_ours(state, sides, frame(r, t, p.resting, p.textures, p.ppp));
        last = std::move(r);  // freed outside the timing
    }
    sides.report(state, last);
}

// Every layer new and every tile composited again, as in a first frame, but
// in memory the renderer already holds: the window's height changes by a row
// every frame (a resize empties the layer cache; the bitmaps are reused).
void BM_ResizedFrame(benchmark::State& state) {
    const Page& p = page(std::size_t(state.range(0)), int(state.range(1)));
    Sides sides(p);
    Page shorter_page = p;
    shorter_page.height -= 1;
    Target full(p), shorter(shorter_page);
    raster_kit::RasterRenderer r = raster_kit::new_raster_renderer(false);
    frame(r, full, p.resting, p.textures, p.ppp);
    bool small = false;
    for (auto _ : state) {
        small = !small;
        time_ours(state, sides, frame(r, small ? shorter : full, p.resting, {}, p.ppp));
    }
    sides.report(state, r);
}

// The same frame again: nothing rasterised, nothing composited, the covered
// tiles blended into the target.
void BM_UnchangedFrame(benchmark::State& state) {
    const Page& p = page(std::size_t(state.range(0)), int(state.range(1)));
    Sides sides(p);
    Target t(p);
    raster_kit::RasterRenderer r = raster_kit::new_raster_renderer(false);
    frame(r, t, p.resting, p.textures, p.ppp);
    for (auto _ : state) time_ours(state, sides, frame(r, t, p.resting, {}, p.ppp));
    sides.report(state, r);
}

// The pointer comes and goes on a button, every frame: one widget's look and
// the status row change.
void BM_OneWidgetChanged(benchmark::State& state) {
    const Page& p = page(std::size_t(state.range(0)), int(state.range(1)));
    Sides sides(p);
    Target t(p);
    raster_kit::RasterRenderer r = raster_kit::new_raster_renderer(false);
    frame(r, t, p.resting, p.textures, p.ppp);
    bool moved = false;
    std::uint64_t layers = 0;
    for (auto _ : state) {
        moved = !moved;
        time_ours(state, sides, frame(r, t, moved ? p.moved : p.resting, {}, p.ppp));
        layers += r.new_layer_count;
    }
    sides.report(state, r);
    state.counters["layers_redrawn"] = benchmark::Counter(double(layers), benchmark::Counter::kAvgIterations);
}

// llvmpipe drawing the same primitives (clear, draw, finish).
void BM_Llvmpipe(benchmark::State& state) {
    const Page& p = page(std::size_t(state.range(0)), int(state.range(1)));
    raster_peer::GlPeer* peer = gl();
    if (peer == nullptr) {
        state.SkipWithError("no llvmpipe context");
        return;
    }
    peer->set_textures(p.textures);
    for (auto _ : state) peer->draw(p.width, p.height, p.ppp, BACKGROUND, p.resting.primitives);
    state.SetLabel(std::string(gallery::page_names()[std::size_t(state.range(0))]) + " " + peer->renderer());
}

// What a first frame pays this machine for fresh memory alone: 10 MiB
// (about the frame buffer and layers of a 1180 × 760 page) mapped and written.
void BM_FreshMemory10MiB(benchmark::State& state) {
    constexpr std::size_t BYTES = 10u << 20;
    for (auto _ : state) {
        void* p = mmap(nullptr, BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        std::memset(p, 0, BYTES);
        benchmark::DoNotOptimize(p);
        munmap(p, BYTES);
    }
}
BENCHMARK(BM_FreshMemory10MiB)->Unit(benchmark::kMillisecond);

// The span kernels and the row blend at each level, in megapixels a second:
// a 200 × 120 triangle (or rectangle) over a target of translucent pixels,
// with a translucent colour (the blends' general path) and a gradient that
// crosses 0 and 1.
void BM_Kernel(benchmark::State& state) {
    const auto level = raster_kit::SimdLevel(state.range(1));
    if (raster_kit::detect_simd_level() < level) {
        state.SkipWithError("this processor lacks the level");
        return;
    }
    const raster_kit::SpanKernels& k = raster_kit::span_kernels(level, raster_kit::SCALE_FINE);
    const raster_kit::FillKernel kernels[] = {k.fill_triangle_solid, k.blend_triangle_solid, k.fill_triangle_gradient,
                                              k.blend_triangle_gradient, k.fill_rect_solid, k.blend_rect_solid};
    const char* names[] = {"fill_triangle_solid", "blend_triangle_solid", "fill_triangle_gradient",
                           "blend_triangle_gradient", "fill_rect_solid", "blend_rect_solid", "blend_triangle_textured",
                           "blend_row"};
    constexpr std::size_t W = 256, H = 128;
    std::vector<std::uint32_t> pixels(W * H, 0x80402010u), source(W * H, 0x7f604020u);
    const raster_kit::SurfaceView view = *raster_kit::new_surface_view(pixels.data(), pixels.size(), W, H);
    raster_kit::TriangleJob j;
    j.x_max = W;
    j.y_max = H;
    j.p0 = {10.3f, 4.2f};
    j.p1 = {210.7f, 10.1f};
    j.p2 = {30.2f, 124.9f};
    j.bounds_min = {10.0f, 4.0f};
    j.bounds_max = {210.0f, 124.0f};
    j.c0 = {1.2f, 0.5f, 0.1f, 0.9f};
    j.c1 = {-0.1f, 0.9f, 0.4f, 0.5f};
    j.c2 = {0.3f, 0.2f, 1.1f, 1.0f};
    j.texel = 0xffffffffu;
    j.color = j.solid_color = 0x80406080u;
    raster_kit::StoredTexture tex;
    tex.width = tex.height = 16;
    tex.width_f = tex.height_f = 16.0f;
    tex.width_m1 = tex.height_m1 = 15;
    tex.texels.assign(256, 0xc0a08060u);
    tex.first_texel = tex.texels[0];
    j.uv1 = {1.0f, 0.0f};
    j.uv2 = {0.0f, 1.0f};
    const auto kind = std::size_t(state.range(0));
    std::vector<std::uint32_t> before = pixels;
    for (auto _ : state) {
        if (kind < 6) kernels[kind](view, j);
        else if (kind == 6) k.blend_triangle_textured(view, tex, j);
        else for (std::size_t y = 0; y < H; ++y) raster_kit::blend_row(level, source.data() + y * W, pixels.data() + y * W, W);
        benchmark::DoNotOptimize(pixels.data());
    }
    // What one call covers.
    std::vector<std::uint32_t> once(W * H, 0);
    const raster_kit::SurfaceView once_view = *raster_kit::new_surface_view(once.data(), once.size(), W, H);
    raster_kit::TriangleJob mark = j;
    mark.solid_color = 0xffffffffu;
    (kind == 4 || kind == 5 ? k.fill_rect_solid : k.fill_triangle_solid)(once_view, mark);
    const double covered = kind == 7 ? double(W * H) : double(std::count(once.begin(), once.end(), 0xffffffffu));
    state.counters["Mpx_per_s"] = benchmark::Counter(covered * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(std::string(names[kind]) + (level == raster_kit::SimdLevel::Avx2    ? " avx2"
                                               : level == raster_kit::SimdLevel::Sse41 ? " sse4.1"
                                                                                       : " scalar"));
}
BENCHMARK(BM_Kernel)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2}})->ArgNames({"kernel", "level"});

// Many small shapes in one layer, as a rack's lamps and signal dots make
// them: filled, stroked and translucent circles a few pixels across, where
// each triangle covers a pixel or two and its set-up is most of its cost.
// Counter: nanoseconds a triangle.
void BM_SmallShapes(benchmark::State& state) {
    const auto level = raster_kit::SimdLevel(state.range(0));
    if (raster_kit::detect_simd_level() < level) {
        state.SkipWithError("this processor lacks the level");
        return;
    }
    std::vector<ClippedShape> shapes;
    const Rect clip = Rect::from_min_size({0, 0}, {640, 40});
    for (int i = 0; i < 32; ++i) {
        const Pos2 c{10.0f + 19.3f * float(i), 20.0f + 0.37f * float(i % 5)};
        shapes.push_back({clip, shape::CircleShape{c, 8.0f, Color32::from_rgba_premultiplied(40, 30, 10, 60), {}}});
        shapes.push_back({clip, shape::CircleShape{c, 4.5f, Color32::from_rgb(240, 180, 60), Stroke{1.0f, Color32::from_gray(20)}}});
        shapes.push_back({clip, shape::CircleShape{{c.x - 1.2f, c.y - 1.1f}, 1.5f, Color32::from_white_alpha(150), {}}});
    }
    const std::vector<ClippedPrimitive> prims = tessellate_shapes(1.0f, {}, shapes);
    const auto& mesh = std::get<Mesh>(prims.at(0).primitive);
    std::array<float, 2> lo{0.0f, 0.0f}, hi{0.0f, 0.0f};
    const raster_kit::PixelMesh pixels = raster_kit::primitive_pixel_bounds(mesh, false, 1.0f, lo, hi);
    raster_kit::TextureStore store;
    ImageDelta white;
    white.image.size = {1, 1};
    white.image.pixels = {Color32::from_rgb(255, 255, 255)};
    const std::vector<raster_kit::TextureUpload> uploads{{TextureId::managed(0), white}};
    (void)raster_kit::apply_texture_delta(store, uploads);
    constexpr std::size_t W = 640, H = 40;
    std::vector<std::uint32_t> target(W * H);
    const raster_kit::SurfaceView view = *raster_kit::new_surface_view(target.data(), target.size(), W, H);
    for (auto _ : state) {
        raster_kit::raster_new_layer_mesh(false, level, store.textures, view, {0.0f, 0.0f, float(W), float(H)}, pixels,
                                          0.0f, 0.0f);
        benchmark::DoNotOptimize(target.data());
    }
    const double triangles = double(pixels.indices.size() / 3);
    state.counters["triangles"] = triangles;
    state.counters["ns_per_triangle"] =
        benchmark::Counter(triangles * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SmallShapes)->DenseRange(0, 2)->ArgName("level");

// The damage of a page drawn again unchanged, as the shell's renderer finds
// it: with the frame's meshes as the tessellator stamped them (stamped 1),
// or the same meshes unstamped (0), so every one is compared with the kept
// copy. Counter: the time a primitive.
void BM_FrameDamageUnchanged(benchmark::State& state) {
    const Page& p = page(std::size_t(state.range(0)), 1);
    const std::vector<ClippedPrimitive> unstamped = p.resting.primitives;  // a copy keeps no stamps
    const std::vector<ClippedPrimitive>& primitives = state.range(1) != 0 ? p.resting.primitives : unstamped;
    const raster_kit::GenerationMap generations;
    raster_kit::FrameDamage damage{16};
    damage.update(primitives, p.ppp, p.width, p.height, generations, true);
    for (auto _ : state) {
        damage.update(primitives, p.ppp, p.width, p.height, generations, false);
        benchmark::DoNotOptimize(damage.dirty().data());
    }
    if (damage.dirty_tile_count() != 0) state.SkipWithError("an unchanged frame found damage");
    state.counters["primitives"] = double(primitives.size());
    state.counters["per_primitive"] = benchmark::Counter(double(primitives.size()),
                                                            benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
    state.SetLabel(std::string(gallery::page_names()[std::size_t(state.range(0))]));
}
BENCHMARK(BM_FrameDamageUnchanged)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"page", "stamped"})
    ->Unit(benchmark::kMicrosecond);

void pages(benchmark::internal::Benchmark* b) {
    for (int scale : {1, 2}) {
        for (int i = 0; i < int(gallery::page_names().size()); ++i) b->Args({i, scale});
    }
    b->ArgNames({"page", "scale"})->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_FirstFrame)->Apply(pages)->UseManualTime();
BENCHMARK(BM_ResizedFrame)->Apply(pages)->UseManualTime();
BENCHMARK(BM_UnchangedFrame)->Apply(pages)->UseManualTime();
BENCHMARK(BM_OneWidgetChanged)->Apply(pages)->UseManualTime();
BENCHMARK(BM_Llvmpipe)->Apply(pages)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
