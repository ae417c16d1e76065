// The octave module's Studio screen: the tracking range on a logarithmic
// strip, the tracked pitch, and the tracker's confidence against the lock.
#include <array>
#include <cmath>
#include <string>

#include "screen_paint.hpp"

namespace brontavale {

using namespace screens;

// Shows the tracking range and pitch on a strip, and with a catalog also the read-outs and the
// confidence bar. A pitch of 0 means that no note is tracked, which hides the dot and the bar's
// fill.
void octave_screen(const ScreenContext& c, const ModuleSlot& slot, float pitch, float confidence,
                   const quorv_kit::Catalog* catalog) {
    constexpr ModuleKind K = ModuleKind::Octave;
    const bv_engine::ModuleSpec& spec = bv_engine::module_spec(K);
    // The module spec has to define track_low, track_high and, further down, lock: the pointers
    // returned by the lookup are dereferenced directly.
    const bv_engine::ControlSpec& low_spec = *spec.control("track_low");
    const bv_engine::ControlSpec& high_spec = *spec.control("track_high");
    const float o = c.lit ? 1.0f : 0.42f;
    const Rect r = c.rect;
    const float left = r.left() + 4.0f, right = r.right() - 4.0f, top = r.top() + 2.0f, bottom = r.bottom() - 2.0f;
    // The strip runs from the lowest Track Low to the highest Track High, so it stays fixed while
    // the controls move.
    const float f_min = low_spec.from_position(0.0f), f_max = high_spec.from_position(1.0f);
    const auto x_of = [&](float f) {
        return left + clamp01((std::log(f) - std::log(f_min)) / (std::log(f_max) - std::log(f_min))) * (right - left);
    };
    pitch = fx_core::finite_or(pitch, 0.0f);
    confidence = fx_core::finite_or(confidence, 0.0f);
    const float low = control(K, slot, "track_low", low_spec.default_value);
    const float high = control(K, slot, "track_high", high_spec.default_value);
    // At least a semitone of range, even with Track Low above Track High.
    constexpr float SEMITONE = 1.059463094359f;
    // A high of 100 with a low of 120 draws the range from about 94.4. NaN needs its own test
    // because std::min would return it when it is the first argument.
    const float lower = std::isnan(low) ? high / SEMITONE : std::min(low, high / SEMITONE);

    // With text the strip moves below the middle, leaving room for the read-outs above it.
    const float strip = top + (catalog ? 0.59f : 0.5f) * (bottom - top);
    line(c, {left, strip}, {right, strip}, 1.0f, linear_fade(c.primary, 0.23f * o));
    line(c, {x_of(lower), strip}, {x_of(high), strip}, 2.0f, linear_fade(c.primary, 0.82f * o));
    if (pitch > 0.0f) dot(c, {x_of(pitch), strip}, 3.5f, c.primary);
    if (catalog == nullptr) return;

    const float text_y = top + 0.24f * (bottom - top);
    const Color32 ink = linear_fade(c.primary, 0.88f * o);
    if (pitch > 0.0f) {
        text(c, unit_text(*catalog, pitch, 1, "Hz"), 11.0f, ink, {left, text_y}, {MIN, MID});
        // A confidence of 0.87 reads as 87%. The text shows the value unclamped, while the bar
        // below is held to its track.
        text(c, quorv_studio_kit::format_unit_value(*catalog, quorv_kit::format_number(100.0 * double(confidence), {}) + "%"),
             11.0f, ink, {right, text_y}, {MAX, MID});
    } else {
        text(c, quorv_kit::catalog_lookup(*catalog, "Waiting for note"), 11.0f, ink, {left, text_y}, {MIN, MID}, right - left);
    }
    const float bar = bottom - 4.0f;
    line(c, {left, bar}, {right, bar}, 1.0f, linear_fade(c.secondary, 0.24f * o));
    if (pitch > 0.0f) line(c, {left, bar}, {left + clamp01(confidence) * (right - left), bar}, 2.0f, c.secondary);
    // The lock threshold uses the same 0 to 1 scale as the bar, so the fill can be read directly
    // against this tick. It is drawn last and stays visible over the fill.
    const float lock_x = left + clamp01(control(K, slot, "lock", spec.control("lock")->default_value)) * (right - left);
    line(c, {lock_x, bar - 2.5f}, {lock_x, bar + 2.5f}, 1.0f, linear_fade(c.secondary, 0.74f * o));
}

}  // namespace brontavale
