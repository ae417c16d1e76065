/*
 * Drives a crossfade between two read positions, one step per frame, and checks the positions and
 * the weight of the target. snap sets the resting position; a different value passed to step then
 * starts a fade of fixed length, and a further change waits until that fade is over.
 */
#include "fx_core/crossfade_head.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace crossfade_head_test {

namespace {

using fx_core::CrossfadeHead;
using fx_core::CrossfadeRead;

// Weights are compared with ==, so the order of operations here is part of the check. Half-way, x
// = 0.5 gives 2 * 0.25 = 0.5.
float smoothstep(std::uint64_t k, std::uint64_t n) {
    const float x = static_cast<float>(k) / static_cast<float>(n);
    return (3.0f - 2.0f * x) * (x * x);
}

TEST(CrossfadeHead, LengthIs24Milliseconds) {
    struct Case {
        double rate;
        std::uint64_t frames;
    };
    // At 44100 Hz, 24 ms is 1058.4 frames and gives 1058.
    for (const Case c : {Case{48000.0, 1152}, Case{44100.0, 1058}, Case{8000.0, 192}, Case{384000.0, 9216}}) {
        EXPECT_EQ(CrossfadeHead::frames_for_rate(c.rate), c.frames) << c.rate;
    }
}

TEST(CrossfadeHead, ChangeCrossfadesOverLengthAndSecondChangeWaits) {
    CrossfadeHead head = CrossfadeHead::create(CrossfadeHead::frames_for_rate(48000.0));
    head.snap(100.0);
    const CrossfadeRead rest = head.step(100.0);
    EXPECT_EQ(rest.weight, 1.0f);
    EXPECT_EQ(rest.target, 100.0);

    // Weights run from 0 to just under 1 at k = 1151; full weight comes only after the fade.
    for (std::uint64_t k = 0; k < 1152; ++k) {
        // A second change half-way through must not disturb the running fade.
        const CrossfadeRead r = head.step(k < 500 ? 200.0 : 300.0);
        ASSERT_EQ(r.current, 100.0) << k;
        ASSERT_EQ(r.target, 200.0) << k;
        ASSERT_EQ(r.weight, smoothstep(k, 1152)) << k;
        ASSERT_LT(r.weight, 1.0f);
    }
    EXPECT_FALSE(head.crossfading());

    // The waiting change starts only now, from the target just reached.
    const CrossfadeRead next = head.step(300.0);
    EXPECT_EQ(next.current, 200.0);
    EXPECT_EQ(next.target, 300.0);
    EXPECT_EQ(next.weight, 0.0f);
    EXPECT_TRUE(head.crossfading());
}

TEST(CrossfadeHead, FinishedCrossfadeReadsTargetAtFullWeight) {
    CrossfadeHead head = CrossfadeHead::create(4);
    head.snap(1.0);
    // These four steps have weights 0, 0.15625, 0.5 and 0.84375.
    for (int i = 0; i < 4; ++i) head.step(2.0);
    const CrossfadeRead r = head.step(2.0);
    EXPECT_EQ(r.weight, 1.0f);
    EXPECT_EQ(r.target, 2.0);
}

TEST(CrossfadeHead, ZeroLengthJumps) {
    CrossfadeHead head = CrossfadeHead::create(0);
    head.snap(5.0);
    // current reads 7 as well, so nothing of 5 is left to blend.
    const CrossfadeRead r = head.step(7.0);
    EXPECT_EQ(r.current, 7.0);
    EXPECT_EQ(r.target, 7.0);
    EXPECT_EQ(r.weight, 1.0f);
}

}  // namespace

}  // namespace crossfade_head_test
