#pragma once
// Filter toolbox of the DSP library: cookbook biquad design, the graph's EQ
// band, the TPT state-variable filter and its crossovers, the smoothed cut
// filter pair, the one-pole smoother and the windowed-sinc table of the
// true-peak limiter. Plain data and pure functions; nothing allocates after
// construction and nothing fails: bad input falls back to a documented default
// or to the identity filter.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "fx_core/numeric.hpp"
#include "fx_core/parameters.hpp"

namespace fx_core {

// Normalised by a0: y = b0·x + b1·x1 + b2·x2 − a1·y1 − a2·y2.
struct BiquadCoefficients {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    friend constexpr bool operator==(const BiquadCoefficients&, const BiquadCoefficients&) = default;
};

inline constexpr BiquadCoefficients BIQUAD_IDENTITY{1.0, 0.0, 0.0, 0.0, 0.0};

struct BiquadCoefficientsF32 {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    friend constexpr bool operator==(const BiquadCoefficientsF32&, const BiquadCoefficientsF32&) = default;
};

// 0 peaking, 1 low shelf, 2 high shelf, 3 low-pass, 4 high-pass; any other
// value designs a peaking filter.
enum class FilterShape : std::uint8_t { Peaking = 0, LowShelf = 1, HighShelf = 2, LowPass = 3, HighPass = 4 };

struct EqBandSpec {
    double frequency_hz = 1000.0;
    double gain_db = 0.0;
    double q = 0.707;
    FilterShape shape = FilterShape::Peaking;
    friend constexpr bool operator==(const EqBandSpec&, const EqBandSpec&) = default;
};

BiquadCoefficients design_peaking(double frequency_hz, double gain_db, double sample_rate, double q);
BiquadCoefficients design_low_shelf(double frequency_hz, double gain_db, double sample_rate, double q);
BiquadCoefficients design_high_shelf(double frequency_hz, double gain_db, double sample_rate, double q);
BiquadCoefficients design_low_pass(double frequency_hz, double sample_rate, double q);
BiquadCoefficients design_high_pass(double frequency_hz, double sample_rate, double q);
BiquadCoefficients design_biquad(const EqBandSpec& spec, double sample_rate);

// f32 forms: widen, design in f64, narrow the five results.
BiquadCoefficientsF32 biquad_f32_peaking(float frequency_hz, float gain_db, float sample_rate, float q);
BiquadCoefficientsF32 biquad_f32_low_shelf(float frequency_hz, float gain_db, float sample_rate, float q);
BiquadCoefficientsF32 biquad_f32_high_shelf(float frequency_hz, float gain_db, float sample_rate, float q);

// The graph's EQ band node: one biquad per channel, direct form I.
struct EqBand {
    // left x1, x2, y1, y2, then right x1, x2, y1, y2
    std::array<double, 8> state{};
    double sample_rate = 48000.0;
    BiquadCoefficients coefficients{};
    EqBandSpec spec{};  // last applied, clamped

    EqBand(float sample_rate, const EqBandSpec& spec);
    // Redesigns only when the clamped spec differs; keeps the state.
    void update(const EqBandSpec& spec);
    std::pair<double, double> process(double left, double right) noexcept;
};

// The EQ band's parameters. 172800 Hz is 0.45 × 384000, the highest cutoff
// allowed at the highest sample rate.
inline constexpr ParameterDescriptor EQ_BAND_DESCRIPTORS[] = {
    {"Frequency", "Hz", 20.0, 172800.0, 1000.0, 5.0, 2, false},
    {"Gain", "dB", -24.0, 24.0, 0.0, 5.0, 3, false},
    {"Q", "Q", 0.1, 24.0, 0.707, 5.0, 4, false},
};
// Low-pass and high-pass have no gain: the graph passes 0 for it.
inline constexpr ParameterDescriptor EQ_BAND_PASS_DESCRIPTORS[] = {
    EQ_BAND_DESCRIPTORS[0],
    EQ_BAND_DESCRIPTORS[2],
};

// The rows a band of this shape exposes.
DescriptorTable eq_band_descriptors(FilterShape shape);

// Topology-preserving-transform state-variable filter.
struct StateVariableFilter {
    double sample_rate = 48000.0;
    double cutoff = 1000.0;
    double k = 1.0;  // damping, 1/Q
    double g = 0.0;
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    double ic1 = 0.0, ic2 = 0.0;
    // The bell's last gain (dB, NaN until the first) and its amplitude, so a
    // gain that did not move costs no power.
    double bell_gain_db = std::numeric_limits<double>::quiet_NaN();
    double bell_amplitude = 1.0;

    struct Output {
        double band;
        double low;
    };

    explicit StateVariableFilter(float sample_rate);
    void set(double cutoff_hz, double q);
    // set() in two halves, for an owner that sweeps the cutoff every frame
    // and takes the tan itself: the damping set() gives a Q, and the
    // coefficients of a cutoff already held to set()'s range (20 Hz up to
    // 0.45·rate) with its gain g = tan(π·cutoff/rate).
    static double damping_for(double q);
    void set_swept(double held_cutoff, double damping, double gain) {
        cutoff = held_cutoff;
        k = damping;
        g = gain;
        a1 = coefficient_a1(g, k);
        a2 = g * a1;
        a3 = g * a2;
    }
// Of a double gain, or of four lanes of them.
    template <class T>
    [[gnu::always_inline]] static T coefficient_a1(T gain, double damping) {
        return 1.0 / (1.0 + gain * (gain + damping));
    }
    // Bell (peaking) configuration; returns the band-pass mix factor A² − 1.
    double set_bell(double cutoff_hz, double q, double gain_db);

    // Per-frame bell designs of a run at one cutoff and Q.
    static constexpr std::size_t BELL_RUN = 64;
    struct BellRun {
        std::array<double, BELL_RUN> k, a1, a2, a3, mix;
    };
    // set_bell for each of the first n gains in turn (1 ≤ n ≤ BELL_RUN), each
    // frame's damping, coefficients and mix into `out`; the filter ends as
    // the last call would leave it. Every lane is designed, so the gains
    // past n must be set too (to anything); their entries mean nothing.
    // `wide` designs in AVX2 lanes, for a caller that has found them on the
    // processor: the same bits.
    void set_bell_run(double cutoff_hz, double q, const std::array<double, BELL_RUN>& gain_db, std::size_t n,
                      BellRun& out, bool wide = false);
    // One sample: (band-pass, low-pass).
    Output tick(double x) { return tick_with(x, a1, a2, a3); }
    // One sample with coefficients given for this sample alone.
    Output tick_with(double x, double c1, double c2, double c3) {
        const double d = x - ic2;
        const double bp = d * c2 + c1 * ic1;
        const double lp = d * c3 + (c2 * ic1 + ic2);
        ic1 = 2.0 * bp - ic1;
        ic2 = 2.0 * lp - ic2;
        return {bp, lp};
    }
    // Derived outputs of one tick, from its input x and its (band, low) pair.
    double high(double x, const Output& o) const { return x - k * o.band - o.low; }
    double allpass(double x, const Output& o) const { return high(x, o) + o.low - k * o.band; }
    double bell(double x, const Output& o, double bell_mix) const { return x + bell_mix * k * o.band; }
    // Subnormal integrator states set to exactly 0, behind one branch the
    // frames run past: GCC would otherwise pair the two states' flushes into
    // masks that lie in both recurrences.
    void flush_denormals() {
        constexpr double MIN = std::numeric_limits<double>::min();
        if (!(std::fabs(ic1) >= MIN) || !(std::fabs(ic2) >= MIN)) [[unlikely]] {
            ic1 = flush_subnormal(ic1);
            ic2 = flush_subnormal(ic2);
        }
    }
};

// Magnitude in dB, at one frequency, of the bell set_bell would configure.
double bell_response_db(float sample_rate, double cutoff_hz, double q, double gain_db, double frequency_hz);

inline constexpr double BUTTERWORTH_Q = 0.7071067811865476;

// Two-band Linkwitz-Riley split: low + high is an allpass of the input.
struct Crossover {
    StateVariableFilter stage1;
    StateVariableFilter stage2;

    explicit Crossover(float sample_rate);
    // Both stages at one frequency with Q √0.5.
    void set(double frequency_hz);
    std::pair<double, double> split(double x);
};

// The splits are inline: owners run them per sample on their audio loops.
inline std::pair<double, double> Crossover::split(double x) {
    const StateVariableFilter::Output o1 = stage1.tick(x);
    const StateVariableFilter::Output o2 = stage2.tick(o1.low);
    const double low = o2.low;
    // Stage 1's allpass minus the low band, so low + high is an allpass of x.
    const double high = stage1.allpass(x, o1) - low;
    stage1.flush_denormals();
    stage2.flush_denormals();
    return {low, high};
}

struct ThreeBand {
    double low, mid, high;
};

struct ThreeBandSplit {
    Crossover a;  // low/mid
    Crossover b;  // mid/high
    StateVariableFilter c;  // allpass on the low band, at the mid/high frequency

    ThreeBandSplit(float sample_rate, double low_split_hz, double high_split_hz);
    void set(double low_split_hz, double high_split_hz);
    ThreeBand split(double x);
};

inline ThreeBand ThreeBandSplit::split(double x) {
    const auto [l1, h1] = a.split(x);
    const auto [mid, high] = b.split(h1);
    // The low band takes the mid/high allpass too, so all three stay in phase.
    const StateVariableFilter::Output oc = c.tick(l1);
    const double low = c.allpass(l1, oc);
    c.flush_denormals();
    return {low, mid, high};
}

// Clamps a pair of band-split frequencies: (low, high).
std::pair<double, double> crossover_frequencies(float sample_rate, double low_split_hz, double high_split_hz);

// One smoothed one-pole stage of the cut pair. Coefficient G = t/(1 + t) with
// t = tan(π·cutoff/fs).
struct CutStage {
    double state_left = 0.0, state_right = 0.0;
    double coefficient = 0.0, coefficient_target = 0.0, coefficient_rate = 1.0;
    double enable = 0.0, enable_target = 0.0, enable_rate = 1.0;
};

struct StereoFrame {
    double left = 0.0;
    double right = 0.0;
};

struct CutFilterPair {
    CutStage low_cut;
    CutStage high_cut;
    double sample_rate = 48000.0;

    explicit CutFilterPair(double sample_rate);
    // A cutoff ≤ 0 or non-finite switches that stage off; smooth = false snaps
    // and clears (the owner's reset).
    void set(double low_cut_hz, double high_cut_hz, bool smooth);
    // Runs one stage: owners run low_cut with high_pass = true, then high_cut
    // on that result with high_pass = false.
    static StereoFrame process(CutStage& stage, StereoFrame frame, bool high_pass) noexcept;
    // One channel of one stage at coefficient G and enable e: what process
    // does per channel once the stage's glides have stepped.
    static double tick(double x, double& state, double G, double e, bool high_pass) noexcept {
        const double v = (x - state) * G;
        const double lp = state + v;
        state = flush_below(lp + v, 1e-24);
        const double y = high_pass ? x - lp : lp;
        return e == 1.0 ? y : (y - x) * e + x;
    }
    // Both stages in the owners' order.
    StereoFrame process(StereoFrame frame) noexcept {
        return process(high_cut, process(low_cut, frame, true), false);
    }
};

// Inline: owners run it per frame and per stage on their audio loops.
inline StereoFrame CutFilterPair::process(CutStage& stage, StereoFrame frame, bool high_pass) noexcept {
    stage.enable = one_pole_step(stage.enable, stage.enable_target, stage.enable_rate);
    if (stage.enable_target == 0.0 && stage.enable <= 1e-10) {
        // Faded out: clear and bypass exactly.
        stage.state_left = 0.0;
        stage.state_right = 0.0;
        stage.enable = 0.0;
        stage.enable_target = 0.0;
        return frame;
    }
    stage.coefficient = one_pole_step(stage.coefficient, stage.coefficient_target, stage.coefficient_rate);
    const double G = stage.coefficient;
    const double e = stage.enable;
    frame.left = tick(frame.left, stage.state_left, G, e, high_pass);
    frame.right = tick(frame.right, stage.state_right, G, e, high_pass);
    return frame;
}

// The next one-pole step returns current bit for bit. The step is a pure
// function of the three values, so every later step does too until target or
// rate change: over a block the glide is a constant.
inline bool glide_settled(double current, double target, double rate) noexcept {
    return bits_equal(one_pole_step(current, target, rate), current);
}

// What a stage does over the frames to come while its targets hold: faded
// out (the first frame clears it and passes, and so does every later one),
// settled (its coefficient and enable are constants), or gliding.
enum class CutStageRun : std::uint8_t { FadedOut, Settled, Gliding };

inline CutStageRun cut_stage_run(const CutStage& stage) noexcept {
    const double next_enable = one_pole_step(stage.enable, stage.enable_target, stage.enable_rate);
    if (stage.enable_target == 0.0 && next_enable <= 1e-10) return CutStageRun::FadedOut;
    if (bits_equal(next_enable, stage.enable) &&
        glide_settled(stage.coefficient, stage.coefficient_target, stage.coefficient_rate)) {
        return CutStageRun::Settled;
    }
    return CutStageRun::Gliding;
}

// A faded-out stage as its next frame leaves it.
inline void clear_cut_stage(CutStage& stage) noexcept {
    stage.state_left = 0.0;
    stage.state_right = 0.0;
    stage.enable = 0.0;
    stage.enable_target = 0.0;
}

// One cut stage over a block, in place, as CutFilterPair::process would run
// it frame by frame; once its glides have settled, with the coefficient and
// enable as constants. Mono runs the left channel only (the right state is
// not kept).
template <bool Mono>
inline void cut_stage_block(CutStage& stage, bool high_pass, double* key_left, double* key_right, std::size_t n) noexcept {
    const CutStageRun run = cut_stage_run(stage);
    if (run == CutStageRun::FadedOut) {
        clear_cut_stage(stage);
        return;
    }
    if (run == CutStageRun::Settled) {
        const double G = stage.coefficient;
        const double e = stage.enable;
        double state_left = stage.state_left;
        double state_right = stage.state_right;
        for (std::size_t i = 0; i < n; ++i) {
            key_left[i] = CutFilterPair::tick(key_left[i], state_left, G, e, high_pass);
            if (!Mono) key_right[i] = CutFilterPair::tick(key_right[i], state_right, G, e, high_pass);
        }
        stage.state_left = state_left;
        stage.state_right = state_right;
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const StereoFrame k = CutFilterPair::process(stage, StereoFrame{key_left[i], Mono ? key_left[i] : key_right[i]}, high_pass);
        key_left[i] = k.left;
        if (!Mono) key_right[i] = k.right;
    }
}

struct SmoothedValue {
    double current = 0.0;
    double target = 0.0;
    double coefficient = 1.0;

    SmoothedValue() = default;
    SmoothedValue(double initial, double time_ms, double sample_rate);
    // One sample of glide toward target.
    double advance() {
        current = one_pole_step(current, target, coefficient);
        return current;
    }
    bool settled() const noexcept { return glide_settled(current, target, coefficient); }
};

// One-pole low-pass coefficient c = √((2 + t)·t) − t, t = 2·sin²(π·f/fs),
// which puts the −3 dB point exactly on f.
double one_pole_cutoff_coefficient(double frequency_hz, double sample_rate);

// 129 taps × 8 phases, tap-major: element tap·8 + phase.
inline constexpr std::size_t SINC_TAPS = 129;
inline constexpr std::size_t SINC_PHASES = 8;
// Built once per process on first use, read-only afterwards.
std::span<const float, SINC_TAPS * SINC_PHASES> sinc_phase_table();

}  // namespace fx_core
