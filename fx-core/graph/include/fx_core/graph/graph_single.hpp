#pragma once
// A complete graph around exactly one effect node (stereo input → node →
// output), so a module can run any graph node kind with the graph's
// parameter binding, smoothing and signal guards. It remembers the control
// values last pushed, so a caller may push its whole control set on every
// apply and only real changes reach the graph.
//
// The effect node is identity 1; its one input is identity 0 at gain 1.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

#include "fx_core/acoustic_room.hpp"
#include "fx_core/dynamic_eq.hpp"
#include "fx_core/envelope_filter.hpp"
#include "fx_core/gate.hpp"
#include "fx_core/numeric.hpp"
#include "fx_core/octave.hpp"
#include "fx_core/parameters.hpp"
#include "fx_core/graph/graph.hpp"
#include "fx_core/graph/graph_parameters.hpp"
#include "fx_core/graph/graph_runtime.hpp"
#include "fx_core/graph/graph_stereo_image.hpp"

namespace fx_core {

inline constexpr std::uint32_t SINGLE_EFFECT_IDENTITY = 1;

template <std::size_t N>
struct SingleEffectGraph {
    GraphRuntime runtime;
    DescriptorTable descriptors;    // the node kind's own table, N rows
    std::array<float, N> last_values{};  // last pushed, descriptor order
    // Both channels of the node hold equal state (true from the build and
    // after a reset; a stereo frame whose channels differ clears it), so a
    // mono run may compute one channel and copy it to the other.
    bool mirrored = true;
};

// Wraps `kind` at `sample_rate` (clamped; non-finite → 48000). `descriptors`
// must be that kind's own table with N rows; last_values start at its
// defaults. The kind must compile; a failure is a programming error.
template <std::size_t N>
SingleEffectGraph<N> build_single_effect_graph(float sample_rate, const NodeKind& kind, DescriptorTable descriptors);

SingleEffectGraph<16> build_expander_graph(float sample_rate, const NodeKind& kind, DescriptorTable descriptors);
SingleEffectGraph<13> build_dynamic_eq_graph(float sample_rate, const NodeKind& kind, DescriptorTable descriptors);
SingleEffectGraph<15> build_octave_graph(float sample_rate, const NodeKind& kind, DescriptorTable descriptors);
// The envelope filter and the acoustic room share this size.
SingleEffectGraph<18> build_envelope_graph(float sample_rate, const NodeKind& kind, DescriptorTable descriptors);

// The N initial pushed values of a table: its defaults as f32, row order.
template <std::size_t N>
std::array<float, N> default_controls(DescriptorTable descriptors) noexcept {
    std::array<float, N> out{};
    for (std::size_t i = 0; i < N && i < descriptors.size(); ++i) {
        out[i] = static_cast<float>(descriptors[i].default_value);
    }
    return out;
}

// Sends each value whose bit pattern differs from the one last pushed (so
// −0.0 after 0.0 is sent, and a NaN equal in bits is not) and remembers it.
// A non-finite value is remembered but leaves the parameter's target alone.
// True when anything was sent.
// The graph fixes N, so the values may come as any range that makes a span of N.
template <std::size_t N>
bool push_controls(SingleEffectGraph<N>& graph, std::type_identity_t<std::span<const float, N>> values) noexcept {
    bool sent = false;
    // A table shorter than N is a programming error; its missing rows are never sent.
    const std::size_t rows = std::min(N, graph.descriptors.size());
    for (std::size_t i = 0; i < rows; ++i) {
        if (bits_equal(values[i], graph.last_values[i])) continue;
        (void)set_parameter(graph.runtime, SINGLE_EFFECT_IDENTITY, graph.descriptors[i].id,
                            static_cast<double>(values[i]));
        graph.last_values[i] = values[i];
        sent = true;
    }
    return sent;
}

// Frames through the graph, as process_graph_block would run them one by
// one, with the same output bits. The effect node is run directly; a mono
// run of a node with a one-channel form (expander, dynamic EQ) computes one
// channel while the node's channels are mirrored.
void process_single_effect_mono(GraphRuntime& runtime, bool mirrored, std::span<float> samples) noexcept;
// In place over the shorter of the two blocks; `mirrored` is cleared by a
// frame whose node inputs differ.
void process_single_effect_stereo(GraphRuntime& runtime, bool& mirrored, std::span<float> left,
                                  std::span<float> right) noexcept;

template <std::size_t N>
void process_single_effect_mono(SingleEffectGraph<N>& graph, std::span<float> samples) noexcept {
    process_single_effect_mono(graph.runtime, graph.mirrored, samples);
}

template <std::size_t N>
void process_single_effect_stereo(SingleEffectGraph<N>& graph, std::span<float> left,
                                  std::span<float> right) noexcept {
    process_single_effect_stereo(graph.runtime, graph.mirrored, left, right);
}

// reset_graph (pending glides complete); the channels are equal again.
template <std::size_t N>
void reset_single_effect(SingleEffectGraph<N>& graph) noexcept {
    reset_graph(graph.runtime, false);
    graph.mirrored = true;
}

// ---------------------------------------------------------------------------
// Stereo image

// The stereo image graph runs its one node directly per frame, skipping the
// generic frame pass; the node guards its own input and output. The node and
// its state are resolved once at build.
struct StereoImageGraph {
    SingleEffectGraph<8> graph;
    std::size_t node_index = 0;
    StereoImager* imager = nullptr;  // owned by the runtime; null only after a failed build
};

// A default stereo image graph passes finite audio through bit for bit.
StereoImageGraph build_stereo_image_graph(float sample_rate);

inline void push_controls_8(StereoImageGraph& graph, std::span<const float, 8> values) noexcept {
    (void)push_controls(graph.graph, values);
}

// In place over the shorter of the two blocks; the rest of the longer one is
// left untouched.
void process_stereo_image(StereoImageGraph& graph, std::span<float> left, std::span<float> right) noexcept;

// ---------------------------------------------------------------------------
// Read-outs of the effect node (identity 1)

// Live cutoffs (Hz) of an envelope filter node, left and right; (0, 0) when
// node 1 is anything else.
std::pair<float, float> envelope_readout(const GraphRuntime& runtime) noexcept;

// Tracked pitch (Hz, 0 = no note) and clarity of an octave node; (0, 0) when
// node 1 is anything else.
std::pair<float, float> octave_readout(const GraphRuntime& runtime) noexcept;

}  // namespace fx_core
