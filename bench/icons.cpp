// The kit's whole icon set at 16 points: painted into a frame and
// tessellated, as a toolbar-heavy view would draw it.
#include <benchmark/benchmark.h>

#include "quorv_kit/icons.hpp"
#include "toolkit/toolkit.hpp"

using namespace toolkit;

namespace {

void paint_all(const Context& c) {
    const Painter p = layer_painter(c, LayerId::background());
    for (int id = 0; id < quorv_kit::ICON_COUNT; ++id) {
        const Rect r = Rect::from_min_size({float(id % 40) * 20.0f, float(id / 40) * 20.0f}, {16, 16});
        quorv_kit::paint_icon(quorv_kit::Icon(id), p, r, Color32::from_rgb(30, 30, 36));
    }
}

RawInput screen(double t) {
    RawInput raw;
    raw.time = t;
    raw.screen_rect = Rect::from_min_size({0, 0}, {1280, 800});
    return raw;
}

// Painting and tessellation together, through the context's frame.
void BM_AllIconsAt16(benchmark::State& state) {
    Context ctx;
    double t = 0.0;
    std::size_t vertices = 0;
    for (auto _ : state) {
        FullOutput out = ctx.run(screen(t += 1.0 / 60.0), paint_all);
        vertices = 0;
        for (const auto& p : out.primitives) vertices += std::get<Mesh>(p.primitive).vertices.size();
        benchmark::DoNotOptimize(out);
        ctx.recycle_primitives(std::move(out.primitives));
    }
    state.counters["icons"] = quorv_kit::ICON_COUNT;
    state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_AllIconsAt16)->Unit(benchmark::kMicrosecond);

// The painting alone: the shapes every icon adds.
void BM_AllIconsAt16PaintOnly(benchmark::State& state) {
    Context ctx;
    ctx.run(screen(0.0), [&](const Context& c) {
        for (auto _ : state) {
            paint_all(c);
            c.write([](ContextState& s) { s.graphics.clear(); });
        }
    });
}
BENCHMARK(BM_AllIconsAt16PaintOnly)->Unit(benchmark::kMicrosecond);

// The tessellation alone, of the shapes one frame painted, into the previous
// frame's meshes as the context does (each run copies the shapes in, which the frame does not).
void BM_AllIconsAt16TessellateOnly(benchmark::State& state) {
    Context ctx;
    std::vector<ClippedShape> shapes;
    ctx.run(screen(0.0), [&](const Context& c) {
        paint_all(c);
        shapes = c.read([](const ContextState& s) {
            std::vector<ClippedShape> out;
            for (const auto& l : s.graphics.layers) out.insert(out.end(), l.list.shapes.begin(), l.list.shapes.end());
            return out;
        });
    });
    std::size_t vertices = 0;
    std::vector<ClippedPrimitive> prims;
    for (auto _ : state) {
        prims = tessellate_shapes(1.0f, {}, shapes, {1, 1}, take_meshes(std::move(prims)));
        vertices = 0;
        for (const auto& p : prims) vertices += std::get<Mesh>(p.primitive).vertices.size();
        benchmark::DoNotOptimize(prims);
    }
    state.counters["shapes"] = double(shapes.size());
    state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_AllIconsAt16TessellateOnly)->Unit(benchmark::kMicrosecond);

void BM_EmptyFrame(benchmark::State& state) {
    Context ctx;
    double t = 0.0;
    for (auto _ : state) benchmark::DoNotOptimize(ctx.run(screen(t += 1.0 / 60.0), [](const Context&) {}));
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
