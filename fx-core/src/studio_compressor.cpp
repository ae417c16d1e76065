#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <tuple>
#include <utility>

#include "fx_core/compressor.hpp"
#include "fx_core/cpu_features.hpp"
#include "fx_core/numeric.hpp"

namespace fx_core {
namespace {

double rms_window_coefficient(double window_ms, double fs) { return 1.0 - std::exp(-1000.0 / (window_ms * fs)); }

void snap(SmoothedValue& v) { v.current = v.target; }

void snap_and_clear(CutStage& stage) {
    stage.enable = stage.enable_target;
    if (std::isfinite(stage.coefficient_target)) stage.coefficient = stage.coefficient_target;
    stage.state_left = 0.0;
    stage.state_right = 0.0;
}

bool same_detector(const DetectorSettings& a, const DetectorSettings& b) {
    return a.low_cut_hz == b.low_cut_hz && a.high_cut_hz == b.high_cut_hz && a.rms_window_ms == b.rms_window_ms &&
           a.peak_rms_blend == b.peak_rms_blend && a.reduction_limit_db == b.reduction_limit_db &&
           a.gain_hold_ms == b.gain_hold_ms && a.program_release == b.program_release &&
           a.stereo_link == b.stereo_link;
}

double finite_sample(float x) { return std::isfinite(x) ? static_cast<double>(x) : 0.0; }

// Peak level blended toward the RMS level; exactly the peak when b is 0.
float detector_level(double key, double& mean_square, double c, double b) {
    mean_square = mean_square_step(key, mean_square, c);
    const double peak = std::fabs(key);
    if (b == 0.0) return static_cast<float>(peak);
    return static_cast<float>(peak + b * (std::sqrt(mean_square) - peak));
}

// The block passes over every lane, a fixed count that vectorises, each a
// function of its own: inlined into the block loop GCC does not vectorise
// them. Each runs in four, eight or sixteen lanes (SSE, AVX2, AVX-512): the
// same operations lane for lane, without fused multiply-adds, so the same
// bits.

// Levels to dB in place.
struct LevelsToDb {
    [[gnu::always_inline]] static void run(CompressorBlock::Lane& lane) noexcept {
        for (float& level : lane) level = CompressorStage::level_db(level);
    }
};

// The detector keys, as floats too (what they stay unless a filter changes
// them), the finite test as a mask.
struct KeysOf {
    [[gnu::always_inline]] static void run(const CompressorBlock::Lane& input, CompressorBlock::Lane& floats,
                                           std::array<double, COMPRESSOR_BLOCK>& key) noexcept {
        // The lanes are distinct arrays, which the inlined references no longer say.
#pragma GCC ivdep
        for (std::size_t i = 0; i < COMPRESSOR_BLOCK; ++i) {
            floats[i] = select_float(std::isfinite(input[i]), input[i], 0.0f);
            key[i] = static_cast<double>(floats[i]);
        }
    }
};

// Both channels to their mid, in place.
struct ToMid {
    [[gnu::always_inline]] static void run(CompressorBlock::Lane& left, CompressorBlock::Lane& right) noexcept {
        // The lanes are distinct arrays, which the inlined references no longer say.
#pragma GCC ivdep
        for (std::size_t i = 0; i < COMPRESSOR_BLOCK; ++i) {
            const float mid = (left[i] + right[i]) * 0.5f;
            left[i] = mid;
            right[i] = mid;
        }
    }
};

// Peak levels from the keys as floats: rounding to float is symmetric, so
// |float(k)| is float(|k|).
struct PeakLevels {
    [[gnu::always_inline]] static void run(const CompressorBlock::Lane& key, CompressorBlock::Lane& level) noexcept {
        // The lanes are distinct arrays, which the inlined references no longer say.
#pragma GCC ivdep
        for (std::size_t i = 0; i < COMPRESSOR_BLOCK; ++i) level[i] = std::fabs(key[i]);
    }
};

// Reductions in dB to linear gains with the makeup, in place. With
// level_db_approx, the compressor module's output stays within 2.4e-7 of the
// library calls', at least 135 dB above the difference (ModuleError test).
struct Gains {
    [[gnu::always_inline]] static void run(CompressorBlock::Lane& lane, const float& makeup) noexcept {
        const float m = makeup;
        for (float& reduction : lane) reduction = gain_of_reduction_approx(reduction) * m;
    }
};

template <class Pass>
struct PassBuilds {
    template <class... A>
    [[gnu::noinline]] static void sse(A&... a) noexcept {
        Pass::run(a...);
    }
#if defined(__x86_64__) || defined(__i386__)
    template <class... A>
    [[gnu::target("avx2"), gnu::noinline]] static void avx2(A&... a) noexcept {
        Pass::run(a...);
    }
    template <class... A>
    [[gnu::target("avx512f"), gnu::noinline]] static void avx512(A&... a) noexcept {
        Pass::run(a...);
    }
#else
    template <class... A>
    static void avx2(A&... a) noexcept {
        Pass::run(a...);
    }
    template <class... A>
    static void avx512(A&... a) noexcept {
        Pass::run(a...);
    }
#endif
};

void floats_of(const std::array<double, COMPRESSOR_BLOCK>& key, CompressorBlock::Lane& lane) noexcept {
    for (std::size_t i = 0; i < COMPRESSOR_BLOCK; ++i) lane[i] = static_cast<float>(key[i]);
}

using LaneWidth = StudioCompressor::LaneWidth;

// A pass in the lane width in use.
template <class Pass, class... A>
void run_pass(LaneWidth width, A&... a) noexcept {
    switch (width) {
        case LaneWidth::Avx512: PassBuilds<Pass>::avx512(a...); return;
        case LaneWidth::Avx2: PassBuilds<Pass>::avx2(a...); return;
        case LaneWidth::Sse: break;
    }
    PassBuilds<Pass>::sse(a...);
}

}  // namespace

StudioCompressor::StudioCompressor(float rate, const CompressorSettings& settings)
    : sidechain(clamp_sample_rate(static_cast<double>(rate))),
      sample_rate(clamp_sample_rate(static_cast<double>(rate))),
      rms_coefficient(rms_window_coefficient(12.0, sample_rate), 12.0, sample_rate),
      blend(0.0, 12.0, sample_rate),
      stages{CompressorStage(static_cast<float>(sample_rate), settings),
             CompressorStage(static_cast<float>(sample_rate), settings),
             CompressorStage(static_cast<float>(sample_rate), settings)},
      stereo_link(1.0, 16.0, sample_rate),
      listen(0.0, 8.0, sample_rate),
      channel_mode(1.0, 12.0, sample_rate),
      lanes_(LaneWidth::Sse) {
    for (const LaneWidth width : {LaneWidth::Avx2, LaneWidth::Avx512}) use_lanes(width);
}

bool StudioCompressor::use_lanes(LaneWidth width) noexcept {
    if (!cpu_runs_float_lanes(static_cast<unsigned>(width))) return false;
    lanes_ = width;
    // The stages' curve has an AVX2 form, which serves the wider lanes too.
    for (CompressorStage& stage : stages) stage.wide_lanes = width != LaneWidth::Sse;
    return true;
}

void StudioCompressor::set_settings(const CompressorSettings& settings) {
    if (settings == stages[0].settings) return;
    for (CompressorStage& stage : stages) stage.set_settings(settings);
}

void StudioCompressor::set_detector(const DetectorSettings& d) {
    const std::uint8_t flag = d.listen ? 1 : 0;
    if (detector_listen != 2 && flag == detector_listen && same_detector(d, detector)) return;
    detector = d;
    detector_listen = flag;

    sidechain.set(d.low_cut_hz, d.high_cut_hz, primed);

    const double window = std::isfinite(d.rms_window_ms) ? std::clamp(static_cast<double>(d.rms_window_ms), 1.0, 80.0) : 12.0;
    const double c = rms_window_coefficient(window, sample_rate);
    if (std::isfinite(c)) rms_coefficient.target = c;
    if (std::isfinite(d.peak_rms_blend)) blend.target = std::clamp(static_cast<double>(d.peak_rms_blend), 0.0, 1.0);
    if (std::isfinite(d.stereo_link)) stereo_link.target = std::clamp(static_cast<double>(d.stereo_link), 0.0, 1.0);
    listen.target = d.listen ? 1.0 : 0.0;

    if (!primed) {
        snap(rms_coefficient);
        snap(blend);
        snap(stereo_link);
        snap(listen);
    }
    for (CompressorStage& stage : stages) stage.set_limits(d.reduction_limit_db, d.gain_hold_ms, d.program_release);
}

void StudioCompressor::set_channel_mode(double target) {
    channel_mode.target = target;
    if (!primed) snap(channel_mode);
}

void StudioCompressor::reset() {
    primed = false;
    right_mirrors_left_ = true;
    for (CompressorStage& stage : stages) stage.clear_state();
    rms_state_left = 0.0;
    rms_state_right = 0.0;
    snap_and_clear(sidechain.low_cut);
    snap_and_clear(sidechain.high_cut);
    gain_meter_db = 0.0f;
    snap(rms_coefficient);
    snap(blend);
    snap(stereo_link);
    snap(listen);
    snap(channel_mode);
}

// Both channels alike, so a right state that mirrors the left still does.
void StudioCompressor::flush_denormals() noexcept {
    rms_state_left = flush_subnormal(rms_state_left);
    rms_state_right = flush_subnormal(rms_state_right);
    for (CompressorStage& stage : stages) {
        stage.gain = flush_subnormal(stage.gain);
        stage.program_level = flush_subnormal(stage.program_level);
    }
}

bool StudioCompressor::right_state_equals_left() const noexcept {
    const CompressorStage& l = stages[1];
    const CompressorStage& r = stages[2];
    return bits_equal(rms_state_left, rms_state_right) &&
           bits_equal(sidechain.low_cut.state_left, sidechain.low_cut.state_right) &&
           bits_equal(sidechain.high_cut.state_left, sidechain.high_cut.state_right) && bits_equal(l.gain, r.gain) &&
           bits_equal(l.program_level, r.program_level) && l.hold_counter == r.hold_counter;
}

void StudioCompressor::mirror_left_state() noexcept {
    rms_state_right = rms_state_left;
    sidechain.low_cut.state_right = sidechain.low_cut.state_left;
    sidechain.high_cut.state_right = sidechain.high_cut.state_left;
    stages[2].gain = stages[1].gain;
    stages[2].program_level = stages[1].program_level;
    stages[2].hold_counter = stages[1].hold_counter;
}

CompressorOutput StudioCompressor::process(float left, float right) noexcept {
    if (right_mirrors_left_) {
        mirror_left_state();
        right_mirrors_left_ = false;
    }
    return run<false>(left, right);
}

CompressorOutput StudioCompressor::process_mono(float x) noexcept {
    if (right_mirrors_left_) return run<true>(x, x);
    // Coming from stereo frames the channels may still differ; once they
    // agree bit for bit they stay equal on equal input.
    const CompressorOutput o = run<false>(x, x);
    right_mirrors_left_ = right_state_equals_left();
    return o;
}

namespace {

// The channel mode's blend of a frame toward its mid (1 keeps stereo).
template <bool Mono>
std::pair<float, float> mix_to_mid(float m, float left, float right) noexcept {
    if (m == 1.0f) return {left, right};
    const float mid = (left + right) * 0.5f;
    if (m == 0.0f) return {mid, mid};
    left = (left - mid) * m + mid;
    return {left, Mono ? left : (right - mid) * m + mid};
}

template <bool Mono>
std::pair<float, float> blend_to_mid(SmoothedValue& mode, float left, float right) noexcept {
    return mix_to_mid<Mono>(static_cast<float>(mode.advance()), left, right);
}

// The channel mode over a block; a settled mode is one constant.
template <bool Mono>
void channel_pass(SmoothedValue& mode, LaneWidth width, const float* left, const float* right, std::size_t n,
                  CompressorBlock& out) noexcept {
    if (mode.settled()) {
        const auto m = static_cast<float>(mode.current);
        if (m == 0.0f || m == 1.0f) {
            // In place over every lane, a fixed count that vectorises; lanes
            // past n hold leftovers.
            std::copy_n(left, n, out.input_left.begin());
            std::copy_n(right, n, out.input_right.begin());
            if (m == 0.0f) run_pass<ToMid>(width, out.input_left, out.input_right);
            return;
        }
        for (std::size_t i = 0; i < n; ++i) std::tie(out.input_left[i], out.input_right[i]) = mix_to_mid<Mono>(m, left[i], right[i]);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) std::tie(out.input_left[i], out.input_right[i]) = blend_to_mid<Mono>(mode, left[i], right[i]);
}

// The detector levels of a filtered key, and the frame's link and listen.
struct Detected {
    float level_left, level_right;
    float link;
    bool leaves_link;
    float listen;
};

template <bool Mono>
Detected detect(StudioCompressor& c, StereoFrame key) noexcept {
    const double rate = c.rms_coefficient.advance();
    const double b = c.blend.advance();
    const float level_left = detector_level(key.left, c.rms_state_left, rate, b);
    const float level_right = Mono ? level_left : detector_level(key.right, c.rms_state_right, rate, b);

    const double previous_link = c.stereo_link.current;
    const double next_link = c.stereo_link.advance();
    const bool leaves = static_cast<float>(previous_link) == 1.0f && next_link < 0.9999999701976776;

    double a = c.listen.advance();
    if (c.listen.target == 0.0 && a < 9.999999495136082e-9) {
        c.listen.current = 0.0;
        c.listen.target = 0.0;
        a = 0.0;
    }
    return {level_left, level_right, static_cast<float>(next_link), leaves, static_cast<float>(a)};
}

}  // namespace

// Mono: left and right are equal and the right state mirrors the left, so the
// right channel's results are the left's and only the left is computed.
template <bool Mono>
StudioCompressor::Front StudioCompressor::front(float left, float right) noexcept {
    primed = true;
    const auto [l, r] = blend_to_mid<Mono>(channel_mode, left, right);
    const StereoFrame key = sidechain.process(StereoFrame{finite_sample(l), finite_sample(r)});
    const Detected d = detect<Mono>(*this, key);
    return {l, r, static_cast<float>(key.left), static_cast<float>(key.right), d.level_left, d.level_right, d.link,
            d.leaves_link, d.listen};
}

template <bool Mono>
std::pair<float, float> StudioCompressor::reductions(const Front& f, float db_max, float db_left,
                                                     float db_right) noexcept {
    // Leaving full link: the per-channel stages continue from the linked state.
    if (f.leaves_link) {
        for (CompressorStage* stage : {&stages[1], &stages[2]}) {
            stage->gain = stages[0].gain;
            stage->program_level = stages[0].program_level;
            stage->hold_counter = stages[0].hold_counter;
        }
    }
    const float linked = stages[0].process_db(db_max);
    if (f.link == 1.0f) {
        gain_meter_db = linked;
        return {linked, linked};
    }
    const float own_left = stages[1].process_db(db_left);
    const float own_right = Mono ? own_left : stages[2].process_db(db_right);
    const float reduction_left = (linked - own_left) * f.link + own_left;
    const float reduction_right = Mono ? reduction_left : (linked - own_right) * f.link + own_right;
    gain_meter_db = std::min(reduction_left, reduction_right);
    return {reduction_left, reduction_right};
}

template <bool Mono>
CompressorOutput StudioCompressor::run(float left, float right) noexcept {
    const Front f = front<Mono>(left, right);
    const float db_max = CompressorStage::level_db(std::max(f.level_left, f.level_right));
    const bool own = f.link != 1.0f;
    const float db_left = own ? CompressorStage::level_db(f.level_left) : 0.0f;
    const float db_right = own && !Mono ? CompressorStage::level_db(f.level_right) : db_left;
    const auto [reduction_left, reduction_right] = reductions<Mono>(f, db_max, db_left, db_right);

    const float makeup = stages[0].makeup_gain;
    const float gain_left = gain_of_reduction_approx(reduction_left) * makeup;
    const float gain_right = !own || Mono ? gain_left : gain_of_reduction_approx(reduction_right) * makeup;
    return {f.left, f.right, gain_left, gain_right, f.key_left, f.key_right, f.listen};
}

void StudioCompressor::process_block(const float* left, const float* right, std::size_t n,
                                     CompressorBlock& out) noexcept {
    // The channels reach the detector equal when the channel mode rests on
    // mono or the block's channels are equal bit for bit. With equal states
    // too the right channel would repeat the left, so only the left runs, as
    // in process_mono.
    const bool equal_inputs =
        (channel_mode.settled() && static_cast<float>(channel_mode.current) == 0.0f) ||
        std::memcmp(left, right, std::min(n, COMPRESSOR_BLOCK) * sizeof(float)) == 0;
    if (equal_inputs && !right_mirrors_left_) right_mirrors_left_ = right_state_equals_left();
    if (equal_inputs && right_mirrors_left_) {
        run_block<true>(left, right, n, out);
        return;
    }
    if (right_mirrors_left_) {
        mirror_left_state();
        right_mirrors_left_ = false;
    }
    run_block<false>(left, right, n, out);
}

void StudioCompressor::process_mono_block(const float* x, std::size_t n, CompressorBlock& out) noexcept {
    if (right_mirrors_left_) {
        run_block<true>(x, x, n, out);
        return;
    }
    // Until the channels agree the frames go one at a time, as process_mono.
    for (std::size_t i = 0; i < n; ++i) {
        const CompressorOutput o = process_mono(x[i]);
        out.input_left[i] = o.input_left;
        out.input_right[i] = o.input_right;
        out.gain_left[i] = o.gain_left;
        out.gain_right[i] = o.gain_right;
        out.sidechain_left[i] = o.sidechain_left;
        out.sidechain_right[i] = o.sidechain_right;
        out.listen[i] = o.listen;
    }
    out.right_repeats_left = false;
    out.listening = std::any_of(out.listen.begin(), out.listen.begin() + static_cast<std::ptrdiff_t>(n),
                                [](float a) { return a > 0.0f; });
}

template <bool Mono>
[[gnu::always_inline]] inline void StudioCompressor::block_keys(const float* left, const float* right, std::size_t n,
                                                                CompressorBlock& out, BlockKeys& keys) noexcept {
    channel_pass<Mono>(channel_mode, lanes_, left, right, n, out);
    run_pass<KeysOf>(lanes_, out.input_left, out.sidechain_left, keys.left);
    if (!Mono) run_pass<KeysOf>(lanes_, out.input_right, out.sidechain_right, keys.right);
    // A faded-out filter leaves the keys, and so their floats, as they are.
    const bool filtered = cut_stage_run(sidechain.low_cut) != CutStageRun::FadedOut ||
                          cut_stage_run(sidechain.high_cut) != CutStageRun::FadedOut;
    cut_stage_block<Mono>(sidechain.low_cut, true, keys.left.data(), keys.right.data(), n);
    cut_stage_block<Mono>(sidechain.high_cut, false, keys.left.data(), keys.right.data(), n);
    if (filtered) {
        floats_of(keys.left, out.sidechain_left);
        if (!Mono) floats_of(keys.right, out.sidechain_right);
    }
    if (Mono) out.sidechain_right = out.sidechain_left;
}

template <bool Mono>
[[gnu::always_inline]] inline StudioCompressor::BlockLevels StudioCompressor::block_levels(BlockKeys& keys,
                                                                                          std::size_t n,
                                                                                          CompressorBlock& out) noexcept {
    Scratch& s = scratch_;
    std::array<double, COMPRESSOR_BLOCK>& key_left = keys.left;
    std::array<double, COMPRESSOR_BLOCK>& key_right = keys.right;
    const std::array<double, COMPRESSOR_BLOCK>& key_right_or_left = Mono ? key_left : key_right;
    BlockLevels levels;
    const bool listen_steady = (bits_equal(listen.current, 0.0) && bits_equal(listen.target, 0.0)) ||
                               (listen.settled() && listen.target != 0.0);
    levels.steady = listen_steady && rms_coefficient.settled() && blend.settled() && stereo_link.settled();
    if (levels.steady) {
        // Nothing glides: the levels are one recurrence per channel, the link
        // and listen constants, and a settled link never leaves full link.
        const double rate = rms_coefficient.current;
        const double b = blend.current;
        levels.own = static_cast<float>(stereo_link.current) != 1.0f;
        if (b == 0.0) {
            // Peak detection leaves the mean squares out of the levels: they
            // step beside the linked stage's ballistics instead.
            levels.tracked = true;
            levels.track = {key_left.data(), Mono ? nullptr : key_right.data(), rms_state_left, rms_state_right, rate};
            // Over every lane, as the keys.
            if (Mono) {
                run_pass<PeakLevels>(lanes_, out.sidechain_left, s.level_max);
                if (levels.own) s.level_left = s.level_max;
            } else {
                run_pass<PeakLevels>(lanes_, out.sidechain_left, s.level_left);
                run_pass<PeakLevels>(lanes_, out.sidechain_right, s.level_right);
                for (std::size_t i = 0; i < COMPRESSOR_BLOCK; ++i) s.level_max[i] = std::max(s.level_left[i], s.level_right[i]);
            }
        } else {
            double mean_left = rms_state_left;
            double mean_right = rms_state_right;
            for (std::size_t i = 0; i < n; ++i) {
                const float level_left = detector_level(key_left[i], mean_left, rate, b);
                const float level_right = Mono ? level_left : detector_level(key_right[i], mean_right, rate, b);
                s.level_max[i] = std::max(level_left, level_right);
                s.level_left[i] = level_left;
                s.level_right[i] = level_right;
            }
            rms_state_left = mean_left;
            if (!Mono) rms_state_right = mean_right;
        }
        // Every lane, a fixed count that vectorises.
        const auto a = static_cast<float>(listen.current);
        out.listen.fill(a);
        out.listening = a > 0.0f;
    } else {
        bool listening = false;
        for (std::size_t i = 0; i < n; ++i) {
            const Detected d = detect<Mono>(*this, StereoFrame{key_left[i], key_right_or_left[i]});
            out.listen[i] = d.listen;
            s.level_max[i] = std::max(d.level_left, d.level_right);
            s.level_left[i] = d.level_left;
            s.level_right[i] = d.level_right;
            s.link[i] = d.link;
            s.leaves_link[i] = d.leaves_link;
            levels.own |= d.link != 1.0f;
            listening |= d.listen > 0.0f;
        }
        out.listening = listening;
    }

    // Levels to dB in place. The conversions run over every lane, a fixed
    // count that vectorises; lanes past n hold finite leftovers.
    run_pass<LevelsToDb>(lanes_, s.level_max);
    if (levels.own) {
        run_pass<LevelsToDb>(lanes_, s.level_left);
        if (!Mono) run_pass<LevelsToDb>(lanes_, s.level_right);
    }
    return levels;
}

template <bool Mono>
[[gnu::always_inline]] inline void StudioCompressor::block_reductions(BlockLevels& levels, std::size_t n) noexcept {
    Scratch& s = scratch_;
    if (levels.steady) {
        // Each stage over the block on its own: with the link settled no
        // frame hands the linked state over.
        stages[0].process_db_block(s.level_max.data(), s.reduction_left.data(), n,
                                   levels.tracked ? &levels.track : nullptr);
        if (levels.tracked) {
            rms_state_left = levels.track.left;
            if (!Mono) rms_state_right = levels.track.right;
        }
        if (!levels.own) {
            gain_meter_db = s.reduction_left[n - 1];
        } else {
            const auto link = static_cast<float>(stereo_link.current);
            stages[1].process_db_block(s.level_left.data(), s.level_left.data(), n);
            if (!Mono) stages[2].process_db_block(s.level_right.data(), s.level_right.data(), n);
            const CompressorBlock::Lane& own_right = Mono ? s.level_left : s.level_right;
            for (std::size_t i = 0; i < n; ++i) {
                const float linked = s.reduction_left[i];
                s.reduction_left[i] = (linked - s.level_left[i]) * link + s.level_left[i];
                s.reduction_right[i] = Mono ? s.reduction_left[i] : (linked - own_right[i]) * link + own_right[i];
            }
            gain_meter_db = std::min(s.reduction_left[n - 1], s.reduction_right[n - 1]);
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        Front f{};
        f.link = s.link[i];
        f.leaves_link = s.leaves_link[i];
        const float db_left = s.level_left[i];
        const auto [reduction_left, reduction_right] =
            reductions<Mono>(f, s.level_max[i], db_left, Mono ? db_left : s.level_right[i]);
        s.reduction_left[i] = reduction_left;
        s.reduction_right[i] = reduction_right;
    }
}

template <bool Mono>
[[gnu::always_inline]] inline void StudioCompressor::block_gains(bool own, CompressorBlock& out) noexcept {
    Scratch& s = scratch_;
    // In place, then copied out: a loop between two objects would need an
    // overlap check the vectoriser does not make at this optimisation level.
    // Whole lanes are copied, as a copy of fixed size is a few vector moves.
    const float makeup = stages[0].makeup_gain;
    run_pass<Gains>(lanes_, s.reduction_left, makeup);
    out.gain_left = s.reduction_left;
    if (own && !Mono) {
        run_pass<Gains>(lanes_, s.reduction_right, makeup);
        out.gain_right = s.reduction_right;
    } else {
        out.gain_right = s.reduction_left;
    }
}

template <bool Mono>
void StudioCompressor::run_block(const float* left, const float* right, std::size_t n,
                                 CompressorBlock& out) noexcept {
    n = std::min(n, COMPRESSOR_BLOCK);
    primed = true;
    out.listening = false;
    out.right_repeats_left = Mono;
    if (n == 0) return;
    // Each recurrence over the whole block in turn (channel mode, the two
    // sidechain filters, the detector, the stages), as tight loops: their
    // states are independent, so the order across frames changes no result.
    // A glide that has settled is a constant over the block.
    BlockKeys keys;
    block_keys<Mono>(left, right, n, out, keys);
    BlockLevels levels = block_levels<Mono>(keys, n, out);
    block_reductions<Mono>(levels, n);
    block_gains<Mono>(levels.own, out);
}

}  // namespace fx_core
