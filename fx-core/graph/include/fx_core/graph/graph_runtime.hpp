#pragma once
// The runnable form of a compiled graph: built once (the only place that
// allocates), then one stereo frame per call through every node in execution
// order, with reset, parameter changes and two read-outs.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "fx_core/delay.hpp"
#include "fx_core/filters.hpp"
#include "fx_core/reverb.hpp"
#include "fx_core/graph/graph.hpp"
#include "fx_core/graph/graph_bus.hpp"
#include "fx_core/graph/graph_compile.hpp"
#include "fx_core/graph/graph_latency.hpp"
#include "fx_core/graph/graph_nodes.hpp"
#include "fx_core/graph/graph_slots.hpp"
#include "fx_core/graph/graph_stereo_image.hpp"
#include "fx_core/graph/graph_studio.hpp"

namespace fx_core {

enum class RuntimeNodeKind : std::uint8_t {
    Input = 0,
    Balance = 1,
    Gain = 2,
    EqBand = 3,
    Echo = 4,
    Reverb = 5,
    StereoImage = 6,
    BusDynamics = 7,
    Compressor = 8,
    Drive = 9,
    Modulation = 10,
    Phaser = 11,
    Studio = 12,
};

RuntimeNodeKind runtime_node_kind(NodeKindTag tag) noexcept;

// The echo and reverb keep the values they last applied so unchanged frames
// cost a comparison only.
struct EchoNodeState {
    EchoEngine engine;
    std::array<double, 10> applied{};
};

struct ReverbNodeState {
    DattorroReverb reverb;
    std::array<double, 9> applied{};
};

// Owned state by kind; input, balance and gain have none. Every state sits
// in a heap block of its own (a studio node boxes its variant's state
// itself), released with the runtime.
using RuntimeNodeState =
    std::variant<std::monostate, std::unique_ptr<EqBand>, std::unique_ptr<EchoNodeState>,
                 std::unique_ptr<ReverbNodeState>, std::unique_ptr<StereoImager>, std::unique_ptr<BusDynamicsNode>,
                 std::unique_ptr<CompressorNode>, std::unique_ptr<DriveNode>, std::unique_ptr<ModulationNode>,
                 std::unique_ptr<PhaserNode>, StudioNode>;

struct RuntimeNode {
    RuntimeNodeKind kind = RuntimeNodeKind::Input;
    RuntimeNodeState state;
    std::vector<ParameterSlot> parameters;       // descriptor order
    std::vector<CompensationLine> compensation;  // empty, or one per input
    std::uint32_t identity = 0;
    // Set by the parameter pass once no slot moved and the node's update has
    // nothing left to do with the same values; the pass is then skipped.
    // set_parameter and reset_graph clear it: whoever writes a slot directly
    // must clear it too.
    bool parameters_at_rest = false;
};

struct RuntimeFrame {
    float left = 0.0f;
    float right = 0.0f;

    friend constexpr bool operator==(const RuntimeFrame&, const RuntimeFrame&) = default;
};

struct GraphRuntime {
    std::vector<std::uint64_t> order;
    std::vector<std::vector<ResolvedInput>> inputs;  // per node index
    std::uint64_t output = 0;
    std::vector<RuntimeNode> nodes;  // node index order
    std::vector<RuntimeFrame> frames;
    std::uint64_t latency_frames = 0;
    double tempo_bpm = 120.0;
};

// Compiles and builds; any compilation error comes back unchanged, and memory
// that cannot be had during the build comes back as a Resource error.
std::expected<GraphRuntime, GraphError> compile_runtime(const GraphDescription& description, float sample_rate);
std::expected<GraphRuntime, GraphError> build_runtime(GraphPlan&& plan);

// The frame pass's guard on every signal it hands on: non-finite → 0, then
// limited to ±1e6, narrowed once. A guarded value passes a second time unchanged.
inline float guard_graph_signal(double x) noexcept {
    if (!std::isfinite(x)) return 0.0f;
    return static_cast<float>(std::clamp(x, -1e6, 1e6));
}

// One stereo frame through the graph.
std::pair<float, float> process_graph_block(GraphRuntime& runtime, float left, float right) noexcept;

void reset_graph(GraphRuntime& runtime, bool restore_initial) noexcept;

// False for a non-finite value, an unknown identity or an id the node lacks.
bool set_parameter(GraphRuntime& runtime, std::uint32_t identity, std::uint8_t parameter_id, double value) noexcept;

// Per-channel gain reduction (dB) of the expander studio node with this
// identity; none when the first node of that identity is anything else.
std::optional<std::pair<double, double>> expander_readout(const GraphRuntime& runtime, std::uint32_t identity) noexcept;

// Current cut (dB, as a positive amount; 0 for a boosting range) of the
// dynamic-EQ studio node with this identity.
std::optional<float> dynamic_eq_readout(const GraphRuntime& runtime, std::uint32_t identity) noexcept;

}  // namespace fx_core
