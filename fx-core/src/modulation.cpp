#include "fx_core/modulation.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "fx_core/cpu_features.hpp"
#include "fx_core/fast_math.hpp"
#include "fx_core/numeric.hpp"
#include "numeric_core/audio_check.hpp"

namespace fx_core {

namespace {

constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;

// The engine's history must leave room for the clamp window [2, N − 4] and
// the four interpolation taps around it.
constexpr std::size_t MIN_HISTORY = 8;

// One-pole coefficient for t seconds at rate fs, in f32; jumps when the time
// is (next to) no samples at all.
float smoothing_coefficient(float seconds, float rate) {
    const float n = seconds * rate;
    if (!(n > 1.1920929e-7f)) return 1.0f;
    return 1.0f - std::exp(-1.0f / n);
}

}  // namespace

ModulationSettings sanitize_modulation_settings(const ModulationSettings& s) {
    ModulationSettings out;
    out.voices = std::clamp<std::uint64_t>(s.voices, 1, 4);
    out.rate = clamp_finite<float>(s.rate, 0.01f, 16.0f, 0.8f);
    out.depth = clamp_finite<float>(s.depth, 0.0f, 1.0f, 0.5f);
    out.voice_phase_spread = clamp_finite<float>(s.voice_phase_spread, 0.0f, 1.0f, 0.7f);
    out.dry_wet = clamp_finite<float>(s.dry_wet, 0.0f, 1.0f, 0.35f);
    out.base_delay_ms = clamp_finite<float>(s.base_delay_ms, 1.0f, 30.0f, 14.0f);
    out.maximum_excursion_ms = clamp_finite<float>(s.maximum_excursion_ms, 0.0f, 12.0f, 6.0f);
    return out;
}

// ------------------------------------------------------- ModulationEngine

namespace {

float working_rate(float sample_rate) { return std::isfinite(sample_rate) ? nan_max(sample_rate, 1000.0f) : 1000.0f; }

std::size_t standalone_history(float rate) {
    return static_cast<std::size_t>(saturating_cast<std::uint64_t>(std::ceil(rate * 60.0f / 1000.0f)) + 8);
}

}  // namespace

ModulationEngine::ModulationEngine(float sample_rate, const ModulationSettings& settings)
    : ModulationEngine(standalone_history(working_rate(sample_rate)), working_rate(sample_rate),
                       working_rate(sample_rate), settings) {}

ModulationEngine ModulationEngine::new_for_graph(std::size_t history_length, float sample_rate,
                                                 const ModulationSettings& settings) {
    BV_SETUP_CHECK(history_length >= MIN_HISTORY, "modulation history too short");
    return ModulationEngine(std::max(history_length, MIN_HISTORY), sample_rate, nan_max(sample_rate, 1.0f), settings);
}

ModulationEngine::ModulationEngine(std::size_t history_length, float sample_rate, float smoothing_rate,
                                   const ModulationSettings& settings)
    : history_(history_length, 0.0f),
      settings_(sanitize_modulation_settings(settings)),
      sample_rate_(sample_rate),
      depth_coefficient_(smoothing_coefficient(0.025f, smoothing_rate)),
      dry_wet_coefficient_(smoothing_coefficient(0.015f, smoothing_rate)),
      wide_(cpu_has_avx2()) {
    depth_ = depth_target_ = settings_.depth;
    dry_wet_ = dry_wet_target_ = settings_.dry_wet;
}

void ModulationEngine::store(const ModulationSettings& settings) {
    settings_ = sanitize_modulation_settings(settings);
    depth_target_ = settings_.depth;
    dry_wet_target_ = settings_.dry_wet;
}

void ModulationEngine::set_settings(const ModulationSettings& settings) { store(settings); }

void ModulationEngine::apply_graph_settings(const ModulationSettings& settings) {
    store(settings);
    depth_ = depth_target_;
    dry_wet_ = dry_wet_target_;
}

void ModulationEngine::reset() noexcept {
    std::fill(history_.begin(), history_.end(), 0.0f);
    write_index_ = 0;
    phase_ = 0.0f;
    if (std::isfinite(depth_target_)) depth_ = depth_target_;
    if (std::isfinite(dry_wet_target_)) dry_wet_ = dry_wet_target_;
}

namespace {

// Frames per pass of the block loops; the per-frame values live on the stack.
constexpr std::size_t CHUNK = 64;

// phase + increment wrapped into [0, 2π) as fmod gives it: for a sum in
// [2π, 4π) the difference is exact (Sterbenz), so it is fmod's own result.
float advance_phase(float phase, float increment) {
    const float next = phase + increment;
    if (next >= 0.0f && next < TWO_PI) return next;
    if (next >= TWO_PI && next < 2.0f * TWO_PI) return next - TWO_PI;
    float wrapped = std::fmod(next, TWO_PI);
    if (wrapped < 0.0f) wrapped += TWO_PI;
    return wrapped;
}

}  // namespace

namespace {

// Steps a one-pole glide frames times, storing each new value. Once a step
// leaves the bits as they were, every later step would too, so the rest of
// the chunk is a fill rather than a chain of dependent steps.
void glide(float& current, float target, float coefficient, float* out, std::size_t frames) noexcept {
    float value = current;
    for (std::size_t j = 0; j < frames; ++j) {
        const float next = value + (target - value) * coefficient;
        if (std::bit_cast<std::uint32_t>(next) == std::bit_cast<std::uint32_t>(value)) {
            std::fill(out + j, out + frames, value);
            break;
        }
        value = next;
        out[j] = value;
    }
    current = value;
}

// The cubic through four consecutive taps at fraction t past b.
[[gnu::always_inline]] inline float cubic(float a, float b, float c, float dd, float t) noexcept {
    return b + t * (0.5f * (c - a) +
                    t * ((a - 2.5f * b + 2.0f * c - 0.5f * dd) + t * (0.5f * (dd - a) + 1.5f * (b - c))));
}

}  // namespace

namespace {

struct VoiceLayout {
    float offsets[4];
    float bases[4];
    std::size_t voices;
    float fs;
    float max_delay;
};

// Each voice's delay in frames over the chunk's whole width, limited to the
// interpolation window, and the longest of them. The phase sum stays below
// 4π, where sin_approx is within 3e-7 of the sine: under 2e-4 frames of
// delay even at 12 ms excursion and 48 kHz, about a float ulp of the delay
// itself. The classic chorus's output stays within 6e-5 of the library
// sine's, at least 98 dB above the difference (ModuleError test).
[[gnu::always_inline]] inline float voice_delays(const VoiceLayout& v, const float* __restrict phase,
                                                 const float* __restrict excursion,
                                                 float (*__restrict delay)[CHUNK]) noexcept {
    float longest[CHUNK] = {};
    for (std::size_t i = 0; i < v.voices; ++i) {
        const float offset = v.offsets[i], base = v.bases[i];
        for (std::size_t j = 0; j < CHUNK; ++j) {
            const float d = (sin_approx(phase[j] + offset) * excursion[j] + base) * v.fs / 1000.0f;
            // max_delay ≥ 4, so the lower limit never needs the upper one.
            const float above = select_float(d >= 2.0f, d, 2.0f);
            delay[i][j] = select_float(above > v.max_delay, v.max_delay, above);
            longest[j] = delay[i][j] > longest[j] ? delay[i][j] : longest[j];
        }
    }
    // Halving folds, each a fixed-width loop the vectoriser takes.
    for (std::size_t width = CHUNK / 2; width > 0; width /= 2) {
        for (std::size_t j = 0; j < width; ++j) {
            longest[j] = longest[j + width] > longest[j] ? longest[j + width] : longest[j];
        }
    }
    return longest[0];
}

float voice_delays_baseline(const VoiceLayout& v, const float* phase, const float* excursion,
                            float (*delay)[CHUNK]) noexcept {
    return voice_delays(v, phase, excursion, delay);
}

#if defined(__x86_64__) || defined(__i386__)
// The same operations in eight lanes, no fused multiply-add: the same bits.
[[gnu::target("avx2")]] float voice_delays_avx2(const VoiceLayout& v, const float* phase, const float* excursion,
                                                float (*delay)[CHUNK]) noexcept {
    return voice_delays(v, phase, excursion, delay);
}
#else
float voice_delays_avx2(const VoiceLayout& v, const float* phase, const float* excursion,
                        float (*delay)[CHUNK]) noexcept {
    return voice_delays(v, phase, excursion, delay);
}
#endif


// The history a chunk's voices read, once the chunk is written into it.
struct VoiceReads {
    const float* history;
    std::int32_t length;
    std::int32_t w0;  // the slot the chunk's first frame was written to
    std::size_t voices;
    std::size_t frames;
    float count;
};

// Each voice's cubic read at its delays, their mean and the dry/wet mix of
// a chunk into out: the slots and fractions, the cubics and the mix run over
// the chunk's whole width, which the vectoriser takes.
[[gnu::always_inline]] inline void read_voices(const VoiceReads& r, const float (*delay)[CHUNK], const float* in,
                                               const float* dry_wet, float* out) noexcept {
    const std::int32_t length = r.length;
    const std::int32_t w0 = r.w0;
    const std::size_t frames = r.frames;
    const float* const h = r.history;
    // Lanes past the chunk's end hold zeros and are never stored.
    float sum[CHUNK] = {}, x[CHUNK] = {};
    std::copy_n(in, frames, x);
    for (std::size_t i = 0; i < r.voices; ++i) {
        // The slot floor(d) frames back, and the fraction past it;
        // past the chunk's end neither is used.
        std::int32_t at[CHUNK];
        float a[CHUNK], b[CHUNK], c[CHUNK], dd[CHUNK], t[CHUNK];
        for (std::size_t j = 0; j < CHUNK; ++j) {
            // d ≥ 2, so truncation is its floor.
            const float d = delay[i][j];
            const auto f = static_cast<std::int32_t>(d);
            t[j] = d - static_cast<float>(f);
            std::int32_t k = w0 + static_cast<std::int32_t>(j) - f;
            k += k < 0 ? length : 0;
            k -= k >= length ? length : 0;
            at[j] = k;
        }
        if (frames < CHUNK) {
            for (float* lane : {a, b, c, dd, t}) std::fill(lane + frames, lane + CHUNK, 0.0f);
        }
        for (std::size_t j = 0; j < frames; ++j) {
            const std::int32_t k = at[j];
            a[j] = h[k + 1 == length ? 0 : k + 1];
            b[j] = h[k];
            c[j] = h[k == 0 ? length - 1 : k - 1];
            dd[j] = h[k < 2 ? k + length - 2 : k - 2];
        }
        for (std::size_t j = 0; j < CHUNK; ++j) sum[j] += cubic(a[j], b[j], c[j], dd[j], t[j]);
    }
    for (std::size_t j = 0; j < CHUNK; ++j) {
        const float wet = sum[j] / r.count;
        x[j] = wet * dry_wet[j] + (1.0f - dry_wet[j]) * x[j];
    }
    std::copy_n(x, frames, out);
}

void read_voices_baseline(const VoiceReads& r, const float (*delay)[CHUNK], const float* in, const float* dry_wet,
                          float* out) noexcept {
    read_voices(r, delay, in, dry_wet, out);
}

#if defined(__x86_64__) || defined(__i386__)
// The same operations in eight lanes, no fused multiply-add: the same bits.
[[gnu::target("avx2")]] void read_voices_avx2(const VoiceReads& r, const float (*delay)[CHUNK], const float* in,
                                              const float* dry_wet, float* out) noexcept {
    read_voices(r, delay, in, dry_wet, out);
}
#else
void read_voices_avx2(const VoiceReads& r, const float (*delay)[CHUNK], const float* in, const float* dry_wet,
                      float* out) noexcept {
    read_voices(r, delay, in, dry_wet, out);
}
#endif

}  // namespace

bool ModulationEngine::use_wide_lanes(bool wide) noexcept {
    wide_ = wide && cpu_has_avx2();
    return wide_ == wide;
}

template <bool RENDER>
void ModulationEngine::run(std::span<const float> block, float* rendered) noexcept {
    const std::size_t n = history_.size();
    const std::size_t voices = static_cast<std::size_t>(settings_.voices);
    const float fs = sample_rate_;
    const float count = static_cast<float>(voices);
    const float increment = settings_.rate * TWO_PI / fs;
    const float max_delay = static_cast<float>(n - 4);

    // Per-voice phase offsets and base delays only change with the settings.
    VoiceLayout layout{{}, {}, voices, fs, max_delay};
    for (std::size_t i = 0; i < voices; ++i) {
        const float fi = static_cast<float>(i);
        layout.offsets[i] = fi * settings_.voice_phase_spread * TWO_PI / count;
        layout.bases[i] = (1.0f + 0.27f * fi) * settings_.base_delay_ms;
    }

    for (std::size_t start = 0; start < block.size(); start += CHUNK) {
        const std::size_t frames = std::min(CHUNK, block.size() - start);
        const float* const in = block.data() + start;
        float* const out = RENDER ? rendered + start : nullptr;

        // The recurrences first, each as its own loop.
        // Zero past the chunk's end, so the stateless loops can run the whole
        // fixed width, which the vectoriser takes.
        float excursion[CHUNK] = {}, phase[CHUNK] = {}, dry_wet[CHUNK] = {};
        glide(depth_, depth_target_, depth_coefficient_, excursion, frames);
        for (std::size_t j = 0; j < frames; ++j) excursion[j] = settings_.maximum_excursion_ms * excursion[j];
        for (std::size_t j = 0; j < frames; ++j) {
            phase[j] = phase_;
            phase_ = advance_phase(phase_, increment);
        }
        glide(dry_wet_, dry_wet_target_, dry_wet_coefficient_, dry_wet, frames);

        if constexpr (!RENDER) {
            for (std::size_t j = 0; j < frames; ++j) {
                history_[write_index_] = flush_subnormal(in[j]);
                write_index_ = write_index_ + 1 == n ? 0 : write_index_ + 1;
            }
        } else {
            float delay[4][CHUNK];
            const float longest = wide_ ? voice_delays_avx2(layout, phase, excursion, delay)
                                        : voice_delays_baseline(layout, phase, excursion, delay);

            // Frame j reads up to floor(d) + 2 frames back; a later frame of
            // the chunk writes n − (j' − j) frames back from j's slot. While
            // the longest read stays clear of those, the whole chunk can go
            // into the history first and every read run as one pass.
            if (longest <= static_cast<float>(n) - static_cast<float>(frames + 2) && n < (std::size_t{1} << 30)) {
                const auto w0 = static_cast<std::int32_t>(write_index_);
                for (std::size_t j = 0; j < frames; ++j) {
                    history_[write_index_] = flush_subnormal(in[j]);
                    write_index_ = write_index_ + 1 == n ? 0 : write_index_ + 1;
                }
                const VoiceReads reads{history_.data(), static_cast<std::int32_t>(n), w0, voices, frames, count};
                if (wide_) {
                    read_voices_avx2(reads, delay, in, dry_wet, out);
                } else {
                    read_voices_baseline(reads, delay, in, dry_wet, out);
                }
                continue;
            }

            for (std::size_t j = 0; j < frames; ++j) {
                const float x = in[j];
                // Written before the reads: y(0) is the current input.
                const std::size_t w = write_index_;
                history_[w] = flush_subnormal(x);
                const auto y = [&](std::size_t k) { return history_[w >= k ? w - k : w + n - k]; };

                float sum = 0.0f;
                for (std::size_t i = 0; i < voices; ++i) {
                    // d ≥ 2, so truncation is its floor.
                    const float d = delay[i][j];
                    const auto f = static_cast<std::size_t>(d);
                    const float t = d - static_cast<float>(f);
                    sum += cubic(y(f - 1), y(f), y(f + 1), y(f + 2), t);
                }

                write_index_ = w + 1 == n ? 0 : w + 1;
                const float wet = sum / count;
                out[j] = wet * dry_wet[j] + (1.0f - dry_wet[j]) * x;
            }
        }
    }
}

// Each frame's input is read before its output is written, so in place is fine.
void ModulationEngine::process(std::span<float> block) noexcept { run<true>(block, block.data()); }

void ModulationEngine::advance(std::span<const float> block) noexcept { run<false>(block, nullptr); }

// ------------------------------------------------------------- PhaserBank

PhaserBank::PhaserBank(std::size_t stage_count, float sample_rate)
    : x1_(stage_count, 0.0f),
      x2_(stage_count, 0.0f),
      y1_(stage_count, 0.0f),
      y2_(stage_count, 0.0f),
      sample_rate_(sample_rate) {}

void PhaserBank::set(float rate, float depth, float feedback, float dry_wet) noexcept {
    rate_ = clamp_finite<float>(rate, 0.01f, 16.0f, 0.3f);
    depth_ = clamp_finite<float>(depth, 0.0f, 1.0f, 0.8f);
    feedback_ = clamp_finite<float>(feedback, -0.95f, 0.95f, 0.5f);
    dry_wet_ = clamp_finite<float>(dry_wet, 0.0f, 1.0f, 0.6f);
}

void PhaserBank::reset() noexcept {
    for (std::vector<float>* v : {&x1_, &x2_, &y1_, &y2_}) std::fill(v->begin(), v->end(), 0.0f);
    phase_ = 0.0f;
}

float PhaserBank::process(float x) noexcept {
    const float s = std::sin(phase_);
    const float f = ((0.5f * s + 0.5f) * depth_ + (1.0f - depth_) * 0.5f) * 1800.0f + 200.0f;
    const float omega = TWO_PI * f / sample_rate_;
    const float alpha = std::sin(omega) / 2.0f;
    const float c0 = (1.0f - alpha) / (1.0f + alpha);
    const float c1 = 2.0f * std::cos(omega) / (1.0f + alpha);

    float in = flush_subnormal(x);
    const std::size_t stages = x1_.size();
    for (std::size_t k = 0; k < stages; ++k) {
        const float y = flush_subnormal(c0 * (in - y2_[k]) - c1 * (x1_[k] - y1_[k]) + x2_[k]);
        x2_[k] = x1_[k];
        x1_[k] = in;
        y2_[k] = y1_[k];
        y1_[k] = y;
        in = y;
    }
    const float chain = stages == 0 ? x : in;

    phase_ += rate_ * TWO_PI / sample_rate_;
    if (phase_ > TWO_PI) phase_ -= TWO_PI;
    return (feedback_ * x * 0.3f + chain) * dry_wet_ + (1.0f - dry_wet_) * x;
}

}  // namespace fx_core
