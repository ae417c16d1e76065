// Sixteen module screens, as a rack of sixteen expanded cards shows them, in
// one whole frame: painting under the context plus tessellation must stay
// well under 2 ms. The screens mix what the module screens are made of:
// labelled acoustic decay bars, glowing traces over area fills with markers,
// zig-zags at the miter limit, tubes and glow discs, each with its sheen.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "quorv_kit/theme.hpp"
#include "quorv_studio_kit/oled_screen.hpp"
#include "toolkit/toolkit.hpp"

using namespace quorv_studio_kit;
using toolkit::Rect;

namespace {

constexpr int SCREENS = 16;
constexpr Color32 CYAN = Color32::from_rgb(0x2d, 0xd4, 0xbf);
constexpr Color32 AMBER = Color32::from_rgb(0xf5, 0x9e, 0x0b);

// The curve has 65 points (i runs to N inclusive) and spans two sine cycles that fade by exp(-t),
// inset 6 from each side. The swing is at most 0.35 of the height: 25.2 in a 72-high screen,
// inside the 36 on either side of the centre. Phase counts whole cycles, so wrapping from 1 to 0
// shows no jump.
std::vector<Pos2> curve(Rect r, float phase) {
    std::vector<Pos2> pts;
    constexpr int N = 64;
    for (int i = 0; i <= N; ++i) {
        const float t = float(i) / float(N);
        pts.push_back({r.left() + 6.0f + t * (r.width() - 12.0f),
                       r.center().y - 0.35f * r.height() * std::sin(6.2831853f * (2.0f * t + phase)) * std::exp(-t)});
    }
    return pts;
}

void paint_screen(const ScreenContext& sc, int kind, float phase) {
    sc.painter.rect_filled(sc.rect, toolkit::CornerRadius::same(6), Color32::from_rgb(0x0a, 0x0d, 0x14));
    switch (kind) {
        case 0: acoustic_screen(sc, {0.4f + phase, 1.9f, 7.5f}); break;
        case 1: {
            const auto pts = curve(sc.rect, phase);
            // The area goes down first, so the glowing trace and its markers are painted over it.
            paint_screen_polyline(sc.painter, pts, sc.primary, sc.secondary, 0.3f, 0.0f, sc.rect.bottom() - 4.0f);
            paint_screen_glow_pair(sc, pts, sc.primary, sc.secondary, 1.6f, 1.0f);
            // Points 16 and 48 lie at t = 0.25 and 0.75 of the 65; a smaller N in curve() must
            // keep both indices in range.
            paint_screen_marker(sc, pts[16], 2.2f, sc.primary);
            paint_screen_marker(sc, pts[48], 2.2f, sc.secondary);
            break;
        }
        case 2: {
            std::vector<Pos2> pts;
            for (int i = 0; i < 12; ++i) {
                // Even points sit low and odd ones high. The last x offset is 10 + 19 * 11 = 219,
                // which fits the 240-wide screen.
                pts.push_back({sc.rect.left() + 10.0f + 19.0f * float(i), i % 2 ? sc.rect.top() + 12.0f : sc.rect.bottom() - 12.0f});
            }
            paint_screen_glow_pair(sc, pts, sc.secondary, sc.primary, 2.4f, 0.8f);
            break;
        }
        default:
            paint_tube(sc.painter, sc.rect.left() + 40.0f, sc.rect.bottom() - 6.0f, 18.0f, 50.0f, phase, true);
            // The second tube gets the complement, so one rises as the other falls.
            paint_tube(sc.painter, sc.rect.left() + 90.0f, sc.rect.bottom() - 6.0f, 18.0f, 50.0f, 1.0f - phase, true);
            paint_glow_disc(sc.painter, sc.primary, 0.8f, {sc.rect.left() + 170.0f, sc.rect.center().y}, 24.0f);
            break;
    }
    paint_fade_line(sc.painter, sc.rect, Color32::WHITE, 0.5f);
}

void BM_SixteenScreensFrame(benchmark::State& state) {
    toolkit::Context ctx;
    (void)ctx.set_fonts(toolkit::FontDefinitions::system_default());
    double time = 0.0;
    std::size_t vertices = 0;
    const auto frame = [&] {
        toolkit::RawInput raw;
        raw.time = time += 1.0 / 60.0;
        raw.screen_rect = Rect::from_min_size({0, 0}, {1280, 800});
        toolkit::FullOutput out = ctx.run(std::move(raw), [&](const toolkit::Context& c) {
            quorv_kit::install_theme(quorv_kit::dark_theme(), c);
            const toolkit::Painter p = toolkit::layer_painter(c, toolkit::LayerId::background());
            // Time advances by 1/60 per frame, so the phase repeats about every 60 frames and the
            // shapes change between frames.
            const auto phase = float(std::fmod(time, 1.0));
            for (int i = 0; i < SCREENS; ++i) {
                // Four columns by four rows: screen 15 starts at (946, 590) and ends at (1186,
                // 662), inside the 1280 × 800 window.
                const Rect r = Rect::from_min_size({16.0f + 310.0f * float(i % 4), 20.0f + 190.0f * float(i / 4)}, {240, 72});
                // Kind follows the column, giving four screens of each; the last flag is false for
                // screens 4, 9 and 14.
                paint_screen({p.with_clip_rect(r), r, CYAN, AMBER, i % 5 != 4}, i % 4, phase);
            }
        });
        // Reset per frame, so the counter reports the last frame and not a sum.
        vertices = 0;
        for (const auto& prim : out.primitives) {
            if (const auto* m = std::get_if<toolkit::Mesh>(&prim.primitive)) vertices += m->vertices.size();
        }
        // This moves the primitives away, so it must follow the vertex count.
        ctx.recycle_primitives(std::move(out.primitives));
    };
    frame();  // glyphs rasterised
    for (auto _ : state) frame();
    state.counters["screens"] = SCREENS;
    state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_SixteenScreensFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
