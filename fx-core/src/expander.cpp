#include "fx_core/gate.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "fx_core/cpu_features.hpp"
#include "fx_core/fast_math.hpp"
#include "fx_core/numeric.hpp"

namespace fx_core {

namespace {

using namespace expander_param;

// 1 − exp(−1000 / (ms · fs)), exactly 1 for no time at all.
double time_coefficient(double ms, double sample_rate) {
    if (ms == 0.0) return 1.0;
    return 1.0 - std::exp(-1000.0 / (ms * sample_rate));
}

std::uint64_t hold_samples(double hold_ms, double sample_rate, std::size_t lookahead) {
    const auto held = saturating_cast<std::uint64_t>(round_half_away(hold_ms * 0.001 * sample_rate));
    const auto extra = static_cast<std::uint64_t>(lookahead);
    // Saturate rather than wrap to a short hold.
    return held > std::numeric_limits<std::uint64_t>::max() - extra ? std::numeric_limits<std::uint64_t>::max()
                                                                     : held + extra;
}

void copy_levels(ExpanderGainSettings& gain, ExpanderValues values) {
    gain.threshold_db = values[THRESHOLD];
    gain.hysteresis_db = values[HYSTERESIS];
    gain.ratio = values[RATIO];
    gain.knee_db = values[KNEE];
    gain.max_attenuation_db = values[MAX_ATTENUATION];
}

// The dB value only matters between the two levels: at or above x_open every
// computer opens with reference C = T − H and C − x ≤ −K/2, so d = 0; at or
// below x_limited the level is under C and T − K/2, and (R − 1)·(T − x)
// exceeds M, so the target is M (or held). A level of ±∞ then takes the same
// branches with the same results. The bounds keep 1e-6 dB inside the exact
// edges, far beyond the rounding of log10, pow and the comparisons' sums.
void update_level_bounds(Expander& node) {
    constexpr double MARGIN_DB = 1e-6;
    const ExpanderGainSettings& g = node.gain;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    node.open_level = nan;
    node.limited_level = nan;
    if (!std::isfinite(g.threshold_db) || !std::isfinite(g.hysteresis_db) || !std::isfinite(g.knee_db) ||
        !std::isfinite(g.ratio) || !std::isfinite(g.max_attenuation_db) || g.knee_db < 0.0) {
        return;
    }
    const double t = g.threshold_db;
    const double close = t - g.hysteresis_db;
    const double open_db = std::max(t, close + g.knee_db / 2.0) + MARGIN_DB;
    node.open_level = std::pow(10.0, open_db / 20.0);
    // A ratio this close to 1 would leave the product's margin below its rounding.
    if (g.ratio - 1.0 >= 1e-6) {
        const double limited_db =
            std::min({close, t - g.knee_db / 2.0, t - g.max_attenuation_db / (g.ratio - 1.0)}) - MARGIN_DB;
        node.limited_level = std::pow(10.0, limited_db / 20.0);
    }
}

void snap_stage(CutStage& stage) {
    stage.enable = stage.enable_target;
    if (std::isfinite(stage.coefficient_target)) stage.coefficient = stage.coefficient_target;
    stage.state_left = 0.0;
    stage.state_right = 0.0;
}

}  // namespace

namespace {

// The smoothing step is a function of the reduction and the goal alone, so
// once a step leaves the reduction's bits as they were, every further step
// toward the same goal would too. A block loop keeps this record over its
// frames and skips those steps, so that a settled computer waits on no chain
// of steps.
struct SmoothingSettle {
    bool settled = false;
    std::uint64_t goal = 0;
};

// The step's target for a level, before its smoothing.
[[gnu::always_inline]] inline void gain_target(ExpanderGainState& state, double level_db,
                                               const ExpanderGainSettings& settings) noexcept {
    const double threshold = settings.threshold_db;
    const double close = threshold - settings.hysteresis_db;
    const double x = level_db;

    bool holding = false;
    double reference = threshold;
    if (x >= threshold) {
        state.open = true;
        state.hold_counter = settings.hold_samples;
        reference = close;
    } else if (state.open && x >= close) {
        state.hold_counter = settings.hold_samples;
        reference = close;
    } else if (state.open) {
        const std::uint64_t remaining = std::min(state.hold_counter, settings.hold_samples);
        if (remaining > 0) {
            state.hold_counter = remaining - 1;
            holding = true;
        } else {
            state.open = false;
            reference = threshold;
        }
    } else {
        state.open = false;
        reference = threshold;
    }

    if (!holding) {
        const double knee = settings.knee_db;
        const double e = reference - x;
        double d;
        if (e <= -knee / 2.0) {
            d = 0.0;
        } else if (e >= knee / 2.0) {
            d = e;
        } else {
            const double k = e + knee / 2.0;
            d = k * k / (2.0 * knee);
        }
        state.target_reduction = nan_min(settings.max_attenuation_db, (settings.ratio - 1.0) * d);
    }
}

[[gnu::always_inline]] inline double gain_goal(const ExpanderGainState& state,
                                               const ExpanderGainSettings& settings) noexcept {
    return settings.ratio == 1.0 ? 0.0 : nan_min(settings.max_attenuation_db, state.target_reduction);
}

// The step's smoothing of the reduction toward its goal.
[[gnu::always_inline]] inline void smooth_toward(ExpanderGainState& state, double goal,
                                                 const ExpanderGainSettings& settings,
                                                 SmoothingSettle& settle) noexcept {
    const auto goal_bits = std::bit_cast<std::uint64_t>(goal);
    if (settle.settled && settle.goal == goal_bits) return;
    const double current = state.smoothed_reduction;
    const double coefficient = current <= goal ? settings.release_coefficient : settings.attack_coefficient;
    // Settling toward 0 dB would otherwise park the reduction on a subnormal.
    const double next = flush_subnormal(current + (goal - current) * coefficient);
    settle.settled = std::bit_cast<std::uint64_t>(next) == std::bit_cast<std::uint64_t>(current);
    settle.goal = goal_bits;
    state.smoothed_reduction = next;
}

// Inline so that the block loops keep the three computers' states in registers.
[[gnu::always_inline]] inline void gain_step(ExpanderGainState& state, double level_db,
                                             const ExpanderGainSettings& settings, SmoothingSettle& settle) noexcept {
    gain_target(state, level_db, settings);
    smooth_toward(state, gain_goal(state, settings), settings, settle);
}

// A level of +∞ (a frame above the open level) opens a computer alike from
// any state while the threshold is a number: such a frame's target and goal
// once for a block, so that it only smooths.
struct OpenStep {
    bool known = false;
    double target = 0.0;
    double goal = 0.0;
};

OpenStep open_step(const ExpanderGainSettings& settings) noexcept {
    constexpr double OPEN = std::numeric_limits<double>::infinity();
    if (!(OPEN >= settings.threshold_db)) return {};
    ExpanderGainState state;
    gain_target(state, OPEN, settings);
    return {true, state.target_reduction, gain_goal(state, settings)};
}

[[gnu::always_inline]] inline void gain_step(ExpanderGainState& state, double level_db,
                                             const ExpanderGainSettings& settings, const OpenStep& open,
                                             SmoothingSettle& settle) noexcept {
    if (open.known && level_db == std::numeric_limits<double>::infinity()) {
        state.open = true;
        state.hold_counter = settings.hold_samples;
        state.target_reduction = open.target;
        smooth_toward(state, open.goal, settings, settle);
    } else {
        gain_step(state, level_db, settings, settle);
    }
}

[[gnu::always_inline]] inline void gain_step(ExpanderGainState& state, double level_db,
                                             const ExpanderGainSettings& settings) noexcept {
    SmoothingSettle fresh;
    gain_step(state, level_db, settings, fresh);
}

}  // namespace

void expander_gain_step(ExpanderGainState& state, double level_db, const ExpanderGainSettings& settings) {
    gain_step(state, level_db, settings);
}

std::size_t lookahead_frames(std::uint8_t choice) {
    switch (choice) {
        case 1: return 96;
        case 2: return 240;
        case 3: return 480;
        default: return 0;
    }
}

LookaheadDelay::LookaheadDelay(std::uint8_t choice) : buffer(4 * lookahead_frames(choice), 0.0f), frames(lookahead_frames(choice)) {}

void LookaheadDelay::reset() {
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    write_index = 0;
}

Expander prepare_expander(float sample_rate, std::uint8_t lookahead_choice, ExpanderValues values) {
    const double rate = sample_rate;
    Expander node{
        .left = {},
        .right = {},
        .linked = {},
        .lookahead = LookaheadDelay(lookahead_choice),
        .sample_rate = rate,
        .sidechain = CutFilterPair(rate),
        .peak = {},
        .mean_square = {},
        .gain = {},
        .peak_decay_multiplier = std::exp(-1000.0 / (values[PEAK_DECAY] * rate)),
        .rms_coefficient = time_coefficient(values[RMS_TIME], rate),
        .listen = SmoothedValue(values[LISTEN], 4.0, rate),
        .parameters = {},
        .wide_passes = cpu_has_avx2(),
    };
    node.sidechain.set(values[LOW_CUT], values[HIGH_CUT], false);
    copy_levels(node.gain, values);
    update_level_bounds(node);
    node.gain.attack_coefficient = time_coefficient(values[ATTACK], rate);
    node.gain.release_coefficient = time_coefficient(values[RELEASE], rate);
    node.gain.hold_samples = hold_samples(values[HOLD], rate, node.lookahead.frames);
    std::copy(values.begin(), values.end(), node.parameters.begin());
    return node;
}

void reset_expander(Expander& node) {
    node.left = {};
    node.right = {};
    node.linked = {};
    node.peak = {};
    node.mean_square = {};
    snap_stage(node.sidechain.low_cut);
    snap_stage(node.sidechain.high_cut);
    node.lookahead.reset();
    node.listen.current = node.listen.target;
}

namespace {

// One detector step of a channel: the decaying peak and the mean square.
[[gnu::always_inline]] inline void detector_step(double& peak, double& ms, double s, double decay,
                                                 double rms_coefficient) noexcept {
    peak = nan_max(std::fabs(s), peak * decay);
    ms += (s * s - ms) * rms_coefficient;
    if (peak < 1e-12) peak = 0.0;
    if (ms < 1e-24) ms = 0.0;
}

// The blended detector level, floored at 1e-12.
[[gnu::always_inline]] inline double detector_level(double peak, double ms, double blend) noexcept {
    const double level = blend == 0.0 ? peak : peak + (std::sqrt(ms) - peak) * blend;
    return nan_max(level, 1e-12);
}

// 20·log10 of a floored level, or ±∞ beyond the levels where its value
// cannot matter.
[[gnu::always_inline]] inline double level_db(const Expander& node, double floored) noexcept {
    if (floored >= node.open_level) return std::numeric_limits<double>::infinity();
    if (floored <= node.limited_level) return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(floored);
}

// Detector level of channel c for its sidechain sample, in dB.
double detector_level_db(Expander& node, std::size_t c, double s) noexcept {
    detector_step(node.peak[c], node.mean_square[c], s, node.peak_decay_multiplier, node.rms_coefficient);
    return level_db(node, detector_level(node.peak[c], node.mean_square[c], node.parameters[PEAK_RMS_BLEND]));
}

// The exponent y = r·ln10/20 of a reduction's gain e^−y, held to 0…40
// (0…347 dB): reductions are never negative within the value ranges, and
// 347 dB is a gain of 1.4e-17.
[[gnu::always_inline]] inline double reduction_exponent(double r) noexcept {
    constexpr double LN10_OVER_20 = 0.11512925464970229;
    const double y = r * LN10_OVER_20;
    const double low_held = y > 0.0 ? y : 0.0;
    return low_held < 40.0 ? low_held : 40.0;
}

// 10^(−r/20) from reduction_exponent(r) by exp_reduced: within 2e-11 relative
// of std::pow(10.0, -r / 20.0) over 0…347 dB (exp_reduced's 1e-11 and one
// division), and exactly 1 at 0 dB. Apart from reduction_exponent, or GCC
// splits a loop of the two into branches around the division. The module's
// output keeps the bits of pow's (ModuleError test).
[[gnu::always_inline]] inline double reduction_gain(double exponent) noexcept { return 1.0 / exp_reduced(exponent); }

// The reduction of a channel whose own reduction is `own`.
[[gnu::always_inline]] inline double channel_reduction(double shared, double own, double unlink) noexcept {
    return shared + (own - shared) * unlink;
}

// One output sample from the delayed input x and sidechain side, for the
// channel's gain g.
[[gnu::always_inline]] inline float expander_output(double g, double mix, double listen, double x, double side) noexcept {
    const double y = x * (1.0 + (g - 1.0) * mix);
    return static_cast<float>(y + (side - y) * listen);
}

// The frame form of a channel's gain. Open is the common case, and its gain
// is exactly 1 either way.
double frame_gain(double shared, double own, double unlink) noexcept {
    const double r = channel_reduction(shared, own, unlink);
    return r == 0.0 ? 1.0 : reduction_gain(reduction_exponent(r));
}

}  // namespace

std::pair<float, float> process_expander(Expander& node, float left, float right) noexcept {
    const StereoFrame side = node.sidechain.process(StereoFrame{left, right});
    const std::array<double, 2> s{side.left, side.right};

    const std::array<double, 2> level_db{detector_level_db(node, 0, s[0]), detector_level_db(node, 1, s[1])};

    gain_step(node.left, level_db[0], node.gain);
    gain_step(node.right, level_db[1], node.gain);
    gain_step(node.linked, nan_max(level_db[0], level_db[1]), node.gain);

    const LookaheadDelay::Frame delayed = node.lookahead.process(
        {left, right, static_cast<float>(s[0]), static_cast<float>(s[1])});

    const double listen = node.listen.advance();
    if (listen == 1.0) return {delayed[2], delayed[3]};
    const double mix = node.parameters[DRY_WET];
    if (listen == 0.0 && mix == 0.0) return {delayed[0], delayed[1]};

    const double unlink = 1.0 - node.parameters[STEREO_LINK];
    const double shared = node.linked.smoothed_reduction;
    return {expander_output(frame_gain(shared, node.left.smoothed_reduction, unlink), mix, listen, delayed[0], delayed[2]),
            expander_output(frame_gain(shared, node.right.smoothed_reduction, unlink), mix, listen, delayed[1], delayed[3])};
}

namespace {

constexpr std::size_t CHUNK = 64;
using ChunkLanes = std::array<double, CHUNK>;

// A chunk's floored detector levels in dB, in place over its peaks, from its
// mean squares (both past n zeroed first, so that the loops run whole chunks
// and vectorise: the roots by sqrtpd, which gives std::sqrt's bits).
void chunk_levels_db(const Expander& node, ChunkLanes& peak, ChunkLanes& ms, std::size_t n) noexcept {
    const double blend = node.parameters[PEAK_RMS_BLEND];
    for (std::size_t i = n; i < CHUNK; ++i) peak[i] = ms[i] = 0.0;
    if (blend != 0.0) {
        square_roots(ms);
        for (std::size_t i = 0; i < CHUNK; ++i) peak[i] = peak[i] + (ms[i] - peak[i]) * blend;
    }
    // nan_max(level, 1e-12): a NaN level gives the floor.
    for (std::size_t i = 0; i < CHUNK; ++i) peak[i] = peak[i] > 1e-12 ? peak[i] : 1e-12;
    // Most chunks lie wholly beyond the two levels, where level_db is ±∞
    // without a log10: then by bit selects over the whole chunk, which
    // vectorise.
    bool beyond = true;
    for (std::size_t i = 0; i < CHUNK; ++i) beyond &= (peak[i] >= node.open_level) | (peak[i] <= node.limited_level);
    if (beyond) {
        constexpr auto PLUS = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::infinity());
        constexpr auto MINUS = std::bit_cast<std::uint64_t>(-std::numeric_limits<double>::infinity());
        for (std::size_t i = 0; i < CHUNK; ++i) {
            const std::uint64_t open = 0u - static_cast<std::uint64_t>(peak[i] >= node.open_level);
            peak[i] = std::bit_cast<double>((PLUS & open) | (MINUS & ~open));
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) peak[i] = level_db(node, peak[i]);
    }
}

// A channel's gains over a whole chunk, in place over its own reductions
// (the lanes past n, zeroed by the caller, unused).
void chunk_gains(ChunkLanes& own, const ChunkLanes& shared, double unlink) noexcept {
    for (std::size_t i = 0; i < CHUNK; ++i) own[i] = reduction_exponent(channel_reduction(shared[i], own[i], unlink));
    for (std::size_t i = 0; i < CHUNK; ++i) own[i] = reduction_gain(own[i]);
}

// Whether every reduction of a chunk is 0 dB, so that its gain is exactly 1
// (the lanes past n, zeroed by the caller, count as open).
bool chunk_open(const ChunkLanes& reduction) noexcept {
    bool open = true;
    for (std::size_t i = 0; i < CHUNK; ++i) open &= reduction[i] == 0.0;
    return open;
}

// One output sample of the delayed frame's channel c for its gain g.
[[gnu::always_inline]] inline float output_sample(double g, double mix, double listen, const LookaheadDelay::Frame& delayed,
                                                  std::size_t c) noexcept {
    if (listen == 1.0) return delayed[2 + c];
    if (listen == 0.0 && mix == 0.0) return delayed[c];
    return expander_output(g, mix, listen, delayed[c], delayed[2 + c]);
}

}  // namespace

void process_expander_block(Expander& node, float* left, float* right, std::size_t frames) noexcept {
    // Each stage runs over a chunk as its own loop: the sidechain filters,
    // each channel's detector, the three gain computers together, then the
    // delay and output. The same operations per frame in the same order.
    for (std::size_t at = 0; at < frames; at += CHUNK) {
        const std::size_t n = std::min(CHUNK, frames - at);
        float* l = left + at;
        float* r = right + at;
        ChunkLanes side_left, side_right, db_left, db_right, shared;
        for (std::size_t i = 0; i < n; ++i) {
            side_left[i] = l[i];
            side_right[i] = r[i];
        }
        // Each stage depends only on its own state and the frame before it.
        cut_stage_block<false>(node.sidechain.low_cut, true, side_left.data(), side_right.data(), n);
        cut_stage_block<false>(node.sidechain.high_cut, false, side_left.data(), side_right.data(), n);
        // Both channels' detectors step in one loop, so that their two
        // latency chains overlap.
        ChunkLanes ms_left, ms_right;
        double peak_left = node.peak[0], peak_right = node.peak[1];
        double mean_left = node.mean_square[0], mean_right = node.mean_square[1];
        for (std::size_t i = 0; i < n; ++i) {
            detector_step(peak_left, mean_left, side_left[i], node.peak_decay_multiplier, node.rms_coefficient);
            detector_step(peak_right, mean_right, side_right[i], node.peak_decay_multiplier, node.rms_coefficient);
            db_left[i] = peak_left;
            db_right[i] = peak_right;
            ms_left[i] = mean_left;
            ms_right[i] = mean_right;
        }
        node.peak = {peak_left, peak_right};
        node.mean_square = {mean_left, mean_right};
        chunk_levels_db(node, db_left, ms_left, n);
        chunk_levels_db(node, db_right, ms_right, n);

        // The reductions overwrite the levels they were computed from, and
        // the channels' gains their reductions.
        ExpanderGainState gl = node.left, gr = node.right, gk = node.linked;
        SmoothingSettle sl, sr, sk;
        for (std::size_t i = 0; i < n; ++i) {
            gain_step(gl, db_left[i], node.gain, sl);
            gain_step(gr, db_right[i], node.gain, sr);
            gain_step(gk, nan_max(db_left[i], db_right[i]), node.gain, sk);
            db_left[i] = gl.smoothed_reduction;
            db_right[i] = gr.smoothed_reduction;
            shared[i] = gk.smoothed_reduction;
        }
        node.left = gl;
        node.right = gr;
        node.linked = gk;

        const double mix = node.parameters[DRY_WET];
        const double unlink = 1.0 - node.parameters[STEREO_LINK];
        // A chunk with every computer open has gain 1 throughout.
        for (std::size_t i = n; i < CHUNK; ++i) db_left[i] = db_right[i] = shared[i] = 0.0;
        if (chunk_open(db_left) && chunk_open(db_right) && chunk_open(shared)) {
            std::fill(db_left.begin(), db_left.end(), 1.0);
            std::fill(db_right.begin(), db_right.end(), 1.0);
        } else {
            chunk_gains(db_left, shared, unlink);
            chunk_gains(db_right, shared, unlink);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const LookaheadDelay::Frame delayed = node.lookahead.process(
                {l[i], r[i], static_cast<float>(side_left[i]), static_cast<float>(side_right[i])});
            const double listen = node.listen.advance();
            l[i] = output_sample(db_left[i], mix, listen, delayed, 0);
            r[i] = output_sample(db_right[i], mix, listen, delayed, 1);
        }
    }
}

float process_expander_mono(Expander& node, float x) noexcept {
    // The right sidechain is run too: its state then stays the left one's.
    const double s = node.sidechain.process(StereoFrame{x, x}).left;
    // On equal channels the right and linked computers would take the
    // left's level and state, so they are left for the mirror step.
    gain_step(node.left, detector_level_db(node, 0, s), node.gain);

    const auto side = static_cast<float>(s);
    const LookaheadDelay::Frame delayed = node.lookahead.process({x, x, side, side});

    const double listen = node.listen.advance();
    if (listen == 1.0) return delayed[2];
    const double mix = node.parameters[DRY_WET];
    if (listen == 0.0 && mix == 0.0) return delayed[0];

    const double unlink = 1.0 - node.parameters[STEREO_LINK];
    const double shared = node.left.smoothed_reduction;
    return expander_output(frame_gain(shared, shared, unlink), mix, listen, delayed[0], delayed[2]);
}

namespace {

// process_expander_block's stages for the left channel alone.
[[gnu::always_inline]] inline void expander_mono_block(Expander& node, std::span<float> samples) noexcept {
    for (std::size_t at = 0; at < samples.size(); at += CHUNK) {
        const std::size_t n = std::min(CHUNK, samples.size() - at);
        float* x = samples.data() + at;
        ChunkLanes side, db, ms, dry;
        for (std::size_t i = 0; i < n; ++i) side[i] = dry[i] = x[i];
        CutStage& low = node.sidechain.low_cut;
        CutStage& high = node.sidechain.high_cut;
        const CutStageRun low_run = cut_stage_run(low), high_run = cut_stage_run(high);
        double peak = node.peak[0], mean = node.mean_square[0];
        if (low_run != CutStageRun::Gliding && high_run != CutStageRun::Gliding) {
            // Neither stage glides: the stages and the detector step in one
            // loop, so that their latency chains overlap.
            if (low_run == CutStageRun::FadedOut) clear_cut_stage(low);
            if (high_run == CutStageRun::FadedOut) clear_cut_stage(high);
            const bool low_on = low_run == CutStageRun::Settled, high_on = high_run == CutStageRun::Settled;
            const double low_g = low.coefficient, low_e = low.enable, high_g = high.coefficient, high_e = high.enable;
            double low_state = low.state_left, high_state = high.state_left;
            for (std::size_t i = 0; i < n; ++i) {
                double v = side[i];
                if (low_on) v = CutFilterPair::tick(v, low_state, low_g, low_e, true);
                if (high_on) v = CutFilterPair::tick(v, high_state, high_g, high_e, false);
                side[i] = v;
                detector_step(peak, mean, v, node.peak_decay_multiplier, node.rms_coefficient);
                db[i] = peak;
                ms[i] = mean;
            }
            // The right channel would have run on the same samples.
            if (low_on) low.state_left = low.state_right = low_state;
            if (high_on) high.state_left = high.state_right = high_state;
        } else {
            for (CutStage* stage : {&low, &high}) {
                cut_stage_block<true>(*stage, stage == &low, side.data(), side.data(), n);
                stage->state_right = stage->state_left;
            }
            for (std::size_t i = 0; i < n; ++i) {
                detector_step(peak, mean, side[i], node.peak_decay_multiplier, node.rms_coefficient);
                db[i] = peak;
                ms[i] = mean;
            }
        }
        node.peak[0] = peak;
        node.mean_square[0] = mean;
        chunk_levels_db(node, db, ms, n);

        ExpanderGainState g = node.left;
        SmoothingSettle settle;
        const OpenStep open = open_step(node.gain);
        for (std::size_t i = 0; i < n; ++i) {
            gain_step(g, db[i], node.gain, open, settle);
            db[i] = g.smoothed_reduction;
        }
        node.left = g;

        const double mix = node.parameters[DRY_WET];
        const double unlink = 1.0 - node.parameters[STEREO_LINK];
        for (std::size_t i = n; i < CHUNK; ++i) db[i] = 0.0;
        if (chunk_open(db)) {
            std::fill(db.begin(), db.end(), 1.0);
        } else {
            // The linked computer's reduction would equal the left's.
            ms = db;
            chunk_gains(db, ms, unlink);
        }
        if (node.lookahead.frames == 0 && node.listen.settled()) {
            // Without delay or glide each output depends on its own frame alone.
            // The blend then runs over whole chunks (the lanes past n unused)
            // so that it vectorises.
            const double listen = node.listen.current;
            if (listen == 1.0) {
                for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(side[i]);
            } else if (!(listen == 0.0 && mix == 0.0)) {
                for (std::size_t i = n; i < CHUNK; ++i) side[i] = dry[i] = 0.0;
                std::array<float, CHUNK> out;
                for (std::size_t i = 0; i < CHUNK; ++i)
                    out[i] = expander_output(db[i], mix, listen, dry[i], static_cast<float>(side[i]));
                std::copy_n(out.begin(), n, x);
            }
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                const auto s = static_cast<float>(side[i]);
                const LookaheadDelay::Frame delayed = node.lookahead.process({x[i], x[i], s, s});
                x[i] = output_sample(db[i], mix, node.listen.advance(), delayed, 0);
            }
        }
    }
}

void expander_mono_block_baseline(Expander& node, std::span<float> samples) noexcept {
    expander_mono_block(node, samples);
}

#if defined(__x86_64__) || defined(__i386__)
// The block with everything it calls in this file compiled for AVX2, where
// the chunk loops take wider lanes and vector compares: the same operations.
[[gnu::target("avx2"), gnu::flatten]] void expander_mono_block_avx2(Expander& node, std::span<float> samples) noexcept {
    expander_mono_block(node, samples);
}
#endif

}  // namespace

void process_expander_mono_block(Expander& node, std::span<float> samples) noexcept {
#if defined(__x86_64__) || defined(__i386__)
    if (node.wide_passes) {
        expander_mono_block_avx2(node, samples);
        return;
    }
#endif
    expander_mono_block_baseline(node, samples);
}

void mirror_expander_channels(Expander& node) noexcept {
    node.right = node.left;
    node.linked = node.left;
    node.peak[1] = node.peak[0];
    node.mean_square[1] = node.mean_square[0];
}

void update_expander(Expander& node, ExpanderValues values) {
    if (std::equal(values.begin(), values.end(), node.parameters.begin())) return;

    const auto changed = [&](std::size_t i) { return !(values[i] == node.parameters[i]); };
    const double rate = node.sample_rate;

    if (changed(LOW_CUT) || changed(HIGH_CUT)) node.sidechain.set(values[LOW_CUT], values[HIGH_CUT], true);
    if (changed(ATTACK)) node.gain.attack_coefficient = time_coefficient(values[ATTACK], rate);
    if (changed(RELEASE)) node.gain.release_coefficient = time_coefficient(values[RELEASE], rate);
    if (changed(HOLD)) node.gain.hold_samples = hold_samples(values[HOLD], rate, node.lookahead.frames);
    if (changed(PEAK_DECAY)) node.peak_decay_multiplier = std::exp(-1000.0 / (values[PEAK_DECAY] * rate));
    if (changed(RMS_TIME)) node.rms_coefficient = time_coefficient(values[RMS_TIME], rate);
    copy_levels(node.gain, values);
    update_level_bounds(node);
    if (std::isfinite(values[LISTEN])) node.listen.target = values[LISTEN];
    std::copy(values.begin(), values.end(), node.parameters.begin());
}

}  // namespace fx_core
