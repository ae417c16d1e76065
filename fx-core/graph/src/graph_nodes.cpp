/*
 * Builds, updates and runs the paired processors behind the modulation, phaser and drive nodes of
 * a graph. Both channels of a node get the same settings but keep separate processors. Parameter
 * values arrive as doubles, are narrowed to float and are stored in last_values, which the update
 * functions compare against to skip work when nothing changed.
 */
#include "fx_core/graph/graph_nodes.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "fx_core/numeric.hpp"
#include "graph_values.hpp"

namespace fx_core {

namespace {

using graph_values::all_bits_equal;
using graph_values::bits_equal_range;
using graph_values::narrowed;

void set_banks(PhaserNode& node, const std::array<float, PHASER_NODE_VALUE_COUNT>& v) noexcept {
    // std::clamp passes NaN through; the banks repair non-finite values.
    const float rate = v[0];
    // Feedback is held within 0.95 either way, so a request of 1.2 becomes 0.95. The rate goes to
    // the banks without a limit applied here.
    const float depth = std::clamp(v[1], 0.0f, 1.0f);
    const float feedback = std::clamp(v[2], -0.95f, 0.95f);
    const float dry_wet = std::clamp(v[3], 0.0f, 1.0f);
    node.left.set(rate, depth, feedback, dry_wet);
    node.right.set(rate, depth, feedback, dry_wet);
}

void set_shapers(DriveNode& node, const std::array<float, DRIVE_NODE_VALUE_COUNT>& v) noexcept {
    // Converts decibels to a linear factor: 0 gives 1, 20 gives 10 and -20 gives 0.1. The output
    // gain in v[1] is passed on unconverted.
    const float drive = std::pow(10.0f, v[0] / 20.0f);
    node.left.drive = drive;
    node.left.output_gain = v[1];
    node.right.drive = drive;
    node.right.output_gain = v[1];
}

}  // namespace

// ---------------------------------------------------------------------------
// Modulation node

ModulationSettings modulation_settings_from_values(const std::array<float, MODULATION_NODE_VALUE_COUNT>& v) noexcept {
    ModulationSettings s;
    // A plain cast of a negative or very large float to an unsigned integer is undefined
    // behaviour, hence the saturating cast.
    s.voices = saturating_cast<std::uint64_t>(v[0]);
    s.rate = v[1];
    s.depth = v[2];
    s.voice_phase_spread = v[3];
    s.dry_wet = v[4];
    s.base_delay_ms = v[5];
    s.maximum_excursion_ms = v[6];
    return s;
}

// The values are stored along with the engines built from them, so a first update with the same
// values returns early.
ModulationNode build_modulation_node(const ModulationNodeStorage& storage, std::span<const double> values) {
    const auto v = narrowed<MODULATION_NODE_VALUE_COUNT>(values);
    const ModulationSettings settings = modulation_settings_from_values(v);
    return ModulationNode{
        ModulationEngine::new_for_graph(storage.history_length, storage.sample_rate, settings),
        ModulationEngine::new_for_graph(storage.history_length, storage.sample_rate, settings),
        v,
    };
}

std::pair<float, float> process_modulation_node(ModulationNode& node, float left, float right) noexcept {
    float l = left;
    float r = right;
    // The engines work in place on spans, so each channel is handed over as a span of one sample.
    node.left.process(std::span<float>(&l, 1));
    node.right.process(std::span<float>(&r, 1));
    return {l, r};
}

void update_modulation_node(ModulationNode& node, std::span<const double> values) noexcept {
    const auto v = narrowed<MODULATION_NODE_VALUE_COUNT>(values);
    // Comparing bits lets a NaN match itself. With an ordinary comparison, a NaN parameter would
    // reapply the settings on every call.
    if (all_bits_equal(v, node.last_values)) return;
    const ModulationSettings settings = modulation_settings_from_values(v);
    node.left.set_settings(settings);
    node.right.set_settings(settings);
    node.last_values = v;
}

// Pushes the stored settings again without the comparison in update_modulation_node, which would
// return early because the values are unchanged. reset_graph calls this before it resets the
// engines.
void reapply_modulation_node(ModulationNode& node) noexcept {
    const ModulationSettings settings = modulation_settings_from_values(node.last_values);
    node.left.apply_graph_settings(settings);
    node.right.apply_graph_settings(settings);
}

void reset_modulation_node(ModulationNode& node) noexcept {
    node.left.reset();
    node.right.reset();
}

// ---------------------------------------------------------------------------
// Phaser node

PhaserNode build_phaser_node(const PhaserNodeStorage& storage, std::span<const double> values) {
    const auto v = narrowed<PHASER_NODE_VALUE_COUNT>(values);
    PhaserNode node{PhaserBank(storage.stages, storage.sample_rate), PhaserBank(storage.stages, storage.sample_rate),
                    v, storage.stages};
    // The bank constructors receive only the stage count and sample rate, so the parameter values
    // have to be set before the node is used.
    set_banks(node, v);
    return node;
}

void update_phaser_node(PhaserNode& node, std::span<const double> values) noexcept {
    const auto v = narrowed<PHASER_NODE_VALUE_COUNT>(values);
    if (all_bits_equal(v, node.last_values)) return;
    set_banks(node, v);
    node.last_values = v;
}

void reset_phaser_node(PhaserNode& node) noexcept {
    node.left.reset();
    node.right.reset();
}

// ---------------------------------------------------------------------------
// Drive node

DriveNode build_drive_node(std::uint8_t curve_mode, std::span<const double> values) noexcept {
    const auto v = narrowed<DRIVE_NODE_VALUE_COUNT>(values);
    DriveNode node;
    // The curve is fixed when the node is built; set_shapers changes only drive and output gain,
    // so later updates leave it alone.
    node.left.curve_mode = curve_mode;
    node.right.curve_mode = curve_mode;
    set_shapers(node, v);
    node.last_values = v;
    return node;
}

void update_drive_node(DriveNode& node, std::span<const double> values) noexcept {
    const auto v = narrowed<DRIVE_NODE_VALUE_COUNT>(values);
    if (all_bits_equal(v, node.last_values)) return;
    set_shapers(node, v);
    // Keeps the values as received, before the decibel conversion, since that is the form the next
    // update compares.
    node.last_values = v;
}

}  // namespace fx_core
