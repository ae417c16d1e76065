/*
 * Turns a buffer of samples into one pitch reading, or into nothing as soon as a check fails.
 * Level and length are judged on the whole buffer, the spectrum only on its newest part. The
 * strongest bin in the range is refined with its two neighbours, weighed against the range's mean
 * power for a confidence, and named by note_for_frequency.
 */
#include "pitch_core/tuner.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <vector>

#include "fft_core/magnitudes.hpp"
#include "fx_core/numeric.hpp"

namespace pitch_core {
namespace {

constexpr const char* NOTE_NAMES[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr std::size_t MAX_ANALYSIS = 4096;
constexpr std::size_t MIN_SAMPLES = 512;
constexpr std::size_t MIN_FFT = 2048;

// Power of one bin: squared in f32, then widened.
double power(float magnitude) { return static_cast<double>(magnitude * magnitude); }

}  // namespace

std::optional<PitchReading> detect_pitch(std::span<const float> samples, std::uint32_t sample_rate,
                                         const PitchDetectorConfig& config) {
    using fx_core::EPSILON;
    const std::size_t count = samples.size();
    if (count == 0) return std::nullopt;
    double sum = -0.0;
    for (const float x : samples) sum += static_cast<double>(x) * static_cast<double>(x);
    // Squares of finite floats cannot overflow an f64 sum, so this catches
    // exactly the buffers holding a NaN or an infinity.
    if (!std::isfinite(sum)) return std::nullopt;

    if (sample_rate == 0) return std::nullopt;
    const double fs = static_cast<double>(sample_rate);
    const double rms = std::min(std::sqrt(sum / static_cast<double>(count)), 1.0);
    if (config.rms_gate > rms) return std::nullopt;

    const double lo = fx_core::nan_max(config.min_hz, 1.0);
    const double hi = config.max_hz < fs / 2.0 ? config.max_hz : fs / 2.0;
    if (lo >= hi) return std::nullopt;

    // Two periods of the lowest frequency: at 48 kHz and 28 Hz, 3428.6 rounds up to 3429 samples.
    const auto needed = fx_core::saturating_cast<std::size_t>(std::ceil((fs / lo) * 2.0));
    if (count < std::max(needed, MIN_SAMPLES)) return std::nullopt;

    const std::size_t length = std::min(count, MAX_ANALYSIS);
    const auto analysed = samples.subspan(count - length);
    const std::size_t padded = std::bit_ceil(length);
    // Up to four times the padded length: 4096 samples allow 16384, or 2.93 Hz per bin at 48 kHz.
    // The outer rounding keeps a power of two, so a cap of 5000 gives 8192.
    const std::size_t n = std::bit_ceil(std::min(std::max(config.max_fft_size, MIN_FFT), 4 * padded));

    const std::vector<float> magnitudes = fft_core::hann_magnitudes(analysed, n);
    if (magnitudes.size() != n / 2 + 1) return std::nullopt;
    const double bin = fs / static_cast<double>(n);

    // Leaving out bin 0 and bin n / 2 gives every candidate a neighbour on both sides, which the
    // refinement reads unchecked.
    const std::size_t first = std::max<std::size_t>(fx_core::saturating_cast<std::size_t>(std::ceil(lo / bin)), 1);
    const std::size_t last = std::min(fx_core::saturating_cast<std::size_t>(std::floor(hi / bin)), n / 2 - 1);
    if (last <= first) return std::nullopt;

    std::size_t index = 0;
    double peak = 0.0;
    double total = 0.0;
    for (std::size_t i = first; i <= last; ++i) {
        const double p = power(magnitudes[i]);
        if (p > peak) {
            peak = p;
            index = i;
        }
        total += p;
    }
    // index is still 0 when no bin held power above zero, since the search starts at bin 1 or
    // later.
    if (index == 0 || peak <= EPSILON || total <= EPSILON) return std::nullopt;

    const double a = power(magnitudes[index - 1]);
    const double c = power(magnitudes[index + 1]);
    const double d = (a - 2.0 * peak) + c;
    // Upward curvature only happens at an edge bin whose outside neighbour is
    // stronger: the spectrum's summit lies beyond the range, and the clamped
    // step would pull a tone from outside onto the edge note.
    if (d > EPSILON) return std::nullopt;
    // Vertex of the parabola through the three powers, in bins from index. With a = 4, peak = 10
    // and c = 8, d is -8 and delta 0.25, towards the stronger side.
    const double delta = std::fabs(d) > EPSILON ? std::clamp(((a - c) * 0.5) / d, -0.5, 0.5) : 0.0;
    const double frequency = bin * (static_cast<double>(index) + delta);
    if (frequency < lo || frequency > hi) return std::nullopt;

    const double mean = std::max(total / static_cast<double>(last - first + 1), EPSILON);
    // A peak 8 times the mean gives 0.35, and 21 times gives 1. The mean includes the peak, so the
    // ratio cannot exceed the number of bins and a narrow range limits the confidence.
    const double confidence = std::clamp((peak / mean - 1.0) / 20.0, 0.0, 1.0);
    // Finite samples near the f32 limit can still overflow the spectrum.
    if (!std::isfinite(frequency) || !std::isfinite(confidence)) return std::nullopt;
    if (config.min_confidence > confidence) return std::nullopt;

    NoteName note = note_for_frequency(frequency);
    return PitchReading{std::move(note.label), frequency, note.cents, confidence, rms};
}

NoteName note_for_frequency(double frequency_hz) {
    const double midi = 12.0 * std::log2(frequency_hz / 440.0) + 69.0;
    const auto n = fx_core::saturating_cast<std::int32_t>(fx_core::round_half_away(midi));
    // Floored division keeps the octaves in order below MIDI 0: 7 Hz rounds to -3, which is pitch
    // class 9 in octave -2.
    const std::int32_t pitch_class = fx_core::floor_mod(n, std::int32_t{12});
    const std::int32_t octave = fx_core::floor_div(n, std::int32_t{12}) - 1;

    std::string label = NOTE_NAMES[pitch_class];
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, octave).ptr;
    label.append(digits, end);

    const double reference = 440.0 * std::pow(2.0, (static_cast<double>(n) - 69.0) / 12.0);
    return NoteName{std::move(label), 1200.0 * std::log2(frequency_hz / reference)};
}

}  // namespace pitch_core
