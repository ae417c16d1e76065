#include "fx_core/reverb.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "fx_core/fast_math.hpp"
#include "fx_core/numeric.hpp"
#include "numeric_core/audio_check.hpp"
#include "numeric_core/lanes.hpp"

namespace fx_core {

namespace {

constexpr float PI_F = std::numbers::pi_v<float>;
constexpr float TWO_PI_F = 2.0f * PI_F;

// Lengths at 48 kHz.
constexpr std::uint64_t INPUT_ALLPASS_LENGTHS[4] = {142 + 5, 107 + 5, 379 + 5, 277 + 5};
constexpr std::uint64_t TANK_ALLPASS_BASES[4] = {142, 107, 379, 277};
constexpr std::uint64_t EXCURSION = 4;
constexpr std::uint64_t TANK_LINE_LENGTHS[4] = {672, 4453, 1800, 3720};
constexpr std::uint64_t OUTPUT_ALLPASS_LENGTHS[2] = {677, 913};
constexpr std::uint64_t PREDELAY_LENGTH = 3072;
constexpr float OSCILLATOR_INCREMENTS_48K[4] = {5.3e-4f, 8.9e-4f, 1.01e-3f, 1.21e-3f};
constexpr float INPUT_ALLPASS_G[4] = {0.75f, 0.75f, 0.625f, 0.625f};
constexpr float TANK_ALLPASS_G = 0.618f;
constexpr float OUTPUT_ALLPASS_G = 0.5f;

std::array<float, 4> initial_phases() {
    return {0.0f, static_cast<float>(std::numbers::pi / 3.0), static_cast<float>(2.0 * std::numbers::pi / 3.0),
            PI_F};
}

std::uint64_t scaled(std::uint64_t length, float rate) {
    const double frames = round_half_away(static_cast<double>(length) * static_cast<double>(rate) / 48000.0);
    return std::max<std::uint64_t>(saturating_cast<std::uint64_t>(frames), 1);
}

std::expected<HistoryLineLayout, HistoryLayoutError> line_of(std::uint64_t frames) {
    if (frames >= HISTORY_FRAME_LIMIT) return std::unexpected(HistoryLayoutError::CapacityOverflow);
    return HistoryLineLayout{frames, 4 * frames};
}

float coefficient_18ms(float rate) {
    const float n = nan_max(rate, 1.0f) * 0.018f;
    if (!(n > std::numeric_limits<float>::epsilon())) return 1.0f;
    return 1.0f - std::exp(-1.0f / n);
}

// Planned rings hold at least one frame; a hand-made layout of 0 frames gets
// one silent slot instead of an unaddressable ring.
std::vector<float> ring_of(std::uint64_t frames) {
    BV_SETUP_CHECK(frames > 0, "reverb histories must have addressable storage layouts");
    return std::vector<float>(static_cast<std::size_t>(std::max<std::uint64_t>(frames, 1)), 0.0f);
}

// The tap offset round((sin(phase) + 1)·½·E), at most E, as the exact sinf
// gives it. Each step from the sine to the offset is monotonic, so when both
// ends of an interval around sin_approx give one offset, a sine inside the
// interval gives it too.
[[gnu::always_inline]] inline std::uint64_t excursion_offset(float s, std::uint64_t excursion, float excursion_f) {
    // s is within [-1, 1], so the rounded value is whole and at least 0.
    return std::min(excursion, static_cast<std::uint64_t>(round_half_away((s + 1.0f) * 0.5f * excursion_f)));
}

[[gnu::always_inline]] inline bool same_offset(float s, float radius, std::uint64_t excursion, float excursion_f) {
    return excursion_offset(std::max(s - radius, -1.0f), excursion, excursion_f) ==
           excursion_offset(std::min(s + radius, 1.0f), excursion, excursion_f);
}

// Covers sin_approx's 3e-7, the library's ulp and the 1.7e-7 by which a float
// phase's wrap misses 2π: the module keeps the library sine's bits (ModuleError).
constexpr float SIN_MARGIN = 1e-5f;
constexpr std::uint32_t LONGEST_HOLD = 1u << 20;

// Frames per block pass; the per-frame values live on the stack.
constexpr std::size_t CHUNK = 64;

// The tank's four lines side by side in one SSE register, each lane doing
// the scalar arithmetic of its line (GCC and clang vector extensions).
using Lanes = float __attribute__((vector_size(16)));
using LaneMask = std::int32_t __attribute__((vector_size(16)));

Lanes splat(float x) { return Lanes{x, x, x, x}; }
Lanes load_lanes(const std::array<float, 4>& a) { return Lanes{a[0], a[1], a[2], a[3]}; }
void store_lanes(std::array<float, 4>& a, Lanes x) {
    for (std::size_t k = 0; k < 4; ++k) a[k] = x[k];
}
Lanes keep_unless(LaneMask drop, Lanes x) { return std::bit_cast<Lanes>(std::bit_cast<LaneMask>(x) & ~drop); }
Lanes lanes_abs(Lanes x) { return std::bit_cast<Lanes>(std::bit_cast<LaneMask>(x) & 0x7fffffff); }

// flush_below(x, t) per lane: a NaN compares false and stays.
Lanes flush_below_lanes(Lanes x, Lanes threshold) { return keep_unless(lanes_abs(x) < threshold, x); }

// flush_subnormal per lane.
Lanes flush_subnormal_lanes(Lanes x) {
    return keep_unless((lanes_abs(x) < splat(1.17549435e-38f)) & (x != splat(0.0f)), x);
}
Lanes flush_subnormal_any(Lanes x) { return flush_subnormal_lanes(x); }
float flush_subnormal_any(float x) { return flush_subnormal_select(x); }

Lanes load4(const float* p) {
    Lanes x;
    std::memcpy(&x, p, sizeof x);
    return x;
}
void store4(float* p, Lanes x) { std::memcpy(p, &x, sizeof x); }

Lanes select_lanes(LaneMask keep, Lanes a, Lanes b) {
    return std::bit_cast<Lanes>((std::bit_cast<LaneMask>(a) & keep) | (std::bit_cast<LaneMask>(b) & ~keep));
}

// The oscillators' next phases, wrapped once past 2π.
Lanes advance_phases(Lanes phase, Lanes increment) {
    const Lanes next = phase + increment;
    return select_lanes(next >= splat(TWO_PI_F), next - splat(TWO_PI_F), next);
}

// One allpass frame on one sample or four: the ring slot holds the sample
// a whole length back and takes the new one.
template <class T, class Gain>
void allpass_step(T& slot, T& u, Gain g) {
    const T v = slot - g * u;
    slot = flush_subnormal_any(u + g * v);
    u = v;
}

struct TankConstants {
    Lanes damping;
    Lanes dc;
    float decay;
};

struct TankFrame {
    Lanes pushed;   // into each allpass ring
    Lanes written;  // into each line
    float left, right;
};

// One frame of the four lines from their reads on: damping and DC block
// (the states h and c), the modulated allpass on its tap, and the feedback
// mix back into the lines.
[[gnu::always_inline]] inline TankFrame tank_step(Lanes& h, Lanes& c, Lanes y, Lanes taps, float q, float x,
                                                  const TankConstants& k) {
    // A flush is rare: one branch on the four lanes, off the two recurrences.
    const Lanes floor = splat(1e-24f);
    h = h + k.damping * (y - h);
    if (numeric_core::any_lane(lanes_abs(h) < floor)) [[unlikely]] h = flush_below_lanes(h, floor);
    c = c + k.dc * (h - c);
    if (numeric_core::any_lane(lanes_abs(c) < floor)) [[unlikely]] c = flush_below_lanes(c, floor);
    const Lanes u = h - c;
    const Lanes o = taps - q * u;
    const float front = o[0] + o[1];
    const float sum = ((front + o[2]) + o[3]) * 0.5f;
    const Lanes fed = (splat(sum) - o) * k.decay;
    // Lines 0 and 2 take the input; adding 0 to the others would make a −0 +0.
    const Lanes written = select_lanes(LaneMask{-1, 0, -1, 0}, fed + x, fed);
    return {flush_subnormal_lanes(u + q * o), flush_subnormal_lanes(written), front * 0.7f, (o[2] + o[3]) * 0.7f};
}

// Short copies (a pass is at most CHUNK frames, often one), four at a time
// and inline: a library call would cost more than most of them.
void copy_short(const float* from, float* to, std::size_t count) {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) store4(to + i, load4(from + i));
    for (; i < count; ++i) to[i] = from[i];
}

// Copies of count samples from ring slot `from` on, wrapping.
[[gnu::always_inline]] inline void ring_to_array(const std::vector<float>& ring, std::size_t from, float* out,
                                                std::size_t count) {
    const std::size_t first = std::min(count, ring.size() - from);
    copy_short(ring.data() + from, out, first);
    copy_short(ring.data(), out + first, count - first);
}
[[gnu::always_inline]] inline void array_to_ring(std::vector<float>& ring, std::size_t at, const float* in,
                                                std::size_t count) {
    const std::size_t first = std::min(count, ring.size() - at);
    copy_short(in, ring.data() + at, first);
    copy_short(in + first, ring.data(), count - first);
}

// Slot `delay` frames before `index` in a ring of n (delay ≤ n, index < n).
std::size_t slot_before(std::size_t index, std::uint64_t delay, std::size_t n) {
    return index >= delay ? index - static_cast<std::size_t>(delay) : index + n - static_cast<std::size_t>(delay);
}

}  // namespace

AllpassStage::AllpassStage(std::uint64_t length, float gain)
    : ring(static_cast<std::size_t>(std::max<std::uint64_t>(length, 1)), 0.0f), g(gain) {}

void AllpassStage::clear() noexcept {
    std::fill(ring.begin(), ring.end(), 0.0f);
    index = 0;
}

// Each frame reads the slot it then overwrites, so a run up to the ring's
// end is elementwise and goes four frames at a time; a block longer than the
// ring reads its own earlier frames in the next run, as frame by frame.
void AllpassStage::process_block(float* x, const float* scale, std::size_t count) noexcept {
    const float gain = g;
    for (std::size_t done = 0; done < count;) {
        const std::size_t run = std::min(count - done, ring.size() - index);
        float* const r = ring.data() + index;
        float* const u = x + done;
        const float* const sc = scale != nullptr ? scale + done : nullptr;
        std::size_t i = 0;
        for (; i + 4 <= run; i += 4) {
            Lanes slot = load4(r + i), in = load4(u + i);
            allpass_step(slot, in, sc != nullptr ? gain * load4(sc + i) : splat(gain));
            store4(r + i, slot);
            store4(u + i, in);
        }
        for (; i < run; ++i) allpass_step(r[i], u[i], sc != nullptr ? gain * sc[i] : gain);
        index += run;
        if (index == ring.size()) index = 0;
        done += run;
    }
}

float AllpassStage::process(float u, float gain) noexcept {
    allpass_step(ring[index], u, gain);
    if (++index == ring.size()) index = 0;
    return u;
}

// The offset changes a few times a cycle while the phase crawls, so it is
// held for as many frames as the sine certainly stays inside its rounding
// step: each frame moves the phase by the increment plus at most half an ulp
// (2.4e-7 below 2π), and the sine by no more. Only a frame right next to an
// edge calls the library. The caller takes held frames itself, in runs.
std::uint64_t DattorroReverb::excursion_at(std::size_t k, float phase) noexcept {
    const float excursion_f = static_cast<float>(excursion);
    const float s = sin_approx(phase);
    const std::uint64_t m = excursion_offset(s, excursion, excursion_f);
    if (!same_offset(s, SIN_MARGIN, excursion, excursion_f)) {
        return excursion_offset(std::sin(phase), excursion, excursion_f);
    }
    // Distance from s to the nearer rounding edge of m's step, then checked
    // by the same monotonic test, so the estimate's own rounding cannot hurt.
    const float step = 2.0f / excursion_f;
    const float lower = m == 0 ? 2.0f : s - ((static_cast<float>(m) - 0.5f) * step - 1.0f);
    const float upper = m == excursion ? 2.0f : ((static_cast<float>(m) + 0.5f) * step - 1.0f) - s;
    const float per_frame = oscillator_increments[k] + 2.5e-7f;
    const float room = (std::min(lower, upper) - SIN_MARGIN) / per_frame - 1.0f;
    std::uint32_t hold = room >= static_cast<float>(LONGEST_HOLD) ? LONGEST_HOLD
                         : room >= 1.0f                          ? static_cast<std::uint32_t>(room)
                                                                 : 0;
    if (hold > 0 && !same_offset(s, SIN_MARGIN + static_cast<float>(hold) * per_frame, excursion, excursion_f)) {
        hold = 0;
    }
    offset_holds[k] = hold;
    held_offsets[k] = m;
    return m;
}

std::expected<DattorroLayout, HistoryLayoutError> reverb_layout(float sample_rate) {
    const float rate = clamp_sample_rate(sample_rate);
    DattorroLayout layout{};
    StorageSize total{};
    auto add = [&](std::uint64_t frames, HistoryLineLayout& out) -> bool {
        auto line = line_of(frames);
        if (!line) return false;
        out = *line;
        auto sum = storage_add(total, StorageSize{line->bytes, 1});
        if (!sum) return false;
        total = *sum;
        return true;
    };
    const auto overflow = std::unexpected(HistoryLayoutError::CapacityOverflow);

    const std::uint64_t predelay_frames =
        scaled(PREDELAY_LENGTH, rate) + saturating_cast<std::uint64_t>(std::floor(static_cast<double>(rate) / 5.0));
    if (!add(predelay_frames, layout.predelay)) return overflow;

    layout.excursion = scaled(EXCURSION, rate);
    for (std::size_t k = 0; k < 4; ++k) {
        if (!add(scaled(INPUT_ALLPASS_LENGTHS[k], rate), layout.input_allpasses[k])) return overflow;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        layout.tank_allpass_bases[k] = scaled(TANK_ALLPASS_BASES[k], rate);
        if (!add(layout.tank_allpass_bases[k] + layout.excursion + 1, layout.tank_allpasses[k])) return overflow;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        if (!add(scaled(TANK_LINE_LENGTHS[k], rate), layout.tank_lines[k])) return overflow;
    }
    for (std::size_t channel = 0; channel < 2; ++channel) {
        for (std::size_t k = 0; k < 2; ++k) {
            layout.output_allpasses[k] = scaled(OUTPUT_ALLPASS_LENGTHS[k], rate);
            HistoryLineLayout unused;
            if (!add(layout.output_allpasses[k], unused)) return overflow;
        }
    }
    for (std::size_t k = 0; k < 4; ++k) {
        layout.oscillator_increments[k] = OSCILLATOR_INCREMENTS_48K[k] * 48000.0f / rate;
    }
    layout.sample_rate = rate;
    layout.size = total;
    return layout;
}

std::uint64_t reverb_storage_bytes(float sample_rate) {
    const auto layout = reverb_layout(sample_rate);
    BV_SETUP_CHECK(layout.has_value(), "reverb histories must have addressable storage layouts");
    return layout ? layout->size.bytes : 0;
}

DattorroReverb::DattorroReverb(const DattorroLayout& layout)
    : tank_allpasses{{
          {ring_of(layout.tank_allpasses[0].frames), 0, layout.tank_allpass_bases[0], TANK_ALLPASS_G},
          {ring_of(layout.tank_allpasses[1].frames), 0, layout.tank_allpass_bases[1], TANK_ALLPASS_G},
          {ring_of(layout.tank_allpasses[2].frames), 0, layout.tank_allpass_bases[2], TANK_ALLPASS_G},
          {ring_of(layout.tank_allpasses[3].frames), 0, layout.tank_allpass_bases[3], TANK_ALLPASS_G},
      }},
      input_allpasses{{
          {layout.input_allpasses[0].frames, INPUT_ALLPASS_G[0]},
          {layout.input_allpasses[1].frames, INPUT_ALLPASS_G[1]},
          {layout.input_allpasses[2].frames, INPUT_ALLPASS_G[2]},
          {layout.input_allpasses[3].frames, INPUT_ALLPASS_G[3]},
      }},
      tank_lines{ring_of(layout.tank_lines[0].frames), ring_of(layout.tank_lines[1].frames),
                 ring_of(layout.tank_lines[2].frames), ring_of(layout.tank_lines[3].frames)},
      oscillator_phases(initial_phases()),
      oscillator_increments(layout.oscillator_increments),
      output_left{{{layout.output_allpasses[0], OUTPUT_ALLPASS_G}, {layout.output_allpasses[1], OUTPUT_ALLPASS_G}}},
      output_right{{{layout.output_allpasses[0], OUTPUT_ALLPASS_G}, {layout.output_allpasses[1], OUTPUT_ALLPASS_G}}},
      excursion(layout.excursion),
      predelay_line(ring_of(layout.predelay.frames)),
      wet(layout.sample_rate),
      sample_rate(layout.sample_rate) {
    // A hand-made layout whose tank allpass cannot reach base + excursion is
    // caught here; the read pins such a delay to the ring.
    std::uint64_t shortest = CHUNK;
    for (std::size_t k = 0; k < 4; ++k) {
        const ModulatedAllpass& ap = tank_allpasses[k];
        BV_SETUP_CHECK(ap.base + excursion < ap.ring.size(), "reverb histories must have addressable storage layouts");
        const std::uint64_t reach = std::max<std::uint64_t>(std::min<std::uint64_t>(ap.base, ap.ring.size() - 1), 1);
        shortest = std::min({shortest, reach, std::uint64_t{tank_lines[k].size()}});
    }
    tank_pass = static_cast<std::size_t>(shortest);
    input_diffusion_coefficient = coefficient_18ms(sample_rate);
    tank_diffusion_coefficient = coefficient_18ms(sample_rate);
    dc_coefficient = 1.0f - std::exp(-TWO_PI_F * 25.0f / sample_rate);
    set_damping(damping);
}

DattorroReverb DattorroReverb::build(const DattorroLayout& layout) { return DattorroReverb(layout); }

DattorroReverb DattorroReverb::create(float sample_rate) {
    auto layout = reverb_layout(sample_rate);
    BV_SETUP_CHECK(layout.has_value(), "reverb histories must have addressable storage layouts");
    if (!layout) layout = reverb_layout(48000.0f);
    return build(*layout);
}

void DattorroReverb::set_levels(float decay_value, float damping_value, float mix_value, float predelay_value) {
    if (std::isfinite(decay_value)) decay = clamp_keeping_nan<float>(decay_value, 0.0f, 0.999f);
    set_damping(damping_value);
    if (std::isfinite(mix_value)) mix = clamp_keeping_nan<float>(mix_value, 0.0f, 1.0f);
    if (std::isfinite(predelay_value)) predelay_ms = clamp_keeping_nan<float>(predelay_value, 0.0f, 200.0f);
}

void DattorroReverb::set_damping(float damping_value) {
    if (std::isfinite(damping_value)) damping = clamp_keeping_nan<float>(damping_value, 0.0f, 0.999f);
    const float cutoff = 1500.0f + (1.0f - damping) * 9500.0f;
    damping_coefficient = 1.0f - std::exp(-TWO_PI_F * cutoff / sample_rate);
}

void DattorroReverb::set_diffusion(float input, float tank) {
    if (std::isfinite(input)) input_diffusion_target = clamp_keeping_nan<float>(input, 0.0f, 1.0f);
    if (std::isfinite(tank)) tank_diffusion_target = clamp_keeping_nan<float>(tank, 0.0f, 1.0f);
    if (!started) {
        input_diffusion_current = input_diffusion_target;
        tank_diffusion_current = tank_diffusion_target;
    }
}

void DattorroReverb::reset() {
    input_diffusion_current = input_diffusion_target;
    tank_diffusion_current = tank_diffusion_target;
    wet.reset();
    for (ModulatedAllpass& ap : tank_allpasses) {
        std::fill(ap.ring.begin(), ap.ring.end(), 0.0f);
        ap.index = 0;
    }
    for (AllpassStage& ap : input_allpasses) ap.clear();
    for (AllpassStage& ap : output_left) ap.clear();
    for (AllpassStage& ap : output_right) ap.clear();
    for (std::vector<float>& line : tank_lines) std::fill(line.begin(), line.end(), 0.0f);
    std::fill(predelay_line.begin(), predelay_line.end(), 0.0f);
    tank_write_indices = {};
    predelay_write_index = 0;
    damping_states = {};
    dc_states = {};
    oscillator_phases = initial_phases();
    offset_holds = {};
    started = false;
}

std::uint64_t DattorroReverb::predelay_delay() noexcept {
    if (!(predelay_ms == predelay_frames_ms)) {
        predelay_frames_ms = predelay_ms;
        predelay_frames =
            std::min(saturating_cast<std::uint64_t>(predelay_ms * sample_rate / 1000.0f), predelay_line.size() - 1);
    }
    return predelay_frames;
}

std::uint64_t DattorroReverb::offset_run(std::size_t k, float phase, std::size_t& run) noexcept {
    if (offset_holds[k] > 0) {
        run = std::min<std::size_t>(run, offset_holds[k]);
        offset_holds[k] -= static_cast<std::uint32_t>(run);
        return held_offsets[k];
    }
    run = 1;
    return excursion_at(k, phase);
}

// The frame form of process_block, without its passes' set-up.
std::pair<float, float> DattorroReverb::process(float left, float right) noexcept {
    started = true;
    // The predelay writes before it reads, so a predelay of 0 is this frame's input.
    const std::size_t predelay_length = predelay_line.size();
    const std::uint64_t d = predelay_delay();
    predelay_line[predelay_write_index] = flush_subnormal_select((left + right) * 0.5f);
    float x = predelay_line[slot_before(predelay_write_index, d, predelay_length)];
    if (++predelay_write_index == predelay_length) predelay_write_index = 0;

    input_diffusion_current += input_diffusion_coefficient * (input_diffusion_target - input_diffusion_current);
    for (AllpassStage& ap : input_allpasses) x = ap.process(x, ap.g * input_diffusion_current);
    tank_diffusion_current += tank_diffusion_coefficient * (tank_diffusion_target - tank_diffusion_current);
    const float q = TANK_ALLPASS_G * tank_diffusion_current;

    const Lanes phase = load_lanes(oscillator_phases);
    store_lanes(oscillator_phases, advance_phases(phase, load_lanes(oscillator_increments)));
    Lanes y, taps;
    for (std::size_t k = 0; k < 4; ++k) {
        y[k] = tank_lines[k][tank_write_indices[k]];
        const ModulatedAllpass& ap = tank_allpasses[k];
        std::size_t run = 1;
        const std::uint64_t m = offset_run(k, phase[k], run);
        taps[k] = ap.ring[slot_before(ap.index, std::min<std::uint64_t>(ap.base + m, ap.ring.size() - 1), ap.ring.size())];
    }
    Lanes h = load_lanes(damping_states), c = load_lanes(dc_states);
    const TankFrame f = tank_step(h, c, y, taps, q, x, {splat(damping_coefficient), splat(dc_coefficient), decay});
    store_lanes(damping_states, h);
    store_lanes(dc_states, c);
    for (std::size_t k = 0; k < 4; ++k) {
        ModulatedAllpass& ap = tank_allpasses[k];
        ap.ring[ap.index] = f.pushed[k];
        if (++ap.index == ap.ring.size()) ap.index = 0;
        std::vector<float>& line = tank_lines[k];
        line[tank_write_indices[k]] = f.written[k];
        if (++tank_write_indices[k] == line.size()) tank_write_indices[k] = 0;
    }

    float out_left = f.left, out_right = f.right;
    for (AllpassStage& ap : output_left) out_left = ap.process(out_left, ap.g);
    for (AllpassStage& ap : output_right) out_right = ap.process(out_right, ap.g);
    const auto [w_left, w_right] = wet.process_f32(out_left, out_right);
    return {w_left * mix + left * (1.0f - mix), w_right * mix + right * (1.0f - mix)};
}

void DattorroReverb::process_block(std::span<float> left, std::span<float> right) noexcept {
    const std::size_t frames = std::min(left.size(), right.size());
    for (std::size_t start = 0; start < frames; start += tank_pass) {
        const std::size_t count = std::min(tank_pass, frames - start);
        float* const l = left.data() + start;
        float* const r = right.data() + start;
        float wet_left[CHUNK], wet_right[CHUNK];
        tank_pass_block(l, r, wet_left, wet_right, count);
        wet.process_block(wet_left, wet_right, count);
        for (std::size_t i = 0; i < count; ++i) {
            l[i] = wet_left[i] * mix + l[i] * (1.0f - mix);
            r[i] = wet_right[i] * mix + r[i] * (1.0f - mix);
        }
    }
}

void DattorroReverb::input_block(const float* left, const float* right, const float* diffusion, float* x,
                                 std::size_t count) noexcept {
    float mono[CHUNK];
    for (std::size_t i = 0; i < count; ++i) mono[i] = flush_subnormal_select((left[i] + right[i]) * 0.5f);

    // The line is written before it is read, so a predelay of 0 is the frame's
    // own input; a piece of at most length − delay frames never overwrites a
    // sample it still reads.
    const std::uint64_t predelay_length = predelay_line.size();
    const std::uint64_t d = predelay_delay();
    for (std::size_t done = 0; done < count;) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, predelay_length - d));
        array_to_ring(predelay_line, predelay_write_index, mono + done, piece);
        ring_to_array(predelay_line, slot_before(predelay_write_index, d, predelay_length), x + done, piece);
        predelay_write_index += piece;
        if (predelay_write_index >= predelay_length) predelay_write_index -= predelay_length;
        done += piece;
    }

    for (AllpassStage& ap : input_allpasses) ap.process_block(x, diffusion, count);
}

// The reads of a pass (each line's oldest samples, each allpass's taps at
// least base frames back) all come before its writes, which is exact while
// the pass is no longer than the shortest line and base.
void DattorroReverb::tank_pass_block(const float* left, const float* right, float* wet_left, float* wet_right,
                                     std::size_t count) noexcept {
    started = true;
    // The two diffusions' glides and the oscillators in one loop, so that
    // their latency chains overlap.
    float diffusion[CHUNK], q[CHUNK];
    Lanes phases[CHUNK];
    {
        float input_current = input_diffusion_current, tank_current = tank_diffusion_current;
        Lanes phase = load_lanes(oscillator_phases);
        const Lanes increment = load_lanes(oscillator_increments);
        for (std::size_t i = 0; i < count; ++i) {
            input_current += input_diffusion_coefficient * (input_diffusion_target - input_current);
            diffusion[i] = input_current;
            tank_current += tank_diffusion_coefficient * (tank_diffusion_target - tank_current);
            q[i] = TANK_ALLPASS_G * tank_current;
            phases[i] = phase;
            phase = advance_phases(phase, increment);
        }
        input_diffusion_current = input_current;
        tank_diffusion_current = tank_current;
        store_lanes(oscillator_phases, phase);
    }
    float x[CHUNK];
    input_block(left, right, diffusion, x, count);

    // Per line: its oldest samples, and its allpass's taps, which run in
    // consecutive slots while the offset holds.
    float y[4][CHUNK], taps[4][CHUNK];
    for (std::size_t k = 0; k < 4; ++k) {
        ring_to_array(tank_lines[k], static_cast<std::size_t>(tank_write_indices[k]), y[k], count);
        const ModulatedAllpass& ap = tank_allpasses[k];
        const std::size_t n = ap.ring.size();
        for (std::size_t i = 0; i < count;) {
            std::size_t run = count - i;
            const std::uint64_t m = offset_run(k, phases[i][k], run);
            std::size_t at = ap.index + i;
            if (at >= n) at -= n;
            ring_to_array(ap.ring, slot_before(at, std::min<std::uint64_t>(ap.base + m, n - 1), n), taps[k] + i, run);
            i += run;
        }
    }

    float pushes[4][CHUNK], into[4][CHUNK];
    {
        Lanes h = load_lanes(damping_states);
        Lanes c = load_lanes(dc_states);
        const TankConstants constants{splat(damping_coefficient), splat(dc_coefficient), decay};
        for (std::size_t i = 0; i < count; ++i) {
            const TankFrame f = tank_step(h, c, Lanes{y[0][i], y[1][i], y[2][i], y[3][i]},
                                          Lanes{taps[0][i], taps[1][i], taps[2][i], taps[3][i]}, q[i], x[i], constants);
            for (std::size_t k = 0; k < 4; ++k) {
                pushes[k][i] = f.pushed[k];
                into[k][i] = f.written[k];
            }
            wet_left[i] = f.left;
            wet_right[i] = f.right;
        }
        store_lanes(damping_states, h);
        store_lanes(dc_states, c);
    }

    for (std::size_t k = 0; k < 4; ++k) {
        ModulatedAllpass& ap = tank_allpasses[k];
        array_to_ring(ap.ring, ap.index, pushes[k], count);
        ap.index += count;
        if (ap.index >= ap.ring.size()) ap.index -= ap.ring.size();
        std::vector<float>& line = tank_lines[k];
        array_to_ring(line, static_cast<std::size_t>(tank_write_indices[k]), into[k], count);
        tank_write_indices[k] += count;
        if (tank_write_indices[k] >= line.size()) tank_write_indices[k] -= line.size();
    }

    for (AllpassStage& ap : output_left) ap.process_block(wet_left, nullptr, count);
    for (AllpassStage& ap : output_right) ap.process_block(wet_right, nullptr, count);
}

}  // namespace fx_core
