/*
 * Pins down the offline renderer on whole buffers: what it returns for no input, that its delay is
 * taken off, and that later input leaves earlier output alone. Racks are built by hand or taken
 * from the defaults, rendered at 48 kHz from one mono vector, and the two returned channels are
 * checked sample by sample against the input or a second render.
 */
#include "bv_engine/render.hpp"

#include "test_support/signals.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace bv_engine::render_test {
namespace {

using K = ModuleKind;

// Disables the whole set of slots before enabling those in the chain, so no module left on by the
// default rack can colour the result. With an empty chain and the limiter off, only the guard mode
// varies.
RackState plain_rack(std::initializer_list<K> chain, std::uint8_t guard_mode) {
    RackState rack = RackState::default_rack();
    for (auto& slot : rack.modules) slot.enabled = false;
    rack.chain = chain_order_from_kinds(std::vector<K>(chain));
    for (const K k : chain) rack.modules[kind_index(k)].enabled = true;
    rack.limiter = false;
    rack.guard_mode = guard_mode;
    return rack;
}

TEST(RenderOffline, EmptyInputGivesEmptyChannels) {
    for (const std::uint8_t mode : {GUARD_MODE_LIVE, GUARD_MODE_TRUE_PEAK}) {
        RackState rack = RackState::default_rack();
        rack.guard_mode = mode;
        const StereoBuffers out = render_offline(rack, 48000, {});
        EXPECT_TRUE(out.left.empty());
        EXPECT_TRUE(out.right.empty());
    }
}

TEST(RenderOffline, LatencyIsCompensatedSoOutputLinesUpWithInput) {
    // Transparent racks whose only effect is delay: the output is the input
    // itself once the delay is taken off. Drive at blend 0 is its delayed dry.
    RackState drive = plain_rack({K::Drive}, GUARD_MODE_TRUE_PEAK);
    drive.set_control(K::Drive, "blend", 0.0f);
    const RackState cases[] = {
        plain_rack({}, GUARD_MODE_LIVE),
        plain_rack({}, GUARD_MODE_TRUE_PEAK),
        drive,
    };
    const std::vector<float> input = test_support::noise(5000, 3, 0.5f);
    for (const RackState& rack : cases) {
        const StereoBuffers out = render_offline(rack, 48000, input);
        ASSERT_EQ(out.left.size(), input.size());
        ASSERT_EQ(out.right.size(), input.size());
        EXPECT_EQ(out.left, input);
        EXPECT_EQ(out.right, input);
    }
}

TEST(RenderOffline, OutputDependsOnlyOnInputUpToTheSameSample) {
    std::vector<float> a = test_support::noise(6000, 8, 0.4f);
    std::vector<float> b = a;
    const std::size_t change = 2500;
    for (std::size_t i = change; i < b.size(); ++i) b[i] = -b[i];
    const StereoBuffers ra = render_offline(RackState::default_rack(), 48000, a);
    const StereoBuffers rb = render_offline(RackState::default_rack(), 48000, b);
    for (std::size_t i = 0; i < change; ++i) {
        ASSERT_EQ(ra.left[i], rb.left[i]) << i;
        ASSERT_EQ(ra.right[i], rb.right[i]) << i;
    }
    // Output late by even one sample would still match here, so this shows that the change at 2500
    // is heard at 2500.
    EXPECT_NE(ra.left[change], rb.left[change]);
}

}  // namespace
}  // namespace bv_engine::render_test
