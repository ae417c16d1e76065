/*
 * Checks how compile_graph turns a graph description and a sample rate into a GraphPlan: latency,
 * compensation lines, parameter targets, per-node state and the storage total. Most tests build a
 * description with graph_of, pass it through compiled and compare fields of the plan with worked
 * numbers. Index 0 of a plan is the graph's input node, so the first listed node is nodes[1]. The
 * last tests call compensation_bytes, compensation_lines and plan_parameters directly, to reach
 * limits and errors that a whole graph would make awkward to set up.
 */
#include "fx_core/graph/graph_compile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "fx_core/graph/graph_runtime.hpp"
#include "test_support/graph_builders.hpp"

namespace fx_core::graph_compile_test {
namespace {

using test_support::node;
using test_support::graph_of;

const NodeKind GAIN = NodeKind::of(NodeKindTag::Gain);
const NodeKind SATURATION = NodeKind::of(NodeKindTag::Saturation);
const NodeKind LIMITER = NodeKind::of(NodeKindTag::Limiter);

// Compiles and reports a failure without ending the test, then hands back an empty plan in place
// of the missing one. The streamed message is evaluated only when the expectation fails, so
// plan.error() is not read from a successful result.
GraphPlan compiled(const GraphDescription& g, float rate = 48000.0f) {
    auto plan = compile_graph(g, rate);
    EXPECT_TRUE(plan.has_value()) << debug_text(plan.error());
    return plan ? std::move(*plan) : GraphPlan{};
}

// Searches by descriptor id, because an id is not a position in the list. The pointer refers into
// the given plan and is valid only as long as that plan lives; an unknown id gives null.
const PlannedParameter* planned(const NodePlan& plan, std::uint8_t id) {
    for (const PlannedParameter& p : plan.parameters) {
        if (p.descriptor.id == id) return &p;
    }
    return nullptr;
}

// The structure, then per node its parameter entries, its compensation lines
// (`rings` of them nonzero) and its state, as compilation adds them up.
StorageSize expected_total(const GraphPlan& plan, std::uint64_t connections, std::uint64_t nodes_with_inputs,
                           std::uint64_t rings) {
    // Recomputed here from the plan's parts so that the compiler's own sum has something to be
    // held against. Each connection costs 16 bytes. Allocations start at four and gain one for
    // each node with inputs and one for each nonzero ring, so the split graph below starts from 4
    // + 3 + 1 = 8.
    StorageSize sum{plan.structure.node_record_bytes + plan.structure.output_frame_bytes + plan.structure.order_bytes +
                        plan.structure.input_list_bytes + 16 * connections,
                    4 + nodes_with_inputs + rings};
    for (const NodePlan& n : plan.nodes) {
        sum.bytes += n.parameter_bytes + n.state.size.bytes + n.compensation.record_bytes;
        // A node without parameters takes no block for them, so the count depends on
        // parameter_count and is not simply one per node.
        sum.allocations += (n.parameter_count > 0 ? 1 : 0) + n.state.size.allocations;
        // One block holds all the line records of a node, even where every line has length zero.
        // The rings themselves were already counted through `rings`.
        if (n.compensation.line_count > 0) ++sum.allocations;
        for (const CompensationLinePlan& line : n.compensation.lines) sum.bytes += line.bytes;
    }
    return sum;
}

TEST(GraphCompile, LatencyAndCompensationLines) {
    // Echo alone: nothing to line up.
    const GraphPlan echo = compiled(graph_of({node(NodeKind::echo(500.0f), 1).with_input(0, 1.0)}));
    EXPECT_EQ(echo.latency, 0u);
    for (const NodePlan& n : echo.nodes) EXPECT_TRUE(n.compensation.lines.empty());

    // Latency is counted in frames and must not vary with the rate: 42 for the saturation plus 384
    // for the limiter gives 426 at both ends of the accepted range and between them.
    for (const float rate : {8000.0f, 44100.0f, 48000.0f, 384000.0f}) {
        const GraphPlan chain = compiled(
            graph_of({node(SATURATION, 1).with_input(0, 1.0), node(LIMITER, 2).with_input(1, 1.0)}), rate);
        EXPECT_EQ(chain.latency, 426u) << rate;
    }

    // Input into saturation and gain, both into the output gain.
    const GraphPlan split = compiled(graph_of({node(SATURATION, 1).with_input(0, 1.0), node(GAIN, 2).with_input(0, 1.0),
                                               node(GAIN, 3).with_input(1, 1.0).with_input(2, 1.0)}));
    // The slowest path decides the total: 42 frames through the saturation against 0 through the
    // gain.
    EXPECT_EQ(split.latency, 42u);
    const CompensationPlan& lines = split.nodes[3].compensation;
    ASSERT_EQ(lines.lines.size(), 2u);
    // Lines follow the order of the node's inputs. The saturated path is already the latest, so it
    // waits 0 frames; the plain gain path waits 42, at 8 bytes a frame, which makes 336 bytes.
    EXPECT_EQ(lines.lines[0], (CompensationLinePlan{0, 0}));
    EXPECT_EQ(lines.lines[1], (CompensationLinePlan{42, 336}));
    EXPECT_EQ(lines.line_count, 2u);
    EXPECT_EQ(split.history_bytes, 336u);

    // Only the 42-frame line holds a ring; the record array is one more block.
    EXPECT_EQ(split.storage, expected_total(split, 4, 3, 1));
}

TEST(GraphCompile, ParameterTargetsAndSmoothing) {
    // Defaults when the node leaves every parameter out.
    const GraphPlan eq = compiled(graph_of({node(NodeKind::eq_band(FilterShape::Peaking), 1).with_input(0, 1.0)}));
    const NodePlan& band = eq.nodes[1];
    ASSERT_EQ(band.parameters.size(), 3u);
    EXPECT_EQ(band.parameters[0].descriptor.name, "Frequency");
    EXPECT_EQ(band.parameters[0].target, 1000.0);
    EXPECT_EQ(band.parameters[1].descriptor.name, "Gain");
    EXPECT_EQ(band.parameters[1].target, 0.0);
    EXPECT_EQ(band.parameters[2].descriptor.name, "Q");
    EXPECT_EQ(band.parameters[2].target, 0.707);
    EXPECT_EQ(band.parameter_count, 3u);
    EXPECT_EQ(band.parameter_bytes, 3 * sizeof(ParameterSlot));

    // Clamped to the bound range: 0.45 × 8000.
    NodeDescription high = node(NodeKind::eq_band(FilterShape::Peaking), 1).with_input(0, 1.0);
    // The index here is the parameter id, not the position in the plan: id 2 is the frequency,
    // which the plan lists first.
    high.parameters[2] = 20000.0;
    const GraphPlan low_rate = compiled(graph_of({high}), 8000.0f);
    EXPECT_EQ(low_rate.nodes[1].parameters[0].target, 3600.0);
    // Binding to the rate lowers the descriptor's own maximum as well as the target, so the plan
    // carries the limit that really applied.
    EXPECT_EQ(low_rate.nodes[1].parameters[0].descriptor.max, 3600.0);

    // The echo engine glides feedback and mix itself.
    const GraphPlan echo = compiled(graph_of({node(NodeKind::echo(1000.0f), 1).with_input(0, 1.0)}));
    const NodePlan& e = echo.nodes[1];
    ASSERT_EQ(e.parameters.size(), std::size(ECHO_DESCRIPTORS));
    for (std::size_t i = 0; i < e.parameters.size(); ++i) {
        const std::uint8_t id = ECHO_DESCRIPTORS[i].id;
        // Ids 6 and 7 get a planned smoothing of 0, so that these values are not smoothed twice.
        // The descriptor copy still shows the original time, which is why both fields are
        // compared.
        const double expected = (id == 6 || id == 7) ? 0.0 : ECHO_DESCRIPTORS[i].smoothing_ms;
        EXPECT_EQ(e.parameters[i].smoothing_ms, expected) << int(id);
        EXPECT_EQ(e.parameters[i].descriptor.smoothing_ms, ECHO_DESCRIPTORS[i].smoothing_ms) << int(id);
    }
    EXPECT_EQ(planned(e, 6)->descriptor.smoothing_ms, 15.0);
    // The same ids on another kind keep their smoothing.
    const GraphPlan reverb = compiled(graph_of({node(NodeKind::of(NodeKindTag::Reverb), 1).with_input(0, 1.0)}));
    // Shows that the exemption depends on the node kind together with the id; a rule on the id
    // alone would give 0 here.
    EXPECT_EQ(planned(reverb.nodes[1], 7)->smoothing_ms, 10.0);

}

TEST(GraphCompile, ErrorsComeInStepOrder) {
    const GraphDescription valid = graph_of({node(GAIN, 1).with_input(0, 1.0)});
    GraphDescription invalid = valid;
    // A gain that validate_graph refuses, so this description is wrong whatever the rate is.
    invalid.nodes[1].inputs[0].gain = 5.0;
    const GraphError rate_error = GraphError::of(GraphError::Kind::InvalidSampleRate);

    EXPECT_EQ(compile_graph(valid, 7999.0f).error(), rate_error);
    // NaN makes every ordered comparison false, so a test written only as "below minimum or above
    // maximum" would let it through. It has to be refused like any other bad rate.
    EXPECT_EQ(compile_graph(valid, std::nanf("")).error(), rate_error);
    EXPECT_EQ(compile_graph(valid, 384001.0f).error(), rate_error);
    // Graph and rate are both wrong here. The graph's error must come back, which fixes the order:
    // validation first, then the rate check.
    const auto invalid_error = compile_graph(invalid, 7999.0f);
    ASSERT_FALSE(invalid_error);
    EXPECT_EQ(invalid_error.error(), validate_graph(invalid).error());
    EXPECT_EQ(invalid_error.error().kind, GraphError::Kind::Invalid);

    // Both ends of the range are themselves accepted.
    EXPECT_TRUE(compile_graph(valid, 8000.0f));
    EXPECT_TRUE(compile_graph(valid, 384000.0f));
}

TEST(GraphCompile, StatePlansByKind) {
    // A chain in which each node feeds the next. Identities 1 to 6 match the positions in the
    // plan, so plan.nodes[i] is the node with identity i.
    const GraphPlan plan = compiled(graph_of({
        node(NodeKind::echo(1400.0f), 1).with_input(0, 1.0),
        node(NodeKind::of(NodeKindTag::Reverb), 2).with_input(1, 1.0),
        node(NodeKind::of(NodeKindTag::Modulation), 3).with_input(2, 1.0),
        node(NodeKind::phaser(6), 4).with_input(3, 1.0),
        node(NodeKind::of(NodeKindTag::StereoDelay), 5).with_input(4, 1.0),
        node(NodeKind::of(NodeKindTag::Balance), 6).with_input(5, 1.0),
    }));
    ASSERT_EQ(plan.nodes.size(), 7u);
    // The input node keeps no state and has no parameters, so it adds nothing to either sum.
    EXPECT_EQ(plan.nodes[0].state.kind, NodeStateKind::None);
    EXPECT_EQ(plan.nodes[0].state.size, StorageSize{});
    EXPECT_TRUE(plan.nodes[0].parameters.empty());

    const auto* echo = std::get_if<EchoLayout>(&plan.nodes[1].state.storage);
    ASSERT_NE(echo, nullptr);
    // 1400 ms at 48 frames per millisecond is 67,200 frames, and the layout adds 4. At 4 bytes a
    // frame, two lines come to 2 × 268,816 = 537,632 bytes.
    EXPECT_EQ(echo->frames_per_line, 67'204u);
    EXPECT_EQ(echo->bytes_per_line, 4u * 67'204u);
    EXPECT_EQ(echo->total_bytes, 537'632u);
    EXPECT_EQ(plan.nodes[1].state.size.allocations, 3u);

    const auto* reverb = std::get_if<ReverbStoragePlan>(&plan.nodes[2].state.storage);
    ASSERT_NE(reverb, nullptr);
    ASSERT_TRUE(reverb->layout);
    EXPECT_EQ(reverb->size.bytes, reverb_storage_bytes(48000.0f));
    // The node's state needs one allocation on top of those the reverb's storage plan counts for
    // itself.
    EXPECT_EQ(plan.nodes[2].state.size.allocations, reverb->size.allocations + 1);

    const auto* modulation = std::get_if<ModulationStoragePlan>(&plan.nodes[3].state.storage);
    ASSERT_NE(modulation, nullptr);
    // 60 ms at 48 kHz is 2880 frames, plus 8 spare.
    EXPECT_EQ(modulation->frames_per_line, 2888u);
    EXPECT_EQ(modulation->bytes_per_line, 4u * 2888u);

    const auto* phaser = std::get_if<PhaserStoragePlan>(&plan.nodes[4].state.storage);
    ASSERT_NE(phaser, nullptr);
    EXPECT_EQ(phaser->stages, 6u);
    // Four bytes for each of the six stages.
    EXPECT_EQ(phaser->bytes, 24u);
    EXPECT_EQ(plan.nodes[4].state.size.allocations, 9u);

    const auto* studio = std::get_if<StudioStorage>(&plan.nodes[5].state.storage);
    ASSERT_NE(studio, nullptr);
    EXPECT_EQ(studio->kind, static_cast<std::uint8_t>(studio_state(StudioKind::StereoDelay)));
    EXPECT_EQ(plan.nodes[5].state.size, *studio_state_size(*studio));

    EXPECT_EQ(plan.nodes[6].state.kind, NodeStateKind::None);
    EXPECT_EQ(plan.nodes[6].parameters.size(), 2u);

    // A chain has no parallel paths to line up, so the ring count is 0; its six connections give
    // six nodes one input each.
    EXPECT_EQ(plan.storage, expected_total(plan, 6, 6, 0));
    // One connection of 16 bytes, the same unit that expected_total multiplies by.
    EXPECT_EQ(plan.inputs[6], (NodeInputPlan{1, 16}));
    EXPECT_EQ(plan.structure.node_count, 7u);
}

TEST(GraphCompile, SameInputGivesEqualPlansThatOutliveTheDescription) {
    // Held on the heap so that the test can destroy it while the plans live on. The identities 7,
    // 3 and 9 are deliberately unlike the positions 1, 2 and 3.
    auto description = std::make_unique<GraphDescription>(graph_of({
        node(NodeKind::of(NodeKindTag::Room), 7).with_input(0, 0.5),
        node(NodeKind::of(NodeKindTag::Reverb), 3).with_input(7, 1.0),
        node(LIMITER, 9).with_input(3, 1.0).with_input(0, -1.0),
    }));
    description->nodes[1].parameters[7] = 0.9;
    const GraphPlan a = compiled(*description, 44100.0f);
    const GraphPlan b = compiled(*description, 44100.0f);
    EXPECT_TRUE(a == b);
    // The rate shapes the plan, so the same description at another rate must compare unequal.
    EXPECT_FALSE(a == compiled(*description, 48000.0f));

    // The plan keeps its own copy of kinds and identities.
    description.reset();
    ASSERT_EQ(a.description.size(), 4u);
    EXPECT_EQ(a.description[1], (PlannedNode{NodeKind::of(NodeKindTag::Room), 7}));
    EXPECT_EQ(a.description[3].identity, 9u);
    // Compared again after the description is gone: a plan that kept a pointer or view into it
    // would now be reading freed memory.
    EXPECT_TRUE(a == b);
}

// The budget and the node's own plan count the same history frames, also at
// rates where the single-precision forms of the two formulas part by a frame.
TEST(GraphCompile, ModulationHistoryAgreesWithTheBudget) {
    for (const float rate : {8000.0f, 8016.66699f, 10983.334f, 15066.667f, 38816.668f, 44100.0f, 48000.0f, 384000.0f}) {
        SCOPED_TRACE(rate);
        const GraphPlan plan = compiled(graph_of({node(NodeKind::of(NodeKindTag::Modulation), 1).with_input(0, 1.0)}),
                                        rate);
        ASSERT_EQ(plan.nodes.size(), 2u);
        const auto* modulation = std::get_if<ModulationStoragePlan>(&plan.nodes[1].state.storage);
        ASSERT_NE(modulation, nullptr);
        // The rate is widened to double before the multiplication, which settles the close cases.
        // At 8016.66699 the product is just above 481, so it rounds up to 482 and gives 490
        // frames; at 44100 it is exactly 2646 and gives 2654.
        const auto frames = static_cast<std::uint64_t>(std::ceil(static_cast<double>(rate) * 60.0 / 1000.0)) + 8;
        EXPECT_EQ(modulation->frames_per_line, frames);
        // The history budget counts the samples of both channels, 2 × 4 bytes a frame, and leaves
        // out the state record. The node's state size below includes that record.
        EXPECT_EQ(plan.history_bytes, 2 * modulation->bytes_per_line);
        EXPECT_EQ(plan.nodes[1].state.size.bytes, node_state_record_bytes(NodeStateKind::Modulation) + 8 * frames);
    }
}

TEST(GraphCompile, CompensationHelpers) {
    LatencyPlan plan;
    plan.compensation = {{}, {3, 0, 5}};
    // (3 + 0 + 5) frames at 8 bytes each.
    EXPECT_EQ(compensation_bytes(plan), 64u);
    const auto lines = compensation_lines(plan, 1);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<CompensationLinePlan>{{3, 24}, {0, 0}, {5, 40}}));
    EXPECT_TRUE(compensation_lines(plan, 0)->empty());
    // An index past the last node gives an empty list, just like a node without lines, and is not
    // an error.
    EXPECT_TRUE(compensation_lines(plan, 9)->empty());

    // The largest length accepted: (2^60 − 1) × 8 is 2^63 − 8 bytes. One more frame makes 2^63,
    // which would still fit in 64 unsigned bits but is refused, so the limit lies below 2^63.
    plan.compensation = {{(std::uint64_t{1} << 60) - 1}};
    EXPECT_EQ(compensation_bytes(plan), ((std::uint64_t{1} << 60) - 1) * 8);
    EXPECT_EQ(compensation_lines(plan, 0)->front().frames, (std::uint64_t{1} << 60) - 1);
    // Each line fits alone, but their sum reaches 2^60 frames, so the total has to be checked as
    // well as the single lines.
    plan.compensation = {{(std::uint64_t{1} << 60) - 1, 1}};
    EXPECT_EQ(compensation_bytes(plan), std::unexpected(HistoryLayoutError::CapacityOverflow));
    plan.compensation = {{std::uint64_t{1} << 60}};
    EXPECT_EQ(compensation_lines(plan, 0), std::unexpected(HistoryLayoutError::CapacityOverflow));
}

TEST(GraphCompile, PlanParametersReportsBindingErrors) {
    NodeDescription n = node(GAIN, 1);
    // A non-finite value is refused with an error, whereas the finite 9.0 further down is clamped
    // to the maximum of 4.0.
    n.parameters[0] = std::nan("");
    const auto refused = plan_parameters(n, GAIN_DESCRIPTORS, 48000.0f);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), invalid_error("non-finite physical effect parameter"));
    // The rate is checked here too, so a direct caller gets the same error as one going through
    // compile_graph.
    EXPECT_EQ(plan_parameters(node(GAIN, 1), GAIN_DESCRIPTORS, 1000.0f).error(),
              GraphError::of(GraphError::Kind::InvalidSampleRate));
    n.parameters[0] = 9.0;
    EXPECT_EQ(plan_parameters(n, GAIN_DESCRIPTORS, 48000.0f)->front().target, 4.0);
}

}  // namespace
}  // namespace fx_core::graph_compile_test
