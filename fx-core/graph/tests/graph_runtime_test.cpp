/*
 * Builds small graphs, runs them one stereo frame at a time and compares the output with exact
 * numbers or with the same processors driven by hand. A description goes through compile_runtime
 * into a GraphRuntime, which process_graph_block advances by one frame per call, while
 * set_parameter moves slot targets and reset_graph clears the signal state. Many tests keep two
 * machines in lockstep, so both must see the same inputs the same number of times from the same
 * starting state. Comparisons are mostly exact float equality, which makes the order of arithmetic
 * part of what is checked. The last tests cover readouts, rounding, heap use and latency
 * compensation.
 */
#include "fx_core/graph/graph_runtime.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "test_support/alloc_counter.hpp"
#include "test_support/graph_builders.hpp"
#include "test_support/signals.hpp"

namespace fx_core::graph_runtime_test {
namespace {

using test_support::node;
using test_support::with;
using test_support::graph_of;

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

const NodeKind GAIN = NodeKind::of(NodeKindTag::Gain);
const NodeKind BALANCE = NodeKind::of(NodeKindTag::Balance);

// The message after the expectation is evaluated on failure alone, so error() is not read from a
// successful result. A failed build returns an empty runtime and the test carries on with it, so
// look at this failure first when later ones follow.
GraphRuntime runtime_of(const GraphDescription& g, float rate = 48000.0f) {
    auto runtime = compile_runtime(g, rate);
    EXPECT_TRUE(runtime.has_value()) << debug_text(runtime.error());
    return runtime ? std::move(*runtime) : GraphRuntime{};
}

using Frame = std::pair<float, float>;

TEST(GraphRuntime, GuardsTheInputPerChannel) {
    GraphRuntime only_input = runtime_of(GraphDescription::create());
    GraphRuntime through_gain = runtime_of(graph_of({node(GAIN, 1).with_input(0, 1.0)}));
    // A non-finite sample becomes 0 and a finite one is limited to plus or minus 1e6, without
    // touching the other channel. Both graphs must agree, which shows that the guard acts on the
    // input itself and not just in a node behind it.
    const struct {
        float left, right;
        Frame expected;
    } cases[] = {
        {NaN, 0.25f, {0.0f, 0.25f}},  {0.5f, NaN, {0.5f, 0.0f}},      {INF, -INF, {0.0f, 0.0f}},
        {2e6f, -2e6f, {1e6f, -1e6f}}, {-0.75f, 1e6f, {-0.75f, 1e6f}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(process_graph_block(only_input, c.left, c.right), c.expected) << c.left << " " << c.right;
        EXPECT_EQ(process_graph_block(through_gain, c.left, c.right), c.expected) << c.left << " " << c.right;
    }
}

TEST(GraphRuntime, NodeOutputsAndMixesAreLimited) {
    // Gain 4 on a full-scale input, then a sum of two such paths.
    GraphRuntime g = runtime_of(graph_of({with(node(GAIN, 1), 0, 4.0).with_input(0, 1.0),
                                          node(GAIN, 2).with_input(1, 4.0).with_input(1, 4.0)}));
    // Node 1 would give 4e6 and -1.2e6, and both are limited to 1e6 in size. Node 2 then adds two
    // copies at gain 4, 8e6 before its own limit. Reading frames[1] shows that the first limit was
    // applied at node 1 and not merely at the output.
    EXPECT_EQ(process_graph_block(g, 1e6f, -3e5f), (Frame{1e6f, -1e6f}));
    EXPECT_EQ(g.frames[1], (RuntimeFrame{1e6f, -1e6f}));
    // A node without inputs receives silence.
    GraphRuntime lone = runtime_of(graph_of({node(GAIN, 1)}));
    EXPECT_EQ(process_graph_block(lone, 0.5f, 0.5f), (Frame{0.0f, 0.0f}));
}

TEST(GraphRuntime, ConnectionGainsMixExactly) {
    // Two connections from the same source are both kept and summed. Halving and adding equal
    // halves is exact in binary floating point, as is a sign flip, so equality holds without a
    // tolerance.
    GraphRuntime halves = runtime_of(graph_of({node(GAIN, 1).with_input(0, 0.5).with_input(0, 0.5)}));
    GraphRuntime inverted = runtime_of(graph_of({node(GAIN, 1).with_input(0, -1.0)}));
    for (const float x : test_support::noise(512, 7)) {
        const float y = x * 0.3f;
        EXPECT_EQ(process_graph_block(halves, x, y), (Frame{x, y}));
        EXPECT_EQ(process_graph_block(inverted, x, y), (Frame{-x, -y}));
    }
}

TEST(GraphRuntime, BalanceAttenuatesOneSide) {
    // A positive balance lowers the left side and a negative one the right, while the other side
    // keeps the plain level. At -0.5 the right sample 0.8 is halved to 0.4 and the left 0.4 stays;
    // at level 2 and balance 1 the right becomes 1.6.
    const struct {
        double level, balance;
        Frame expected;
    } cases[] = {
        {1.0, 1.0, {0.0f, 0.8f}},
        {2.0, 1.0, {0.0f, 1.6f}},
        {1.0, -0.5, {0.4f, 0.4f}},
        {1.0, -1.0, {0.4f, 0.0f}},
        {1.0, 0.0, {0.4f, 0.8f}},
    };
    for (const auto& c : cases) {
        GraphRuntime g = runtime_of(graph_of({with(with(node(BALANCE, 1), 0, c.level), 1, c.balance).with_input(0, 1.0)}));
        EXPECT_EQ(process_graph_block(g, 0.4f, 0.8f), c.expected) << c.level << " " << c.balance;
    }
}

TEST(GraphRuntime, SetParameterClampsRefusesAndGlides) {
    GraphRuntime g = runtime_of(graph_of({node(NodeKind::eq_band(FilterShape::Peaking), 1).with_input(0, 1.0),
                                          node(NodeKind::echo(1000.0f), 2).with_input(1, 1.0),
                                          node(GAIN, 3).with_input(2, 1.0)}));
    // This takes a position in nodes, whereas set_parameter takes an identity. The two agree here
    // because the input sits at position 0 and the nodes are numbered 1 to 3 in order. It returns
    // a reference, so each use reads the slot's present state.
    const auto slot = [&](std::size_t node_index, std::uint8_t id) -> ParameterSlot& {
        for (ParameterSlot& s : g.nodes[node_index].parameters) {
            if (s.descriptor.id == id) return s;
        }
        ADD_FAILURE() << "no slot " << int(id);
        return g.nodes[0].parameters.front();
    };

    // 30000 exceeds the range bound for 48 kHz and is limited to 21600. The call still succeeds,
    // because clamping is not a refusal.
    EXPECT_TRUE(set_parameter(g, 1, 2, 30000.0));
    EXPECT_EQ(slot(1, 2).target, 21600.0);
    EXPECT_EQ(slot(1, 2).current, 1000.0);  // glides from the next frame

    // A refused value must leave the old target in place, since a NaN written there would spread
    // through the smoothing into the current value.
    for (const double bad : {std::nan(""), double(INF), -double(INF)}) {
        EXPECT_FALSE(set_parameter(g, 3, 0, bad));
        EXPECT_EQ(slot(3, 0).target, 1.0);
    }
    EXPECT_FALSE(set_parameter(g, 42, 0, 1.0));  // no such node
    EXPECT_FALSE(set_parameter(g, 3, 1, 1.0));   // gain has no balance
    EXPECT_TRUE(set_parameter(g, 2, 10, 7.0));   // "Ping pong" 0..1
    EXPECT_EQ(slot(2, 10).target, 1.0);
    EXPECT_TRUE(set_parameter(g, 2, 10, 0.5));
    EXPECT_EQ(slot(2, 10).target, 1.0);  // half away from zero
    EXPECT_TRUE(set_parameter(g, 2, 10, 0.49));
    EXPECT_EQ(slot(2, 10).target, 0.0);

    // Smoothing 0 reaches the target in the next frame; 10 ms at 48 kHz
    // covers 1 − e^−1 of the step after 480 frames.
    EXPECT_TRUE(set_parameter(g, 2, 5, 120.0));
    EXPECT_TRUE(set_parameter(g, 3, 0, 3.0));
    process_graph_block(g, 0.0f, 0.0f);
    EXPECT_EQ(slot(2, 5).current, 120.0);
    // The count starts at 1 because the frame processed above was already the first of the 480.
    // The level moves from 1 towards 3, so it should stand near 2.264.
    for (int i = 1; i < 480; ++i) process_graph_block(g, 0.0f, 0.0f);
    EXPECT_NEAR(slot(3, 0).current, 1.0 + 2.0 * (1.0 - std::exp(-1.0)), 1e-9);
}

TEST(GraphRuntime, GainGlideShowsInTheOutput) {
    GraphRuntime g = runtime_of(graph_of({node(GAIN, 1).with_input(0, 1.0)}));
    ASSERT_TRUE(set_parameter(g, 1, 0, 0.0));
    Frame y{};
    // A constant input of 1 makes the output equal to the gain itself, which has fallen from 1 to
    // about 0.368 after 480 frames. The tolerance is wider than for the slot's double value
    // because the output is a float.
    for (int i = 0; i < 480; ++i) y = process_graph_block(g, 1.0f, -1.0f);
    EXPECT_NEAR(y.first, std::exp(-1.0), 1e-6);
    EXPECT_NEAR(y.second, -std::exp(-1.0), 1e-6);
}

// Echo with a short delay after a gain: a pulse comes back after 10 ms.
GraphDescription echo_graph() {
    return graph_of({with(with(node(NodeKind::echo(100.0f), 1), 5, 10.0), 7, 1.0).with_input(0, 1.0),
                     node(GAIN, 2).with_input(1, 1.0)});
}

TEST(GraphRuntime, ResetJumpsOrRestoresAndSilences) {
    GraphRuntime g = runtime_of(echo_graph());
    const std::vector<float> input = test_support::noise(2000, 3, 0.5f);
    for (const float x : input) process_graph_block(g, x, x);
    // The target changes with no frame processed afterwards, so current is still 1 when the reset
    // comes. That is what separates a jump to the target from a glide that had already finished.
    ASSERT_TRUE(set_parameter(g, 2, 0, 0.5));

    reset_graph(g, false);
    EXPECT_EQ(g.nodes[2].parameters[0].current, 0.5);  // no glide
    for (const RuntimeFrame& f : g.frames) EXPECT_EQ(f, RuntimeFrame{});
    // 4800 frames are 100 ms, the echo's full capacity, so any sample left in its delay memory
    // would have time to come out.
    for (int i = 0; i < 4800; ++i) ASSERT_EQ(process_graph_block(g, 0.0f, 0.0f), (Frame{0.0f, 0.0f})) << i;

    // After a jump reset the runtime runs as one built with the new value.
    GraphDescription half = echo_graph();
    half.nodes[2].parameters[0] = 0.5;
    GraphRuntime fresh = runtime_of(half);
    // The silent frames above have moved this runtime on, so it is reset again to start level with
    // the new one.
    reset_graph(g, false);
    // Each side is evaluated once per pass, which keeps the two runtimes in step.
    for (const float x : input) ASSERT_EQ(process_graph_block(g, x, x), process_graph_block(fresh, x, x));

    // A restoring reset brings the built values back.
    reset_graph(g, true);
    EXPECT_EQ(g.nodes[2].parameters[0].current, 1.0);
    EXPECT_EQ(g.nodes[2].parameters[0].target, 1.0);
    GraphRuntime original = runtime_of(echo_graph());
    for (const float x : input) ASSERT_EQ(process_graph_block(g, x, x), process_graph_block(original, x, x));
}

TEST(GraphRuntime, EchoAndReverbMatchTheirEngines) {
    GraphRuntime echo = runtime_of(echo_graph());
    EchoLayout layout = *echo_layout(100.0f, 48000.0f);
    // The engine gets the delay and third setting chosen in echo_graph, with the remaining values
    // matching the node's defaults. The gain node behind the echo stays at 1 and so does not alter
    // the comparison.
    EchoEngine engine = EchoEngine::from_layout(layout, EchoSettings{10.0, 0.35, 1.0, 4500.0, 80.0, false});
    engine.set_offset(0.0);
    engine.wet.set(0.0, 0.0, 1.0);

    GraphRuntime reverb = runtime_of(graph_of({node(NodeKind::of(NodeKindTag::Reverb), 1).with_input(0, 1.0)}));
    DattorroReverb plate = DattorroReverb::build(*reverb_layout(48000.0f));
    plate.set_levels(0.8f, 0.4f, 0.3f, 20.0f);
    plate.set_diffusion(1.0f, 1.0f);
    plate.wet.set(0.0, 0.0, 1.0);

    const std::vector<float> input = test_support::noise(3000, 11, 0.5f);
    for (const float x : input) {
        float l = x;
        float r = -x;
        // render works in place and overwrites l and r, which is why the graph is fed from x
        // again. Spans of one sample make the engine advance frame by frame like the graph.
        engine.render(std::span<float>(&l, 1), std::span<float>(&r, 1));
        ASSERT_EQ(process_graph_block(echo, x, -x), (Frame{l, r}));
        ASSERT_EQ(process_graph_block(reverb, x, -x), plate.process(x, -x));
    }
}

// A NaN never equals the value it replaces, not even a NaN of the same bits,
// so the echo and the reverb apply it again on every frame. Slots only hold a
// NaN when written directly: set_parameter refuses one.
TEST(GraphRuntime, EchoAndReverbTakeANaNAsChangedEveryFrame) {
    GraphRuntime echo = runtime_of(graph_of({node(NodeKind::echo(100.0f), 1).with_input(0, 1.0)}));
    auto& echo_state = *std::get<std::unique_ptr<EchoNodeState>>(echo.nodes[1].state);
    ParameterSlot& delay = echo.nodes[1].parameters[0];
    // Both ends of the glide are set, so the smoothing step has no finite value to start from and
    // the node sees NaN from the first frame.
    delay.current = delay.target = std::numeric_limits<double>::quiet_NaN();

    GraphRuntime reverb = runtime_of(graph_of({node(NodeKind::of(NodeKindTag::Reverb), 1).with_input(0, 1.0)}));
    auto& reverb_state = *std::get<std::unique_ptr<ReverbNodeState>>(reverb.nodes[1].state);
    ParameterSlot& decay = reverb.nodes[1].parameters[0];
    decay.current = decay.target = std::numeric_limits<double>::quiet_NaN();

    process_graph_block(echo, 0.0f, 0.0f);
    process_graph_block(reverb, 0.0f, 0.0f);
    // The first frame's results serve as the reference for what applying a NaN yields. They must
    // be ordinary numbers, because the equality checks in the loop would fail on a stored NaN, and
    // they must differ from the -1 marks for those marks to show anything.
    const double applied_delay = echo_state.engine.target_delay;
    const float applied_coefficient = reverb_state.reverb.damping_coefficient;
    for (int frame = 0; frame < 3; ++frame) {
        // Marks that only a fresh application overwrites.
        echo_state.engine.target_delay = -1.0;
        reverb_state.reverb.damping_coefficient = -1.0f;
        process_graph_block(echo, 0.0f, 0.0f);
        process_graph_block(reverb, 0.0f, 0.0f);
        EXPECT_EQ(echo_state.engine.target_delay, applied_delay);
        EXPECT_EQ(reverb_state.reverb.damping_coefficient, applied_coefficient);
    }
}

TEST(GraphRuntime, EqBandFollowsItsSpec) {
    const struct {
        FilterShape shape;
        double frequency, gain, q;
    } cases[] = {
        {FilterShape::Peaking, 400.0, 6.0, 1.5},
        {FilterShape::HighShelf, 3000.0, -4.0, 0.707},
        {FilterShape::LowPass, 800.0, 0.0, 2.0},
    };
    for (const auto& c : cases) {
        NodeDescription n = with(with(node(NodeKind::eq_band(c.shape), 1), 2, c.frequency), 4, c.q);
        // A low-pass band has no Gain row, so there is no parameter to set; its gain of 0 goes to
        // the reference band alone.
        if (c.shape != FilterShape::LowPass) n = with(n, 3, c.gain);
        GraphRuntime g = runtime_of(graph_of({n.with_input(0, 1.0)}));
        EqBand band(48000.0f, {c.frequency, c.gain, c.q, c.shape});
        for (const float x : test_support::noise(256, 5, 0.5f)) {
            // The band computes in double and the graph returns float, so the reference is
            // narrowed before the exact comparison. Halving x gives the same value in either type,
            // so both see the same right channel.
            const auto [l, r] = band.process(x, 0.5 * x);
            ASSERT_EQ(process_graph_block(g, x, 0.5f * x), (Frame{static_cast<float>(l), static_cast<float>(r)}));
        }
    }
}

// One node of every kind, with the payloads a kind needs.
std::vector<NodeKind> every_kind() {
    std::vector<NodeKind> kinds;
    // Starting at 1 leaves out tag 0, as the graphs built from this list already have their input
    // as node 0. A new kind that needs a payload must get its own case, or the default branch
    // builds it without one.
    for (std::size_t t = 1; t < NODE_KIND_COUNT; ++t) {
        const auto tag = static_cast<NodeKindTag>(t);
        switch (tag) {
            case NodeKindTag::EqBand: kinds.push_back(NodeKind::eq_band(FilterShape::HighShelf)); break;
            case NodeKindTag::Echo: kinds.push_back(NodeKind::echo(300.0f)); break;
            case NodeKindTag::Drive: kinds.push_back(NodeKind::drive(1)); break;
            case NodeKindTag::Phaser: kinds.push_back(NodeKind::phaser(4)); break;
            case NodeKindTag::Expander: kinds.push_back(NodeKind::expander(2)); break;
            default: kinds.push_back(NodeKind::of(tag)); break;
        }
    }
    return kinds;
}

// A node fed by the input, then a gain as the output, so the guarded node
// output is what comes back.
GraphDescription single(NodeKind kind) {
    return graph_of({node(kind, 1).with_input(0, 1.0), node(GAIN, 2).with_input(1, 1.0)});
}

TEST(GraphRuntime, EveryKindBuildsRunsAndResetsToItsBuiltState) {
    const std::vector<float> input = test_support::noise(1500, 21, 0.4f);
    for (const NodeKind& kind : every_kind()) {
        SCOPED_TRACE(static_cast<int>(kind.tag));
        GraphRuntime used = runtime_of(single(kind), 44100.0f);
        // This second runtime must stay unprocessed until the comparison loop, since it stands for
        // the freshly built state. The parameters are never changed here, so a jump reset and the
        // built values coincide.
        GraphRuntime fresh = runtime_of(single(kind), 44100.0f);
        ASSERT_EQ(used.nodes.size(), 3u);
        EXPECT_EQ(used.nodes[1].kind, runtime_node_kind(kind.tag));
        EXPECT_EQ(used.nodes[1].parameters.size(), descriptors_for_kind(kind).size());
        // The flag and the counter below gather the result of a whole run, so a broken kind
        // reports one failure and not one per sample. A NaN output also counts as differing,
        // because it is unequal to itself.
        bool finite = true;
        for (const float x : input) {
            const auto [l, r] = process_graph_block(used, x, -0.5f * x);
            finite = finite && std::isfinite(l) && std::isfinite(r);
        }
        EXPECT_TRUE(finite);
        reset_graph(used, false);
        for (const RuntimeFrame& f : used.frames) EXPECT_EQ(f, RuntimeFrame{});
        std::size_t differing = 0;
        for (const float x : input) {
            if (process_graph_block(used, x, -0.5f * x) != process_graph_block(fresh, x, -0.5f * x)) ++differing;
        }
        EXPECT_EQ(differing, 0u);
    }
}

TEST(GraphRuntime, NodesRunAsTheirOwnStatesDo) {
    const float rate = 48000.0f;
    const std::vector<float> input = test_support::noise(800, 4, 0.5f);
    // The values follow the order of the kind's descriptor table, which is the order the node
    // builders expect. Reordering a table therefore changes what each position means to a builder.
    const auto defaults = [](const NodeKind& kind) {
        std::vector<double> v;
        for (const ParameterDescriptor& d : descriptors_for_kind(kind)) v.push_back(d.default_value);
        return v;
    };
    // The reference is called once per frame with the same pair as the graph, so it may keep state
    // between calls. The right channel is 0.25 - x and not a copy of the left, which lets swapped
    // or merged channels show up.
    const auto compare = [&](const NodeKind& kind, auto&& reference) {
        SCOPED_TRACE(static_cast<int>(kind.tag));
        GraphRuntime g = runtime_of(single(kind), rate);
        std::size_t differing = 0;
        for (const float x : input) {
            if (process_graph_block(g, x, 0.25f - x) != reference(x, 0.25f - x)) ++differing;
        }
        EXPECT_EQ(differing, 0u);
    };

    {
        const NodeKind kind = NodeKind::drive(2);
        const std::vector<double> v = defaults(kind);
        DriveNode drive = build_drive_node(2, v);
        compare(kind, [&](float l, float r) { return process_drive_node(drive, l, r); });
    }
    {
        const NodeKind kind = NodeKind::of(NodeKindTag::Modulation);
        const std::vector<double> v = defaults(kind);
        ModulationNode mod = build_modulation_node({2888, rate}, v);
        compare(kind, [&](float l, float r) { return process_modulation_node(mod, l, r); });
    }
    {
        const NodeKind kind = NodeKind::phaser(6);
        const std::vector<double> v = defaults(kind);
        PhaserNode phaser = build_phaser_node({6, rate}, v);
        compare(kind, [&](float l, float r) { return process_phaser_node(phaser, l, r); });
    }
    {
        const NodeKind kind = NodeKind::of(NodeKindTag::Compressor);
        const std::vector<double> v = defaults(kind);
        CompressorNode comp = build_compressor_node(rate, v);
        compare(kind, [&](float l, float r) {
            // The update runs before every frame though v never changes, so this reference covers
            // the update step as well as the processing.
            update_compressor_node(comp, v);
            return process_compressor_node(comp, l, r);
        });
    }
    for (const NodeKind kind : {NodeKind::of(NodeKindTag::Saturation), NodeKind::of(NodeKindTag::StereoDelay),
                                NodeKind::expander(1), NodeKind::of(NodeKindTag::HarmonicTremolo)}) {
        const std::vector<double> v = defaults(kind);
        // Storage is prepared first and then handed over with the values. The result can be empty,
        // so it is asserted before the lambda dereferences it.
        auto studio = prepare_studio_node(prepare_node_storage(kind, rate), v);
        ASSERT_TRUE(studio);
        compare(kind, [&](float l, float r) {
            update_studio_values(*studio, v);
            // 120 is the tempo a newly built runtime carries, so tempo-dependent nodes run alike
            // on both sides.
            return process_studio_node(*studio, l, r, 120.0);
        });
    }
    // A plain graph does not permit the image's exact pass-through: the
    // default node runs its single-precision mid/side path.
    compare(NodeKind::of(NodeKindTag::StereoImage), [](float l, float r) {
        // The sum and difference are kept in this form on purpose of the comparison: m + side can
        // differ from l in the last bit through rounding, so returning l and r directly would not
        // match.
        const float m = (l + r) * 0.5f;
        const float side = (l - r) * 0.5f * 1.0f;
        return Frame{m + side, m - side};
    });
}

TEST(GraphRuntime, ReadoutsNameTheirOwnVariantOnly) {
    GraphRuntime g = runtime_of(graph_of({
        node(NodeKind::expander(0), 1).with_input(0, 1.0),
        node(NodeKind::of(NodeKindTag::DynamicEq), 2).with_input(1, 1.0),
        node(GAIN, 3).with_input(2, 1.0),
    }));
    // Quiet input under the expander's threshold, loud near the EQ's band.
    for (int i = 0; i < 4800; ++i) process_graph_block(g, 1e-4f, 1e-4f);
    const auto reduction = expander_readout(g, 1);
    ASSERT_TRUE(reduction);
    // The quiet level is enough to make the expander reduce gain, so the readout is above 0 and
    // cannot be mistaken for an idle one. A node of another kind, the input and an unknown
    // identity give an empty result and not 0.
    EXPECT_GT(reduction->first, 0.0);
    EXPECT_EQ(reduction->first, reduction->second);  // fully linked
    EXPECT_FALSE(expander_readout(g, 2));
    EXPECT_FALSE(expander_readout(g, 3));
    EXPECT_FALSE(expander_readout(g, 99));
    EXPECT_FALSE(dynamic_eq_readout(g, 1));
    EXPECT_FALSE(dynamic_eq_readout(g, 0));

    const auto cut = dynamic_eq_readout(g, 2);
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, 0.0f);
    // The node has identity 2 but sits at position 1, so the readout and set_parameter have to
    // find it by identity.
    GraphRuntime loud = runtime_of(graph_of({node(NodeKind::of(NodeKindTag::DynamicEq), 2).with_input(0, 1.0)}));
    const std::vector<float> tone = test_support::sine(2800.0, 48000.0, 9600, 0.9);
    for (const float x : tone) process_graph_block(loud, x, x);
    const auto loud_cut = dynamic_eq_readout(loud, 2);
    ASSERT_TRUE(loud_cut);
    EXPECT_GT(*loud_cut, 0.0f);
    EXPECT_LE(*loud_cut, 6.0f);  // the default range is −6 dB
    // Listening to the sidechain hides the cut; a boosting range reads 0.
    ASSERT_TRUE(set_parameter(loud, 2, 48, 1.0));
    for (int i = 0; i < 4800; ++i) process_graph_block(loud, tone[i], tone[i]);
    EXPECT_NEAR(*dynamic_eq_readout(loud, 2), 0.0f, 1e-6f);
    // Listening is turned off before the range is changed; otherwise the 0 expected at the end
    // could come from listening and would say nothing about a boosting range.
    ASSERT_TRUE(set_parameter(loud, 2, 48, 0.0));
    ASSERT_TRUE(set_parameter(loud, 2, 45, 6.0));
    for (int i = 0; i < 4800; ++i) process_graph_block(loud, tone[i], tone[i]);
    EXPECT_EQ(*dynamic_eq_readout(loud, 2), 0.0f);
}

TEST(GraphRuntime, DiscreteTargetsRoundHalfAwayFromZero) {
    GraphRuntime g = runtime_of(single(NodeKind::of(NodeKindTag::Modulation)));
    // The slot holds the rounded target straight after the call, before any frame runs. Position 0
    // works because this id is the first row of the kind's table.
    ASSERT_TRUE(set_parameter(g, 1, 28, 2.5));  // "Voices" 1..4
    EXPECT_EQ(g.nodes[1].parameters[0].target, 3.0);
    ASSERT_TRUE(set_parameter(g, 1, 28, 1.49));
    EXPECT_EQ(g.nodes[1].parameters[0].target, 1.0);
}

TEST(GraphRuntime, FramePassSetParameterAndResetDoNotAllocate) {
    GraphRuntime g = runtime_of(graph_of({
        node(NodeKind::eq_band(FilterShape::LowShelf), 1).with_input(0, 1.0),
        node(NodeKind::echo(500.0f), 2).with_input(1, 1.0),
        node(NodeKind::of(NodeKindTag::Reverb), 3).with_input(2, 0.5),
        node(BALANCE, 4).with_input(3, 1.0).with_input(0, 0.5),
    }));
    // The loops index this by block position, so no block size may exceed 1024. It is created
    // outside the counted section, as are the runtimes, because building them may allocate.
    const std::vector<float> input = test_support::noise(1024, 9, 0.5f);
    std::size_t allocations = 0;
    for (const std::size_t block : test_support::kBlockSizes) {
        allocations += test_support::allocations_in([&] {
            for (std::size_t i = 0; i < block; ++i) process_graph_block(g, input[i], -input[i]);
            set_parameter(g, 1, 2, 100.0 + static_cast<double>(block));
            // The remainder keeps the delay below the 500 ms capacity, and a remainder of 0 is
            // raised to the minimum by the clamp.
            set_parameter(g, 2, 5, static_cast<double>(block % 400));
            set_parameter(g, 4, 1, -0.25);
            // Both reset forms are covered where the block sizes allow: a multiple of 3 resets,
            // restoring the built values if it is even and jumping to the targets if it is odd.
            if (block % 3 == 0) reset_graph(g, block % 2 == 0);
        });
    }
    EXPECT_EQ(allocations, 0u);

    // Every kind in one chain.
    std::vector<NodeDescription> chain;
    std::uint32_t identity = 1;
    for (const NodeKind& kind : every_kind()) {
        // Each node reads from the identity before it, and the first reads from the input, 0.
        // After the loop, identity is one past the last node, which is the bound the parameter
        // loop uses.
        chain.push_back(node(kind, identity).with_input(identity - 1, 1.0));
        ++identity;
    }
    GraphRuntime all = runtime_of(graph_of(chain));
    allocations = 0;
    for (const std::size_t block : test_support::kBlockSizes) {
        allocations += test_support::allocations_in([&] {
            for (std::size_t i = 0; i < block; ++i) process_graph_block(all, input[i], 0.5f * input[i]);
            // Kinds without a row 7 refuse the call, so the refusing path is held to the same
            // no-allocation rule. The return value is ignored for that reason.
            for (std::uint32_t id = 1; id < identity; ++id) set_parameter(all, id, 7, 0.5);
            if (block % 4 == 0) reset_graph(all, block % 8 == 0);
        });
    }
    EXPECT_EQ(allocations, 0u);
}

TEST(GraphRuntime, BuildKeepsStructureAndLatency) {
    // The input splits into a path through the saturation node and one through a plain gain, and
    // both meet in node 3. The identities are out of sequence so that position and identity can be
    // told apart: node 5 ends up at position 1.
    const GraphDescription d = graph_of({node(NodeKind::of(NodeKindTag::Saturation), 5).with_input(0, 1.0),
                                         node(GAIN, 2).with_input(0, 1.0),
                                         node(GAIN, 3).with_input(5, 1.0).with_input(2, 1.0)});
    auto plan = compile_graph(d, 48000.0f);
    ASSERT_TRUE(plan);
    // The validated graph is copied out first, because build_runtime takes the plan by move and
    // the plan should not be read afterwards.
    const ValidatedGraph validated = plan->graph;
    auto built = build_runtime(std::move(*plan));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->order, validated.order);
    EXPECT_EQ(built->inputs, validated.inputs);
    EXPECT_EQ(built->output, 3u);
    EXPECT_EQ(built->latency_frames, 42u);
    EXPECT_EQ(built->tempo_bpm, 120.0);
    ASSERT_EQ(built->nodes.size(), 4u);
    EXPECT_EQ(built->nodes[1].identity, 5u);
    EXPECT_EQ(built->nodes[1].kind, RuntimeNodeKind::Studio);
    ASSERT_EQ(built->nodes[3].compensation.size(), 2u);
    // Compensation has one entry per connection, in connection order. The path through the
    // saturation node already arrives 42 frames late and needs no ring, while the direct gain path
    // is held back 42 frames so that both line up at the sum.
    EXPECT_TRUE(built->nodes[3].compensation[0].ring.empty());
    EXPECT_EQ(built->nodes[3].compensation[1].ring.size(), 42u);

    EXPECT_EQ(compile_runtime(d, 7999.0f).error(), GraphError::of(GraphError::Kind::InvalidSampleRate));
}

}  // namespace
}  // namespace fx_core::graph_runtime_test
