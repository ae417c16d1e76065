/*
 * Simulates a two-rotor speaker heard by two microphones: a crossover splits each channel, and the
 * bands pass through drum and horn delay lines whose delay and level follow the turning rotors.
 * process_rotary first advances both rotors, which log their angles in histories, then runs each
 * channel against those shared histories. update_rotary turns the value array into targets and
 * coefficients; prepare_rotary calls it before reset_rotary because the reset copies the rotor
 * speeds from the targets.
 */
#include "fx_core/rotary.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include "fx_core/flanger.hpp"
#include "fx_core/numeric.hpp"

namespace fx_core {

std::expected<RotaryStorage, HistoryLayoutError> rotary_storage(double sample_rate) {
    constexpr double MS = 7.4927;
    auto layout = HistoryLayout<4>::create({MS, MS, MS, MS}, sample_rate);
    if (!layout) return std::unexpected(layout.error());
    return RotaryStorage{*layout, sample_rate};
}

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;

// 90 % of a speed change in the given time.
double speed_coefficient(double ms, double fs) { return 1.0 - std::exp(-1000.0 * std::numbers::ln10 / (ms * fs)); }

void clear_crossover(Crossover& c) {
    c.stage1.ic1 = c.stage1.ic2 = 0.0;
    c.stage2.ic1 = c.stage2.ic2 = 0.0;
}

void advance_rotor(Rotor& r, double fs) {
    // The exponential approach only creeps closer, so the last 1e-8 is closed by a snap.
    if (std::fabs(r.target - r.speed) < 1e-8) {
        r.speed = r.target;
    } else {
        r.speed = r.speed + (r.target - r.speed) * (r.target > r.speed ? r.acceleration : r.deceleration);
    }
    // The angle uses the phase before this step, so the first frame after a reset is at phase 0.
    // One subtraction wraps it as long as speed stays below fs.
    const double phi = r.phase;
    double next = phi + r.speed / fs;
    if (next >= 1.0) next -= 1.0;
    r.phase = next;
    const double a = (phi + r.phase_offset) * r.direction;
    // The line's push stores a subnormal as 0.
    r.cosine.push(static_cast<float>(std::cos(a)));
    r.sine.push(static_cast<float>(std::sin(a)));
}

}  // namespace

RotaryState prepare_rotary(const RotaryStorage& storage, const RotaryValues& values) {
    const auto& lines = storage.layout.lines;
    const float fs = static_cast<float>(storage.sample_rate);
    RotaryState s{
        RotaryChannel{HistoryLine(lines[0].frames), HistoryLine(lines[1].frames), Crossover(fs)},
        RotaryChannel{HistoryLine(lines[2].frames), HistoryLine(lines[3].frames), Crossover(fs)},
        Rotor{HistoryLine(lines[0].frames), HistoryLine(lines[1].frames), 0.0, 0.0, 0.0, 1.0, 1.0, 0.14, 0.62, -TWO_PI,
              0.25},
        Rotor{HistoryLine(lines[2].frames), HistoryLine(lines[3].frames), 0.0, 0.0, 0.0, 1.0, 1.0, 0.17, 0.24, TWO_PI,
              0.0},
        Microphone{},
        Microphone{},
        RotaryValues{},
        fs,
    };
    // NaN compares unequal to everything, so each != test in update_rotary succeeds and every
    // coefficient is computed once.
    s.values.fill(std::numeric_limits<double>::quiet_NaN());
    update_rotary(s, values);
    reset_rotary(s);
    return s;
}

void update_rotary(RotaryState& s, const RotaryValues& v) {
    const RotaryValues& old = s.values;
    const double fs = s.sample_rate;
    const auto mode = saturating_cast<std::uint8_t>(v[0]);
    if (mode == 1) {
        s.horn.target = v[5];
        s.drum.target = v[9];
    } else if (mode == 2) {
        s.horn.target = 0.0;
        s.drum.target = 0.0;
    } else {
        s.horn.target = v[4];
        s.drum.target = v[8];
    }
    if (v[10] != old[10] || v[11] != old[11]) {
        s.drum.acceleration = speed_coefficient(v[10], fs);
        s.drum.deceleration = speed_coefficient(v[11], fs);
    }
    if (v[6] != old[6] || v[7] != old[7]) {
        s.horn.acceleration = speed_coefficient(v[6], fs);
        s.horn.deceleration = speed_coefficient(v[7], fs);
    }
    if (v[12] != old[12]) {
        s.left.crossover.set(v[12]);
        s.right.crossover.set(v[12]);
    }
    if (v[14] != old[14]) {
        // Each microphone sits half the angle off the axis: 90 degrees gives theta = pi/4 and
        // positions near (0.707, -0.707) and (0.707, 0.707).
        const double theta = v[14] * std::numbers::pi / 180.0 * 0.5;
        s.left_mic = {std::cos(theta), -std::sin(theta)};
        s.right_mic = {std::cos(theta), std::sin(theta)};
    }
    if (v[16] != old[16]) s.high_cut_coefficient = static_cast<float>(one_pole_cutoff_coefficient(v[16], fs));
    if (v[17] != old[17]) s.trim = static_cast<float>(std::pow(10.0, v[17] / 20.0));
    // Must come last: old refers to s.values, so storing earlier would hide the changes from the
    // tests above.
    s.values = v;
}

void reset_rotary(RotaryState& s) {
    for (RotaryChannel* c : {&s.left, &s.right}) {
        c->drum.clear();
        c->horn.clear();
        clear_crossover(c->crossover);
        c->high_cut = 0.0f;
    }
    for (Rotor* r : {&s.drum, &s.horn}) {
        r->cosine.clear();
        r->sine.clear();
        r->phase = 0.0;
        r->speed = r->target;  // no spin-up after a reset
    }
}

// Finds where the rotor was when the sound now arriving left it. Travel time and position depend
// on each other, so the loop starts from the centre distance a and refines the guess twice; k
// converts distance to frames.
RotorPath rotor_path(const Rotor& rotor, Microphone mic, double a, double k) {
    const double h = rotor.radius;
    double tau = a * k;
    double q = 0.0, r = 0.0;
    for (int i = 0; i < 3; ++i) {
        // Delay 1 holds the angle pushed in this frame.
        const double c = rotor.cosine.read_linear(0.0f, tau + 1.0);
        const double s = rotor.sine.read_linear(0.0f, tau + 1.0);
        q = c * mic.x + s * mic.y;
        q = q < -1.0 ? -1.0 : (q > 1.0 ? 1.0 : q);
        // Law of cosines: a = 1, h = 0.2 and q = 1 give r = 0.8.
        r = std::sqrt(h * h + a * a - 2.0 * a * h * q);
        if (i < 2) tau = r * k;
    }
    // With a > h, u is 1 when the rotor faces the microphone and 0 when it faces away, so the gain
    // runs from 1 down to directivity_floor.
    const double u = ((a * q - h) / r + 1.0) / 2.0;
    return {r * k, (1.0 - rotor.directivity_floor) * u * u + rotor.directivity_floor};
}

namespace {

float rotary_channel(RotaryState& s, RotaryChannel& ch, Microphone mic, float input, double nominal, double k,
                     double drum_gain, double horn_gain) {
    const RotaryValues& v = s.values;
    const double distance = v[13], doppler = v[2], directivity = v[15];
    const auto [low, high] = ch.crossover.split(input);

    // Audio lines are read before the push, so delay n means n frames before the current input.
    // The angle histories are pushed first, hence the extra 1 in rotor_path.
    const RotorPath pd = rotor_path(s.drum, mic, distance, k);
    const float yd = ch.drum.read_cubic(nominal + (pd.frames - nominal) * doppler);
    ch.drum.push(static_cast<float>(low));
    const RotorPath ph = rotor_path(s.horn, mic, distance, k);
    const float yh = ch.horn.read_cubic(nominal + (ph.frames - nominal) * doppler);
    ch.horn.push(static_cast<float>(high));

    // nominal / frames is the distance ratio: a path 0.8 times the nominal one gives a level of
    // 1.25.
    const double sum = yd * ((pd.gain - 1.0) * directivity + 1.0) * (drum_gain * nominal / pd.frames) +
                       yh * ((ph.gain - 1.0) * directivity + 1.0) * (horn_gain * nominal / ph.frames);
    ch.high_cut = flush_subnormal(ch.high_cut + (static_cast<float>(sum) - ch.high_cut) * s.high_cut_coefficient);
    return ch.high_cut * s.trim;
}

}  // namespace

std::pair<float, float> process_rotary(RotaryState& s, float left, float right) noexcept {
    const double fs = s.sample_rate;
    advance_rotor(s.drum, fs);
    advance_rotor(s.horn, fs);

    const RotaryValues& v = s.values;
    const double k = fs / SPEED_OF_SOUND;
    const double nominal = v[13] * k;
    const double b = v[1];
    // Balance only attenuates: b = 0.25 gives drum 0.75 and horn 1, b = -0.25 the reverse.
    const double drum_gain = 1.0 - nan_max(b, 0.0);
    const double horn_gain = 1.0 + nan_min(b, 0.0);

    const float wl = rotary_channel(s, s.left, s.left_mic, left, nominal, k, drum_gain, horn_gain);
    const float wr = rotary_channel(s, s.right, s.right_mic, right, nominal, k, drum_gain, horn_gain);

    const float m = static_cast<float>(v[3]);
    // Tested only now so that rotors, lines and filters keep running at mix 0.
    if (m == 0.0f) return {left, right};
    return {left * (1.0f - m) + wl * m, right * (1.0f - m) + wr * m};
}

}  // namespace fx_core
