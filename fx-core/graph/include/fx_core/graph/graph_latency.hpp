#pragma once
// Latency of every graph node along the execution order, and the per-input
// delay lines that line up paths of different latency where they meet.
#include <cstdint>
#include <span>
#include <vector>

#include "fx_core/graph/graph.hpp"

namespace fx_core {

// Frames by which a node of this kind delays its output, at every rate.
std::uint64_t own_latency(const NodeKind& kind) noexcept;
// True when the kind can delay its output at all.
bool is_latent(const NodeKind& kind) noexcept;

struct LatencyPlan {
    // Per node index: empty, or one delay in frames per input connection.
    std::vector<std::vector<std::uint64_t>> compensation;
    std::uint64_t total = 0;  // latency of the output node

    friend bool operator==(const LatencyPlan&, const LatencyPlan&) = default;
};

// Delays that bring each input to the latest arrival; empty when all inputs
// already arrive together.
std::vector<std::uint64_t> compensation_for_inputs(std::span<const ResolvedInput> inputs,
                                                   std::span<const std::uint64_t> latencies, std::uint64_t arrival);

LatencyPlan analyse_latency(const GraphDescription& description, const ValidatedGraph& graph);

// One stereo frame of a compensation ring, in single precision.
struct CompensationFrame {
    float left = 0.0f;
    float right = 0.0f;

    friend constexpr bool operator==(const CompensationFrame&, const CompensationFrame&) = default;
};

struct CompensationLine {
    std::vector<CompensationFrame> ring;  // empty for a delay of 0
    std::uint64_t length = 0;
    std::uint64_t position = 0;

    // The frame that entered `length` steps ago (the input itself without a ring).
    CompensationFrame step(CompensationFrame in) noexcept {
        if (ring.empty()) return in;
        const CompensationFrame out = ring[position];
        ring[position] = in;
        if (++position == length) position = 0;
        return out;
    }

    void reset() noexcept;
};

// One line per entry of the node's compensation list, in connection order.
std::vector<CompensationLine> build_compensation_lines(std::span<const std::uint64_t> sizes,
                                                       const NodeDescription& node);

}  // namespace fx_core
