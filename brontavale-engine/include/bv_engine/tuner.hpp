#pragma once
// The standalone program's chromatic tuner. It runs on the UI thread: the
// drained tuner ring is fed once per frame, the newest samples are kept and
// the pitch detector runs at most every 90 ms. Feeds above 48 kHz are
// low-passed and decimated to at most 48 kHz first, so the kept samples span
// the same time at every rate and the lowest strings still fit.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fx_core/filters.hpp"

namespace bv_engine {

struct TunerReading {
    bool present = false;  // padded to a 32-bit word by the float after it
    float frequency = 0.0f;   // Hz
    float cents = 0.0f;       // from the nearest equal-tempered note
    float confidence = 0.0f;  // 0..1
    std::uint8_t note = 0;    // MIDI, A4 = 69 = 440 Hz
};

struct TunerDebounce {
    TunerReading shown;
    bool candidate_present = false;
    std::uint8_t candidate_note = 0;
    std::uint8_t count = 0;  // saturates at 255
};

// Present only for a finite 30..400 Hz whose nearest note lies in 0..127.
TunerReading reading_for_detection(float frequency, float confidence);

// Runs the pitch detector over the bass range on samples at sample_rate.
TunerReading analyse_pitch(std::span<const float> samples, std::uint32_t sample_rate);

// A change of note or of presence is shown only once two analyses in a row
// agree on it; the same kind of reading is shown at once.
TunerReading debounce_reading(TunerDebounce& state, const TunerReading& reading);

class Tuner {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t MAX_SAMPLES = 8192;
    static constexpr Clock::duration ANALYSIS_INTERVAL = std::chrono::milliseconds(90);
    static constexpr std::uint32_t MIN_SAMPLE_RATE = 8000;
    // Highest rate analysed without decimation.
    static constexpr std::uint32_t ANALYSIS_RATE_LIMIT = 48000;

    // now: the moment of construction; the first analysis is due 90 ms later.
    explicit Tuner(Clock::time_point now);

    // Appends the samples and analyses when due. The caller passes the time
    // so the tuner never reads a clock itself.
    void feed(std::span<const float> samples, Clock::time_point now);

    // The stream's rate (at least 8000). A change clears the readings and
    // the kept samples, which were taken at the old rate.
    void set_sample_rate(std::uint32_t sample_rate);

    std::uint32_t sample_rate() const { return sample_rate_; }
    // The latest debounced reading.
    const TunerReading& reading() const { return latest_; }
    // The kept samples, oldest first, at analysis_rate().
    std::span<const float> samples() const { return buffer_; }
    // Integer factor the feed is decimated by: 1 up to 48 kHz.
    std::uint32_t decimation() const { return decimation_; }
    // The rate the kept samples are analysed at.
    std::uint32_t analysis_rate() const { return analysis_rate_; }

private:
    void configure_decimator();
    void reset_decimator();
    // Runs one input sample through the anti-alias low-pass.
    double low_pass(double x);

    std::vector<float> buffer_;
    TunerDebounce debounce_{};
    TunerReading latest_{};
    Clock::time_point last_analysis_;
    std::uint32_t sample_rate_ = 48000;

    std::uint32_t decimation_ = 1;
    std::uint32_t analysis_rate_ = 48000;
    std::uint32_t phase_ = 0;  // input samples since the last kept one, mod decimation_
    // Two identical second-order Butterworth sections (a well-damped
    // fourth-order low-pass), direct form I: x1, x2, y1, y2 each.
    fx_core::BiquadCoefficients low_pass_coefficients_{};
    std::array<std::array<double, 4>, 2> low_pass_state_{};
};

}  // namespace bv_engine
