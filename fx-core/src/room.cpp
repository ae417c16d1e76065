#include "fx_core/room.hpp"

#include "fx_core/cpu_features.hpp"
#include "fx_core/fast_math.hpp"
#include "fx_core/filters.hpp"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>
#include <utility>

#include "fx_core/numeric.hpp"
#include "numeric_core/audio_check.hpp"
#include "numeric_core/lanes.hpp"

namespace fx_core {

namespace {

using numeric_core::LANE_COUNT;
using numeric_core::Lanes;
using numeric_core::load_lanes;
using numeric_core::store_lanes;

constexpr double PI = std::numbers::pi;
constexpr double NAN_D = std::numeric_limits<double>::quiet_NaN();

constexpr std::array<double, 4> EARLY_TAPS_LEFT_MS = {3.7, 8.6, 16.1, 27.3};
constexpr std::array<double, 4> EARLY_TAPS_RIGHT_MS = {4.9, 10.1, 19.8, 31.7};
constexpr std::array<float, 4> EARLY_GAINS = {0.57f, -0.29f, 0.22f, 0.15f};
constexpr std::array<float, 3> DIFFUSER_GAINS = {0.71f, -0.67f, 0.64f};
constexpr std::array<float, 8> TANK_SIGNS = {1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, -1.0f, 1.0f};
// Lines fed by the mid input; the others take the side input.
constexpr std::array<bool, 8> TANK_TAKES_MID = {true, false, true, false, false, true, false, true};
constexpr float INV_SQRT_8 = 0.35355338f;
constexpr float TANK_INPUT_GAIN = 0.67f;
// Predelay glide in frames per frame; the size glide moves the longest tank
// read by at most this many frames per frame.
constexpr double PREDELAY_GLIDE = 0.45;
constexpr double SIZE_GLIDE = 0.25;

template <std::size_t N, std::size_t... I>
std::array<HistoryLine, N> lines_of(const HistoryLayout<N>& layout, std::index_sequence<I...>) {
    return {HistoryLine(layout.lines[I].frames)...};
}

template <std::size_t N>
std::array<HistoryLine, N> lines_of(const HistoryLayout<N>& layout) {
    return lines_of(layout, std::make_index_sequence<N>{});
}

// Predelay in frames, computed one way everywhere: a head snapped to it at
// prepare must see the same target in the first frame, or it would start a
// crossfade between two positions an ulp apart.
double predelay_frames(double predelay_ms, double sample_rate) noexcept { return predelay_ms * sample_rate / 1000.0; }

double glide_toward(double current, double target, double max_step) noexcept {
    const double diff = target - current;
    if (std::fabs(diff) <= max_step) return target;
    return diff > 0.0 ? current + max_step : current - max_step;
}

// Where this frame reads: the predelay in frames and the size ratio, each as a
// crossfade between two positions (the room's glides read one position).
struct FramePositions {
    CrossfadeRead predelay;
    CrossfadeRead size;
};

// A read mixed between a crossfade's two positions; at weight 1 only the
// target is read.
template <class Position, class Read>
float crossfaded(const Position& current, const Position& target, float weight, Read&& read) noexcept {
    if (weight == 1.0f) return read(target);
    const float old_read = read(current);
    const float new_read = read(target);
    return old_read + (new_read - old_read) * weight;
}

template <class Read>
float crossfaded(const CrossfadeRead& head, Read&& read) noexcept {
    return crossfaded(head.current, head.target, head.weight, read);
}

// The size crossfade as the reads split for its two sizes.
struct SizeReads {
    const RoomSizeReads* current;
    const RoomSizeReads* target;
    float weight;
};

template <class Read>
float crossfaded(const SizeReads& size, Read&& read) noexcept {
    return crossfaded(*size.current, *size.target, size.weight, read);
}

constexpr std::array<double, 4> CROSS_TAPS_MS = {7.9, 15.6, 9.1, 20.6};  // left's two, then the right's

void split_size_reads(const RoomState& s, double size, RoomSizeReads& r) noexcept {
    const double ms = s.sample_rate / 1000.0;
    for (std::size_t i = 0; i < 4; ++i) {
        r.early[i] = s.early_lines[0].cubic_tap(EARLY_TAPS_LEFT_MS[i] * size * ms);
        r.early[4 + i] = s.early_lines[1].cubic_tap(EARLY_TAPS_RIGHT_MS[i] * size * ms);
    }
    if (s.mode == 1) {
        // Each side reads the other side's early line.
        for (std::size_t i = 0; i < 4; ++i) r.cross[i] = s.early_lines[i < 2 ? 1 : 0].cubic_tap(CROSS_TAPS_MS[i] * size * ms);
        for (std::size_t k = 0; k < 8; ++k) {
            r.tank[k] = round_half_away(size * s.tank_base_delays[k]);
            r.tank_frames[k] = saturating_cast<std::uint64_t>(r.tank[k]);
        }
    } else {
        for (std::size_t k = 0; k < 8; ++k) r.tank[k] = size * s.tank_base_delays[k];
    }
}

// The reads of one size: an entry that holds it, else the entry other than
// `keep` filled anew.
const RoomSizeReads& size_reads_for(RoomState& s, double size, const RoomSizeReads* keep) noexcept {
    const auto bits = std::bit_cast<std::uint64_t>(size);
    for (std::uint8_t e = 0; e < 2; ++e) {
        if (s.size_reads[e].valid && s.size_reads[e].size_bits == bits) {
            s.size_reads_last = e;
            return s.size_reads[e];
        }
    }
    std::uint8_t e = static_cast<std::uint8_t>(1 - s.size_reads_last);
    if (keep == &s.size_reads[e]) e = s.size_reads_last;
    RoomSizeReads& r = s.size_reads[e];
    split_size_reads(s, size, r);
    r.size_bits = bits;
    r.valid = true;
    s.size_reads_last = e;
    return r;
}

// The position a crossfade stands at; exactly the target once it has ended.
double crossfade_position(const CrossfadeRead& head) noexcept {
    if (head.weight == 1.0f) return head.target;
    return head.current + (head.target - head.current) * static_cast<double>(head.weight);
}

void apply_width(float& a, float& b, float width) noexcept {
    const float mid = (a + b) / 2.0f;
    const float side = (a - b) / 2.0f * width;
    a = mid + side;
    b = mid - side;
}

double tpt_coefficient(double cutoff_hz, double sample_rate) noexcept {
    const double g = std::tan(PI * cutoff_hz / sample_rate);
    return g / (1.0 + g);
}

float one_pole(float& state, float x, float coefficient) noexcept {
    state = flush_subnormal(state + coefficient * (x - state));
    return state;
}

void derive_two_band_decay(RoomState& s) noexcept {
    const double rt60 = s.values[2];
    const double ratio = s.values[6];
    for (std::size_t k = 0; k < 8; ++k) {
        const double a = -std::log(1000.0) * ROOM_TANK_MS[k] * s.current_size / 1000.0 / rt60;
        const float g_full = static_cast<float>(std::exp(a));
        const float g_high = static_cast<float>(std::exp(a / ratio));
        s.decay_gains[k] = {g_full - g_high, g_high};
    }
}

void derive_three_band_decay(RoomState& s) noexcept {
    AcousticRoomFields& a = s.acoustic;
    const double rate = s.sample_rate;
    a.bass_coefficient = static_cast<float>(tpt_coefficient(a.bass_crossover, rate));
    a.treble_coefficient = static_cast<float>(tpt_coefficient(s.values[7], rate));
    for (std::size_t k = 0; k < 8; ++k) {
        // The feedback reads whole frames, so the decay follows the rounded length.
        const double frames = round_half_away(ROOM_TANK_MS[k] * s.current_size * rate / 1000.0);
        const double exponent = -std::log(1000.0) * (frames / rate) / s.values[2];
        RoomBandRecord& band = a.bands[k];
        band.g_low = static_cast<float>(std::exp(exponent / a.bass_ratio));
        band.g_mid = static_cast<float>(std::exp(exponent));
        band.g_high = static_cast<float>(std::exp(exponent / s.values[6]));
    }
}

// What the coefficients and decay gains follow, at a given size.
std::array<double, 8> coefficient_key(const RoomState& s, double size) noexcept {
    const bool acoustic = s.mode == 1;
    return {s.values[2],
            size,
            s.values[6],
            s.values[7],
            s.values[8],
            s.values[9],
            acoustic ? s.acoustic.bass_ratio : 1.0,
            acoustic ? s.acoustic.bass_crossover : 0.0};
}

bool coefficients_hold(const RoomState& s, const std::array<double, 8>& key) noexcept {
    bool unchanged = true;
    for (std::size_t k = 0; k < 8; ++k) unchanged = unchanged && key[k] == s.coefficient_cache[k];
    return unchanged;
}

// Input low cut, predelay, early taps and diffuser of one side. Returns
// (early, diffused).
std::pair<float, float> process_side(RoomState& s, std::size_t side, float x, const FramePositions& at,
                                     const SizeReads& size) noexcept {
    if (s.low_cut_coefficient != 0.0f) {
        x -= one_pole(s.low_cut_states[side], x, s.low_cut_coefficient);
    } else {
        s.low_cut_states[side] = 0.0f;
    }

    HistoryLine& predelay = s.predelay_lines[side];
    const float p = crossfaded(at.predelay, [&](double delay) { return predelay.read_linear(x, delay); });
    predelay.push(x);

    HistoryLine& early_line = s.early_lines[side];
    float early = 0.0f;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t e = side * 4 + i;
        early += EARLY_GAINS[i] * crossfaded(size, [&](const RoomSizeReads& r) { return early_line.read_cubic_at(r.early[e]); });
    }
    early_line.push(p);

    const float diffusion = static_cast<float>(s.values[4]);
    float u = p;
    for (std::size_t j = 0; j < 3; ++j) {
        HistoryLine& line = s.diffuser_lines[side * 3 + j];
        const float g = DIFFUSER_GAINS[j] * diffusion;
        // The delays never move: their split is made once at prepare.
        const float read = s.diffuser_split ? line.read_linear_at(s.diffuser_taps[side * 3 + j])
                                            : line.read_linear(u, s.diffuser_delays[side * 3 + j]);
        const float w = flush_subnormal(u + g * read);
        line.push(w);
        u = read - g * w;
    }
    return {early, p + diffusion * (u - p)};
}

}  // namespace

std::expected<RoomLayouts, HistoryLayoutError> room_storage(double sample_rate) {
    auto predelay = HistoryLayout<2>::create({ROOM_PREDELAY_MS, ROOM_PREDELAY_MS}, sample_rate);
    if (!predelay) return std::unexpected(predelay.error());
    auto early = HistoryLayout<2>::create(ROOM_EARLY_LINE_MS, sample_rate);
    if (!early) return std::unexpected(early.error());
    auto diffuser = HistoryLayout<6>::create(ROOM_DIFFUSER_MS, sample_rate);
    if (!diffuser) return std::unexpected(diffuser.error());
    std::array<double, 8> tank_ms{};
    for (std::size_t k = 0; k < 8; ++k) tank_ms[k] = 2.0 * ROOM_TANK_MS[k] + 2.0;
    auto tank = HistoryLayout<8>::create(tank_ms, sample_rate);
    if (!tank) return std::unexpected(tank.error());
    return RoomLayouts{*predelay, *early, *diffuser, *tank, sample_rate};
}

RoomState::RoomState(const RoomLayouts& layouts)
    : predelay_lines(lines_of(layouts.predelay)),
      early_lines(lines_of(layouts.early)),
      diffuser_lines(lines_of(layouts.diffuser)),
      tank_lines(lines_of(layouts.tank)),
      sample_rate(layouts.sample_rate),
      wide_passes(cpu_has_avx2()) {}

RoomState prepare_room(const RoomLayouts& layouts, std::span<const double> values) {
    BV_SETUP_CHECK(values.size() == 13, "room descriptor shape");
    RoomState s(layouts);
    s.mode = 0;
    const double rate = layouts.sample_rate;
    s.sample_rate = rate;
    // A short list (never passed by the graph) is completed with defaults.
    for (std::size_t i = 0; i < 13; ++i) s.values[i] = i < values.size() ? values[i] : ROOM_DESCRIPTORS[i].default_value;
    s.diffuser_split = true;
    for (std::size_t k = 0; k < 6; ++k) {
        s.diffuser_delays[k] = ROOM_DIFFUSER_MS[k] * rate / 1000.0;
        s.diffuser_taps[k] = s.diffuser_lines[k].linear_tap(s.diffuser_delays[k]);
        s.diffuser_split = s.diffuser_split && s.diffuser_lines[k].splits_linear(s.diffuser_delays[k]);
    }
    for (std::size_t k = 0; k < 8; ++k) s.tank_base_delays[k] = ROOM_TANK_MS[k] * rate / 1000.0;
    s.lfo_phase_1 = 0.0;
    s.lfo_phase_2 = 0.0;
    s.current_predelay = predelay_frames(s.values[1], rate);
    s.current_size = s.values[3];
    s.countdown = 0;
    s.period = saturating_cast<std::uint64_t>(std::floor(rate / 2000.0));
    s.coefficient_cache.fill(NAN_D);
    derive_room_coefficients(s);
    return s;
}

void update_room(RoomState& state, std::span<const double, 13> values) noexcept {
    for (std::size_t i = 0; i < 13; ++i) state.values[i] = values[i];
}

void derive_room_coefficients(RoomState& s) noexcept {
    const bool acoustic = s.mode == 1;
    const std::array<double, 8> key = coefficient_key(s, s.current_size);
    if (coefficients_hold(s, key)) return;
    s.coefficient_cache = key;

    const double rate = s.sample_rate;
    s.high_cut_coefficient = static_cast<float>(one_pole_cutoff_coefficient(s.values[9], rate));
    s.low_cut_coefficient = static_cast<float>(1.0 - std::exp(-2.0 * PI * s.values[8] / rate));
    s.crossover_coefficient = static_cast<float>(one_pole_cutoff_coefficient(s.values[7], rate));
    if (acoustic) {
        derive_three_band_decay(s);
    } else {
        derive_two_band_decay(s);
    }
}

void reset_room(RoomState& s) noexcept {
    for (auto& line : s.predelay_lines) line.clear();
    for (auto& line : s.early_lines) line.clear();
    for (auto& line : s.diffuser_lines) line.clear();
    for (auto& line : s.tank_lines) line.clear();
    s.lfo_phase_1 = 0.0;
    s.lfo_phase_2 = 0.0;
    s.low_cut_states.fill(0.0f);
    s.high_cut_states.fill(0.0f);
    s.crossover_states.fill(0.0f);
    s.current_predelay = predelay_frames(s.values[1], s.sample_rate);
    s.current_size = s.values[3];
    if (s.mode == 1) {
        s.acoustic.predelay_head.snap(s.current_predelay);
        s.acoustic.size_head.snap(s.current_size);
        s.acoustic.duck_envelope = 0.0f;
        for (RoomBandRecord& band : s.acoustic.bands) {
            band.bass_state = 0.0f;
            band.treble_state = 0.0f;
        }
    }
    s.countdown = 0;
}

namespace {

// process_room's stages, each inlined into it.

// This frame's predelay and size positions, gliding or crossfading toward
// their targets, and the split reads they take; coefficients are derived
// again when the countdown runs out.
[[gnu::always_inline]] inline SizeReads frame_positions(RoomState& s, FramePositions& at) noexcept {
    const double rate = s.sample_rate;
    AcousticRoomFields& ac = s.acoustic;
    if (s.mode == 1) {
        at.predelay = ac.predelay_head.step(predelay_frames(s.values[1], rate));
        at.size = ac.size_head.step(s.values[3]);
        s.current_predelay = crossfade_position(at.predelay);
        s.current_size = crossfade_position(at.size);
    } else {
        s.current_predelay = glide_toward(s.current_predelay, predelay_frames(s.values[1], rate), PREDELAY_GLIDE);
        s.current_size = glide_toward(s.current_size, s.values[3], SIZE_GLIDE / (ROOM_TANK_MS[7] * (rate / 1000.0)));
        at.predelay = {s.current_predelay, s.current_predelay, 1.0f};
        at.size = {s.current_size, s.current_size, 1.0f};
    }

    if (s.countdown == 0) {
        derive_room_coefficients(s);
        s.countdown = s.period;
    }
    // A period of 0 (rates below 2000 Hz, never planned) checks every frame.
    if (s.countdown > 0) --s.countdown;

    SizeReads size;
    size.target = &size_reads_for(s, at.size.target, nullptr);
    size.current = at.size.weight == 1.0f ? size.target : &size_reads_for(s, at.size.current, size.target);
    size.weight = at.size.weight;
    return size;
}

// The tank's modulation offsets of this frame, from the phases as they were
// before this frame's advance.
[[gnu::always_inline]] inline std::array<double, 8> tank_offsets(RoomState& s) noexcept {
    const double rate = s.sample_rate;
    const double ms = rate / 1000.0;
    const double rate_hz = s.values[11];
    // Within 1e-15 of the exact pair: with at most 2 ms of depth (768 frames
    // at 384 kHz) the tank read positions move by under 1e-12 frames, and the
    // module's output keeps the library pair's bits (ModuleError test).
    const auto [s1, c1] = sincos_turns_approx(s.lfo_phase_1);
    const auto [s2, c2] = sincos_turns_approx(s.lfo_phase_2);
    s.lfo_phase_1 += rate_hz / rate;
    if (s.lfo_phase_1 >= 1.0) s.lfo_phase_1 -= 1.0;
    s.lfo_phase_2 += 1.317 * rate_hz / rate;
    if (s.lfo_phase_2 >= 1.0) s.lfo_phase_2 -= 1.0;
    const double depth = s.values[12];
    return {s1 * depth * ms, -c1 * depth * ms, -s1 * depth * ms, c1 * depth * ms,
            s2 * depth * ms, -c2 * depth * ms, -s2 * depth * ms, c2 * depth * ms};
}

// One frame of the tank: each line's read and decay into f, the reads'
// two sums into the tail's sides, then the Walsh-Hadamard feedback with the
// diffused input pushed into the lines.
[[gnu::always_inline]] inline std::pair<float, float> tank_frame(RoomState& s, const SizeReads& size,
                                                                 float diffused_l, float diffused_r) noexcept {
    const std::array<double, 8> offsets = tank_offsets(s);
    AcousticRoomFields& ac = s.acoustic;
    std::array<float, 8> f{};
    float sum_a = 0.0f, sum_w = 0.0f;
    for (std::size_t k = 0; k < 8; ++k) {
        HistoryLine& line = s.tank_lines[k];
        float tail_read = 0.0f;
        if (s.mode == 1) {
            // Feedback from whole-frame delays; only the tail hears the modulation.
            const double offset = offsets[k];
            const float b = crossfaded(size, [&](const RoomSizeReads& r) { return line.sample_at(r.tank_frames[k]); });
            tail_read = offset != 0.0 ? crossfaded(size, [&](const RoomSizeReads& r) { return line.read_cubic(r.tank[k] + offset); })
                                      : b;
            RoomBandRecord& band = ac.bands[k];
            const float v = ac.bass_coefficient * (b - band.bass_state);
            const float low = band.bass_state + v;
            band.bass_state = flush_subnormal(low + v);
            const float w = ac.treble_coefficient * (b - band.treble_state);
            const float low_mid = band.treble_state + w;
            band.treble_state = flush_subnormal(low_mid + w);
            f[k] = low * (band.g_low - band.g_mid) + low_mid * (band.g_mid - band.g_high) + b * band.g_high;
        } else {
            const float y = line.read_linear(0.0f, size.target->tank[k] + offsets[k]);
            const float x = one_pole(s.crossover_states[k], y, s.crossover_coefficient);
            f[k] = s.decay_gains[k].high * y + s.decay_gains[k].difference * x;
            tail_read = y;
        }
        sum_a += tail_read;
        sum_w += TANK_SIGNS[k] * tail_read;
    }

    // 8-point Walsh-Hadamard butterfly, normalised.
    for (std::size_t span = 1; span < 8; span *= 2) {
        for (std::size_t i = 0; i < 8; i += 2 * span) {
            for (std::size_t j = i; j < i + span; ++j) {
                const float a = f[j], b = f[j + span];
                f[j] = a + b;
                f[j + span] = a - b;
            }
        }
    }
    const float mid_in = (diffused_l + diffused_r) * INV_SQRT_8 * TANK_INPUT_GAIN;
    const float side_in = (diffused_l - diffused_r) * INV_SQRT_8 * TANK_INPUT_GAIN;
    for (std::size_t k = 0; k < 8; ++k) {
        s.tank_lines[k].push(flush_subnormal(f[k] * INV_SQRT_8 + (TANK_TAKES_MID[k] ? mid_in : side_in)));
    }
    return {sum_a * INV_SQRT_8, sum_w * INV_SQRT_8};
}

// This frame's output: early reflections and tail mixed and widened, the
// high cuts, the ducking, and the mix with the dry input.
[[gnu::always_inline]] inline std::pair<float, float> output_frame(RoomState& s, float left, float right,
                                                                   float early_l, float early_r, float cross_l,
                                                                   float cross_r, float tail_l,
                                                                   float tail_r) noexcept {
    const bool acoustic = s.mode == 1;
    AcousticRoomFields& ac = s.acoustic;
    if (acoustic) {
        early_l = 0.89f * early_l + cross_l;
        early_r = 0.89f * early_r + cross_r;
        if (ac.reflection_width != 1.0f) apply_width(early_l, early_r, ac.reflection_width);
        if (s.values[10] != 1.0) apply_width(tail_l, tail_r, static_cast<float>(s.values[10]));
    }

    const float balance = static_cast<float>(s.values[5]);
    float wet_l = one_pole(s.high_cut_states[0], balance * tail_l + (1.0f - balance) * early_l, s.high_cut_coefficient);
    float wet_r = one_pole(s.high_cut_states[1], balance * tail_r + (1.0f - balance) * early_r, s.high_cut_coefficient);

    if (acoustic) {
        // The input level pushes the wet signal down; a NaN left side yields the right.
        const float level = nan_max(std::fabs(left), std::fabs(right));
        const float q = level / (0.125f + level);
        const float rate_env = q > ac.duck_envelope ? ac.duck_attack : ac.duck_release;
        ac.duck_envelope = flush_subnormal(ac.duck_envelope + rate_env * (q - ac.duck_envelope));
        const float gain = 1.0f / (1.0f + ac.duck_envelope * ac.duck_factor);
        wet_l *= gain;
        wet_r *= gain;
    }

    if (s.values[0] == 0.0) return {left, right};
    const float mix = static_cast<float>(s.values[0]);
    if (!acoustic && s.values[10] != 1.0) apply_width(wet_l, wet_r, static_cast<float>(s.values[10]));
    return {left * (1.0f - mix) + wet_l * mix, right * (1.0f - mix) + wet_r * mix};
}

}  // namespace

std::pair<float, float> process_room(RoomState& s, float left, float right) noexcept {
    FramePositions at;
    const SizeReads size = frame_positions(s, at);

    // Cross reflections read the opposite early line before this frame's pushes.
    float cross_l = 0.0f, cross_r = 0.0f;
    if (s.mode == 1) {
        auto cross = [&](const HistoryLine& line, std::size_t first) {
            const float a = crossfaded(size, [&](const RoomSizeReads& r) { return line.read_cubic_at(r.cross[first]); });
            const float b = crossfaded(size, [&](const RoomSizeReads& r) { return line.read_cubic_at(r.cross[first + 1]); });
            return 0.24f * a - 0.12f * b;
        };
        cross_l = cross(s.early_lines[1], 0);
        cross_r = cross(s.early_lines[0], 2);
    }

    const auto [early_l, diffused_l] = process_side(s, 0, left, at, size);
    const auto [early_r, diffused_r] = process_side(s, 1, right, at, size);
    const auto [tail_l, tail_r] = tank_frame(s, size, diffused_l, diffused_r);
    return output_frame(s, left, right, early_l, early_r, cross_l, cross_r, tail_l, tail_r);
}

namespace {

// Frames a block pass stages on the stack, and the width of the groups its
// stateless passes run in: fixed groups are the form GCC vectorises at -O2.
// A chunk's passes run over whole groups; the frames past its end are
// padding, computed and dropped.
constexpr std::size_t GROUP = 8;
constexpr std::size_t ROOM_CHUNK = 128;
static_assert(ROOM_CHUNK % GROUP == 0);

using Run = std::array<float, ROOM_CHUNK>;
using WideRun = std::array<double, ROOM_CHUNK>;

std::size_t whole_groups(std::size_t n) noexcept { return (n + GROUP - 1) / GROUP * GROUP; }

template <class Body>
[[gnu::always_inline]] inline void in_groups(std::size_t m, Body body) noexcept {
    for (std::size_t g = 0; g < m / GROUP; ++g) {
        for (std::size_t i = 0; i < GROUP; ++i) body(g * GROUP + i);
    }
}

// The grouped passes in lanes: eight on the AVX2 path (room_chunk_avx2
// inlines them all), four on the baseline. Each is the scalar form's
// operations lane for lane, so both widths give the same bits.
template <bool Wide>
inline constexpr std::size_t ROOM_LANES = Wide ? 8 : 4;

// HistoryLine::hermite, operation for operation.
template <class V>
[[gnu::always_inline]] inline void hermite_lanes(const V& ym1, const V& y0, const V& y1, const V& y2, const V& t,
                                                 V& out) noexcept {
    const V m0 = (y1 - ym1) * 0.5f;
    const V m1 = (y2 - y0) * 0.5f;
    const V d = y1 - y0;
    const V a = (m0 + m1) - 2.0f * d;
    const V b = (3.0f * d - 2.0f * m0) - m1;
    out = ((a * t + b) * t + m0) * t + y0;
}

// flush_subnormal in place: 0 < |x| < the smallest normal float, compared
// as bits (a NaN's lie above it, and it is kept). Integer compares and a
// mask that keeps: GCC blends for a float compare's mask that clears.
template <class V>
[[gnu::always_inline]] inline void flush_lanes(V& x) noexcept {
    using I = typename Lanes<LANE_COUNT<V>>::I;
    const I magnitude = (I)x & 0x7fffffff;
    const I keep = I(magnitude > 0x007fffff) | I(magnitude == 0);
    x = (V)((I)x & keep);
}

// The cubic of frame j over window[j..j + 3] (oldest first), at one
// fraction or at each frame's own.
template <std::size_t W, class Fraction>
[[gnu::always_inline]] inline void window_cubic_lanes(const float* window, Run& out, std::size_t m,
                                                      Fraction fraction) noexcept {
    using V = typename Lanes<W>::F;
    for (std::size_t j = 0; j < m; j += W) {
        V y2, y1, y0, ym1, t, q;
        load_lanes(window + j, y2);
        load_lanes(window + j + 1, y1);
        load_lanes(window + j + 2, y0);
        load_lanes(window + j + 3, ym1);
        fraction(j, t);
        hermite_lanes(ym1, y0, y1, y2, t, q);
        store_lanes(out.data() + j, q);
    }
}

// `t` holds each frame's fraction, or one for all when `one_fraction`.
template <std::size_t W>
[[gnu::always_inline]] inline void window_cubic_at(const float* window, const float* t, bool one_fraction, Run& out,
                                                   std::size_t m) noexcept {
    using V = typename Lanes<W>::F;
    if (one_fraction) {
        window_cubic_lanes<W>(window, out, m, [&](std::size_t, V& v) { v = V{} + t[0]; });
    } else {
        window_cubic_lanes<W>(window, out, m, [&](std::size_t j, V& v) { load_lanes(t + j, v); });
    }
}

#if defined(__x86_64__) || defined(__i386__)
// cubic_run is not inlined into room_chunk_avx2, so its eight lanes need
// their own AVX2 entry.
[[gnu::target("avx2")]] void window_cubic_avx2(const float* window, const float* t, bool one_fraction, Run& out,
                                               std::size_t m) noexcept {
    window_cubic_at<8>(window, t, one_fraction, out, m);
}
#endif

template <bool Wide>
[[gnu::always_inline]] inline void window_cubic(const float* window, const float* t, bool one_fraction, Run& out,
                                                std::size_t m) noexcept {
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (Wide) return window_cubic_avx2(window, t, one_fraction, out, m);
#endif
    window_cubic_at<4>(window, t, one_fraction, out, m);
}

// out[j] = y0 + (y1 - y0)·t over window[j] (y1) and window[j + 1] (y0).
template <std::size_t W>
[[gnu::always_inline]] inline void linear_window(const float* window, float t, float* out, std::size_t m) noexcept {
    using V = typename Lanes<W>::F;
    for (std::size_t j = 0; j < m; j += W) {
        V y1, y0;
        load_lanes(window + j, y1);
        load_lanes(window + j + 1, y0);
        const V read = y0 + (y1 - y0) * t;
        store_lanes(out + j, read);
    }
}

// One diffuser stage over a chunk whose reads come before its pushes.
template <std::size_t W>
[[gnu::always_inline]] inline void diffuser_run(const float* taps, float fraction, float g, float* u, float* pushed,
                                                std::size_t m) noexcept {
    using V = typename Lanes<W>::F;
    for (std::size_t j = 0; j < m; j += W) {
        V y1, y0, x;
        load_lanes(taps + j, y1);
        load_lanes(taps + j + 1, y0);
        load_lanes(u + j, x);
        const V read = y0 + (y1 - y0) * fraction;
        V w = x + g * read;
        flush_lanes(w);
        store_lanes(pushed + j, w);
        const V next = read - g * w;
        store_lanes(u + j, next);
    }
}

// The acoustic room's own passes (this one, the ducking level, the band
// decay and held_fractions4) keep their intrinsics at each width: written
// over the generic lanes, with the same bits, its block form took about a
// tenth longer on AVX2 and ran more instructions on the baseline (GCC blends
// where these mask, converts the doubles in halves and transposes with more
// shuffles).

// tail where the frame's offset is not 0, else the whole-frame read.
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] void moved_or_whole8(const double* offset, float* tail, const float* whole,
                                             std::size_t m) noexcept {
    for (std::size_t j = 0; j < m; j += 8) {
        const __m256 low =
            _mm256_castpd_ps(_mm256_cmp_pd(_mm256_loadu_pd(offset + j), _mm256_setzero_pd(), _CMP_NEQ_UQ));
        const __m256 high =
            _mm256_castpd_ps(_mm256_cmp_pd(_mm256_loadu_pd(offset + j + 4), _mm256_setzero_pd(), _CMP_NEQ_UQ));
        // Each double lane's low half, in frame order.
        const __m256 packed = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 moved =
            _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(packed), _MM_SHUFFLE(3, 1, 2, 0)));
        _mm256_storeu_ps(tail + j, _mm256_blendv_ps(_mm256_loadu_ps(whole + j), _mm256_loadu_ps(tail + j), moved));
    }
}
#endif

template <bool Wide>
[[gnu::always_inline]] inline void moved_or_whole(const double* offset, float* tail, const float* whole,
                                                  std::size_t m) noexcept {
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (Wide) return moved_or_whole8(offset, tail, whole, m);
#endif
    for (std::size_t j = 0; j < m; j += 4) {
        const __m128d low = _mm_cmpneq_pd(_mm_loadu_pd(offset + j), _mm_setzero_pd());
        const __m128d high = _mm_cmpneq_pd(_mm_loadu_pd(offset + j + 2), _mm_setzero_pd());
        const __m128 moved = _mm_shuffle_ps(_mm_castpd_ps(low), _mm_castpd_ps(high), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 read =
            _mm_or_ps(_mm_and_ps(moved, _mm_loadu_ps(tail + j)), _mm_andnot_ps(moved, _mm_loadu_ps(whole + j)));
        _mm_storeu_ps(tail + j, read);
    }
}

// flush_subnormal on four lanes.
[[gnu::always_inline]] inline __m128 flush4(__m128 x) noexcept {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    const __m128 subnormal = _mm_and_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(std::numeric_limits<float>::min())),
                                        _mm_cmpneq_ps(x, _mm_setzero_ps()));
    return _mm_andnot_ps(subnormal, x);
}

#if defined(__x86_64__) || defined(__i386__)
// flush4 on eight lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 flush8(__m256 x) noexcept {
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x);
    const __m256 subnormal =
        _mm256_and_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(std::numeric_limits<float>::min()), _CMP_LT_OS),
                      _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_NEQ_UQ));
    return _mm256_andnot_ps(subnormal, x);
}

// The ducking's pull of each frame from the input level: nan_max's choice
// (max where neither side is NaN, else the side that is not).
[[gnu::target("avx2")]] void duck_levels8(const float* left, const float* right, float* out, std::size_t m) noexcept {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)), knee = _mm256_set1_ps(0.125f);
    for (std::size_t j = 0; j < m; j += 8) {
        const __m256 a = _mm256_and_ps(_mm256_loadu_ps(left + j), magnitude);
        const __m256 b = _mm256_and_ps(_mm256_loadu_ps(right + j), magnitude);
        const __m256 level = _mm256_blendv_ps(_mm256_max_ps(a, b), a, _mm256_cmp_ps(b, b, _CMP_UNORD_Q));
        _mm256_storeu_ps(out + j, _mm256_div_ps(level, _mm256_add_ps(knee, level)));
    }
}

// Rows to columns: eight lines' eight frames to eight frames' eight lines.
[[gnu::target("avx2"), gnu::always_inline]] inline void transpose8(__m256* r) noexcept {
    __m256 t[8], u[8];
    for (std::size_t i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_ps(r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_ps(r[i], r[i + 1]);
    }
    for (std::size_t i = 0; i < 8; i += 4) {
        u[i] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(1, 0, 1, 0));
        u[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(3, 2, 3, 2));
        u[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(1, 0, 1, 0));
        u[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
    for (std::size_t i = 0; i < 4; ++i) {
        r[i] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x20);
        r[i + 4] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x31);
    }
}

// The acoustic tank's three-band decay of the eight lines, a line to a lane,
// each group of eight frames transposed in and out, from each line's
// whole-frame read into f; `step` runs the output's recurrences of each
// frame beside it.
template <class Step>
[[gnu::target("avx2")]] void band_decay8(const float* const* whole, Run* f, std::size_t n, std::array<float, 8>& bass,
                                                                   std::array<float, 8>& treble,
                                                                   const std::array<float, 8>& low_gain,
                                                                   const std::array<float, 8>& mid_gain,
                                                                   const std::array<float, 8>& high_gain,
                                                                   float bass_coefficient, float treble_coefficient,
                                                                   Step& step) noexcept {
    const __m256 bc = _mm256_set1_ps(bass_coefficient), tc = _mm256_set1_ps(treble_coefficient);
    __m256 bass_state = _mm256_loadu_ps(bass.data()), treble_state = _mm256_loadu_ps(treble.data());
    const __m256 lg = _mm256_loadu_ps(low_gain.data()), mg = _mm256_loadu_ps(mid_gain.data());
    const __m256 hg = _mm256_loadu_ps(high_gain.data());
    for (std::size_t j = 0; j < n; j += 8) {
        __m256 frame[8];
        for (std::size_t k = 0; k < 8; ++k) frame[k] = _mm256_loadu_ps(whole[k] + j);
        transpose8(frame);
        for (std::size_t q = 0; q < 8 && j + q < n; ++q) {
            const __m256 b = frame[q];
            const __m256 v = _mm256_mul_ps(bc, _mm256_sub_ps(b, bass_state));
            const __m256 low = _mm256_add_ps(bass_state, v);
            bass_state = flush8(_mm256_add_ps(low, v));
            const __m256 w = _mm256_mul_ps(tc, _mm256_sub_ps(b, treble_state));
            const __m256 low_mid = _mm256_add_ps(treble_state, w);
            treble_state = flush8(_mm256_add_ps(low_mid, w));
            frame[q] = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(low, lg), _mm256_mul_ps(low_mid, mg)),
                                     _mm256_mul_ps(b, hg));
            step(j + q);
        }
        transpose8(frame);
        for (std::size_t k = 0; k < 8; ++k) _mm256_storeu_ps(f[k].data() + j, frame[k]);
    }
    _mm256_storeu_ps(bass.data(), bass_state);
    _mm256_storeu_ps(treble.data(), treble_state);
}

#endif

// The 8-point Walsh-Hadamard butterfly across the lines, frame by frame.
template <std::size_t W>
[[gnu::always_inline]] inline void hadamard(Run* f, std::size_t m) noexcept {
    using V = typename Lanes<W>::F;
    for (std::size_t span = 1; span < 8; span *= 2) {
        for (std::size_t i = 0; i < 8; i += 2 * span) {
            for (std::size_t k = i; k < i + span; ++k) {
                for (std::size_t j = 0; j < m; j += W) {
                    V a, b;
                    load_lanes(f[k].data() + j, a);
                    load_lanes(f[k + span].data() + j, b);
                    const V sum = a + b, difference = a - b;
                    store_lanes(f[k].data() + j, sum);
                    store_lanes(f[k + span].data() + j, difference);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Reads of a line `ahead` frames past its write index, before the pushes of
// those frames. The taps are the ones HistoryLine's reads take, pinned the
// same way; they find the sample the frame form would find as long as every
// positive delay read is above `ahead` (no push of the chunk lands there).

std::size_t slot_ahead(const HistoryLine& line, std::uint64_t delay, std::size_t ahead) noexcept {
    const std::size_t n = line.length();
    const std::uint64_t d = delay < n ? delay : n - 1;
    const std::size_t w = (static_cast<std::size_t>(line.write_index()) + ahead) % n;
    return w >= d ? static_cast<std::size_t>(w - d) : static_cast<std::size_t>(w + n - d);
}

float tap_ahead(const HistoryLine& line, std::uint64_t delay, std::size_t ahead) noexcept {
    return line.samples()[slot_ahead(line, delay, ahead)];
}

// The `count` slots from the one at `delay` on (frame 0's tap at that delay,
// then each later frame's), in place where they do not wrap, else copied
// into `scratch`.
const float* unwrapped(const HistoryLine& line, std::uint64_t delay, std::size_t count, float* scratch) noexcept {
    const std::span<const float> s = line.samples();
    const std::size_t first = slot_ahead(line, delay, 0);
    if (first + count <= s.size()) return s.data() + first;
    const std::size_t head = s.size() - first;
    std::copy_n(s.data() + first, head, scratch);
    std::copy_n(s.data(), count - head, scratch + head);
    return scratch;
}

// sample_at(delay) over m frames.
void tap_run(const HistoryLine& line, std::uint64_t delay, Run& out, std::size_t m) noexcept {
    const std::span<const float> s = line.samples();
    std::size_t at = slot_ahead(line, delay, 0);
    for (std::size_t j = 0; j < m;) {
        const std::size_t piece = std::min(m - j, s.size() - at);
        std::copy_n(s.data() + at, piece, out.data() + j);
        j += piece;
        at = 0;
    }
}

// read_cubic_at(at) over m frames: the taps move one slot a frame, so with
// the window unwrapped the cubic runs across frames.
template <bool Wide>
void cubic_run(const HistoryLine& line, HistoryLine::CubicTap at, Run& out, std::size_t m) noexcept {
    const std::size_t n = line.length();
    const float t = at.fraction;
    if (n <= 3 || m + 3 > n) {
        for (std::size_t j = 0; j < m; ++j) {
            out[j] = HistoryLine::hermite(tap_ahead(line, at.index - 1, j), tap_ahead(line, at.index, j),
                                          tap_ahead(line, at.index + 1, j), tap_ahead(line, at.index + 2, j), t);
        }
        return;
    }
    std::array<float, ROOM_CHUNK + 3> window;
    window_cubic<Wide>(unwrapped(line, at.index + 2, m + 3, window.data()), &t, true, out, m);
}

#if defined(__x86_64__) || defined(__i386__)
// modulated_cubic_run's fractions four frames at a time, the same operations
// lane for lane; true when every frame's delay lies inside the window with
// frame 0's whole part (intrinsics at each width: see moved_or_whole8).
[[gnu::target("avx2")]] bool held_fractions4(double base, const WideRun& offset, double hi, std::int32_t whole_0, Run& t,
                                             std::size_t m) noexcept {
    const __m256d one = _mm256_set1_pd(1.0), end = _mm256_set1_pd(hi + 1.0), b = _mm256_set1_pd(base);
    const __m128i first_whole = _mm_set1_epi32(whole_0);
    __m256d inside = _mm256_castsi256_pd(_mm256_set1_epi32(-1));
    __m128i same = _mm_set1_epi32(-1);
    for (std::size_t j = 0; j < m; j += 4) {
        const __m256d delay = _mm256_add_pd(b, _mm256_loadu_pd(offset.data() + j));
        const __m256d in_window =
            _mm256_and_pd(_mm256_cmp_pd(delay, one, _CMP_GE_OS), _mm256_cmp_pd(delay, end, _CMP_LT_OS));
        inside = _mm256_and_pd(inside, in_window);
        const __m128i whole =
            _mm256_cvttpd_epi32(_mm256_or_pd(_mm256_and_pd(in_window, delay), _mm256_andnot_pd(in_window, one)));
        same = _mm_and_si128(same, _mm_cmpeq_epi32(whole, first_whole));
        _mm_storeu_ps(t.data() + j, _mm256_cvtpd_ps(_mm256_sub_pd(delay, _mm256_cvtepi32_pd(whole))));
    }
    return _mm256_movemask_pd(inside) == 0xf && _mm_movemask_epi8(same) == 0xffff;
}
#endif

// read_cubic(base + offset[j]) over m frames. The modulation moves the
// position by far less than a frame a frame, so mostly the whole delay holds
// over the chunk and the taps run one slot a frame as in cubic_run, with the
// fraction moving; otherwise they are gathered frame by frame.
template <bool Wide>
void modulated_cubic_run(const HistoryLine& line, double base, const WideRun& offset, Run& out,
                         std::size_t m) noexcept {
    const std::size_t n = line.length();
    const float* s = line.samples().data();
    Run t;
    if (n > 3 && m + 3 <= n) {
        // Inside the window cubic_tap leaves the delay as it is, and its whole
        // part fits an int32, whose conversion vectorises.
        const double hi = static_cast<double>(n - 3);
        const double delay_0 = base + offset[0];
        const bool inside_0 = delay_0 >= 1.0 && delay_0 < hi + 1.0;
        const std::int32_t whole_0 = inside_0 ? static_cast<std::int32_t>(delay_0) : 1;
        const __m128d one = _mm_set1_pd(1.0), end = _mm_set1_pd(hi + 1.0), b = _mm_set1_pd(base);
        const __m128i first_whole = _mm_set1_epi32(whole_0);
        bool held = false;
#if defined(__x86_64__) || defined(__i386__)
        if constexpr (Wide) held = inside_0 && held_fractions4(base, offset, hi, whole_0, t, m);
#endif
        if constexpr (!Wide) {
            __m128d inside = _mm_castsi128_pd(_mm_set1_epi32(-1));
            __m128i same = _mm_set1_epi32(-1);
            for (std::size_t j = 0; j < m; j += 2) {
                const __m128d delay = _mm_add_pd(b, _mm_loadu_pd(offset.data() + j));
                const __m128d in_window = _mm_and_pd(_mm_cmpge_pd(delay, one), _mm_cmplt_pd(delay, end));
                inside = _mm_and_pd(inside, in_window);
                // Out of the window (and so never used) the conversion takes 1.
                const __m128i whole = _mm_cvttpd_epi32(_mm_or_pd(_mm_and_pd(in_window, delay), _mm_andnot_pd(in_window, one)));
                same = _mm_and_si128(same, _mm_cmpeq_epi32(whole, first_whole));
                const __m128 fraction = _mm_cvtpd_ps(_mm_sub_pd(delay, _mm_cvtepi32_pd(whole)));
                _mm_storel_pi(reinterpret_cast<__m64*>(t.data() + j), fraction);
            }
            // The conversion fills the upper two lanes with 0.
            held = inside_0 && _mm_movemask_pd(inside) == 3 && (_mm_movemask_epi8(same) & 0xff) == 0xff;
        }
        if (held) {
            std::array<float, ROOM_CHUNK + 3> window;
            const float* taps = unwrapped(line, static_cast<std::uint64_t>(whole_0) + 2, m + 3, window.data());
            window_cubic<Wide>(taps, t.data(), false, out, m);
            return;
        }
    }
    Run ym1, y0, y1, y2;
    for (std::size_t j = 0; j < m; ++j) {
        const HistoryLine::CubicTap at = line.cubic_tap(base + offset[j]);
        t[j] = at.fraction;
        if (n > 3) {
            const std::size_t first = slot_ahead(line, at.index + 2, j);
            const auto at_slot = [&](std::size_t k) { return s[first + k < n ? first + k : first + k - n]; };
            y2[j] = at_slot(0);
            y1[j] = at_slot(1);
            y0[j] = at_slot(2);
            ym1[j] = at_slot(3);
        } else {
            ym1[j] = tap_ahead(line, at.index - 1, j);
            y0[j] = tap_ahead(line, at.index, j);
            y1[j] = tap_ahead(line, at.index + 1, j);
            y2[j] = tap_ahead(line, at.index + 2, j);
        }
    }
    using V = typename Lanes<ROOM_LANES<Wide>>::F;
    for (std::size_t j = 0; j < m; j += ROOM_LANES<Wide>) {
        V a, b, c, d, fraction, q;
        load_lanes(ym1.data() + j, a);
        load_lanes(y0.data() + j, b);
        load_lanes(y1.data() + j, c);
        load_lanes(y2.data() + j, d);
        load_lanes(t.data() + j, fraction);
        hermite_lanes(a, b, c, d, fraction, q);
        store_lanes(out.data() + j, q);
    }
}

// read_linear(input, delay) at `ahead` frames; inlined into the tank's per-frame reads.
[[gnu::always_inline]] inline float linear_ahead(const HistoryLine& line, float input, double delay, std::size_t ahead) noexcept {
    const std::size_t n = line.length();
    if (!(delay >= 0.0)) return input;
    const double hi = n > 2 ? static_cast<double>(n - 2) : 0.0;
    if (delay > hi) delay = hi;
    if (delay < 1.0) {
        const float s1 = tap_ahead(line, 1, ahead);
        return input + (s1 - input) * static_cast<float>(delay);
    }
    const HistoryLine::LinearTap at = line.linear_tap(delay);
    const float y0 = tap_ahead(line, at.index, ahead);
    const float y1 = tap_ahead(line, at.index + 1, ahead);
    return y0 + (y1 - y0) * at.fraction;
}

// read_linear(x[j], delay) then push(x[j]) for each frame of the chunk, at
// one delay: frame j reads the samples pushed `i` and `i + 1` frames before
// it, from the line before the chunk or from the chunk's own inputs. False
// (nothing done) for a delay the frame form does not interpolate.
template <bool Wide>
bool predelay_run(HistoryLine& line, double delay, const Run& x, Run& out, std::size_t n, std::size_t m) noexcept {
    const std::size_t length = line.length();
    if (!(delay >= 0.0) || length <= 2 || m + 1 > length) return false;
    const double hi = static_cast<double>(length - 2);
    if (delay > hi) delay = hi;
    // Below 1 the frame's own input stands for delay 0: the same form at i = 0.
    const HistoryLine::LinearTap at = line.linear_tap(delay);
    const std::size_t before = static_cast<std::size_t>(std::min<std::uint64_t>(at.index + 1, m + 1));
    std::array<float, ROOM_CHUNK + 1> window;
    std::array<float, ROOM_CHUNK + 1> scratch;
    // A delay of a chunk or more reads the line alone, in place where it
    // does not wrap; a shorter one continues into the chunk's input.
    const float* w = unwrapped(line, at.index + 1, before, scratch.data());
    if (before < m + 1) {
        std::copy_n(w, before, window.data());
        for (std::size_t e = before; e < m + 1; ++e) window[e] = x[e - at.index - 1];
        w = window.data();
    }
    linear_window<ROOM_LANES<Wide>>(w, at.fraction, out.data(), m);
    line.push_run(x.data(), n);
    return true;
}

// ---------------------------------------------------------------------------
// Chunks

// The positions of a chunk's frames. Every frame reads the same split reads
// (the size's target, and its current while a crossfade runs) under the
// same coefficients.
struct ChunkPositions {
    std::size_t count = 0;
    const RoomSizeReads* target = nullptr;
    const RoomSizeReads* current = nullptr;
    bool fading = false;  // some frame mixes two sizes
    std::array<CrossfadeRead, ROOM_CHUNK> predelay;
    Run size_weight;  // 1 past the chunk's end
};

// The frames a chunk at these split reads may hold: below the shortest
// positive delay any of its reads touches, so that none reads a push of the
// chunk. The modulated tank reads stay within the depth (and the cubic's
// reach) of their base.
std::size_t read_limit(const RoomState& s, const RoomSizeReads& a, const RoomSizeReads& b) noexcept {
    std::uint64_t least = ROOM_CHUNK;
    const auto cubic = [&](const HistoryLine::CubicTap& t) {
        least = std::min<std::uint64_t>(least, t.index > 1 ? t.index - 1 : 1);
    };
    const double reach = std::fabs(s.values[12]) * (s.sample_rate / 1000.0) + 3.0;
    for (const RoomSizeReads* r : {&a, &b}) {
        for (const auto& t : r->early) cubic(t);
        if (s.mode == 1) {
            for (const auto& t : r->cross) cubic(t);
            for (std::uint64_t frames : r->tank_frames) least = std::min<std::uint64_t>(least, frames > 1 ? frames : 1);
        }
        for (double base : r->tank) {
            const double d = base - reach;
            least = std::min<std::uint64_t>(least, d >= 1.0 ? static_cast<std::uint64_t>(std::min(d, 1e18)) : 1);
        }
    }
    return static_cast<std::size_t>(least);
}

// Steps up to `most` frames' positions, coefficient checks and split reads
// as process_room does, ending before a frame that would read other split
// reads or change a coefficient.
void step_chunk(RoomState& s, std::size_t most, ChunkPositions& c) noexcept {
    const double rate = s.sample_rate;
    const bool acoustic = s.mode == 1;
    AcousticRoomFields& ac = s.acoustic;
    const double predelay_target = predelay_frames(s.values[1], rate);
    const double size_step = SIZE_GLIDE / (ROOM_TANK_MS[7] * (rate / 1000.0));
    std::size_t limit = most;
    std::size_t j = 0;
    c.fading = false;
    for (; j < limit; ++j) {
        CrossfadeHead predelay_head = ac.predelay_head;
        CrossfadeHead size_head = ac.size_head;
        FramePositions at;
        double predelay, size;
        if (acoustic) {
            at.predelay = predelay_head.step(predelay_target);
            at.size = size_head.step(s.values[3]);
            predelay = crossfade_position(at.predelay);
            size = crossfade_position(at.size);
        } else {
            predelay = glide_toward(s.current_predelay, predelay_target, PREDELAY_GLIDE);
            size = glide_toward(s.current_size, s.values[3], size_step);
            at.predelay = {predelay, predelay, 1.0f};
            at.size = {size, size, 1.0f};
        }
        const bool fading = at.size.weight != 1.0f;
        if (j > 0) {
            if (std::bit_cast<std::uint64_t>(at.size.target) != c.target->size_bits) break;
            if (fading && std::bit_cast<std::uint64_t>(at.size.current) != c.current->size_bits) break;
            if (s.countdown == 0 && !coefficients_hold(s, coefficient_key(s, size))) break;
        }
        if (acoustic) {
            ac.predelay_head = predelay_head;
            ac.size_head = size_head;
        }
        s.current_predelay = predelay;
        s.current_size = size;
        if (s.countdown == 0) {
            derive_room_coefficients(s);
            s.countdown = s.period;
        }
        if (s.countdown > 0) --s.countdown;
        if (j == 0) {
            c.target = &size_reads_for(s, at.size.target, nullptr);
            c.current = fading ? &size_reads_for(s, at.size.current, c.target) : c.target;
            limit = std::min(limit, read_limit(s, *c.target, *c.current));
            const bool resting = at.predelay.weight == 1.0f && !fading &&
                                 (acoustic ? !predelay_head.crossfading() && !size_head.crossfading() &&
                                                predelay_head.target == predelay_target &&
                                                size_head.target == s.values[3]
                                          : predelay == predelay_target && size == s.values[3]);
            if (resting && coefficients_hold(s, coefficient_key(s, size))) {
                // Every later frame stands where this one does and checks
                // coefficients that hold: only the countdown moves.
                for (std::size_t k = 1; k < limit; ++k) {
                    if (s.countdown == 0) s.countdown = s.period;
                    if (s.countdown > 0) --s.countdown;
                    c.predelay[k] = at.predelay;
                    c.size_weight[k] = 1.0f;
                }
                c.predelay[0] = at.predelay;
                c.size_weight[0] = at.size.weight;
                j = limit;
                break;
            }
        } else {
            // The entry the frame form would have looked up last.
            s.size_reads_last = static_cast<std::uint8_t>((fading ? c.current : c.target) - s.size_reads.data());
        }
        c.fading = c.fading || fading;
        c.predelay[j] = at.predelay;
        c.size_weight[j] = at.size.weight;
    }
    c.count = j;
    for (; j < whole_groups(c.count); ++j) c.size_weight[j] = 1.0f;
}

// A read of both sizes of a chunk, mixed as crossfaded mixes them: the
// target read alone where the weight is 1.
template <class Read>
void size_faded(const ChunkPositions& c, std::size_t m, Run& out, Read read) noexcept {
    read(*c.target, out);
    if (!c.fading) return;
    Run current;
    read(*c.current, current);
    in_groups(m, [&](std::size_t j) {
        const float weight = c.size_weight[j];
        const float mixed = current[j] + (out[j] - current[j]) * weight;
        out[j] = select_float(weight == 1.0f, out[j], mixed);
    });
}

// room_chunk's stages. Each is inlined into it, so the chunk compiles as
// one function (and room_chunk_avx2 flattens it for AVX2 as before).

// Input low cut (the two sides' recurrences in one loop, so that their
// latencies overlap) and predelay of each side, per frame on the live lines.
template <bool Wide>
[[gnu::always_inline]] inline void low_cut_and_predelay(RoomState& s, const ChunkPositions& c, const Run (&in)[2], Run (&p)[2]) noexcept {
    const std::size_t n = c.count;
    const std::size_t m = whole_groups(n);
    Run x[2];
    if (const float coefficient = s.low_cut_coefficient; coefficient != 0.0f) {
        float state_l = s.low_cut_states[0], state_r = s.low_cut_states[1];
        for (std::size_t j = 0; j < n; ++j) {
            state_l = flush_subnormal(state_l + coefficient * (in[0][j] - state_l));
            state_r = flush_subnormal(state_r + coefficient * (in[1][j] - state_r));
            x[0][j] = in[0][j] - state_l;
            x[1][j] = in[1][j] - state_r;
        }
        for (std::size_t j = n; j < m; ++j) x[0][j] = x[1][j] = 0.0f;
        s.low_cut_states = {state_l, state_r};
    } else {
        x[0] = in[0];
        x[1] = in[1];
        s.low_cut_states.fill(0.0f);
    }
    bool predelay_held = true;
    for (std::size_t j = 0; j < n; ++j) {
        predelay_held = predelay_held && c.predelay[j].weight == 1.0f && c.predelay[j].target == c.predelay[0].target;
    }
    for (std::size_t side = 0; side < 2; ++side) {
        HistoryLine& predelay = s.predelay_lines[side];
        if (predelay_held && predelay_run<Wide>(predelay, c.predelay[0].target, x[side], p[side], n, m)) continue;
        for (std::size_t j = 0; j < n; ++j) {
            const float xj = x[side][j];
            p[side][j] = crossfaded(c.predelay[j], [&](double delay) { return predelay.read_linear(xj, delay); });
            predelay.push(xj);
        }
        for (std::size_t j = n; j < m; ++j) p[side][j] = 0.0f;
    }
}

// Early taps and cross reflections, all read before the early pushes.
template <bool Wide>
[[gnu::always_inline]] inline void early_reflections(RoomState& s, const ChunkPositions& c, const Run (&p)[2], Run (&early)[2],
                                  Run (&cross)[2]) noexcept {
    const std::size_t m = whole_groups(c.count);
    for (std::size_t side = 0; side < 2; ++side) {
        const HistoryLine& line = s.early_lines[side];
        early[side].fill(0.0f);
        for (std::size_t i = 0; i < 4; ++i) {
            Run read;
            size_faded(c, m, read,
                       [&](const RoomSizeReads& r, Run& out) { cubic_run<Wide>(line, r.early[side * 4 + i], out, m); });
            in_groups(m, [&](std::size_t j) { early[side][j] += EARLY_GAINS[i] * read[j]; });
        }
        if (s.mode == 1) {
            // The left hears the right line and the right the left.
            const HistoryLine& other = s.early_lines[1 - side];
            Run a, b;
            size_faded(c, m, a,
                       [&](const RoomSizeReads& r, Run& out) { cubic_run<Wide>(other, r.cross[side * 2], out, m); });
            size_faded(c, m, b,
                       [&](const RoomSizeReads& r, Run& out) { cubic_run<Wide>(other, r.cross[side * 2 + 1], out, m); });
            in_groups(m, [&](std::size_t j) { cross[side][j] = 0.24f * a[j] - 0.12f * b[j]; });
        }
    }
    for (std::size_t side = 0; side < 2; ++side) s.early_lines[side].push_run(p[side].data(), c.count);
}

// Diffusers, stage by stage, per frame on the live lines.
template <bool Wide>
[[gnu::always_inline]] inline void diffuse(RoomState& s, std::size_t n, const Run (&p)[2], Run (&diffused)[2]) noexcept {
    const std::size_t m = whole_groups(n);
    const float diffusion = static_cast<float>(s.values[4]);
    for (std::size_t side = 0; side < 2; ++side) {
        Run u = p[side];
        for (std::size_t k = 0; k < 3; ++k) {
            HistoryLine& line = s.diffuser_lines[side * 3 + k];
            const float g = DIFFUSER_GAINS[k] * diffusion;
            const HistoryLine::LinearTap tap = s.diffuser_taps[side * 3 + k];
            const double delay = s.diffuser_delays[side * 3 + k];
            if (s.diffuser_split && n <= tap.index && m + 1 <= line.length()) {
                // The chunk is shorter than the delay: its reads come before its pushes.
                std::array<float, ROOM_CHUNK + 1> window;
                const float* taps = unwrapped(line, tap.index + 1, m + 1, window.data());
                Run pushed;
                diffuser_run<ROOM_LANES<Wide>>(taps, tap.fraction, g, u.data(), pushed.data(), m);
                line.push_run(pushed.data(), n);
                continue;
            }
            for (std::size_t j = 0; j < n; ++j) {
                const float read = s.diffuser_split ? line.read_linear_at(tap) : line.read_linear(u[j], delay);
                const float w = flush_subnormal(u[j] + g * read);
                line.push(w);
                u[j] = read - g * w;
            }
        }
        in_groups(m, [&](std::size_t j) { diffused[side][j] = p[side][j] + diffusion * (u[j] - p[side][j]); });
    }
}

// The tank's two oscillators: sine and cosine of their phases as they were
// before each frame's advance.
struct TankWaves {
    WideRun sin1, cos1, sin2, cos2;
};

[[gnu::always_inline]] inline void tank_waves(RoomState& s, std::size_t n, TankWaves& w) noexcept {
    const std::size_t m = whole_groups(n);
    const double rate = s.sample_rate;
    const double rate_hz = s.values[11];
    WideRun phase1, phase2;
    for (std::size_t j = 0; j < n; ++j) {
        phase1[j] = s.lfo_phase_1;
        phase2[j] = s.lfo_phase_2;
        s.lfo_phase_1 += rate_hz / rate;
        if (s.lfo_phase_1 >= 1.0) s.lfo_phase_1 -= 1.0;
        s.lfo_phase_2 += 1.317 * rate_hz / rate;
        if (s.lfo_phase_2 >= 1.0) s.lfo_phase_2 -= 1.0;
    }
    for (std::size_t j = n; j < m; ++j) phase1[j] = phase2[j] = 0.0;
    in_groups(m, [&](std::size_t j) {
        const auto [a, b] = sincos_turns_approx(phase1[j]);
        w.sin1[j] = a;
        w.cos1[j] = b;
        const auto [d, e] = sincos_turns_approx(phase2[j]);
        w.sin2[j] = d;
        w.cos2[j] = e;
    });
}

// The tank's reads, all before its pushes: each line's modulated read into
// tail, and for the acoustic decay its whole-frame read, f[k] or, on the
// AVX2 path without a size crossfade, the line itself where the read does
// not wrap.
template <bool Wide>
[[gnu::always_inline]] inline void tank_reads(const RoomState& s, const ChunkPositions& c, const TankWaves& waves, Run (&tail)[8],
                           Run (&f)[8], const float* (&whole)[8]) noexcept {
    const std::size_t m = whole_groups(c.count);
    const bool acoustic = s.mode == 1;
    const double ms = s.sample_rate / 1000.0;
    const double depth = s.values[12];
    for (std::size_t k = 0; k < 8; ++k) {
        const HistoryLine& line = s.tank_lines[k];
        // Line k's offset: ±sin or ±cos of its oscillator, as in process_room.
        const WideRun& wave = (k & 1) == 0 ? (k < 4 ? waves.sin1 : waves.sin2) : (k < 4 ? waves.cos1 : waves.cos2);
        const bool negated = (k & 3) == 1 || (k & 3) == 2;
        WideRun offset;
        if (negated) {
            in_groups(m, [&](std::size_t j) { offset[j] = -wave[j] * depth * ms; });
        } else {
            in_groups(m, [&](std::size_t j) { offset[j] = wave[j] * depth * ms; });
        }
        if (!acoustic) {
            const double base = c.target->tank[k];
            for (std::size_t j = 0; j < m; ++j) tail[k][j] = linear_ahead(line, 0.0f, base + offset[j], j);
            continue;
        }
        Run& b = f[k];  // the whole-frame read, which the decay replaces
        if (Wide && !c.fading) {
            whole[k] = unwrapped(line, c.target->tank_frames[k], m, b.data());
        } else {
            size_faded(c, m, b, [&](const RoomSizeReads& r, Run& out) { tap_run(line, r.tank_frames[k], out, m); });
            whole[k] = b.data();
        }
        size_faded(c, m, tail[k],
                   [&](const RoomSizeReads& r, Run& out) { modulated_cubic_run<Wide>(line, r.tank[k], offset, out, m); });
        // A frame whose offset is 0 takes the whole-frame read.
        moved_or_whole<Wide>(offset.data(), tail[k].data(), whole[k], m);
    }
}

// Output before its filters: the tail's two sides from the eight reads, the
// early reflections with their cross reflections, the widths and the
// balance between them. A pass per step, so that each runs in lanes without
// branches.
[[gnu::always_inline]] inline void wet_mix(const RoomState& s, std::size_t m, const Run (&tail)[8], Run (&early)[2],
                                           const Run (&cross)[2], Run (&wet)[2]) noexcept {
    const AcousticRoomFields& ac = s.acoustic;
    const bool acoustic = s.mode == 1;
    Run tail_l, tail_r;
    tail_l.fill(0.0f);
    tail_r.fill(0.0f);
    for (std::size_t k = 0; k < 8; ++k) {
        in_groups(m, [&](std::size_t j) {
            tail_l[j] += tail[k][j];
            tail_r[j] += TANK_SIGNS[k] * tail[k][j];
        });
    }
    in_groups(m, [&](std::size_t j) {
        tail_l[j] *= INV_SQRT_8;
        tail_r[j] *= INV_SQRT_8;
    });
    if (acoustic) {
        in_groups(m, [&](std::size_t j) {
            early[0][j] = 0.89f * early[0][j] + cross[0][j];
            early[1][j] = 0.89f * early[1][j] + cross[1][j];
        });
    }
    if (acoustic && ac.reflection_width != 1.0f) {
        in_groups(m, [&](std::size_t j) { apply_width(early[0][j], early[1][j], ac.reflection_width); });
    }
    if (acoustic && s.values[10] != 1.0) {
        const float width = static_cast<float>(s.values[10]);
        in_groups(m, [&](std::size_t j) { apply_width(tail_l[j], tail_r[j], width); });
    }
    const float balance = static_cast<float>(s.values[5]);
    in_groups(m, [&](std::size_t j) {
        wet[0][j] = balance * tail_l[j] + (1.0f - balance) * early[0][j];
        wet[1][j] = balance * tail_r[j] + (1.0f - balance) * early[1][j];
    });
}

// The acoustic room's band decay of the eight lines on SSE: their
// recurrences side by side, four lines to a register and both registers in
// one loop, so that their latencies overlap; each group of four frames is
// transposed in and out, and `step` runs the output's recurrences beside it.
template <class Step>
[[gnu::always_inline]] inline void band_decay4(Run* f, std::size_t n, std::array<float, 8>& bass,
                                               std::array<float, 8>& treble, const std::array<float, 8>& low_gain,
                                               const std::array<float, 8>& mid_gain,
                                               const std::array<float, 8>& high_gain, float bass_coefficient,
                                               float treble_coefficient, Step& step) noexcept {
    const __m128 bc = _mm_set1_ps(bass_coefficient), tc = _mm_set1_ps(treble_coefficient);
    __m128 bass_state[2], treble_state[2], lg[2], mg[2], hg[2];
    for (std::size_t half = 0; half < 2; ++half) {
        bass_state[half] = _mm_loadu_ps(bass.data() + 4 * half);
        treble_state[half] = _mm_loadu_ps(treble.data() + 4 * half);
        lg[half] = _mm_loadu_ps(low_gain.data() + 4 * half);
        mg[half] = _mm_loadu_ps(mid_gain.data() + 4 * half);
        hg[half] = _mm_loadu_ps(high_gain.data() + 4 * half);
    }
    for (std::size_t j = 0; j < n; j += 4) {
        __m128 frame[2][4];
#pragma GCC unroll 2
        for (std::size_t half = 0; half < 2; ++half) {
            const Run* lines = f + 4 * half;
            for (std::size_t k = 0; k < 4; ++k) frame[half][k] = _mm_loadu_ps(lines[k].data() + j);
            _MM_TRANSPOSE4_PS(frame[half][0], frame[half][1], frame[half][2], frame[half][3]);
        }
        for (std::size_t q = 0; q < 4 && j + q < n; ++q) {
#pragma GCC unroll 2
            for (std::size_t half = 0; half < 2; ++half) {
                const __m128 b = frame[half][q];
                const __m128 v = _mm_mul_ps(bc, _mm_sub_ps(b, bass_state[half]));
                const __m128 low = _mm_add_ps(bass_state[half], v);
                bass_state[half] = flush4(_mm_add_ps(low, v));
                const __m128 w = _mm_mul_ps(tc, _mm_sub_ps(b, treble_state[half]));
                const __m128 low_mid = _mm_add_ps(treble_state[half], w);
                treble_state[half] = flush4(_mm_add_ps(low_mid, w));
                frame[half][q] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(low, lg[half]), _mm_mul_ps(low_mid, mg[half])),
                                            _mm_mul_ps(b, hg[half]));
            }
            step(j + q);
        }
#pragma GCC unroll 2
        for (std::size_t half = 0; half < 2; ++half) {
            Run* lines = f + 4 * half;
            _MM_TRANSPOSE4_PS(frame[half][0], frame[half][1], frame[half][2], frame[half][3]);
            for (std::size_t k = 0; k < 4; ++k) _mm_storeu_ps(lines[k].data() + j, frame[half][k]);
        }
    }
    for (std::size_t half = 0; half < 2; ++half) {
        _mm_storeu_ps(bass.data() + 4 * half, bass_state[half]);
        _mm_storeu_ps(treble.data() + 4 * half, treble_state[half]);
    }
}

// The tank's decay of each line into f, with the output's high cuts and
// the ducking envelope (the input level pushes the wet signal down; a NaN
// left side yields the right) in the same loop, so that the latencies of
// all their recurrences overlap.
template <bool Wide>
[[gnu::always_inline]] inline void decay_and_output_filters(RoomState& s, std::size_t n, const Run (&in)[2], const Run (&tail)[8],
                                         Run (&f)[8], const float* const (&whole)[8], Run (&wet)[2],
                                         Run& envelope) noexcept {
    const std::size_t m = whole_groups(n);
    const bool acoustic = s.mode == 1;
    AcousticRoomFields& ac = s.acoustic;
    Run duck_level;
#if defined(__x86_64__) || defined(__i386__)
    if (Wide && acoustic) duck_levels8(in[0].data(), in[1].data(), duck_level.data(), m);
#endif
    if (!Wide && acoustic) {
        for (std::size_t j = 0; j < n; ++j) {
            const float level = nan_max(std::fabs(in[0][j]), std::fabs(in[1][j]));
            duck_level[j] = level / (0.125f + level);
        }
    }
    float cut_l = s.high_cut_states[0], cut_r = s.high_cut_states[1];
    float env = ac.duck_envelope;
    const float cut = s.high_cut_coefficient;
    const auto output_step = [&](std::size_t j) {
        cut_l = flush_subnormal(cut_l + cut * (wet[0][j] - cut_l));
        cut_r = flush_subnormal(cut_r + cut * (wet[1][j] - cut_r));
        wet[0][j] = cut_l;
        wet[1][j] = cut_r;
        if (acoustic) {
            const float rate_env = duck_level[j] > env ? ac.duck_attack : ac.duck_release;
            env = flush_subnormal(env + rate_env * (duck_level[j] - env));
            envelope[j] = env;
        }
    };
    if (acoustic) {
        std::array<float, 8> bass{}, treble{}, low_gain{}, mid_gain{}, high_gain{};
        for (std::size_t k = 0; k < 8; ++k) {
            const RoomBandRecord& band = ac.bands[k];
            bass[k] = band.bass_state;
            treble[k] = band.treble_state;
            low_gain[k] = band.g_low - band.g_mid;
            mid_gain[k] = band.g_mid - band.g_high;
            high_gain[k] = band.g_high;
        }
#if defined(__x86_64__) || defined(__i386__)
        if constexpr (Wide) {
            band_decay8(whole, f, n, bass, treble, low_gain, mid_gain, high_gain, ac.bass_coefficient, ac.treble_coefficient,
                        output_step);
        }
#endif
        if constexpr (!Wide) {
            band_decay4(f, n, bass, treble, low_gain, mid_gain, high_gain, ac.bass_coefficient, ac.treble_coefficient,
                        output_step);
        }
        for (std::size_t k = 0; k < 8; ++k) {
            ac.bands[k].bass_state = bass[k];
            ac.bands[k].treble_state = treble[k];
        }
    } else {
        std::array<float, 8> state = s.crossover_states;
        const float cc = s.crossover_coefficient;
        for (std::size_t j = 0; j < n; ++j) {
            for (std::size_t k = 0; k < 8; ++k) {
                const float y = tail[k][j];
                state[k] = flush_subnormal_select(state[k] + cc * (y - state[k]));
                f[k][j] = s.decay_gains[k].high * y + s.decay_gains[k].difference * state[k];
            }
            output_step(j);
        }
        s.crossover_states = state;
    }
    s.high_cut_states = {cut_l, cut_r};
    if (acoustic) ac.duck_envelope = env;
    for (std::size_t k = 0; k < 8; ++k) {
        for (std::size_t j = n; j < m; ++j) f[k][j] = 0.0f;
    }
}

// The tank's feedback: an 8-point Walsh-Hadamard butterfly, normalised,
// over the decayed lines, with the diffused input, pushed into the lines.
template <bool Wide>
[[gnu::always_inline]] inline void tank_feedback(RoomState& s, std::size_t n, Run (&f)[8], const Run (&diffused)[2]) noexcept {
    const std::size_t m = whole_groups(n);
    hadamard<ROOM_LANES<Wide>>(f, m);
    Run mid_in, side_in;
    in_groups(m, [&](std::size_t j) {
        mid_in[j] = (diffused[0][j] + diffused[1][j]) * INV_SQRT_8 * TANK_INPUT_GAIN;
        side_in[j] = (diffused[0][j] - diffused[1][j]) * INV_SQRT_8 * TANK_INPUT_GAIN;
    });
    for (std::size_t k = 0; k < 8; ++k) {
        const Run& input = TANK_TAKES_MID[k] ? mid_in : side_in;
        Run pushed;
        in_groups(m, [&](std::size_t j) { pushed[j] = flush_subnormal_select(f[k][j] * INV_SQRT_8 + input[j]); });
        s.tank_lines[k].push_run(pushed.data(), n);
    }
}

// The ducking gain over the wet signal, then the mix into the chunk's frames.
[[gnu::always_inline]] inline void duck_and_mix(const RoomState& s, std::size_t n, Run (&in)[2], Run (&wet)[2],
                                                Run& envelope, float* left, float* right) noexcept {
    const std::size_t m = whole_groups(n);
    const bool acoustic = s.mode == 1;
    if (acoustic) {
        for (std::size_t j = n; j < m; ++j) envelope[j] = 0.0f;
        const float factor = s.acoustic.duck_factor;
        in_groups(m, [&](std::size_t j) {
            const float gain = 1.0f / (1.0f + envelope[j] * factor);
            wet[0][j] *= gain;
            wet[1][j] *= gain;
        });
    }
    if (s.values[0] == 0.0) return;
    const float mix = static_cast<float>(s.values[0]);
    if (!acoustic && s.values[10] != 1.0) {
        const float width = static_cast<float>(s.values[10]);
        in_groups(m, [&](std::size_t j) { apply_width(wet[0][j], wet[1][j], width); });
    }
    in_groups(m, [&](std::size_t j) {
        in[0][j] = in[0][j] * (1.0f - mix) + wet[0][j] * mix;
        in[1][j] = in[1][j] * (1.0f - mix) + wet[1][j] * mix;
    });
    for (std::size_t j = 0; j < n; ++j) {
        left[j] = in[0][j];
        right[j] = in[1][j];
    }
}

template <bool Wide>
void room_chunk(RoomState& s, float* left, float* right, const ChunkPositions& c) noexcept {
    const std::size_t n = c.count;
    const std::size_t m = whole_groups(n);
    Run in[2];
    for (std::size_t side = 0; side < 2; ++side) {
        const float* from = side == 0 ? left : right;
        for (std::size_t j = 0; j < m; ++j) in[side][j] = j < n ? from[j] : 0.0f;
    }
    Run p[2];
    low_cut_and_predelay<Wide>(s, c, in, p);
    Run early[2], cross[2];
    early_reflections<Wide>(s, c, p, early, cross);
    Run diffused[2];
    diffuse<Wide>(s, n, p, diffused);
    TankWaves waves;
    tank_waves(s, n, waves);
    Run tail[8], f[8];
    const float* whole[8];
    tank_reads<Wide>(s, c, waves, tail, f, whole);
    Run wet[2];
    wet_mix(s, m, tail, early, cross, wet);
    Run envelope;
    decay_and_output_filters<Wide>(s, n, in, tail, f, whole, wet, envelope);
    tank_feedback<Wide>(s, n, f, diffused);
    duck_and_mix(s, n, in, wet, envelope, left, right);
}

#if defined(__x86_64__) || defined(__i386__)
// room_chunk with everything it calls in this file compiled for AVX2: the
// grouped passes take 256-bit lanes, the same operations lane for lane.
[[gnu::target("avx2"), gnu::flatten]] void room_chunk_avx2(RoomState& s, float* left, float* right,
                                                           const ChunkPositions& c) noexcept {
    room_chunk<true>(s, left, right, c);
}
#endif

}  // namespace

bool use_wide_room_passes(RoomState& state, bool wide) noexcept {
    state.wide_passes = wide && cpu_has_avx2();
    return state.wide_passes == wide;
}

// Chunks of frames, each stage of the frame run across the chunk: the lines
// that the frame form reads and pushes within a frame are pushed after the
// chunk's reads where the chunk is shorter than their shortest read, and
// read and pushed frame by frame otherwise.
void process_room_block(RoomState& s, float* left, float* right, std::size_t frames) noexcept {
    for (std::size_t done = 0; done < frames;) {
        if (s.mode == 0 && !(s.current_size == s.values[3])) {
            // The size glides, and every frame splits its reads anew: chunks
            // would hold one frame each.
            std::tie(left[done], right[done]) = process_room(s, left[done], right[done]);
            ++done;
            continue;
        }
        ChunkPositions c;
        step_chunk(s, std::min(frames - done, ROOM_CHUNK), c);
#if defined(__x86_64__) || defined(__i386__)
        if (s.wide_passes) {
            room_chunk_avx2(s, left + done, right + done, c);
        } else {
            room_chunk<false>(s, left + done, right + done, c);
        }
#else
        room_chunk<false>(s, left + done, right + done, c);
#endif
        done += c.count;
    }
}

}  // namespace fx_core
