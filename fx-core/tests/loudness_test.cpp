/*
 * Exercises a true-peak meter, which estimates the level between samples, and a stereo output
 * stage that applies master gain and holds peaks under a ceiling. The meter is judged by its
 * coefficients, against libebur128 and by pinned output bits. Rack tests mostly go through run,
 * which feeds a Block in pieces, in place, and folds the reports into one. The mode given to
 * update decides what comes out: live mode has no delay, true-peak mode lags by kLatency frames.
 * Several tests keep one rack or meter over many calls, because the state carried along is what
 * they examine.
 */
#include "fx_core/loudness.hpp"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "test_support/alloc_counter.hpp"
#include "test_support/digest.hpp"
#include "test_support/signals.hpp"

namespace fx_core::loudness_test {
namespace {

// Delay of the true-peak mode in frames. The tests use it as an index shift: output frame i must
// hold input frame i - kLatency, and the frames before that come from earlier input or are silent.
constexpr std::size_t kLatency = OutputRack::TRUE_PEAK_LATENCY;

// The phase is in radians, and the maths stays in double until the final cast. At 12000 Hz and 48
// kHz there are four samples per cycle, so the phase decides how much of the crest the samples
// catch: at 45 degrees each one lands on 0.7071 of the amplitude.
std::vector<float> sine(std::size_t frames, double freq, double amp, double phase = 0.0, double rate = 48000.0) {
    std::vector<float> s(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        s[i] = static_cast<float>(amp * std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate + phase));
    }
    return s;
}

// Largest linear reading of a fresh meter fed one frame at a time. std::fmax returns the other
// operand when one is NaN, so a NaN reading would not show in the result.
float meter_peak(const std::vector<float>& x) {
    TruePeakMeter meter;
    float peak = 0.0f;
    for (float v : x) peak = std::fmax(peak, meter.process(v));
    return peak;
}

// Linear true peak of a mono signal as libebur128 reads it. The rate is fixed at 48000, so signals
// must be generated for that rate. The checks are EXPECT because the ASSERT macros cannot be used
// in a function that returns a value.
double ebur128_peak(const std::vector<float>& x) {
    ebur128_state* st = ebur128_init(1, 48000, EBUR128_MODE_TRUE_PEAK);
    EXPECT_NE(st, nullptr);
    EXPECT_EQ(ebur128_add_frames_float(st, x.data(), x.size()), EBUR128_SUCCESS);
    double peak = 0.0;
    EXPECT_EQ(ebur128_true_peak(st, 0, &peak), EBUR128_SUCCESS);
    ebur128_destroy(&st);
    return peak;
}

// Coefficients are stored tap by tap with the phases side by side, so tap t of phase ph is c[t *
// PHASES + ph] and c[ph] is the first tap. A sum of 1 for a phase means that a constant input
// keeps its level there.
TEST(TruePeakMeter, PhasesHaveUnityGainAndPhaseZeroIsTheCentreTap) {
    const TruePeakMeter meter;
    const auto& c = meter.coefficients();
    for (std::size_t ph = 0; ph < TruePeakMeter::PHASES; ++ph) {
        double sum = 0.0;
        for (std::size_t t = 0; t < TruePeakMeter::TAPS; ++t) sum += c[t * TruePeakMeter::PHASES + ph];
        EXPECT_NEAR(sum, 1.0, 1e-6) << ph;
        // Hann window: the end taps vanish.
        EXPECT_EQ(c[ph], 0.0f) << ph;
    }
    // Phase 0 has weight 1 at tap 12 and about 0 elsewhere, so it hands back an input sample
    // itself. The meter can therefore not read below the plain sample peak by more than rounding.
    for (std::size_t t = 0; t < TruePeakMeter::TAPS; ++t) {
        EXPECT_NEAR(c[t * TruePeakMeter::PHASES], t == 12 ? 1.0f : 0.0f, 1e-6f) << t;
    }
}

// The step from silence to 0.5 can ring in the interpolation filter, so nothing is checked until
// 25 samples are in (i = 24). After clear, a zero must read exactly zero, which fails if old
// samples stay in the ring.
TEST(TruePeakMeter, ConstantReadsItsLevelOnceTheRingIsFull) {
    TruePeakMeter meter;
    float last = 0.0f;
    for (int i = 0; i < 100; ++i) {
        last = meter.process(0.5f);
        if (i >= 24) {
            ASSERT_NEAR(last, 0.5f, 1e-6f) << i;
        }
    }
    meter.clear();
    EXPECT_EQ(meter.process(0.0f), 0.0f);
}

// Both meters interpolate with their own filters, so they are compared in decibels within a window
// and not for equality. The window lets this meter read at most 0.2 dB above the reference, about
// 2.3 %, or 0.4 dB below it, about 4.5 %.
TEST(TruePeakMeter, AgreesWithLibebur128WithinEbuTolerance) {
    struct Case {
        const char* name;
        std::vector<float> signal;
    };
    std::vector<Case> cases;
    // Each phase places the four samples per cycle differently on the wave. At 0 and 90 degrees a
    // sample hits the crest; at 45 degrees the largest sample is 0.7071, some 3 dB under the true
    // peak, which a meter without interpolation would miss.
    for (const double phase_deg : {0.0, 22.5, 45.0, 60.0, 67.5, 90.0}) {
        cases.push_back({"fs/4", sine(48000, 12000.0, 1.0, phase_deg * std::numbers::pi / 180.0)});
    }
    cases.push_back({"fs/4 -6 dB 45 deg", sine(48000, 12000.0, 0.5, std::numbers::pi / 4.0)});
    // Being 10 Hz off a quarter of the rate, this tone slides through all sample phases, ten full
    // turns in its one second.
    cases.push_back({"near fs/4", sine(48000, 11990.0, 1.0, 0.3)});
    cases.push_back({"997 Hz", sine(48000, 997.0, 0.9)});
    cases.push_back({"low bass 41 Hz", sine(96000, 41.2, 0.5, 0.1)});
    // Two samples up, two down: a square whose reconstruction peaks between samples.
    std::vector<float> square(48000);
    // The pattern +, +, -, - at 0.7071 has the same samples as a unit sine at a quarter of the
    // rate with 45 degrees of phase, so its reconstructed peak is near 1.0.
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = ((i / 2) % 2 == 0) ? 0.7071f : -0.7071f;
    cases.push_back({"intersample square", square});
    std::vector<float> slow_square(48000);
    // 24 samples per half wave make 48 per period, which is 1 kHz at 48 kHz.
    for (std::size_t i = 0; i < slow_square.size(); ++i) slow_square[i] = ((i / 24) % 2 == 0) ? 0.5f : -0.5f;
    cases.push_back({"1 kHz square", slow_square});

    for (const Case& c : cases) {
        const double ours = 20.0 * std::log10(meter_peak(c.signal));
        const double reference = 20.0 * std::log10(ebur128_peak(c.signal));
        EXPECT_LE(ours - reference, 0.2) << c.name << " ours " << ours << " ebur128 " << reference;
        EXPECT_GE(ours - reference, -0.4) << c.name << " ours " << ours << " ebur128 " << reference;
    }
}

// One stereo signal. Both channels must have the same length, because run takes the length from
// left and cuts right at the same offsets.
struct Block {
    std::vector<float> left;
    std::vector<float> right;
};

Block stereo(std::vector<float> l, std::vector<float> r) { return {std::move(l), std::move(r)}; }

// Feeds the block through the rack in pieces and overwrites it with the output. The last piece may
// be short: 1000 frames in steps of 256 give 256, 256, 256 and 232. The returned report keeps the
// largest peak, the smallest gain and the metered flag of the last piece; min_gain starts at 1
// because it is folded with a minimum.
OutputRackReport run(OutputRack& rack, Block& b, bool bypass = false, std::size_t block = 256) {
    OutputRackReport total{};
    total.min_gain = 1.0f;
    for (std::size_t at = 0; at < b.left.size(); at += block) {
        const std::size_t n = std::min(block, b.left.size() - at);
        const OutputRackReport r =
            rack.process(std::span(b.left).subspan(at, n), std::span(b.right).subspan(at, n), bypass);
        total.true_peak_metered = r.true_peak_metered;
        total.peak = std::fmax(total.peak, r.peak);
        total.min_gain = std::fmin(total.min_gain, r.min_gain);
    }
    return total;
}

// Amplitudes of 3 and 2 lie far above the 0.95 ceiling, so a guard that still acted would change
// samples. The comparison is exact: even a gain that rounds to almost 1 would fail.
TEST(OutputRack, LiveModeDisabledOrBypassedLeavesTheBlockAlone) {
    OutputRack rack(48000.0f);
    for (const auto& [enabled, bypass] : {std::pair{false, false}, std::pair{true, true}, std::pair{false, true}}) {
        rack.update(1.0f, enabled, OutputControls{}, PeakGuardMode::Live);
        const Block in = stereo(sine(1000, 100.0, 3.0), sine(1000, 200.0, -2.0));
        Block b = in;
        const OutputRackReport r = run(rack, b, bypass);
        EXPECT_EQ(b.left, in.left);
        EXPECT_EQ(b.right, in.right);
        EXPECT_FALSE(r.true_peak_metered);
        EXPECT_EQ(r.min_gain, 1.0f);
    }
}

TEST(OutputRack, LiveModeGuardsTheSamplePeak) {
    OutputRack rack(48000.0f);
    Block b = stereo(sine(4800, 100.0, 2.0), sine(4800, 150.0, 0.5));
    const OutputRackReport r = run(rack, b);
    EXPECT_FALSE(r.true_peak_metered);
    EXPECT_NEAR(r.min_gain, 0.95f / 2.0f, 1e-3f);
    for (std::size_t i = 0; i < b.left.size(); ++i) {
        ASSERT_LE(std::fabs(b.left[i]), 0.95f);
        ASSERT_LE(std::fabs(b.right[i]), 0.95f);
    }
    EXPECT_EQ(rack.latency(), 0u);
}

// Switching the limiter off or bypassing it must not change the delay, otherwise the audio would
// jump in time. The output is therefore compared bit for bit with the input shifted by kLatency,
// after kLatency frames of silence.
TEST(OutputRack, TruePeakModeDelaysWhetherLimitingOrNot) {
    struct Case {
        bool enabled;
        bool bypass;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        OutputRack rack(48000.0f);
        rack.update(1.0f, c.enabled, OutputControls{}, PeakGuardMode::TruePeak);
        EXPECT_EQ(rack.latency(), kLatency);
        const Block in = stereo(sine(5000, 12000.0, 1.2, 0.7), sine(5000, 60.0, 0.8));
        Block b = in;
        const OutputRackReport r = run(rack, b, c.bypass, 100);
        EXPECT_TRUE(r.true_peak_metered);
        EXPECT_EQ(r.min_gain, 1.0f);
        for (std::size_t i = 0; i < b.left.size(); ++i) {
            ASSERT_EQ(b.left[i], i < kLatency ? 0.0f : in.left[i - kLatency]) << i;
            ASSERT_EQ(b.right[i], i < kLatency ? 0.0f : in.right[i - kLatency]) << i;
        }
        // The reported peak belongs to the delayed output, not to the input. Two fresh meters run
        // over the whole output must find the same value, although the rack metered it in pieces
        // of 100.
        EXPECT_EQ(r.peak, std::fmax(meter_peak(b.left), meter_peak(b.right)));
        // With a phase of 0.7 the largest left sample is 1.2 * cos(0.7), about 0.918. A reading
        // above 1.176 is only possible if the peak between the samples is found.
        EXPECT_GT(r.peak, 1.2f * 0.98f);
    }
}

TEST(OutputRack, TruePeakModeLimitsUnderTheCeiling) {
    OutputRack rack(48000.0f);
    OutputControls controls;
    controls.ceiling_db = -3.0f;
    rack.update(1.0f, true, controls, PeakGuardMode::TruePeak);
    // The seed fixes the generator, but the standard leaves the algorithm of normal_distribution
    // to the library. That suits the bounds below, which do not depend on exact samples.
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    Block b;
    for (int i = 0; i < 24000; ++i) {
        b.left.push_back(noise(rng));
        b.right.push_back(0.5f * noise(rng));
    }
    run(rack, b);  // settle
    const OutputRackReport r = run(rack, b);
    EXPECT_TRUE(r.true_peak_metered);
    EXPECT_LT(r.min_gain, 0.5f);
    // The 4-phase meter may read a little above the 8-phase plan, never much.
    EXPECT_LE(r.peak, std::pow(10.0f, -3.0f / 20.0f) * 1.01f);
    // The ceiling of -3 dB is about 0.708, so the peak has to land between 0.637 and 0.715. The
    // lower bound catches a limiter that turns down much further than needed.
    EXPECT_GT(r.peak, std::pow(10.0f, -3.0f / 20.0f) * 0.9f);
}

TEST(OutputRack, ModeSwitchClearsTheTruePeakStateAndGivesSilence) {
    OutputRack rack(48000.0f);
    rack.update(1.0f, true, OutputControls{}, PeakGuardMode::TruePeak);
    Block loud = stereo(sine(3000, 440.0, 2.0), sine(3000, 440.0, 2.0));
    run(rack, loud);
    // The loud run leaves reduced gain and delayed frames behind. Going to live and back to
    // true-peak must each time leave the guard at unity gain and the limiter's frame counter at
    // zero.
    for (const PeakGuardMode next : {PeakGuardMode::Live, PeakGuardMode::TruePeak}) {
        rack.update(1.0f, true, OutputControls{}, next);
        EXPECT_EQ(rack.guard().gain, 1.0f);
        EXPECT_EQ(rack.limiter().frame_counter(), 0u);
    }
    // At 0.4 the signal stays under the ceiling, so it has to come through unchanged. Any leftover
    // of the loud 440 Hz run would show up in the first kLatency frames, which must be exact
    // zeros.
    Block b = stereo(std::vector<float>(kLatency + 10, 0.4f), std::vector<float>(kLatency + 10, -0.4f));
    const OutputRackReport r = run(rack, b, false, 128);
    for (std::size_t i = 0; i < kLatency; ++i) {
        ASSERT_EQ(b.left[i], 0.0f) << i;
        ASSERT_EQ(b.right[i], 0.0f) << i;
    }
    EXPECT_EQ(b.left[kLatency], 0.4f);
    EXPECT_EQ(b.right[kLatency], -0.4f);
    EXPECT_EQ(r.min_gain, 1.0f);  // silent delayed input counts as no reduction
}

// The bypass flag has to travel with the frames through the delay. If it acted at the output at
// once, the last kLatency frames of the first block would leave at up to 2.0 without limiting.
TEST(OutputRack, BypassReachesTheOutputInStepWithTheDelay) {
    OutputRack rack(48000.0f);
    rack.update(1.0f, true, OutputControls{}, PeakGuardMode::TruePeak);
    const std::vector<float> signal = sine(4000, 300.0, 2.0);
    Block first = stereo(signal, signal);
    run(rack, first);
    Block second = stereo(signal, signal);
    const OutputRackReport r = run(rack, second, true);
    EXPECT_TRUE(r.true_peak_metered);
    // Frames written before the bypass still leave limited, then the raw input.
    EXPECT_LT(r.min_gain, 0.6f);
    for (std::size_t i = 0; i < kLatency; ++i) ASSERT_LE(std::fabs(second.left[i]), 0.95f) << i;
    for (std::size_t i = kLatency; i < second.left.size(); ++i) ASSERT_EQ(second.left[i], signal[i - kLatency]) << i;
}

// Update may be called again with equal or changed controls while audio runs, so it must not reset
// the gain: that would make the level jump. The long release of 500 ms keeps the gain below 1 when
// the signal ends, which makes a reset visible.
TEST(OutputRack, SameUpdateTwiceChangesNothingAndControlChangesKeepState) {
    OutputRack rack(48000.0f);
    OutputControls controls;
    controls.release_ms = 500.0f;
    rack.update(1.0f, true, controls, PeakGuardMode::Live);
    Block b = stereo(sine(2000, 100.0, 3.0), sine(2000, 100.0, 3.0));
    run(rack, b);
    const PeakGuard before = rack.guard();
    ASSERT_LT(before.gain, 1.0f);
    rack.update(1.0f, true, controls, PeakGuardMode::Live);
    EXPECT_EQ(rack.guard().gain, before.gain);
    EXPECT_EQ(rack.guard().hold_length, before.hold_length);

    controls.hold_ms = 10.0f;
    rack.update(1.0f, true, controls, PeakGuardMode::Live);
    EXPECT_EQ(rack.guard().gain, before.gain);
    // 10 ms at 48 kHz are 480 frames.
    EXPECT_EQ(rack.guard().hold_length, 480u);
    EXPECT_EQ(rack.limiter().settings().hold_ms, 10.0f);
    EXPECT_EQ(rack.controls().hold_ms, 10.0f);

    // Controls are sanitized before they are compared and stored.
    controls.auto_release_pct = 250.0f;
    rack.update(1.0f, true, controls, PeakGuardMode::Live);
    // The percentage is clamped from 250 to 100, and the limiter then receives it as a fraction,
    // 1.0.
    EXPECT_EQ(rack.controls().auto_release_pct, 100.0f);
    EXPECT_EQ(rack.limiter().settings().program_release, 1.0f);

    // Toggling the limiter clears the guard.
    rack.update(1.0f, false, controls, PeakGuardMode::Live);
    EXPECT_EQ(rack.guard().gain, 1.0f);
}

// Four controls are set, and the limiter must see each one. Trim, links and contour are not part
// of OutputControls and must hold the fixed values checked here.
TEST(OutputRack, TruePeakControlsReachTheLimiter) {
    OutputRack rack(48000.0f);
    EXPECT_EQ(rack.limiter().settings().ceiling_db, DEFAULT_CEILING_DB);
    EXPECT_EQ(rack.guard().ceiling, 0.95f);
    OutputControls controls{-6.0f, 250.0f, 40.0f, 30.0f};
    rack.update(1.0f, true, controls, PeakGuardMode::TruePeak);
    const TruePeakLimiterSettings& s = rack.limiter().settings();
    EXPECT_EQ(s.input_trim_db, 0.0f);
    EXPECT_EQ(s.ceiling_db, -6.0f);
    EXPECT_EQ(s.release_ms, 250.0f);
    EXPECT_EQ(s.hold_ms, 40.0f);
    // Compared with the same float product, because 30 * 0.01 in float need not round to the same
    // bits as 0.3f.
    EXPECT_EQ(s.program_release, 30.0f * 0.01f);
    EXPECT_EQ(s.transient_link, 1.0f);
    EXPECT_EQ(s.release_link, 1.0f);
    EXPECT_EQ(s.gain_contour, 0.65f);
}

// The gain moves towards its target by a fixed share of the remaining distance per frame. With 720
// frames (15 ms) as time constant that share is about 0.00139, so the first frame gets about
// 0.9993, and after 720 frames the gain is 0.5 + 0.5 / e, about 0.684.
TEST(OutputRack, MasterGainGlidesOverFifteenMilliseconds) {
    OutputRack rack(48000.0f);
    rack.update(0.5f, true, OutputControls{}, PeakGuardMode::Live);
    std::vector<float> l(720, 1.0f);
    std::vector<float> r(720, -1.0f);
    rack.apply_master_gain(l, r);
    const double coefficient = 1.0 - std::exp(-1.0 / 720.0);
    EXPECT_NEAR(l[0], 1.0 - 0.5 * coefficient, 1e-6);
    EXPECT_EQ(r[0], -l[0]);
    EXPECT_NEAR(rack.master_gain(), 0.5 + 0.5 * std::exp(-1.0), 1e-4);
    // A non-finite gain keeps the previous target; reset lands on it.
    rack.update(std::numeric_limits<float>::quiet_NaN(), true, OutputControls{}, PeakGuardMode::Live);
    EXPECT_EQ(rack.master_gain_target(), 0.5f);
    rack.reset();
    EXPECT_EQ(rack.master_gain(), 0.5f);
}

// Output bits of the true-peak path (limiter, dry line, both meters and the
// report) over loud noise in uneven blocks, limited and then bypassed; the
// digest comes from the straightforward implementation and pins any
// restructuring of it.
TEST(OutputRack, TruePeakOutputBitsArePinned) {
    OutputRack rack(48000.0f);
    OutputControls controls;
    controls.hold_ms = 3.0f;
    rack.update(1.0f, true, controls, PeakGuardMode::TruePeak);
    std::vector<float> l = test_support::noise(6000, 31, 2.2f);
    std::vector<float> r = test_support::noise(6000, 32, 0.9f);
    test_support::BitsDigest d;
    std::size_t start = 0;
    for (std::size_t k = 0; start < l.size(); ++k) {
        // Block lengths run 37, 90, 143 and so on, wrapping to stay between 37 and 336. The bypass
        // flag is chosen per block, so it turns on with the first block that starts after frame
        // 4500.
        const std::size_t n = std::min<std::size_t>(l.size() - start, 37 + (k * 53) % 300);
        const OutputRackReport rep =
            rack.process(std::span(l).subspan(start, n), std::span(r).subspan(start, n), start > 4500);
        d.add(rep.peak);
        d.add(rep.min_gain);
        start += n;
    }
    d.add(l);
    d.add(r);
    EXPECT_EQ(d.value(), 0x0457c9bd59d48bf9ull);
}

// Equal channels are metered once: every block's peak is the one two fresh
// meters read from the output, through mono, stereo and mono again.
TEST(OutputRack, EqualChannelsReadTheSamePeakAsTwoMeters) {
    OutputRack rack(48000.0f);
    rack.update(1.0f, true, OutputControls{}, PeakGuardMode::TruePeak);
    std::vector<float> l = test_support::noise(5000, 33, 1.5f);
    std::vector<float> r = l;
    // The channels differ only in frames 1800 to 2599. When they part, the right meter's history
    // must already hold the samples of the mono stretch, or its first readings would be wrong.
    for (std::size_t i = 1800; i < 2600; ++i) r[i] *= 0.5f;
    TruePeakMeter left_meter, right_meter;
    std::size_t start = 0;
    for (std::size_t k = 0; start < l.size(); ++k) {
        const std::size_t n = std::min<std::size_t>(l.size() - start, 1 + (k * 53) % 300);
        const auto left = std::span(l).subspan(start, n);
        const auto right = std::span(r).subspan(start, n);
        const OutputRackReport rep = rack.process(left, right, false);
        // This must come after process, which has overwritten the spans with the output that the
        // rack metered.
        const float expected = std::fmax(left_meter.process_block(left), right_meter.process_block(right));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(rep.peak), std::bit_cast<std::uint32_t>(expected)) << "at " << start;
        start += n;
    }
}

TEST(TruePeakMeter, OutputBitsArePinned) {
    TruePeakMeter meter;
    test_support::BitsDigest d;
    // Each single reading goes into the digest, so a changed bit is caught even where it would not
    // alter the overall maximum.
    for (const float x : test_support::noise(4000, 41, 1.3f)) d.add(meter.process(x));
    EXPECT_EQ(d.value(), 0xc28330b134be510bull);
}

// Every lane width's block form reads, for each block of uneven length, the
// largest peak the frame form reads over the same samples, NaN included.
TEST(TruePeakMeter, EveryLaneWidthReadsTheFrameFormsPeaks) {
    std::vector<float> x = test_support::noise(3000, 43, 1.4f);
    // The NaN stays in the filter history for a while and so reaches several readings. The run of
    // 100 zeros is longer than that history, so whole blocks of silence are read as well.
    x[1234] = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t i = 2000; i < 2100; ++i) x[i] = 0.0f;
    using Width = TruePeakMeter::LaneWidth;
    for (const Width width : {Width::Sse, Width::Avx2, Width::Avx512}) {
        TruePeakMeter frames, blocks;
        // A width that the meter declines is passed over, so on a smaller processor the test
        // covers fewer widths.
        if (!blocks.use_lanes(width)) continue;
        std::size_t start = 0;
        for (std::size_t k = 0; start < x.size(); ++k) {
            const std::size_t n = std::min<std::size_t>(x.size() - start, 1 + (k * 37) % 150);
            float expected = 0.0f;
            // The maximum starts again at 0 for each block while the meter keeps its history,
            // which is what process_block has to reproduce.
            for (std::size_t i = start; i < start + n; ++i) expected = std::fmax(expected, frames.process(x[i]));
            const float peak = blocks.process_block(std::span(x).subspan(start, n));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(peak), std::bit_cast<std::uint32_t>(expected))
                << "width " << static_cast<int>(width) << " at " << start;
            start += n;
        }
    }
}

// Buffers are created before the counted section and the checks come after it, so only calls on
// the rack and plain copies are counted. Both modes, limiter on and off, and bypass for sizes
// divisible by 3 are covered.
TEST(OutputRack, ProcessDoesNotAllocate) {
    OutputRack rack(48000.0f);
    std::vector<float> source = sine(1024, 1000.0, 1.5);
    std::vector<float> l(1024);
    std::vector<float> r(1024);
    float sink = 0.0f;
    const std::size_t count = test_support::allocations_in([&] {
        int round = 0;
        for (const PeakGuardMode mode : {PeakGuardMode::Live, PeakGuardMode::TruePeak}) {
            for (const bool enabled : {true, false}) {
                for (const std::size_t size : test_support::kBlockSizes) {
                    OutputControls controls;
                    // The hold time cycles through 0 to 6 ms, so successive updates bring changed
                    // controls and the path that applies new settings is counted too.
                    controls.hold_ms = static_cast<float>(round++ % 7);
                    rack.update(0.9f, enabled, controls, mode);
                    std::copy_n(source.begin(), size, l.begin());
                    std::copy_n(source.begin(), size, r.begin());
                    rack.apply_master_gain(std::span(l).first(size), std::span(r).first(size));
                    const OutputRackReport rep =
                        rack.process(std::span(l).first(size), std::span(r).first(size), size % 3 == 0);
                    sink += rep.min_gain + rep.peak;
                }
            }
        }
        rack.reset();
    });
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::loudness_test
