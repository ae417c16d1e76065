/*
 * Runs the harmonic tremolo one stereo frame at a time and checks both its output and the fields
 * of its node. Typically a test takes the default settings, overrides a few by index, prepares a
 * node and compares the result with values worked out from the sample rate. The node carries its
 * state from frame to frame, so the order of calls matters. Tests share no state and seed their
 * own noise, which keeps runs repeatable.
 */
#include "fx_core/tremolo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "test_support/alloc_counter.hpp"

namespace fx_core::tremolo_test {
namespace {

HarmonicTremoloValues defaults() {
    HarmonicTremoloValues v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = HARMONIC_TREMOLO_DESCRIPTORS[i].default_value;
    return v;
}

// A linear congruential step in wrapping 32-bit arithmetic. The top 24 bits fit a float exactly,
// so the result lies in [-0.5, 0.5): s >> 8 = 0 gives -0.5, and 16777215 stays just below 0.5.
float noise(std::uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f - 0.5f;
}

TEST(HarmonicTremolo, OppositeBandsAtHalfCycle) {
    // Band phase 180°, symmetry 0.5, shape 0: the bands are mirror images.
    for (double p = 0.0; p < 1.0; p += 0.0371) {
        const double low = tremolo_lfo(p, 0.0, 0.5, 0.0);
        const double high = tremolo_lfo(p, 0.5, 0.5, 0.0);
        EXPECT_NEAR(low, -high, 1e-12) << p;
    }
    // At phase 0 the low band is at full gain and the high band at 1 − depth:
    // a DC input lives in the low band, Nyquist in the high band.
    HarmonicTremoloValues v = defaults();
    v[5] = 0.0;
    v[7] = 0.0;
    v[14] = 0.0;
    v[6] = 0.5;
    v[1] = 0.6;
    v[2] = 0.6;
    v[0] = 0.05;  // nearly frozen LFO
    v[10] = 180.0;
    auto dc = prepare_harmonic_tremolo(48000.0f, v);
    float out = 0.0f;
    // At 0.05 Hz, 2000 frames cover 2000 / 48000 * 0.05 = 0.002 of a cycle, so the gain has hardly
    // left its phase 0 value while the band split has time to settle.
    for (int i = 0; i < 2000; ++i) out = process_harmonic_tremolo(dc, 1.0f, 1.0f, 120.0).first;
    EXPECT_NEAR(out, 1.0f, 2e-3f);
    v[10] = 3200.0;
    auto nyq = prepare_harmonic_tremolo(48000.0f, v);
    for (int i = 0; i < 2000; ++i) out = process_harmonic_tremolo(nyq, i % 2 ? 1.0f : -1.0f, 0.0f, 120.0).first;
    // Nyquist input flips sign on each frame, hence the absolute value; 1 - 0.6 leaves 0.4.
    EXPECT_NEAR(std::fabs(out), 0.4f, 1e-2f);
}

// The synced rate is tempo / 60 / quarters: 120 / 60 / 0.25 gives 8 Hz. One frame from phase 0
// moves the phase by rate / 48000, so multiplying it by 48000 gives the rate back.
TEST(HarmonicTremolo, DivisionRates) {
    struct Case {
        double quarters, tempo, rate;
    };
    const Case cases[] = {
        {1.0, 120.0, 2.0},    // "1/4"
        {1.0, 600.0, 8.0},    // tempo clamped to 480
        {1.0, 5.0, 1.0 / 3},  // and raised to 20
        {0.25, 120.0, 8.0},   // "1/16"
        {0.0, 120.0, 3.2},    // free time uses "Rate"
    };
    for (const Case& c : cases) {
        HarmonicTremoloValues v = defaults();
        v[4] = c.quarters;
        auto s = prepare_harmonic_tremolo(48000.0f, v);
        process_harmonic_tremolo(s, 0.0f, 0.0f, c.tempo);
        EXPECT_NEAR(s.phase * 48000.0, c.rate, 1e-9) << c.quarters << " at " << c.tempo;
    }
}

TEST(HarmonicTremolo, OpticalResponse) {
    HarmonicTremoloValues v = defaults();
    v[7] = 0.0;
    auto exact = prepare_harmonic_tremolo(48000.0f, v);
    EXPECT_EQ(exact.optical_attack, 1.0);
    EXPECT_EQ(exact.optical_release, 1.0);
    for (int i = 0; i < 500; ++i) {
        // Read before the call, because processing advances the phase after using it.
        const double p = exact.phase;
        process_harmonic_tremolo(exact, 0.1f, 0.1f, 120.0);
        ASSERT_EQ(exact.optical[0], tremolo_lfo(p, 0.0, v[6], v[5]));
    }

    v[7] = 10.0;
    auto lagged = prepare_harmonic_tremolo(48000.0f, v);
    // 10 ms at 48 kHz is 480 frames, which makes the attack coefficient about 0.00208; release is
    // 2.35 times slower, 1128 frames and about 0.00089.
    EXPECT_NEAR(lagged.optical_attack, 1.0 - std::exp(-1.0 / 480.0), 1e-7);
    EXPECT_NEAR(lagged.optical_release, 1.0 - std::exp(-1.0 / (2.35 * 480.0)), 1e-7);
    // The first frame takes the LFO value directly; later frames lag behind.
    const double p0 = lagged.phase;
    process_harmonic_tremolo(lagged, 0.1f, 0.1f, 120.0);
    EXPECT_EQ(lagged.optical[0], tremolo_lfo(p0, 0.0, v[6], v[5]));
    for (int i = 0; i < 3000; ++i) process_harmonic_tremolo(lagged, 0.1f, 0.1f, 120.0);
    EXPECT_GT(std::fabs(lagged.optical[0] - tremolo_lfo(lagged.phase, 0.0, v[6], v[5])), 1e-3);
}

TEST(HarmonicTremolo, PickDetectorDucksOnlyAboveTheFloor) {
    HarmonicTremoloValues v = defaults();
    auto loud = prepare_harmonic_tremolo(48000.0f, v);
    for (int i = 0; i < 4800; ++i) process_harmonic_tremolo(loud, 0.0f, 0.0f, 120.0);
    for (int i = 0; i < 48; ++i) process_harmonic_tremolo(loud, i % 2 ? 0.9f : -0.9f, 0.0f, 120.0);
    EXPECT_GT(loud.pick_duck, 0.9);
    // It recovers with the recovery time once the attack is over.
    for (int i = 0; i < 48000; ++i) process_harmonic_tremolo(loud, 0.0f, 0.0f, 120.0);
    EXPECT_LT(loud.pick_duck, 1e-4);  // e^(−1000/95) after one second

    auto quiet = prepare_harmonic_tremolo(48000.0f, v);
    for (int i = 0; i < 4800; ++i) {
        process_harmonic_tremolo(quiet, 0.0f, 0.0f, 120.0);
    }
    // 10 ms at 0.003, on the right channel where the loud burst used the left. The exact zero
    // below requires that a level under the floor causes no ducking at all, not just a little.
    for (int i = 0; i < 480; ++i) process_harmonic_tremolo(quiet, 0.0f, i % 2 ? 0.003f : -0.003f, 120.0);
    EXPECT_EQ(quiet.pick_duck, 0.0);
}

// The dry node must return its input bit for bit. The neutral one runs fully wet with both depths
// at zero, so its bands have to add back up to the input within rounding.
TEST(HarmonicTremolo, MixZeroExactAndNeutralSettingsTransparent) {
    HarmonicTremoloValues v = defaults();
    v[3] = 0.0;
    auto dry = prepare_harmonic_tremolo(44100.0f, v);
    v[3] = 1.0;
    v[1] = 0.0;
    v[2] = 0.0;
    auto neutral = prepare_harmonic_tremolo(44100.0f, v);
    std::uint32_t seed = 4;
    for (int i = 0; i < 5000; ++i) {
        const float l = noise(seed), r = noise(seed);
        ASSERT_EQ(process_harmonic_tremolo(dry, l, r, 120.0), std::make_pair(l, r));
        const auto [nl, nr] = process_harmonic_tremolo(neutral, l, r, 120.0);
        ASSERT_NEAR(nl, l, 1e-6f);
        ASSERT_NEAR(nr, r, 1e-6f);
    }
}

TEST(HarmonicTremolo, StereoPhaseShiftsTheRightChannelEitherWay) {
    // DC in both channels: the output follows the low band's gain, and the
    // right channel runs a quarter cycle ahead (+90°) or behind (−90°).
    constexpr int kQuarter = 3000;  // 4 Hz at 48 kHz
    for (double degrees : {90.0, -90.0}) {
        HarmonicTremoloValues v = defaults();
        v[0] = 4.0;
        v[7] = 0.0;
        v[14] = 0.0;
        v[10] = 3200.0;
        v[9] = degrees;
        auto s = prepare_harmonic_tremolo(48000.0f, v);
        std::vector<float> l, r;
        for (int i = 0; i < 12000; ++i) {
            const auto [a, b] = process_harmonic_tremolo(s, 1.0f, 1.0f, 120.0);
            l.push_back(a);
            r.push_back(b);
        }
        // These bounds keep n and m between 1000 and 10936, inside the 12000 recorded frames and
        // clear of the start, where the band split is still settling.
        for (int n = 4000; n < 8000; n += 123) {
            const int m = degrees > 0 ? n + kQuarter : n - kQuarter;
            EXPECT_NEAR(r[n], l[m], 1e-4f) << degrees << " at " << n;
        }
    }
}

TEST(HarmonicTremolo, ResetReproducesAFreshNode) {
    HarmonicTremoloValues v = defaults();
    v[4] = 0.75;
    auto fresh = prepare_harmonic_tremolo(48000.0f, v);
    auto used = fresh;
    std::uint32_t seed = 8;
    // Leaves the node in mid-cycle: 0.75 of a quarter at tempo 120 is 2.67 Hz, or 18000 frames a
    // cycle, so 7000 frames stop near phase 0.39. The two noise calls may run in either order;
    // only the state left behind matters.
    for (int i = 0; i < 7000; ++i) process_harmonic_tremolo(used, noise(seed), noise(seed), 120.0);
    reset_harmonic_tremolo(used);
    for (int i = 0; i < 7000; ++i) {
        const float l = 2.0f * noise(seed), r = noise(seed);
        ASSERT_EQ(process_harmonic_tremolo(fresh, l, r, 120.0), process_harmonic_tremolo(used, l, r, 120.0));
    }
}

TEST(HarmonicTremolo, ProcessDoesNotAllocate) {
    HarmonicTremoloValues v = defaults();
    auto s = prepare_harmonic_tremolo(48000.0f, v);
    std::uint32_t seed = 2;
    float sink = 0.0f;
    const auto n = test_support::allocations_in([&] {
        for (std::size_t block : test_support::kBlockSizes) {
            for (std::size_t i = 0; i < block; ++i) {
                const auto [l, r] = process_harmonic_tremolo(s, noise(seed), noise(seed), 120.0);
                sink += l + r;
            }
            // Flips between 4 and 12 so that each update receives a changed setting.
            v[7] = v[7] == 4.0 ? 12.0 : 4.0;
            update_harmonic_tremolo(s, v);
        }
        reset_harmonic_tremolo(s);
    });
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::tremolo_test
