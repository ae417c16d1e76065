/*
 * Compiles a graph description for one sample rate into a plan that states what the runtime graph
 * will need: bound parameters, delay lines for latency compensation, each node's state layout, and
 * a checked total of bytes and allocations. compile_graph validates first, then analyses latency,
 * sizes the histories and walks the nodes, adding to one running total; a failure at any step
 * returns an error and no plan. Plans can be compared, with floating-point fields matched by their
 * bits. The sizes must mirror what the runtime really allocates, so a change to a state type's
 * allocations belongs here too.
 */
#include "fx_core/graph/graph_compile.hpp"

#include <cassert>
#include <cmath>
#include <type_traits>
#include <utility>

#include "fx_core/numeric.hpp"
#include "fx_core/graph/graph_runtime.hpp"
#include "fx_core/graph/graph_slots.hpp"

namespace fx_core {

namespace {

using Layout = HistoryLayoutError;

// Delays are later multiplied by 8 bytes per frame. With sums and single delays below 2^60, the
// product stays below 2^63 and cannot wrap.
constexpr std::uint64_t COMPENSATION_SUM_LIMIT = (std::uint64_t{1} << 60) - 1;
constexpr std::uint64_t COMPENSATION_DELAY_LIMIT = std::uint64_t{1} << 60;
constexpr std::uint64_t COMPENSATION_LINE_LIMIT = (std::uint64_t{1} << 58) - 1;

bool descriptor_equal(const ParameterDescriptor& a, const ParameterDescriptor& b) {
    return a.name == b.name && a.unit == b.unit && bits_equal(a.min, b.min) && bits_equal(a.max, b.max) &&
           bits_equal(a.default_value, b.default_value) && bits_equal(a.smoothing_ms, b.smoothing_ms) &&
           a.id == b.id && a.discrete == b.discrete;
}

template <std::size_t N>
bool layout_equal(const HistoryLayout<N>& a, const HistoryLayout<N>& b) {
    return a.lines == b.lines && a.size == b.size;
}

bool room_equal(const RoomLayouts& a, const RoomLayouts& b) {
    return layout_equal(a.predelay, b.predelay) && layout_equal(a.early, b.early) &&
           layout_equal(a.diffuser, b.diffuser) && layout_equal(a.tank, b.tank) &&
           bits_equal(a.sample_rate, b.sample_rate);
}

bool studio_equal(const StudioStorage& a, const StudioStorage& b) {
    // Comparing the plan index here is what lets the visit below call std::get on b with a's type
    // without throwing.
    if (a.kind != b.kind || a.mode != b.mode || !bits_equal(a.sample_rate, b.sample_rate) || a.error != b.error ||
        a.plan.index() != b.plan.index()) {
        return false;
    }
    return std::visit(
        [&](const auto& pa) {
            using P = std::decay_t<decltype(pa)>;
            const P& pb = std::get<P>(b.plan);
            if constexpr (std::is_same_v<P, std::monostate>) {
                return true;
            } else if constexpr (std::is_same_v<P, std::unique_ptr<RoomLayouts>>) {
                // Compares the layouts, not the pointers, so two separately compiled plans can be
                // equal. Two null pointers match; one null does not.
                if (!pa || !pb) return !pa && !pb;
                return room_equal(*pa, *pb);
            } else if constexpr (std::is_same_v<P, ResonanceAnalysisPlan>) {
                return bits_equal(pa.analysis_rate, pb.analysis_rate) && pa.decimation == pb.decimation &&
                       pa.fft_size == pb.fft_size && bits_equal(pa.sample_rate, pb.sample_rate);
            } else {
                // Catches each remaining plan type, so a new one must have a layout and a
                // sample_rate or get a branch of its own.
                return layout_equal(pa.layout, pb.layout) && bits_equal(pa.sample_rate, pb.sample_rate);
            }
        },
        a.plan);
}

bool reverb_equal(const DattorroLayout& a, const DattorroLayout& b) {
    bool increments = true;
    for (std::size_t i = 0; i < a.oscillator_increments.size(); ++i) {
        increments = increments && bits_equal(a.oscillator_increments[i], b.oscillator_increments[i]);
    }
    return increments && a.predelay == b.predelay && a.input_allpasses == b.input_allpasses &&
           a.tank_allpasses == b.tank_allpasses && a.tank_allpass_bases == b.tank_allpass_bases &&
           a.tank_lines == b.tank_lines && a.output_allpasses == b.output_allpasses && a.excursion == b.excursion &&
           bits_equal(a.sample_rate, b.sample_rate) && a.size == b.size;
}

// Turns a failed storage sum into a GraphError, so compile_graph can pass it straight on.
std::expected<StorageSize, GraphError> add_size(StorageSize total, StorageSize more) {
    auto sum = storage_add(total, more);
    if (!sum) return std::unexpected(GraphError::from_storage(sum.error()));
    return *sum;
}

// Both ends are accepted, 8000 and 384000 Hz.
bool rate_in_range(float rate) { return std::isfinite(rate) && rate >= 8000.0f && rate <= 384000.0f; }

// Gives a node's state size in bytes and allocations, together with the layout behind that size.
// For most kinds the first allocation is the state record itself, and the rest are the buffers it
// owns.
std::expected<NodeStatePlan, Layout> plan_state(const NodeKind& kind, float sample_rate) {
    NodeStatePlan out;
    out.kind = node_state_kind(kind.tag);
    const std::uint64_t record = node_state_record_bytes(out.kind);
    switch (out.kind) {
        // A node without state keeps the default size and an empty storage plan.
        case NodeStateKind::None: return out;
        case NodeStateKind::EqBand:
        case NodeStateKind::StereoImage:
        case NodeStateKind::BusDynamics:
        case NodeStateKind::Compressor:
        case NodeStateKind::Drive: out.size = {record, 1}; return out;
        case NodeStateKind::Echo: {
            // Depends on the node's own capacity as well as the rate, so two echoes in one graph
            // can differ in size.
            auto layout = echo_layout(kind.capacity_ms, sample_rate);
            if (!layout) return std::unexpected(layout.error());
            // The record plus two rings.
            out.size = {record + layout->total_bytes, 3};
            out.storage = *layout;
            return out;
        }
        case NodeStateKind::Reverb: {
            auto layout = reverb_layout(sample_rate);
            if (!layout) return std::unexpected(layout.error());
            const StorageSize inner = layout->size;
            // The layout's size already counts its own buffers; only the record and its single
            // allocation are added.
            auto total = storage_add(StorageSize{record, 1}, inner);
            if (!total) return std::unexpected(total.error());
            out.size = *total;
            out.storage = ReverbStoragePlan{std::make_unique<DattorroLayout>(*layout), inner};
            return out;
        }
        case NodeStateKind::Modulation: {
            if (!rate_in_range(sample_rate)) return std::unexpected(Layout::InvalidShape);
            // 60 ms of frames, rounded up, plus 8 extra. At 48000 Hz that is 2880 + 8 = 2888
            // frames.
            const double frames_f = std::ceil(static_cast<double>(sample_rate) * 60.0 / 1000.0);
            const std::uint64_t frames = saturating_cast<std::uint64_t>(frames_f) + 8;
            if (frames >= HISTORY_FRAME_LIMIT) return std::unexpected(Layout::CapacityOverflow);
            // The record plus two buffers of 4 bytes per frame: at 2888 frames each takes 11552
            // bytes, together 23104.
            out.size = {record + 8 * frames, 3};
            out.storage = ModulationStoragePlan{frames, 4 * frames, sample_rate};
            return out;
        }
        case NodeStateKind::Phaser: {
            // The stage count is tested here too, so the size below holds for a kind that did not
            // come through validate_graph.
            if (!rate_in_range(sample_rate) || kind.stages < 2 || kind.stages > 12) {
                return std::unexpected(Layout::InvalidShape);
            }
            // The record plus eight buffers of 4 bytes per stage: 6 stages give 8 * 24 = 192 bytes
            // on top of the record.
            out.size = {record + std::uint64_t{32} * kind.stages, 9};
            out.storage = PhaserStoragePlan{kind.stages, std::uint64_t{4} * kind.stages, sample_rate};
            return out;
        }
        default: {
            // The studio effects land here. Their record size is 0 in node_state_record_bytes, so
            // studio_state_size must supply the whole amount, and it has to read the storage
            // before that is moved into the plan.
            StudioStorage studio = prepare_node_storage(kind, sample_rate);
            auto size = studio_state_size(studio);
            if (!size) return std::unexpected(size.error());
            out.size = *size;
            out.storage = std::move(studio);
            return out;
        }
    }
}

}  // namespace

bool operator==(const PlannedParameter& a, const PlannedParameter& b) {
    return bits_equal(a.target, b.target) && bits_equal(a.smoothing_ms, b.smoothing_ms) &&
           descriptor_equal(a.descriptor, b.descriptor);
}

bool operator==(const NodeStatePlan& a, const NodeStatePlan& b) {
    // The index test guards the std::get in the visit, as in studio_equal.
    if (a.kind != b.kind || a.size != b.size || a.storage.index() != b.storage.index()) return false;
    return std::visit(
        [&](const auto& sa) {
            using P = std::decay_t<decltype(sa)>;
            const P& sb = std::get<P>(b.storage);
            if constexpr (std::is_same_v<P, std::monostate>) {
                return true;
            } else if constexpr (std::is_same_v<P, StudioStorage>) {
                return studio_equal(sa, sb);
            } else if constexpr (std::is_same_v<P, ReverbStoragePlan>) {
                if (sa.size != sb.size) return false;
                // The layout sits behind a pointer, so its contents are compared; two missing
                // layouts count as equal.
                if (!sa.layout || !sb.layout) return !sa.layout && !sb.layout;
                return reverb_equal(*sa.layout, *sb.layout);
            } else {
                return sa == sb;
            }
        },
        a.storage);
}

bool operator==(const NodePlan& a, const NodePlan& b) {
    return a.parameters == b.parameters && a.compensation == b.compensation && a.state == b.state &&
           a.parameter_count == b.parameter_count && a.parameter_bytes == b.parameter_bytes;
}

bool operator==(const GraphPlan& a, const GraphPlan& b) {
    return a.graph == b.graph && a.nodes == b.nodes && a.inputs == b.inputs && a.description == b.description &&
           a.structure == b.structure && a.history_bytes == b.history_bytes && a.latency == b.latency &&
           a.storage == b.storage && bits_equal(a.sample_rate, b.sample_rate);
}

std::uint64_t node_state_record_bytes(NodeStateKind kind) noexcept {
    // Uses sizeof on the runtime types, so a field added to one of them changes the planned totals
    // without an edit here. Kinds not listed, stateless and studio ones, give 0.
    switch (kind) {
        case NodeStateKind::EqBand: return sizeof(EqBand);
        case NodeStateKind::Echo: return sizeof(EchoNodeState);
        case NodeStateKind::Reverb: return sizeof(ReverbNodeState);
        case NodeStateKind::StereoImage: return sizeof(StereoImager);
        case NodeStateKind::BusDynamics: return sizeof(BusDynamicsNode);
        case NodeStateKind::Compressor: return sizeof(CompressorNode);
        case NodeStateKind::Drive: return sizeof(DriveNode);
        case NodeStateKind::Modulation: return sizeof(ModulationNode);
        case NodeStateKind::Phaser: return sizeof(PhaserNode);
        default: return 0;
    }
}

std::expected<std::uint64_t, HistoryLayoutError> compensation_bytes(const LatencyPlan& plan) {
    std::uint64_t sum = 0;
    for (const auto& list : plan.compensation) {
        for (const std::uint64_t delay : list) {
            // The overflow test must come first: a wrapped sum could fall back under the limit and
            // pass the second test.
            if (__builtin_add_overflow(sum, delay, &sum) || sum > COMPENSATION_SUM_LIMIT) {
                return std::unexpected(HistoryLayoutError::CapacityOverflow);
            }
        }
    }
    // Eight bytes per frame: delays of 100 and 28 frames make 128 * 8 = 1024 bytes.
    return sum * 8;
}

std::expected<std::vector<CompensationLinePlan>, HistoryLayoutError> compensation_lines(const LatencyPlan& plan,
                                                                                        std::size_t node_index) {
    std::vector<CompensationLinePlan> lines;
    // A node past the end of the list has no lines, which is not an error.
    if (node_index >= plan.compensation.size()) return lines;
    const auto& list = plan.compensation[node_index];
    if (list.size() > COMPENSATION_LINE_LIMIT) return std::unexpected(HistoryLayoutError::CapacityOverflow);
    lines.reserve(list.size());
    for (const std::uint64_t delay : list) {
        // Keeps the product on the next line from overflowing.
        if (delay >= COMPENSATION_DELAY_LIMIT) return std::unexpected(HistoryLayoutError::CapacityOverflow);
        lines.push_back({delay, 8 * delay});
    }
    return lines;
}

// Gives one entry per descriptor, in descriptor order, whether or not the node sets that
// parameter. Ids without a descriptor would be passed over silently here, so validate_graph has to
// run first.
std::expected<std::vector<PlannedParameter>, GraphError> plan_parameters(const NodeDescription& node,
                                                                        std::span<const ParameterDescriptor> descriptors,
                                                                        float sample_rate) {
    const bool echo = node.kind.tag == NodeKindTag::Echo;
    std::vector<PlannedParameter> out;
    out.reserve(descriptors.size());
    for (const ParameterDescriptor& d : descriptors) {
        const auto given = node.parameters.find(d.id);
        // The raw value, given or default, goes through bind_parameter, so defaults are bound to
        // the sample rate like any other value.
        const double value = given != node.parameters.end() ? given->second : d.default_value;
        auto bound = bind_parameter(d, value, sample_rate);
        if (!bound) return std::unexpected(std::move(bound.error()));
        auto descriptor = bind_descriptor(d, sample_rate);
        if (!descriptor) return std::unexpected(std::move(descriptor.error()));
        // The echo engine glides its own feedback and mix.
        const bool engine_smoothed = echo && (d.id == 6 || d.id == 7);
        // Only the planned smoothing time becomes 0 for these two echo rows; the descriptor stored
        // beside it is still the bound form of d.
        out.push_back({bound->target, engine_smoothed ? 0.0 : d.smoothing_ms, *descriptor});
    }
    return out;
}

std::vector<double> parameter_values(std::span<const ParameterSlot> slots) {
    std::vector<double> out;
    out.reserve(slots.size());
    // Reads what each slot holds now, keeping slot order, since callers address the values by
    // index.
    for (const ParameterSlot& slot : slots) out.push_back(slot.current);
    return out;
}

std::expected<GraphPlan, GraphError> compile_graph(const GraphDescription& description, float sample_rate) {
    auto validated = validate_graph(description);
    if (!validated) return std::unexpected(std::move(validated.error()));
    // Needs the validated graph, so it cannot run before the checks above.
    const LatencyPlan latency = analyse_latency(description, *validated);
    auto line_bytes = compensation_bytes(latency);
    if (!line_bytes) return std::unexpected(GraphError::from_storage(line_bytes.error()));
    // Takes the compensation bytes as an input, which is why they are summed before any node is
    // planned.
    auto history = build_graph_histories(description.nodes, sample_rate, *line_bytes);
    if (!history) return std::unexpected(std::move(history.error()));

    const auto& nodes = description.nodes;
    const std::uint64_t n = nodes.size();

    GraphPlan plan;
    plan.inputs.reserve(nodes.size());
    std::uint64_t connections = 0;
    std::uint64_t nodes_with_inputs = 0;
    for (const NodeDescription& node : nodes) {
        const std::uint64_t count = node.inputs.size();
        // Sixteen bytes per resolved connection: three inputs give a count of 3 and 48 bytes.
        plan.inputs.push_back({count, 16 * count});
        connections += count;
        // An empty input list allocates nothing, so only nodes with inputs add an allocation to
        // the sum below.
        if (count > 0) ++nodes_with_inputs;
    }

    // Four arrays with one element per node, each a single allocation. Validation has refused
    // empty graphs, so n is at least 1 and none of these allocations is for zero bytes.
    plan.structure = {n, n * sizeof(RuntimeNode), n * sizeof(RuntimeFrame), n * sizeof(std::uint64_t),
                      n * sizeof(std::vector<ResolvedInput>)};
    auto storage = storage_sum({{plan.structure.node_record_bytes, 1},
                                {plan.structure.output_frame_bytes, 1},
                                {plan.structure.order_bytes, 1},
                                {plan.structure.input_list_bytes, 1},
                                {16 * connections, nodes_with_inputs}});
    if (!storage) return std::unexpected(GraphError::from_storage(storage.error()));
    // From here on each node adds its parameters, compensation lines and state to this total, and
    // each addition is checked.
    StorageSize total = *storage;

    plan.nodes.reserve(nodes.size());
    plan.description.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const NodeDescription& node = nodes[i];
        NodePlan node_plan;

        const std::vector<ParameterDescriptor> descriptors = descriptors_for_kind(node.kind);
        auto parameters = plan_parameters(node, descriptors, sample_rate);
        if (!parameters) return std::unexpected(std::move(parameters.error()));
        node_plan.parameters = std::move(*parameters);
        node_plan.parameter_count = node_plan.parameters.size();
        node_plan.parameter_bytes = node_plan.parameter_count * sizeof(ParameterSlot);
        // All slots of a node share one array, so this is one allocation, or none for a node
        // without parameters.
        auto with_parameters =
            add_size(total, {node_plan.parameter_bytes, node_plan.parameter_count > 0 ? 1u : 0u});
        if (!with_parameters) return std::unexpected(std::move(with_parameters.error()));
        total = *with_parameters;

        auto lines = compensation_lines(latency, i);
        if (!lines) return std::unexpected(GraphError::from_storage(lines.error()));
        CompensationPlan& compensation = node_plan.compensation;
        compensation.lines = std::move(*lines);
        compensation.line_count = compensation.lines.size();
        // The line records share one array; the rings are added one by one in the loop below.
        compensation.record_bytes = compensation.line_count * sizeof(CompensationLine);
        // Zero-length lines hold no ring.
        StorageSize line_size{compensation.record_bytes, compensation.line_count > 0 ? 1u : 0u};
        // Lines of 0 and 100 frames give two records in one allocation plus one ring of 800 bytes,
        // so two allocations in all.
        for (const CompensationLinePlan& line : compensation.lines) {
            auto next = storage_add(line_size, {line.bytes, line.frames > 0 ? 1u : 0u});
            if (!next) return std::unexpected(GraphError::from_storage(next.error()));
            line_size = *next;
        }
        auto with_lines = add_size(total, line_size);
        if (!with_lines) return std::unexpected(std::move(with_lines.error()));
        total = *with_lines;

        auto state = plan_state(node.kind, sample_rate);
        if (!state) return std::unexpected(GraphError::from_storage(state.error()));
        node_plan.state = std::move(*state);
        // Reads the size from node_plan because the state was moved there on the line before.
        auto with_state = add_size(total, node_plan.state.size);
        if (!with_state) return std::unexpected(std::move(with_state.error()));
        total = *with_state;

        // plan.nodes, plan.inputs and plan.description follow the order of the description, not
        // the run order held in plan.graph, so one index serves all three.
        plan.nodes.push_back(std::move(node_plan));
        plan.description.push_back({node.kind, node.identity});
    }

    // Moved last, once nothing below needs the validated graph any more.
    plan.graph = std::move(*validated);
    plan.history_bytes = *history;
    plan.latency = latency.total;
    plan.storage = total;
    plan.sample_rate = sample_rate;
    return plan;
}

}  // namespace fx_core
