/*
 * Drives the octave, envelope, dynamic EQ, expander, acoustic room and stereo image modules and
 * checks what their adapters push to the processors, return as audio and keep as state. A test
 * takes a module from the factory, through make when it must see the concrete type's fields, fills
 * a Values array from the defaults, edits it by key and applies it before feeding audio. The run
 * helpers cut a signal into blocks and process it in place, so a test that compares with the input
 * copies it first. Meters, readouts and crossfade positions depend on the frames already run, so
 * the order of apply, run, read and reset within a test matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "bv_engine/modules.hpp"
#include "fx_core/numeric.hpp"
#include "module_values.hpp"
#include "test_support/alloc_counter.hpp"
#include "test_support/digest.hpp"
#include "test_support/signals.hpp"

namespace bv_engine::modules_graph_test {
namespace {

using test::apply;
using test::defaults_of;
using test::K;
using test::set;
using test::Values;
constexpr float RATE = 48000.0f;

// Builds a module through the factory and hands it over as its concrete type. A kind that yields
// another type gives null, which callers assert on before use.
template <class M>
std::unique_ptr<M> make(K kind) {
    std::unique_ptr<BassModule> m = make_bass_module(kind, RATE, 1024);
    auto* typed = dynamic_cast<M*>(m.get());
    // m still owns the module here and destroys it on return; it is released only once the cast
    // has succeeded, so exactly one pointer owns it at the end.
    if (typed == nullptr) return nullptr;
    (void)m.release();
    return std::unique_ptr<M>(typed);
}

struct Stereo {
    std::vector<float> left, right;
};

// Different seeds make the two channels differ, so a swapped, copied or summed channel shows up in
// the comparisons.
Stereo noise_pair(std::size_t frames, float amplitude = 0.5f) {
    return {test_support::noise(frames, 5, amplitude), test_support::noise(frames, 6, amplitude)};
}

// Overwrites s with the output. The last block takes what is left: 3000 frames in blocks of 1024
// run as 1024, 1024 and 952.
void run(BassModule& m, Stereo& s, std::size_t block = 256) {
    for (std::size_t start = 0; start < s.left.size(); start += block) {
        const std::size_t n = std::min(block, s.left.size() - start);
        m.process_stereo(std::span(s.left).subspan(start, n), std::span(s.right).subspan(start, n));
    }
}

void run_mono(BassModule& m, std::vector<float>& x, std::size_t block = 256) {
    for (std::size_t start = 0; start < x.size(); start += block) {
        m.process_mono(std::span(x).subspan(start, std::min(block, x.size() - start)));
    }
}

bool all_finite(const std::vector<float>& x) {
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

// A key filter left at its default must reach the graph as 0, whatever number the catalog holds
// for it; moved to 80 it goes through unchanged. The indices into last_values are the order in
// which the adapter pushes its values.
TEST(ExpanderModule, KeyFiltersAtTheirDefaultsArePushedAsZero) {
    auto m = make<ExpanderModule>(K::Expander);
    ASSERT_NE(m, nullptr);
    Values v = defaults_of(K::Expander);
    apply(*m, K::Expander, v);
    EXPECT_EQ(m->graph.last_values[11], 0.0f);  // key_hp
    EXPECT_EQ(m->graph.last_values[12], 0.0f);  // key_lp
    EXPECT_EQ(m->graph.last_values[0], -40.0f);
    set(v, K::Expander, "key_hp", 80.0f);
    apply(*m, K::Expander, v);
    EXPECT_EQ(m->graph.last_values[11], 80.0f);
    EXPECT_EQ(m->graph.runtime.latency_frames, 0u);
}

TEST(ExpanderModule, MeterReadsTheReductionOfAQuietSignal) {
    auto m = make_bass_module(K::Expander, RATE, 1024);
    apply(*m, K::Expander, defaults_of(K::Expander));
    // Applying controls alone must not move the meter; it needs frames.
    EXPECT_EQ(m->meter(), 0.0f);
    std::vector<float> quiet = test_support::sine(110.0, RATE, 24000, 0.001);  // −60 dBFS, below −40
    run_mono(*m, quiet);
    EXPECT_GT(m->meter(), 10.0f);
    // The reduction may not pass 30 dB; the extra 0.001 leaves room for float rounding.
    EXPECT_LE(m->meter(), 30.0f + 1e-3f);
    m->reset();
    EXPECT_TRUE(all_finite(quiet));
}

// The mono run uses blocks of 100 and the stereo run blocks of 333, so equal output also shows
// that the result does not depend on where blocks are cut.
TEST(ExpanderModule, MonoCallIsTheLeftOfADoubledFrame) {
    for (const K kind : {K::Expander, K::DynamicEq}) {
        auto mono = make_bass_module(kind, RATE, 1024);
        auto stereo = make_bass_module(kind, RATE, 1024);
        apply(*mono, kind, defaults_of(kind));
        apply(*stereo, kind, defaults_of(kind));
        std::vector<float> x = test_support::noise(2000, 3, 0.3f);
        Stereo s{x, x};
        run_mono(*mono, x, 100);
        run(*stereo, s, 333);
        EXPECT_EQ(x, s.left) << static_cast<int>(kind);
    }
}

// The expected values are reductions in dB, so they are positive. Below the knee the reduction is
// (ratio − 1) times the distance under the threshold: at −50 with ratio 3 it is 2 · 10 = 20. At
// −90 it would be 2 · 50 = 100, and the range holds it at 30.
TEST(ExpanderModule, CurvePoint) {
    struct Case {
        float threshold, ratio, knee, range, input, expected;
    } cases[] = {
        {-40.0f, 3.0f, 6.0f, 30.0f, -20.0f, 0.0f},    // above the knee
        {-40.0f, 3.0f, 0.0f, 30.0f, -50.0f, 20.0f},   // hard knee
        {-40.0f, 3.0f, 6.0f, 30.0f, -40.0f, 1.5f},    // middle of the knee: (3)²/12 · 2
        {-40.0f, 3.0f, 6.0f, 30.0f, -90.0f, 30.0f},   // limited by the range
        {-40.0f, NAN, 6.0f, 30.0f, -90.0f, 30.0f},    // NaN product gives the range
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(expander_curve_point(c.threshold, c.ratio, c.knee, c.range, c.input), c.expected) << c.input;
    }
}

TEST(DynamicEqModule, PushesRawValuesAndMetersItsCut) {
    auto m = make<DynamicEqModule>(K::DynamicEq);
    ASSERT_NE(m, nullptr);
    Values v = defaults_of(K::DynamicEq);
    set(v, K::DynamicEq, "threshold", -60.0f);
    apply(*m, K::DynamicEq, v);
    EXPECT_EQ(m->graph.last_values[4], -60.0f);
    EXPECT_EQ(m->meter(), 0.0f);
    // A sine of amplitude 0.5 peaks near −6 dBFS, far above the −60 threshold, so the band has to
    // cut; the meter then lies between 0.5 and 6 dB.
    Stereo s{test_support::sine(120.0, RATE, 24000, 0.5), test_support::sine(120.0, RATE, 24000, 0.5)};
    run(*m, s);
    EXPECT_GT(m->meter(), 0.5f);
    EXPECT_LE(m->meter(), 6.0f + 1e-4f);
}

TEST(AcousticRoomModule, PushesEighteenValuesAndRunsStereo) {
    auto m = make<AcousticRoomModule>(K::AcousticRoom);
    ASSERT_NE(m, nullptr);
    Values v = defaults_of(K::AcousticRoom);
    set(v, K::AcousticRoom, "duck_release", 500.0f);
    apply(*m, K::AcousticRoom, v);
    // Index 17 is the last of the eighteen values, so a push that stops short or is shifted by one
    // fails here.
    EXPECT_EQ(m->graph.last_values[17], 500.0f);
    Stereo s = noise_pair(4800);
    // run overwrites s, so the input is kept for the comparison.
    const Stereo dry = s;
    run(*m, s);
    EXPECT_TRUE(all_finite(s.left) && all_finite(s.right));
    EXPECT_NE(s.left, dry.left);
}

TEST(StereoImageModule, DefaultsAreABitExactPassThroughAndWidthZeroIsMono) {
    auto m = make_bass_module(K::StereoImage, RATE, 1024);
    Values v = defaults_of(K::StereoImage);
    apply(*m, K::StereoImage, v);
    Stereo s = noise_pair(3000);
    const Stereo dry = s;
    run(*m, s, 1024);
    EXPECT_EQ(s.left, dry.left);
    EXPECT_EQ(s.right, dry.right);

    set(v, K::StereoImage, "width", 0.0f);
    apply(*m, K::StereoImage, v);
    m->reset();  // the width glides; reset puts it in force
    // The first pass returned the noise bit for bit, so s still holds two different channels here
    // and their equality afterwards comes from the width alone.
    run(*m, s, 1024);
    for (std::size_t i = 0; i < s.left.size(); ++i) ASSERT_EQ(s.left[i], s.right[i]) << i;
}

TEST(OctaveModule, ClassicWithMixZeroPassesTheMonoSum) {
    auto m = make_bass_module(K::Octave, RATE, 1024);
    Values v = defaults_of(K::Octave);
    set(v, K::Octave, "mix", 0.0f);
    apply(*m, K::Octave, v);
    Stereo s = noise_pair(1000);
    const Stereo dry = s;
    run(*m, s, 100);
    for (std::size_t i = 0; i < s.left.size(); ++i) {
        // Halving a float sum is exact at these levels, so the test can ask for equal bits. The
        // same rule makes the mono path below return its input, since (x + x) / 2 is x.
        const float sum = (dry.left[i] + dry.right[i]) / 2.0f;
        ASSERT_EQ(s.left[i], sum) << i;
        ASSERT_EQ(s.right[i], sum) << i;
    }
    std::vector<float> x = dry.left;
    run_mono(*m, x);
    EXPECT_EQ(x, dry.left);
    EXPECT_EQ(m->readout_a(), Readout(0.0f, 0.0f));
}

TEST(OctaveModule, RangeSetsTheShiftOnlyWhenItChanges) {
    auto m = make<OctaveModule>(K::Octave);
    ASSERT_NE(m, nullptr);
    Values v = defaults_of(K::Octave);
    apply(*m, K::Octave, v);
    // One octave down is the default, −12 semitones; range 1 makes it two, −24. Both the adapter's
    // own shift and the shifter's are read below, because they have to agree.
    EXPECT_EQ(m->shifter.shift(), -12.0f);
    set(v, K::Octave, "range", 1.0f);
    apply(*m, K::Octave, v);
    EXPECT_EQ(m->shift, -24.0f);
    EXPECT_EQ(m->shifter.shift(), -24.0f);
    // 0.6 rounds to "-2 octaves" as well; nothing changes.
    set(v, K::Octave, "range", 0.6f);
    apply(*m, K::Octave, v);
    EXPECT_EQ(m->shifter.shift(), -24.0f);
    set(v, K::Octave, "range", 0.0f);
    apply(*m, K::Octave, v);
    EXPECT_EQ(m->shifter.shift(), -12.0f);
}

// Six milliseconds at 48000 Hz are 288 frames, so position moves by 1/288 per frame and 144 frames
// bring it half way.
TEST(OctaveModule, EngineSwitchCrossfadesOverSixMilliseconds) {
    auto m = make<OctaveModule>(K::Octave);
    ASSERT_NE(m, nullptr);
    Values v = defaults_of(K::Octave);
    set(v, K::Octave, "engine", 1.0f);
    apply(*m, K::Octave, v);
    EXPECT_EQ(m->position, 0.0);  // moves only while frames run
    std::vector<float> x(144, 0.1f);
    run_mono(*m, x);
    EXPECT_NEAR(m->position, 0.5, 1e-9);
    x.assign(144, 0.1f);
    run_mono(*m, x);
    EXPECT_NEAR(m->position, 1.0, 1e-9);
    // Rounding in the steps may leave the last one to the limit.
    x.assign(1, 0.1f);
    run_mono(*m, x);
    EXPECT_EQ(m->position, 1.0);

    // A second of steady tone gives the tracker time to lock, so that the readout holds the pitch
    // in Hz and a second value above 0.5.
    std::vector<float> tone = test_support::sine(110.0, RATE, 48000, 0.5);
    run_mono(*m, tone);
    const Readout r = m->readout_a();
    EXPECT_NEAR(r.first, 110.0f, 5.0f);
    EXPECT_GT(r.second, 0.5f);

    m->reset();
    // Reset clears the audio state but keeps the engine that is in force, so no new crossfade
    // starts from the classic one.
    EXPECT_EQ(m->position, 1.0);
    set(v, K::Octave, "engine", 0.0f);
    apply(*m, K::Octave, v);
    // No frame has run since the switch, yet the readout is already zero: it goes by the engine
    // applied, not by how far the crossfade has come.
    EXPECT_EQ(m->readout_a(), Readout(0.0f, 0.0f));
}

TEST(EnvelopeModule, ControlsAreLimited) {
    auto m = make<EnvelopeModule>(K::Envelope);
    ASSERT_NE(m, nullptr);
    Values v = defaults_of(K::Envelope);
    apply(*m, K::Envelope, v);
    // The default sensitivity of −18 dB turns into a gain of 10^(18/20) ≈ 7.943; a lower setting
    // means more gain.
    EXPECT_NEAR(m->sensitivity_gain, 7.943282347242815, 1e-12);
    set(v, K::Envelope, "res", 1.0f);
    set(v, K::Envelope, "decay", 20.0f);
    set(v, K::Envelope, "range", 5000.0f);
    apply(*m, K::Envelope, v);
    // Values beyond the limits are held, not refused: 1.0 becomes 0.94, 5000 becomes 3200 and a
    // decay of 20 ms becomes 40 ms, that is exp(−1/1920) per frame.
    EXPECT_EQ(m->resonance, 0.94);
    EXPECT_EQ(m->range, 3200.0);
    EXPECT_EQ(m->decay_coefficient, std::exp(-1.0 / (0.001 * 40.0 * 48000.0)));
}

// Before the first frame there is no sound to protect, so an engine change jumps to its end. Once
// the module has processed audio, the same change only sets the target and position moves as
// frames run.
TEST(EnvelopeModule, EngineChangeIsImmediateWhenFreshAndCrossfadesAfterProcessing) {
    auto m = make<EnvelopeModule>(K::Envelope);
    ASSERT_NE(m, nullptr);
    Values v = defaults_of(K::Envelope);
    set(v, K::Envelope, "engine", 1.0f);
    apply(*m, K::Envelope, v);
    EXPECT_EQ(m->position, 1.0);
    EXPECT_EQ(m->readout_b(), Readout(0.0f, 0.0f));  // the filter has seen no frame yet

    Stereo s = noise_pair(480);
    run(*m, s);
    const Readout live = m->readout_b();
    EXPECT_GT(live.first, 0.0f);
    EXPECT_GT(live.second, 0.0f);

    set(v, K::Envelope, "engine", 0.0f);
    apply(*m, K::Envelope, v);
    // The position has not moved yet, though the readout below already reports the classic engine.
    EXPECT_EQ(m->position, 1.0);
    EXPECT_EQ(m->readout_b(), Readout(0.0f, 0.0f));
    // Nine milliseconds are 432 frames, so 216 are half way. The second run has 217, one more than
    // the other half, so that rounding in the steps cannot leave position short of exactly 0.
    std::vector<float> x = test_support::noise(216, 8, 0.3f);
    run_mono(*m, x);
    EXPECT_NEAR(m->position, 0.5, 1e-9);  // 9 ms end to end
    x = test_support::noise(217, 9, 0.3f);
    run_mono(*m, x);
    EXPECT_EQ(m->position, 0.0);
    EXPECT_TRUE(all_finite(x));

    m->reset();
    // With processed cleared the module counts as fresh again, and the next engine change would be
    // immediate.
    EXPECT_FALSE(m->processed);
    EXPECT_EQ(m->position, 0.0);
}

TEST(EnvelopeModule, ClassicStereoIsTheFilteredMonoSumOnBothChannels) {
    auto stereo = make_bass_module(K::Envelope, RATE, 1024);
    auto mono = make_bass_module(K::Envelope, RATE, 1024);
    apply(*stereo, K::Envelope, defaults_of(K::Envelope));
    apply(*mono, K::Envelope, defaults_of(K::Envelope));
    Stereo s = noise_pair(2000);
    // The sum is taken before run overwrites both channels, and is then filtered by a second
    // module with the same settings and block size.
    std::vector<float> sum(s.left.size());
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = (s.left[i] + s.right[i]) / 2.0f;
    const std::vector<float> dry = sum;
    run(*stereo, s);
    run_mono(*mono, sum);
    EXPECT_EQ(s.left, sum);
    EXPECT_EQ(s.right, sum);
    EXPECT_NE(sum, dry);
    EXPECT_TRUE(all_finite(sum));
}

// Plucked bass notes the octave tracker locks on, over a little noise.
std::vector<float> bass_notes(std::size_t frames) {
    // The four notes take 6000 frames each, 125 ms, and fill exactly the 24000 frames the digest
    // test asks for before they would repeat.
    constexpr double notes[] = {41.2, 55.0, 73.4, 98.0};
    const std::vector<float> hiss = test_support::noise(frames, 7, 0.01f);
    std::vector<float> v(frames);
    double phase = 0.0, env = 0.0;
    for (std::size_t n = 0; n < frames; ++n) {
        // Each note starts at 0.6 and decays to about 0.39 by its end, since 0.99993^6000 ≈ 0.66.
        // The envelope therefore steps up at each onset, which gives the followers an attack to
        // catch.
        if (n % 6000 == 0) env = 0.6;
        env *= 0.99993;
        // Phase counts cycles and runs on across notes, so a change of pitch causes no jump in the
        // sine itself.
        phase += notes[(n / 6000) % 4] / static_cast<double>(RATE);
        const double w = 6.283185307179586 * phase;
        v[n] = static_cast<float>(env * (std::sin(w) + 0.35 * std::sin(2.0 * w))) + hiss[n];
    }
    return v;
}

// Output bits of both engines of the octave and envelope adapters, stereo
// (different channels, and equal ones that part and meet again), mono, and
// through an engine switch, in uneven blocks. The digests come from the
// straightforward per-frame processors and pin any restructuring for speed.
TEST(PitchModules, OutputBitsArePinned) {
    // Parting sends equal channels except in frames 8000 to 11999, so a shortcut for equal
    // channels has to be left and entered again without changing a bit. Mono calls process_mono on
    // the left channel alone.
    enum class Feed { Stereo, Parting, Mono };
    struct Case {
        K kind;
        Feed feed;
        std::vector<std::pair<std::string_view, float>> controls;
        bool switch_engine;  // the engine control flips a third of the way in
        std::uint64_t digest;
    };
    // A digest depends on the module and also on the test signal, the noise seeds, the block
    // pattern and the controls. Altering any of those changes the digests even when the processors
    // are untouched.
    const Case cases[] = {
        {K::Octave, Feed::Stereo, {}, false, 0x743950aabd8062cdull},
        {K::Octave, Feed::Mono, {{"range", 1.0f}, {"mix", 0.8f}}, false, 0x1a1f248394821b03ull},
        {K::Octave, Feed::Stereo, {{"engine", 1.0f}, {"up", 0.4f}}, false, 0x30c7b02a8d0c4ebbull},
        {K::Octave, Feed::Parting, {{"engine", 1.0f}, {"up", 0.4f}, {"sub_cut", 0.0f}}, false, 0x821d775e5254c789ull},
        {K::Octave, Feed::Mono, {{"engine", 1.0f}, {"glide", 0.0f}}, false, 0x1be03e5231250fdeull},
        {K::Octave, Feed::Stereo, {}, true, 0x980a9e115dc4d8afull},
        {K::Envelope, Feed::Stereo, {}, false, 0x3a56117313d3eeb5ull},
        {K::Envelope, Feed::Mono, {{"mode", 1.0f}, {"res", 0.9f}}, false, 0x069497997547111full},
        {K::Envelope, Feed::Stereo, {{"engine", 1.0f}}, false, 0xe8c5978086971191ull},  // cutoff power and tan
        {K::Envelope, Feed::Parting,
         {{"engine", 1.0f}, {"morph", 0.6f}, {"stereo_link", 0.4f}, {"direction", 1.0f}}, false, 0x09a35cd460c43aabull},
        {K::Envelope, Feed::Mono, {{"engine", 1.0f}, {"protect", 0.0f}, {"key_hp", 0.0f}}, false, 0xe593999f1af67d74ull},
        {K::Envelope, Feed::Stereo, {{"engine", 1.0f}}, true, 0x1a4c895072f1918aull},
    };
    constexpr std::size_t FRAMES = 24000;
    const std::vector<float> bass = bass_notes(FRAMES);
    const std::vector<float> other = test_support::noise(FRAMES, 8, 0.3f);
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const Case& tc = cases[c];
        auto m = make_bass_module(tc.kind, RATE, 1024);
        Values v = defaults_of(tc.kind);
        for (const auto& [key, value] : tc.controls) set(v, tc.kind, key, value);
        apply(*m, tc.kind, v);
        Stereo s{bass, bass};
        for (std::size_t i = 0; i < FRAMES; ++i) {
            const bool apart = tc.feed == Feed::Stereo || (i >= FRAMES / 3 && i < FRAMES / 2);
            if (apart) s.right[i] = 0.7f * bass[i] + other[i];
        }
        std::size_t start = 0;
        // Cases without a switch start as already switched, so the branch in the loop is never
        // taken for them.
        bool switched = !tc.switch_engine;
        for (std::size_t k = 0; start < FRAMES; ++k) {
            // The switch falls on the first block boundary at or after frame 8000, so the
            // crossfade starts from running voices and filters.
            if (!switched && start >= FRAMES / 3) {
                set(v, tc.kind, "engine", v[*module_spec(tc.kind).control_index("engine")] >= 0.5f ? 0.0f : 1.0f);
                apply(*m, tc.kind, v);
                switched = true;
            }
            // Sizes run 1, 132, 263, 394, 525, 656, 87 and so on, between 1 and 700. The 1 + keeps
            // a block from being empty, which would stall the loop, and the min ends exactly on
            // the last frame.
            const std::size_t n = std::min<std::size_t>(1 + (k * 131) % 700, FRAMES - start);
            const auto l = std::span(s.left).subspan(start, n);
            if (tc.feed == Feed::Mono) {
                m->process_mono(l);
            } else {
                m->process_stereo(l, std::span(s.right).subspan(start, n));
            }
            start += n;
        }
        // The octave voices and the sweep filter are really at work.
        EXPECT_NE(s.left, bass) << "case " << c;
        test_support::BitsDigest d;
        d.add(s.left);
        // The right channel follows the left in one digest. For Mono it is left out, because the
        // module never saw it.
        if (tc.feed != Feed::Mono) d.add(s.right);
        EXPECT_EQ(d.value(), tc.digest) << "case " << c;
    }
}

// The classic envelope filter's AVX2 and AVX-512 passes give the bits of the
// baseline ones, over the sweep's whole travel (quiet to clamped envelopes,
// both directions, the lowest and highest cutoffs) and block sizes that leave
// partial groups of eight.
TEST(EnvelopeModule, WidePassesGiveTheBitsOfTheBaseline) {
    using Width = EnvelopeModule::PassWidth;
    // Each entry lists only what differs from the defaults; the engine is never set, so all four
    // stay on the classic filter.
    const std::vector<std::vector<std::pair<std::string_view, float>>> settings = {
        {},
        {{"mode", 1.0f}, {"res", 0.94f}, {"sens", -40.0f}},
        {{"range", 3200.0f}, {"decay", 40.0f}, {"res", 0.12f}, {"mix", 1.0f}},
        {{"range", 220.0f}, {"sens", 0.0f}, {"mode", 1.0f}},
    };
    std::vector<float> input = bass_notes(12000);
    const std::vector<float> loud = test_support::noise(3000, 9, 1.5f);
    // Frames 4000 to 6999 are loud enough to push the envelope to its clamp, and the silence in
    // 8000 to 8999 lets it decay again, so both ends of the sweep are met.
    std::copy(loud.begin(), loud.end(), input.begin() + 4000);
    std::fill(input.begin() + 8000, input.begin() + 9000, 0.0f);
    // The first half of the indices runs every setting with AVX2, the second half with AVX-512;
    // the remainder picks the setting. With four settings, index 5 is AVX-512 with setting 1.
    for (std::size_t c = 0; c < 2 * settings.size(); ++c) {
        const Width width = c < settings.size() ? Width::Avx2 : Width::Avx512;
        auto wide = make<EnvelopeModule>(K::Envelope);
        auto narrow = make<EnvelopeModule>(K::Envelope);
        // A width that use_pass_width refuses is skipped, not failed. The narrow module must
        // accept Sse, as it supplies the reference bits.
        if (!wide->use_pass_width(width)) continue;
        ASSERT_TRUE(narrow->use_pass_width(Width::Sse));
        Values v = defaults_of(K::Envelope);
        for (const auto& [key, value] : settings[c % settings.size()]) set(v, K::Envelope, key, value);
        apply(*wide, K::Envelope, v);
        apply(*narrow, K::Envelope, v);
        std::vector<float> a = input;
        std::vector<float> b = input;
        std::size_t start = 0;
        for (std::size_t k = 0; start < a.size(); ++k) {
            // Sizes run 1, 38, 75, 112, 149, 36 and so on. A block of 38 makes four groups of
            // eight and leaves six frames over.
            const std::size_t n = std::min<std::size_t>(1 + (k * 37) % 150, a.size() - start);
            wide->process_mono(std::span(a).subspan(start, n));
            narrow->process_mono(std::span(b).subspan(start, n));
            start += n;
        }
        EXPECT_NE(a, input) << "setting " << c;
        EXPECT_EQ(test_support::bits_digest(a), test_support::bits_digest(b)) << "setting " << c;
    }
}

TEST(GraphModules, ApplyProcessMeterAndResetNeverAllocate) {
    constexpr K kinds[] = {K::Octave, K::Envelope, K::DynamicEq, K::Expander, K::AcousticRoom, K::StereoImage};
    std::vector<std::unique_ptr<BassModule>> modules;
    std::vector<Values> values;
    for (const K kind : kinds) {
        modules.push_back(make_bass_module(kind, RATE, 1024));
        values.push_back(defaults_of(kind));
    }
    const Stereo input = noise_pair(1024);
    Stereo work = input;
    std::vector<float> mono(1024);

    // Modules, values and buffers are made before the count starts, and the counted body only
    // copies into them, so an allocation found here comes from the module calls.
    const auto count = test_support::allocations_in([&] {
        std::size_t round = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (const std::size_t n : test_support::kBlockSizes) {
                ++round;
                for (std::size_t k = 0; k < modules.size(); ++k) {
                    BassModule& m = *modules[k];
                    Values& v = values[k];
                    // The first control takes 0.99, 0.98 and 1.00 of its default in turn, so apply
                    // meets changed values and not just repeats, unless the default is 0.
                    v[0] = module_spec(kinds[k]).controls[0].default_value * (1.0f - 0.01f * static_cast<float>(round % 3));
                    if (kinds[k] == K::Octave) v[2] = static_cast<float>(round % 2);
                    // This value flips every second round, the octave's above every round, so
                    // switched and unchanged settings both meet different block sizes.
                    if (kinds[k] == K::Envelope) v[6] = static_cast<float>((round / 2) % 2);
                    m.apply(v, module_spec(kinds[k]));
                    // The buffers are refilled for each module because processing overwrites them;
                    // n must not exceed their 1024 frames.
                    std::copy_n(input.left.begin(), n, work.left.begin());
                    std::copy_n(input.right.begin(), n, work.right.begin());
                    m.process_stereo(std::span(work.left).first(n), std::span(work.right).first(n));
                    // Only modules whose mode is Both are given a mono call.
                    if (m.channel_mode() == ChannelMode::Both) {
                        std::copy_n(input.left.begin(), n, mono.begin());
                        m.process_mono(std::span(mono).first(n));
                    }
                    (void)m.meter();
                    (void)m.readout_a();
                    (void)m.readout_b();
                    // Resets come every fifth round, after processing, so they act on modules with
                    // live state and the next round starts from a cleared one.
                    if (round % 5 == 0) m.reset();
                }
            }
        }
    });
    EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace bv_engine::modules_graph_test
