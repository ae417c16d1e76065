/*
 * Tests graphs that hold a single effect node, and the stereo imager in its own graph wrapper. A
 * single-effect graph carries its runtime, its descriptors and last_values, the controls as last
 * pushed. A push compares new controls with last_values bit by bit and sends what differs to the
 * node's parameter slots, and process_graph_block then runs one stereo frame at a time. That frame
 * call is the reference: pinned digests hold its output bits, and the mono and stereo block calls
 * must give the same bits on a twin graph that received the same pushes, resets and input in the
 * same order.
 */
#include "fx_core/graph/graph_single.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "test_support/alloc_counter.hpp"
#include "test_support/digest.hpp"
#include "test_support/signals.hpp"

namespace fx_core::graph_single_test {
namespace {

// Serves as a sample rate, as a control value and as an input sample in the tests below.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// runtime.output is the index of the node whose result leaves the graph; with one effect, that is
// the effect itself. The reference points into g, so it must not outlive the graph.
template <std::size_t N>
const RuntimeNode& effect_node(const SingleEffectGraph<N>& g) {
    return g.runtime.nodes[g.runtime.output];
}

// Copies the values the controls are heading for, not the gliding current ones. A snapshot taken
// right after a push therefore already shows the pushed numbers, and it stays fixed while the
// graph moves on.
template <std::size_t N>
std::vector<double> targets(const SingleEffectGraph<N>& g) {
    std::vector<double> out;
    for (const ParameterSlot& slot : effect_node(g).parameters) out.push_back(slot.target);
    return out;
}

// N is deduced from both arguments, so an array of the wrong length fails to compile. The result
// is true when at least one value differed from the last push.
template <std::size_t N>
bool push(SingleEffectGraph<N>& g, const std::array<float, N>& v) {
    return push_controls(g, std::span<const float, N>(v));
}

// Runs a stereo noise burst through the graph; true when every output is finite.
template <std::size_t N>
bool runs_finite(SingleEffectGraph<N>& g, std::size_t frames) {
    // Two seeds give two different channels, so the run is not limited to input that a node could
    // treat as mono.
    const std::vector<float> l = test_support::noise(frames, 11, 0.5f);
    const std::vector<float> r = test_support::noise(frames, 12, 0.5f);
    bool finite = true;
    for (std::size_t i = 0; i < frames; ++i) {
        // The frame is processed before the flag is looked at, so the run goes on to the end even
        // after a bad output.
        const auto [a, b] = process_graph_block(g.runtime, l[i], r[i]);
        finite = finite && std::isfinite(a) && std::isfinite(b);
    }
    return finite;
}

// The graph comes in by value, so each check works on its own instance. A failed ASSERT_EQ returns
// from this helper only, and the calling test still goes on to the next effect.
template <std::size_t N>
void expect_built_pushed_processed(SingleEffectGraph<N> g, NodeKindTag tag, std::string_view what) {
    SCOPED_TRACE(what);
    const RuntimeNode& node = effect_node(g);
    EXPECT_EQ(node.identity, SINGLE_EFFECT_IDENTITY);
    EXPECT_EQ(node.kind, runtime_node_kind(tag));
    ASSERT_EQ(node.parameters.size(), N);
    // last_values must start out as the descriptor defaults. That is why the push on the next line
    // finds no changed bits and returns false; with any other starting values, sending the
    // defaults would count as a change.
    EXPECT_EQ(g.last_values, default_controls<N>(g.descriptors));
    EXPECT_FALSE(push(g, default_controls<N>(g.descriptors)));
    EXPECT_EQ(g.runtime.latency_frames, 0u);
    EXPECT_TRUE(runs_finite(g, 4800));
}

TEST(SingleEffectGraph, EveryBuilderMakesAOneNodeGraphThatTakesItsDefaultsQuietly) {
    expect_built_pushed_processed(build_expander_graph(48000.0f, NodeKind::expander(0), EXPANDER_DESCRIPTORS),
                                  NodeKindTag::Expander, "expander");
    expect_built_pushed_processed(
        build_dynamic_eq_graph(44100.0f, NodeKind::of(NodeKindTag::DynamicEq), DYNAMIC_EQ_DESCRIPTORS),
        NodeKindTag::DynamicEq, "dynamic eq");
    expect_built_pushed_processed(build_octave_graph(48000.0f, NodeKind::of(NodeKindTag::Octave), OCTAVE_DESCRIPTORS),
                                  NodeKindTag::Octave, "octave");
    expect_built_pushed_processed(
        build_envelope_graph(96000.0f, NodeKind::of(NodeKindTag::EnvelopeFilter), ENVELOPE_FILTER_DESCRIPTORS),
        NodeKindTag::EnvelopeFilter, "envelope");
    // Filter coefficients worked out from a NaN rate would be NaN themselves and spoil the output,
    // so the finite check in the helper shows that the builder copes with such a rate.
    expect_built_pushed_processed(
        build_envelope_graph(NaN, NodeKind::of(NodeKindTag::AcousticRoom), ACOUSTIC_ROOM_DESCRIPTORS),
        NodeKindTag::AcousticRoom, "acoustic room at a non-finite rate");

    // A rate far above the accepted range is brought down to 384000 Hz instead of being refused,
    // and the imager is still created.
    StereoImageGraph image = build_stereo_image_graph(1e9f);
    ASSERT_NE(image.imager, nullptr);
    EXPECT_EQ(image.imager->sample_rate, 384000.0f);
    // The bit-for-bit pass-through of default settings, tested further down, depends on this flag.
    EXPECT_TRUE(image.imager->pass_through_permitted);
    EXPECT_EQ(image.graph.last_values, (std::array<float, 8>{1, 0, 0, 0, 3500, 0, 0, 0}));
}

TEST(SingleEffectGraph, PushSendsOnlyValuesWhoseBitsChanged) {
    auto g = build_dynamic_eq_graph(48000.0f, NodeKind::of(NodeKindTag::DynamicEq), DYNAMIC_EQ_DESCRIPTORS);
    const std::vector<double> before = targets(g);
    auto v = default_controls<13>(DYNAMIC_EQ_DESCRIPTORS);

    v[4] = -30.0f;  // threshold
    EXPECT_TRUE(push(g, v));
    EXPECT_FALSE(push(g, v));
    // The whole vector is compared, not just slot 4, to show that the push left the targets of the
    // unchanged controls alone.
    std::vector<double> expected = before;
    expected[4] = -30.0;
    EXPECT_EQ(targets(g), expected);

    // Static gain defaults to +0.0; −0.0 differs in bits and is sent.
    ASSERT_TRUE(bits_equal(g.last_values[2], 0.0f));
    // 0.0f == -0.0f is true, so a comparison by value would drop this push. The check needs
    // bits_equal for the same reason, as EXPECT_EQ would accept either sign.
    v[2] = -0.0f;
    EXPECT_TRUE(push(g, v));
    EXPECT_TRUE(bits_equal(g.last_values[2], -0.0f));

    // NaN is remembered but changes nothing in the graph; once stored it is not resent.
    v[0] = NaN;
    EXPECT_TRUE(push(g, v));
    EXPECT_TRUE(std::isnan(g.last_values[0]));
    EXPECT_EQ(targets(g)[0], before[0]);
    // NaN is not equal to itself, so a comparison by value would see a change on each push.
    // Comparing bits finds the stored NaN again and stays quiet.
    EXPECT_FALSE(push(g, v));
    // The stored NaN does not block the control: 440 differs from it in bits and reaches the slot
    // as usual.
    v[0] = 440.0f;
    EXPECT_TRUE(push(g, v));
    EXPECT_EQ(targets(g)[0], 440.0);
}

TEST(SingleEffectGraph, PushedValuesGlideAndResetKeepsTheirTargets) {
    auto g = build_expander_graph(48000.0f, NodeKind::expander(0), EXPANDER_DESCRIPTORS);
    auto v = default_controls<16>(EXPANDER_DESCRIPTORS);
    v[0] = -60.0f;
    ASSERT_TRUE(push(g, v));
    // This is a reference to the live slot, not a copy, so the checks below see what the push and
    // the reset did to it.
    const ParameterSlot& threshold = effect_node(g).parameters[0];
    EXPECT_EQ(threshold.target, -60.0);
    // No frame has run since the push, so the reset itself has to carry current to the target of
    // -60. It must not go back to the default, and last_values must keep -60 as well so that it
    // still agrees with the slot.
    reset_graph(g.runtime, false);
    EXPECT_EQ(threshold.current, -60.0);
    EXPECT_EQ(g.last_values[0], -60.0f);
}

TEST(StereoImageGraph, DefaultsPassAudioThroughBitForBit) {
    StereoImageGraph g = build_stereo_image_graph(48000.0f);
    std::vector<float> l = test_support::noise(2048, 3, 0.9f);
    std::vector<float> r = test_support::noise(2048, 4, 0.9f);
    l[5] = 1e-40f;  // a subnormal survives untouched too
    // The blocks are processed in place, so the input has to be copied before the loop for the
    // comparison afterwards.
    const std::vector<float> l0 = l, r0 = r;
    for (std::size_t start = 0; start < l.size(); start += 256) {
        process_stereo_image(g, std::span(l).subspan(start, 256), std::span(r).subspan(start, 256));
    }
    for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_TRUE(bits_equal(l[i], l0[i])) << i;
        ASSERT_TRUE(bits_equal(r[i], r0[i])) << i;
    }
}

TEST(StereoImageGraph, ProcessesTheShorterBlockAndFollowsPushes) {
    StereoImageGraph g = build_stereo_image_graph(48000.0f);
    std::array<float, 8> v{1, 0, 0, 0, 3500, 0, 0, 0};
    v[6] = 1.0f;  // monitor the mid
    push_controls_8(g, v);

    // Long enough for the 8 ms monitor fade to finish.
    std::vector<float> warm_l(1024, 0.0f), warm_r(1024, 0.0f);
    // At 48000 Hz the fade takes 0.008 × 48000 = 384 frames, well inside these 1024. Feeding
    // silence also leaves no earlier signal to mix with the values checked below.
    process_stereo_image(g, warm_l, warm_r);

    std::vector<float> l(64, 0.5f), r(32, -0.25f);
    // The run covers the shorter length, 32 frames. Mid is (0.5 - 0.25) × 0.5 = 0.125 and goes to
    // both channels, while l[32] to l[63] have no partner and keep 0.5.
    process_stereo_image(g, l, r);
    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_FLOAT_EQ(l[i], 0.125f) << i;
        EXPECT_FLOAT_EQ(r[i], 0.125f) << i;
    }
    for (std::size_t i = 32; i < 64; ++i) EXPECT_EQ(l[i], 0.5f) << i;

    std::vector<float> empty;
    // With an empty right channel the common length is 0, so l still holds the 0.125 written by
    // the call before.
    process_stereo_image(g, l, empty);
    EXPECT_EQ(l[0], 0.125f);
}

TEST(SingleEffectReadouts, ReadTheirOwnNodeKindOnly) {
    auto octave = build_octave_graph(48000.0f, NodeKind::of(NodeKindTag::Octave), OCTAVE_DESCRIPTORS);
    auto envelope =
        build_envelope_graph(48000.0f, NodeKind::of(NodeKindTag::EnvelopeFilter), ENVELOPE_FILTER_DESCRIPTORS);
    using Pair = std::pair<float, float>;
    // Before any frame has run, a node of the right kind reads (0, 0) too, so this pair cannot
    // tell an idle node from one of the wrong kind. expander_readout can, because it returns an
    // empty optional for another kind.
    EXPECT_EQ(envelope_readout(envelope.runtime), Pair(0.0f, 0.0f));
    EXPECT_EQ(envelope_readout(octave.runtime), Pair(0.0f, 0.0f));
    EXPECT_EQ(octave_readout(envelope.runtime), Pair(0.0f, 0.0f));
    EXPECT_EQ(octave_readout(octave.runtime), Pair(0.0f, 0.0f));
    EXPECT_FALSE(expander_readout(octave.runtime, SINGLE_EFFECT_IDENTITY).has_value());

    // 48000 frames are one second, or 110 periods of the tone, which gives the pitch estimate time
    // to come within 5 Hz.
    const std::vector<float> tone = test_support::sine(110.0, 48000.0, 48000, 0.5f);
    for (const float x : tone) {
        (void)process_graph_block(octave.runtime, x, x);
        (void)process_graph_block(envelope.runtime, x, x);
    }
    const auto [pitch, clarity] = octave_readout(octave.runtime);
    EXPECT_NEAR(pitch, 110.0f, 5.0f);
    EXPECT_GT(clarity, 0.5f);
    const auto [cut_l, cut_r] = envelope_readout(envelope.runtime);
    EXPECT_GT(cut_l, 0.0f);
    // Both channels were fed the same x, so the two values must agree exactly and need no
    // tolerance.
    EXPECT_EQ(cut_l, cut_r);
}

TEST(SingleEffectGraph, PushAndProcessDoNotAllocate) {
    auto expander = build_expander_graph(48000.0f, NodeKind::expander(0), EXPANDER_DESCRIPTORS);
    auto octave = build_octave_graph(48000.0f, NodeKind::of(NodeKindTag::Octave), OCTAVE_DESCRIPTORS);
    StereoImageGraph image = build_stereo_image_graph(48000.0f);
    // The buffers and control arrays are made before the counted section, since their own
    // allocations would otherwise show up in the count.
    const std::vector<float> input = test_support::noise(1024, 9, 0.5f);
    std::vector<float> l(1024), r(1024);
    auto ev = default_controls<16>(EXPANDER_DESCRIPTORS);
    auto ov = default_controls<15>(OCTAVE_DESCRIPTORS);
    std::array<float, 8> iv{1, 0, 0, 0, 3500, 0, 0, 0};

    const auto count = test_support::allocations_in([&] {
        std::size_t round = 0;
        // The sizes index into buffers of 1024 samples, so none of them may be larger than that.
        for (const std::size_t n : test_support::kBlockSizes) {
            ++round;
            // The controls cycle with periods 7, 5, 3 and 2, so the mix changes from round to
            // round: round 1 pushes -41, 0.51, 0.6 and 120, round 2 pushes -42, 0.52, 0.7 and 0.
            ev[0] = -40.0f - static_cast<float>(round % 7);
            ov[1] = 0.5f + 0.01f * static_cast<float>(round % 5);
            iv[0] = 0.5f + 0.1f * static_cast<float>(round % 3);
            // Index 1 is the bass-mono cutoff. Switching it between 0, which is off, and 120 makes
            // the imager start a fade in one direction or the other, so the ramp code is counted
            // too.
            iv[1] = round % 2 == 0 ? 0.0f : 120.0f;
            (void)push(expander, ev);
            (void)push(octave, ov);
            push_controls_8(image, iv);
            for (std::size_t i = 0; i < n; ++i) {
                (void)process_graph_block(expander.runtime, input[i], -input[i]);
                (void)process_graph_block(octave.runtime, input[i], input[i]);
            }
            // The imager overwrites its buffers, so they are filled again each round. The right
            // channel reads the input backwards, which keeps the two channels different.
            std::copy_n(input.begin(), n, l.begin());
            std::copy_n(input.rbegin(), n, r.begin());
            process_stereo_image(image, std::span(l).first(n), std::span(r).first(n));
            (void)octave_readout(octave.runtime);
            (void)expander_readout(expander.runtime, SINGLE_EFFECT_IDENTITY);
            // A reset in every fourth round puts that call under the allocation count as well.
            if (round % 4 == 0) reset_graph(octave.runtime, false);
        }
    });
    EXPECT_EQ(count, 0u);
}

// The defaults with every continuous control moved `share` of the way
// toward its maximum (or its minimum).
template <std::size_t N>
std::array<float, N> moved_controls(DescriptorTable descriptors, double share, bool up) {
    std::array<float, N> moved = default_controls<N>(descriptors);
    for (std::size_t i = 0; i < N; ++i) {
        const ParameterDescriptor& d = descriptors[i];
        // With a default of 0 and a range of -10 to 10, a share of 0.3 upward gives 3 and a share
        // of 0.4 downward gives -4. A control whose default already sits on the bound does not
        // move.
        const double bound = up ? d.max : d.min;
        // Discrete controls keep their defaults, since a part-way value could fall between two
        // steps.
        if (!d.discrete) moved[i] = static_cast<float>(d.default_value + share * (bound - d.default_value));
    }
    return moved;
}

// Output bits of every single-effect kind over noise, with controls moved
// part-way toward their maxima mid-run (so slots glide), a reset, and the
// defaults pushed back. The digests come from the straightforward frame and
// parameter passes and pin any restructuring of them for speed.
template <std::size_t N>
std::uint64_t moved_controls_digest(SingleEffectGraph<N> g) {
    const std::vector<float> l = test_support::noise(6000, 31, 0.8f);
    const std::vector<float> r = test_support::noise(6000, 32, 0.5f);
    const std::array<float, N> moved = moved_controls<N>(g.descriptors, 0.3, true);
    test_support::BitsDigest digest;
    // Each event happens before the frame with the same index: defaults up to frame 1499, moved
    // controls from 1500, the reset at 3000, defaults again from 4000. The last 2000 frames hold
    // the glide back. Moving an event by even one frame would give other output and so another
    // digest.
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (i == 1500) push(g, moved);
        if (i == 3000) reset_graph(g.runtime, false);
        if (i == 4000) push(g, default_controls<N>(g.descriptors));
        const auto [a, b] = process_graph_block(g.runtime, l[i], r[i]);
        digest.add(a);
        digest.add(b);
    }
    return digest.value();
}

// A mismatch means that at least one output bit changed, however inaudible, but not where.
// Reordering floating-point operations is enough to cause it, because rounding depends on their
// order.
TEST(SingleEffectGraph, OutputBitsArePinned) {
    EXPECT_EQ(moved_controls_digest(build_expander_graph(48000.0f, NodeKind::expander(0), EXPANDER_DESCRIPTORS)),
              0xa73b822a41e1f556ull);
    EXPECT_EQ(moved_controls_digest(
                  build_dynamic_eq_graph(48000.0f, NodeKind::of(NodeKindTag::DynamicEq), DYNAMIC_EQ_DESCRIPTORS)),
              0xa4c6c266a211f9a3ull);
    EXPECT_EQ(moved_controls_digest(
                  build_octave_graph(48000.0f, NodeKind::of(NodeKindTag::Octave), OCTAVE_DESCRIPTORS)),
              0x8ac85e43827546eaull);
    EXPECT_EQ(moved_controls_digest(build_envelope_graph(48000.0f, NodeKind::of(NodeKindTag::EnvelopeFilter),
                                                         ENVELOPE_FILTER_DESCRIPTORS)),
              0x064d89642a3cf024ull);
    EXPECT_EQ(moved_controls_digest(
                  build_envelope_graph(48000.0f, NodeKind::of(NodeKindTag::AcousticRoom), ACOUSTIC_ROOM_DESCRIPTORS)),
              0x508ef72b4283be1dull);
}

// The block runs against the frame pass, twin graphs fed alike: mono blocks
// (one channel computed while the node's channels are mirrored), control
// moves, stereo blocks with unequal channels (after which a mono block must
// run both), equal stereo channels, and resets that mirror them again.
template <class Build>
void expect_blocks_match_frame_pass(Build build, std::string_view what) {
    SCOPED_TRACE(what);
    // build runs twice so that each graph has its own state. From here on both must get the same
    // events in the same order, or the comparison means nothing.
    auto reference = build();
    auto blocks = build();
    // Only the type of last_values is used: a fresh array of that type can give its size in a
    // constant expression, which the run-time object reference need not allow.
    constexpr std::size_t N = decltype(reference.last_values){}.size();
    const std::vector<float> a = test_support::noise(9000, 41, 0.8f);
    const std::vector<float> b = test_support::noise(9000, 42, 0.3f);
    const std::array<float, N> moved = moved_controls<N>(reference.descriptors, 0.4, false);
    enum class Run { Mono, Stereo, EqualStereo, Push, Defaults, Reset };
    // The runs add up to 5949 frames, within the 9000 of a and b; an extended script must stay
    // below that, since the slices further down are not range-checked. Lengths 0 and 1 cover the
    // empty block and the shortest one.
    const std::pair<Run, std::size_t> script[] = {
        {Run::Mono, 700},  {Run::Push, 0},         {Run::Mono, 64},   {Run::Mono, 1},    {Run::Mono, 900},
        {Run::Defaults, 0}, {Run::EqualStereo, 300}, {Run::Mono, 500}, {Run::Stereo, 256}, {Run::Mono, 800},
        {Run::Reset, 0},   {Run::Mono, 0},          {Run::Mono, 600},  {Run::Push, 0},    {Run::Stereo, 700},
        {Run::Reset, 0},   {Run::EqualStereo, 128}, {Run::Mono, 1000},
    };
    std::size_t at = 0;
    for (const auto& [run, n] : script) {
        // The trace shows how many frames came before this step. Pushes and resets do not advance
        // it, so they share the number with the run that follows.
        SCOPED_TRACE(at);
        if (run == Run::Push || run == Run::Defaults) {
            const auto values = run == Run::Push ? moved : default_controls<N>(reference.descriptors);
            push(reference, values);
            push(blocks, values);
            continue;
        }
        if (run == Run::Reset) {
            // The twins are reset through different calls, which must leave them in matching
            // states, or the next run's bits will differ.
            reset_graph(reference.runtime, false);
            reset_single_effect(blocks);
            continue;
        }
        std::vector<float> l(a.begin() + at, a.begin() + at + n);
        // Only the Stereo run takes its right channel from b. In the others r equals l, so the
        // reference always sees the same signal as the block graph.
        std::vector<float> r = run == Run::Stereo ? std::vector<float>(b.begin() + at, b.begin() + at + n) : l;
        at += n;
        std::vector<float> want_l(n), want_r(n);
        // The reference has to run first, because the block calls below overwrite l and r with
        // their output.
        for (std::size_t i = 0; i < n; ++i) std::tie(want_l[i], want_r[i]) = process_graph_block(reference.runtime, l[i], r[i]);
        if (run == Run::Mono) {
            process_single_effect_mono(blocks, l);
            // The mono call returns no right channel. Copying the expected one lets the shared
            // loop below judge the left channel alone.
            r = want_r;
        } else {
            process_single_effect_stereo(blocks, l, r);
        }
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_TRUE(bits_equal(l[i], want_l[i]) && bits_equal(r[i], want_r[i])) << "frame " << i;
        }
        // Equal audio does not prove equal readouts, since a block run could leave them stale, so
        // they are compared after each run as well.
        ASSERT_EQ(expander_readout(blocks.runtime, SINGLE_EFFECT_IDENTITY),
                  expander_readout(reference.runtime, SINGLE_EFFECT_IDENTITY));
        ASSERT_EQ(dynamic_eq_readout(blocks.runtime, SINGLE_EFFECT_IDENTITY),
                  dynamic_eq_readout(reference.runtime, SINGLE_EFFECT_IDENTITY));
        ASSERT_EQ(envelope_readout(blocks.runtime), envelope_readout(reference.runtime));
        ASSERT_EQ(octave_readout(blocks.runtime), octave_readout(reference.runtime));
    }
}

TEST(SingleEffectGraph, BlockRunsGiveTheFramePassBits) {
    expect_blocks_match_frame_pass(
        [] { return build_expander_graph(48000.0f, NodeKind::expander(0), EXPANDER_DESCRIPTORS); }, "expander");
    // Uses another expander kind and another rate, so that the match is not tied to 48000 Hz.
    expect_blocks_match_frame_pass(
        [] { return build_expander_graph(44100.0f, NodeKind::expander(2), EXPANDER_DESCRIPTORS); },
        "expander with lookahead");
    expect_blocks_match_frame_pass(
        [] { return build_dynamic_eq_graph(48000.0f, NodeKind::of(NodeKindTag::DynamicEq), DYNAMIC_EQ_DESCRIPTORS); },
        "dynamic EQ");
    expect_blocks_match_frame_pass(
        [] { return build_octave_graph(48000.0f, NodeKind::of(NodeKindTag::Octave), OCTAVE_DESCRIPTORS); }, "octave");
    expect_blocks_match_frame_pass(
        [] {
            return build_envelope_graph(48000.0f, NodeKind::of(NodeKindTag::EnvelopeFilter),
                                        ENVELOPE_FILTER_DESCRIPTORS);
        },
        "envelope filter");
    expect_blocks_match_frame_pass(
        [] {
            return build_envelope_graph(48000.0f, NodeKind::of(NodeKindTag::AcousticRoom), ACOUSTIC_ROOM_DESCRIPTORS);
        },
        "acoustic room");
}

// The block runs guard their inputs and outputs a vector at a time: values
// the guard changes (non-finite, beyond ±1e6, -0) at every lane position and
// in the scalar tail, mono and stereo, give the frame pass's bits. The
// octave passes its dry input through, so its output shows the input guard's
// own values.
TEST(SingleEffectGraph, BlockRunsGuardEdgeValuesAsTheFramePassDoes) {
    constexpr float INF = std::numeric_limits<float>::infinity();
    // The ordinary values 0.25 and -0.5 sit among the extreme ones to show that the guard treats
    // each lane by itself and leaves good neighbours in the same vector alone.
    const std::vector<float> once = {NaN, 0.25f, -0.0f, 3e38f, -INF, 1.5e6f, 0.0f, -2e6f, INF, -0.5f, 1e-40f};
    std::vector<float> edges = once;
    // The 11 values appear twice, 22 in all. Shifts 0 to 7 drop at most the first 7, so the second
    // set stays whole and each of its values lands on 8 consecutive positions. The lengths run
    // from 22 down to 15, which would leave an 8-wide loop tails of 6, 5, 4, 3, 2, 1, 0 and 7.
    edges.insert(edges.end(), once.begin(), once.end());
    const auto check = [&](auto build, std::string_view name) {
        for (const bool stereo : {false, true}) {
            SCOPED_TRACE(std::string(name) + (stereo ? " stereo" : " mono"));
            auto reference = build();
            auto blocks = build();
            // The twins live on through the shifts, so later rounds also compare whatever state
            // the earlier edge values left behind.
            for (std::size_t shift = 0; shift < 8; ++shift) {
                std::vector<float> l(edges.begin() + static_cast<std::ptrdiff_t>(shift), edges.end());
                // Reversing the right channel pairs each edge value with a different one: at shift
                // 0 the NaN at the front of l meets 1e-40.
                std::vector<float> r(l.rbegin(), l.rend());
                if (!stereo) r = l;
                std::vector<float> want_l(l.size()), want_r(l.size());
                for (std::size_t i = 0; i < l.size(); ++i) {
                    std::tie(want_l[i], want_r[i]) = process_graph_block(reference.runtime, l[i], r[i]);
                }
                if (stereo) {
                    process_single_effect_stereo(blocks, l, r);
                } else {
                    process_single_effect_mono(blocks, l);
                    r = want_r;
                }
                for (std::size_t i = 0; i < l.size(); ++i) {
                    ASSERT_TRUE(bits_equal(l[i], want_l[i]) && bits_equal(r[i], want_r[i]))
                        << "shift " << shift << " frame " << i;
                }
            }
        }
    };
    check(
        [] {
            return build_envelope_graph(48000.0f, NodeKind::of(NodeKindTag::EnvelopeFilter),
                                        ENVELOPE_FILTER_DESCRIPTORS);
        },
        "envelope filter");
    check([] { return build_octave_graph(48000.0f, NodeKind::of(NodeKindTag::Octave), OCTAVE_DESCRIPTORS); }, "octave");
}

// Equal channels take the octave's one-channel form, which guards its own
// inputs and outputs and writes the right channel with the left: the same
// edge values at every lane position give the frame pass's bits on both.
TEST(SingleEffectGraph, EqualOctaveChannelsGuardEdgeValuesAsTheFramePassDoes) {
    constexpr float INF = std::numeric_limits<float>::infinity();
    const std::vector<float> once = {NaN, 0.25f, -0.0f, 3e38f, -INF, 1.5e6f, 0.0f, -2e6f, INF, -0.5f, 1e-40f};
    std::vector<float> edges = once;
    edges.insert(edges.end(), once.begin(), once.end());
    auto reference = build_octave_graph(48000.0f, NodeKind::of(NodeKindTag::Octave), OCTAVE_DESCRIPTORS);
    auto blocks = build_octave_graph(48000.0f, NodeKind::of(NodeKindTag::Octave), OCTAVE_DESCRIPTORS);
    for (std::size_t shift = 0; shift < 8; ++shift) {
        std::vector<float> l(edges.begin() + static_cast<std::ptrdiff_t>(shift), edges.end());
        // The channels are equal in content but are two separate buffers. Unlike in the mono runs
        // above, the right channel is real output here and is compared as such.
        std::vector<float> r = l;
        std::vector<float> want_l(l.size()), want_r(l.size());
        for (std::size_t i = 0; i < l.size(); ++i) {
            std::tie(want_l[i], want_r[i]) = process_graph_block(reference.runtime, l[i], r[i]);
        }
        process_single_effect_stereo(blocks, l, r);
        for (std::size_t i = 0; i < l.size(); ++i) {
            ASSERT_TRUE(bits_equal(l[i], want_l[i]) && bits_equal(r[i], want_r[i])) << "shift " << shift << " frame " << i;
        }
    }
}

}  // namespace
}  // namespace fx_core::graph_single_test
