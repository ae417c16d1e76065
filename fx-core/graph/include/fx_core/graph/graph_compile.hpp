#pragma once
// Compilation of a graph description at one sample rate: validation, latency
// and its compensation lines, the history budget, parameters bound to the
// rate, and every node's storage plan, added up before anything allocates.
// The plan owns copies of what the runtime build reads from the description,
// so the caller's description may change or go away once this returns.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "fx_core/delay.hpp"
#include "fx_core/parameters.hpp"
#include "fx_core/reverb.hpp"
#include "fx_core/storage.hpp"
#include "fx_core/graph/graph.hpp"
#include "fx_core/graph/graph_latency.hpp"
#include "fx_core/graph/graph_parameters.hpp"
#include "fx_core/graph/graph_storage.hpp"

namespace fx_core {

struct ParameterSlot;

struct PlannedParameter {
    double target = 0.0;        // clamped to the bound range, whole when discrete
    double smoothing_ms = 0.0;  // 0 for the echo's feedback and dry/wet, which the engine glides itself
    ParameterDescriptor descriptor{};  // bound to the sample rate

    friend bool operator==(const PlannedParameter& a, const PlannedParameter& b);
};

struct CompensationLinePlan {
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;  // 8 × frames: one stereo f32 frame per step

    friend constexpr bool operator==(const CompensationLinePlan&, const CompensationLinePlan&) = default;
};

struct CompensationPlan {
    std::vector<CompensationLinePlan> lines;  // one per input, or empty
    std::uint64_t line_count = 0;
    std::uint64_t record_bytes = 0;  // the line records themselves

    friend bool operator==(const CompensationPlan&, const CompensationPlan&) = default;
};

struct ModulationStoragePlan {
    std::uint64_t frames_per_line = 0;  // ceil(rate·60/1000) + 8, in f64
    std::uint64_t bytes_per_line = 0;
    float sample_rate = 48000.0f;

    friend constexpr bool operator==(const ModulationStoragePlan&, const ModulationStoragePlan&) = default;
};

struct PhaserStoragePlan {
    std::uint32_t stages = 0;
    std::uint64_t bytes = 0;  // 4 × stages
    float sample_rate = 48000.0f;

    friend constexpr bool operator==(const PhaserStoragePlan&, const PhaserStoragePlan&) = default;
};

// The plate's layout is large, so it stays boxed until the build moves it
// into the reverb.
struct ReverbStoragePlan {
    std::unique_ptr<DattorroLayout> layout;
    StorageSize size;
};

struct NodeStatePlan {
    using Storage = std::variant<std::monostate, StudioStorage, EchoLayout, ReverbStoragePlan, ModulationStoragePlan,
                                 PhaserStoragePlan>;

    NodeStateKind kind = NodeStateKind::None;
    Storage storage;
    StorageSize size;  // state record plus its buffers
};

struct NodePlan {
    std::vector<PlannedParameter> parameters;  // descriptor order
    CompensationPlan compensation;
    NodeStatePlan state;
    std::uint64_t parameter_count = 0;
    std::uint64_t parameter_bytes = 0;
};

// What the runtime build needs of each node of the description.
struct PlannedNode {
    NodeKind kind;
    std::uint32_t identity = 0;

    friend constexpr bool operator==(const PlannedNode&, const PlannedNode&) = default;
};

struct NodeInputPlan {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;  // 16 per input: source index and gain

    friend constexpr bool operator==(const NodeInputPlan&, const NodeInputPlan&) = default;
};

struct StructuralArrays {
    std::uint64_t node_count = 0;
    std::uint64_t node_record_bytes = 0;
    std::uint64_t output_frame_bytes = 0;
    std::uint64_t order_bytes = 0;
    std::uint64_t input_list_bytes = 0;

    friend constexpr bool operator==(const StructuralArrays&, const StructuralArrays&) = default;
};

struct GraphPlan {
    ValidatedGraph graph;
    std::vector<NodePlan> nodes;
    std::vector<NodeInputPlan> inputs;
    std::vector<PlannedNode> description;  // node kinds, payloads and identities, in node-index order
    StructuralArrays structure;
    std::uint64_t history_bytes = 0;  // compensation lines included
    std::uint64_t latency = 0;        // frames
    StorageSize storage;
    float sample_rate = 48000.0f;
};

// Equal numbers throughout, storage plans compared by their layouts.
bool operator==(const NodeStatePlan& a, const NodeStatePlan& b);
bool operator==(const NodePlan& a, const NodePlan& b);
bool operator==(const GraphPlan& a, const GraphPlan& b);

std::expected<GraphPlan, GraphError> compile_graph(const GraphDescription& description, float sample_rate);

// 8 bytes per frame of every compensation delay.
std::expected<std::uint64_t, HistoryLayoutError> compensation_bytes(const LatencyPlan& plan);

std::expected<std::vector<CompensationLinePlan>, HistoryLayoutError> compensation_lines(const LatencyPlan& plan,
                                                                                        std::size_t node_index);

std::expected<std::vector<PlannedParameter>, GraphError> plan_parameters(const NodeDescription& node,
                                                                        std::span<const ParameterDescriptor> descriptors,
                                                                        float sample_rate);

// Current values of a node's slots, descriptor order.
std::vector<double> parameter_values(std::span<const ParameterSlot> slots);

// Bytes of the record a non-studio node state keeps on the heap; 0 for the
// kinds without state and for studio kinds, which size themselves.
std::uint64_t node_state_record_bytes(NodeStateKind kind) noexcept;

}  // namespace fx_core
