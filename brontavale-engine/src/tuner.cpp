#include "bv_engine/tuner.hpp"

#include <algorithm>
#include <cmath>

#include "fx_core/numeric.hpp"
#include "pitch_core/tuner.hpp"

namespace bv_engine {

namespace {

// The detector's search reaches a little past the shown 30..400 Hz so a
// string slightly off either end still peaks inside its range.
constexpr pitch_core::PitchDetectorConfig DETECTOR_LIMITS{
    .min_hz = 28.0,
    .max_hz = 420.0,
    .rms_gate = 0.004,
    .min_confidence = 0.35,
    .max_fft_size = 16384,
};

// Anti-alias corner as a fraction of the decimated rate: everything the tuner
// reads sits far below it, and what folds back lands two octaves above it.
constexpr double LOW_PASS_FRACTION = 0.25;

}  // namespace

TunerReading reading_for_detection(float frequency, float confidence) {
    if (!std::isfinite(frequency) || frequency < 30.0f || frequency > 400.0f) return {};
    const float position = 12.0f * std::log2(frequency / 440.0f) + 69.0f;
    const float note = fx_core::round_half_away(position);
    if (!(note >= 0.0f && note <= 127.0f)) return {};
    return TunerReading{
        .present = true,
        .frequency = frequency,
        .cents = (position - note) * 100.0f,
        .confidence = std::isfinite(confidence) ? std::clamp(confidence, 0.0f, 1.0f) : 0.0f,
        .note = static_cast<std::uint8_t>(note),
    };
}

TunerReading analyse_pitch(std::span<const float> samples, std::uint32_t sample_rate) {
    const auto detection = pitch_core::detect_pitch(samples, sample_rate, DETECTOR_LIMITS);
    if (!detection) return {};
    return reading_for_detection(static_cast<float>(detection->frequency_hz),
                                 static_cast<float>(detection->confidence));
}

TunerReading debounce_reading(TunerDebounce& state, const TunerReading& reading) {
    const bool same_kind = reading.present == state.shown.present &&
                           (!reading.present || reading.note == state.shown.note);
    if (same_kind) {
        state.shown = reading;
        state.candidate_present = reading.present;
        state.candidate_note = reading.note;
        state.count = 0;
        return state.shown;
    }
    const bool candidate_matches = state.candidate_present == reading.present &&
                                   (!reading.present || state.candidate_note == reading.note);
    if (!candidate_matches) {
        state.candidate_present = reading.present;
        state.candidate_note = reading.note;
        state.count = 1;
        return state.shown;
    }
    const std::uint8_t before = state.count;
    if (state.count < 255) ++state.count;
    if (before >= 1) {
        state.shown = reading;
        state.count = 0;
    }
    return state.shown;
}

Tuner::Tuner(Clock::time_point now) : last_analysis_(now) {
    buffer_.reserve(MAX_SAMPLES);
    configure_decimator();
}

void Tuner::set_sample_rate(std::uint32_t sample_rate) {
    const std::uint32_t rate = std::max(sample_rate, MIN_SAMPLE_RATE);
    if (rate == sample_rate_) return;
    sample_rate_ = rate;
    latest_ = {};
    debounce_ = {};
    buffer_.clear();
    configure_decimator();
}

void Tuner::configure_decimator() {
    const std::uint64_t rate = sample_rate_;
    decimation_ = static_cast<std::uint32_t>((rate + ANALYSIS_RATE_LIMIT - 1) / ANALYSIS_RATE_LIMIT);
    const double decimated = static_cast<double>(rate) / decimation_;
    analysis_rate_ = static_cast<std::uint32_t>(std::round(decimated));
    low_pass_coefficients_ = decimation_ > 1
                                 ? fx_core::design_low_pass(LOW_PASS_FRACTION * decimated, static_cast<double>(rate),
                                                            fx_core::BUTTERWORTH_Q)
                                 : fx_core::BIQUAD_IDENTITY;
    reset_decimator();
}

void Tuner::reset_decimator() {
    phase_ = 0;
    low_pass_state_ = {};
}

double Tuner::low_pass(double x) {
    const auto& c = low_pass_coefficients_;
    double y = x;
    for (auto& s : low_pass_state_) {
        const double out = c.b0 * y + c.b1 * s[0] + c.b2 * s[1] - c.a1 * s[2] - c.a2 * s[3];
        s[1] = s[0];
        s[0] = y;
        s[3] = s[2];
        s[2] = fx_core::flush_below(out, 1e-30);
        y = out;
    }
    // A non-finite input would stay in the recursion forever; restart the
    // filter and let that one sample through, as an undecimated feed would.
    if (!std::isfinite(y)) low_pass_state_ = {};
    return y;
}

void Tuner::feed(std::span<const float> samples, Clock::time_point now) {
    const std::size_t d = decimation_;
    // Input index of the first kept sample, and how many this feed keeps.
    const std::size_t first = (d - phase_) % d;
    const std::size_t kept = samples.size() > first ? (samples.size() - first + d - 1) / d : 0;

    // Drop the oldest so exactly the newest MAX_SAMPLES remain; of this feed's
    // own samples only the newest MAX_SAMPLES are stored.
    const std::size_t total = buffer_.size() + kept;
    if (total > MAX_SAMPLES) {
        const std::size_t drop = std::min(buffer_.size(), total - MAX_SAMPLES);
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    const std::size_t skip = kept > MAX_SAMPLES ? kept - MAX_SAMPLES : 0;

    if (d == 1) {
        const auto newest = samples.subspan(skip);
        buffer_.insert(buffer_.end(), newest.begin(), newest.end());
    } else {
        std::size_t index = 0;
        for (const float x : samples) {
            const double y = low_pass(static_cast<double>(x));
            if (phase_ == 0 && index++ >= skip) buffer_.push_back(static_cast<float>(y));
            phase_ = phase_ + 1 == d ? 0 : phase_ + 1;
        }
    }

    if (now - last_analysis_ < ANALYSIS_INTERVAL) return;
    last_analysis_ = now;
    const TunerReading reading = analyse_pitch(buffer_, analysis_rate_);
    latest_ = debounce_reading(debounce_, reading);
}

}  // namespace bv_engine
