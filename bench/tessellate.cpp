// Tessellation cost of a widget-heavy frame: rounded panels with strokes and
// shadows, round knobs, separator lines and small icon paths.
#include <benchmark/benchmark.h>

#include <cmath>

#include "toolkit/toolkit.hpp"

using namespace toolkit;

namespace {

std::vector<ClippedShape> widget_frame(int widgets) {
    std::vector<ClippedShape> shapes;
    const Rect clip = Rect::from_min_size({0, 0}, {1280, 800});
    for (int i = 0; i < widgets; ++i) {
        const float x = float(i % 20) * 60.0f;
        const float y = float(i / 20) * 40.0f;
        const Rect r = Rect::from_min_size({x, y}, {54, 32});
        shapes.push_back({clip, shadow_shape({{0, 1}, 4, 0, Color32::from_black_alpha(64)}, r, CornerRadius::same(6))});
        shapes.push_back({clip, shape::RectShape{r, CornerRadius::same(6), Color32::from_rgb(40, 44, 52),
                                                 {1.0f, Color32::from_rgb(70, 74, 82)}, StrokeKind::Inside, 0.0f}});
        shapes.push_back({clip, shape::CircleShape{r.center(), 9.0f, Color32::from_rgb(90, 160, 255),
                                                   {1.5f, Color32::WHITE}}});
        shapes.push_back({clip, shape::LineSegment{{Pos2{x, y + 35}, Pos2{x + 54, y + 35}}, {1.0f, Color32::from_gray(60)}}});
        shapes.push_back({clip, line({{x + 4, y + 4}, {x + 8, y + 10}, {x + 12, y + 4}}, {1.42f, Color32::WHITE})});
    }
    return shapes;
}

void BM_TessellateWidgetFrame(benchmark::State& state) {
    const auto source = widget_frame(int(state.range(0)));
    std::size_t vertices = 0;
    for (auto _ : state) {
        auto prims = tessellate_shapes(state.range(1) / 1.0f, {}, source);
        vertices = 0;
        for (const auto& p : prims) vertices += std::get<Mesh>(p.primitive).vertices.size();
        benchmark::DoNotOptimize(prims);
    }
    state.counters["shapes"] = double(source.size());
    state.counters["vertices"] = double(vertices);
    state.counters["ns_per_shape"] =
        benchmark::Counter(double(source.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TessellateWidgetFrame)->Args({100, 1})->Args({400, 1})->Args({400, 2})->Unit(benchmark::kMicrosecond);

// The same frame tessellated into the previous frame's meshes, as the shell hands them back.
void BM_TessellateWidgetFrameReused(benchmark::State& state) {
    const auto source = widget_frame(int(state.range(0)));
    std::vector<ClippedPrimitive> prims;
    for (auto _ : state) {
        prims = tessellate_shapes(state.range(1) / 1.0f, {}, source, {1, 1}, take_meshes(std::move(prims)));
        benchmark::DoNotOptimize(prims);
    }
    state.counters["shapes"] = double(source.size());
}
BENCHMARK(BM_TessellateWidgetFrameReused)->Args({100, 1})->Args({400, 1})->Args({400, 2})->Unit(benchmark::kMicrosecond);

// The same frame tessellated with the cache into the previous frame's meshes,
// as the context does: each frame the same (second argument 0), or with one
// dot in every 20 widgets moved (1), as a window's animations move them.
void BM_TessellateWidgetFrameCached(benchmark::State& state) {
    auto source = widget_frame(int(state.range(0)));
    TessellationCache cache;
    std::vector<ClippedPrimitive> prims;
    float shift = 0.0f;
    for (auto _ : state) {
        if (state.range(1) != 0) {
            shift = shift == 0.0f ? 0.5f : 0.0f;
            for (std::size_t i = 2; i < source.size(); i += 5 * 20) std::get<shape::CircleShape>(source[i].shape).center.x += shift - 0.25f;
        }
        prims = tessellate_shapes(1.0f, {}, source, {1, 1}, take_meshes(std::move(prims)), &cache);
        benchmark::DoNotOptimize(prims);
    }
    state.counters["shapes"] = double(source.size());
    state.counters["per_shape"] =
        benchmark::Counter(double(source.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TessellateWidgetFrameCached)->Args({400, 0})->Args({400, 1})->Unit(benchmark::kMicrosecond);

// A whole frame through the context: painting under the lock plus tessellation.
void BM_ContextFrame(benchmark::State& state) {
    Context ctx;
    const int widgets = int(state.range(0));
    double t = 0.0;
    for (auto _ : state) {
        RawInput raw;
        raw.time = (t += 1.0 / 60.0);
        raw.screen_rect = Rect::from_min_size({0, 0}, {1280, 800});
        FullOutput out = ctx.run(std::move(raw), [&](const Context& c) {
            const Painter p = layer_painter(c, LayerId::background());
            for (int i = 0; i < widgets; ++i) {
                const Rect r = Rect::from_min_size({float(i % 20) * 60.0f, float(i / 20) * 40.0f}, {54, 32});
                p.rect(r, CornerRadius::same(6), Color32::from_rgb(40, 44, 52), {1.0f, Color32::from_gray(70)},
                       StrokeKind::Inside);
                p.circle_filled(r.center(), 9.0f, Color32::from_rgb(90, 160, 255));
            }
        });
        benchmark::DoNotOptimize(out);
        if (state.range(1) != 0) ctx.recycle_primitives(std::move(out.primitives));
    }
    state.counters["shapes"] = double(2 * widgets);
}
// Second argument 1: each frame's primitives are handed back, as the shell does.
BENCHMARK(BM_ContextFrame)->Args({400, 0})->Args({400, 1})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
