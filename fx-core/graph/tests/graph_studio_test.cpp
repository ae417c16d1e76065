/*
 * Runs each studio node through its life: a kind's default parameters are bound to the sample
 * rate, prepare_studio_node builds a StudioNode from the storage plan and those values, and
 * process_studio_node then takes one stereo frame at a time. update_studio_values may change the
 * values between frames, and reset_studio_node returns the node to its prepared state. The general
 * tests loop over one table of kinds and compare outputs bit for bit, so their input has to be
 * repeatable. The others look at how single variants translate their values.
 */
#include "fx_core/graph/graph_studio.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fx_core/numeric.hpp"
#include "fx_core/graph/graph_parameters.hpp"
#include "fx_core/graph/graph_storage.hpp"
#include "test_support/alloc_counter.hpp"
#include "test_support/signals.hpp"

namespace fx_core::graph_studio_test {
namespace {

// Used for binding, planning and the test signals alike. Bound values depend on the rate, so a
// node prepared at another rate would get values that don't fit it.
constexpr float kRate = 48000.0f;
constexpr double kTempo = 120.0;

// Tremolo and auto-pan share one variant and one name, so neither field identifies a row by
// itself.
struct VariantCase {
    NodeKind kind;
    StudioKind variant;
    std::string_view name;
};

// Every studio graph kind, with the variant it prepares.
const VariantCase kVariants[] = {
    {NodeKind::of(NodeKindTag::StereoDelay), StudioKind::StereoDelay, "stereo delay"},
    {NodeKind::of(NodeKindTag::PatternDelay), StudioKind::PatternDelay, "pattern delay"},
    {NodeKind::of(NodeKindTag::Room), StudioKind::Room, "room"},
    {NodeKind::of(NodeKindTag::AcousticRoom), StudioKind::AcousticRoom, "acoustic room"},
    {NodeKind::of(NodeKindTag::DeEsser), StudioKind::DeEsser, "de-esser"},
    {NodeKind::of(NodeKindTag::TransientShaper), StudioKind::TransientShaper, "transient shaper"},
    {NodeKind::of(NodeKindTag::Tremolo), StudioKind::StereoMotion, "stereo motion"},
    {NodeKind::of(NodeKindTag::AutoPan), StudioKind::StereoMotion, "stereo motion"},
    {NodeKind::of(NodeKindTag::Flanger), StudioKind::Flanger, "flanger"},
    {NodeKind::of(NodeKindTag::StereoChorus), StudioKind::StereoChorus, "stereo chorus"},
    {NodeKind::of(NodeKindTag::Saturation), StudioKind::Saturation, "saturation"},
    {NodeKind::of(NodeKindTag::HarmonicDrive), StudioKind::HarmonicDrive, "harmonic drive"},
    {NodeKind::of(NodeKindTag::Resonance), StudioKind::Resonance, "resonance"},
    {NodeKind::of(NodeKindTag::Octave), StudioKind::Octave, "octave"},
    {NodeKind::of(NodeKindTag::StereoDetune), StudioKind::StereoDetune, "stereo detune"},
    {NodeKind::of(NodeKindTag::HarmonicTremolo), StudioKind::HarmonicTremolo, "harmonic tremolo"},
    {NodeKind::of(NodeKindTag::EnvelopeFilter), StudioKind::EnvelopeFilter, "envelope filter"},
    {NodeKind::of(NodeKindTag::Limiter), StudioKind::Limiter, "limiter"},
    {NodeKind::of(NodeKindTag::DynamicEq), StudioKind::DynamicEq, "dynamic EQ"},
    {NodeKind::of(NodeKindTag::Multiband), StudioKind::Multiband, "multiband"},
    {NodeKind::expander(2), StudioKind::Expander, "expander"},
    {NodeKind::of(NodeKindTag::RotarySpeaker), StudioKind::RotarySpeaker, "rotary speaker"},
    {NodeKind::of(NodeKindTag::StereoPhaser), StudioKind::StereoPhaser, "stereo phaser"},
};

// The kind's defaults bound to the rate, as compilation hands them over,
// with `changes` (row, value) applied first.
std::vector<double> bound_values(const NodeKind& kind, std::initializer_list<std::pair<std::size_t, double>> changes = {}) {
    // Values are in table order, and a change names a row of that table, not a parameter id: {4,
    // 2.0} replaces the fifth value. Changes go in before binding, so they are given in the
    // descriptor's own units. A row past the end makes at() throw.
    const std::vector<ParameterDescriptor> table = descriptors_for_kind(kind);
    std::vector<double> values;
    for (const ParameterDescriptor& d : table) values.push_back(d.default_value);
    for (const auto& [row, value] : changes) values.at(row) = value;
    for (std::size_t i = 0; i < table.size(); ++i) {
        auto bound = bind_parameter(table[i], values[i], kRate);
        // The fatal ASSERT macros work only in functions returning void. A failed binding is
        // therefore recorded, and the unbound value is kept so that the helper can still return a
        // full list.
        EXPECT_TRUE(bound.has_value());
        values[i] = bound ? bound->target : values[i];
    }
    return values;
}

StudioNode prepare(const NodeKind& kind, const std::vector<double>& values) {
    auto node = prepare_studio_node(prepare_node_storage(kind, kRate), values);
    EXPECT_TRUE(node.has_value());
    return std::move(*node);
}

struct Output {
    std::vector<float> left;
    std::vector<float> right;
};

// A bass-like signal with a few loud hits, enough to move every detector.
Output run_node(StudioNode& node, std::size_t frames) {
    const auto bass = test_support::sine(55.0, kRate, frames, 0.4);
    const auto hiss = test_support::noise(frames, 77, 0.2f);
    Output out;
    for (std::size_t i = 0; i < frames; ++i) {
        // Adds a burst of 40 frames every 4800, that is every 0.1 s starting at frame 0, on the
        // left only. With the hiss inverted on the right, the two channels differ, so a node that
        // mixes up its channels has something to show.
        const float hit = (i % 4800) < 40 ? 0.5f : 0.0f;
        const auto [l, r] = process_studio_node(node, bass[i] + hiss[i] + hit, bass[i] - hiss[i], kTempo);
        out.left.push_back(l);
        out.right.push_back(r);
    }
    return out;
}

TEST(StudioNode, EveryVariantPreparesProcessesAndResetsToItsPreparedState) {
    constexpr std::size_t kFrames = 12000;
    for (const VariantCase& c : kVariants) {
        SCOPED_TRACE(std::string(c.name));
        const std::vector<double> values = bound_values(c.kind);
        // Preparation needs exactly as many values as the variant declares, so the descriptor
        // table and the count must change together.
        ASSERT_EQ(values.size(), studio_value_count(c.variant));
        EXPECT_EQ(studio_kind_name(c.variant), c.name);

        StudioNode node = prepare(c.kind, values);
        ASSERT_EQ(node.kind(), c.variant);
        // StudioKind and NodeStateKind must keep the same numbers for studio nodes, as the plan
        // stores its kind as a single byte.
        EXPECT_EQ(static_cast<std::uint8_t>(node.kind()), static_cast<std::uint8_t>(node_state_kind(c.kind.tag)));

        const Output first = run_node(node, kFrames);
        // Without this sum, a node that put out only zeros would pass the finite check and the
        // comparison after the reset.
        double energy = 0.0;
        for (std::size_t i = 0; i < kFrames; ++i) {
            ASSERT_TRUE(std::isfinite(first.left[i]) && std::isfinite(first.right[i])) << "frame " << i;
            energy += std::fabs(first.left[i]) + std::fabs(first.right[i]);
        }
        EXPECT_GT(energy, 0.0);

        // After a reset the node must behave exactly as one just prepared.
        reset_studio_node(node);
        // The first run leaves delay lines, detectors and oscillators in a used state. Comparing
        // with a newly prepared node shows whatever the reset forgot, down to the last bit.
        StudioNode fresh = prepare(c.kind, values);
        const Output again = run_node(node, kFrames);
        const Output expected = run_node(fresh, kFrames);
        for (std::size_t i = 0; i < kFrames; ++i) {
            ASSERT_TRUE(bits_equal(again.left[i], expected.left[i])) << "frame " << i;
            ASSERT_TRUE(bits_equal(again.right[i], expected.right[i])) << "frame " << i;
        }
    }
}

TEST(StudioNode, UpdatingWithThePreparedValuesChangesNothing) {
    constexpr std::size_t kFrames = 4000;
    for (const VariantCase& c : kVariants) {
        SCOPED_TRACE(std::string(c.name));
        const std::vector<double> values = bound_values(c.kind);
        StudioNode updated = prepare(c.kind, values);
        StudioNode plain = prepare(c.kind, values);
        const auto bass = test_support::sine(80.0, kRate, kFrames, 0.5);
        for (std::size_t i = 0; i < kFrames; ++i) {
            // The update runs before every frame and on one node only. If it restarted a ramp or
            // cleared a line even when nothing changed, the two outputs would drift apart.
            update_studio_values(updated, values);
            const auto a = process_studio_node(updated, bass[i], -bass[i], kTempo);
            const auto b = process_studio_node(plain, bass[i], -bass[i], kTempo);
            ASSERT_TRUE(bits_equal(a.first, b.first) && bits_equal(a.second, b.second)) << "frame " << i;
        }
    }
}

TEST(StudioNode, TremoloAndAutoPanShareTheMotionVariantByMode) {
    StudioNode tremolo = prepare(NodeKind::of(NodeKindTag::Tremolo), bound_values(NodeKind::of(NodeKindTag::Tremolo)));
    StudioNode pan = prepare(NodeKind::of(NodeKindTag::AutoPan), bound_values(NodeKind::of(NodeKindTag::AutoPan)));
    ASSERT_EQ(tremolo.kind(), StudioKind::StereoMotion);
    ASSERT_EQ(pan.kind(), StudioKind::StereoMotion);
    EXPECT_EQ(tremolo.get_if<StudioKind::StereoMotion>()->mode, 0);
    EXPECT_EQ(pan.get_if<StudioKind::StereoMotion>()->mode, 1);
    // Row 0 comes from each kind's own table, so sharing the variant must not mix up the two sets
    // of defaults.
    EXPECT_EQ(pan.get_if<StudioKind::StereoMotion>()->values[0], AUTO_PAN_DESCRIPTORS[0].default_value);
    EXPECT_EQ(tremolo.get_if<StudioKind::StereoMotion>()->values[0], TREMOLO_DESCRIPTORS[0].default_value);
    EXPECT_EQ(pan.get_if<StudioKind::Room>(), nullptr);
}

TEST(StudioNode, HarmonicTremoloReceivesTheDivisionInQuarterNotes) {
    const NodeKind kind = NodeKind::of(NodeKindTag::HarmonicTremolo);
    // Row 4 holds the division as an index, while the node stores its length in quarter notes:
    // index 2 becomes 0.75 and index 3 becomes 2/3. Index 0 gives 0, and so does a negative index.
    const std::pair<double, double> cases[] = {{0, 0.0}, {1, 1.0}, {2, 0.75}, {3, 2.0 / 3.0}, {7, 0.25}};
    for (const auto& [division, quarters] : cases) {
        StudioNode node = prepare(kind, bound_values(kind, {{4, division}}));
        EXPECT_DOUBLE_EQ(node.get_if<StudioKind::HarmonicTremolo>()->values[4], quarters) << division;
    }
    // The same conversion has to happen on update; storing the raw index would leave 2.0 instead
    // of 0.75.
    StudioNode node = prepare(kind, bound_values(kind));
    update_studio_values(node, bound_values(kind, {{4, 2.0}}));
    EXPECT_EQ(node.get_if<StudioKind::HarmonicTremolo>()->values[4], 0.75);
    EXPECT_EQ(harmonic_tremolo_division_quarters(-3.0), 0.0);
}

TEST(StudioNode, StereoChorusTakesItsVoiceCountFromTheFirstValue) {
    const NodeKind kind = NodeKind::of(NodeKindTag::StereoChorus);
    // The voice count arrives as a double like every other value and is kept as a whole number in
    // the settings, both on preparation and on update.
    StudioNode node = prepare(kind, bound_values(kind, {{0, 3.0}}));
    EXPECT_EQ(node.get_if<StudioKind::StereoChorus>()->settings.voices, 3);
    update_studio_values(node, bound_values(kind, {{0, 2.0}}));
    EXPECT_EQ(node.get_if<StudioKind::StereoChorus>()->settings.voices, 2);
}

TEST(StudioNode, LimiterReordersItsValuesIntoSettingsOrder) {
    const NodeKind kind = NodeKind::of(NodeKindTag::Limiter);
    // The expected list is in settings order, not table order. It repeats 0.0 and 1.0, so a swap
    // between equal defaults would go unnoticed here; the three distinct values below cover rows 5
    // to 7.
    const LimiterValues defaults = limiter_values_in_settings_order(bound_values(kind));
    EXPECT_EQ(defaults, (LimiterValues{0.0f, -1.0f, 75.0f, 0.0f, 0.35f, 1.0f, 1.0f, 0.65f}));

    StudioNode node = prepare(kind, bound_values(kind, {{5, 0.2}, {6, 0.4}, {7, 0.6}}));
    const TruePeakLimiterSettings& s = node.get_if<StudioKind::Limiter>()->settings();
    EXPECT_FLOAT_EQ(s.gain_contour, 0.2f);
    EXPECT_FLOAT_EQ(s.transient_link, 0.4f);
    EXPECT_FLOAT_EQ(s.release_link, 0.6f);
    // This list starts from the defaults again, so rows 6 and 7 lose the 0.4 and 0.6 set before.
    update_studio_values(node, bound_values(kind, {{1, -3.0}, {5, 0.9}}));
    EXPECT_FLOAT_EQ(node.get_if<StudioKind::Limiter>()->settings().ceiling_db, -3.0f);
    EXPECT_FLOAT_EQ(node.get_if<StudioKind::Limiter>()->settings().gain_contour, 0.9f);
}

TEST(StudioNode, RoomsShareTheRoomStateAndDifferInMode) {
    StudioNode room = prepare(NodeKind::of(NodeKindTag::Room), bound_values(NodeKind::of(NodeKindTag::Room)));
    StudioNode acoustic =
        prepare(NodeKind::of(NodeKindTag::AcousticRoom), bound_values(NodeKind::of(NodeKindTag::AcousticRoom)));
    ASSERT_NE(room.get_if<StudioKind::Room>(), nullptr);
    ASSERT_NE(acoustic.get_if<StudioKind::AcousticRoom>(), nullptr);
    // Both rooms use one state type, so the mode tells them apart inside it. get_if goes by the
    // variant, not the C++ type, and gives null when an acoustic room is asked for as a room.
    EXPECT_EQ(room.get_if<StudioKind::Room>()->mode, 0);
    EXPECT_EQ(acoustic.get_if<StudioKind::AcousticRoom>()->mode, 1);
    EXPECT_EQ(acoustic.get_if<StudioKind::Room>(), nullptr);
}

TEST(StudioNode, AStorageThatIsNotAStudioPlanIsRefused) {
    StudioStorage storage;  // kind 22
    const std::vector<double> values;
#ifdef NDEBUG
    // With NDEBUG set, the bad plan comes back as an error value. In other builds an assertion
    // stops the process first, so the death tests match its message instead.
    EXPECT_FALSE(prepare_studio_node(std::move(storage), values).has_value());
#else
    EXPECT_DEATH((void)prepare_studio_node(std::move(storage), values), "studio node plan");
    const NodeKind kind = NodeKind::of(NodeKindTag::StereoDelay);
    std::vector<double> short_values = bound_values(kind);
    // One value short of the table, to trigger the check on the number of values rather than the
    // one on the plan.
    short_values.pop_back();
    EXPECT_DEATH((void)prepare_studio_node(prepare_node_storage(kind, kRate), short_values),
                 "stereo delay descriptor shape");
#endif
}

TEST(StudioNode, ProcessUpdateAndResetAllocateNothing) {
    // Preparation allocates, so all nodes and value lists are built before the counted section
    // starts.
    std::vector<StudioNode> nodes;
    std::vector<std::vector<double>> values;
    for (const VariantCase& c : kVariants) {
        values.push_back(bound_values(c.kind));
        nodes.push_back(prepare(c.kind, values.back()));
    }
    // Block sizes must not exceed these 1024 frames, as the loop reads input[i] and, for the right
    // channel, input[1023 - i].
    const auto input = test_support::noise(1024, 99, 0.7f);
    float sink = 0.0f;
    const std::size_t count = test_support::allocations_in([&] {
        for (std::size_t n : test_support::kBlockSizes) {
            for (std::size_t k = 0; k < nodes.size(); ++k) {
                for (std::size_t i = 0; i < n; ++i) {
                    update_studio_values(nodes[k], values[k]);
                    const auto [l, r] = process_studio_node(nodes[k], input[i], input[1023 - i], kTempo);
                    // Summing keeps the results in use and also checks them: one NaN or infinity
                    // stays in the sum to the end, so no test macro is needed inside the counted
                    // section.
                    sink += l - r;
                }
                // Resets only after block sizes divisible by 3, so nodes also carry their state
                // from one block size into the next.
                if (n % 3 == 0) reset_studio_node(nodes[k]);
            }
        }
    });
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::graph_studio_test
