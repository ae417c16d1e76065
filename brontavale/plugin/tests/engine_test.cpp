#include "brontavale/plugin/engine.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "bv_engine/chain.hpp"
#include "fx_core/numeric.hpp"
#include "test_support/alloc_counter.hpp"
#include "test_support/signals.hpp"

namespace engine_test {

namespace {

using namespace brontavale::plugin;
using bv_engine::RackState;

RackState busy_rack() {
    RackState rack = RackState::default_rack();
    for (auto& module : rack.modules) module.enabled = true;
    rack.sanitize();
    return rack;
}

// Runs one block through the engine; the output of a sine.
std::vector<float> render(PluginEngine& engine) {
    std::vector<float> left = test_support::sine(110.0, 48000.0, 512, 0.5f);
    std::vector<float> right = left;
    engine.process(left.data(), right.data(), left.size());
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// A rebuild that runs out of memory at any step of the new chain's
// construction leaves the engine at its old rate with its old chain, which
// goes on rendering exactly as an untouched one does.
TEST(PluginEngine, ARebuildThatRunsOutOfMemoryKeepsThePreviousRateAndChain) {
    const RackState rack = busy_rack();
    // The cabinet's designs for a rate are made once per process and shared:
    // a rebuild needs what a chain needs once they are.
    { const bv_engine::PreparedChain warm(96000, rack); }
    const std::size_t needed =
        test_support::allocations_in([&] { bv_engine::PreparedChain chain(96000, rack); });
    ASSERT_GT(needed, 2u);
    for (const std::size_t successes : {std::size_t{0}, std::size_t{1}, needed / 2, needed - 1}) {
        PluginEngine engine(48000, rack);
        PluginEngine untouched(48000, rack);
        (void)render(engine);
        (void)render(untouched);
        {
            test_support::FailingAllocations failing(successes);
            EXPECT_FALSE(engine.rebuild_at_rate(96000)) << successes;
            EXPECT_TRUE(failing.failed());
        }
        EXPECT_EQ(engine.sample_rate(), 48000u) << successes;
        EXPECT_EQ(engine.chain_latency(), untouched.chain_latency());
        const std::vector<float> got = render(engine);
        const std::vector<float> expected = render(untouched);
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_TRUE(fx_core::bits_equal(got[i], expected[i])) << successes << " at " << i;
        }
        // With memory again, the rebuild goes through.
        EXPECT_TRUE(engine.rebuild_at_rate(96000));
        EXPECT_EQ(engine.sample_rate(), 96000u);
    }
}

}  // namespace

}  // namespace engine_test
