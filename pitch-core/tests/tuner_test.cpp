/*
 * Checks note naming on known frequencies and the detector on generated sines. The detector tests
 * start from the bass tuner's settings and change one thing at a time: the signal, the sample
 * rate, a threshold or the transform size. Threshold tests first take a reading with both
 * thresholds at zero, then feed its own values back as limits, so they need no hard-coded levels.
 */
#include "pitch_core/tuner.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>
#include "test_support/signals.hpp"

namespace tuner_test {

namespace {

using test_support::sine;

using pitch_core::detect_pitch;
using pitch_core::note_for_frequency;
using pitch_core::PitchDetectorConfig;

constexpr std::uint32_t RATE = 48000;
// What the bass tuner passes.
constexpr PitchDetectorConfig TUNER{28.0, 420.0, 0.004, 0.35, 16384};

TEST(NoteForFrequency, NamesTheNearestNoteAndItsDeviation) {
    struct Case {
        double hz;
        const char* label;
        double cents;
    };
    const Case cases[] = {
        {440.0, "A4", 0.0},
        {445.0, "A4", 19.56},
        {27.5, "A0", 0.0},
        {8.1758, "C-1", 0.0},
        {41.2, "E1", -0.15},
        {466.0, "A#4", -0.61},  // sharps only
        {7.0, "A-2", 31.2},     // negative MIDI numbers continue downward
    };
    for (const Case& c : cases) {
        const auto note = note_for_frequency(c.hz);
        EXPECT_EQ(note.label, c.label) << c.hz;
        EXPECT_NEAR(note.cents, c.cents, 0.01) << c.hz;
    }
    // Saturated MIDI numbers still give a name rather than overflowing.
    EXPECT_EQ(note_for_frequency(0.0).label, "E-178956972");
    // The expected label is that of MIDI 0, so NaN has to convert to 0 and not to one of the
    // integer limits.
    EXPECT_EQ(note_for_frequency(std::numeric_limits<double>::quiet_NaN()).label, "C-1");
}

TEST(DetectPitch, ReadsALowESine) {
    // This buffer holds only about 3.5 periods of the tone, not far above the 3429 samples that
    // the 28 Hz minimum demands.
    const auto reading = detect_pitch(sine(41.2, RATE, 4096), RATE, TUNER);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->label, "E1");
    EXPECT_NEAR(reading->frequency_hz, 41.2, 0.3);
    EXPECT_LT(std::fabs(reading->cents), 15.0);
    EXPECT_GT(reading->confidence, 0.7);
    EXPECT_NEAR(reading->rms, 0.5 / std::numbers::sqrt2, 1e-3);
}

TEST(DetectPitch, AnalysesTheNewestSamplesAndCapsTheLevel) {
    // 8192 samples: an older 100 Hz stretch, then 4096 samples of a loud 55 Hz.
    std::vector<float> samples = sine(100.0, RATE, 4096);
    const auto newest = sine(55.0, RATE, 4096, 3.0);
    samples.insert(samples.end(), newest.begin(), newest.end());
    const auto reading = detect_pitch(samples, RATE, TUNER);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->label, "A1");
    // At 2.93 Hz per bin the nearest bin centre is 55.66 Hz, outside this tolerance, so the check
    // fails unless the peak is interpolated between bins.
    EXPECT_NEAR(reading->frequency_hz, 55.0, 0.3);
    // Uncapped, the RMS over both halves would be about 1.52.
    EXPECT_EQ(reading->rms, 1.0);
}

TEST(DetectPitch, GivesNothingForDoubtfulInput) {
    std::vector<float> with_nan = sine(41.2, RATE, 4096);
    with_nan[100] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> with_inf = sine(41.2, RATE, 4096);
    with_inf[4000] = std::numeric_limits<float>::infinity();
    PitchDetectorConfig empty_range = TUNER;
    // Above the 420 Hz maximum, so no frequency can satisfy both limits.
    empty_range.min_hz = 500.0;

    struct Case {
        const char* what;
        std::vector<float> samples;
        std::uint32_t rate;
        PitchDetectorConfig config;
    };
    // Each case should fail for its own reason. An amplitude of 0.005 has an RMS of about 0.0035,
    // just under the 0.004 gate, and 3428 samples are one too few for 28 Hz. The tones at 27 and
    // 430 Hz sit close outside the limits, where their energy still leaks into the range. The last
    // case has finite samples and a loud level, so only the spectrum can reject it.
    const Case cases[] = {
        {"empty", {}, RATE, TUNER},
        {"rate 0", sine(41.2, RATE, 4096), 0, TUNER},
        {"silence", std::vector<float>(4096, 0.0f), RATE, TUNER},
        {"under the gate", sine(41.2, RATE, 4096, 0.005), RATE, TUNER},
        {"shorter than two periods of 28 Hz", sine(41.2, RATE, 3428), RATE, TUNER},
        {"27 Hz below the range", sine(27.0, RATE, 4096), RATE, TUNER},
        {"430 Hz above the range", sine(430.0, RATE, 4096), RATE, TUNER},
        {"15 Hz far below the range", sine(15.0, RATE, 4096), RATE, TUNER},
        {"min above max", sine(41.2, RATE, 4096), RATE, empty_range},
        {"NaN sample", with_nan, RATE, TUNER},
        {"infinite sample", with_inf, RATE, TUNER},
        {"samples near the f32 limit", sine(41.2, RATE, 4096, 3.0e38), RATE, TUNER},
    };
    for (const Case& c : cases) EXPECT_FALSE(detect_pitch(c.samples, c.rate, c.config)) << c.what;

    // One sample more than the two periods is enough.
    EXPECT_TRUE(detect_pitch(sine(41.2, RATE, 3429), RATE, TUNER));
}

TEST(DetectPitch, GateAndConfidenceThresholdsAreInclusive) {
    const auto samples = sine(73.4, RATE, 4096);
    PitchDetectorConfig open = TUNER;
    open.rms_gate = 0.0;
    open.min_confidence = 0.0;
    // With both thresholds at zero, this reading supplies the exact level and confidence used as
    // limits below.
    const auto reading = detect_pitch(samples, RATE, open);
    ASSERT_TRUE(reading);

    PitchDetectorConfig at = open;
    at.rms_gate = reading->rms;
    at.min_confidence = reading->confidence;
    EXPECT_TRUE(detect_pitch(samples, RATE, at));

    PitchDetectorConfig over_gate = at;
    // The next double above the measured level is the smallest change that must turn the result
    // from a reading into nothing.
    over_gate.rms_gate = std::nextafter(reading->rms, 2.0);
    EXPECT_FALSE(detect_pitch(samples, RATE, over_gate));

    // A sine is fully confident, so take a noisy signal for the confidence edge.
    std::vector<float> noisy = sine(73.4, RATE, 4096, 0.05);
    // A fixed seed and unsigned wraparound give the same noise on every run. The top 24 bits
    // divided by 2^24 lie in [0, 1), so the noise added is in [-0.5, 0.5), far louder than the
    // 0.05 sine.
    std::uint32_t state = 12345;
    for (float& x : noisy) {
        state = state * 1664525u + 1013904223u;
        x += static_cast<float>(static_cast<double>(state >> 8) / 16777216.0 - 0.5);
    }
    const auto weak = detect_pitch(noisy, RATE, open);
    ASSERT_TRUE(weak);
    // Below the clamp at 1 the confidence is a measured value. At exactly 1, the step above it
    // would be a threshold that no signal can reach, and the last check would prove nothing.
    ASSERT_LT(weak->confidence, 1.0);
    PitchDetectorConfig at_confidence = open;
    at_confidence.min_confidence = weak->confidence;
    EXPECT_TRUE(detect_pitch(noisy, RATE, at_confidence));
    at_confidence.min_confidence = std::nextafter(weak->confidence, 2.0);
    EXPECT_FALSE(detect_pitch(noisy, RATE, at_confidence));
}

TEST(DetectPitch, FftSizeCapBelow2048CountsAs2048) {
    // Both readings must exist, so two rejections do not count as equal. The exact comparison of
    // doubles is intended, as equal transform sizes should give identical results.
    const auto same = [](const auto& a, const auto& b) {
        return a && b && a->label == b->label && a->frequency_hz == b->frequency_hz && a->cents == b->cents &&
               a->confidence == b->confidence && a->rms == b->rms;
    };
    const auto with_cap = [](std::size_t cap) {
        PitchDetectorConfig config = TUNER;
        config.max_fft_size = cap;
        return config;
    };
    const auto full = sine(41.2, RATE, 4096);
    const auto at_zero = detect_pitch(full, RATE, with_cap(0));
    EXPECT_TRUE(same(at_zero, detect_pitch(full, RATE, with_cap(2048))));
    // The check above has shown that at_zero holds a reading, so a difference here shows that the
    // larger cap really changes the transform.
    EXPECT_FALSE(same(at_zero, detect_pitch(full, RATE, with_cap(16384))));

    // 512 samples pad to 512, so four times that already limits the size to 2048.
    PitchDetectorConfig high = with_cap(16384);
    // Two periods of 200 Hz are 480 samples, so 512 are enough; the 28 Hz minimum would reject
    // this buffer. The range then covers only nine bins of 23.4 Hz, which holds the confidence to
    // 0.4 at best.
    high.min_hz = 200.0;
    high.min_confidence = 0.0;  // the short window's main lobe spans most of the range
    PitchDetectorConfig zero = high;
    zero.max_fft_size = 0;
    const auto short_buffer = sine(300.0, RATE, 512);
    EXPECT_TRUE(same(detect_pitch(short_buffer, RATE, zero), detect_pitch(short_buffer, RATE, high)));
}

}  // namespace

}  // namespace tuner_test
