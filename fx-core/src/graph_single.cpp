/*
 * Builds runtimes that hold one effect node fed by the graph's input, and reads live values back
 * out of them. Each builder wraps a node kind in a description, compiles it at a clamped sample
 * rate and pairs the runtime with the descriptors and their default controls. The stereo image
 * variant also keeps a direct pointer to its processor, so process_stereo_image can drive that
 * node without going through the graph. The readouts look the effect up by its fixed identity.
 */
#include "fx_core/graph_single.hpp"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <variant>

#include "fx_core/numeric.hpp"

namespace fx_core {

namespace {

GraphDescription single_effect_description(const NodeKind& kind) {
    GraphDescription d = GraphDescription::create();
    d.version = minimum_version(kind.tag);
    NodeDescription effect;
    effect.kind = kind;
    effect.identity = SINGLE_EFFECT_IDENTITY;
    // The effect takes the description's current output as its input, so this has to come before
    // the next line makes the effect the output. In the other order the node would name itself as
    // its source.
    d.nodes.push_back(std::move(effect).with_input(d.output, 1.0));
    d.output = SINGLE_EFFECT_IDENTITY;
    return d;
}

// Returns a usable runtime or ends the process: if even the bare input graph fails to compile,
// nothing is left to hand back.
GraphRuntime compile_single_effect(const NodeKind& kind, float sample_rate) {
    const float rate = clamp_sample_rate(sample_rate);
    auto runtime = compile_runtime(single_effect_description(kind), rate);
    if (runtime) return std::move(*runtime);
    std::fprintf(stderr, "valid single-effect DSP graph: %s\n", debug_text(runtime.error()).c_str());
    assert(false && "valid single-effect DSP graph");
    // Release builds carry on with a bare input graph: a pass-through.
    auto fallback = compile_runtime(GraphDescription::create(), rate);
    if (!fallback) std::abort();
    return std::move(*fallback);
}

// Null when no node carries the identity, as can happen with the fallback graph, or when that node
// is not a studio node holding kind K. The first node with the identity settles the answer.
template <StudioKind K>
const StudioStateOf<K>* effect_state(const GraphRuntime& runtime) noexcept {
    for (const RuntimeNode& node : runtime.nodes) {
        if (node.identity != SINGLE_EFFECT_IDENTITY) continue;
        if (node.kind != RuntimeNodeKind::Studio) return nullptr;
        const auto* studio = std::get_if<StudioNode>(&node.state);
        return studio != nullptr ? studio->get_if<K>() : nullptr;
    }
    return nullptr;
}

}  // namespace

// N has to equal the length of the descriptor table, since it also sets how many default controls
// are made.
template <std::size_t N>
SingleEffectGraph<N> build_single_effect_graph(float sample_rate, const NodeKind& kind, DescriptorTable descriptors) {
    assert(descriptors.size() == N && "descriptor table of the node kind");
    return SingleEffectGraph<N>{compile_single_effect(kind, sample_rate), descriptors, default_controls<N>(descriptors)};
}

// The template's body is visible only in this source, so callers elsewhere can link just these
// sizes. An effect with a new descriptor count needs its own line here.
template SingleEffectGraph<8> build_single_effect_graph<8>(float, const NodeKind&, DescriptorTable);
template SingleEffectGraph<13> build_single_effect_graph<13>(float, const NodeKind&, DescriptorTable);
template SingleEffectGraph<15> build_single_effect_graph<15>(float, const NodeKind&, DescriptorTable);
template SingleEffectGraph<16> build_single_effect_graph<16>(float, const NodeKind&, DescriptorTable);
template SingleEffectGraph<18> build_single_effect_graph<18>(float, const NodeKind&, DescriptorTable);

SingleEffectGraph<16> build_expander_graph(float sample_rate, const NodeKind& kind, DescriptorTable descriptors) {
    return build_single_effect_graph<16>(sample_rate, kind, descriptors);
}
SingleEffectGraph<13> build_dynamic_eq_graph(float sample_rate, const NodeKind& kind, DescriptorTable descriptors) {
    return build_single_effect_graph<13>(sample_rate, kind, descriptors);
}
SingleEffectGraph<15> build_octave_graph(float sample_rate, const NodeKind& kind, DescriptorTable descriptors) {
    return build_single_effect_graph<15>(sample_rate, kind, descriptors);
}
SingleEffectGraph<18> build_envelope_graph(float sample_rate, const NodeKind& kind, DescriptorTable descriptors) {
    return build_single_effect_graph<18>(sample_rate, kind, descriptors);
}

StereoImageGraph build_stereo_image_graph(float sample_rate) {
    StereoImageGraph image{
        build_single_effect_graph<8>(sample_rate, NodeKind::of(NodeKindTag::StereoImage), STEREO_IMAGE_DESCRIPTORS)};
    GraphRuntime& runtime = image.graph.runtime;
    image.node_index = static_cast<std::size_t>(runtime.output);
    if (image.node_index < runtime.nodes.size()) {
        // The pointer goes to the object the node's unique_ptr owns, so moving the graph leaves it
        // valid, but replacing the node's state would not.
        if (auto* state = std::get_if<std::unique_ptr<StereoImager>>(&runtime.nodes[image.node_index].state)) {
            image.imager = state->get();
        }
    }
    assert(image.imager != nullptr && "internal error: entered unreachable code: prepared stereo image output");
    if (image.imager != nullptr) image.imager->pass_through_permitted = true;
    return image;
}

void process_stereo_image(StereoImageGraph& graph, std::span<float> left, std::span<float> right) noexcept {
    // Without a node (a failed build) the block passes unchanged.
    if (graph.imager == nullptr) return;
    RuntimeNode& node = graph.graph.runtime.nodes[graph.node_index];
    // Only the frames both channels have are processed, in place. With 64 left and 48 right
    // samples, the last 16 on the left stay as they were.
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Parameters are applied before every frame, not once per block, so a change in progress
        // advances sample by sample.
        apply_node_parameters(node);
        const auto [l, r] = graph.imager->process(left[i], right[i]);
        left[i] = l;
        right[i] = r;
    }
}

std::pair<float, float> envelope_readout(const GraphRuntime& runtime) noexcept {
    const EnvelopeFilter* filter = effect_state<StudioKind::EnvelopeFilter>(runtime);
    // Zeros stand for a missing filter, so a caller needs no separate check before showing the
    // pair.
    if (filter == nullptr) return {0.0f, 0.0f};
    return {filter->live_cutoff_left, filter->live_cutoff_right};
}

std::pair<float, float> octave_readout(const GraphRuntime& runtime) noexcept {
    const Octave* octave = effect_state<StudioKind::Octave>(runtime);
    if (octave == nullptr) return {0.0f, 0.0f};
    return {octave->tracked_pitch, octave->tracked_clarity};
}

}  // namespace fx_core
