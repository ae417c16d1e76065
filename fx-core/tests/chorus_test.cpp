/*
 * Checks the stereo chorus, from settings through storage and preparation to frame-by-frame
 * processing, and the standalone wrapper that fades between a chorus and an alternative signal.
 * Most signal tests choose inputs whose output can be predicted: noise through a fixed tap must
 * return as delayed noise, and a ramp reveals the delay in use. Timing tests rely on one rule of
 * the state: changes made before the first frame apply at once, while later ones glide or
 * crossfade. Other tests run two instances side by side and demand equal bits, and the last one
 * counts allocations while settings keep changing.
 */
#include "fx_core/chorus.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "fx_core/modulation.hpp"
#include "fx_core/numeric.hpp"
#include "test_support/alloc_counter.hpp"

namespace fx_core::chorus_test {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A fixed seed makes runs repeatable. Callers use a different seed for each channel, so swapped or
// leaked channels show up.
std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> out(n);
    for (float& x : out) x = dist(rng);
    return out;
}

// Storage depends on the rate alone; the settings come in at the prepare step. The returned state
// is not running yet, so an update or tempo sync before the first frame takes effect without a
// glide.
StereoChorusState prepared(double rate, const StereoChorusSettings& settings) {
    auto storage = stereo_chorus_storage(rate);
    EXPECT_TRUE(storage.has_value());
    return prepare_stereo_chorus(*storage, settings);
}

// One plain tap: voice 0 only (no tap spread), no excursion, no drift, filters
// off, width 1, 0 dB, fully wet. The output is the input delayed by the base.
StereoChorusSettings plain_tap(double base_ms) {
    StereoChorusSettings s;
    s.voices = 1;
    s.base_delay_ms = base_ms;
    // With no excursion the LFO has nothing to scale, so the delay stays at base_ms whatever the
    // phase. Tests that need movement or filtering switch those parts back on one at a time.
    s.excursion_ms = 0.0;
    s.tap_spread_ms = 0.0;
    s.drift = 0.0;
    s.low_cut_hz = 0.0;
    s.high_cut_hz = 0.0;
    s.width = 1.0;
    s.wet_gain_db = 0.0;
    s.dry_wet = 1.0;
    return s;
}

TEST(StereoChorusSettings, SanitisesEveryField) {
    const StereoChorusSettings d;
    // Takes a pointer to member, so each case changes a single field and the whole-struct
    // comparison also proves that the other fields are left alone.
    const auto with = [](auto field, auto value) {
        StereoChorusSettings s;
        s.*field = value;
        return s;
    };
    using S = StereoChorusSettings;
    struct Case {
        const char* what;
        StereoChorusSettings in, out;
    };
    // Two rules are at work: NaN and infinities fall back to the default of that field, while
    // finite values outside the range move to the nearest limit. So an excursion of minus infinity
    // becomes the default and not the lower limit.
    const Case cases[] = {
        {"voices 0", with(&S::voices, std::uint8_t{0}), with(&S::voices, std::uint8_t{1})},
        {"voices 9", with(&S::voices, std::uint8_t{9}), with(&S::voices, std::uint8_t{4})},
        {"rate NaN", with(&S::rate_hz, kNan), d},
        {"rate 40", with(&S::rate_hz, 40.0), with(&S::rate_hz, 12.0)},
        {"cycle inf", with(&S::cycle_beats, kInf), d},
        {"cycle 20", with(&S::cycle_beats, 20.0), with(&S::cycle_beats, 16.0)},
        {"base NaN", with(&S::base_delay_ms, kNan), d},
        {"base 1", with(&S::base_delay_ms, 1.0), with(&S::base_delay_ms, 2.0)},
        {"excursion -inf", with(&S::excursion_ms, -kInf), d},
        {"tap 30", with(&S::tap_spread_ms, 30.0), with(&S::tap_spread_ms, 18.0)},
        {"spread NaN", with(&S::voice_phase_spread, kNan), d},
        {"right phase 270", with(&S::right_phase_degrees, 270.0), with(&S::right_phase_degrees, 180.0)},
        {"blend NaN", with(&S::blend, kNan), d},
        {"drift -1", with(&S::drift, -1.0), with(&S::drift, 0.0)},
        {"low cut NaN", with(&S::low_cut_hz, kNan), d},
        {"high cut 30000", with(&S::high_cut_hz, 30000.0), with(&S::high_cut_hz, 20000.0)},
        {"width 3", with(&S::width, 3.0), with(&S::width, 2.0)},
        {"wet gain -40", with(&S::wet_gain_db, -40.0), with(&S::wet_gain_db, -18.0)},
        {"dry/wet NaN", with(&S::dry_wet, kNan), d},
    };
    for (const Case& c : cases) EXPECT_EQ(sanitize_stereo_chorus_settings(c.in), c.out) << c.what;
}

TEST(StereoChorusSettings, ValuesMapInDescriptorOrder) {
    // The descriptors' default values and the struct's own defaults are written in two places, and
    // this keeps them in step.
    std::vector<double> defaults;
    for (const ParameterDescriptor& p : STEREO_CHORUS_DESCRIPTORS) defaults.push_back(p.default_value);
    EXPECT_EQ(stereo_chorus_settings_from_values(defaults), StereoChorusSettings{});

    // The digits of each value after the first name its position, such as 0.7 at index 7 and 0.13
    // at index 13, so two swapped fields can't cancel out. Excursion comes before base delay here,
    // and cycle_beats is last.
    const std::vector<double> v = {2.9, 1.0, 2.0, 3.0, 4.0, 0.5, 6.0, 0.7, 0.8, 9.0, 10.0, 1.1, 12.0, 0.13, 14.0};
    const StereoChorusSettings s = stereo_chorus_settings_from_values(v);
    EXPECT_EQ(s.voices, 2);  // truncated
    EXPECT_EQ(s.rate_hz, 1.0);
    EXPECT_EQ(s.excursion_ms, 2.0);
    EXPECT_EQ(s.base_delay_ms, 3.0);
    EXPECT_EQ(s.tap_spread_ms, 4.0);
    EXPECT_EQ(s.voice_phase_spread, 0.5);
    EXPECT_EQ(s.right_phase_degrees, 6.0);
    EXPECT_EQ(s.blend, 0.7);
    EXPECT_EQ(s.drift, 0.8);
    EXPECT_EQ(s.low_cut_hz, 9.0);
    EXPECT_EQ(s.high_cut_hz, 10.0);
    EXPECT_EQ(s.width, 1.1);
    EXPECT_EQ(s.wet_gain_db, 12.0);
    EXPECT_EQ(s.dry_wet, 0.13);
    EXPECT_EQ(s.cycle_beats, 14.0);

    // The voice count is saturated to the range of a byte before conversion: 300 becomes 255, and
    // negative values and NaN become 0. Limiting the count to 1 to 4 is left to the sanitising
    // step, so 0 and 255 are correct results here.
    const std::pair<double, int> voice_cases[] = {{300.0, 255}, {-1.0, 0}, {kNan, 0}, {3.0, 3}};
    for (auto [value, voices] : voice_cases) {
        std::vector<double> w = defaults;
        w[0] = value;
        EXPECT_EQ(stereo_chorus_settings_from_values(w).voices, voices) << value;
    }
}

TEST(StereoChorus, StorageIsTwo78msLinesAtTheClampedRate) {
    struct Case {
        double rate;
        double stored;
        std::uint64_t frames;
    };
    // The frame count is 78 ms plus 3 frames: 0.078 * 48000 = 3744 gives 3747, and 624 gives 627
    // at 8000 Hz. Rates are held between 8000 and 384000 Hz, and NaN selects 48000.
    const Case cases[] = {
        {48000.0, 48000.0, 3747},
        {8000.0, 8000.0, 627},
        {1000.0, 8000.0, 627},
        {kNan, 48000.0, 3747},
        {1e9, 384000.0, 29955},
    };
    for (const Case& c : cases) {
        auto storage = stereo_chorus_storage(c.rate);
        ASSERT_TRUE(storage.has_value());
        EXPECT_EQ(storage->sample_rate, c.stored);
        EXPECT_EQ(storage->layout.lines[0].frames, c.frames);
        EXPECT_EQ(storage->layout.lines[1].frames, c.frames);
        // The factor 8 matches one 4-byte float per frame in each of the two lines.
        EXPECT_EQ(storage->layout.size, (StorageSize{8 * c.frames, 2}));
        const StereoChorusState s = prepare_stereo_chorus(*storage, StereoChorusSettings{});
        EXPECT_EQ(s.left.length(), c.frames);
        // The length follows the clamped rate and not the requested one: a request for 1000 Hz
        // gives 0.024 * 8000 = 192 frames.
        EXPECT_EQ(s.crossfade_length, static_cast<std::uint64_t>(std::round(0.024 * c.stored)));
    }
}

// Delay 1 is the previous frame: a 2 ms base at 8000 Hz repeats the input
// exactly 16 frames later, with the cut stages switched off.
TEST(StereoChorus, PlainTapIsAnExactDelay) {
    StereoChorusState s = prepared(8000.0, plain_tap(2.0));
    const std::vector<float> l = noise(400, 1), r = noise(400, 2);
    for (std::size_t n = 0; n < l.size(); ++n) {
        // The trailing underscore in or_ is needed because or is an operator token in C++.
        const auto [ol, or_] = process_stereo_chorus(s, l[n], r[n], true);
        // For the first 16 frames the tap reads before the start of the signal, where a freshly
        // prepared line holds silence.
        const float wl = n >= 16 ? l[n - 16] : 0.0f;
        const float wr = n >= 16 ? r[n - 16] : 0.0f;
        ASSERT_TRUE(bits_equal(ol, wl)) << n;
        ASSERT_TRUE(bits_equal(or_, wr)) << n;
    }
}

TEST(StereoChorus, DryWetZeroAndInactivePassTheInputWhileRecording) {
    StereoChorusSettings dry;
    dry.dry_wet = 0.0;
    StereoChorusState a = prepared(48000.0, dry);
    StereoChorusState b = prepared(48000.0, StereoChorusSettings{});
    const std::vector<float> l = noise(500, 3), r = noise(500, 4);
    for (std::size_t n = 0; n < l.size(); ++n) {
        const auto [al, ar] = process_stereo_chorus(a, l[n], r[n], true);
        const auto [bl, br] = process_stereo_chorus(b, l[n], r[n], false);
        ASSERT_TRUE(bits_equal(al, l[n]) && bits_equal(ar, r[n])) << n;
        ASSERT_TRUE(bits_equal(bl, l[n]) && bits_equal(br, r[n])) << n;
    }
    // sample_at(1) is the newest recorded frame. Both states must have written their input even
    // though the output bypassed the effect; otherwise switching the effect on later would play
    // stale or silent history.
    EXPECT_EQ(a.left.sample_at(1), l.back());
    EXPECT_EQ(b.right.sample_at(1), r.back());
}

TEST(StereoChorus, WidthZeroIsMonoAndTheLowCutRemovesDc) {
    StereoChorusSettings mono;
    mono.width = 0.0;
    // Fully wet, because at width 0 only the wet part is mono; the independent dry channels would
    // make the outputs differ.
    mono.dry_wet = 1.0;
    StereoChorusState s = prepared(48000.0, mono);
    const std::vector<float> l = noise(2000, 5), r = noise(2000, 6);
    for (std::size_t n = 0; n < l.size(); ++n) {
        const auto [ol, or_] = process_stereo_chorus(s, l[n], r[n], true);
        ASSERT_TRUE(bits_equal(ol, or_)) << n;
    }

    StereoChorusSettings dc = plain_tap(9.0);
    dc.low_cut_hz = 120.0;
    StereoChorusState c = prepared(48000.0, dc);
    std::pair<float, float> out{};
    // One second is far longer than a 120 Hz filter needs to settle, so only the final frame is
    // checked. Opposite signs on the two channels test each channel's filter on its own.
    for (int n = 0; n < 48000; ++n) out = process_stereo_chorus(c, 1.0f, -1.0f, true);
    EXPECT_LT(std::fabs(out.first), 1e-3f);
    EXPECT_LT(std::fabs(out.second), 1e-3f);
}

TEST(StereoChorus, TempoSync) {
    constexpr double fs = 48000.0;
    struct Case {
        double beats;
        double bpm;  // synced after prepare
        double want_hz;
        double want_tempo;
    };
    // The synced rate is bpm / 60 / beats, held between 0.02 and 12 Hz: 90 bpm over 4 beats gives
    // 0.375 Hz. A tempo that is zero, negative or not finite leaves the previous one in place.
    // With 0 beats the tempo is still stored, but the rate comes from rate_hz.
    const Case cases[] = {
        {1.0, 120.0, 2.0, 120.0},    // the starting tempo
        {0.25, 300.0, 12.0, 300.0},  // 20 Hz, clamped
        {4.0, 90.0, 0.375, 90.0},
        {16.0, 60.0, 0.0625, 60.0},
        {16.0, 10.0, 0.02, 10.0},    // 1/96 Hz, raised to 0.02
        {1.0, 0.0, 2.0, 120.0},      // ignored
        {1.0, kNan, 2.0, 120.0},
        {1.0, -60.0, 2.0, 120.0},
        {1.0, kInf, 2.0, 120.0},
        {0.0, 300.0, 0.65, 300.0},   // free-running: the tempo has no effect
    };
    for (const Case& c : cases) {
        StereoChorusSettings settings;
        settings.cycle_beats = c.beats;
        StereoChorusState s = prepared(fs, settings);
        sync_stereo_chorus_tempo(s, c.bpm);
        EXPECT_EQ(s.tempo_bpm, c.want_tempo) << c.beats << " beats at " << c.bpm;
        // The increment is in cycles per frame, so multiplying by the sample rate gives Hz.
        EXPECT_NEAR(s.increment.target * fs, c.want_hz, 1e-12) << c.beats << " beats at " << c.bpm;
        EXPECT_EQ(s.increment.current, s.increment.target) << "not running yet: jumps";
    }

    // Once running, a tempo change glides the LFO rate.
    StereoChorusSettings synced;
    synced.cycle_beats = 1.0;
    StereoChorusState s = prepared(fs, synced);
    // One processed frame is enough to mark the state as running, and from then on a new tempo
    // must glide.
    process_stereo_chorus(s, 0.0f, 0.0f, true);
    sync_stereo_chorus_tempo(s, 240.0);
    EXPECT_DOUBLE_EQ(s.increment.target, 4.0 / fs);
    EXPECT_DOUBLE_EQ(s.increment.current, 2.0 / fs);
    for (int n = 0; n < 864; ++n) {  // 18 ms
        // Sending the same tempo again on each frame must not restart or disturb the glide; a
        // restart would keep the rate from following the expected curve.
        sync_stereo_chorus_tempo(s, 240.0);
        process_stereo_chorus(s, 0.0f, 0.0f, true);
    }
    // After one time constant 1/e of the distance remains: from 2 Hz towards 4 Hz that is 4 -
    // 0.736 = 3.264 Hz.
    EXPECT_NEAR(s.increment.current * fs, 4.0 - 2.0 * std::exp(-1.0), 1e-6);
}

// With a linear ramp as input the cubic read is exact, so the output tells the
// delay of every frame: D = n − out.
TEST(StereoChorus, LfoShapesAndRightPhase) {
    constexpr double fs = 8000.0;
    for (double blend : {0.0, 1.0, 0.5}) {
        // The LFO runs from 0 to 1 and adds to the base, so the delay moves between 80 and 160
        // frames and never drops below the base.
        StereoChorusSettings st = plain_tap(10.0);  // 80 frames
        st.excursion_ms = 10.0;                   // 80 frames
        st.rate_hz = 2.0;
        st.right_phase_degrees = 90.0;
        st.blend = blend;
        StereoChorusState s = prepared(fs, st);
        const auto lfo = [blend](double ph) {
            double v = 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * ph);
            // The quarter-cycle shift lines the triangle up with the sine: both give 0.5 at phase
            // 0, 1 at phase 0.25 and 0 at phase 0.75. Blending them therefore changes the shape
            // but not the timing.
            const double tri = 2.0 * std::fabs(ph + 0.25 - std::round(ph + 0.25));
            return v + (tri - v) * blend;
        };
        double worst = 0.0;
        for (int n = 0; n < 8000; ++n) {
            const float x = static_cast<float>(n);
            const auto [ol, or_] = process_stereo_chorus(s, x, x, true);
            // The longest delay is 160 frames, so by frame 200 the taps read only the ramp and no
            // longer the silence before it.
            if (n < 200) continue;
            // One cycle takes 4000 frames, so the run covers two. Frame 0 must use phase 0:
            // advancing the phase before the read would shift the sine's delay by up to 0.06
            // frames, more than the 0.01 allowed below.
            const double p = std::fmod(n * (2.0 / fs), 1.0);
            worst = std::fmax(worst, std::fabs((n - ol) - (80.0 + 80.0 * lfo(p))));
            // The 90 degree right phase puts the right channel a quarter of a cycle ahead of the
            // left.
            worst = std::fmax(worst, std::fabs((n - or_) - (80.0 + 80.0 * lfo(p + 0.25))));
        }
        EXPECT_LT(worst, 0.01) << "blend " << blend;
    }
}

TEST(StereoChorus, VoiceCountDropFadesWithoutALevelChange) {
    constexpr double fs = 48000.0;
    // All four voices read the same point of the line, so their weighted sum equals a single tap
    // as long as the level correction follows the fading gains.
    StereoChorusSettings four = plain_tap(2.0);  // 96 frames for every voice
    four.voices = 4;
    StereoChorusState s = prepared(fs, four);
    // Settling from 1 to below 1e-9 takes about 21 glide times.
    const std::vector<float> l = noise(24000, 7), r = noise(24000, 8);
    StereoChorusSettings one = four;
    one.voices = 1;
    for (std::size_t n = 0; n < l.size(); ++n) {
        if (n == 200) update_stereo_chorus(s, one);
        // Frames 200 to 1063 have been processed by now, which is 864 frames or one 18 ms glide
        // time, so the gain of a dropped voice has fallen to 1/e.
        if (n == 200 + 864) {  // 18 ms after the change
            EXPECT_NEAR(s.voice_gains[1].current, std::exp(-1.0), 1e-6);
            EXPECT_EQ(s.voice_gains[0].current, 1.0);
        }
        const auto [ol, or_] = process_stereo_chorus(s, l[n], r[n], true);
        const float wl = n >= 96 ? l[n - 96] : 0.0f;
        const float wr = n >= 96 ? r[n - 96] : 0.0f;
        // The expected signal is the same before, during and after the fade; a correction that
        // jumped straight to the one-voice level would show here.
        ASSERT_NEAR(ol, wl, 1e-6f) << n;
        ASSERT_NEAR(or_, wr, 1e-6f) << n;
    }
    // The gains must land on exactly 0, not merely close to it, since an exponential glide would
    // otherwise go on shrinking. Settling takes about 21 * 864 = 18000 frames, which is why the
    // run lasts 24000.
    for (std::size_t v = 1; v < 4; ++v) {
        EXPECT_EQ(s.voice_gains[v].current, 0.0) << "settled and skipped";
        EXPECT_EQ(s.voice_gains[v].target, 0.0);
    }
}

// A base delay change crossfades old and new taps over round(0.024·fs) frames
// with a smoothstep; a second change waits for the first to finish.
TEST(StereoChorus, BaseDelayChangesCrossfade) {
    constexpr double fs = 8000.0;  // 192 crossfade frames
    StereoChorusState s = prepared(fs, plain_tap(2.0));
    ASSERT_EQ(s.crossfade_length, 192u);
    StereoChorusSettings to32 = plain_tap(4.0), to24 = plain_tap(3.0), same = plain_tap(4.0);
    // The update must compare sanitised settings. Comparing raw values would see a change in
    // dry_wet, although the stored value stays 1.
    same.dry_wet = 5.0;  // sanitises to the stored 1

    std::vector<double> delays;
    for (int n = 0; n < 800; ++n) {
        if (n == 100) update_stereo_chorus(s, to32);
        if (n == 120) update_stereo_chorus(s, same);
        // Arrives 50 frames into the first fade, so it has to wait until frame 100 + 192 = 292 and
        // then runs until 484.
        if (n == 150) update_stereo_chorus(s, to24);
        const float x = static_cast<float>(n);
        // The input at frame n is n, so n minus the output is the delay. While two taps are mixed,
        // the result is the weighted mean of their delays.
        delays.push_back(n - static_cast<double>(process_stereo_chorus(s, x, x, true).first));
    }
    const auto smooth = [](double k) {
        const double x = k / 192.0;
        return (3.0 - 2.0 * x) * x * x;
    };
    // Starts after the first frames, where the 16-frame tap still reads silence and the difference
    // doesn't give the delay.
    for (int n = 40; n < 800; ++n) {
        double want;
        if (n < 100) {
            want = 16.0;
        } else if (n < 292) {
            // Halfway, at frame 196, the smoothstep is 0.5 and the measured delay is 16 + 8 = 24
            // frames.
            want = 16.0 + 16.0 * smooth(n - 100);
        } else if (n < 484) {
            want = 32.0 - 8.0 * smooth(n - 292);
        } else {
            want = 24.0;
        }
        ASSERT_NEAR(delays[static_cast<std::size_t>(n)], want, 1e-3) << n;
    }
}

TEST(StereoChorus, ResetReproducesAFreshState) {
    StereoChorusSettings first;
    first.voices = 4;
    first.blend = 0.4;
    first.dry_wet = 0.7;
    StereoChorusSettings second;
    second.voices = 2;
    second.base_delay_ms = 20.0;
    second.rate_hz = 3.0;
    second.width = 1.6;
    second.low_cut_hz = 300.0;
    second.high_cut_hz = 0.0;

    StereoChorusState used = prepared(44100.0, first);
    const std::vector<float> warm = noise(3000, 9);
    for (float x : warm) process_stereo_chorus(used, x, -x, true);
    // The second settings differ in voices, delay, rate, width and filters, so the reset has
    // several kinds of unfinished change to settle.
    update_stereo_chorus(used, second);  // glides and a crossfade in flight
    for (int n = 0; n < 100; ++n) process_stereo_chorus(used, warm[n], warm[n], true);
    // The reset drops the recorded signal but keeps the latest settings, with their glides
    // finished. That is why the state is compared with one prepared from the second settings and
    // not from the first.
    reset_stereo_chorus(used);
    EXPECT_FALSE(used.running);

    StereoChorusState fresh = prepared(44100.0, second);
    const std::vector<float> l = noise(5000, 10), r = noise(5000, 11);
    for (std::size_t n = 0; n < l.size(); ++n) {
        // 120 is the starting tempo, so these calls must leave both states unchanged.
        sync_stereo_chorus_tempo(used, 120.0);
        sync_stereo_chorus_tempo(fresh, 120.0);
        const auto a = process_stereo_chorus(used, l[n], r[n], true);
        const auto b = process_stereo_chorus(fresh, l[n], r[n], true);
        ASSERT_TRUE(bits_equal(a.first, b.first) && bits_equal(a.second, b.second)) << n;
    }
}

TEST(StandaloneChorus, CrossfadeBetweenAlternativeAndChorus) {
    constexpr float fs = 48000.0f;
    const std::vector<float> l = noise(2000, 12), r = noise(2000, 13);
    const std::vector<float> al = noise(2000, 14), ar = noise(2000, 15);

    // Crossfade at 0: the alternative pair exactly.
    StandaloneChorus off = standalone_chorus_new(fs);
    // The chorus input differs from the alternative pair, so any trace of the chorus in the output
    // would break the bit comparison. This loop also leaves the instance running, which the fade
    // test below depends on.
    for (std::size_t n = 0; n < l.size(); ++n) {
        const auto [ol, or_] = standalone_chorus_process(off, l[n], r[n], al[n], ar[n]);
        ASSERT_TRUE(bits_equal(ol, al[n]) && bits_equal(or_, ar[n])) << n;
    }

    // Set before the first frame: the chorus at once, as a graph chorus with
    // the default settings would play it.
    StandaloneChorus on = standalone_chorus_new(fs);
    standalone_chorus_set_crossfade(on, 1.0);
    // The reference runs the chorus alone on the same input, so equal bits also show that the
    // alternative signal adds nothing at crossfade 1.
    StereoChorusState reference = prepared(fs, StereoChorusSettings{});
    for (std::size_t n = 0; n < l.size(); ++n) {
        const auto a = standalone_chorus_process(on, l[n], r[n], al[n], ar[n]);
        const auto b = process_stereo_chorus(reference, l[n], r[n], true);
        ASSERT_TRUE(bits_equal(a.first, b.first) && bits_equal(a.second, b.second)) << n;
    }

    // Switched while running: a 12 ms fade.
    standalone_chorus_set_crossfade(off, 1.0);
    EXPECT_EQ(off.crossfade.current, 0.0);
    // 576 frames are 12 ms at 48000 Hz, which is the time constant and not the full length of the
    // fade: about 63 percent is done by then.
    for (int n = 0; n < 576; ++n) standalone_chorus_process(off, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(off.crossfade.current, 1.0 - std::exp(-1.0), 1e-9);

    // Reset: the fade jumps to its target, and a new target applies at once.
    standalone_chorus_set_crossfade(off, 0.0);
    standalone_chorus_process(off, 0.0f, 0.0f, 0.0f, 0.0f);
    standalone_chorus_reset(off);
    EXPECT_EQ(off.crossfade.current, 0.0);
    EXPECT_FALSE(off.running);
    // The reset cleared the running flag, so this behaves like a change before the first frame and
    // skips the fade.
    standalone_chorus_set_crossfade(off, 1.0);
    EXPECT_EQ(off.crossfade.current, 1.0);
}

// Nothing upstream guards the rack's chorus: a non-finite sample must not
// reach the lines, where it would latch in the wet filters.
TEST(StandaloneChorus, NonFiniteInputIsSilenced) {
    StandaloneChorus bad = standalone_chorus_new(48000.0f);
    StandaloneChorus good = standalone_chorus_new(48000.0f);
    standalone_chorus_set_crossfade(bad, 1.0);
    standalone_chorus_set_crossfade(good, 1.0);
    const std::vector<float> l = noise(20000, 16), r = noise(20000, 17);
    // The right channel takes these in reverse order, so in each of the three affected frames both
    // inputs are non-finite.
    const float poison[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (std::size_t n = 0; n < l.size(); ++n) {
        const bool hit = n >= 1000 && n < 1003;
        const float bl = hit ? poison[n - 1000] : l[n];
        const float br = hit ? poison[2 - (n - 1000)] : r[n];
        const auto a = standalone_chorus_process(bad, bl, br, 0.0f, 0.0f);
        // The good instance gets zeros in the affected frames, which pins down the rule: a
        // non-finite sample is replaced by 0 and not by the previous value.
        const auto b = standalone_chorus_process(good, hit ? 0.0f : l[n], hit ? 0.0f : r[n], 0.0f, 0.0f);
        ASSERT_TRUE(std::isfinite(a.first) && std::isfinite(a.second)) << n;
        // The comparison goes on for about 19000 frames after the bad samples, so anything left
        // behind in the delay lines or filters would be caught when it is read.
        ASSERT_TRUE(bits_equal(a.first, b.first) && bits_equal(a.second, b.second)) << n;
    }
}

// The block form against frame-by-frame processing while the crossfade sits
// on the alternative (where the chorus idles), through a base-delay change,
// a wet-filter change, a visit to the chorus and back, with non-finite input.
TEST(StandaloneChorus, BlocksGiveTheFrameBits) {
    StandaloneChorus frame = standalone_chorus_new(48000.0f);
    StandaloneChorus block = standalone_chorus_new(48000.0f);
    std::vector<float> in_l = noise(30000, 31), in_r = noise(30000, 32);
    in_l[7000] = std::numeric_limits<float>::infinity();
    in_r[9000] = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> alt_l = noise(30000, 33), alt_r = noise(30000, 34);
    // The block form overwrites its input spans, so it works on copies while the frame form reads
    // the untouched originals.
    std::vector<float> l = in_l, r = in_r;
    std::size_t at = 0;
    for (std::size_t i = 0; at < l.size(); ++i) {
        StereoChorusSettings settings;
        // The index i counts blocks, not frames. The delay changes at block 6, the low cut at
        // block 9, and the chorus is audible from block 14 to 17, so the visit depends on history
        // and filter state built up while it was idle.
        settings.base_delay_ms = i >= 6 ? 20.0 : 9.0;
        settings.low_cut_hz = i >= 9 ? 300.0 : 120.0;
        for (StandaloneChorus* c : {&frame, &block}) {
            // Both instances get the same calls at the same block boundaries; otherwise their
            // glides would start on different frames.
            update_stereo_chorus(c->chorus, settings);
            standalone_chorus_set_crossfade(*c, i >= 14 && i < 18 ? 1.0 : 0.0);
        }
        // The last block is cut to the frames that remain.
        const std::size_t n = std::min(test_support::kBlockSizes[i % std::size(test_support::kBlockSizes)], l.size() - at);
        standalone_chorus_process_block(block, std::span(l).subspan(at, n), std::span(r).subspan(at, n),
                                        std::span(alt_l).subspan(at, n), std::span(alt_r).subspan(at, n));
        for (std::size_t j = at; j < at + n; ++j) {
            const auto [fl, fr] = standalone_chorus_process(frame, in_l[j], in_r[j], alt_l[j], alt_r[j]);
            // Even when only the alternative is heard, the chorus has to keep its state up to
            // date. A mistake made during the idle blocks may show only once the crossfade moves
            // towards the chorus.
            ASSERT_TRUE(bits_equal(fl, l[j])) << j;
            ASSERT_TRUE(bits_equal(fr, r[j])) << j;
        }
        at += n;
    }
}

TEST(ChorusRealTime, ProcessDoesNotAllocate) {
    constexpr float fs = 48000.0f;
    StereoChorusState graph = prepared(fs, StereoChorusSettings{});
    StandaloneChorus module = standalone_chorus_new(fs);
    ModulationEngine engine(fs, ModulationSettings{});
    // Buffers are made before the counted section, and each block size must fit in their 1024
    // samples.
    const std::vector<float> l = noise(1024, 18), r = noise(1024, 19);
    std::vector<float> mono(1024);
    StereoChorusSettings settings;
    std::pair<float, float> sink{};
    // Only allocations made inside the lambda count. The test assertions stay outside it, so that
    // their own work can't add to the total.
    const std::size_t count = test_support::allocations_in([&] {
        for (int round = 0; round < 4; ++round) {
            for (std::size_t n : test_support::kBlockSizes) {
                // Changes between blocks keep crossfades, fades and glides running.
                settings.voices = static_cast<std::uint8_t>(1 + n % 4);
                // The delay falls between 2 and 47 ms, the voice count between 1 and 4, and the
                // blend is 0, 0.5 or 1, depending on the block size n.
                settings.base_delay_ms = 2.0 + static_cast<double>(n % 46);
                settings.blend = (n % 3) * 0.5;
                update_stereo_chorus(graph, settings);
                update_stereo_chorus(module.chorus, settings);
                standalone_chorus_set_crossfade(module, (n / 7) % 2 == 0 ? 1.0 : 0.0);
                for (std::size_t i = 0; i < n; ++i) mono[i] = (l[i] + r[i]) * 0.5f;
                // The engine works on the mono buffer, which then serves as both sides of the
                // alternative signal below.
                engine.process(std::span(mono.data(), n));
                for (std::size_t i = 0; i < n; ++i) {
                    // The tempo goes up by 1 bpm per round, so the sync call sees new values as
                    // well as repeated ones.
                    sync_stereo_chorus_tempo(graph, 120.0 + round);
                    sink = process_stereo_chorus(graph, l[i], r[i], true);
                    sink = standalone_chorus_process(module, l[i], r[i], mono[i], mono[i]);
                }
            }
        }
    });
    EXPECT_EQ(count, 0u);
    // Reading the last output gives the processing results a use and confirms that the run ended
    // on a finite value.
    EXPECT_TRUE(std::isfinite(sink.first));
}

}  // namespace
}  // namespace fx_core::chorus_test
