#include "fx_core/room.hpp"

#include "fx_core/fast_math.hpp"
#include "fx_core/filters.hpp"

#include <bit>
#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>
#include <utility>

#include "fx_core/numeric.hpp"

namespace fx_core {

namespace {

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
      sample_rate(layouts.sample_rate) {}

RoomState prepare_room(const RoomLayouts& layouts, std::span<const double> values) {
    assert(values.size() == 13 && "room descriptor shape");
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
    const std::array<double, 8> key = {s.values[2],
                                       s.current_size,
                                       s.values[6],
                                       s.values[7],
                                       s.values[8],
                                       s.values[9],
                                       acoustic ? s.acoustic.bass_ratio : 1.0,
                                       acoustic ? s.acoustic.bass_crossover : 0.0};
    bool unchanged = true;
    for (std::size_t k = 0; k < 8; ++k) unchanged = unchanged && key[k] == s.coefficient_cache[k];
    if (unchanged) return;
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

std::pair<float, float> process_room(RoomState& s, float left, float right) noexcept {
    const double rate = s.sample_rate;
    const double ms = rate / 1000.0;
    const bool acoustic = s.mode == 1;
    AcousticRoomFields& ac = s.acoustic;

    FramePositions at;
    if (acoustic) {
        at.predelay = ac.predelay_head.step(predelay_frames(s.values[1], rate));
        at.size = ac.size_head.step(s.values[3]);
        s.current_predelay = crossfade_position(at.predelay);
        s.current_size = crossfade_position(at.size);
    } else {
        s.current_predelay = glide_toward(s.current_predelay, predelay_frames(s.values[1], rate), PREDELAY_GLIDE);
        s.current_size = glide_toward(s.current_size, s.values[3], SIZE_GLIDE / (ROOM_TANK_MS[7] * ms));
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

    // Cross reflections read the opposite early line before this frame's pushes.
    float cross_l = 0.0f, cross_r = 0.0f;
    if (acoustic) {
        auto cross = [&](const HistoryLine& line, std::size_t first) {
            const float a = crossfaded(size, [&](const RoomSizeReads& r) { return line.read_cubic_at(r.cross[first]); });
            const float b = crossfaded(size, [&](const RoomSizeReads& r) { return line.read_cubic_at(r.cross[first + 1]); });
            return 0.24f * a - 0.12f * b;
        };
        cross_l = cross(s.early_lines[1], 0);
        cross_r = cross(s.early_lines[0], 2);
    }

    auto [early_l, diffused_l] = process_side(s, 0, left, at, size);
    auto [early_r, diffused_r] = process_side(s, 1, right, at, size);

    // Phases as they were before this frame's advance.
    const double rate_hz = s.values[11];
    // Within 1e-15 of the exact pair: with at most 2 ms of depth (768 frames
    // at 384 kHz) the tank read positions move by under 1e-12 frames.
    const auto [s1, c1] = sincos_turns_approx(s.lfo_phase_1);
    const auto [s2, c2] = sincos_turns_approx(s.lfo_phase_2);
    s.lfo_phase_1 += rate_hz / rate;
    if (s.lfo_phase_1 >= 1.0) s.lfo_phase_1 -= 1.0;
    s.lfo_phase_2 += 1.317 * rate_hz / rate;
    if (s.lfo_phase_2 >= 1.0) s.lfo_phase_2 -= 1.0;
    const double depth = s.values[12];
    const std::array<double, 8> offsets = {s1 * depth * ms,  -c1 * depth * ms, -s1 * depth * ms, c1 * depth * ms,
                                           s2 * depth * ms,  -c2 * depth * ms, -s2 * depth * ms, c2 * depth * ms};

    std::array<float, 8> f{};
    float sum_a = 0.0f, sum_w = 0.0f;
    for (std::size_t k = 0; k < 8; ++k) {
        HistoryLine& line = s.tank_lines[k];
        float tail_read = 0.0f;
        if (acoustic) {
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

    float tail_l = sum_a * INV_SQRT_8;
    float tail_r = sum_w * INV_SQRT_8;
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

void process_room_block(RoomState& s, float* left, float* right, std::size_t frames) noexcept {
    for (std::size_t i = 0; i < frames; ++i) std::tie(left[i], right[i]) = process_room(s, left[i], right[i]);
}

}  // namespace fx_core
