#pragma once
// The tuner's pitch detector: strongest Hann-windowed spectral peak inside a
// frequency range, refined by parabolic interpolation, behind an RMS gate and
// a peak-prominence confidence. Runs off the audio thread (it allocates).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pitch_core {

struct PitchDetectorConfig {
    double min_hz;              // below 1 counts as 1
    double max_hz;              // capped at half the sample rate; NaN means half the rate
    double rms_gate;            // minimum RMS of the whole buffer (capped at 1)
    double min_confidence;      // 0..1
    std::size_t max_fft_size;   // below 2048 counts as 2048
};

struct PitchReading {
    std::string label;  // nearest equal-tempered note and octave, e.g. "A1"
    double frequency_hz;
    double cents;       // deviation from that note
    double confidence;  // 0..1
    double rms;         // of the whole buffer, capped at 1
};

struct NoteName {
    std::string label;
    double cents;
};

// samples oldest first. Nothing is detected for silence, a level under the
// gate, a buffer shorter than two periods of min_hz (or 512 samples), an
// empty range, a flat spectrum, a peak interpolated outside the range, a low
// confidence or non-finite samples.
std::optional<PitchReading> detect_pitch(std::span<const float> samples, std::uint32_t sample_rate,
                                         const PitchDetectorConfig& config);

// Nearest note with A4 = 440 Hz on MIDI numbering (MIDI 0 is "C-1").
NoteName note_for_frequency(double frequency_hz);

}  // namespace pitch_core
