/*
 * Adapts the bus dynamics and compressor processors to graph nodes. Values arrive as doubles in a
 * fixed row order, are narrowed to float and mapped by index to settings. Each node keeps the
 * values it last applied, so an update reconfigures only what changed bit for bit. The compressor
 * node also does its own dry/wet mix and sidechain listening around the processor's gains.
 */
#include "fx_core/graph/graph_bus.hpp"

#include <algorithm>
#include <cassert>

#include "fx_core/numeric.hpp"
#include "graph_values.hpp"

namespace fx_core {

namespace {

using graph_values::all_bits_equal;
using graph_values::bits_equal_range;
using graph_values::narrowed;

}  // namespace

// ---------------------------------------------------------------------------
// Bus dynamics node

BusDynamicsSettings bus_dynamics_settings(const std::array<float, BUS_DYNAMICS_NODE_VALUE_COUNT>& v) noexcept {
    // Row 0 is the compressor switch, rows 1 to 6 its settings, and rows 7 and 8 the guard.
    BusDynamicsSettings s;
    s.flags = switch_on(v[0]) ? BusDynamicsSettings::COMPRESSOR_ON : std::uint8_t{0};
    s.compressor = CompressorSettings{v[1], v[2], v[3], v[4], v[5], v[6]};
    s.guard_ceiling = v[7];
    s.guard_release_ms = v[8];
    return s;
}

BusDynamicsNode build_bus_dynamics_node(float sample_rate, std::span<const double> values) {
    const auto v = narrowed<BUS_DYNAMICS_NODE_VALUE_COUNT>(values);
    return BusDynamicsNode{BusDynamics(sample_rate, bus_dynamics_settings(v)), v};
}

void update_bus_dynamics_node(BusDynamicsNode& node, std::span<const double> values) noexcept {
    const auto v = narrowed<BUS_DYNAMICS_NODE_VALUE_COUNT>(values);
    // Skips configure when nothing changed. The test is on bits, so 0.0 and -0.0 count as
    // different.
    if (bits_equal_range(v, node.last_values, 0, v.size())) return;
    node.processor.configure(bus_dynamics_settings(v));
    node.last_values = v;
}

void reset_bus_dynamics_node(BusDynamicsNode& node) noexcept {
    // The guard is cleared in every case, the compressor stage only while it is switched on.
    node.processor.guard.clear_state();
    if (node.processor.compressor_on) node.processor.stage.clear_state();
}

// ---------------------------------------------------------------------------
// Compressor node

CompressorSettings compressor_node_settings(const std::array<float, COMPRESSOR_NODE_VALUE_COUNT>& v) noexcept {
    return CompressorSettings{v[0], v[1], v[2], v[3], v[4], v[5]};
}

DetectorSettings compressor_node_detector(const std::array<float, COMPRESSOR_NODE_VALUE_COUNT>& v) noexcept {
    DetectorSettings d;
    // Row 6 is absent here because it is the mix, which the node applies itself.
    d.low_cut_hz = v[7];
    d.high_cut_hz = v[8];
    d.rms_window_ms = v[9];
    d.peak_rms_blend = v[10];
    d.reduction_limit_db = v[11];
    d.gain_hold_ms = v[12];
    d.program_release = v[13];
    d.stereo_link = v[14];
    d.listen = switch_on(v[15]);
    return d;
}

CompressorNode build_compressor_node(float sample_rate, std::span<const double> values) {
    const auto v = narrowed<COMPRESSOR_NODE_VALUE_COUNT>(values);
    // Storing v as the last values makes a first update with the same values leave the processor
    // alone.
    CompressorNode node{v, StudioCompressor(sample_rate, compressor_node_settings(v)), v[6]};
    node.compressor.set_detector(compressor_node_detector(v));
    return node;
}

void update_compressor_node(CompressorNode& node, std::span<const double> values) noexcept {
    const auto v = narrowed<COMPRESSOR_NODE_VALUE_COUNT>(values);
    // The end index is exclusive: rows 0 to 5 are settings, 7 to 15 the detector. A change of mix
    // alone touches neither.
    if (!bits_equal_range(v, node.last_values, 0, 6)) node.compressor.set_settings(compressor_node_settings(v));
    if (!bits_equal_range(v, node.last_values, 7, 16)) node.compressor.set_detector(compressor_node_detector(v));
    node.last_values = v;
    node.mix = v[6];
}

std::pair<float, float> process_compressor_node(CompressorNode& node, float left, float right) noexcept {
    // Runs even at mix 0, so the detector keeps following the signal.
    const CompressorOutput out = node.compressor.process(left, right);

    // The mix works on the node's own input, not the compressor's
    // channel-mode input.
    const float m = node.mix;
    float l = left;
    float r = right;
    if (m == 1.0f) {
        l = left * out.gain_left;
        r = right * out.gain_right;
    } else if (m != 0.0f) {
        // With mix 0.5, gain 0.5 and input 1.0 this gives 0.5 + 0.25 = 0.75.
        l = left * (1.0f - m) + left * out.gain_left * m;
        r = right * (1.0f - m) + right * out.gain_right * m;
    }

    const float a = out.listen;
    if (a == 0.0f) return {l, r};
    if (a == 1.0f) return {out.sidechain_left, out.sidechain_right};
    // Between the ends the listen amount crossfades: output 0.8, sidechain 0.4 and amount 0.25
    // give 0.7.
    return {l + (out.sidechain_left - l) * a, r + (out.sidechain_right - r) * a};
}

void reset_compressor_node(CompressorNode& node) noexcept { node.compressor.reset(); }

}  // namespace fx_core
