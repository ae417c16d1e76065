/*
 * Turns a compiled graph plan into a running audio graph and processes it one stereo frame at a
 * time. build_runtime copies the order and wiring, then creates parameter slots, processor state
 * and delay lines for each node. process_graph_block visits the nodes in that order: it mixes the
 * delayed outputs of a node's sources, applies the node's parameters, runs its processor and
 * stores the result in the shared frames table for later nodes. Between frames, set_parameter
 * moves targets, reset_graph settles parameters and clears audio memory, and the readout functions
 * report gain activity.
 */
#include "fx_core/numeric.hpp"
#include "fx_core/graph/graph_runtime.hpp"
#include "numeric_core/audio_check.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace fx_core {

RuntimeNodeKind runtime_node_kind(NodeKindTag tag) noexcept {
    switch (tag) {
        case NodeKindTag::Input: return RuntimeNodeKind::Input;
        case NodeKindTag::Balance: return RuntimeNodeKind::Balance;
        case NodeKindTag::Gain: return RuntimeNodeKind::Gain;
        case NodeKindTag::EqBand: return RuntimeNodeKind::EqBand;
        case NodeKindTag::Echo: return RuntimeNodeKind::Echo;
        case NodeKindTag::Reverb: return RuntimeNodeKind::Reverb;
        case NodeKindTag::StereoImage: return RuntimeNodeKind::StereoImage;
        case NodeKindTag::BusDynamics: return RuntimeNodeKind::BusDynamics;
        case NodeKindTag::Compressor: return RuntimeNodeKind::Compressor;
        case NodeKindTag::Drive: return RuntimeNodeKind::Drive;
        case NodeKindTag::Modulation: return RuntimeNodeKind::Modulation;
        case NodeKindTag::Phaser: return RuntimeNodeKind::Phaser;
        // A tag without its own case runs as a studio node. Its plan must then carry
        // StudioStorage, or build_state returns an error.
        default: return RuntimeNodeKind::Studio;
    }
}

namespace {

// The graph's input, a node's mixed input and its output all pass through here, so the narrowing
// from double to float happens in one place.
inline float guard(double x) noexcept { return guard_graph_signal(x); }

bool state_matches(NodeKindTag tag, NodeStateKind state) noexcept { return node_state_kind(tag) == state; }

// A plan that does not fit its node is a compilation bug; the studio
// prepare step reports it as an error, which the build passes on.
std::optional<GraphError> build_state(RuntimeNode& node, const PlannedNode& described, NodePlan& plan, float rate,
                                      std::span<const double> values) {
    // An index past the end reads as 0.0, so a short value list cannot cause a read out of bounds.
    const auto value = [&](std::size_t i) { return i < values.size() ? values[i] : 0.0; };
    switch (node.kind) {
        case RuntimeNodeKind::Input:
        case RuntimeNodeKind::Balance:
        case RuntimeNodeKind::Gain: break;
        case RuntimeNodeKind::EqBand: {
            const FilterShape shape = described.kind.shape;
            // Low-pass and high-pass bands carry two parameters where other shapes carry three.
            // Their second value therefore goes into the third field of the spec, and the second
            // field is set to 0.0.
            const bool pass = shape == FilterShape::LowPass || shape == FilterShape::HighPass;
            const EqBandSpec spec = pass ? EqBandSpec{value(0), 0.0, value(1), shape}
                                         : EqBandSpec{value(0), value(1), value(2), shape};
            node.state = std::make_unique<EqBand>(rate, spec);
            break;
        }
        case RuntimeNodeKind::Echo: {
            const auto* layout = std::get_if<EchoLayout>(&plan.state.storage);
            BV_SETUP_CHECK(layout != nullptr, "the borrowed document retains its validated processor layout");
            // Used only if the plan holds no echo layout. Should this layout also fail to compute,
            // the literal one takes its place.
            const EchoLayout fallback = echo_layout(1.0f, rate).value_or(EchoLayout{16, 64, 128, 2, rate});
            // The sixth value is a switch stored as a number; 0.5 and above means on. reset_graph
            // applies the same threshold to the slot targets.
            const EchoSettings settings{value(0), value(1), value(2), value(3), value(4), value(5) >= 0.5};
            auto state = std::make_unique<EchoNodeState>(
                EchoNodeState{EchoEngine::from_layout(layout ? *layout : fallback, settings), {}});
            state->engine.set_offset(value(6));
            state->engine.wet.set(value(7), value(8), value(9));
            // Records the values just given to the engine, so that the record and the engine agree
            // from the start.
            for (std::size_t i = 0; i < state->applied.size(); ++i) state->applied[i] = value(i);
            node.state = std::move(state);
            break;
        }
        case RuntimeNodeKind::Reverb: {
            auto* boxed = std::get_if<ReverbStoragePlan>(&plan.state.storage);
            BV_SETUP_CHECK(boxed != nullptr && boxed->layout, "the borrowed document retains its validated processor layout");
            // Builds from the planned layout when there is one, and otherwise creates a reverb
            // from the sample rate alone.
            DattorroReverb reverb = (boxed != nullptr && boxed->layout) ? DattorroReverb::build(*boxed->layout)
                                                                        : DattorroReverb::create(rate);
            // The layout's own allocation goes once the reverb holds its lines.
            if (boxed != nullptr) boxed->layout.reset();
            auto state = std::make_unique<ReverbNodeState>(ReverbNodeState{std::move(reverb), {}});
            // The positions are fixed: values 0 to 3 are levels, 4 and 5 diffusion, and 6 to 8 the
            // wet path. Changing the order of the reverb's parameters would send values to the
            // wrong setter.
            state->reverb.set_levels(static_cast<float>(value(0)), static_cast<float>(value(1)),
                                     static_cast<float>(value(2)), static_cast<float>(value(3)));
            state->reverb.set_diffusion(static_cast<float>(value(4)), static_cast<float>(value(5)));
            state->reverb.wet.set(value(6), value(7), value(8));
            for (std::size_t i = 0; i < state->applied.size(); ++i) state->applied[i] = value(i);
            node.state = std::move(state);
            break;
        }
        case RuntimeNodeKind::StereoImage:
            node.state = std::make_unique<StereoImager>(StereoImager::create(rate, values));
            break;
        case RuntimeNodeKind::BusDynamics:
            node.state = std::make_unique<BusDynamicsNode>(build_bus_dynamics_node(rate, values));
            break;
        case RuntimeNodeKind::Compressor:
            node.state = std::make_unique<CompressorNode>(build_compressor_node(rate, values));
            break;
        case RuntimeNodeKind::Drive:
            node.state = std::make_unique<DriveNode>(build_drive_node(described.kind.curve_mode, values));
            break;
        case RuntimeNodeKind::Modulation: {
            const auto* planned = std::get_if<ModulationStoragePlan>(&plan.state.storage);
            BV_SETUP_CHECK(planned != nullptr, "the borrowed document retains its validated processor layout");
            ModulationNodeStorage storage;
            // Without a planned length, the history covers 60 ms plus 8 frames, which is 2888
            // frames at 48000 Hz. Rounding up keeps a fractional frame from shortening it.
            storage.history_length =
                planned != nullptr ? static_cast<std::size_t>(planned->frames_per_line)
                                   : static_cast<std::size_t>(std::ceil(static_cast<double>(rate) * 60.0 / 1000.0)) + 8;
            storage.sample_rate = rate;
            node.state = std::make_unique<ModulationNode>(build_modulation_node(storage, values));
            break;
        }
        case RuntimeNodeKind::Phaser: {
            PhaserNodeStorage storage;
            // The stage count comes from the node's description, not from its parameters, so
            // set_parameter cannot change it.
            storage.stages = described.kind.stages;
            storage.sample_rate = rate;
            node.state = std::make_unique<PhaserNode>(build_phaser_node(storage, values));
            break;
        }
        case RuntimeNodeKind::Studio: {
            auto* studio = std::get_if<StudioStorage>(&plan.state.storage);
            BV_SETUP_CHECK(studio != nullptr, "the borrowed document retains its validated processor layout");
            // Unlike the echo, reverb and modulation cases, a studio node has no fallback to build
            // from, so the whole build fails here.
            if (studio == nullptr) return invalid_error("the borrowed document retains its validated processor layout");
            // The storage is moved out of the plan into the node, so a plan can be built only
            // once.
            auto prepared = prepare_studio_node(std::move(*studio), values);
            if (!prepared) return std::move(prepared.error());
            node.state = std::move(*prepared);
            break;
        }
    }
    return std::nullopt;
}

// Makes one line per planned entry, even where no delay is needed. The index has to match the
// node's inputs, because process_graph_block pairs line j with input j.
std::vector<CompensationLine> build_lines(const CompensationPlan& plan) {
    std::vector<CompensationLine> lines(plan.lines.size());
    for (std::size_t j = 0; j < plan.lines.size(); ++j) {
        const std::uint64_t frames = plan.lines[j].frames;
        if (frames == 0) continue;
        lines[j].ring.assign(static_cast<std::size_t>(frames), CompensationFrame{});
        lines[j].length = frames;
    }
    return lines;
}

// Takes the plan by mutable reference because it consumes the processor storage of the nodes;
// order and wiring are copied. May throw std::bad_alloc, which build_runtime turns into an error.
std::expected<GraphRuntime, GraphError> build_runtime_unchecked(GraphPlan& plan) {
    GraphRuntime runtime;
    runtime.order = plan.graph.order;
    runtime.inputs = plan.graph.inputs;
    runtime.output = plan.graph.output;

    const std::size_t count = plan.description.size();
    BV_SETUP_CHECK(plan.nodes.size() == count, "one validated layout per node");
    runtime.nodes.resize(count);
    // Stops at the shorter of the two lists, so a plan with too few node entries is not read past
    // its end.
    for (std::size_t i = 0; i < count && i < plan.nodes.size(); ++i) {
        const PlannedNode& described = plan.description[i];
        NodePlan& node_plan = plan.nodes[i];
        RuntimeNode& node = runtime.nodes[i];
        BV_SETUP_CHECK(state_matches(described.kind.tag, node_plan.state.kind),
                       "the borrowed document retains its validated processor layout");
        node.kind = runtime_node_kind(described.kind.tag);
        node.identity = described.identity;
        node.parameters.reserve(node_plan.parameters.size());
        for (const PlannedParameter& p : node_plan.parameters) {
            node.parameters.push_back(ParameterSlot::create(p, plan.sample_rate));
        }
        // The starting values are read back from the slots, not from the plan, so each processor
        // begins with what its slots hold.
        const std::vector<double> values = parameter_values(node.parameters);
        if (auto error = build_state(node, described, node_plan, plan.sample_rate, values)) {
            // The runtime is a local object, so nodes built before the failure are released on
            // return.
            return std::unexpected(std::move(*error));
        }
        node.compensation = build_lines(node_plan.compensation);
    }
    // Holds one output frame per node, indexed like the nodes. Allocating it here means
    // process_graph_block does not have to grow it while audio runs.
    runtime.frames.assign(count, RuntimeFrame{});
    runtime.latency_frames = plan.latency;
    // Starting tempo, which process_node hands to studio nodes with every frame.
    runtime.tempo_bpm = 120.0;
    return runtime;
}

RuntimeFrame pair_frame(std::pair<float, float> p) noexcept { return {p.first, p.second}; }

RuntimeFrame process_node(const GraphRuntime& runtime, RuntimeNode& node, float l, float r) noexcept {
    switch (node.kind) {
        case RuntimeNodeKind::Input: return {l, r};
        case RuntimeNodeKind::Balance: {
            const double level = node.parameters[0].current;
            const double b = node.parameters[1].current;
            // Balance only ever attenuates one side. At 0.25 the left channel is scaled by 0.75
            // and the right by 1; at -1 the left keeps its level and the right is silent.
            return {static_cast<float>(static_cast<double>(l) * level * (1.0 - std::max(b, 0.0))),
                    static_cast<float>(static_cast<double>(r) * level * (1.0 + std::min(b, 0.0)))};
        }
        case RuntimeNodeKind::Gain: {
            const double level = node.parameters[0].current;
            return {static_cast<float>(static_cast<double>(l) * level),
                    static_cast<float>(static_cast<double>(r) * level)};
        }
        case RuntimeNodeKind::EqBand:
            // The lookup yields null when the stored state is of another type than the kind calls
            // for. Control then leaves the switch and the node outputs silence, as in the cases
            // below.
            if (auto* band = std::get_if<std::unique_ptr<EqBand>>(&node.state)) {
                const auto [ol, orr] = (*band)->process(l, r);
                return {static_cast<float>(ol), static_cast<float>(orr)};
            }
            break;
        case RuntimeNodeKind::Echo:
            if (auto* echo = std::get_if<std::unique_ptr<EchoNodeState>>(&node.state)) {
                // The engine renders in place, so the inputs are copied into locals that it can
                // overwrite.
                float bl = l;
                float br = r;
                (*echo)->engine.render(std::span<float>(&bl, 1), std::span<float>(&br, 1));
                return {bl, br};
            }
            break;
        case RuntimeNodeKind::Reverb:
            if (auto* reverb = std::get_if<std::unique_ptr<ReverbNodeState>>(&node.state)) {
                const auto [ol, orr] = (*reverb)->reverb.process(l, r);
                return {ol, orr};
            }
            break;
        case RuntimeNodeKind::StereoImage:
            if (auto* image = std::get_if<std::unique_ptr<StereoImager>>(&node.state)) {
                return pair_frame((*image)->process(l, r));
            }
            break;
        case RuntimeNodeKind::BusDynamics:
            if (auto* bus = std::get_if<std::unique_ptr<BusDynamicsNode>>(&node.state)) {
                return pair_frame(process_bus_dynamics_node(**bus, l, r));
            }
            break;
        case RuntimeNodeKind::Compressor:
            if (auto* comp = std::get_if<std::unique_ptr<CompressorNode>>(&node.state)) {
                return pair_frame(process_compressor_node(**comp, l, r));
            }
            break;
        case RuntimeNodeKind::Drive:
            if (auto* drive = std::get_if<std::unique_ptr<DriveNode>>(&node.state)) {
                return pair_frame(process_drive_node(**drive, l, r));
            }
            break;
        case RuntimeNodeKind::Modulation:
            if (auto* mod = std::get_if<std::unique_ptr<ModulationNode>>(&node.state)) {
                return pair_frame(process_modulation_node(**mod, l, r));
            }
            break;
        case RuntimeNodeKind::Phaser:
            if (auto* phaser = std::get_if<std::unique_ptr<PhaserNode>>(&node.state)) {
                return pair_frame(process_phaser_node(**phaser, l, r));
            }
            break;
        case RuntimeNodeKind::Studio:
            if (auto* studio = std::get_if<StudioNode>(&node.state)) {
                return pair_frame(process_studio_node(*studio, l, r, runtime.tempo_bpm));
            }
            break;
    }
    // Reached when a node's state does not match its kind. Zeros keep the rest of the graph
    // running.
    return {0.0f, 0.0f};
}

// A linear search by identity, which is separate from the node's index. The first match wins, and
// an unknown identity gives null.
RuntimeNode* find_node(GraphRuntime& runtime, std::uint32_t identity) noexcept {
    for (RuntimeNode& node : runtime.nodes) {
        if (node.identity == identity) return &node;
    }
    return nullptr;
}

// Clears what a node remembers of past audio, first its delay lines and then its processor. The
// parameter slots are left alone, so reset_graph can settle them beforehand.
void reset_node_state(RuntimeNode& node) noexcept {
    for (CompensationLine& line : node.compensation) line.reset();
    switch (node.kind) {
        case RuntimeNodeKind::EqBand:
            if (auto* band = std::get_if<std::unique_ptr<EqBand>>(&node.state)) (*band)->state.fill(0.0);
            break;
        case RuntimeNodeKind::Echo:
            if (auto* echo = std::get_if<std::unique_ptr<EchoNodeState>>(&node.state)) (*echo)->engine.reset();
            break;
        case RuntimeNodeKind::Reverb:
            if (auto* reverb = std::get_if<std::unique_ptr<ReverbNodeState>>(&node.state)) (*reverb)->reverb.reset();
            break;
        case RuntimeNodeKind::StereoImage:
            if (auto* image = std::get_if<std::unique_ptr<StereoImager>>(&node.state)) (*image)->reset();
            break;
        case RuntimeNodeKind::BusDynamics:
            if (auto* bus = std::get_if<std::unique_ptr<BusDynamicsNode>>(&node.state)) reset_bus_dynamics_node(**bus);
            break;
        case RuntimeNodeKind::Compressor:
            if (auto* comp = std::get_if<std::unique_ptr<CompressorNode>>(&node.state)) reset_compressor_node(**comp);
            break;
        case RuntimeNodeKind::Modulation:
            if (auto* mod = std::get_if<std::unique_ptr<ModulationNode>>(&node.state)) reset_modulation_node(**mod);
            break;
        case RuntimeNodeKind::Phaser:
            if (auto* phaser = std::get_if<std::unique_ptr<PhaserNode>>(&node.state)) reset_phaser_node(**phaser);
            break;
        case RuntimeNodeKind::Studio:
            if (auto* studio = std::get_if<StudioNode>(&node.state)) reset_studio_node(*studio);
            break;
        // For these kinds only the compensation lines above are cleared. Listing them in place of
        // a default lets compilers warn when a new kind is not handled.
        case RuntimeNodeKind::Input:
        case RuntimeNodeKind::Balance:
        case RuntimeNodeKind::Gain:
        case RuntimeNodeKind::Drive: break;
    }
}

const RuntimeNode* find_node(const GraphRuntime& runtime, std::uint32_t identity) noexcept {
    for (const RuntimeNode& node : runtime.nodes) {
        if (node.identity == identity) return &node;
    }
    return nullptr;
}

// Gives read access to the state of one studio node. The result is null if the identity is
// unknown, the node is not a studio node, or it holds another studio kind, so callers need a
// single check.
template <StudioKind K>
const StudioStateOf<K>* studio_state(const GraphRuntime& runtime, std::uint32_t identity) noexcept {
    const RuntimeNode* node = find_node(runtime, identity);
    if (node == nullptr || node->kind != RuntimeNodeKind::Studio) return nullptr;
    const auto* studio = std::get_if<StudioNode>(&node->state);
    return studio != nullptr ? studio->get_if<K>() : nullptr;
}

}  // namespace

std::expected<GraphRuntime, GraphError> build_runtime(GraphPlan&& plan) {
    // Declared outside the try block so that the plan is still alive in the handler, which reads
    // its storage total for the error. What the build did not move out is freed on return.
    GraphPlan owned = std::move(plan);
    try {
        return build_runtime_unchecked(owned);
    } catch (const std::bad_alloc&) {
        // What the plan asked for could not be had; nothing of the partial
        // runtime survives.
        AllocationError error;
        error.kind = AllocationError::Kind::LimitExceeded;
        error.required = owned.storage;
        return std::unexpected(GraphError::from_resource(error));
    }
}

// Compiles and builds in one step. The handler here covers allocation failures while compiling,
// since build_runtime already converts its own. No plan is in scope at that point, so no required
// size is filled in.
std::expected<GraphRuntime, GraphError> compile_runtime(const GraphDescription& description, float sample_rate) {
    try {
        auto plan = compile_graph(description, sample_rate);
        if (!plan) return std::unexpected(std::move(plan.error()));
        return build_runtime(std::move(*plan));
    } catch (const std::bad_alloc&) {
        AllocationError error;
        error.kind = AllocationError::Kind::LimitExceeded;
        return std::unexpected(GraphError::from_resource(error));
    }
}

// Processes a single stereo frame per call. The execution order must place sources before the
// nodes that read them; a node run too early would pick up its source's output from the previous
// call.
std::pair<float, float> process_graph_block(GraphRuntime& runtime, float left, float right) noexcept {
    const float in_l = guard(static_cast<double>(left));
    const float in_r = guard(static_cast<double>(right));
    RuntimeFrame* frames = runtime.frames.data();
    for (const std::uint64_t n : runtime.order) {
        RuntimeNode& node = runtime.nodes[n];
        float l = in_l;
        float r = in_r;
        // Input nodes take the graph's input directly. Any other node starts from zero, so one
        // without inputs is fed silence.
        if (node.kind != RuntimeNodeKind::Input) {
            double sl = 0.0;
            double sr = 0.0;
            const std::vector<ResolvedInput>& inputs = runtime.inputs[n];
            // An empty list means that this node's inputs already arrive in step and can be mixed
            // as they are.
            const bool compensated = !node.compensation.empty();
            for (std::size_t j = 0; j < inputs.size(); ++j) {
                RuntimeFrame taken = frames[inputs[j].source];
                if (compensated && j < node.compensation.size()) {
                    // Each line must be stepped once per frame for its delay to stay constant,
                    // which is why this happens inside the mixing loop and does not depend on the
                    // gain.
                    const CompensationFrame out = node.compensation[j].step({taken.left, taken.right});
                    taken = {out.left, out.right};
                }
                // Sums are kept in double and narrowed once after the loop. Sources of 0.5 at gain
                // 1 and 0.25 at gain 0.5 add up to 0.625.
                sl += static_cast<double>(taken.left) * inputs[j].gain;
                sr += static_cast<double>(taken.right) * inputs[j].gain;
            }
            l = guard(sl);
            r = guard(sr);
        }
        // Has to come before process_node, which reads the slots' current values for balance and
        // gain nodes.
        apply_node_parameters(node);
        const RuntimeFrame out = process_node(runtime, node, l, r);
        frames[n] = {guard(static_cast<double>(out.left)), guard(static_cast<double>(out.right))};
    }
    const RuntimeFrame result = frames[runtime.output];
    return {result.left, result.right};
}

// The order of the passes matters. Parameters are settled and applied first, then modulation
// settings are pushed again, and audio memory is cleared last, so that nothing left by the earlier
// steps remains in the delay lines or processors.
void reset_graph(GraphRuntime& runtime, bool restore_initial) noexcept {
    for (RuntimeNode& node : runtime.nodes) {
        if (restore_initial) {
            restore_slots(node.parameters);
        } else {
            jump_slots(node.parameters);
        }
        apply_node_parameters(node);
        // Six slots are needed because the settings below read targets 0 to 5.
        if (node.kind == RuntimeNodeKind::Echo && node.parameters.size() >= 6) {
            if (auto* echo = std::get_if<std::unique_ptr<EchoNodeState>>(&node.state)) {
                const auto t = [&](std::size_t i) { return node.parameters[i].target; };
                EchoEngine& engine = (*echo)->engine;
                engine.apply(EchoSettings{t(0), t(1), t(2), t(3), t(4), t(5) >= 0.5});
                // Copies the echo's targets into its current values, so it starts at the final
                // settings and does not glide there from the old ones. A non-finite target is
                // skipped and the current value stays.
                if (std::isfinite(engine.feedback_target)) engine.feedback_current = engine.feedback_target;
                if (std::isfinite(engine.mix_target)) engine.mix_current = engine.mix_target;
                engine.current_delay = engine.target_delay;
            }
        }
    }
    for (RuntimeNode& node : runtime.nodes) {
        // The apply step above can leave engines untouched when their values are unchanged, so the
        // stored settings are pushed again regardless. Nodes without a modulation state are passed
        // over.
        if (auto* mod = std::get_if<std::unique_ptr<ModulationNode>>(&node.state)) reapply_modulation_node(**mod);
    }
    for (RuntimeNode& node : runtime.nodes) {
        reset_node_state(node);
        // Slots may have changed, so the node no longer counts as settled; set_parameter does the
        // same.
        node.parameters_at_rest = false;
    }
    // Wipes the outputs of the last frame, which would otherwise stay in the table until each node
    // runs again.
    std::fill(runtime.frames.begin(), runtime.frames.end(), RuntimeFrame{});
}

// Returns false for a non-finite value, an unknown node or a parameter id the node does not have;
// otherwise the result comes from set_slot_target. Only the slot is touched here, and the
// processor follows when process_graph_block next applies the node's parameters.
bool set_parameter(GraphRuntime& runtime, std::uint32_t identity, std::uint8_t parameter_id, double value) noexcept {
    if (!std::isfinite(value)) return false;
    RuntimeNode* node = find_node(runtime, identity);
    if (node == nullptr) return false;
    for (ParameterSlot& slot : node->parameters) {
        if (slot.descriptor.id == parameter_id) {
            node->parameters_at_rest = false;
            return set_slot_target(slot, value);
        }
    }
    return false;
}

// Blends each channel's own reduction with the linked one. With linked 0.4, left 0.8 and a stereo
// link of 0.5, the left result is 0.6. A link of 1 gives both channels the linked value, and 0
// gives each its own. There is no result if the identity is not an expander.
std::optional<std::pair<double, double>> expander_readout(const GraphRuntime& runtime, std::uint32_t identity) noexcept {
    const Expander* expander = studio_state<StudioKind::Expander>(runtime, identity);
    if (expander == nullptr) return std::nullopt;
    const double linked = expander->linked.smoothed_reduction;
    const double unlinked = 1.0 - expander->parameters[expander_param::STEREO_LINK];
    return std::pair{linked + (expander->left.smoothed_reduction - linked) * unlinked,
                     linked + (expander->right.smoothed_reduction - linked) * unlinked};
}

// Reports the larger of the two channel gains, or no result if the identity is not a dynamic EQ.
std::optional<float> dynamic_eq_readout(const GraphRuntime& runtime, std::uint32_t identity) noexcept {
    const DynamicEq* eq = studio_state<StudioKind::DynamicEq>(runtime, identity);
    if (eq == nullptr) return std::nullopt;
    constexpr std::size_t RANGE = 3;
    constexpr std::size_t LISTEN = 12;
    const double range = eq->parameters[RANGE];
    const double listen = eq->parameters[LISTEN];
    // A NaN left gain yields the right one.
    const double g = nan_max(static_cast<double>(eq->dynamic_gain_left), static_cast<double>(eq->dynamic_gain_right));
    // The negated range sets the upper limit, which is never below zero: range -6 caps a gain of 8
    // at 6, and a positive range caps it at 0. The result fades out as listen rises and reaches
    // zero at 1.
    return static_cast<float>((1.0 - listen) * nan_min(g, nan_max(-range, 0.0)));
}

}  // namespace fx_core
