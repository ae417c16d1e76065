#pragma once
// The graph's bus dynamics node (optional linked compressor stage before a
// sample-peak guard) and its compressor node (the studio compressor with a
// parallel dry/wet mix and sidechain listening). Both keep the values they
// last applied as f32 and compare bit patterns, so 0.0 and −0.0 differ and
// an unchanged set touches neither processor.
//
// Value lists arrive in the order of BUS_DYNAMICS_NODE_DESCRIPTORS and
// COMPRESSOR_NODE_DESCRIPTORS (graph_parameters.hpp); the updates accept the
// runtime's longer arrays and read only their own rows.
#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "fx_core/compressor.hpp"
#include "fx_core/outputdynamics.hpp"

namespace fx_core {

inline constexpr std::size_t BUS_DYNAMICS_NODE_VALUE_COUNT = 9;
inline constexpr std::size_t COMPRESSOR_NODE_VALUE_COUNT = 16;

// A switch row is on from 0.5 after rounding to f32.
constexpr bool switch_on(float value) noexcept { return value >= 0.5f; }

// ---------------------------------------------------------------------------
// Bus dynamics node

struct BusDynamicsNode {
    BusDynamics processor;
    std::array<float, BUS_DYNAMICS_NODE_VALUE_COUNT> last_values{};
};

BusDynamicsSettings bus_dynamics_settings(const std::array<float, BUS_DYNAMICS_NODE_VALUE_COUNT>& values) noexcept;

BusDynamicsNode build_bus_dynamics_node(float sample_rate, std::span<const double> values);
void update_bus_dynamics_node(BusDynamicsNode& node, std::span<const double> values) noexcept;
inline std::pair<float, float> process_bus_dynamics_node(BusDynamicsNode& node, float left, float right) noexcept {
    return node.processor.process(left, right);
}
// No reduction and no program memory; settings and stored values stay.
void reset_bus_dynamics_node(BusDynamicsNode& node) noexcept;

// ---------------------------------------------------------------------------
// Compressor node

struct CompressorNode {
    std::array<float, COMPRESSOR_NODE_VALUE_COUNT> last_values{};
    StudioCompressor compressor;
    float mix = 1.0f;  // parallel dry/wet
};

CompressorSettings compressor_node_settings(const std::array<float, COMPRESSOR_NODE_VALUE_COUNT>& values) noexcept;
DetectorSettings compressor_node_detector(const std::array<float, COMPRESSOR_NODE_VALUE_COUNT>& values) noexcept;

CompressorNode build_compressor_node(float sample_rate, std::span<const double> values);
// Redesigns the gain computer or the detector only for rows that changed;
// the mix is always taken.
void update_compressor_node(CompressorNode& node, std::span<const double> values) noexcept;
std::pair<float, float> process_compressor_node(CompressorNode& node, float left, float right) noexcept;
void reset_compressor_node(CompressorNode& node) noexcept;

}  // namespace fx_core
