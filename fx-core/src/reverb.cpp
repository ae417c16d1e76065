#include "fx_core/reverb.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

#include "fx_core/fast_math.hpp"
#include "fx_core/numeric.hpp"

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
    assert(frames > 0 && "reverb histories must have addressable storage layouts");
    return std::vector<float>(static_cast<std::size_t>(std::max<std::uint64_t>(frames, 1)), 0.0f);
}

// The tap offset round((sin(phase) + 1)·½·E), at most E, as the exact sinf
// gives it. Each step from the sine to the offset is monotonic, so when both
// ends of an interval around sin_approx give one offset, a sine inside the
// interval gives it too.
std::uint64_t excursion_offset(float s, std::uint64_t excursion, float excursion_f) {
    // s is within [-1, 1], so the rounded value is whole and at least 0.
    return std::min(excursion, static_cast<std::uint64_t>(round_half_away((s + 1.0f) * 0.5f * excursion_f)));
}

bool same_offset(float s, float radius, std::uint64_t excursion, float excursion_f) {
    return excursion_offset(std::max(s - radius, -1.0f), excursion, excursion_f) ==
           excursion_offset(std::min(s + radius, 1.0f), excursion, excursion_f);
}

// Covers sin_approx's 3e-7, the library's own ulp and the 1.7e-7 by which a
// wrap of the float phase misses 2π.
constexpr float SIN_MARGIN = 1e-5f;
constexpr std::uint32_t LONGEST_HOLD = 1u << 20;

}  // namespace

// The offset changes a few times a cycle while the phase crawls, so it is
// held for as many frames as the sine certainly stays inside its rounding
// step: each frame moves the phase by the increment plus at most half an ulp
// (2.4e-7 below 2π), and the sine by no more. Only a frame right next to an
// edge calls the library.
std::uint64_t DattorroReverb::excursion_at(std::size_t k, float phase) noexcept {
    if (offset_holds[k] > 0) {
        --offset_holds[k];
        return held_offsets[k];
    }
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
    assert(layout.has_value() && "reverb histories must have addressable storage layouts");
    return layout ? layout->size.bytes : 0;
}

DattorroReverb::DattorroReverb(const DattorroLayout& layout)
    : tank_allpasses{{
          {HistoryLine(layout.tank_allpasses[0].frames), layout.tank_allpass_bases[0], TANK_ALLPASS_G},
          {HistoryLine(layout.tank_allpasses[1].frames), layout.tank_allpass_bases[1], TANK_ALLPASS_G},
          {HistoryLine(layout.tank_allpasses[2].frames), layout.tank_allpass_bases[2], TANK_ALLPASS_G},
          {HistoryLine(layout.tank_allpasses[3].frames), layout.tank_allpass_bases[3], TANK_ALLPASS_G},
      }},
      input_allpasses{{
          {HistoryLine(layout.input_allpasses[0].frames), INPUT_ALLPASS_G[0]},
          {HistoryLine(layout.input_allpasses[1].frames), INPUT_ALLPASS_G[1]},
          {HistoryLine(layout.input_allpasses[2].frames), INPUT_ALLPASS_G[2]},
          {HistoryLine(layout.input_allpasses[3].frames), INPUT_ALLPASS_G[3]},
      }},
      tank_lines{ring_of(layout.tank_lines[0].frames), ring_of(layout.tank_lines[1].frames),
                 ring_of(layout.tank_lines[2].frames), ring_of(layout.tank_lines[3].frames)},
      oscillator_phases(initial_phases()),
      oscillator_increments(layout.oscillator_increments),
      output_left{{{HistoryLine(layout.output_allpasses[0]), OUTPUT_ALLPASS_G},
                   {HistoryLine(layout.output_allpasses[1]), OUTPUT_ALLPASS_G}}},
      output_right{{{HistoryLine(layout.output_allpasses[0]), OUTPUT_ALLPASS_G},
                    {HistoryLine(layout.output_allpasses[1]), OUTPUT_ALLPASS_G}}},
      excursion(layout.excursion),
      predelay_line(ring_of(layout.predelay.frames)),
      wet(layout.sample_rate),
      sample_rate(layout.sample_rate) {
    // A hand-made layout whose tank allpass cannot reach base + excursion is
    // caught here; the line's read pins such a delay to the ring.
    for ([[maybe_unused]] const ModulatedAllpass& ap : tank_allpasses) {
        assert(ap.base + excursion < ap.line.length() && "reverb histories must have addressable storage layouts");
    }
    input_diffusion_coefficient = coefficient_18ms(sample_rate);
    tank_diffusion_coefficient = coefficient_18ms(sample_rate);
    dc_coefficient = 1.0f - std::exp(-TWO_PI_F * 25.0f / sample_rate);
    set_damping(damping);
}

DattorroReverb DattorroReverb::build(const DattorroLayout& layout) { return DattorroReverb(layout); }

DattorroReverb DattorroReverb::create(float sample_rate) {
    auto layout = reverb_layout(sample_rate);
    assert(layout.has_value() && "reverb histories must have addressable storage layouts");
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
    for (ModulatedAllpass& ap : tank_allpasses) ap.line.clear();
    for (AllpassStage& ap : input_allpasses) ap.line.clear();
    for (AllpassStage& ap : output_left) ap.line.clear();
    for (AllpassStage& ap : output_right) ap.line.clear();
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

std::pair<float, float> DattorroReverb::process(float left, float right) noexcept {
    const auto [out_left, out_right] = tank_frame(left, right);
    const auto [w_left, w_right] = wet.process_f32(out_left, out_right);
    return {w_left * mix + left * (1.0f - mix), w_right * mix + right * (1.0f - mix)};
}

void DattorroReverb::process_block(std::span<float> left, std::span<float> right) noexcept {
    constexpr std::size_t CHUNK = 64;
    const std::size_t frames = std::min(left.size(), right.size());
    for (std::size_t start = 0; start < frames; start += CHUNK) {
        const std::size_t count = std::min(CHUNK, frames - start);
        float* const l = left.data() + start;
        float* const r = right.data() + start;
        float wet_left[CHUNK], wet_right[CHUNK];
        for (std::size_t i = 0; i < count; ++i) std::tie(wet_left[i], wet_right[i]) = tank_frame(l[i], r[i]);
        wet.process_block(wet_left, wet_right, count);
        for (std::size_t i = 0; i < count; ++i) {
            l[i] = wet_left[i] * mix + l[i] * (1.0f - mix);
            r[i] = wet_right[i] * mix + r[i] * (1.0f - mix);
        }
    }
}

std::pair<float, float> DattorroReverb::tank_frame(float left, float right) noexcept {
    started = true;

    // The predelay writes before it reads, so a predelay of 0 is this frame's input.
    const std::uint64_t predelay_length = predelay_line.size();
    predelay_line[predelay_write_index] = flush_subnormal((left + right) * 0.5f);
    if (!(predelay_ms == predelay_frames_ms)) {
        predelay_frames_ms = predelay_ms;
        predelay_frames =
            std::min(saturating_cast<std::uint64_t>(predelay_ms * sample_rate / 1000.0f), predelay_length - 1);
    }
    const std::uint64_t d = predelay_frames;
    const std::uint64_t read_slot = predelay_write_index >= d ? predelay_write_index - d
                                                              : predelay_write_index + predelay_length - d;
    float x = predelay_line[read_slot];
    ++predelay_write_index;
    if (predelay_write_index == predelay_length) predelay_write_index = 0;

    input_diffusion_current += input_diffusion_coefficient * (input_diffusion_target - input_diffusion_current);
    const float input_d = input_diffusion_current;
    for (AllpassStage& ap : input_allpasses) {
        const float s = ap.line.oldest();
        const float g = ap.g * input_d;
        const float v = s - g * x;
        ap.line.push(x + g * v);
        x = v;
    }
    const float x_in = x;

    tank_diffusion_current += tank_diffusion_coefficient * (tank_diffusion_target - tank_diffusion_current);
    const float q = TANK_ALLPASS_G * tank_diffusion_current;
    std::array<float, 4> o;
    for (std::size_t k = 0; k < 4; ++k) {
        const float y = tank_lines[k][tank_write_indices[k]];
        float& h = damping_states[k];
        h = flush_below(h + damping_coefficient * (y - h), 1e-24f);
        float& c = dc_states[k];
        c = flush_below(c + dc_coefficient * (h - c), 1e-24f);
        const float u = h - c;

        const float phase = oscillator_phases[k];
        float next = phase + oscillator_increments[k];
        if (next >= TWO_PI_F) next -= TWO_PI_F;
        oscillator_phases[k] = next;
        const std::uint64_t m = excursion_at(k, phase);

        ModulatedAllpass& ap = tank_allpasses[k];
        const float s = ap.line.sample_at(ap.base + m);
        const float v = s - q * u;
        ap.line.push(u + q * v);
        o[k] = v;
    }

    const float sum = (o[0] + o[1] + o[2] + o[3]) * 0.5f;
    const float into[4] = {
        (sum - o[0]) * decay + x_in,
        (sum - o[1]) * decay,
        (sum - o[2]) * decay + x_in,
        (sum - o[3]) * decay,
    };
    for (std::size_t k = 0; k < 4; ++k) {
        std::vector<float>& line = tank_lines[k];
        line[tank_write_indices[k]] = flush_subnormal(into[k]);
        if (++tank_write_indices[k] == line.size()) tank_write_indices[k] = 0;
    }

    float out_left = (o[0] + o[1]) * 0.7f;
    float out_right = (o[2] + o[3]) * 0.7f;
    for (AllpassStage& ap : output_left) out_left = ap.process(out_left);
    for (AllpassStage& ap : output_right) out_right = ap.process(out_right);
    return {out_left, out_right};
}

}  // namespace fx_core
