/*
 * Exercises the riff renderer at two levels. The first tests call render_riff for its three
 * variants and check loop length, level, the join at the wrap and repeatability. The later ones
 * hand render_riff_variant a single note through one_note, so that its onset, wrap-around or
 * omission can be located by sample index. Where two renders must agree they are compared bit by
 * bit, not within a tolerance.
 */
#include "bv_engine/riff.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "fx_core/numeric.hpp"

namespace riff_test {

namespace {

using bv_engine::RiffNote;
using bv_engine::RiffVariant;
using bv_engine::render_riff;
using bv_engine::render_riff_variant;

// Covers the half-open range from begin up to but not including end, and gives 0 when it is empty.
// The caller must keep end within the vector, since the index is not checked.
float peak_of(const std::vector<float>& x, std::size_t begin, std::size_t end) {
    float peak = 0.0f;
    for (std::size_t i = begin; i < end; ++i) peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

TEST(Riff, LoopIsTwoBarsAtEveryRate) {
    struct Case {
        std::uint32_t rate;
        std::size_t lengths[3];
    };
    // Eight beats at 90, 108 and 132 bpm, rounded to the nearest sample. At 8000 Hz variant 0
    // lasts 8 * 60 / 90 = 5.333 s, which is 42666.67 samples and so 42667.
    const Case cases[] = {
        {48000, {256000, 213333, 174545}},
        {44100, {235200, 196000, 160364}},
        {96000, {512000, 426667, 349091}},
        {8000, {42667, 35556, 29091}},
        {384000, {2048000, 1706667, 1396364}},
    };
    for (const Case& c : cases) {
        for (std::uint64_t v = 0; v < 3; ++v) {
            EXPECT_EQ(render_riff(c.rate, v).size(), c.lengths[v]) << c.rate << " Hz, variant " << v;
        }
    }
}

TEST(Riff, RatesBelowTheFloorRenderAsTheFloor) {
    for (std::uint64_t v = 0; v < 3; ++v) {
        const std::vector<float> floor = render_riff(8000, v);
        for (const std::uint32_t rate : {0u, 1u, 7999u}) {
            const std::vector<float> low = render_riff(rate, v);
            // Sizes are compared first because std::equal with three iterators would read past the
            // end of a shorter second range.
            ASSERT_EQ(low.size(), floor.size());
            EXPECT_TRUE(std::equal(low.begin(), low.end(), floor.begin(),
                                   [](float a, float b) { return fx_core::bits_equal(a, b); }))
                << rate << " Hz, variant " << v;
        }
    }
}

TEST(Riff, NormalisedToZeroMeanAndFixedPeak) {
    for (const std::uint32_t rate : {8000u, 44100u, 48000u, 192000u}) {
        for (std::uint64_t v = 0; v < 3; ++v) {
            const std::vector<float> riff = render_riff(rate, v);
            // Summed in double: at 192 kHz variant 0 has 1024000 samples, and float rounding over
            // so many could swamp a limit of 1e-6.
            double sum = 0.0;
            float peak = 0.0f;
            for (const float x : riff) {
                ASSERT_TRUE(std::isfinite(x));
                sum += x;
                peak = std::max(peak, std::fabs(x));
            }
            EXPECT_NEAR(sum / static_cast<double>(riff.size()), 0.0, 1e-6) << rate << " Hz, variant " << v;
            EXPECT_EQ(peak, 0.3f) << rate << " Hz, variant " << v;
        }
    }
}

TEST(Riff, LoopJoinsWithoutAJump) {
    for (std::uint64_t v = 0; v < 3; ++v) {
        const std::vector<float> riff = render_riff(48000, v);
        const std::size_t n = riff.size();
        // Both ends are faded to the same value: 0 less the removed mean.
        EXPECT_TRUE(fx_core::bits_equal(riff.front(), riff.back())) << "variant " << v;
        EXPECT_LT(std::fabs(riff.front()), 1e-3f);
        // Across the wrap the steps are as small as inside the fades.
        float step = 0.0f;
        // Takes 31 steps from each end; at j = 1 the second is the one between the last two
        // samples. The wrap itself is a step of zero, as both ends are equal.
        for (std::size_t j = 1; j < 32; ++j) {
            step = std::max(step, std::fabs(riff[j] - riff[j - 1]));
            step = std::max(step, std::fabs(riff[n - j] - riff[n - 1 - j]));
        }
        EXPECT_LT(step, 1e-3f) << "variant " << v;
        // The middle is full-scale audio, not silence.
        EXPECT_GT(peak_of(riff, n / 8, n - n / 8), 0.2f);
    }
}

TEST(Riff, RenderIsDeterministic) {
    for (std::uint64_t v = 0; v < 3; ++v) {
        const std::vector<float> a = render_riff(44100, v);
        const std::vector<float> b = render_riff(44100, v);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(),
                               [](float x, float y) { return fx_core::bits_equal(x, y); }));
    }
}

TEST(Riff, VariantsAreDistinctAndUnknownOnesPlayTheLast) {
    const std::vector<float> v0 = render_riff(48000, 0);
    const std::vector<float> v1 = render_riff(48000, 1);
    const std::vector<float> v2 = render_riff(48000, 2);
    EXPECT_NE(v0.size(), v1.size());
    EXPECT_NE(v1.size(), v2.size());
    // Both values must fall back to variant 2. Reducing them modulo 3 would give variant 0
    // instead.
    for (const std::uint64_t v : {std::uint64_t{3}, std::numeric_limits<std::uint64_t>::max()}) {
        const std::vector<float> riff = render_riff(48000, v);
        ASSERT_EQ(riff.size(), v2.size());
        EXPECT_TRUE(std::equal(riff.begin(), riff.end(), v2.begin(),
                               [](float a, float b) { return fx_core::bits_equal(a, b); }));
    }
}

// At 120 bpm a beat is 24000 samples at 48 kHz: one note on an otherwise empty loop.
constexpr float TONE_3200 = -2.0f * std::numbers::pi_v<float> * 3200.0f;
// Tempo and rate are fixed, so a position in beats becomes a sample index when multiplied by
// 24000, and the eight-beat loop has 192000 samples.
std::vector<float> one_note(float start_beats, float length_beats, std::uint8_t articulation) {
    const RiffNote notes[] = {{false, 0.0f, start_beats, length_beats, 55.0f, 0.9f, articulation}};
    return render_riff_variant(48000, RiffVariant{120.0f, TONE_3200, notes});
}

TEST(Riff, NoteSoundsFromItsStartSample) {
    for (std::uint8_t articulation = 0; articulation <= bv_engine::ARTICULATION_PICK; ++articulation) {
        // Beat 4 is sample 96000, the middle of the loop, which leaves quiet beats before the
        // onset to measure and room after beat 5 for the release.
        const std::vector<float> riff = one_note(4.0f, 1.0f, articulation);
        ASSERT_EQ(riff.size(), 192000u);
        // Before the onset only the settled filter tail of the previous pass remains.
        EXPECT_LT(peak_of(riff, 48000, 96000), 1e-4f) << int(articulation);
        EXPECT_GT(peak_of(riff, 96000, 96000 + 4800), 0.1f) << int(articulation);
        // Released within its release time after the note's 24000 samples.
        EXPECT_LT(peak_of(riff, 96000 + 24000 + 9600, 192000), 1e-3f) << int(articulation);
    }
}

TEST(Riff, NoteRunningPastTheEndContinuesAtTheStart) {
    // Beat 7.5 is sample 180000, so the note would end at 204000; the 12000 samples beyond the
    // loop end land on 0 to 12000.
    const std::vector<float> wrapped = one_note(7.5f, 1.0f, bv_engine::ARTICULATION_FINGER);
    const std::vector<float> inside = one_note(6.5f, 1.0f, bv_engine::ARTICULATION_FINGER);
    // The second half of the wrapped note plays over the loop's first half beat.
    EXPECT_GT(peak_of(wrapped, 1000, 12000), 0.1f);
    // One beat earlier the note ends at 180000, so quiet here shows that the sound above comes
    // from the wrap.
    EXPECT_LT(peak_of(inside, 1000, 12000), 1e-4f);
}

// A start at or past beat 8 is dropped, not wrapped to the front as an overlong note is. A length
// of 0.00001 beats is 0.24 samples, which rounds to 0. The peak must then be exactly 0, with no
// residue from the normalising.
TEST(Riff, SkippedNotesLeaveSilence) {
    struct Case {
        float start_beats;
        float length_beats;
    };
    // At the loop end, and rounding to no samples at all.
    const Case cases[] = {{8.0f, 0.5f}, {9.0f, 0.5f}, {1.0f, 0.0f}, {1.0f, 0.00001f}};
    for (const Case& c : cases) {
        const std::vector<float> riff = one_note(c.start_beats, c.length_beats, bv_engine::ARTICULATION_PICK);
        ASSERT_EQ(riff.size(), 192000u);
        EXPECT_EQ(peak_of(riff, 0, riff.size()), 0.0f) << c.start_beats << " + " << c.length_beats;
    }
}

}  // namespace

}  // namespace riff_test
