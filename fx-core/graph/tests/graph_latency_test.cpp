/*
 * Checks the latency analysis and the delay lines that carry it out. plan_for validates a graph
 * and analyses it, giving the frames each connection must wait so that paths of different latency
 * meet in step, and the total at the output. own_latency supplies the figure for each node kind.
 * build_compensation_lines then turns such a list of waits into rings, which are stepped one frame
 * at a time and must not allocate while doing so.
 */
#include "fx_core/graph/graph_latency.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "test_support/alloc_counter.hpp"
#include "test_support/graph_builders.hpp"

namespace fx_core::graph_latency_test {
namespace {

using test_support::node;
using test_support::graph_of;

using Lists = std::vector<std::vector<std::uint64_t>>;

const NodeKind GAIN = NodeKind::of(NodeKindTag::Gain);
const NodeKind SATURATION = NodeKind::of(NodeKindTag::Saturation);
const NodeKind LIMITER = NodeKind::of(NodeKindTag::Limiter);

// Validation has to come first, because analyse_latency takes its result along with the graph.
LatencyPlan plan_for(const GraphDescription& g) {
    const auto validated = validate_graph(g);
    EXPECT_TRUE(validated.has_value()) << debug_text(validated.error());
    return analyse_latency(g, *validated);
}

TEST(GraphLatency, PlansTotalsAndCompensation) {
    const struct {
        const char* name;
        GraphDescription graph;
        // One list for each node, the input node first, then in listed order. A node whose inputs
        // all arrive together has an empty list, not a list of zeros, so Lists(4) is the whole
        // answer for the two expanders without lookahead. Where arrivals differ, each input waits
        // for the latest: expanders 1 and 3 arrive after 96 and 480 frames, giving {384, 0}.
        Lists compensation;
        // The arrival time at the output node plus that node's own latency, as in 42 + 384 = 426
        // for saturation into limiter.
        std::uint64_t total;
    } cases[] = {
        {"input, gain", graph_of({node(GAIN, 1).with_input(0, 1.0)}), Lists(2), 0},
        {"input, limiter", graph_of({node(LIMITER, 1).with_input(0, 1.0)}), Lists(2), 384},
        {"input, saturation, limiter",
         graph_of({node(SATURATION, 1).with_input(0, 1.0), node(LIMITER, 2).with_input(1, 1.0)}), Lists(3), 426},
        {"saturation then harmonic drive",
         graph_of({node(SATURATION, 1).with_input(0, 1.0),
                   node(NodeKind::of(NodeKindTag::HarmonicDrive), 2).with_input(1, 1.0)}),
         Lists(3), 84},
        // X, listed first, sums the input directly and through a limiter.
        {"direct and limited paths",
         graph_of({node(GAIN, 9).with_input(0, 1.0).with_input(4, 1.0), node(LIMITER, 4).with_input(0, 1.0)}),
         Lists{{}, {384, 0}, {}}, 384},
        {"expanders 1 and 3 in parallel",
         graph_of({node(NodeKind::expander(1), 1).with_input(0, 1.0), node(NodeKind::expander(3), 2).with_input(0, 1.0),
                   node(GAIN, 3).with_input(1, 1.0).with_input(2, 1.0)}),
         Lists{{}, {}, {}, {384, 0}}, 480},
        {"expanders without lookahead",
         graph_of({node(NodeKind::expander(0), 1).with_input(0, 1.0), node(NodeKind::expander(0), 2).with_input(0, 1.0),
                   node(GAIN, 3).with_input(1, 1.0).with_input(2, 1.0)}),
         Lists(4), 0},
        {"saturation and gain into a gain",
         graph_of({node(SATURATION, 1).with_input(0, 1.0), node(GAIN, 2).with_input(0, 1.0),
                   node(GAIN, 3).with_input(1, 1.0).with_input(2, 0.5)}),
         Lists{{}, {}, {}, {0, 42}}, 42},
        // Repeated sources each get their own entry.
        {"input twice and a limiter",
         graph_of({node(LIMITER, 1).with_input(0, 1.0), node(GAIN, 2).with_input(0, 1.0).with_input(1, 1.0).with_input(0, -1.0)}),
         Lists{{}, {}, {384, 0, 384}}, 384},
        // Only the output node's path counts towards the total.
        {"latent node off the output path",
         graph_of({node(LIMITER, 1).with_input(0, 1.0), node(GAIN, 2).with_input(0, 1.0)}), Lists(3), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LatencyPlan plan = plan_for(c.graph);
        EXPECT_EQ(plan.compensation, c.compensation);
        EXPECT_EQ(plan.total, c.total);
    }
}

TEST(GraphLatency, OwnLatencyByKind) {
    EXPECT_EQ(own_latency(SATURATION), 42u);
    EXPECT_EQ(own_latency(NodeKind::of(NodeKindTag::HarmonicDrive)), 42u);
    EXPECT_EQ(own_latency(LIMITER), 384u);
    // Lookahead in frames, indexed by the expander's choice. Choice 0 has none and therefore must
    // not count as latent.
    const std::uint64_t lookahead[] = {0, 96, 240, 480};
    for (std::uint8_t choice = 0; choice < 4; ++choice) {
        EXPECT_EQ(own_latency(NodeKind::expander(choice)), lookahead[choice]);
        EXPECT_EQ(is_latent(NodeKind::expander(choice)), choice != 0);
    }
    // Walks all remaining kinds, so a new kind is expected to have no latency until it is added to
    // the exceptions below and given a check of its own.
    for (std::size_t t = 0; t < NODE_KIND_COUNT; ++t) {
        const auto tag = static_cast<NodeKindTag>(t);
        if (tag == NodeKindTag::Saturation || tag == NodeKindTag::HarmonicDrive || tag == NodeKindTag::Limiter ||
            tag == NodeKindTag::Expander) {
            continue;
        }
        EXPECT_EQ(own_latency(NodeKind::of(tag)), 0u) << t;
        EXPECT_FALSE(is_latent(NodeKind::of(tag))) << t;
    }
}

TEST(GraphLatency, LinesDelayEachConnectionByTheirLength) {
    const NodeDescription n = node(GAIN, 3).with_input(0, 1.0).with_input(1, 1.0);
    const std::uint64_t sizes[] = {0, 3};
    // Entry i of the sizes belongs to input i of the node.
    std::vector<CompensationLine> lines = build_compensation_lines(sizes, n);
    ASSERT_EQ(lines.size(), 2u);
    // A zero wait needs no ring; such a line hands each frame straight through.
    EXPECT_TRUE(lines[0].ring.empty());
    EXPECT_EQ(lines[0].length, 0u);
    EXPECT_EQ(lines[1].ring.size(), 3u);
    EXPECT_EQ(lines[1].length, 3u);
    EXPECT_EQ(lines[1].position, 0u);
    EXPECT_TRUE(build_compensation_lines({}, n).empty());

    // Left and right differ in sign and size, so swapped or duplicated channels would show.
    auto frame = [](int i) { return CompensationFrame{float(i), -float(i) * 0.5f}; };
    // The second pass starts from a reset instead of a fresh build. Without clearing, frames 8, 9
    // and 10 of the first pass would come out where silence is expected.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 1; i <= 10; ++i) {
            EXPECT_EQ(lines[0].step(frame(i)), frame(i));
            // Silence for exactly three frames after a build or a reset.
            EXPECT_EQ(lines[1].step(frame(i)), i <= 3 ? CompensationFrame{} : frame(i - 3)) << pass << ' ' << i;
        }
        for (auto& line : lines) line.reset();
        // Ten steps are not a whole number of turns of a three-frame ring, so a position of 0 here
        // is the work of reset.
        EXPECT_EQ(lines[1].position, 0u);
        EXPECT_EQ(lines[1].length, 3u);
    }
}

TEST(GraphLatency, RingStepDoesNotAllocate) {
    const NodeDescription n = node(GAIN, 3).with_input(0, 1.0).with_input(1, 1.0);
    const std::uint64_t sizes[] = {384, 0};
    // Built before counting starts, since setting up the rings may allocate and only stepping must
    // not.
    std::vector<CompensationLine> lines = build_compensation_lines(sizes, n);
    float sum = 0.0f;
    const std::size_t count = test_support::allocations_in([&] {
        for (int round = 0; round < 4; ++round) {
            for (std::size_t block : test_support::kBlockSizes) {
                for (std::size_t i = 0; i < block; ++i) {
                    for (auto& line : lines) sum += line.step({float(i), 1.0f}).left;
                }
            }
        }
    });
    EXPECT_EQ(count, 0u);
    // Uses the result, so the stepping cannot be dropped as dead work, and shows that sound did
    // pass through the lines.
    EXPECT_GT(sum, 0.0f);
}

}  // namespace
}  // namespace fx_core::graph_latency_test
