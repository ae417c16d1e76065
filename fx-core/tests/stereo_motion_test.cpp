/*
 * Checks a two-channel LFO effect that runs either as tremolo (mode 0) or as auto-pan, chosen by a
 * mode byte. Cases take the defaults of that mode's table, overwrite single slots by index and
 * build a state with create. Frames then go one at a time through process_stereo_motion, which
 * advances the phase kept in the state, so the number of earlier calls decides which point of the
 * cycle a check sees. Slot 4 changes meaning with the mode: degrees of right-channel phase in
 * tremolo, balance from −1 to 1 in pan.
 */
#include "fx_core/stereo_motion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "test_support/alloc_counter.hpp"

namespace fx_core::stereo_motion_test {
namespace {

StereoMotionValues defaults(std::uint8_t mode) {
    StereoMotionValues v{};
    // The table has to match the mode later given to create, because slot 4 holds a different
    // quantity in each mode.
    const auto& table = mode == STEREO_MOTION_PAN ? AUTO_PAN_DESCRIPTORS : TREMOLO_DESCRIPTORS;
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = table[i].default_value;
    return v;
}

TEST(StereoMotion, TempoSyncedRateAndClamps) {
    struct Case {
        double beats, tempo, rate;
    };
    // A synced rate is tempo / 60 / beats, held within 0.02 to 30 Hz: 600 BPM at 0.25 beats gives
    // 40 and ends at 30, while 0.5 BPM at 8 beats gives about 0.001 and ends at 0.02. Zero beats
    // turns sync off, and the default rate of 3.8 Hz applies.
    const Case cases[] = {
        {1.0, 120.0, 2.0},     // one cycle per beat
        {0.25, 600.0, 30.0},   // 40 Hz clamped to the top
        {8.0, 60.0, 0.125},
        {8.0, 0.5, 0.02},      // below the floor
        {0.0, 120.0, 3.8},     // free rate
    };
    for (const Case& c : cases) {
        StereoMotionValues v = defaults(0);
        v[6] = c.beats;
        const auto state = StereoMotionState::create(v, 48000.0f, 0);
        EXPECT_DOUBLE_EQ(stereo_motion_rate(state, c.tempo), c.rate) << c.beats << " beats at " << c.tempo;
    }
}

TEST(StereoMotion, PanLawAtTheBalanceEnds) {
    struct Case {
        double balance;
        float left, right;
    };
    // The gains fit an equal-power law scaled by √2: the centre gives √2 · cos 45° = 1 on both
    // sides, and either end gives √2 on one side and 0 on the other.
    const Case cases[] = {{-1.0, std::sqrt(2.0f), 0.0f}, {1.0, 0.0f, std::sqrt(2.0f)}, {0.0, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        StereoMotionValues v = defaults(STEREO_MOTION_PAN);
        v[1] = 0.0;  // depth 0 holds the gains at the balance
        v[4] = c.balance;
        auto state = StereoMotionState::create(v, 48000.0f, STEREO_MOTION_PAN);
        for (int i = 0; i < 100; ++i) {
            // Unequal inputs show that each output comes from its own channel alone, with nothing
            // mixed across.
            const auto [l, r] = process_stereo_motion(state, 0.5f, 0.25f, 120.0);
            EXPECT_FLOAT_EQ(l, 0.5f * c.left) << c.balance;
            EXPECT_FLOAT_EQ(r, 0.25f * c.right) << c.balance;
        }
    }
}

TEST(StereoMotion, FullDepthPanSwingsBetweenChannels) {
    StereoMotionValues v = defaults(STEREO_MOTION_PAN);
    v[1] = 1.0;
    // 1 Hz at a sample rate of 1000 makes a cycle 1000 frames long, so the call that follows 500
    // others lands on phase 0.5.
    v[0] = 1.0;
    auto state = StereoMotionState::create(v, 1000.0f, STEREO_MOTION_PAN);
    // Phase 0: LFO +1, pan +1, the left channel is silent.
    auto [l0, r0] = process_stereo_motion(state, 1.0f, 1.0f, 120.0);
    EXPECT_EQ(l0, 0.0f);
    EXPECT_FLOAT_EQ(r0, std::sqrt(2.0f));
    for (int i = 1; i < 500; ++i) process_stereo_motion(state, 1.0f, 1.0f, 120.0);
    // Phase 0.5: the trough, pan −1.
    auto [l1, r1] = process_stereo_motion(state, 1.0f, 1.0f, 120.0);
    EXPECT_FLOAT_EQ(l1, std::sqrt(2.0f));
    EXPECT_NEAR(r1, 0.0f, 1e-6f);
}

TEST(StereoMotion, TremoloRightPhaseHalfCycle) {
    StereoMotionValues v = defaults(0);
    v[1] = 1.0;
    // With the right channel half a cycle away, the first frame has left at the peak (gain 1) and
    // right at the trough, where depth 1 brings the gain to 0.
    v[4] = 180.0;
    auto state = StereoMotionState::create(v, 48000.0f, 0);
    const auto [l, r] = process_stereo_motion(state, 0.8f, 0.8f, 120.0);
    EXPECT_EQ(l, 0.8f);
    EXPECT_NEAR(r, 0.0f, 1e-7f);
}

TEST(StereoMotion, LfoShapeAndSymmetry) {
    // Peaks stay at ±1 at every shape; the trough sits at the symmetry point.
    for (double shape : {0.0, 0.5, 1.0}) {
        // The fall takes phase 0 to s and the rise takes s to 1, so at s = 0.1 the rise is halfway
        // at 0.1 + 0.9 / 2 = 0.55.
        for (double s : {0.1, 0.5, 0.9}) {
            EXPECT_DOUBLE_EQ(motion_lfo(0.0, s, shape), 1.0);
            EXPECT_NEAR(motion_lfo(s, s, shape), -1.0, 1e-12);
        }
    }
    // Symmetry 0.1: a quick fall, then a slow rise back through the midpoint.
    EXPECT_NEAR(motion_lfo(0.55, 0.1, 0.0), 0.0, 1e-12);
    // At the trough the gain is 1 − depth, here 1 − 0.6.
    EXPECT_NEAR(tremolo_gain(0.1, 0.1, 0.0, 0.6), 0.4f, 1e-6f);
    // Soft square: 7c/(1 + 6|c|) at c = 0.5 is 0.875.
    EXPECT_NEAR(motion_lfo(1.0 / 6.0, 0.5, 1.0), 0.875, 1e-12);
}

TEST(StereoMotion, PassThroughCases) {
    struct Case {
        std::uint8_t mode;
        double depth, dry_wet;
    };
    // Dry/wet 0 in either mode, and tremolo at depth 0, return the input bit for bit.
    const Case cases[] = {{0, 1.0, 0.0}, {STEREO_MOTION_PAN, 1.0, 0.0}, {0, 0.0, 1.0}};
    for (const Case& c : cases) {
        StereoMotionValues v = defaults(c.mode);
        v[1] = c.depth;
        v[5] = c.dry_wet;
        v[0] = 7.0;
        auto state = StereoMotionState::create(v, 44100.0f, c.mode);
        for (int i = 0; i < 2000; ++i) {
            const float x = std::sin(0.01f * static_cast<float>(i));
            const auto [l, r] = process_stereo_motion(state, x, -x, 120.0);
            ASSERT_EQ(l, x);
            ASSERT_EQ(r, -x);
        }
    }
}

TEST(StereoMotion, ResetRewindsToAFreshState) {
    for (std::uint8_t mode : {std::uint8_t{0}, STEREO_MOTION_PAN}) {
        StereoMotionValues v = defaults(mode);
        v[0] = 5.3;
        v[1] = 0.9;
        // 77 degrees of right phase for tremolo, 0.3 of balance for pan.
        v[4] = mode == 0 ? 77.0 : 0.3;
        auto fresh = StereoMotionState::create(v, 48000.0f, mode);
        auto used = fresh;
        // 3333 frames at 5.3 Hz cover about 0.37 of a cycle, so the phase is well away from 0 when
        // the reset comes.
        for (int i = 0; i < 3333; ++i) process_stereo_motion(used, 0.3f, 0.1f, 120.0);
        reset_stereo_motion(used);
        for (int i = 0; i < 2000; ++i) {
            const float x = std::cos(0.003f * static_cast<float>(i));
            const auto a = process_stereo_motion(fresh, x, 0.5f * x, 120.0);
            const auto b = process_stereo_motion(used, x, 0.5f * x, 120.0);
            ASSERT_EQ(a, b);
        }
    }
}

TEST(StereoMotion, ProcessDoesNotAllocate) {
    for (std::uint8_t mode : {std::uint8_t{0}, STEREO_MOTION_PAN}) {
        StereoMotionValues v = defaults(mode);
        v[6] = 0.5;
        auto state = StereoMotionState::create(v, 48000.0f, mode);
        float sink = 0.0f;
        const auto n = test_support::allocations_in([&] {
            for (std::size_t block : test_support::kBlockSizes) {
                for (std::size_t i = 0; i < block; ++i) {
                    const auto [l, r] = process_stereo_motion(state, 0.5f, -0.5f, 120.0);
                    sink += l + r;
                }
                // Updating between blocks sits inside the counted region, so it must stay free of
                // allocation as well.
                update_stereo_motion(state, v);
            }
        });
        EXPECT_EQ(n, 0u);
        EXPECT_TRUE(std::isfinite(sink));
    }
}

}  // namespace
}  // namespace fx_core::stereo_motion_test
