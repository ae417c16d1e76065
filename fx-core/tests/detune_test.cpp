/*
 * Checks the stereo detune effect through its prepare, process, update and reset functions, and by
 * reading the state struct directly. A test starts from the descriptor defaults, overrides a few
 * values by index, prepares a state and pushes frames through it one at a time. Assertions then
 * look at the output pair, the delay line contents or the per-voice splice, offset and duck
 * fields. Parameter changes must go through the update call, because the state does not watch the
 * value array. Frame counts assume 48 kHz, so 1 ms is 48 samples.
 */
#include "fx_core/detune.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "test_support/alloc_counter.hpp"

namespace fx_core::detune_test {
namespace {

StereoDetuneValues defaults() {
    StereoDetuneValues v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = STEREO_DETUNE_DESCRIPTORS[i].default_value;
    return v;
}

// Storage is sized from the rate alone, before the values are seen, so a later update can lengthen
// the delay without new storage.
StereoDetuneState make(const StereoDetuneValues& v, double rate = 48000.0) {
    auto storage = stereo_detune_storage(rate);
    EXPECT_TRUE(storage.has_value());
    return prepare_stereo_detune(*storage, v);
}

// Linear congruential generator modulo 2^32. The shift keeps the upper 24 bits, which a float
// holds exactly, so results lie in [-0.5, 0.5) and repeat for a given seed.
float noise(std::uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f - 0.5f;
}

TEST(StereoDetune, StaticVoiceIsAPureDelayedCopy) {
    StereoDetuneValues v = defaults();
    v[2] = 0.0;   // no detune
    v[12] = 0.0;  // no drift
    v[14] = 0.0;
    v[0] = 0.0;   // wet only
    v[6] = -1.0;  // voice A fully left
    v[8] = 0.0;   // voice B silent
    auto s = make(v);
    std::uint32_t seed = 5;
    for (int i = 0; i < 20000; ++i) {
        // Read before the call, since processing pushes a new sample and would shift what position
        // 816 refers to.
        const float y = s.left.sample_at(816);  // 17 ms
        const float expected = static_cast<float>(y * (0.28 * 1.0) * 1.0);
        const auto [l, r] = process_stereo_detune(s, noise(seed), noise(seed));
        ASSERT_EQ(l, expected) << i;
        ASSERT_EQ(r, 0.0f);
        ASSERT_EQ(s.voices[0].splicing, 0u);
        ASSERT_EQ(s.voices[0].offset, 0.0);
    }
}

TEST(StereoDetune, DetunedHeadDriftsThenSplices) {
    StereoDetuneValues v = defaults();
    v[12] = 0.0;
    auto s = make(v);
    const double e = 1.0 - std::exp2(-9.0 / 1200.0);
    EXPECT_NEAR(e, 0.0052, 1e-4);
    // The smaller bound wins: 0.58 * 816 = 473.28 samples against 13 * 48 = 624. At about 0.005185
    // samples of drift per frame, the first splice is due near frame 91277, well inside the loop's
    // 200000.
    const double limit = std::fmin(0.58 * 816.0, 13.0 * 48.0);
    // Silent input: the first splice lands on its target, 0.65·L short of the delay.
    int first_splice = -1;
    for (int i = 0; i < 200000 && first_splice < 0; ++i) {
        process_stereo_detune(s, 0.0f, 0.0f);
        if (s.voices[0].splicing != 0) first_splice = i;
    }
    EXPECT_NEAR(first_splice, std::ceil(limit / e), 2.0);
    // The splice lands at -0.65 * 473.28 = -307.632, and the same call already adds one frame of
    // drift, hence the extra e.
    EXPECT_NEAR(s.voices[0].offset, -0.65 * limit + e, 1e-9);
    EXPECT_EQ(s.voices[0].splice_length, 288u);

    // Back to no detune: one splice removes the offset, then the voice is static.
    v[2] = 0.0;
    update_stereo_detune(s, v);
    // The loop above stopped as a splice began, so 2000 frames leave room for that 288-frame fade
    // and the one that follows.
    for (int i = 0; i < 2000; ++i) process_stereo_detune(s, 0.0f, 0.0f);
    EXPECT_EQ(s.voices[0].offset, 0.0);
    EXPECT_EQ(s.voices[0].splicing, 0u);
}

TEST(StereoDetune, DelayChangeCrossfadesInsteadOfGliding) {
    StereoDetuneValues v = defaults();
    auto s = make(v);
    for (int i = 0; i < 1000; ++i) process_stereo_detune(s, 0.1f, 0.1f);
    v[4] = 40.0;
    update_stereo_detune(s, v);
    process_stereo_detune(s, 0.1f, 0.1f);
    EXPECT_EQ(s.voices[0].splicing, 1u);
    EXPECT_EQ(s.voices[0].base_delay, 1920.0);
    // Starts at 1 because the call above already ran the first frame of the fade. The cap of 1000
    // turns a fade that never ends into a failure instead of a hang.
    int frames = 1;
    while (s.voices[0].splicing != 0 && frames < 1000) {
        process_stereo_detune(s, 0.1f, 0.1f);
        ++frames;
    }
    EXPECT_EQ(frames, 288);
}

TEST(StereoDetune, SpliceSearchLandsInPhase) {
    StereoDetuneValues v = defaults();
    v[10] = 0.0;
    v[11] = 18000.0;
    auto s = make(v);
    constexpr double kPeriod = 100.0;
    for (int i = 0; i < 7000; ++i) {
        const float x = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / kPeriod));
        process_stereo_detune(s, x, x);
    }
    for (double current : {1200.0, 1234.5, 1301.25}) {
        const double found = find_splice_position(s, 0, current, 700.0, 1100.0, 900.0);
        EXPECT_GE(found, 700.0);
        EXPECT_LE(found, 1100.0);
        // found - current can be as low as 700 - 1301.25 = -601.25, and fmod keeps the sign of its
        // dividend, so ten periods are added first.
        const double phase = std::fmod(found - current + 10 * kPeriod, kPeriod);
        // Distance around the cycle: a phase of 99.5 counts as 0.5 off, not 99.5.
        EXPECT_LT(std::fmin(phase, kPeriod - phase), 1.0) << current;
    }
    // Silence in the window: straight to the target.
    auto quiet = make(v);
    // The target 913 is off the window's centre of 900, so returning the midpoint would fail.
    EXPECT_EQ(find_splice_position(quiet, 1, 1200.0, 700.0, 1100.0, 913.0), 913.0);
}

TEST(StereoDetune, AttackDucksTheVoices) {
    StereoDetuneValues v = defaults();
    v[14] = 1.0;
    auto s = make(v);
    for (int i = 0; i < 4800; ++i) process_stereo_detune(s, 0.0f, 0.0f);
    float peak = 0.0f;
    for (int i = 0; i < 4800; ++i) {
        process_stereo_detune(s, i < 200 ? (i % 2 ? 0.9f : -0.9f) : 0.0f, 0.0f);
        // The maximum is kept because the burst lasts only 200 frames and the duck may have fallen
        // again by the end of the loop.
        peak = std::fmax(peak, s.voices[0].duck);
    }
    EXPECT_GT(peak, 0.9f);
    for (int i = 0; i < 48000; ++i) process_stereo_detune(s, 0.0f, 0.0f);
    EXPECT_LT(s.voices[0].duck, 1e-5f);
}

TEST(StereoDetune, LowCutZeroSkipsTheHighPass) {
    for (double low_cut : {0.0, 130.0}) {
        StereoDetuneValues v = defaults();
        v[10] = low_cut;
        auto s = make(v);
        for (int i = 0; i < 48000; ++i) process_stereo_detune(s, 0.5f, 0.5f);
        if (low_cut == 0.0) {
            // A constant input isolates the filter: the delay line holds 0.5 unchanged without the
            // high-pass, and decays to zero with it.
            EXPECT_NEAR(s.left.sample_at(1), 0.5f, 1e-6f);
        } else {
            EXPECT_NEAR(s.left.sample_at(1), 0.0f, 1e-6f);
        }
    }
}

TEST(StereoDetune, NoVoicesReturnsTheInput) {
    StereoDetuneValues v = defaults();
    v[5] = 0.0;
    v[8] = 0.0;
    auto s = make(v);
    std::uint32_t seed = 8;
    for (int i = 0; i < 20000; ++i) {
        const float l = noise(seed), r = noise(seed);
        ASSERT_EQ(process_stereo_detune(s, l, r), std::make_pair(l, r));
    }
}

TEST(StereoDetune, ResetReproducesAFreshNode) {
    StereoDetuneValues v = defaults();
    v[16] = 1.0;
    auto fresh = make(v);
    auto used = make(v);
    std::uint32_t seed = 13;
    for (int i = 0; i < 30000; ++i) process_stereo_detune(used, noise(seed), noise(seed));
    reset_stereo_detune(used);
    for (int i = 0; i < 30000; ++i) {
        // Drawn once into locals so both nodes get the same pair; exact equality then exposes any
        // state that survived the reset.
        const float l = noise(seed), r = noise(seed);
        ASSERT_EQ(process_stereo_detune(fresh, l, r), process_stereo_detune(used, l, r));
    }
}

TEST(StereoDetune, ProcessDoesNotAllocate) {
    StereoDetuneValues v = defaults();
    v[2] = -50.0;
    v[3] = 50.0;  // frequent splices
    v[12] = 12.0;
    auto s = make(v);
    std::uint32_t seed = 2;
    float sink = 0.0f;
    const auto n = test_support::allocations_in([&] {
        for (int round = 0; round < 2; ++round) {
            for (std::size_t block : test_support::kBlockSizes) {
                for (std::size_t i = 0; i < block; ++i) {
                    const auto [l, r] = process_stereo_detune(s, noise(seed), noise(seed));
                    sink += l + r;
                }
                v[16] = v[16] == 0.0 ? 1.0 : 0.0;
                // Alternates between 816 and 5760 samples of delay, so the updates inside the
                // counted region also start delay changes.
                v[4] = v[4] == 17.0 ? 120.0 : 17.0;
                update_stereo_detune(s, v);
            }
        }
        reset_stereo_detune(s);
    });
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::detune_test
