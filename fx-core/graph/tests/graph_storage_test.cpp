/*
 * Checks how the memory of graph nodes is sized. prepare_node_storage turns a node kind and a
 * sample rate into a StudioStorage plan; node_storage_size gives the bytes and allocations of the
 * lines in that plan, and studio_state_size those of the whole state. build_graph_histories adds
 * the bytes of a node list to an amount already in use and refuses a total above the budget.
 * Layout failures travel as HistoryLayoutError, graph-level refusals as GraphError. Expected sizes
 * come partly from the nodes' own planners and partly from fixed numbers.
 */
#include "fx_core/graph/graph_storage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fx_core/reverb.hpp"

namespace fx_core::graph_storage_test {
namespace {

constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
// 64 MiB (64 × 1024 × 1024). BudgetEdge shows that the bound is inclusive.
constexpr std::uint64_t BUDGET = 67'108'864;

// Each node's identity is its position in the list, starting again at 0 on each call, and no
// connections are made. These are bare nodes for the sizing code, not a valid graph.
std::vector<NodeDescription> nodes_of(std::initializer_list<NodeKind> kinds) {
    std::vector<NodeDescription> out;
    std::uint32_t identity = 0;
    for (const NodeKind& k : kinds) {
        NodeDescription n;
        n.kind = k;
        n.identity = identity++;
        out.push_back(n);
    }
    return out;
}

TEST(GraphStorage, FixedAritySumsAreExactOrOverflow) {
    const StorageSize one{1, 1};
    EXPECT_EQ(storage_sum4({1, 2}, {3, 4}, {5, 6}, {7, 8}), (StorageSize{16, 20}));
    EXPECT_EQ(storage_sum5(one, one, one, one, one), (StorageSize{5, 5}));
    EXPECT_EQ(storage_sum6(one, one, one, one, one, one), (StorageSize{6, 6}));
    EXPECT_EQ(storage_sum8(one, one, one, one, one, one, one, one), (StorageSize{8, 8}));
    // Bytes and allocations are summed separately, so a carry in either field alone fails the
    // whole sum. MAX - 1 plus 1 lands exactly on MAX and still passes.
    const auto overflow = std::unexpected(HistoryLayoutError::CapacityOverflow);
    EXPECT_EQ(storage_sum4({MAX, 0}, {1, 0}, {}, {}), overflow);
    EXPECT_EQ(storage_sum4({0, MAX}, {}, {}, {0, 1}), overflow);
    EXPECT_EQ(storage_sum8({}, {}, {}, {}, {}, {}, {MAX - 1, 0}, {1, 0}), (StorageSize{MAX, 0}));
}

TEST(GraphStorage, StudioKindsAndModes) {
    // The mode tells apart what the state kind can't: tremolo and auto-pan share StereoMotion and
    // differ as 0 and 1, and the expander stores its constructor argument, here 2.
    struct Case {
        NodeKind kind;
        NodeStateKind state;
        std::uint8_t mode;
    };
    const Case cases[] = {
        {NodeKind::of(NodeKindTag::StereoDelay), studio_state(StudioKind::StereoDelay), 0},
        {NodeKind::of(NodeKindTag::PatternDelay), studio_state(StudioKind::PatternDelay), 0},
        {NodeKind::of(NodeKindTag::Room), studio_state(StudioKind::Room), 0},
        {NodeKind::of(NodeKindTag::AcousticRoom), studio_state(StudioKind::AcousticRoom), 0},
        {NodeKind::of(NodeKindTag::Tremolo), studio_state(StudioKind::StereoMotion), 0},
        {NodeKind::of(NodeKindTag::AutoPan), studio_state(StudioKind::StereoMotion), 1},
        {NodeKind::of(NodeKindTag::Saturation), studio_state(StudioKind::Saturation), 0},
        {NodeKind::of(NodeKindTag::StereoChorus), studio_state(StudioKind::StereoChorus), 0},
        {NodeKind::of(NodeKindTag::Resonance), studio_state(StudioKind::Resonance), 0},
        {NodeKind::of(NodeKindTag::EnvelopeFilter), studio_state(StudioKind::EnvelopeFilter), 0},
        {NodeKind::expander(2), studio_state(StudioKind::Expander), 2},
        {NodeKind::of(NodeKindTag::RotarySpeaker), studio_state(StudioKind::RotarySpeaker), 0},
        {NodeKind::of(NodeKindTag::StereoPhaser), studio_state(StudioKind::StereoPhaser), 0},
    };
    for (const Case& c : cases) {
        const StudioStorage s = prepare_node_storage(c.kind, 48000.0f);
        EXPECT_EQ(s.kind, static_cast<std::uint8_t>(c.state)) << static_cast<int>(c.kind.tag);
        EXPECT_EQ(s.mode, c.mode) << static_cast<int>(c.kind.tag);
        EXPECT_FALSE(s.error);
        EXPECT_EQ(s.sample_rate, 48000.0f);
    }
    // Kinds outside the studio set are not an error: their plan has zero size. Echo, phaser and
    // modulation do need history, but build_graph_histories counts it.
    for (NodeKind k : {NodeKind::of(NodeKindTag::Input), NodeKind::echo(100.0f), NodeKind::phaser(4),
                       NodeKind::of(NodeKindTag::Modulation)}) {
        const StudioStorage s = prepare_node_storage(k, 48000.0f);
        EXPECT_EQ(s.kind, NOT_A_STUDIO_NODE);
        EXPECT_FALSE(s.error);
        EXPECT_EQ(node_storage_size(s), StorageSize{});
    }
    EXPECT_EQ(node_state_kind(NodeKindTag::Gain), NodeStateKind::None);
    EXPECT_EQ(node_state_kind(NodeKindTag::Phaser), NodeStateKind::Phaser);
    EXPECT_EQ(node_state_kind(NodeKindTag::EqBand), NodeStateKind::EqBand);
}

TEST(GraphStorage, PlansAt48kMatchTheNodesOwnPlanners) {
    const double rate = 48000.0;
    struct Case {
        NodeKindTag tag;
        StorageSize expected;
    };
    const Case two_line[] = {
        {NodeKindTag::StereoDelay, stereo_delay_storage(rate)->layout.size},
        {NodeKindTag::PatternDelay, pattern_delay_storage(rate)->layout.size},
        {NodeKindTag::Flanger, flanger_storage(rate)->layout.size},
        {NodeKindTag::StereoChorus, stereo_chorus_storage(rate)->layout.size},
        {NodeKindTag::StereoDetune, stereo_detune_storage(rate)->layout.size},
    };
    for (const Case& c : two_line) {
        const StudioStorage s = prepare_node_storage(NodeKind::of(c.tag), 48000.0f);
        ASSERT_NE(s.two_line_layout(), nullptr);
        EXPECT_EQ(node_storage_size(s), c.expected) << static_cast<int>(c.tag);
        EXPECT_EQ(c.expected.allocations, 2u);
    }

    const RoomLayouts room = *room_storage(rate);
    // The 18 allocations are one per line: two for the predelay, six for the diffuser and eight
    // for the tank, which leaves two for early. Bytes are added by hand so that a part left out by
    // node_storage_size shows up.
    const StorageSize room_total{room.predelay.size.bytes + room.early.size.bytes + room.diffuser.size.bytes +
                                     room.tank.size.bytes,
                                 18};
    for (NodeKindTag tag : {NodeKindTag::Room, NodeKindTag::AcousticRoom}) {
        const StudioStorage s = prepare_node_storage(NodeKind::of(tag), 48000.0f);
        ASSERT_NE(s.room_layouts(), nullptr);
        EXPECT_EQ(s.room_layouts()->tank.lines, room.tank.lines);
        EXPECT_EQ(node_storage_size(s), room_total);
    }

    // The rotary speaker builds band lines and angle lines from one layout.
    const StorageSize rotary = rotary_storage(rate)->layout.size;
    // The layout has four lines and is built twice, so the bytes double and the allocations come
    // to 2 × 4 = 8.
    EXPECT_EQ(node_storage_size(prepare_node_storage(NodeKind::of(NodeKindTag::RotarySpeaker), 48000.0f)),
              (StorageSize{2 * rotary.bytes, 8}));

    const StudioStorage resonance = prepare_node_storage(NodeKind::of(NodeKindTag::Resonance), 48000.0f);
    EXPECT_EQ(node_storage_size(resonance), (StorageSize{16 * 2048, 1}));
    EXPECT_EQ(studio_state_size(resonance), resonance_storage(resonance_analysis_plan(48000.0f)));

    EXPECT_EQ(node_storage_size(prepare_node_storage(NodeKind::of(NodeKindTag::Limiter), 48000.0f)),
              (StorageSize{10240, 1}));
    // Zero means no separate history lines, not no memory: saturation still takes three
    // allocations in its whole state.
    for (NodeKindTag tag : {NodeKindTag::DeEsser, NodeKindTag::Saturation, NodeKindTag::Octave,
                            NodeKindTag::HarmonicTremolo, NodeKindTag::Multiband, NodeKindTag::StereoPhaser}) {
        EXPECT_EQ(node_storage_size(prepare_node_storage(NodeKind::of(tag), 48000.0f)), StorageSize{});
    }
}

TEST(GraphStorage, ResonanceAt44100AndExpanderLookahead) {
    const StudioStorage s = prepare_node_storage(NodeKind::of(NodeKindTag::Resonance), 44100.0f);
    const auto* plan = std::get_if<ResonanceAnalysisPlan>(&s.plan);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->decimation, 1u);
    EXPECT_EQ(plan->analysis_rate, 44100.0);
    EXPECT_EQ(plan->fft_size, 2048u);
    EXPECT_EQ(node_storage_size(s), (StorageSize{32768, 1}));

    // Indexed by the expander's choice, so the order must follow 0 to 3. Choice 0 needs no line
    // and must not count an empty allocation; the others take one block each.
    const StorageSize lookahead[] = {{0, 0}, {1536, 1}, {3840, 1}, {7680, 1}};
    for (std::uint8_t choice = 0; choice < 4; ++choice) {
        EXPECT_EQ(node_storage_size(prepare_node_storage(NodeKind::expander(choice), 48000.0f)), lookahead[choice]);
    }
}

TEST(GraphStorage, WholeStudioStateCountsItsAllocations) {
    // Allocations of the whole state. Room gives 18 lines + 1 record = 19, stereo delay 2 + 1 = 3
    // and rotary 8 + 1 = 9. The limiter stays at 1 because its node storage already counts that
    // one allocation.
    struct Case {
        NodeKindTag tag;
        std::uint64_t allocations;
    };
    const Case cases[] = {
        {NodeKindTag::Saturation, 3},   {NodeKindTag::HarmonicDrive, 7}, {NodeKindTag::Limiter, 1},
        {NodeKindTag::StereoDelay, 3},  {NodeKindTag::Room, 19},         {NodeKindTag::RotarySpeaker, 9},
        {NodeKindTag::DeEsser, 1},      {NodeKindTag::Tremolo, 1},
    };
    for (const Case& c : cases) {
        const StudioStorage s = prepare_node_storage(NodeKind::of(c.tag), 48000.0f);
        const auto size = studio_state_size(s);
        ASSERT_TRUE(size) << static_cast<int>(c.tag);
        EXPECT_EQ(size->allocations, c.allocations) << static_cast<int>(c.tag);
        // The record comes on top of the lines it owns.
        EXPECT_GT(size->bytes, node_storage_size(s)->bytes) << static_cast<int>(c.tag);
    }
}

TEST(GraphStorage, OversizedPlansOverflow) {
    StudioStorage resonance;
    resonance.kind = static_cast<std::uint8_t>(studio_state(StudioKind::Resonance));
    ResonanceAnalysisPlan plan;
    plan.fft_size = std::uint64_t{1} << 58;
    resonance.plan = plan;
    EXPECT_EQ(node_storage_size(resonance), (StorageSize{std::uint64_t{1} << 62, 1}));
    // At 16 bytes per point, 2^58 points take 2^62 bytes and pass. 2^59 points take 2^63, which an
    // unsigned 64-bit count could hold but which is refused, so this bound is tighter than that of
    // the plain sums.
    plan.fft_size = std::uint64_t{1} << 59;
    resonance.plan = plan;
    EXPECT_EQ(node_storage_size(resonance), std::unexpected(HistoryLayoutError::CapacityOverflow));

    StudioStorage rotary;
    rotary.kind = static_cast<std::uint8_t>(studio_state(StudioKind::RotarySpeaker));
    RotaryStorage layout{};
    // Doubling for the two sets of lines gives 2 × 2^63 = 2^64, one past the 64-bit range. The
    // whole-state size must pass that error on instead of wrapping.
    layout.layout.size = {std::uint64_t{1} << 63, 4};
    rotary.plan = layout;
    EXPECT_EQ(node_storage_size(rotary), std::unexpected(HistoryLayoutError::CapacityOverflow));
    EXPECT_EQ(studio_state_size(rotary), std::unexpected(HistoryLayoutError::CapacityOverflow));

    // A plan that failed carries its error through both sizes.
    StudioStorage failed;
    // Only the error is set, so both functions have to look at it before they size anything from
    // the kind or plan.
    failed.error = HistoryLayoutError::CapacityOverflow;
    EXPECT_EQ(node_storage_size(failed), std::unexpected(HistoryLayoutError::CapacityOverflow));
    EXPECT_EQ(studio_state_size(failed), std::unexpected(HistoryLayoutError::CapacityOverflow));
}

TEST(GraphStorage, HistoryBytesPerNode) {
    // Lines are counted in frames of 8 bytes. Echo at 1400 ms and 48 kHz takes 67,200 + 4 frames,
    // so 67,204 × 8 = 537,632 bytes. At 1 ms and 8 kHz the same sum would give 12 frames, yet 16
    // are expected, so very short lines get more. A phaser costs 32 bytes per stage: 2 stages take
    // 64, 12 take 384.
    struct Case {
        NodeKind kind;
        float rate;
        std::uint64_t bytes;
    };
    const Case cases[] = {
        {NodeKind::echo(1400.0f), 48000.0f, 537'632},
        {NodeKind::echo(1.0f), 8000.0f, 8 * 16},
        {NodeKind::of(NodeKindTag::Modulation), 48000.0f, 8 * (2880 + 8)},
        {NodeKind::phaser(2), 48000.0f, 64},
        {NodeKind::phaser(12), 48000.0f, 384},
        {NodeKind::of(NodeKindTag::Reverb), 96000.0f, reverb_storage_bytes(96000.0f)},
        {NodeKind::of(NodeKindTag::StereoDelay), 48000.0f, stereo_delay_storage(48000.0)->layout.size.bytes},
        {NodeKind::of(NodeKindTag::Resonance), 48000.0f, 32768},
        {NodeKind::of(NodeKindTag::Compressor), 48000.0f, 0},
        {NodeKind::of(NodeKindTag::Input), 48000.0f, 0},
    };
    for (const Case& c : cases) {
        // The result is a running total: the 100 bytes already in use come back with the node's
        // own added.
        EXPECT_EQ(build_graph_histories(nodes_of({c.kind}), c.rate, 100), 100 + c.bytes)
            << static_cast<int>(c.kind.tag);
    }
    const auto several = nodes_of({NodeKind::of(NodeKindTag::Input), NodeKind::echo(1400.0f), NodeKind::phaser(2)});
    EXPECT_EQ(build_graph_histories(several, 48000.0f, 0), 537'632u + 64u);
}

// The last case adds 64 to MAX, which would wrap to 63 and look well within budget, so the carry
// must be caught before the comparison.
TEST(GraphStorage, BudgetEdge) {
    const auto phaser = nodes_of({NodeKind::of(NodeKindTag::Input), NodeKind::phaser(2)});
    // BUDGET - 64 plus the phaser's 64 bytes fills the budget exactly; starting one byte higher
    // gives BUDGET + 1.
    EXPECT_EQ(build_graph_histories(phaser, 48000.0f, BUDGET - 64), BUDGET);
    const auto refused = build_graph_histories(phaser, 48000.0f, BUDGET - 63);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, GraphError::Kind::TooLarge);

    // Pattern delays of 6 s each at 384 kHz quickly pass the budget on their own.
    const std::uint64_t one = pattern_delay_storage(384000.0)->layout.size.bytes;
    ASSERT_LT(one, BUDGET);
    std::vector<NodeDescription> many = nodes_of({});
    // Pushes one delay more than the budget holds: if two fitted, n = 0, 1 and 2 would push three.
    for (std::uint64_t n = 0; n * one <= BUDGET; ++n) {
        many.push_back(nodes_of({NodeKind::of(NodeKindTag::PatternDelay)})[0]);
    }
    EXPECT_EQ(build_graph_histories(many, 384000.0f, 0).error().kind, GraphError::Kind::TooLarge);

    // A carry out of 64 bits is refused the same way.
    EXPECT_EQ(build_graph_histories(phaser, 48000.0f, MAX).error().kind, GraphError::Kind::TooLarge);
}

TEST(GraphStorage, BudgetRefusesBadRatesAndShapes) {
    const auto input = nodes_of({NodeKind::of(NodeKindTag::Input)});
    // The accepted range is 8000 to 384,000 Hz with both ends included. NaN compares false with
    // everything, so a check that only asks "below or above" would let it through.
    for (float rate : {7999.0f, 384001.0f, std::nanf(""), std::numeric_limits<float>::infinity(), -48000.0f}) {
        const auto r = build_graph_histories(input, rate, 0);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, GraphError::Kind::InvalidSampleRate);
    }
    EXPECT_TRUE(build_graph_histories(input, 8000.0f, 0));
    EXPECT_TRUE(build_graph_histories(input, 384000.0f, 0));

    // Values outside the accepted 2 to 12 stages. A check of the total first would report TooLarge
    // here.
    for (std::uint32_t stages : {0u, 1u, 13u}) {
        // The node's own shape error comes before any budget check.
        const auto r = build_graph_histories(nodes_of({NodeKind::phaser(stages)}), 48000.0f, BUDGET + 1);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), GraphError::from_storage(HistoryLayoutError::InvalidShape)) << stages;
    }
}

TEST(GraphStorage, LinesFollowTheirLayout) {
    const RotaryStorage rotary = *rotary_storage(48000.0);
    // Lines are built from the same layout that was sized; if their lengths differed, the budget
    // would count the wrong amount of memory.
    const auto lines = rotary_histories(rotary.layout);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].length(), rotary.layout.lines[i].frames);
        EXPECT_EQ(lines[i].write_index(), 0u);
        for (float x : lines[i].samples()) ASSERT_EQ(x, 0.0f);
    }
    const RoomLayouts room = *room_storage(44100.0);
    const auto a = room_histories_a(room.diffuser);
    const auto b = room_histories_b(room.tank);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(a[i].length(), room.diffuser.lines[i].frames);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(b[i].length(), room.tank.lines[i].frames);
    const auto pair = stereo_history_pair(room.predelay);
    EXPECT_EQ(pair[1].length(), room.predelay.lines[1].frames);
}

}  // namespace
}  // namespace fx_core::graph_storage_test
