/*
 * Checks what validate_graph accepts, which error it gives otherwise, and what it returns on
 * success: inputs resolved from identities to node indexes, the output index and a run order. Most
 * cases edit a small valid graph in one place, so that a single rule decides the result; a few
 * break two rules to fix which one is reported. required_version is tested by itself, since
 * validation compares it with the graph's declared version. The last test pins the debug text,
 * which the validation table uses to compare errors.
 */
#include "fx_core/graph/graph.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include "test_support/graph_builders.hpp"

namespace fx_core::graph_test {
namespace {

using test_support::node;

using Kind = GraphError::Kind;

NodeDescription gain_node(std::uint32_t identity) { return node(NodeKind::of(NodeKindTag::Gain), identity); }

// Input 0 → gain 1 → output, version 1; cases mutate it.
GraphDescription base_graph() {
    // create() already supplies the input node as index 0 with identity 0. The output is named by
    // identity, not index; here both happen to be 1.
    GraphDescription g = GraphDescription::create();
    g.nodes.push_back(gain_node(1).with_input(0, 1.0));
    g.output = 1;
    return g;
}

// Replaces the gain node by one of the given kind, fed by the input.
std::function<void(GraphDescription&)> middle(NodeKind kind, std::map<std::uint8_t, double> parameters = {},
                                              std::uint32_t version = 18) {
    // Captures by copy, because the function outlives the call that made it. The new node keeps
    // identity 1, so the graph's output stays valid. The default version 18 is the newest accepted
    // one, which keeps version errors out of cases about ranges.
    return [=](GraphDescription& g) {
        g.nodes[1] = node(kind, 1).with_input(0, 1.0);
        g.nodes[1].parameters = parameters;
        g.version = version;
    };
}

struct ValidationCase {
    const char* name;
    std::function<void(GraphDescription&)> edit;
    std::optional<GraphError> expected;  // nullopt: accepted
};

GraphError err(Kind k) { return GraphError::of(k); }
// The message is part of the comparison, so its text must match the validator's character for
// character.
GraphError inv(const char* m) { return invalid_error(m); }
// NaN is false in every ordered comparison, so a range check has to refuse whatever is not inside,
// rather than what is below or above.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

TEST(GraphValidation, AcceptsOrRefusesEachCase) {
    // Where a case breaks two rules, the expected error fixes the order of the checks: a
    // connection's gain is tested before its source is looked up, so gain 5.0 from source 77
    // reports the gain. Some domains depend on the node: echo parameter 5 may go up to the echo's
    // own capacity, so 500 passes and 600 fails with a capacity of 500. Parameter 28 takes whole
    // numbers only: 2.0 passes, 2.5 does not.
    const ValidationCase cases[] = {
        {"base", [](GraphDescription&) {}, std::nullopt},
        {"no nodes", [](GraphDescription& g) { g.nodes.clear(); }, err(Kind::TooLarge)},
        {"64 nodes",
         [](GraphDescription& g) {
             // Identities 0 and 1 exist already, so 2 to 63 make 64 nodes in one chain, each fed
             // by the one before.
             for (std::uint32_t i = 2; i < 64; ++i) g.nodes.push_back(gain_node(i).with_input(i - 1, 1.0));
         },
         std::nullopt},
        {"65 nodes",
         [](GraphDescription& g) {
             for (std::uint32_t i = 2; i < 65; ++i) g.nodes.push_back(gain_node(i).with_input(i - 1, 1.0));
         },
         err(Kind::TooLarge)},
        {"version 0", [](GraphDescription& g) { g.version = 0; }, err(Kind::UnsupportedVersion)},
        {"version 3", [](GraphDescription& g) { g.version = 3; }, std::nullopt},
        {"version 4", [](GraphDescription& g) { g.version = 4; }, err(Kind::UnsupportedVersion)},
        {"version 5", [](GraphDescription& g) { g.version = 5; }, std::nullopt},
        {"version 18", [](GraphDescription& g) { g.version = 18; }, std::nullopt},
        {"version 19", [](GraphDescription& g) { g.version = 19; }, err(Kind::UnsupportedVersion)},
        // The version check comes before every range check, and before the
        // identity check of the same node.
        {"v1 echo with L/R offset", middle(NodeKind::echo(500.0f), {{61, 500.0}}, 1), err(Kind::UnsupportedVersion)},
        {"v1 echo without L/R offset", middle(NodeKind::echo(500.0f), {{5, 100.0}}, 1), std::nullopt},
        {"v4 kind in a v3 graph", middle(NodeKind::of(NodeKindTag::Saturation), {}, 3),
         err(Kind::UnsupportedVersion)},
        {"v17 kind in a v16 graph", middle(NodeKind::of(NodeKindTag::EnvelopeFilter), {}, 16),
         err(Kind::UnsupportedVersion)},
        {"duplicate identity needing a newer version",
         [](GraphDescription& g) {
             // Identity 1 is taken, and a compressor needs version 3, so the node is wrong in two
             // ways at version 2.
             g.version = 2;
             g.nodes.push_back(node(NodeKind::of(NodeKindTag::Compressor), 1).with_input(0, 1.0));
         },
         err(Kind::UnsupportedVersion)},
        {"duplicate identity", [](GraphDescription& g) { g.nodes.push_back(gain_node(1).with_input(0, 1.0)); },
         inv("duplicate node identity")},
        {"echo capacity 0.5", middle(NodeKind::echo(0.5f)), inv("echo capacity must be1..=5000ms")},
        {"echo capacity NaN", middle(NodeKind::echo(std::nanf(""))), inv("echo capacity must be1..=5000ms")},
        {"echo capacity 5000.5", middle(NodeKind::echo(5000.5f)), inv("echo capacity must be1..=5000ms")},
        {"echo capacity 1", middle(NodeKind::echo(1.0f)), std::nullopt},
        {"echo capacity 5000", middle(NodeKind::echo(5000.0f)), std::nullopt},
        {"phaser 1 stage", middle(NodeKind::phaser(1)), inv("phaser stages must be 2..=12")},
        {"phaser 13 stages", middle(NodeKind::phaser(13)), inv("phaser stages must be 2..=12")},
        {"phaser 2 stages", middle(NodeKind::phaser(2)), std::nullopt},
        {"phaser 12 stages", middle(NodeKind::phaser(12)), std::nullopt},
        {"low-pass band with Gain", middle(NodeKind::eq_band(FilterShape::LowPass), {{3, 0.0}}),
         inv("parameter does not belong to node")},
        {"high-pass band with Gain", middle(NodeKind::eq_band(FilterShape::HighPass), {{3, 0.0}}),
         inv("parameter does not belong to node")},
        {"peaking band with Gain", middle(NodeKind::eq_band(FilterShape::Peaking), {{3, 6.0}}), std::nullopt},
        {"parameter on the input node", [](GraphDescription& g) { g.nodes[0].parameters[0] = 1.0; },
         inv("parameter does not belong to node")},
        {"echo Delay above capacity", middle(NodeKind::echo(500.0f), {{5, 600.0}}),
         inv("physical parameter outside domain")},
        {"echo Delay at capacity", middle(NodeKind::echo(500.0f), {{5, 500.0}}), std::nullopt},
        {"Voices 2.5", middle(NodeKind::of(NodeKindTag::Modulation), {{28, 2.5}}),
         inv("physical parameter outside domain")},
        {"Voices 2.0", middle(NodeKind::of(NodeKindTag::Modulation), {{28, 2.0}}), std::nullopt},
        {"Level NaN", middle(NodeKind::of(NodeKindTag::Gain), {{0, NaN}}), inv("physical parameter outside domain")},
        {"Level below minimum", middle(NodeKind::of(NodeKindTag::Gain), {{0, -0.001}}),
         inv("physical parameter outside domain")},
        // Parameters are checked in ascending id: the out-of-range id 0 before the foreign id 5.
        {"first bad parameter wins", middle(NodeKind::of(NodeKindTag::Balance), {{0, 9.0}, {5, 1.0}}),
         inv("physical parameter outside domain")},
        {"connection into the input", [](GraphDescription& g) { g.nodes[0] = g.nodes[0].with_input(1, 1.0); },
         inv("input node cannot receive connections")},
        {"256 connections",
         [](GraphDescription& g) {
             // One connection exists, and 255 more make 256. Repeated connections from the same
             // source each count, even with gain 0.
             for (int i = 1; i < 256; ++i) g.nodes[1] = g.nodes[1].with_input(0, 0.0);
         },
         std::nullopt},
        {"257 connections",
         [](GraphDescription& g) {
             // Node 1 has one connection and node 2 gets 256. Neither node exceeds 256 by itself,
             // so the limit must apply to the whole graph: 1 + 256 = 257.
             g.nodes.push_back(gain_node(2));
             for (int i = 0; i < 256; ++i) g.nodes[2] = g.nodes[2].with_input(0, 0.0);
         },
         err(Kind::TooLarge)},
        {"no input node", [](GraphDescription& g) { g.nodes[0] = gain_node(0); g.nodes[1].inputs.clear(); },
         inv("graph requires exactly one stereo input")},
        {"two input nodes", [](GraphDescription& g) { g.nodes.push_back(node(NodeKind{}, 2)); },
         inv("graph requires exactly one stereo input")},
        {"unknown output", [](GraphDescription& g) { g.output = 9; }, inv("unknown output identity")},
        {"gain 4", [](GraphDescription& g) { g.nodes[1].inputs[0].gain = 4.0; }, std::nullopt},
        {"gain -4", [](GraphDescription& g) { g.nodes[1].inputs[0].gain = -4.0; }, std::nullopt},
        {"gain just above 4", [](GraphDescription& g) { g.nodes[1].inputs[0].gain = std::nextafter(4.0, 5.0); },
         inv("connection gain outside-4..=4")},
        {"gain NaN", [](GraphDescription& g) { g.nodes[1].inputs[0].gain = NaN; },
         inv("connection gain outside-4..=4")},
        {"gain -inf", [](GraphDescription& g) { g.nodes[1].inputs[0].gain = -INF; },
         inv("connection gain outside-4..=4")},
        {"bad gain from an unknown source", [](GraphDescription& g) { g.nodes[1].inputs[0] = Connection{5.0, 77}; },
         inv("connection gain outside-4..=4")},
        {"unknown source", [](GraphDescription& g) { g.nodes[1].inputs[0].source = 77; },
         inv("unknown connection source")},
        {"self loop", [](GraphDescription& g) { g.nodes[1] = g.nodes[1].with_input(1, 0.5); },
         inv("graph contains a cycle")},
        {"two-node cycle",
         [](GraphDescription& g) {
             // Nodes 1 and 2 feed each other. The input still reaches node 1, so a cycle must be
             // found even when part of the graph can run.
             g.nodes.push_back(gain_node(2).with_input(1, 1.0));
             g.nodes[1] = g.nodes[1].with_input(2, 1.0);
         },
         inv("graph contains a cycle")},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new graph, so edits never add up from row to row.
        GraphDescription g = base_graph();
        c.edit(g);
        const auto result = validate_graph(g);
        if (c.expected) {
            ASSERT_FALSE(result.has_value());
            // Comparing the debug text covers both the variant and its message and makes a failure
            // readable.
            EXPECT_EQ(debug_text(result.error()), debug_text(*c.expected));
        } else {
            // The message after << is evaluated only when the check fails, so error() is not read
            // from a successful result.
            EXPECT_TRUE(result.has_value()) << debug_text(result.error());
        }
    }
}

TEST(GraphValidation, RequiredVersionFollowsKindAndParameters) {
    // A node needs the higher of what its kind and its parameters need. Echo alone is version 1,
    // but parameter 34 raises it to 5; a stereo image is version 2, and parameter 3 or 215 raises
    // it to 18. Being present is enough: these parameters are set to 0.0 and still count.
    struct Case {
        NodeKind kind;
        std::map<std::uint8_t, double> parameters;
        std::uint32_t version;
    };
    const Case cases[] = {
        {NodeKind::of(NodeKindTag::Input), {}, 1},
        {NodeKind::echo(500.0f), {{5, 1.0}, {6, 0.5}}, 1},
        {NodeKind::echo(500.0f), {{34, 0.0}}, 5},
        {NodeKind::of(NodeKindTag::Reverb), {{62, 0.0}}, 5},
        {NodeKind::of(NodeKindTag::Reverb), {{12, 0.0}}, 1},
        {NodeKind::of(NodeKindTag::StereoImage), {{14, 1.0}}, 2},
        {NodeKind::of(NodeKindTag::StereoImage), {{3, 0.0}}, 18},
        {NodeKind::of(NodeKindTag::StereoImage), {{215, 0.0}}, 18},
        {NodeKind::of(NodeKindTag::Compressor), {}, 3},
        {NodeKind::of(NodeKindTag::Compressor), {{16, -10.0}}, 3},
        {NodeKind::of(NodeKindTag::Compressor), {{65, 0.0}}, 5},
        {NodeKind::phaser(4), {}, 2},
        {NodeKind::of(NodeKindTag::DynamicEq), {}, 5},
        {NodeKind::of(NodeKindTag::Multiband), {}, 6},
        {NodeKind::expander(2), {}, 7},
        {NodeKind::of(NodeKindTag::EnvelopeFilter), {}, 17},
    };
    for (const Case& c : cases) {
        NodeDescription n = node(c.kind, 3);
        n.parameters = c.parameters;
        EXPECT_EQ(required_version(n), c.version) << static_cast<int>(c.kind.tag);
    }
}

TEST(GraphValidation, ResolvesInputsInConnectionOrder) {
    GraphDescription g = GraphDescription::create();
    // Identities 40 and 20 sit at indexes 1 and 2, out of order on purpose, so that an identity
    // used as an index can't pass.
    g.nodes.push_back(gain_node(40).with_input(0, 0.5));
    g.nodes.push_back(gain_node(20).with_input(40, -1.0).with_input(0, 2.0).with_input(40, 0.25));
    g.output = 20;
    const auto v = validate_graph(g);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->output, 2u);
    // Each entry is a source index and a gain. The two connections from 40 stay separate, as -1.0
    // and 0.25, instead of being merged, and the connection from 0 keeps its place between them.
    const std::vector<ResolvedInput> expected{{1, -1.0}, {0, 2.0}, {1, 0.25}};
    EXPECT_EQ(v->inputs[2], expected);
    EXPECT_TRUE(v->inputs[0].empty());
    // The order holds indexes. Identity 20 is smaller than 40 but runs after it, because it takes
    // input from it.
    EXPECT_EQ(v->order, (std::vector<std::uint64_t>{0, 1, 2}));
}

TEST(GraphValidation, OrdersReadyNodesBySmallestIdentity) {
    {
        // Input feeding 7 and 3, listed 7 first: 3 runs before 7.
        GraphDescription g = GraphDescription::create();
        g.nodes.push_back(gain_node(7).with_input(0, 1.0));
        g.nodes.push_back(gain_node(3).with_input(0, 1.0));
        g.output = 7;
        // Index 2 holds identity 3 and index 1 holds identity 7, so the smaller identity puts
        // index 2 first.
        EXPECT_EQ(validate_graph(g)->order, (std::vector<std::uint64_t>{0, 2, 1}));
    }
    {
        // An unconnected node of identity 1 runs before an input of identity 5.
        GraphDescription g = GraphDescription::create();
        g.nodes[0].identity = 5;
        // Without connections this node is ready from the start, just like the input, so only
        // identity decides between them: 1 before 5.
        g.nodes.push_back(gain_node(1));
        g.nodes.push_back(gain_node(9).with_input(5, 1.0));
        g.output = 9;
        EXPECT_EQ(validate_graph(g)->order, (std::vector<std::uint64_t>{1, 0, 2}));
    }
    {
        // A node becomes ready only after its last source; then identity
        // decides among everything ready: 0, 2, 8, 4 (after 2 and 8), 6.
        GraphDescription g = GraphDescription::create();
        // Connections may name nodes that are added later, so sources can be looked up only once
        // all identities are known.
        g.nodes.push_back(gain_node(4).with_input(8, 1.0).with_input(2, 1.0));  // index 1
        g.nodes.push_back(gain_node(8).with_input(0, 1.0));                     // index 2
        g.nodes.push_back(gain_node(2).with_input(0, 1.0));                     // index 3
        g.nodes.push_back(gain_node(6).with_input(0, 1.0).with_input(4, 1.0));  // index 4
        g.output = 6;
        // In indexes, the identities 0, 2, 8, 4, 6 are 0, 3, 2, 1, 4. Identity 4 is smaller than 8
        // but still waits for it.
        EXPECT_EQ(validate_graph(g)->order, (std::vector<std::uint64_t>{0, 3, 2, 1, 4}));
    }
}

TEST(GraphError, DebugFormNamesVariantAndPayload) {
    // Variants with a payload show it in brackets, with message text in quotes; those without one
    // print the bare name.
    EXPECT_EQ(debug_text(invalid_error("graph contains a cycle")), "Invalid(\"graph contains a cycle\")");
    EXPECT_EQ(debug_text(GraphError::from_storage(HistoryLayoutError::CapacityOverflow)), "Storage(CapacityOverflow)");
    EXPECT_EQ(debug_text(GraphError::of(Kind::TooLarge)), "TooLarge");
    EXPECT_EQ(debug_text(GraphError::of(Kind::UnequalChannels)), "UnequalChannels");
    // retained is not set, so the text shows its default zeros. required and limits differ in both
    // fields, 10 and 2 against 8 and 1, so a swapped field would change the output.
    AllocationError limit;
    limit.kind = AllocationError::Kind::LimitExceeded;
    limit.required = {10, 2};
    limit.limits = {8, 1};
    EXPECT_EQ(debug_text(GraphError::from_resource(limit)),
              "Resource(LimitExceeded { required: StorageSize { bytes: 10, allocations: 2 }, retained: StorageSize { "
              "bytes: 0, allocations: 0 }, limits: ResourceLimits { maximum_bytes: 8, maximum_allocations: 1 } })");
}

}  // namespace
}  // namespace fx_core::graph_test
