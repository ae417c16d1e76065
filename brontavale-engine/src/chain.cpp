#include "bv_engine/chain.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fx_core/numeric.hpp"
#include "numeric_core/lanes.hpp"

namespace bv_engine {
namespace {

constexpr auto RELAXED = std::memory_order_relaxed;

// The block loops below run four frames at a time on numeric_core's lanes,
// lane for lane the same operations as one frame at a time.
using f32x4 = numeric_core::Lanes<4>::F;
using u32x4 = numeric_core::Lanes<4>::U;
using numeric_core::abs_lanes;
using numeric_core::load_lanes;
using numeric_core::select_lanes;

// Non-finite and subnormal lanes become +0 (an exponent of all ones is an
// infinity or a NaN, one of all zeros with a mantissa a subnormal); ±0 and
// normals keep their bits.
f32x4 usable_or_zero(f32x4 x) noexcept {
    const auto bits = reinterpret_cast<u32x4>(x);
    const u32x4 exponent = bits & 0x7f800000u;
    const u32x4 keep = (exponent != 0x7f800000u) & ((exponent != 0u) | ((bits & 0x007fffffu) == 0u));
    return reinterpret_cast<f32x4>(bits & keep);
}

// Lane-wise larger of two NaN-free vectors. Over magnitudes (no NaN, all
// signs clear) the largest is the same value whatever order it is taken in.
f32x4 max4(f32x4 a, f32x4 b) noexcept { return select_lanes(b > a, b, a); }

float lanes_max(f32x4 v) noexcept { return std::max(std::max(v[0], v[1]), std::max(v[2], v[3])); }

// Whatever the output stage left, NaN included.
float stereo_peak(std::span<const float> left, std::span<const float> right) noexcept {
    float peak = 0.0f;
    for (std::size_t i = 0; i < left.size(); ++i) {
        peak = fx_core::nan_max(peak, fx_core::nan_max(std::fabs(left[i]), std::fabs(right[i])));
    }
    return peak;
}

float usable_or_zero(float x) noexcept { return std::isfinite(x) ? fx_core::flush_subnormal(x) : 0.0f; }

// Zeroes the non-finite and the subnormal samples of both channels and
// returns the largest magnitude left, 0 for an empty block. Tails that decay
// inside a module may pass through subnormals for a block before its flush;
// none leaves the chain, and none from the host enters it.
float zero_unusable_peak(std::span<float> left, std::span<float> right) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    float* l = left.data();
    float* r = right.data();
    f32x4 peak4{};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const f32x4 a = usable_or_zero(load_lanes<f32x4>(l + i));
        const f32x4 b = usable_or_zero(load_lanes<f32x4>(r + i));
        numeric_core::store_lanes(l + i, a);
        numeric_core::store_lanes(r + i, b);
        peak4 = max4(peak4, max4(abs_lanes(a), abs_lanes(b)));
    }
    float peak = lanes_max(peak4);
    for (; i < n; ++i) {
        l[i] = usable_or_zero(l[i]);
        r[i] = usable_or_zero(r[i]);
        peak = std::max(peak, std::max(std::fabs(l[i]), std::fabs(r[i])));
    }
    return peak;
}

// work = (left + right) / 2, returning the largest magnitude of work. The
// peak holds for finite channels, whose sums are at worst infinite, never NaN.
float mono_mix_peak(std::span<const float> left, std::span<const float> right, std::span<float> work) noexcept {
    const std::size_t n = work.size();
    f32x4 peak4{};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const f32x4 m = (load_lanes<f32x4>(left.data() + i) + load_lanes<f32x4>(right.data() + i)) / 2.0f;
        numeric_core::store_lanes(work.data() + i, m);
        peak4 = max4(peak4, abs_lanes(m));
    }
    float peak = lanes_max(peak4);
    for (; i < n; ++i) {
        work[i] = (left[i] + right[i]) / 2.0f;
        peak = std::max(peak, std::fabs(work[i]));
    }
    return peak;
}

}  // namespace

float meter_db(float linear) noexcept {
    if (!(linear > 0.0f) || !std::isfinite(linear)) return METER_FLOOR_DB;
    return 20.0f * std::log10(linear);
}

ChainMeterValues ChainMeters::load() const noexcept {
    ChainMeterValues v;
    v.octave = {octave_readout[0].load(RELAXED), octave_readout[1].load(RELAXED)};
    v.envelope = {envelope_readout[0].load(RELAXED), envelope_readout[1].load(RELAXED)};
    v.input_db = input_db.load(RELAXED);
    v.output_db = output_db.load(RELAXED);
    v.peak_db = peak_db.load(RELAXED);
    v.reduction_db = reduction_db.load(RELAXED);
    v.clip = clip.load(RELAXED);
    return v;
}

void ChainMeters::store(const ChainMeterValues& v) noexcept {
    octave_readout[0].store(v.octave.first, RELAXED);
    octave_readout[1].store(v.octave.second, RELAXED);
    envelope_readout[0].store(v.envelope.first, RELAXED);
    envelope_readout[1].store(v.envelope.second, RELAXED);
    input_db.store(v.input_db, RELAXED);
    output_db.store(v.output_db, RELAXED);
    peak_db.store(v.peak_db, RELAXED);
    reduction_db.store(v.reduction_db, RELAXED);
    clip.store(v.clip, RELAXED);
}

PreparedChain::PreparedChain(std::uint32_t sample_rate, const RackState& config)
    : output_(static_cast<float>(std::max<std::uint32_t>(sample_rate, 8000))),
      config_(config),
      meters_(std::make_shared<ChainMeters>()),
      sample_rate_(static_cast<float>(std::max<std::uint32_t>(sample_rate, 8000))) {
    std::uint64_t total_latency = 0;
    for (std::size_t k = 0; k < MODULE_KIND_COUNT; ++k) {
        modules_[k] = make_bass_module(static_cast<ModuleKind>(k), sample_rate_, CHAIN_MAX_BLOCK);
        modes_[k] = modules_[k]->channel_mode();
        total_latency += modules_[k]->latency();
    }
    line_left_.assign(static_cast<std::size_t>(total_latency) + 1, 0.0f);
    line_right_.assign(line_left_.size(), 0.0f);
    work_.assign(CHAIN_MAX_BLOCK, 0.0f);
    clip_hold_samples_ = static_cast<std::uint64_t>(std::floor(sample_rate_)) * 1500 / 1000;

    apply_config(config);
    reset();
}

void PreparedChain::apply_config(const RackState& config) noexcept {
    config_ = config;
    enabled_.fill(false);
    order_length_ = std::min<std::size_t>(config.chain.len, MAX_CHAIN);

    stereo_start_ = false;
    for (std::size_t i = 0; i < order_length_; ++i) {
        const ModuleKind kind = config.chain.kinds[i];
        order_[i] = kind;
        // A sanitised rack never names an unknown kind; skipping one keeps an
        // unsanitised rack from indexing past the slots.
        if (!is_valid_kind(kind)) continue;
        if (kind == ModuleKind::StereoImage) stereo_start_ = true;
        enabled_[kind_index(kind)] = config.modules[kind_index(kind)].enabled;
    }

    for (std::size_t k = 0; k < MODULE_KIND_COUNT; ++k) {
        const auto kind = static_cast<ModuleKind>(k);
        modules_[k]->apply(ControlValues(config.modules[k].values), module_spec(kind));
    }

    const float gain = std::isfinite(config.master_level_db) ? std::pow(10.0f, config.master_level_db / 20.0f) : 0.0f;
    const auto mode =
        config.guard_mode == GUARD_MODE_TRUE_PEAK ? fx_core::PeakGuardMode::TruePeak : fx_core::PeakGuardMode::Live;
    output_.update(gain, config.limiter, config.guard, mode);
}

void PreparedChain::reset() noexcept {
    for (auto& m : modules_) m->reset();
    output_.reset();
    std::fill(line_left_.begin(), line_left_.end(), 0.0f);
    std::fill(line_right_.begin(), line_right_.end(), 0.0f);
    line_position_ = 0;
    sample_counter_ = 0;
    clip_hold_end_ = 0;
    meters_->store(ChainMeterValues{});
}

std::uint64_t PreparedChain::chain_latency() const noexcept {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < order_length_; ++i) {
        const ModuleKind kind = order_[i];
        if (!is_valid_kind(kind)) continue;
        const std::size_t k = kind_index(kind);
        if (enabled_[k]) total += modules_[k]->latency();
    }
    return total;
}

void PreparedChain::process(std::span<float> left, std::span<float> right) noexcept {
    const std::size_t frames = std::min(left.size(), right.size());
    for (std::size_t start = 0; start < frames; start += CHAIN_MAX_BLOCK) {
        const std::size_t n = std::min(CHAIN_MAX_BLOCK, frames - start);
        process_block(left.subspan(start, n), right.subspan(start, n));
    }
}

void PreparedChain::hold_clip_if(float peak_db) noexcept {
    if (peak_db >= -0.1f) clip_hold_end_ = sample_counter_ + clip_hold_samples_;
}

void PreparedChain::process_block(std::span<float> left, std::span<float> right) noexcept {
    const std::size_t n = left.size();
    const float in_peak = zero_unusable_peak(left, right);

    if (bypass_) {
        process_bypass(left, right, in_peak);
        return;
    }

    // Fed in normal operation too, so bypass can start at any block.
    const std::size_t line_length = line_left_.size();
    if (line_length >= 2) {
        // n ≤ CHAIN_MAX_BLOCK may exceed the line, so the position wraps
        // any number of times; each piece runs up to the end of the line.
        std::size_t pos = line_position_;
        for (std::size_t i = 0; i < n;) {
            const std::size_t run = std::min(n - i, line_length - pos);
            std::copy_n(left.data() + i, run, line_left_.data() + pos);
            std::copy_n(right.data() + i, run, line_right_.data() + pos);
            i += run;
            pos = pos + run == line_length ? 0 : pos + run;
        }
        line_position_ = pos;
    }

    const std::span<float> work(work_.data(), n);
    bool stereo = stereo_start_;
    const float input_level = stereo ? in_peak : mono_mix_peak(left, right, work);

    float module_reduction = 0.0f;
    for (std::size_t position = 0; position < order_length_; ++position) {
        const ModuleKind kind = order_[position];
        if (!is_valid_kind(kind)) continue;
        const std::size_t k = kind_index(kind);
        if (!enabled_[k]) continue;
        BassModule& module = *modules_[k];
        const ChannelMode mode = modes_[k];
        if (!stereo) {
            if (mode == ChannelMode::Stereo) {
                std::copy(work.begin(), work.end(), left.begin());
                std::copy(work.begin(), work.end(), right.begin());
                module.process_stereo(left, right);
                stereo = true;
            } else {
                module.process_mono(work);
            }
        } else if (mode == ChannelMode::Mono) {
            mono_mix_peak(left, right, work);
            module.process_mono(work);
            std::copy(work.begin(), work.end(), left.begin());
            std::copy(work.begin(), work.end(), right.begin());
        } else {
            module.process_stereo(left, right);
        }
        module_reduction = fx_core::nan_max(module_reduction, module.meter());
    }
    if (!stereo) {
        std::copy(work.begin(), work.end(), left.begin());
        std::copy(work.begin(), work.end(), right.begin());
    }

    output_.apply_master_gain(left, right);
    const fx_core::OutputRackReport report = output_.process(left, right, false);
    const float output_level = zero_unusable_peak(left, right);

    ChainMeterValues meters;
    meters.input_db = meter_db(input_level);
    meters.output_db = meter_db(output_level);
    sample_counter_ += n;
    meters.peak_db = meter_db(report.true_peak_metered ? report.peak : output_level);
    hold_clip_if(meters.peak_db);
    const std::size_t octave = kind_index(ModuleKind::Octave);
    const std::size_t envelope = kind_index(ModuleKind::Envelope);
    if (enabled_[octave]) meters.octave = modules_[octave]->readout_a();
    if (enabled_[envelope]) meters.envelope = modules_[envelope]->readout_b();
    meters.reduction_db = fx_core::nan_max(module_reduction, 0.0f - meter_db(report.min_gain));
    meters.clip = sample_counter_ < clip_hold_end_;
    meters_->store(meters);
}

void PreparedChain::process_bypass(std::span<float> left, std::span<float> right, float input_level) noexcept {
    const std::size_t n = left.size();
    const std::size_t line_length = line_left_.size();
    const std::uint64_t delay = std::min<std::uint64_t>(line_length - 1, chain_latency());
    // The dry signal is delayed by what the chain would add, so switching
    // bypass keeps the timing.
    if (delay > 0) {
        std::size_t pos = line_position_;
        const std::size_t back = line_length - static_cast<std::size_t>(delay);
        for (std::size_t i = 0; i < n; ++i) {
            line_left_[pos] = left[i];
            line_right_[pos] = right[i];
            std::size_t read = pos + back;
            if (read >= line_length) read -= line_length;
            left[i] = line_left_[read];
            right[i] = line_right_[read];
            pos = pos + 1 == line_length ? 0 : pos + 1;
        }
        line_position_ = pos;
    }

    const fx_core::OutputRackReport report = output_.process(left, right, true);

    ChainMeterValues meters;
    meters.input_db = meter_db(input_level);
    const float output_level = stereo_peak(left, right);
    meters.output_db = meter_db(output_level);
    sample_counter_ += n;
    if (report.true_peak_metered) {
        meters.peak_db = meter_db(report.peak);
        hold_clip_if(meters.peak_db);
    } else {
        meters.peak_db = meters.output_db;
    }
    meters.reduction_db = 0.0f - meter_db(report.min_gain);
    meters.clip = sample_counter_ < clip_hold_end_;
    meters_->store(meters);
}

}  // namespace bv_engine
