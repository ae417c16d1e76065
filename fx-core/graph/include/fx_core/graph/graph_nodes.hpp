#pragma once
// The graph's own modulation, phaser and drive nodes: thin wrappers that run
// one mono processor per channel with identical settings and remember the
// values they last applied, so an unchanged parameter set costs only a
// comparison of bit patterns per frame.
//
// Value lists arrive in descriptor order (MODULATION_NODE_DESCRIPTORS,
// PHASER_NODE_DESCRIPTORS, DRIVE_NODE_DESCRIPTORS); the updates accept the
// runtime's longer arrays and read only their own rows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "fx_core/distortion.hpp"
#include "fx_core/modulation.hpp"

namespace fx_core {

inline constexpr std::size_t MODULATION_NODE_VALUE_COUNT = 7;
inline constexpr std::size_t PHASER_NODE_VALUE_COUNT = 4;
inline constexpr std::size_t DRIVE_NODE_VALUE_COUNT = 2;

// What graph compilation plans for a modulation node: each engine's history
// of ceil(rate·60/1000) + 8 samples, and the graph's rate.
struct ModulationNodeStorage {
    std::size_t history_length = 0;
    float sample_rate = 48000.0f;
};

// What graph compilation plans for a phaser node: the kind's stage count
// (2..12) and the graph's rate.
struct PhaserNodeStorage {
    std::uint32_t stages = 2;
    float sample_rate = 48000.0f;
};

// ---------------------------------------------------------------------------
// Modulation node

struct ModulationNode {
    ModulationEngine left;
    ModulationEngine right;
    // Voices, LFO rate, depth, voice phase spread, dry/wet, base delay,
    // maximum excursion, each narrowed to f32 but not clamped.
    std::array<float, MODULATION_NODE_VALUE_COUNT> last_values{};
};

// Seven f32 values to engine settings; the voice count truncates (negative
// or NaN gives 0) and the engines clamp their own copies.
ModulationSettings modulation_settings_from_values(const std::array<float, MODULATION_NODE_VALUE_COUNT>& values) noexcept;

ModulationNode build_modulation_node(const ModulationNodeStorage& storage, std::span<const double> values);
std::pair<float, float> process_modulation_node(ModulationNode& node, float left, float right) noexcept;
// Depth and dry/wet glide to changed values; unchanged bits do nothing.
void update_modulation_node(ModulationNode& node, std::span<const double> values) noexcept;
// The stored values again, depth and dry/wet in force at once (graph reset).
void reapply_modulation_node(ModulationNode& node) noexcept;
// Silent histories and LFO phase 0 on both engines; settings stay.
void reset_modulation_node(ModulationNode& node) noexcept;

// ---------------------------------------------------------------------------
// Phaser node

struct PhaserNode {
    PhaserBank left;
    PhaserBank right;
    // LFO rate, depth, feedback, dry/wet as f32, not clamped.
    std::array<float, PHASER_NODE_VALUE_COUNT> last_values{};
    std::uint32_t stages = 2;
};

PhaserNode build_phaser_node(const PhaserNodeStorage& storage, std::span<const double> values);
void update_phaser_node(PhaserNode& node, std::span<const double> values) noexcept;
inline std::pair<float, float> process_phaser_node(PhaserNode& node, float left, float right) noexcept {
    return {node.left.process(left), node.right.process(right)};
}
// Both banks cleared, so their LFOs start together again.
void reset_phaser_node(PhaserNode& node) noexcept;

// ---------------------------------------------------------------------------
// Drive node

struct DriveNode {
    std::array<float, DRIVE_NODE_VALUE_COUNT> last_values{};  // drive dB, output gain
    DriveShaper left;
    DriveShaper right;
};

// The curve mode is the kind's payload and never changes afterwards.
DriveNode build_drive_node(std::uint8_t curve_mode, std::span<const double> values) noexcept;
void update_drive_node(DriveNode& node, std::span<const double> values) noexcept;
inline std::pair<float, float> process_drive_node(const DriveNode& node, float left, float right) noexcept {
    return {soft_clip(node.left, left), soft_clip(node.right, right)};
}

}  // namespace fx_core
