// Page "screens": the OLED screen painters on dark glass, on the light and the
// dark theme side by side: the acoustic decay screen at 51 (bars only) and 52
// points (labelled), lit and unlit; a glowing trace over its area fill with
// markers; a sharp zig-zag trace; tubes from cold to hot and unlit; glow
// discs; the sheen line on screens 20, 21 and 120 points wide.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "kit_gallery.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_studio_kit/oled_screen.hpp"
#include "themed_frame.hpp"

namespace screens_page {

using namespace toolkit;
namespace qs = quorv_studio_kit;

namespace {

// Paints the OLED screen drawings from fixed data, so their look can be compared at chosen sizes,
// lit and unlit. The panel arranges rows of screens; each screen lays out its caption, paints the
// glass and then hands a ScreenContext to a painter function. That context carries the clipped
// painter, the area, the two colours and the lit flag, so the painters need nothing else and place
// their shapes relative to its rectangle.
constexpr Color32 GLASS = Color32::from_rgb(0x0a, 0x0d, 0x14);
constexpr Color32 CYAN = Color32::from_rgb(0x2d, 0xd4, 0xbf);
constexpr Color32 AMBER = Color32::from_rgb(0xf5, 0x9e, 0x0b);
constexpr float GAP = 10.0f;

// A captioned screen of dark glass; `paint` draws into it.
template <class F>
void screen(Ui& ui, const char* caption, Vec2 size, bool lit, F&& paint) {
    const quorv_kit::Theme th = quorv_kit::scoped_theme(ui);
    // Captions of narrow screens stick out on the right rather than wrap.
    ui.allocate_ui_with_layout({std::max(size.x, 64.0f), size.y + 16.0f}, Layout::top_down(), [&](Ui& col) {
        col.set_item_spacing({0.0f, 2.0f});
        label(col, RichText(caption).with_size(10.0f).with_color(th.text_muted).with_wrap(false));
        auto [rect, response] = col.allocate_exact_size(size, Sense::hover());
        col.painter().rect(rect, CornerRadius::same(6), GLASS, Stroke{1.0f, Color32::from_white_alpha(24)}, StrokeKind::Inside);
        // Clipped to the glass, so glows and wide strokes cannot spill onto the neighbours. It is
        // used after the glass is painted, or the fill would cover the drawing.
        const qs::ScreenContext sc{col.painter().with_clip_rect(rect), rect, CYAN, AMBER, lit};
        paint(sc);
    });
}

std::vector<Pos2> wave(Rect r, float cycles, float amplitude) {
    std::vector<Pos2> pts;
    constexpr int N = 48;
    // Runs to N inclusive, which gives 49 points and puts the first and last exactly 8 points
    // inside the left and right edges.
    for (int i = 0; i <= N; ++i) {
        const float t = float(i) / float(N);
        const float x = r.left() + 8.0f + t * (r.width() - 16.0f);
        // The sine is subtracted because y grows downwards, so positive values rise. The
        // exponential lets the wave die out to the right, to exp(-1.2), about 0.3 of its height,
        // at the end.
        pts.push_back({x, r.center().y - amplitude * std::sin(t * cycles * 2.0f * 3.14159265f) * std::exp(-1.2f * t)});
    }
    return pts;
}

void trace_screen(const qs::ScreenContext& sc) {
    const std::vector<Pos2> pts = wave(sc.rect, 2.0f, 0.34f * sc.rect.height());
    const float strength = sc.lit ? 1.0f : 0.5f;
    // The order builds up the layers: area fill first, then the trace over it, then the markers,
    // with the sheen on top. Unlit screens halve the strength, so the fill drops from 0.3 to 0.15.
    qs::paint_screen_polyline(sc.painter, pts, sc.primary, sc.secondary, 0.3f * strength, 0.0f, sc.rect.bottom() - 4.0f);
    qs::paint_screen_glow_pair(sc, pts, sc.primary, sc.secondary, 1.6f, strength);
    // Point 12 is a quarter of the way along, where two cycles give sin(pi) = 0, so the marker
    // sits on the centre line; so does point 36, at three quarters. Changing N or the cycles moves
    // both markers off it.
    qs::paint_screen_marker(sc, pts[12], 2.2f, sc.primary);
    qs::paint_screen_marker(sc, pts[36], 2.2f, sc.secondary);
    qs::paint_fade_line(sc.painter, sc.rect, Color32::WHITE, 0.5f * strength);
}

void zigzag_screen(const qs::ScreenContext& sc) {
    std::vector<Pos2> pts;
    for (int i = 0; i < 9; ++i) {
        // Even points lie low and odd ones high, so nine points start and end at the bottom. They
        // run from x 16 to 16 + 26 x 8 = 224, which fits the 250-point screen, and their sharp
        // turns put the line joins to the test.
        pts.push_back({sc.rect.left() + 16.0f + 26.0f * float(i), i % 2 ? sc.rect.top() + 14.0f : sc.rect.bottom() - 14.0f});
    }
    qs::paint_screen_glow_pair(sc, pts, sc.secondary, sc.primary, 2.4f, 1.0f);
}

void tubes_screen(const qs::ScreenContext& sc) {
    const float base = sc.rect.bottom() - 8.0f;
    const float warmth[] = {0.0f, 0.5f, 1.0f};
    // The bases stand 56 apart, at 34, 90 and 146 from the left. The fourth tube below is given
    // full warmth but is switched off, so it shows that state on its own.
    for (int i = 0; i < 3; ++i) qs::paint_tube(sc.painter, sc.rect.left() + 34.0f + 56.0f * float(i), base, 18.0f, 52.0f, warmth[i], true);
    qs::paint_tube(sc.painter, sc.rect.left() + 206.0f, base, 18.0f, 52.0f, 1.0f, false);
}

void discs_screen(const qs::ScreenContext& sc) {
    const float y = sc.rect.center().y;
    qs::paint_glow_disc(sc.painter, sc.primary, 1.0f, {sc.rect.left() + 40.0f, y}, 28.0f);
    qs::paint_glow_disc(sc.painter, sc.secondary, 0.6f, {sc.rect.left() + 110.0f, y}, 20.0f);
    qs::paint_screen_marker(sc, {sc.rect.left() + 170.0f, y}, 3.0f, sc.primary);
    // A copy, since sc is const; only the lit flag differs, so the two markers can be compared
    // directly.
    qs::ScreenContext dim = sc;
    dim.lit = false;
    qs::paint_screen_marker(dim, {sc.rect.left() + 210.0f, y}, 3.0f, sc.primary);
}

void sheen(const qs::ScreenContext& sc) { qs::paint_fade_line(sc.painter, sc.rect, Color32::WHITE, 0.9f); }

void panel(Ui& ui) {
    // Shared by the 51- and the 52-point screen, so the height is the only difference between
    // them.
    const std::array<float, 3> decays{0.45f, 1.8f, 12.0f};
    // Wraps the shared spacing, so f only has to add screens. The gap below each row is added
    // outside the horizontal layout, which makes it vertical.
    const auto row = [&](auto&& f) {
        ui.horizontal([&](Ui& r) {
            r.set_item_spacing({GAP, 0.0f});
            f(r);
        });
        ui.add_space(4.0f);
    };
    row([&](Ui& r) {
        screen(r, "acoustic · 51 pt", {250, 51}, true, [&](const qs::ScreenContext& sc) { qs::acoustic_screen(sc, decays); });
        screen(r, "acoustic · 52 pt", {250, 52}, true, [&](const qs::ScreenContext& sc) { qs::acoustic_screen(sc, decays); });
    });
    row([&](Ui& r) {
        // The first and last decay times are far shorter and longer than those above, to show how
        // the drawing copes with its extremes.
        screen(r, "acoustic · unlit · 0.01 s / 1 s / 40 s", {250, 64}, false,
               [&](const qs::ScreenContext& sc) { qs::acoustic_screen(sc, {0.01f, 1.0f, 40.0f}); });
        screen(r, "trace, area fill, markers, sheen", {250, 64}, true, trace_screen);
    });
    row([&](Ui& r) {
        screen(r, "unlit trace", {250, 64}, false, trace_screen);
        screen(r, "zig-zag: miter limit", {250, 64}, true, zigzag_screen);
    });
    row([&](Ui& r) {
        screen(r, "tubes: warmth 0, 0.5, 1; unlit", {250, 72}, true, tubes_screen);
        screen(r, "glow discs; markers lit and unlit", {250, 72}, true, discs_screen);
    });
    row([&](Ui& r) {
        // One point narrower than the next, so a change of the fade line between these two widths
        // is visible side by side.
        screen(r, "sheen · 20", {20, 24}, true, sheen);
        screen(r, "sheen · 21", {21, 24}, true, sheen);
        screen(r, "sheen · 120", {120, 24}, true, sheen);
    });
}

void draw(Ui& ui) { kit_gallery::light_and_dark(ui, 680.0f, panel); }

// Constructed during static initialisation, so draw needs no caller in this file.
const kit_gallery::PageRegistration page{{"screens", 40, draw}};

}  // namespace

}  // namespace screens_page
