#include "fx_core/room.hpp"

#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>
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

double exact_one_pole_coefficient(double cutoff_hz, double sample_rate) noexcept {
    const double s = std::sin(PI * cutoff_hz / sample_rate);
    const double t = 2.0 * s * s;
    return std::sqrt((2.0 + t) * t) - t;
}

double glide_toward(double current, double target, double max_step) noexcept {
    const double diff = target - current;
    if (std::fabs(diff) <= max_step) return target;
    return diff > 0.0 ? current + max_step : current - max_step;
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

// Input low cut, predelay, early taps and diffuser of one side. Returns
// (early, diffused).
std::pair<float, float> process_side(RoomState& s, std::size_t side, float x, double ms) noexcept {
    if (s.low_cut_coefficient != 0.0f) {
        x -= one_pole(s.low_cut_states[side], x, s.low_cut_coefficient);
    } else {
        s.low_cut_states[side] = 0.0f;
    }

    HistoryLine& predelay = s.predelay_lines[side];
    const float p = predelay.read_linear(x, s.current_predelay);
    predelay.push(x);

    HistoryLine& early_line = s.early_lines[side];
    const auto& taps = side == 0 ? EARLY_TAPS_LEFT_MS : EARLY_TAPS_RIGHT_MS;
    float early = 0.0f;
    for (std::size_t i = 0; i < 4; ++i) {
        early += EARLY_GAINS[i] * early_line.read_cubic(taps[i] * s.current_size * ms);
    }
    early_line.push(p);

    const float diffusion = static_cast<float>(s.values[4]);
    float u = p;
    for (std::size_t j = 0; j < 3; ++j) {
        HistoryLine& line = s.diffuser_lines[side * 3 + j];
        const float g = DIFFUSER_GAINS[j] * diffusion;
        const float read = line.read_linear(u, s.diffuser_delays[side * 3 + j]);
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
    for (std::size_t k = 0; k < 6; ++k) s.diffuser_delays[k] = ROOM_DIFFUSER_MS[k] * rate / 1000.0;
    for (std::size_t k = 0; k < 8; ++k) s.tank_base_delays[k] = ROOM_TANK_MS[k] * rate / 1000.0;
    s.lfo_phase_1 = 0.0;
    s.lfo_phase_2 = 0.0;
    s.current_predelay = s.values[1] * rate / 1000.0;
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
    const std::array<double, 8> key = {s.values[2], s.current_size, s.values[6], s.values[7],
                                       s.values[8], s.values[9],    1.0,         0.0};
    bool unchanged = true;
    for (std::size_t k = 0; k < 8; ++k) unchanged = unchanged && key[k] == s.coefficient_cache[k];
    if (unchanged) return;
    s.coefficient_cache = key;

    const double rate = s.sample_rate;
    s.high_cut_coefficient = static_cast<float>(exact_one_pole_coefficient(s.values[9], rate));
    s.low_cut_coefficient = static_cast<float>(1.0 - std::exp(-2.0 * PI * s.values[8] / rate));
    s.crossover_coefficient = static_cast<float>(exact_one_pole_coefficient(s.values[7], rate));
    derive_two_band_decay(s);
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
    s.current_predelay = s.values[1] * s.sample_rate / 1000.0;
    s.current_size = s.values[3];
    s.countdown = 0;
}

std::pair<float, float> process_room(RoomState& s, float left, float right) noexcept {
    const double rate = s.sample_rate;
    const double ms = rate / 1000.0;

    s.current_predelay = glide_toward(s.current_predelay, s.values[1] * ms, PREDELAY_GLIDE);
    s.current_size = glide_toward(s.current_size, s.values[3], SIZE_GLIDE / (ROOM_TANK_MS[7] * ms));

    if (s.countdown == 0) {
        derive_room_coefficients(s);
        s.countdown = s.period;
    }
    // A period of 0 (rates below 2000 Hz, never planned) checks every frame.
    if (s.countdown > 0) --s.countdown;

    const auto [early_l, diffused_l] = process_side(s, 0, left, ms);
    const auto [early_r, diffused_r] = process_side(s, 1, right, ms);

    // Phases as they were before this frame's advance.
    const double rate_hz = s.values[11];
    const double s1 = std::sin(2.0 * PI * s.lfo_phase_1), c1 = std::cos(2.0 * PI * s.lfo_phase_1);
    const double s2 = std::sin(2.0 * PI * s.lfo_phase_2), c2 = std::cos(2.0 * PI * s.lfo_phase_2);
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
        const float y = s.tank_lines[k].read_linear(0.0f, s.current_size * s.tank_base_delays[k] + offsets[k]);
        const float x = one_pole(s.crossover_states[k], y, s.crossover_coefficient);
        f[k] = s.decay_gains[k].high * y + s.decay_gains[k].difference * x;
        sum_a += y;
        sum_w += TANK_SIGNS[k] * y;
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

    const float tail_l = sum_a * INV_SQRT_8;
    const float tail_r = sum_w * INV_SQRT_8;

    const float balance = static_cast<float>(s.values[5]);
    float wet_l = one_pole(s.high_cut_states[0], balance * tail_l + (1.0f - balance) * early_l, s.high_cut_coefficient);
    float wet_r = one_pole(s.high_cut_states[1], balance * tail_r + (1.0f - balance) * early_r, s.high_cut_coefficient);

    if (s.values[0] == 0.0) return {left, right};
    const float mix = static_cast<float>(s.values[0]);
    if (s.values[10] != 1.0) {
        const float width = static_cast<float>(s.values[10]);
        const float mid = (wet_l + wet_r) / 2.0f;
        const float side = (wet_l - wet_r) / 2.0f * width;
        wet_l = mid + side;
        wet_r = mid - side;
    }
    return {left * (1.0f - mix) + wet_l * mix, right * (1.0f - mix) + wet_r * mix};
}

}  // namespace fx_core
