/*
 * Runs the gate, compressor and limiter on audio buffers in place. For each module, apply() turns
 * control values into settings, the process calls use them on the samples, and reset() clears the
 * running state. The compressor works in blocks: its core fills `block_` with inputs, gains and
 * sidechain, and write() mixes that into the output. Decibel controls become linear factors in
 * apply(), so the sample loops only multiply.
 */
#include <algorithm>
#include <cmath>
#include <tuple>

#include "bv_engine/modules.hpp"
#include "fx_core/numeric.hpp"

namespace bv_engine {
namespace {

// 10^(dB/20); a non-finite control silences rather than passing NaN on.
float dynamics_gain_of_db(float db) noexcept { return std::isfinite(db) ? std::pow(10.0f, db / 20.0f) : 0.0f; }

}  // namespace

// ---------------------------------------------------------------------------
// Gate

GateModule::GateModule(float sample_rate) : node(sample_rate) {}

void GateModule::apply(ControlValues values, const ModuleSpec& spec) noexcept {
    const ControlReader<ModuleKind::Gate> controls{values, spec};
    // The mode is a float used as a switch, split at 0.5. Hard mode opens faster, in 0.3 ms
    // against 1.5, and has no hold and less hysteresis.
    const bool hard = controls.read<"mode">() >= 0.5f;
    fx_core::SimpleExpanderSettings settings;
    settings.threshold_db = controls.read<"threshold">();
    settings.release_ms = controls.read<"release">();
    settings.range_db = 90.0f;
    settings.hysteresis_db = hard ? 1.0f : 5.0f;
    settings.attack_ms = hard ? 0.3f : 1.5f;
    settings.hold_ms = hard ? 0.0f : 35.0f;
    settings.peak_decay_ms = hard ? 8.0f : 22.0f;
    node.configure(settings);
}

void GateModule::process_mono(std::span<float> samples) noexcept { node.process(samples); }

// Returns the gate to closed with no envelope or hold, but with unity gain. The configured
// settings are left alone, so no apply() is needed afterwards.
void GateModule::reset() noexcept {
    node.envelope = 0.0f;
    node.gain = 1.0f;
    node.hold_counter = 0;
    node.open = false;
}

// ---------------------------------------------------------------------------
// Comp

CompModule::CompModule(float sample_rate)
    : compressor(sample_rate, fx_core::CompressorSettings{-20.0f, 4.0f, 10.0f, 120.0f, 6.0f, 0.0f}) {}

void CompModule::apply(ControlValues values, const ModuleSpec& spec) noexcept {
    const ControlReader<ModuleKind::Comp> controls{values, spec};
    blend = std::clamp(controls.read<"blend">(), 0.0f, 1.0f);
    // A non-finite makeup gives a factor of 0, which silences only the compressed part: at a blend
    // of 1 the output is silent, at 0.5 half of the dry signal remains.
    makeup_gain = dynamics_gain_of_db(controls.read<"makeup">());
    // The knee control is a scale on a 6 dB knee: 1 gives the width the constructor starts with,
    // 1.5 gives 9 dB.
    compressor.set_settings(fx_core::CompressorSettings{controls.read<"threshold">(), controls.read<"ratio">(),
                                                        controls.read<"attack">(), controls.read<"release">(),
                                                        6.0f * controls.read<"knee_scale">(), 0.0f});
    compressor.set_detector(fx_core::DetectorSettings{
        controls.read<"key_hp">(), controls.read<"key_lp">(), controls.read<"rms_time">(), controls.read<"rms_mix">(),
        controls.read<"range">(), controls.read<"hold">(), controls.read<"program">(), controls.read<"stereo_link">(),
        controls.read<"listen">() >= 0.5f});
    // Before the first frame the compressor snaps its channel blend to this.
    compressor.set_channel_mode(controls.read<"channels">() >= 0.5f ? 1.0 : 0.0);
}

// Moves from the dry sample toward the compressed one by `blend`. With input 0.5, gain 0.5, makeup
// 1 and blend 0.5 the compressed value is 0.25 and the result 0.375.
std::pair<float, float> CompModule::frame(const fx_core::CompressorOutput& o) const noexcept {
    float out_l = o.input_left + blend * (o.input_left * o.gain_left * makeup_gain - o.input_left);
    float out_r = o.input_right + blend * (o.input_right * o.gain_right * makeup_gain - o.input_right);
    // At full listen the sidechain replaces the output outright. Values between 0 and 1 crossfade,
    // so switching the control need not jump.
    if (o.listen >= 1.0f) {
        out_l = o.sidechain_left;
        out_r = o.sidechain_right;
    } else if (o.listen > 0.0f) {
        out_l = out_l + (o.sidechain_left - out_l) * o.listen;
        out_r = out_r + (o.sidechain_right - out_r) * o.listen;
    }
    return {out_l, out_r};
}

namespace {

// The frame's arithmetic without the listen mix, in place over every lane of
// the input: a fixed count within one object, so that it vectorises.
void apply_gains(fx_core::CompressorBlock::Lane& input, const fx_core::CompressorBlock::Lane& gain, float wet,
                 float makeup) noexcept {
    // Covers the whole lane even when fewer frames are in use. The extra results do no harm
    // because write() copies out only the first `n`.
    for (std::size_t i = 0; i < fx_core::COMPRESSOR_BLOCK; ++i) {
        const float in = input[i];
        input[i] = in + wet * (in * gain[i] * makeup - in);
    }
}

}  // namespace

void CompModule::write(std::size_t n, float* left, float* right) noexcept {
    fx_core::CompressorBlock& b = block_;
    // Without listening the sidechain mix would do nothing, so the fast path skips it. It
    // overwrites the input lanes of `block_`, so the compressor must refill the block before
    // write() is called again.
    if (!b.listening) {
        apply_gains(b.input_left, b.gain_left, blend, makeup_gain);
        std::copy_n(b.input_left.begin(), n, left);
        // When both channels carry the same result, the finished left lane is copied instead of
        // being worked out twice.
        if (right != nullptr && b.right_repeats_left) {
            std::copy_n(b.input_left.begin(), n, right);
        } else if (right != nullptr) {
            apply_gains(b.input_right, b.gain_right, blend, makeup_gain);
            std::copy_n(b.input_right.begin(), n, right);
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto [l, r] = frame({b.input_left[i], b.input_right[i], b.gain_left[i], b.gain_right[i],
                                   b.sidechain_left[i], b.sidechain_right[i], b.listen[i]});
        left[i] = l;
        if (right != nullptr) right[i] = r;
    }
}

void CompModule::process_mono(std::span<float> samples) noexcept {
    // The last block may be short: with a block size of 32, 70 samples would run as 32, 32 and 6.
    // The output goes back over the samples just read, which works because the compressor has
    // already put what write() needs into `block_`.
    for (std::size_t at = 0; at < samples.size(); at += fx_core::COMPRESSOR_BLOCK) {
        const std::size_t n = std::min(samples.size() - at, fx_core::COMPRESSOR_BLOCK);
        compressor.process_mono_block(samples.data() + at, n, block_);
        write(n, samples.data() + at, nullptr);
    }
    compressor.flush_denormals();
}

void CompModule::process_stereo(std::span<float> left, std::span<float> right) noexcept {
    // Only the frames both channels have are processed; any tail of the longer one is left as it
    // was.
    const std::size_t frames = std::min(left.size(), right.size());
    for (std::size_t at = 0; at < frames; at += fx_core::COMPRESSOR_BLOCK) {
        const std::size_t n = std::min(frames - at, fx_core::COMPRESSOR_BLOCK);
        compressor.process_block(left.data() + at, right.data() + at, n, block_);
        write(n, left.data() + at, right.data() + at);
    }
    compressor.flush_denormals();
}

// The sign is flipped so that gain reduction, negative in the compressor's meter, shows as a
// positive amount.
float CompModule::meter() const noexcept { return -compressor.gain_meter_db; }

void CompModule::reset() noexcept { compressor.reset(); }

// ---------------------------------------------------------------------------
// Limiter

LimiterModule::LimiterModule(float sample_rate)
    : dynamics(sample_rate, fx_core::BusDynamicsSettings{0, fx_core::CompressorSettings{}, 0.95f, 60.0f}) {}

void LimiterModule::apply(ControlValues values, const ModuleSpec& spec) noexcept {
    const ControlReader<ModuleKind::Limiter> controls{values, spec};
    // The limiter takes a linear threshold, so -6 dB becomes about 0.501. The output level is kept
    // apart and applied after limiting, so a level above 0 dB can lift peaks over the threshold.
    const float threshold = dynamics_gain_of_db(controls.read<"threshold">());
    dynamics.configure(
        fx_core::BusDynamicsSettings{0, fx_core::CompressorSettings{}, threshold, controls.read<"release">()});
    output_level = dynamics_gain_of_db(controls.read<"level">());
}

void LimiterModule::process_stereo(std::span<float> left, std::span<float> right) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    dynamics.process_block(left.first(n), right.first(n));
    if (output_level == 1.0f) return;  // 0 dB, which would return every sample as it is
    for (std::size_t i = 0; i < n; ++i) {
        left[i] *= output_level;
        right[i] *= output_level;
    }
}

float LimiterModule::meter() const noexcept {
    const float g = dynamics.guard.gain;
    // The logarithm needs a positive, finite gain; anything else, NaN included, reads as 60 dB of
    // reduction. A gain of 0.5 gives about 6.02.
    if (!(g > 0.0f) || !std::isfinite(g)) return 60.0f;
    return -20.0f * std::log10(g);
}

void LimiterModule::reset() noexcept {
    dynamics.guard.clear_state();
    // The compressor stage is cleared only when it is switched on, while the guard is cleared each
    // time.
    if (dynamics.compressor_on) dynamics.stage.clear_state();
}

}  // namespace bv_engine
