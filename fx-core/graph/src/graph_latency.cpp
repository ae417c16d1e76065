/*
 * Works out how many frames each node's output lags behind the graph's input, and how long each
 * input must be held back so that signals meet in step. analyse_latency walks the nodes in
 * execution order, takes the slowest input as the arrival time and adds the node's own latency to
 * it. build_compensation_lines turns the resulting delay sizes into zeroed ring buffers.
 */
#include "fx_core/graph/graph_latency.hpp"

#include <algorithm>

#include "fx_core/gate.hpp"
#include "numeric_core/audio_check.hpp"

namespace fx_core {

// A kind given a latency here must be listed in is_latent too. Otherwise a graph whose only latent
// nodes are of that kind takes the early return in analyse_latency and gets no compensation.
std::uint64_t own_latency(const NodeKind& kind) noexcept {
    switch (kind.tag) {
        case NodeKindTag::Saturation:
        case NodeKindTag::HarmonicDrive:
            return 42;
        case NodeKindTag::Limiter:
            return 384;
        case NodeKindTag::Expander:
            return lookahead_frames(kind.lookahead);
        default:
            return 0;
    }
}

bool is_latent(const NodeKind& kind) noexcept {
    switch (kind.tag) {
        case NodeKindTag::Saturation:
        case NodeKindTag::HarmonicDrive:
        case NodeKindTag::Limiter:
            return true;
        case NodeKindTag::Expander:
            return kind.lookahead != 0;
        default:
            return false;
    }
}

// An empty result means that no input needs delay, which also covers a node without inputs. The
// arrival must be the largest source latency, because the subtraction is unsigned: latencies 42
// and 384 with arrival 384 give delays 342 and 0.
std::vector<std::uint64_t> compensation_for_inputs(std::span<const ResolvedInput> inputs,
                                                   std::span<const std::uint64_t> latencies, std::uint64_t arrival) {
    const bool aligned = std::all_of(inputs.begin(), inputs.end(),
                                     [&](const ResolvedInput& in) { return latencies[in.source] == arrival; });
    if (aligned) return {};
    std::vector<std::uint64_t> delays;
    delays.reserve(inputs.size());
    for (const ResolvedInput& in : inputs) delays.push_back(arrival - latencies[in.source]);
    return delays;
}

LatencyPlan analyse_latency(const GraphDescription& description, const ValidatedGraph& graph) {
    const auto& nodes = description.nodes;
    LatencyPlan plan;
    plan.compensation.resize(nodes.size());
    const bool any_latent =
        std::any_of(nodes.begin(), nodes.end(), [](const NodeDescription& n) { return is_latent(n.kind); });
    if (!any_latent) return plan;

    // Execution order guarantees every source's latency is final when read.
    std::vector<std::uint64_t> latency(nodes.size(), 0);
    for (const std::uint64_t a : graph.order) {
        const auto& inputs = graph.inputs[a];
        std::uint64_t arrival = 0;
        for (const ResolvedInput& in : inputs) arrival = std::max(arrival, latency[in.source]);
        plan.compensation[a] = compensation_for_inputs(inputs, latency, arrival);
        // Latencies add up along a path: a limiter fed directly by the input ends at 384, and a
        // saturation node after it at 426.
        latency[a] = arrival + own_latency(nodes[a].kind);
    }
    plan.total = latency[graph.output];
    return plan;
}

void CompensationLine::reset() noexcept {
    std::fill(ring.begin(), ring.end(), CompensationFrame{});
    position = 0;
}

std::vector<CompensationLine> build_compensation_lines(std::span<const std::uint64_t> sizes,
                                                       const NodeDescription& node) {
    BV_SETUP_CHECK(sizes.empty() || sizes.size() == node.inputs.size(), "one size per input of the node");
    // A list longer than the node's inputs would never be read past them.
    const std::size_t count = std::min(sizes.size(), node.inputs.size());
    std::vector<CompensationLine> lines(count);
    for (std::size_t j = 0; j < count; ++j) {
        // A zero size keeps its default line, so line j still belongs to input j.
        if (sizes[j] == 0) continue;
        lines[j].ring.assign(sizes[j], CompensationFrame{});
        lines[j].length = sizes[j];
    }
    return lines;
}

}  // namespace fx_core
