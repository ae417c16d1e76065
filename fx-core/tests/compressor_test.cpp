#include "fx_core/compressor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>

#include "test_support/alloc_counter.hpp"

namespace fx_core {
namespace {

constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfF = std::numeric_limits<float>::infinity();

float db_level(float db) { return std::pow(10.0f, db / 20.0f); }

// At the lowest stage rate the shortest attack has coefficient 1, so one
// sample from rest gives the static curve.
float static_gain(const CompressorSettings& settings, float level_db) {
    CompressorSettings s = settings;
    s.attack = 0.01f;
    CompressorStage stage(1000.0f, s);
    return stage.process_level(db_level(level_db));
}

TEST(CompressorStage, ClampsSettingsAndReplacesNonFinite) {
    CompressorStage stage(48000.0f, {kNanF, 0.0f, 0.0f, kInfF, kNanF, -100.0f});
    EXPECT_EQ(stage.settings.threshold, -20.0f);
    EXPECT_EQ(stage.settings.ratio, 1.0f);
    EXPECT_EQ(stage.settings.attack, 0.01f);
    EXPECT_EQ(stage.settings.release, 120.0f);
    EXPECT_EQ(stage.settings.knee, 6.0f);
    EXPECT_EQ(stage.settings.makeup, -24.0f);

    stage.set_settings({10.0f, 1000.0f, 5000.0f, 0.1f, 100.0f, 100.0f});
    EXPECT_EQ(stage.settings, (CompressorSettings{0.0f, 100.0f, 1000.0f, 1.0f, 48.0f, 48.0f}));
    EXPECT_FLOAT_EQ(stage.makeup_gain, std::pow(10.0f, 48.0f / 20.0f));
}

TEST(CompressorStage, SampleRateIsRaisedTo1000) {
    for (float rate : {0.0f, -5.0f, 999.0f, kNanF, kInfF}) {
        EXPECT_EQ(CompressorStage(rate, {}).sample_rate, 1000.0f) << rate;
    }
    EXPECT_EQ(CompressorStage(500000.0f, {}).sample_rate, 500000.0f);
    const CompressorStage stage(48000.0f, {});
    EXPECT_FLOAT_EQ(stage.attack_rate, 1.0f - std::exp(-1.0f / (0.01f * 48000.0f)));
    EXPECT_FLOAT_EQ(stage.release_rate, 1.0f - std::exp(-1.0f / (0.12f * 48000.0f)));
    EXPECT_FLOAT_EQ(stage.program_release_rate, 1.0f - std::exp(-1.0f / (0.48f * 48000.0f)));
}

TEST(CompressorStage, StaticCurve) {
    struct Case {
        CompressorSettings settings;
        float level_db;
        float gain_db;
    };
    const CompressorSettings soft{-20.0f, 4.0f, 10.0f, 120.0f, 6.0f, 0.0f};
    const CompressorSettings hard{-20.0f, 4.0f, 10.0f, 120.0f, 0.0f, 0.0f};
    const Case cases[] = {
        {soft, -23.0f, 0.0f},  {soft, -20.0f, -0.5625f}, {soft, -17.0f, -2.25f}, {soft, -10.0f, -7.5f},
        {soft, -60.0f, 0.0f},  {hard, -20.0f, 0.0f},     {hard, -19.0f, -0.75f}, {hard, -10.0f, -7.5f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(static_gain(c.settings, c.level_db), c.gain_db, 2e-4f) << c.level_db << " knee " << c.settings.knee;
    }
}

TEST(CompressorStage, RatioOneNeverReduces) {
    CompressorStage stage(48000.0f, {-60.0f, 1.0f, 0.01f, 1.0f, 12.0f, 0.0f});
    for (float level : {0.0f, 1e-3f, 0.5f, 1.0f, 1e6f, -1e30f, kInfF, kNanF}) {
        for (int i = 0; i < 64; ++i) EXPECT_EQ(stage.process_level(level), 0.0f) << level;
    }
}

TEST(CompressorStage, NonFiniteOrSilentLevelGivesNoReduction) {
    const CompressorSettings low_threshold{-100.0f, 4.0f, 0.01f, 120.0f, 0.0f, 0.0f};
    EXPECT_LT(static_gain(low_threshold, -80.0f), -10.0f);
    for (float level : {0.0f, kNanF, kInfF, -kInfF}) {
        CompressorStage stage(1000.0f, low_threshold);
        EXPECT_EQ(stage.process_level(level), 0.0f) << level;
    }
}

TEST(CompressorStage, ReductionLimit) {
    const CompressorSettings deep{-60.0f, 100.0f, 0.01f, 120.0f, 0.0f, 0.0f};
    CompressorStage limited(48000.0f, deep);
    limited.set_limits(6.0f, 0.0f, 0.0f);
    CompressorStage unlimited(48000.0f, deep);
    unlimited.set_limits(0.0f, 0.0f, 0.0f);
    float deepest = 0.0f;
    for (int i = 0; i < 4800; ++i) {
        deepest = std::min(deepest, limited.process_level(4.0f));
        unlimited.process_level(4.0f);
    }
    EXPECT_GE(deepest, -6.0f);
    EXPECT_NEAR(deepest, -6.0f, 1e-4f);
    EXPECT_LT(unlimited.gain, -50.0f);

    // Out of range and non-finite limits.
    limited.set_limits(100.0f, kNanF, kInfF);
    EXPECT_EQ(limited.reduction_limit_db, 72.0f);
    EXPECT_EQ(limited.hold_samples, 0u);
    EXPECT_EQ(limited.program_release, 0.0f);
}

TEST(CompressorStage, HoldDelaysReleaseByHoldLength) {
    CompressorStage stage(48000.0f, {-40.0f, 4.0f, 1.0f, 50.0f, 0.0f, 0.0f});
    stage.set_limits(0.0f, 10.0f, 0.0f);
    ASSERT_EQ(stage.hold_samples, 480u);
    for (int i = 0; i < 4800; ++i) stage.process_level(1.0f);
    const float held = stage.gain;
    ASSERT_LT(held, -20.0f);
    for (int i = 0; i < 480; ++i) {
        ASSERT_EQ(stage.process_level(0.0f), held) << "sample " << i;
    }
    EXPECT_GT(stage.process_level(0.0f), held);

    // A shorter hold cuts a running counter.
    stage.process_level(1.0f);
    stage.set_limits(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(stage.hold_samples, 48u);
    EXPECT_EQ(stage.hold_counter, 48u);
    stage.set_limits(0.0f, 0.0104f, 0.0f);  // 0.4992 samples rounds to 0
    EXPECT_EQ(stage.hold_samples, 0u);
    stage.set_limits(0.0f, 0.0105f, 0.0f);  // 0.504 rounds up
    EXPECT_EQ(stage.hold_samples, 1u);
}

// Release coefficient seen on the first sample after sustained reduction.
float first_release_rate(float program_release, float over_db) {
    const float fs = 48000.0f;
    CompressorStage stage(fs, {-40.0f, 100.0f, 1.0f, 100.0f, 0.0f, 0.0f});
    stage.set_limits(0.0f, 0.0f, program_release);
    for (int i = 0; i < 5 * 48000; ++i) stage.process_level(db_level(-40.0f + over_db));
    const float before = stage.gain;
    const float after = stage.process_level(0.0f);
    return 1.0f - after / before;
}

TEST(CompressorStage, ProgramReleaseSlowsReleaseAfterDeepReduction) {
    const double fs = 48000.0;
    const double plain = 1.0 - std::exp(-1.0 / (0.1 * fs));
    const double slow = 1.0 - std::exp(-1.0 / (0.4 * fs));
    EXPECT_NEAR(first_release_rate(0.0f, 20.0f), plain, plain * 1e-3);
    EXPECT_NEAR(first_release_rate(1.0f, 20.0f), slow, slow * 1e-3);
    // Half the depth of the program scale: half way between the two.
    EXPECT_NEAR(first_release_rate(1.0f, 6.0f / 0.99f), (plain + slow) / 2.0, plain * 1e-2);
}

TEST(CompressorStage, SetSettingsKeepsRunningState) {
    CompressorStage stage(48000.0f, {});
    stage.set_limits(0.0f, 5.0f, 1.0f);
    for (int i = 0; i < 1000; ++i) stage.process_level(1.0f);
    const float gain = stage.gain;
    const float program = stage.program_level;
    const auto counter = stage.hold_counter;
    stage.set_settings({-10.0f, 2.0f, 5.0f, 300.0f, 0.0f, 3.0f});
    EXPECT_EQ(stage.gain, gain);
    EXPECT_EQ(stage.program_level, program);
    EXPECT_EQ(stage.hold_counter, counter);
    stage.clear_state();
    EXPECT_EQ(stage.gain, 0.0f);
    EXPECT_EQ(stage.program_level, 0.0f);
    EXPECT_EQ(stage.hold_counter, 0u);
}

TEST(CompressorStage, ProcessLevelDoesNotAllocate) {
    CompressorStage stage(48000.0f, {});
    stage.set_limits(6.0f, 10.0f, 0.5f);
    float phase = 0.0f;
    const std::size_t count = test_support::allocations_in([&] {
        for (int round = 0; round < 4; ++round) {
            for (std::size_t block : test_support::kBlockSizes) {
                for (std::size_t i = 0; i < block; ++i) {
                    phase += 0.01f;
                    stage.process_level(std::sin(phase));
                }
            }
        }
    });
    EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace fx_core
