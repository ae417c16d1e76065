/*
 * Checks a stereo phaser built from a chain of lattice allpass sections per channel, whose
 * coefficients follow a centre frequency moved by an LFO and an envelope. Each case edits slots of
 * a default value array, prepares a state and feeds it frame by frame; update changes the settings
 * of a running state and reset rewinds it. Some checks read the state directly (section
 * coefficients, phase, tap weights), and these run at least one frame first where the value
 * depends on processing. The rest measure the output: energy, error against the input, decay and
 * exact equality.
 */
#include "fx_core/stereo_phaser.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "test_support/alloc_counter.hpp"

namespace fx_core::stereo_phaser_test {
namespace {

StereoPhaserValues defaults() {
    StereoPhaserValues v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = STEREO_PHASER_DESCRIPTORS[i].default_value;
    return v;
}

// Sweep held still: no LFO depth, no envelope.
StereoPhaserValues at_rest() {
    // Only the two sweep sources are switched off; the remaining slots keep their defaults, so the
    // spread between sections still applies unless a test clears slot 8.
    StereoPhaserValues v = defaults();
    v[1] = 0.0;
    v[14] = 0.0;
    return v;
}

float noise(std::uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f - 0.5f;
}

// Inverts k = (t − 1) / (t + 1) with t = tan(π · f / fs), since (1 + k) / (1 − k) gives t back.
// For k = −0.892142 at 48 kHz, t is about 0.0570 and the result about 870 Hz. k must stay below 1,
// where the division breaks down.
double section_frequency(double k, double fs) { return std::atan((1.0 + k) / (1.0 - k)) * fs / std::numbers::pi; }

TEST(StereoPhaser, LatticeCoefficientAtRest) {
    StereoPhaserValues v = at_rest();
    v[8] = 0.0;  // every section at the centre
    auto s = prepare_stereo_phaser(48000.0f, v);
    process_stereo_phaser(s, 0.0f, 0.0f, 120.0);
    for (const PhaserChannel* ch : {&s.left, &s.right}) {
        for (const LatticeSection& sec : ch->sections) {
            EXPECT_NEAR(sec.k, -0.892142, 1e-6);
            // With the sweep at rest no section may still be ramping towards another coefficient.
            EXPECT_EQ(sec.step, 0.0);
        }
    }
    // With spread the sections sit at factor_i × centre.
    v[8] = 0.45;
    auto spread = prepare_stereo_phaser(48000.0f, v);
    process_stereo_phaser(spread, 0.0f, 0.0f, 120.0);
    // Spread is counted in octaves around the 870 Hz centre: the first section sits 0.225 octave
    // below it, near 744 Hz, and section 9 sits 0.1875 octave above it, near 991 Hz.
    EXPECT_NEAR(section_frequency(spread.left.sections[0].k, 48000.0), 870.0 * std::exp2(-0.5 * 0.45), 1e-6);
    EXPECT_NEAR(section_frequency(spread.left.sections[9].k, 48000.0), 870.0 * std::exp2(5.0 / 12 * 0.45), 1e-6);
}

TEST(StereoPhaser, StereoPhaseAndOffset) {
    StereoPhaserValues v = defaults();
    v[9] = 0.0;
    v[10] = 0.0;
    auto same = prepare_stereo_phaser(48000.0f, v);
    for (int i = 0; i < 2000; ++i) {
        // The inputs differ in sign but not in size, and the two sweeps must still agree exactly.
        process_stereo_phaser(same, 0.1f, -0.1f, 120.0);
        for (std::size_t j = 0; j < PHASER_SECTIONS; ++j) {
            ASSERT_EQ(same.left.sections[j].k, same.right.sections[j].k);
        }
    }
    StereoPhaserValues o = at_rest();
    // The offset in semitones is split evenly: 12 moves left down by 6 and right up by 6, which
    // makes the ratio 2 and adds −0.5 octave to the left exponent below.
    o[10] = 12.0;
    auto octave = prepare_stereo_phaser(48000.0f, o);
    process_stereo_phaser(octave, 0.0f, 0.0f, 120.0);
    const double fl = section_frequency(octave.left.sections[0].k, 48000.0);
    const double fr = section_frequency(octave.right.sections[0].k, 48000.0);
    EXPECT_NEAR(fr / fl, 2.0, 1e-9);
    EXPECT_NEAR(fl, 870.0 * std::exp2(-0.5 * 0.45 - 0.5), 1e-6);
}

TEST(StereoPhaser, TempoSyncedRate) {
    struct Case {
        double beats, tempo, rate;
    };
    // Without the floor the first case would give 180 / 60 / 0.0625 = 48 Hz and end at the 40 Hz
    // cap, so its 24 Hz tells the floor apart from the cap.
    const Case cases[] = {
        {0.0625, 180.0, 24.0},  // the 0.125-beat floor
        {1.0, 120.0, 2.0},
        {0.125, 480.0, 40.0},   // 64 Hz capped
        {0.0, 120.0, 0.45},
    };
    for (const Case& c : cases) {
        StereoPhaserValues v = defaults();
        v[7] = c.beats;
        auto s = prepare_stereo_phaser(48000.0f, v);
        process_stereo_phaser(s, 0.0f, 0.0f, c.tempo);
        // The phase starts at 0 and moves by rate / sample rate per frame, so after one frame it
        // gives the rate back.
        EXPECT_NEAR(s.phase * 48000.0, c.rate, 1e-9) << c.beats << " at " << c.tempo;
    }
}

TEST(StereoPhaser, StagesCrossfadeThenSnap) {
    auto s = prepare_stereo_phaser(48000.0f, defaults());
    // Slot 4 is the index of the tap that carries the full weight; its default is 1.
    EXPECT_EQ(s.tap_weights, (std::array<double, 4>{0.0, 1.0, 0.0, 0.0}));
    StereoPhaserValues v = defaults();
    v[4] = 3.0;
    update_stereo_phaser(s, v);
    // One 3.5 ms time constant (168 frames) brings the new tap to 1 − 1/e.
    for (int i = 0; i < 168; ++i) process_stereo_phaser(s, 0.0f, 0.0f, 120.0);
    EXPECT_NEAR(s.tap_weights[3], 1.0 - std::exp(-1.0), 5e-3);
    EXPECT_NEAR(s.tap_weights[1], std::exp(-1.0), 5e-3);
    // The loop is bounded so that a weight that never lands on exactly 1.0 fails the check below
    // instead of hanging.
    for (int i = 0; i < 48000 && s.tap_weights[3] != 1.0; ++i) process_stereo_phaser(s, 0.0f, 0.0f, 120.0);
    EXPECT_EQ(s.tap_weights, (std::array<double, 4>{0.0, 0.0, 0.0, 1.0}));
}

TEST(StereoPhaser, ChainIsAnAllpass) {
    StereoPhaserValues v = at_rest();
    v[2] = 0.0;  // no regeneration
    v[3] = 1.0;  // wet only
    for (double stages : {0.0, 1.0, 2.0, 3.0}) {
        v[4] = stages;
        auto s = prepare_stereo_phaser(48000.0f, v);
        std::uint32_t seed = 6;
        double in = 0.0, out = 0.0;
        for (int i = 0; i < 96000; ++i) {
            const float x = noise(seed);
            const float y = process_stereo_phaser(s, x, x, 120.0).first;
            // The first 0.1 s is left out of both sums because the sections start empty; an
            // allpass keeps energy only once that start-up has passed.
            if (i >= 4800) {
                in += double(x) * x;
                out += double(y) * y;
            }
        }
        EXPECT_NEAR(out / in, 1.0, 1e-3) << stages;
    }
}

TEST(StereoPhaser, BassProtectionKeepsTheLowEndDry) {
    StereoPhaserValues v = at_rest();
    v[5] = 80.0;  // sections around 80 Hz shift a 20 Hz tone strongly
    v[8] = 0.0;
    v[2] = 0.0;
    v[3] = 1.0;
    // Returns the largest difference between output and input after the first second. Only slot 12
    // changes between the two calls. With a 0.5 amplitude tone, the 0.015 limit below is 3 percent
    // of the peak.
    auto worst_error = [&](double protection) {
        v[12] = protection;
        auto s = prepare_stereo_phaser(48000.0f, v);
        double worst = 0.0;
        for (int i = 0; i < 96000; ++i) {
            const float x = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 20.0 * i / 48000.0));
            const float y = process_stereo_phaser(s, x, x, 120.0).first;
            if (i > 48000) worst = std::fmax(worst, std::fabs(double(y) - x));
        }
        return worst;
    };
    EXPECT_GT(worst_error(0.0), 0.3);
    EXPECT_LT(worst_error(200.0), 0.015);
}

TEST(StereoPhaser, DryWetZeroPassesTheInput) {
    for (double bass : {0.0, 300.0}) {
        StereoPhaserValues v = defaults();
        v[3] = 0.0;
        v[12] = bass;
        auto s = prepare_stereo_phaser(48000.0f, v);
        std::uint32_t seed = 12;
        for (int i = 0; i < 3000; ++i) {
            // Drawn into locals so that the samples handed in are also the ones compared.
            const float l = noise(seed), r = noise(seed);
            ASSERT_EQ(process_stereo_phaser(s, l, r, 120.0), std::make_pair(l, r));
        }
    }
}

TEST(StereoPhaser, StrongNegativeRegenerationStaysStable) {
    StereoPhaserValues v = defaults();
    v[2] = -0.88;
    v[11] = 18000.0;
    v[3] = 1.0;
    v[4] = 3.0;
    auto s = prepare_stereo_phaser(48000.0f, v);
    std::uint32_t seed = 21;
    for (int i = 0; i < 48000; ++i) {
        const auto [l, r] = process_stereo_phaser(s, noise(seed), noise(seed), 120.0);
        // The input stays within ±0.5, so this bound allows a resonant build-up of 40 times but
        // catches a loop that runs away.
        ASSERT_LT(std::fabs(l), 20.0f);
        ASSERT_LT(std::fabs(r), 20.0f);
    }
    float tail = 0.0f;
    // Each frame overwrites the value, so the check applies to the last frame after a full second
    // of silence.
    for (int i = 0; i < 48000; ++i) tail = std::fabs(process_stereo_phaser(s, 0.0f, 0.0f, 120.0).first);
    EXPECT_LT(tail, 1e-6f);
}

TEST(StereoPhaser, ResetJumpsCoefficientsAndMatchesAFreshNode) {
    StereoPhaserValues v = defaults();
    v[14] = 0.5;
    v[12] = 120.0;
    v[4] = 2.0;
    auto fresh = prepare_stereo_phaser(48000.0f, v);
    auto used = fresh;
    std::uint32_t seed = 30;
    // The order in which the two noise arguments are drawn is unspecified in C++, which does not
    // matter here as this state is reset afterwards. The comparison below draws into locals so
    // that both states get the same pair.
    for (int i = 0; i < 9000; ++i) process_stereo_phaser(used, noise(seed), noise(seed), 120.0);
    reset_stereo_phaser(used);
    for (int i = 0; i < 9000; ++i) {
        const float l = noise(seed), r = noise(seed);
        ASSERT_EQ(process_stereo_phaser(fresh, l, r, 120.0), process_stereo_phaser(used, l, r, 120.0));
        if (i == 0) {
            // A zero step after the first frame means the coefficients were set outright and do
            // not glide over from their values before the reset.
            for (const LatticeSection& sec : used.left.sections) ASSERT_EQ(sec.step, 0.0);
        }
    }
}

TEST(StereoPhaser, ProcessDoesNotAllocate) {
    StereoPhaserValues v = defaults();
    v[12] = 150.0;
    auto s = prepare_stereo_phaser(48000.0f, v);
    std::uint32_t seed = 2;
    float sink = 0.0f;
    const auto n = test_support::allocations_in([&] {
        for (std::size_t block : test_support::kBlockSizes) {
            for (std::size_t i = 0; i < block; ++i) {
                const auto [l, r] = process_stereo_phaser(s, noise(seed), noise(seed), 120.0);
                sink += l + r;
            }
            // Flipping the tap on each pass starts a new crossfade, so that path is covered by the
            // count too.
            v[4] = v[4] == 1.0 ? 3.0 : 1.0;
            update_stereo_phaser(s, v);
        }
        reset_stereo_phaser(s);
    });
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::stereo_phaser_test
