/*
 * Tests the bus dynamics node and the compressor node through their build, update, process and
 * reset functions. Values go in as 16-entry arrays of doubles indexed by descriptor row, and the
 * nodes keep them as f32. The tests compare output with a reference that runs alongside, or plant
 * marker values in the node's fields to see which settings an update rewrites. The last test
 * chains both nodes and counts allocations.
 */
#include "fx_core/graph/graph_bus.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "fx_core/numeric.hpp"
#include "fx_core/graph/graph_parameters.hpp"
#include "test_support/alloc_counter.hpp"
#include "test_support/signals.hpp"

namespace fx_core::graph_bus_test {
namespace {

constexpr float kRate = 48000.0f;

// The runtime's 16-entry value array with a table's defaults in front.
template <std::size_t N>
std::array<double, 16> defaults16(const ParameterDescriptor (&table)[N]) {
    // Entries past the table's N rows stay 0. The table may have at most 16 rows, or the loop
    // would write past the array.
    std::array<double, 16> v{};
    for (std::size_t i = 0; i < N; ++i) v[i] = table[i].default_value;
    return v;
}

std::array<double, 16> bus_defaults() { return defaults16(BUS_DYNAMICS_NODE_DESCRIPTORS); }
std::array<double, 16> compressor_defaults() { return defaults16(COMPRESSOR_NODE_DESCRIPTORS); }

// ---------------------------------------------------------------------------
// Bus dynamics node

TEST(BusDynamicsNode, CompressorOffIsAPureSamplePeakGuard) {
    BusDynamicsNode node = build_bus_dynamics_node(kRate, bus_defaults());
    EXPECT_FALSE(node.processor.compressor_on);
    PeakGuard reference(kRate, OutputControls{});
    // The ceiling of 0.95 is the one the bus defaults lead to, so node and reference should agree
    // sample for sample.
    reference.set(0.95f, 60.0f);
    const auto left = test_support::noise(6000, 1, 1.6f);
    const auto right = test_support::noise(6000, 2, 0.4f);
    for (std::size_t i = 0; i < left.size(); ++i) {
        const auto expected = reference.process(left[i], right[i]);
        const auto out = process_bus_dynamics_node(node, left[i], right[i]);
        // Bits are compared, not nearness, so even a rounding step added by the switched-off
        // compressor would fail here.
        ASSERT_TRUE(bits_equal(out.first, expected.first)) << i;
        ASSERT_TRUE(bits_equal(out.second, expected.second)) << i;
        ASSERT_LE(std::fabs(out.first), 0.95f);
    }
}

// Row 0 is the on switch and takes effect from 0.5 upwards, judged after narrowing to f32.
// Switching off and on again must not bring back the gain reduction built up before.
TEST(BusDynamicsNode, SwitchingTheCompressorOnInsertsAFreshStage) {
    auto values = bus_defaults();
    values[0] = 1.0;
    values[1] = -30.0;
    BusDynamicsNode node = build_bus_dynamics_node(kRate, values);
    ASSERT_TRUE(node.processor.compressor_on);
    for (float x : test_support::noise(2000, 3, 0.9f)) process_bus_dynamics_node(node, x, x);
    // Makes sure the stage was really reducing; otherwise the zero gain expected at the end would
    // prove nothing.
    ASSERT_LT(node.processor.stage.gain, 0.0f);

    values[0] = 0.0;
    update_bus_dynamics_node(node, values);
    EXPECT_FALSE(node.processor.compressor_on);
    values[0] = 0.4999999;  // still off: rounds below 0.5 in f32
    update_bus_dynamics_node(node, values);
    EXPECT_FALSE(node.processor.compressor_on);
    // Just below 0.5, f32 values lie about 3e-8 apart. This value is 1e-8 away and rounds up to
    // 0.5, while the one before is 1e-7 away and stays below.
    values[0] = 0.49999999;  // rounds to 0.5 in f32
    update_bus_dynamics_node(node, values);
    EXPECT_TRUE(node.processor.compressor_on);
    EXPECT_EQ(node.processor.stage.gain, 0.0f);
    // The new stage gets the current settings although the threshold itself did not change in the
    // update that switched it on.
    EXPECT_EQ(node.processor.stage.settings.threshold, -30.0f);
}

// An update whose values match the stored f32 bits must not configure the processor again, while
// 0.0 turning into -0.0 must.
TEST(BusDynamicsNode, IdenticalValuesLeaveTheProcessorUntouchedButSignedZeroIsAChange) {
    auto values = bus_defaults();
    BusDynamicsNode node = build_bus_dynamics_node(kRate, values);
    // A marker only a configure call would overwrite.
    node.processor.guard.ceiling = 0.5f;
    update_bus_dynamics_node(node, values);
    update_bus_dynamics_node(node, values);
    EXPECT_EQ(node.processor.guard.ceiling, 0.5f);

    values[6] = -0.0;  // makeup: −0.0 differs from the stored 0.0 in bits
    update_bus_dynamics_node(node, values);
    // The makeup row changed and not the ceiling, yet the marker is gone: a change of one row
    // configures the guard anew as well.
    EXPECT_EQ(node.processor.guard.ceiling, 0.95f);
    EXPECT_TRUE(std::signbit(node.last_values[6]));
}

// The 0.3 ceiling and the loud noise make both guard and stage reduce before the reset. Afterwards
// the running values are back at rest, while the settings and the stored list remain.
TEST(BusDynamicsNode, ResetClearsTheRunningStateOnly) {
    auto values = bus_defaults();
    values[0] = 1.0;
    values[7] = 0.3;
    BusDynamicsNode node = build_bus_dynamics_node(kRate, values);
    for (float x : test_support::noise(3000, 4, 1.0f)) process_bus_dynamics_node(node, x, -x);
    ASSERT_LT(node.processor.guard.gain, 1.0f);
    ASSERT_LT(node.processor.stage.gain, 0.0f);
    reset_bus_dynamics_node(node);
    // The guard's gain rests at 1, the stage's gain at 0, so the two checks for no reduction
    // differ.
    EXPECT_EQ(node.processor.guard.gain, 1.0f);
    EXPECT_EQ(node.processor.guard.program_level, 0.0f);
    EXPECT_EQ(node.processor.guard.hold_counter, 0u);
    EXPECT_EQ(node.processor.stage.gain, 0.0f);
    EXPECT_EQ(node.processor.stage.program_level, 0.0f);
    EXPECT_EQ(node.processor.stage.hold_counter, 0u);
    EXPECT_FLOAT_EQ(node.processor.guard.ceiling, 0.3f);
    EXPECT_EQ(node.last_values[7], 0.3f);
}

// ---------------------------------------------------------------------------
// Compressor node

TEST(CompressorNode, DryMixWithoutListeningReturnsTheInput) {
    auto values = compressor_defaults();
    values[6] = 0.0;   // parallel dry/wet
    values[0] = -40.0;  // plenty of reduction on the wet side
    // With the threshold at -40 the wet path differs clearly from the input, so a bit-exact copy
    // at the output shows that the mix leaves it out.
    CompressorNode node = build_compressor_node(kRate, values);
    const auto left = test_support::noise(4000, 5, 0.9f);
    const auto right = test_support::noise(4000, 6, 0.9f);
    for (std::size_t i = 0; i < left.size(); ++i) {
        const auto [l, r] = process_compressor_node(node, left[i], right[i]);
        ASSERT_TRUE(bits_equal(l, left[i])) << i;
        ASSERT_TRUE(bits_equal(r, right[i])) << i;
    }
}

// The full node keeps the default mix, and its output serves as the wet signal for the half node.
// With x = 0.8 and wet = 0.2, the half node should give 0.4 + 0.1 = 0.5.
TEST(CompressorNode, MixBlendsDryAndCompressedSignal) {
    auto values = compressor_defaults();
    values[0] = -40.0;
    CompressorNode full = build_compressor_node(kRate, values);
    values[6] = 0.5;
    CompressorNode half = build_compressor_node(kRate, values);
    const auto input = test_support::sine(200.0, kRate, 9600, 0.8);
    for (std::size_t i = 0; i < input.size(); ++i) {
        const float x = input[i];
        const float wet = process_compressor_node(full, x, x).first;
        const float mixed = process_compressor_node(half, x, x).first;
        // Both compressors see the same input, so their gains agree.
        ASSERT_NEAR(mixed, 0.5f * x + 0.5f * wet, 1e-6f) << i;
    }
}

TEST(CompressorNode, ListeningGlidesToTheSidechainWhateverTheMix) {
    // A mix of 0 would normally pass the dry bass through, so it is the case that shows listening
    // overrides the mix.
    for (double mix : {0.0, 0.5, 1.0}) {
        auto values = compressor_defaults();
        values[6] = mix;
        values[7] = 2000.0;  // sidechain low cut far above the bass
        values[15] = 1.0;    // listen
        CompressorNode node = build_compressor_node(kRate, values);
        const auto bass = test_support::sine(50.0, kRate, 24000, 0.8);
        double in = 0.0;
        double out = 0.0;
        for (std::size_t i = 0; i < bass.size(); ++i) {
            const auto [l, r] = process_compressor_node(node, bass[i], bass[i]);
            // The first 12000 samples, a quarter of a second at 48 kHz, are left out to give the
            // glide time to finish.
            if (i >= 12000) {
                in += std::fabs(bass[i]);
                out += std::fabs(l) + std::fabs(r);
            }
        }
        // out adds up both channels but in just one, so the limit of 5 percent amounts to an
        // average of 2.5 percent per channel.
        EXPECT_LT(out, 0.05 * in) << "mix " << mix;
    }
}

// A marker that survives an update shows that its group of settings was left alone; one that is
// replaced shows the group was written.
TEST(CompressorNode, OnlyChangedGroupsReachTheCompressor) {
    auto values = compressor_defaults();
    CompressorNode node = build_compressor_node(kRate, values);
    // Markers that set_settings and set_detector would overwrite.
    auto mark = [&] {
        for (CompressorStage& stage : node.compressor.stages) stage.settings.threshold = -77.0f;
        node.compressor.detector_listen = 2;
        node.compressor.detector.rms_window_ms = 77.0f;
    };

    mark();
    values[6] = 0.25;  // mix only
    update_compressor_node(node, values);
    EXPECT_EQ(node.mix, 0.25f);
    EXPECT_EQ(node.compressor.stages[0].settings.threshold, -77.0f);
    EXPECT_EQ(node.compressor.detector.rms_window_ms, 77.0f);

    values[1] = 8.0;  // ratio: the gain computer only
    update_compressor_node(node, values);
    // The threshold returns to its default of -20 although the ratio changed, as the gain
    // computer's settings are written as a group. Checking the ratio on stage 2 shows the change
    // is not limited to the first stage.
    EXPECT_EQ(node.compressor.stages[0].settings.threshold, -20.0f);
    EXPECT_EQ(node.compressor.stages[2].settings.ratio, 8.0f);
    EXPECT_EQ(node.compressor.detector.rms_window_ms, 77.0f);

    // The ratio update has overwritten the threshold marker, so the markers are planted again
    // before the next group is tried.
    mark();
    values[15] = 1.0;  // listen: the detector only
    update_compressor_node(node, values);
    EXPECT_EQ(node.compressor.stages[0].settings.threshold, -77.0f);
    EXPECT_EQ(node.compressor.detector.rms_window_ms, 12.0f);
    EXPECT_TRUE(node.compressor.detector.listen);

    mark();
    values[11] = -0.0;  // reduction limit −0.0 is a change of bits
    update_compressor_node(node, values);
    EXPECT_EQ(node.compressor.detector.rms_window_ms, 12.0f);
    EXPECT_TRUE(std::signbit(node.last_values[11]));
}

// After a reset, the used node must match a newly built one bit for bit over the whole input, so
// state left behind in either channel would show up.
TEST(CompressorNode, ResetRestartsTheCompressor) {
    auto values = compressor_defaults();
    values[0] = -40.0;
    CompressorNode node = build_compressor_node(kRate, values);
    CompressorNode fresh = build_compressor_node(kRate, values);
    const auto input = test_support::noise(3000, 7, 0.9f);
    for (float x : input) process_compressor_node(node, x, 0.5f * x);
    reset_compressor_node(node);
    for (float x : input) {
        const auto a = process_compressor_node(node, x, 0.5f * x);
        const auto b = process_compressor_node(fresh, x, 0.5f * x);
        ASSERT_TRUE(bits_equal(a.first, b.first));
        ASSERT_TRUE(bits_equal(a.second, b.second));
    }
}

// ---------------------------------------------------------------------------

TEST(GraphBusNodes, FrameProcessAndUpdatesAllocateNothing) {
    auto bus_values = bus_defaults();
    bus_values[0] = 1.0;
    BusDynamicsNode bus = build_bus_dynamics_node(kRate, bus_values);
    auto comp_values = compressor_defaults();
    comp_values[6] = 0.6;
    CompressorNode comp = build_compressor_node(kRate, comp_values);
    // Nodes and input are created before the counted section, so their own allocations do not
    // count. The block sizes must not exceed these 1024 samples.
    const auto input = test_support::noise(1024, 8, 1.2f);
    float sink = 0.0f;
    const std::size_t count = test_support::allocations_in([&] {
        for (int round = 0; round < 3; ++round) {
            for (std::size_t n : test_support::kBlockSizes) {
                bus_values[0] = static_cast<double>(n % 2);  // rebuilds the stage on every other block
                comp_values[15] = static_cast<double>(n % 2);
                for (std::size_t i = 0; i < n; ++i) {
                    // The threshold runs from -20 down to -29 and the values below change too, so
                    // the updates do real work on each frame and do not stop at an unchanged list.
                    bus_values[1] = -20.0 - static_cast<double>(i % 10);
                    comp_values[6] = 0.5 + 0.5 * std::sin(0.01 * static_cast<double>(i));
                    comp_values[7] = static_cast<double>(i % 4) * 100.0;
                    update_bus_dynamics_node(bus, bus_values);
                    update_compressor_node(comp, comp_values);
                    const auto a = process_bus_dynamics_node(bus, input[i], -input[i]);
                    const auto b = process_compressor_node(comp, a.first, a.second);
                    sink += b.first + b.second;
                }
            }
            reset_bus_dynamics_node(bus);
            reset_compressor_node(comp);
        }
    });
    EXPECT_EQ(count, 0u);
    // Using the sum keeps the processing from being optimised away and also shows that no NaN or
    // infinity came out.
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::graph_bus_test
