/*
 * Exercises the octave effect from its pitch detector up to its finished output. The detector
 * decimates the input and analyses it at intervals; accepted detections set the tracked pitch,
 * from which the voices below and above the note are derived. Tests check the detector alone, then
 * the acceptance rules with hand-made detections, then whole nodes fed with sines. The later tests
 * hold the mono block form and the wider vector passes to the exact bits of the baseline frame
 * form. They rely on copies of one node receiving identical input and updates.
 */
#include "fx_core/octave.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "fx_core/cpu_features.hpp"
#include "fx_core/numeric.hpp"
#include "test_support/alloc_counter.hpp"

namespace fx_core::octave_test {
namespace {

using namespace octave_param;
using Values = std::array<double, OCTAVE_VALUE_COUNT>;
using Kind = OctaveDetection::Kind;

constexpr float kFs = 48000.0f;
constexpr double kTwoPi = 6.283185307179586;

Values defaults() {
    Values v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = OCTAVE_DESCRIPTORS[i].default_value;
    return v;
}

float sine(double frequency, double amplitude, std::size_t n, float fs = kFs) {
    // The phase is computed in double from the frame index rather than accumulated, so long runs
    // do not drift in frequency.
    return static_cast<float>(amplitude * std::sin(kTwoPi * frequency * static_cast<double>(n) / fs));
}

// Frequency from the upward zero crossings (linearly interpolated) of x.
double crossing_frequency(const std::vector<float>& x, float fs) {
    double first = -1.0, last = -1.0;
    std::size_t count = 0;
    for (std::size_t n = 1; n < x.size(); ++n) {
        if (x[n - 1] < 0.0f && x[n] >= 0.0f) {
            // Places the crossing between the two samples on a straight line. With -0.1 followed
            // by 0.3 the fraction is -0.1 / -0.4 = 0.25, a quarter of a sample after n - 1.
            const double t = static_cast<double>(n - 1) + x[n - 1] / (x[n - 1] - x[n]);
            if (first < 0.0) first = t;
            last = t;
            ++count;
        }
    }
    // One crossing spans no period, so there is nothing to measure and the result is 0.
    if (count < 2) return 0.0;
    // The crossings enclose one period fewer than their number: 11 crossings spread over 4800
    // samples at 48 kHz are 10 periods, or 100 Hz.
    return static_cast<double>(count - 1) * fs / (last - first);
}

TEST(Octave, DescriptorTable) {
    ASSERT_EQ(OCTAVE_VALUE_COUNT, 15u);
    EXPECT_EQ(OCTAVE_DESCRIPTORS[DRY_LEVEL].name, "Dry level");
    EXPECT_EQ(OCTAVE_DESCRIPTORS[PITCH_GLIDE].name, "Pitch glide");
    EXPECT_EQ(OCTAVE_DESCRIPTORS[ATTACK_TIME].id, 18);
    EXPECT_EQ(OCTAVE_DESCRIPTORS[RELEASE_TIME].id, 19);
    std::set<int> ids;
    for (const ParameterDescriptor& d : OCTAVE_DESCRIPTORS) {
        EXPECT_LE(d.min, d.default_value) << d.name;
        EXPECT_LE(d.default_value, d.max) << d.name;
        EXPECT_FALSE(d.discrete) << d.name;
        ids.insert(d.id);
    }
    // A set drops duplicates, so its size equals the row count only when all ids differ.
    EXPECT_EQ(ids.size(), OCTAVE_VALUE_COUNT);
}

TEST(OctaveDetector, SetupPerSampleRate) {
    struct Case {
        float fs;
        std::uint64_t decimation;
        double rate;
        std::uint64_t window, hop, maximum_lag;
    };
    // The decimation is the whole part of fs / 3000: 44100 / 3000 = 14.7 gives 14 and a rate of
    // 3150. The window is about 36 ms of decimated frames (0.036 * 3000 = 108) and the hop about a
    // tenth of it. Rates that divide down to 3000 therefore share one set of sizes.
    const Case cases[] = {
        {48000.0f, 16, 3000.0, 108, 11, 138},
        {44100.0f, 14, 3150.0, 113, 11, 145},
        {8000.0f, 2, 4000.0, 144, 14, 183},
        {96000.0f, 32, 3000.0, 108, 11, 138},
        {384000.0f, 128, 3000.0, 108, 11, 138},
    };
    for (const Case& c : cases) {
        const OctaveDetector d(c.fs);
        EXPECT_EQ(d.decimation, c.decimation) << c.fs;
        EXPECT_EQ(d.rate, c.rate) << c.fs;
        EXPECT_EQ(d.window, c.window) << c.fs;
        EXPECT_EQ(d.hop, c.hop) << c.fs;
        EXPECT_EQ(d.maximum_lag, c.maximum_lag) << c.fs;
        // The decimation counter starts full and the hop counter at 1, so the first decimated
        // frame needs a full group of input frames and is then analysed at once.
        EXPECT_EQ(d.decimation_counter, c.decimation) << c.fs;
        EXPECT_EQ(d.hop_counter, 1u) << c.fs;
    }
}

TEST(OctaveDetector, AnalysesOnEveryHopOfDecimatedFrames) {
    OctaveDetector d(kFs);
    std::vector<std::size_t> analysed;
    for (std::size_t n = 0; n < 16 * 40; ++n) {
        const OctaveDetection r = d.step(sine(41.2, 0.1, n), sine(41.2, 0.1, n), 350.0);
        // Any outcome other than NoAnalysis counts, even while the window is only partly filled:
        // the first analysis has just one decimated frame behind it.
        if (r.kind != Kind::NoAnalysis) analysed.push_back(n);
    }
    // The first decimated frame (the 16th input frame) analyses, then every
    // 11th decimated frame.
    ASSERT_GE(analysed.size(), 3u);
    EXPECT_EQ(analysed[0], 15u);
    EXPECT_EQ(analysed[1], 15u + 16u * 11u);
    EXPECT_EQ(analysed[2], 15u + 16u * 22u);
    // 640 input frames at a decimation of 16 give 40 stored frames, still fewer than the 108 of
    // the window.
    EXPECT_EQ(d.frames_filled, 40u);
}

TEST(OctaveDetector, RefusesANoteAboveTheTrackingRange) {
    // 400 Hz also correlates at twice its period (200 Hz, inside a 350 Hz
    // range); the detector reports the real note so the node rejects it.
    OctaveDetector d(kFs);
    OctaveDetection last{};
    for (std::size_t n = 0; n < 48000; ++n) {
        const OctaveDetection r = d.step(sine(400.0, 0.3, n), sine(400.0, 0.3, n), 350.0);
        // Most frames fall between analyses, so the last real result is kept rather than the
        // result of the last call.
        if (r.kind != Kind::NoAnalysis) last = r;
    }
    ASSERT_EQ(last.kind, Kind::Pitch);
    EXPECT_NEAR(last.frequency, 400.0, 1.0);
    // Against a range that holds 400 Hz the detector keeps the doubled period
    // (its peak is cleaner): the above-range rule is what finds the note.
    const OctaveDetection wide = d.analyse(1000.0);
    ASSERT_EQ(wide.kind, Kind::Pitch);
    EXPECT_NEAR(wide.frequency, 200.0, 1.0);
}

// The left output and the node's tracked pitch, one entry for each frame, so a test can look up
// when a note was taken.
struct SineRun {
    std::vector<float> left;
    std::vector<float> tracked;
};

// Feeds the same sine to both channels. The node is passed by reference and keeps its state after
// the call, while the sine starts again at phase 0 with each call.
SineRun run_sine(Octave& node, double frequency, double amplitude, std::size_t frames) {
    SineRun out;
    out.left.reserve(frames);
    out.tracked.reserve(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const float x = sine(frequency, amplitude, n);
        out.left.push_back(process_octave(node, x, x).first);
        out.tracked.push_back(node.tracked_pitch);
    }
    return out;
}

TEST(Octave, TracksLowEAndDerivesThreeVoices) {
    constexpr double kLowE = 41.2;
    constexpr double kAmplitude = 0.1;  // -20 dBFS
    constexpr std::size_t kFrames = 5 * 48000;

    Octave node = prepare_octave(kFs, defaults());
    const SineRun run = run_sine(node, kLowE, kAmplitude, kFrames);
    // Starts at the run length, so a note that is never found fails the limit below instead of
    // passing as 0.
    std::size_t locked = kFrames;
    for (std::size_t n = 0; n < kFrames; ++n) {
        if (run.tracked[n] > 0.0f) {
            locked = n;
            break;
        }
    }
    // A few analyses after the 36 ms window has filled.
    EXPECT_LT(locked, 4800u);
    // From half a second on the pitch must hold steady. The stride of 997 spreads the probes over
    // different phases of the note.
    for (std::size_t n = 24000; n < kFrames; n += 997) {
        ASSERT_NEAR(run.tracked[n], kLowE, 0.05) << n;
    }
    // 0.88 is also the least clarity the node accepts here: the acceptance cases below clear a
    // note at 0.87.
    EXPECT_GE(node.tracked_clarity, 0.88f);

    // Each voice alone, dry level 0, measured on the output after it settled.
    struct VoiceCase {
        std::size_t row;
        double expected;
    };
    // Half, a quarter and twice the 41.2 Hz input.
    const VoiceCase voices[] = {{OCTAVE_DOWN, 20.6}, {TWO_OCTAVES_DOWN, 10.3}, {OCTAVE_UP, 82.4}};
    std::array<double, 3> measured{};
    for (std::size_t i = 0; i < 3; ++i) {
        Values v = defaults();
        v[DRY_LEVEL] = 0.0;
        // Silences the voices together so that the next line can raise just one. With the dry
        // level at 0 as well, the crossings measured belong to that voice.
        v[OCTAVE_DOWN] = v[TWO_OCTAVES_DOWN] = v[OCTAVE_UP] = 0.0;
        v[voices[i].row] = 1.0;
        Octave voice_node = prepare_octave(kFs, v);
        SineRun r = run_sine(voice_node, kLowE, kAmplitude, kFrames);
        // Drops the first second, which holds the time before the lock and the fade-in; their
        // crossings would bend the average.
        r.left.erase(r.left.begin(), r.left.begin() + 48000);
        measured[i] = crossing_frequency(r.left, kFs);
        EXPECT_NEAR(measured[i], voices[i].expected, 0.002 * voices[i].expected) << voices[i].row;
    }
    // All voices come from one phase, so their ratios are exact up to the
    // measurement.
    EXPECT_NEAR(measured[0] / measured[1], 2.0, 2e-3);
    // The upper voice lies three octave steps from the lowest and two from this one, so 82.4 /
    // 20.6 = 4.
    EXPECT_NEAR(measured[2] / measured[0], 4.0, 4e-3);
}

// One detection together with the input level at that moment, the two inputs
// apply_octave_detection needs besides the node.
struct Step {
    OctaveDetection detection;
    double level;
};

TEST(Octave, AcceptanceOfDetections) {
    const auto pitch = [](double f, double c = 0.95) { return OctaveDetection{Kind::Pitch, f, c}; };
    const OctaveDetection unpitched{Kind::Unpitched, 0.0, 0.0};
    const OctaveDetection nothing{};
    constexpr double kLevel = 0.1;
    // 0.001 is -60 dBFS, while kLevel at 0.1 is -20 dBFS and counts as a played note.
    constexpr double kQuiet = 0.001;  // below the -48 dBFS note floor
    struct Case {
        const char* name;
        std::vector<Step> steps;
        float tracked;
        bool lock;
    };
    // The rules these rows fix: a pitch needs two agreeing detections in a row and then takes the
    // newer value, so 41.2 and 42.0 (about a third of a semitone apart) give 42.0. A lone outlier
    // changes nothing. Silence, low clarity, no pitch or a pitch out of range clears the note at
    // once, without waiting for a second detection. One detection leaves lock true while the
    // tracked pitch is still 0, so the two fields must be read separately.
    const Case cases[] = {
        {"one detection is not a note", {{pitch(41.2), kLevel}}, 0.0f, true},
        {"two agreeing detections make a note", {{pitch(41.2), kLevel}, {pitch(42.0), kLevel}}, 42.0f, true},
        {"two disagreeing detections make none", {{pitch(41.2), kLevel}, {pitch(55.0), kLevel}}, 0.0f, true},
        {"one disagreeing detection holds the note",
         {{pitch(41.2), kLevel}, {pitch(41.2), kLevel}, {pitch(61.7), kLevel}},
         41.2f,
         true},
        {"the note returns after a stray detection",
         {{pitch(41.2), kLevel}, {pitch(41.2), kLevel}, {pitch(61.7), kLevel}, {pitch(41.5), kLevel}},
         41.5f,
         true},
        {"a new note takes two agreeing detections",
         {{pitch(41.2), kLevel}, {pitch(41.2), kLevel}, {pitch(55.0), kLevel}, {pitch(55.4), kLevel}},
         55.4f,
         true},
        {"no analysis changes nothing", {{pitch(41.2), kLevel}, {pitch(41.2), kLevel}, {nothing, 0.0}}, 41.2f, true},
        {"unpitched clears", {{pitch(41.2), kLevel}, {pitch(41.2), kLevel}, {unpitched, kLevel}}, 0.0f, false},
        {"below the note floor clears",
         {{pitch(41.2), kLevel}, {pitch(41.2), kLevel}, {pitch(41.2), kQuiet}},
         0.0f,
         false},
        {"low clarity clears",
         {{pitch(41.2), kLevel}, {pitch(41.2), kLevel}, {pitch(41.2, 0.87), kLevel}},
         0.0f,
         false},
        {"above the range clears",
         {{pitch(300.0), kLevel}, {pitch(300.0), kLevel}, {pitch(351.0), kLevel}},
         0.0f,
         false},
        {"below the range clears",
         {{pitch(41.2), kLevel}, {pitch(41.2), kLevel}, {pitch(26.9), kLevel}},
         0.0f,
         false},
    };
    for (const Case& c : cases) {
        // A new node for each case, since a detection left waiting for confirmation would leak
        // into the next one.
        Octave node = prepare_octave(kFs, defaults());
        // Calls the acceptance step directly, without audio, so the order and values of the
        // detections are fully under control.
        for (const Step& s : c.steps) apply_octave_detection(node, s.detection, s.level);
        EXPECT_EQ(node.tracked_pitch, c.tracked) << c.name;
        EXPECT_EQ(node.lock, c.lock) << c.name;
    }

    // The low end never rises above a semitone under the high end.
    Values v = defaults();
    // The ends are crossed on purpose. The low end is held to 65 / 2^(1/12), about 61.35 Hz, which
    // lets 62 Hz through; taken as given, 200 Hz would clear it.
    v[TRACKING_LOW] = 200.0;
    v[TRACKING_HIGH] = 65.0;
    Octave node = prepare_octave(kFs, v);
    apply_octave_detection(node, pitch(62.0), kLevel);
    apply_octave_detection(node, pitch(62.0), kLevel);
    EXPECT_EQ(node.tracked_pitch, 62.0f);
}

TEST(Octave, TransparentWithoutVoices) {
    Values v = defaults();
    v[OCTAVE_DOWN] = v[TWO_OCTAVES_DOWN] = v[OCTAVE_UP] = 0.0;
    Octave node = prepare_octave(kFs, v);
    constexpr float kInf = std::numeric_limits<float>::infinity();
    for (std::size_t n = 0; n < 48000; ++n) {
        float l = sine(41.2, 0.3, n);
        // Negative zero shows whether silent voices are really left out: adding +0 to -0 gives +0,
        // and the bit comparison below would fail.
        float r = -0.0f;
        if (n % 1000 == 7) l = std::numeric_limits<float>::quiet_NaN();
        if (n % 1000 == 9) r = -kInf;
        const auto [ol, orr] = process_octave(node, l, r);
        // A finite sample must come out with its exact bits, while NaN and infinity are replaced
        // by 0. The spoiled frames recur through the run, so they must not stick in the node's
        // state either.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(ol), std::bit_cast<std::uint32_t>(std::isfinite(l) ? l : 0.0f)) << n;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(orr), std::bit_cast<std::uint32_t>(std::isfinite(r) ? r : 0.0f)) << n;
    }
    EXPECT_GT(node.tracked_pitch, 0.0f);  // the tracker still ran
}

TEST(Octave, VoicesFadeWithTheReleaseOnceTheNoteStops) {
    Octave node = prepare_octave(kFs, defaults());
    run_sine(node, 41.2, 0.1, 24000);
    ASSERT_GT(node.tracked_pitch, 0.0f);
    double glided = 0.0;
    double envelope = node.voice_envelope;
    bool cleared = false;
    for (std::size_t n = 0; n < 3 * 48000; ++n) {
        process_octave(node, 0.0f, 0.0f);
        // Catches the first frame on which the note is gone and remembers the glide position then.
        // The tracker needs some time to notice the silence, so the checks start here and not at
        // the first silent frame.
        if (!cleared && node.tracked_pitch == 0.0f) {
            cleared = true;
            glided = node.glided_pitch;
        }
        if (cleared) {
            // The envelope may only fall once the note is cleared, the clearing frame included,
            // since it is compared with the frame before.
            ASSERT_LE(node.voice_envelope, envelope) << n;
            // The pitch stays frozen during the fade; letting it follow the cleared pitch of 0
            // would make the dying voices slide down.
            ASSERT_EQ(node.glided_pitch, glided) << n;
        }
        envelope = node.voice_envelope;
    }
    EXPECT_TRUE(cleared);
    // The fade has to end at exactly 0 and not merely at a small remainder.
    EXPECT_EQ(node.voice_envelope, 0.0);
    EXPECT_NEAR(node.glided_pitch, 41.2, 0.3);  // kept while fading
}

TEST(Octave, SubsonicCutZeroPassesTheSubVoices) {
    // Runs the lowest voice alone and returns the RMS of its output after the first second, so the
    // two settings can be compared by level.
    const auto rms_two_down = [](double cut) {
        Values v = defaults();
        v[DRY_LEVEL] = 0.0;
        v[OCTAVE_DOWN] = v[OCTAVE_UP] = 0.0;
        v[TWO_OCTAVES_DOWN] = 1.0;
        v[SUBSONIC_CUT] = cut;
        Octave node = prepare_octave(kFs, v);
        const SineRun r = run_sine(node, 41.2, 0.1, 3 * 48000);
        double sum = 0.0;
        for (std::size_t n = 48000; n < r.left.size(); ++n) sum += static_cast<double>(r.left[n]) * r.left[n];
        // Both sides are booleans: with a cut of 0 the two filter states must stay at 0, which
        // means the filter is bypassed, and with any other cut at least one must have moved.
        EXPECT_EQ(node.subsonic_first == 0.0f && node.subsonic_second == 0.0f, cut == 0.0);
        return std::sqrt(sum / static_cast<double>(r.left.size() - 48000));
    };
    const double open = rms_two_down(0.0);
    const double cut = rms_two_down(60.0);
    // A 0.1 sine voice with a little colour, barely touched by the 2400 Hz
    // voice low-pass.
    EXPECT_NEAR(open, 0.1 / std::sqrt(2.0), 0.01);
    // The voice lies at 10.3 Hz, far below the 60 Hz cut, so less than a fifth of its level may
    // remain.
    EXPECT_LT(cut, 0.2 * open);
}

TEST(Octave, GlideZeroJumpsToEachPitch) {
    const auto run = [](double glide_ms) {
        Values v = defaults();
        v[PITCH_GLIDE] = glide_ms;
        Octave node = prepare_octave(kFs, v);
        bool always_on_pitch = true;
        for (std::size_t n = 0; n < 2 * 48000; ++n) {
            // The note changes from 41.2 to 55 Hz after one second, which forces the node to drop
            // or replace the first pitch.
            const double f = n < 48000 ? 41.2 : 55.0;
            const float x = sine(f, 0.1, n);
            process_octave(node, x, x);
            // Frames without a note are left out. The tracked pitch is a float, so it is widened
            // to double and compared for exact equality: without a glide both must be the same
            // number on the very frame the pitch changes.
            if (node.tracked_pitch > 0.0f && node.glided_pitch != static_cast<double>(node.tracked_pitch)) {
                always_on_pitch = false;
            }
        }
        EXPECT_NEAR(node.tracked_pitch, 55.0, 0.3);
        return always_on_pitch;
    };
    EXPECT_TRUE(run(0.0));
    // The same run with a glide must show a mismatch, which proves that the check can fail.
    EXPECT_FALSE(run(14.0));
}

TEST(Octave, ResetMatchesAFreshNode) {
    Values v = defaults();
    v[OCTAVE_UP] = 0.5;
    Octave used = prepare_octave(kFs, v);
    // Fills the used node with another note and level than the comparison run below, so leftovers
    // of pitch, phase or filter state would show.
    run_sine(used, 55.0, 0.2, 30000);
    reset_octave(used);
    Octave fresh = prepare_octave(kFs, v);
    for (std::size_t n = 0; n < 30000; ++n) {
        const float x = sine(41.2, 0.1, n);
        // The right channel gets half the level, so the channels differ and both have to match.
        const auto a = process_octave(used, x, 0.5f * x);
        const auto b = process_octave(fresh, x, 0.5f * x);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a.first), std::bit_cast<std::uint32_t>(b.first)) << n;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a.second), std::bit_cast<std::uint32_t>(b.second)) << n;
    }
}

// The mono block form against the frame call on (x, x), and the lag sums'
// and block form's AVX2 and AVX-512 passes against the baseline's, on those
// and on parted channels, with the voices at work: notes the tracker locks
// on, a rest, the upper voice on and off (the block form skips its sines when
// off) and an update of the dry level and glide between blocks of uneven length.
// At 8 kHz the upper voice of the higher note passes the frequency where its
// fifth harmonic starts to fade, and the glide crosses it within blocks.
TEST(Octave, MonoBlocksAndWidePassesGiveTheBaselineBits) {
    struct Case {
        float rate;
        double low_hz, high_hz, up;
    };
    // At 8 kHz the upper voice of 345 Hz is 690 Hz and its fifth harmonic 3450 Hz, against 600 and
    // 3000 Hz for the lower note. The middle case sets the upper voice to 0.
    const Case cases[] = {{kFs, 41.2, 61.7, 0.6}, {kFs, 41.2, 61.7, 0.0}, {8000.0f, 300.0, 345.0, 0.6}};
    struct Passes {
        bool wide;
        bool widest;
    };
    // The baseline comes first, and the loops below take index 0 as the reference. A processor
    // without the wider instructions simply tests fewer entries.
    std::vector<Passes> widths = {{false, false}};
    if (cpu_has_avx2()) widths.push_back({true, false});
    if (cpu_has_avx2() && cpu_has_avx512f() && cpu_has_avx512dq_vl()) widths.push_back({true, true});
    for (const auto& [rate, low_hz, high_hz, up] : cases) {
        SCOPED_TRACE(rate);
        Values v = defaults();
        v[OCTAVE_UP] = up;
        v[TWO_OCTAVES_DOWN] = 0.8;
        Octave frames = prepare_octave(rate, v);
        // The flags are turned off before the copies are made, so all nodes start from one state
        // and differ only in the pass width set afterwards.
        frames.detector.wide_passes = false;
        frames.detector.widest_passes = false;
        std::vector<Octave> blocks(widths.size(), frames);
        std::vector<Octave> parted(widths.size(), frames);
        for (std::size_t w = 0; w < widths.size(); ++w) {
            for (Octave* node : {&blocks[w], &parted[w]}) {
                node->detector.wide_passes = widths[w].wide;
                node->detector.widest_passes = widths[w].widest;
            }
        }
        std::size_t n = 0;
        bool locked = false;
        for (std::size_t k = 0; k < 160; ++k) {
            // Uneven block lengths from 1 to 480: k = 0 gives 1, k = 1 gives 98 and k = 5 gives 6,
            // since 485 % 480 = 5. Block ends thus fall at changing places relative to the
            // decimation and the vector groups.
            const std::size_t count = 1 + (k * 97) % 480;
            std::vector<float> x(count);
            for (float& s : x) {
                // The pitch alternates every 9000 frames, and each 27000-frame cycle ends in 6000
                // frames of rest. The tracker therefore meets note changes, a loss of the note and
                // a new start.
                const double hz = (n / 9000) % 2 == 0 ? low_hz : high_hz;
                s = n % 27000 < 21000 ? sine(hz, 0.5, n, rate) + 0.2f * sine(2.0 * hz, 0.5, n, rate) : 0.0f;
                ++n;
            }
            std::vector<float> want = x;
            // The frame-form node advances once for each block, before any width is tested;
            // running it inside the loop over widths would move it ahead of the copies.
            for (float& s : want) s = process_octave(frames, s, s).first;
            std::vector<std::pair<float, float>> parted_want(count);
            for (std::size_t w = 0; w < widths.size(); ++w) {
                for (std::size_t i = 0; i < count; ++i) {
                    // A scaled left channel plus a slow 3 Hz tone makes the channels really
                    // differ, so a pass that handled both alike would be caught.
                    const float r = 0.6f * x[i] + sine(3.0, 0.01, n + i, rate);
                    const auto got = process_octave(parted[w], x[i], r);
                    if (w == 0) parted_want[i] = got;
                    ASSERT_TRUE(bits_equal(got.first, parted_want[i].first) &&
                                bits_equal(got.second, parted_want[i].second))
                        << up << ' ' << w << ' ' << k << ' ' << i;
                }
                // The block call works in place, so each width needs its own copy of the input.
                std::vector<float> y = x;
                process_octave_mono_block(blocks[w], y);
                for (std::size_t i = 0; i < count; ++i) {
                    ASSERT_TRUE(bits_equal(y[i], want[i])) << up << ' ' << w << ' ' << k << ' ' << i;
                }
                ASSERT_TRUE(bits_equal(blocks[w].tracked_pitch, frames.tracked_pitch));
                // State is compared as well as output, which finds a divergence before it becomes
                // audible. The block form takes a single channel, yet the right-hand filters must
                // move as they do when both channels carry it.
                ASSERT_TRUE(bits_equal(blocks[w].detector.band_right[3].ic1, frames.detector.band_right[3].ic1));
            }
            // Without a note in both kinds of run the voices would be silent, and the bit
            // comparisons would prove little.
            locked = locked || (frames.tracked_pitch > 0.0f && parted[0].tracked_pitch > 0.0f);
            if (k % 40 == 20) {
                // Switches both values at blocks 20, 60, 100 and 140. Every copy takes the same
                // update after the same frame; leaving one out would part it from the reference.
                v[DRY_LEVEL] = v[DRY_LEVEL] == 1.0 ? 0.7 : 1.0;
                v[PITCH_GLIDE] = v[PITCH_GLIDE] == 0.0 ? 14.0 : 0.0;
                update_octave(frames, v);
                for (std::size_t w = 0; w < widths.size(); ++w) {
                    update_octave(blocks[w], v);
                    update_octave(parted[w], v);
                }
            }
        }
        EXPECT_TRUE(locked) << up;
    }
}

// After a note, silence long enough for the voices' one-poles and the
// detector's filters to decay through the subnormal range: the block form's
// passes at every width flush each state where the frame form does.
TEST(Octave, MonoBlocksFlushAsTheFramesDo) {
    constexpr float rate = 8000.0f;
    Values v = defaults();
    v[OCTAVE_UP] = 0.6;
    Octave frames = prepare_octave(rate, v);
    frames.detector.wide_passes = false;
    frames.detector.widest_passes = false;
    std::vector<Octave> blocks;
    blocks.push_back(frames);
    if (cpu_has_avx2()) {
        blocks.push_back(frames);
        blocks.back().detector.wide_passes = true;
    }
    if (cpu_has_avx2() && cpu_has_avx512f() && cpu_has_avx512dq_vl()) {
        // Copied from the AVX2 entry, so this node already has wide_passes on and adds the widest
        // passes to it.
        blocks.push_back(blocks.back());
        blocks.back().detector.widest_passes = true;
    }
    std::size_t n = 0;
    // 4000 frames of note are followed by at least 72000 of silence, nine seconds at 8 kHz, to let
    // the slowest states decay all the way.
    for (std::size_t k = 0; n < 76000; ++k) {
        std::vector<float> x(1 + (k * 61) % 300);
        for (float& s : x) s = n++ < 4000 ? sine(55.0, 0.5, n, rate) + 0.2f * sine(110.0, 0.5, n, rate) : 0.0f;
        std::vector<float> want = x;
        for (float& s : want) s = process_octave(frames, s, s).first;
        for (std::size_t w = 0; w < blocks.size(); ++w) {
            std::vector<float> y = x;
            process_octave_mono_block(blocks[w], y);
            for (std::size_t i = 0; i < y.size(); ++i) ASSERT_TRUE(bits_equal(y[i], want[i])) << w << ' ' << k << ' ' << i;
        }
    }
    // The decays ended in flushes, not in states that round to themselves.
    EXPECT_EQ(frames.subsonic_first, 0.0f);
    EXPECT_EQ(frames.voice_lowpass_state, 0.0f);
    EXPECT_EQ(frames.detector.input_left.ic1, 0.0);
    for (const Octave& b : blocks) {
        // The outputs may agree while hidden states do not, so a few filter states are compared by
        // bits too.
        EXPECT_TRUE(bits_equal(b.subsonic_second, frames.subsonic_second));
        EXPECT_TRUE(bits_equal(b.detector.input_left.ic2, frames.detector.input_left.ic2));
        EXPECT_TRUE(bits_equal(b.detector.band_left[3].ic1, frames.detector.band_left[3].ic1));
    }
}

// The voice filters' groups, with the subsonic cut off and on: a note whose
// voices decay to flushes, silence, and a note again into states at 0.
TEST(Octave, MonoBlockVoiceFiltersFlushAsTheFramesDo) {
    constexpr float rate = 8000.0f;
    for (const double cut : {0.0, 40.0}) {
        SCOPED_TRACE(cut);
        Values v = defaults();
        v[OCTAVE_UP] = 0.6;
        v[SUBSONIC_CUT] = cut;
        // A short release lets the voices die away early in the rest, leaving time for their
        // filters to reach 0 before the next note.
        v[RELEASE_TIME] = 10.0;
        Octave frames = prepare_octave(rate, v);
        frames.detector.wide_passes = false;
        frames.detector.widest_passes = false;
        std::vector<Octave> blocks(1, frames);
        if (cpu_has_avx2()) {
            blocks.push_back(frames);
            blocks.back().detector.wide_passes = true;
        }
        bool flushed = false;
        std::size_t n = 0;
        for (std::size_t k = 0; n < 60000; ++k) {
            std::vector<float> x(1 + (k * 37) % 200);
            for (float& s : x) {
                // Each cycle of 30000 frames has 3000 of note and 27000 of rest. The run covers
                // two cycles, so the second note starts from states that have been flushed.
                s = n % 30000 < 3000 ? sine(55.0, 0.5, n, rate) : 0.0f;
                ++n;
            }
            std::vector<float> want = x;
            for (float& s : want) s = process_octave(frames, s, s).first;
            // Looks only late in a rest, more than 17000 frames after the note ended. A zero at
            // the very start, before any voice sounded, must not count as a flush.
            flushed = flushed || (n % 30000 > 20000 && frames.voice_lowpass_state == 0.0f);
            for (std::size_t w = 0; w < blocks.size(); ++w) {
                std::vector<float> y = x;
                process_octave_mono_block(blocks[w], y);
                for (std::size_t i = 0; i < y.size(); ++i) {
                    ASSERT_TRUE(bits_equal(y[i], want[i])) << w << ' ' << k << ' ' << i;
                }
                // Compared after each block and not just at the end, because a flush one frame
                // early or late could be hidden once both states are 0.
                ASSERT_TRUE(bits_equal(blocks[w].voice_lowpass_state, frames.voice_lowpass_state)) << w << ' ' << k;
                ASSERT_TRUE(bits_equal(blocks[w].subsonic_second, frames.subsonic_second)) << w << ' ' << k;
            }
        }
        EXPECT_TRUE(flushed);
    }
}

TEST(Octave, ProcessDoesNotAllocate) {
    Values v = defaults();
    v[OCTAVE_UP] = 0.4;
    Octave node = prepare_octave(kFs, v);
    std::size_t n = 0;
    float sink = 0.0f;
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t block : test_support::kBlockSizes) {
            // Counts block by block so that a failure names the block length. The node is prepared
            // outside the counted region, where allocation is allowed.
            const std::size_t count = test_support::allocations_in([&] {
                // The frame index runs on across blocks and passes, so the tone has no jumps and
                // the tracker can lock while allocations are being counted.
                for (std::size_t i = 0; i < block; ++i, ++n) {
                    const float x = sine(41.2, 0.1, n);
                    sink += process_octave(node, x, x).first;
                }
            });
            ASSERT_EQ(count, 0u) << block;
        }
    }
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::octave_test
