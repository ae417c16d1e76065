/*
 * Checks the modulation, phaser and drive nodes, each of which runs a left and a right processor
 * from one shared row of parameter values. A node is built from its values, updated with new rows,
 * and then processes one stereo frame at a time. The nodes remember the last row in single
 * precision to tell what changed. The tests cover narrowing and clamping of values, gliding,
 * resets and the rule that nothing allocates after the build.
 */
#include "fx_core/graph/graph_nodes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "fx_core/numeric.hpp"
#include "fx_core/parameters.hpp"
#include "test_support/alloc_counter.hpp"
#include "test_support/signals.hpp"

namespace fx_core::graph_nodes_test {
namespace {

constexpr float kRate = 48000.0f;
constexpr ModulationNodeStorage kModulationStorage{2888, kRate};  // ceil(0.06·48000) + 8

// Row i of the descriptor table is entry i of the value array, so the literal indices used in the
// tests are table positions.
std::array<double, 7> modulation_defaults() {
    std::array<double, 7> v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = MODULATION_NODE_DESCRIPTORS[i].default_value;
    return v;
}

std::array<double, 4> phaser_defaults() {
    std::array<double, 4> v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = PHASER_NODE_DESCRIPTORS[i].default_value;
    return v;
}

// ---------------------------------------------------------------------------
// Modulation node

TEST(ModulationNode, EachChannelRunsItsOwnEngineWithTheNodeSettings) {
    auto values = modulation_defaults();
    values[0] = 2.0;  // voices
    values[4] = 0.8;  // dry/wet
    ModulationNode node = build_modulation_node(kModulationStorage, values);
    EXPECT_EQ(node.left.settings().voices, 2u);
    EXPECT_EQ(node.right.settings().voices, 2u);
    EXPECT_EQ(node.left.history_length(), 2888u);

    // Each side must match a lone engine fed only that side's signal.
    ModulationSettings settings;
    settings.voices = 2;
    settings.dry_wet = 0.8f;
    // Only voices and mix are set on the reference. The other fields keep their ModulationSettings
    // defaults, so the comparison also needs those to agree with the descriptor defaults.
    ModulationEngine reference = ModulationEngine::new_for_graph(2888, kRate, settings);
    const auto left = test_support::noise(4000, 1, 0.5f);
    const auto right = test_support::noise(4000, 2, 0.5f);
    for (std::size_t i = 0; i < left.size(); ++i) {
        float expected = left[i];
        // The engine works in place, so a span of one sample turns the input into the expected
        // output.
        reference.process(std::span<float>(&expected, 1));
        const auto [l, r] = process_modulation_node(node, left[i], right[i]);
        ASSERT_TRUE(bits_equal(l, expected)) << "frame " << i;
        // Guards against one engine or one input serving both channels, which the check on the
        // left side alone would miss.
        ASSERT_NE(l, r);
    }
}

TEST(ModulationNode, SettingsNarrowToF32AndTruncateTheVoiceCount) {
    const std::array<float, 7> cases[] = {
        {2.9f, 1, 0, 0, 0, 1, 0},
        {-1.0f, 1, 0, 0, 0, 1, 0},
        {std::nanf(""), 1, 0, 0, 0, 1, 0},
        {1e30f, 1, 0, 0, 0, 1, 0},
    };
    // The count is cut towards zero and saturates: 2.9 becomes 2, negative and NaN become 0, and
    // 1e30 becomes the largest integer. In C++ a plain cast of the last three is undefined, so the
    // conversion has to treat them explicitly.
    const std::uint64_t expected[] = {2, 0, 0, UINT64_MAX};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(modulation_settings_from_values(cases[i]).voices, expected[i]) << "case " << i;
    }
}

TEST(ModulationNode, UpdateAppliesOnlyChangedBitsAndGlides) {
    auto values = modulation_defaults();
    ModulationNode node = build_modulation_node(kModulationStorage, values);

    // Unchanged bits leave everything alone.
    update_modulation_node(node, values);
    // The default depth, still in place after an update that carried the same row.
    EXPECT_FLOAT_EQ(node.left.depth_target(), 0.5f);

    // The runtime passes its 16-entry array; the rows beyond 7 are ignored.
    std::array<double, 16> wide{};
    std::copy(values.begin(), values.end(), wide.begin());
    wide[2] = 0.9;  // depth
    wide[9] = 123.0;
    update_modulation_node(node, wide);
    EXPECT_FLOAT_EQ(node.left.depth_target(), 0.9f);
    EXPECT_FLOAT_EQ(node.right.depth_target(), 0.9f);
    // No frame has been processed since the update, so the depth in force is still the old 0.5
    // while the target is already 0.9.
    EXPECT_FLOAT_EQ(node.left.depth(), 0.5f) << "depth glides rather than jumping";
    EXPECT_FLOAT_EQ(node.last_values[2], 0.9f);

    // Out-of-range values are stored as given; the engines clamp their copies.
    wide[2] = 7.0;
    update_modulation_node(node, wide);
    // The remembered row has to hold the raw value. If it held the clamped 1.0, an incoming 7.0
    // would look like a change on every update.
    EXPECT_EQ(node.last_values[2], 7.0f);
    EXPECT_FLOAT_EQ(node.left.depth_target(), 1.0f);

    // −0.0 differs from 0.0 in bits, so it counts as a change.
    wide[6] = 0.0;
    // Puts a known +0.0 in place first, so that the next update differs from it in the sign bit
    // alone.
    update_modulation_node(node, wide);
    wide[6] = -0.0;
    update_modulation_node(node, wide);
    // 0.0 == -0.0 is true, so only the sign bit can show that the new value was stored.
    EXPECT_TRUE(std::signbit(node.last_values[6]));
}

TEST(ModulationNode, ResetPutsDepthAndMixInForceAtOnceAndSilencesTheHistories) {
    auto values = modulation_defaults();
    ModulationNode node = build_modulation_node(kModulationStorage, values);
    const auto input = test_support::noise(3000, 5, 0.5f);
    values[2] = 0.1;
    values[4] = 0.9;
    update_modulation_node(node, values);
    for (float x : input) process_modulation_node(node, x, -x);
    // Makes sure the glide is still under way. Had it already finished, the equalities after the
    // reset would prove nothing.
    ASSERT_NE(node.left.depth(), node.left.depth_target());

    // Reapply, then reset, and the checks below hold for the two together: depth and mix sit at
    // their targets, the phase is at zero and the histories are cleared.
    reapply_modulation_node(node);
    reset_modulation_node(node);
    for (const ModulationEngine* engine : {&node.left, &node.right}) {
        EXPECT_EQ(engine->depth(), engine->depth_target());
        EXPECT_EQ(engine->dry_wet(), engine->dry_wet_target());
        EXPECT_FLOAT_EQ(engine->dry_wet(), 0.9f);
        EXPECT_EQ(engine->lfo_phase(), 0.0f);
        for (float h : engine->history()) ASSERT_EQ(h, 0.0f);
    }
    // Silence in gives silence out once the histories are clear.
    for (int i = 0; i < 100; ++i) {
        // Exact zeros are expected: a sample left in either history would leak out through the wet
        // path.
        const auto [l, r] = process_modulation_node(node, 0.0f, 0.0f);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(r, 0.0f);
    }
}

// ---------------------------------------------------------------------------
// Phaser node

TEST(PhaserNode, ClampsOnlyOutsideTheDescriptorRangeAndKeepsRawLastValues) {
    struct Case {
        double feedback;
        float applied;
    };
    // The two limits themselves, values beyond each limit, and one inside. The limits and the
    // inner value must come through unchanged; 2.0 and -3.0 become 0.95 and -0.95.
    const Case cases[] = {{0.95, 0.95f}, {-0.95, -0.95f}, {2.0, 0.95f}, {-3.0, -0.95f}, {0.25, 0.25f}};
    for (const Case& c : cases) {
        auto values = phaser_defaults();
        values[2] = c.feedback;
        PhaserNode node = build_phaser_node({6, kRate}, values);
        EXPECT_EQ(node.left.feedback(), c.applied) << c.feedback;
        EXPECT_EQ(node.right.feedback(), c.applied) << c.feedback;
        // The remembered value stays unclamped, so 2.0 is stored as 2.0 although the engines run
        // at 0.95.
        EXPECT_EQ(node.last_values[2], static_cast<float>(c.feedback));
        EXPECT_EQ(node.stages, 6u);
        EXPECT_EQ(node.left.stage_count(), 6u);
    }
}

TEST(PhaserNode, UpdateChangesBothBanksAndResetRealignsTheirLfos) {
    auto values = phaser_defaults();
    PhaserNode node = build_phaser_node({4, kRate}, values);
    values[0] = 2.0;
    values[3] = 0.3;
    update_phaser_node(node, values);
    EXPECT_FLOAT_EQ(node.left.rate(), 2.0f);
    EXPECT_FLOAT_EQ(node.right.dry_wet(), 0.3f);

    const auto input = test_support::noise(2000, 9, 0.5f);
    // Moves both LFOs on, so that the zero phases checked next come from the reset.
    for (float x : input) process_phaser_node(node, x, x);
    reset_phaser_node(node);
    EXPECT_EQ(node.left.lfo_phase(), 0.0f);
    EXPECT_EQ(node.right.lfo_phase(), 0.0f);
    // Identical input on both channels then gives identical output.
    for (float x : input) {
        const auto [l, r] = process_phaser_node(node, x, x);
        // Bit equality needs more than equal phases: whatever else the two sides carry from frame
        // to frame must match too.
        ASSERT_TRUE(bits_equal(l, r));
    }
}

// ---------------------------------------------------------------------------
// Drive node

TEST(DriveNode, DriveIsTenToTheDbOverTwentyInF32) {
    const double zero[] = {0.0, 1.0};
    const DriveNode unity = build_drive_node(0, zero);
    // Exact equality is meant: 0 dB is 10^0, and unity drive must not pick up a rounding error.
    EXPECT_EQ(unity.left.drive, 1.0f);
    EXPECT_EQ(unity.right.drive, 1.0f);

    const double six[] = {6.0, 0.5};
    const DriveNode node = build_drive_node(1, six);
    // 10^(6/20) = 10^0.3, about 1.99526.
    EXPECT_FLOAT_EQ(node.left.drive, 1.9952624f);
    EXPECT_EQ(node.left.drive, node.right.drive);
    EXPECT_EQ(node.right.output_gain, 0.5f);
    // In mode 1 the node does nothing beyond calling soft_clip with that side's settings.
    EXPECT_EQ(process_drive_node(node, 0.25f, -0.25f).first, soft_clip(node.left, 0.25f));
}

TEST(DriveNode, CurveModeSurvivesEveryUpdate) {
    const double initial[] = {0.0, 1.0};
    // The mode is given once, at build time. The value rows hold only drive and output gain, so an
    // update that rebuilt the settings from a row alone would lose it.
    DriveNode node = build_drive_node(2, initial);
    for (int i = 0; i < 50; ++i) {
        // Sweeps the drive from -24 dB to 59.3 dB and the output gain from 0 to 2.45, so that
        // every update brings a new row.
        const double values[] = {-24.0 + 1.7 * i, 0.05 * i};
        update_drive_node(node, values);
        ASSERT_EQ(node.left.curve_mode, 2u);
        ASSERT_EQ(node.right.curve_mode, 2u);
    }
    // The last step, i = 49, must be what is remembered, narrowed to float from the same
    // expression.
    EXPECT_FLOAT_EQ(node.last_values[0], static_cast<float>(-24.0 + 1.7 * 49));
    EXPECT_FLOAT_EQ(node.left.output_gain, static_cast<float>(0.05 * 49));
    // Hard clip at drive 1 limits to ±1 and scales by the output gain.
    const double hard[] = {0.0, 2.0};
    update_drive_node(node, hard);
    EXPECT_EQ(process_drive_node(node, 5.0f, -5.0f), std::make_pair(2.0f, -2.0f));
}

// ---------------------------------------------------------------------------

TEST(GraphNodes, FrameProcessAndUpdatesAllocateNothing) {
    auto mod_values = modulation_defaults();
    // All three nodes, the input and the arrays are set up before counting begins; only updates,
    // processing and resets are measured.
    ModulationNode modulation = build_modulation_node(kModulationStorage, mod_values);
    auto phaser_values = phaser_defaults();
    PhaserNode phaser = build_phaser_node({12, kRate}, phaser_values);
    std::array<double, 2> drive_values{12.0, 0.8};
    DriveNode drive = build_drive_node(3, drive_values);
    const auto input = test_support::noise(1024, 17, 0.8f);
    std::array<double, 16> wide{};

    float sink = 0.0f;
    const std::size_t count = test_support::allocations_in([&] {
        for (int round = 0; round < 3; ++round) {
            // No block size may exceed input.size(), because input[i] is read below without a
            // bounds check.
            for (std::size_t n : test_support::kBlockSizes) {
                for (std::size_t i = 0; i < n; ++i) {
                    const float x = input[i];
                    // A glide: values change on every frame of the block.
                    std::copy(mod_values.begin(), mod_values.end(), wide.begin());
                    wide[2] = 0.5 + 0.4 * std::sin(0.001 * static_cast<double>(i));
                    update_modulation_node(modulation, wide);
                    // The one array is reused for each node in turn. Only the first four rows are
                    // overwritten here, so later rows still hold modulation values, which the
                    // phaser must ignore.
                    std::copy(phaser_values.begin(), phaser_values.end(), wide.begin());
                    wide[1] = 0.5 + 0.3 * std::cos(0.002 * static_cast<double>(i));
                    update_phaser_node(phaser, wide);
                    // Depends on the block size, so the drive changes between blocks and has to be
                    // worked out again; a block of 64 frames would give 6 + 64 % 7 = 7 dB.
                    wide[0] = 6.0 + static_cast<double>(n % 7);
                    wide[1] = 0.9;
                    update_drive_node(drive, wide);
                    const auto a = process_modulation_node(modulation, x, -x);
                    // The nodes run in series, so each one processes a signal that the one before
                    // has already shaped.
                    const auto b = process_phaser_node(phaser, a.first, a.second);
                    const auto c = process_drive_node(drive, b.first, b.second);
                    sink += c.first - c.second;
                }
            }
            // Still inside the counted section: reapplying and resetting must not allocate either.
            reapply_modulation_node(modulation);
            reset_modulation_node(modulation);
            reset_phaser_node(phaser);
        }
    });
    EXPECT_EQ(count, 0u);
    // Once a NaN enters the running sum it stays there, so this single check covers every frame
    // processed.
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::graph_nodes_test
