#pragma once
// The in-memory description of an effect graph, its node kinds, the one error
// type of validation, compilation and runtime build, and validation itself,
// which turns a description into an execution order with resolved inputs.
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fx_core/filters.hpp"
#include "fx_core/storage.hpp"

namespace fx_core {

enum class NodeKindTag : std::uint8_t {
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
    StereoDelay = 12,
    Room = 13,
    DeEsser = 14,
    TransientShaper = 15,
    Tremolo = 16,
    AutoPan = 17,
    Flanger = 18,
    Saturation = 19,
    StereoChorus = 20,
    Limiter = 21,
    DynamicEq = 22,
    Multiband = 23,
    Expander = 24,
    RotarySpeaker = 25,
    StereoPhaser = 26,
    AcousticRoom = 27,
    PatternDelay = 28,
    HarmonicDrive = 29,
    Resonance = 30,
    Octave = 31,
    StereoDetune = 32,
    HarmonicTremolo = 33,
    EnvelopeFilter = 34,
};

inline constexpr std::size_t NODE_KIND_COUNT = 35;

// A kind tag with the payload of the five kinds that carry one; the payload
// fields of other kinds are unused.
struct NodeKind {
    NodeKindTag tag = NodeKindTag::Input;
    FilterShape shape = FilterShape::Peaking;  // EqBand
    float capacity_ms = 0.0f;                  // Echo
    std::uint8_t curve_mode = 0;               // Drive: 0 cubic, 1 tanh, 2 hard clip, 3 exponential
    std::uint32_t stages = 0;                  // Phaser
    std::uint8_t lookahead = 0;                // Expander: lookahead choice 0..3

    static constexpr NodeKind of(NodeKindTag tag) noexcept {
        NodeKind k;
        k.tag = tag;
        return k;
    }
    static constexpr NodeKind eq_band(FilterShape shape) noexcept {
        NodeKind k = of(NodeKindTag::EqBand);
        k.shape = shape;
        return k;
    }
    static constexpr NodeKind echo(float capacity_ms) noexcept {
        NodeKind k = of(NodeKindTag::Echo);
        k.capacity_ms = capacity_ms;
        return k;
    }
    static constexpr NodeKind drive(std::uint8_t curve_mode) noexcept {
        NodeKind k = of(NodeKindTag::Drive);
        k.curve_mode = curve_mode;
        return k;
    }
    static constexpr NodeKind phaser(std::uint32_t stages) noexcept {
        NodeKind k = of(NodeKindTag::Phaser);
        k.stages = stages;
        return k;
    }
    static constexpr NodeKind expander(std::uint8_t lookahead) noexcept {
        NodeKind k = of(NodeKindTag::Expander);
        k.lookahead = lookahead;
        return k;
    }

    friend constexpr bool operator==(const NodeKind&, const NodeKind&) = default;
};

// Lowest description version that knows the kind.
std::uint32_t minimum_version(NodeKindTag tag) noexcept;

struct Connection {
    double gain = 1.0;
    std::uint32_t source = 0;

    friend constexpr bool operator==(const Connection&, const Connection&) = default;
};

struct NodeDescription {
    std::vector<Connection> inputs;  // summing order of the runtime
    NodeKind kind;
    std::map<std::uint8_t, double> parameters;  // global id -> value, ascending id
    std::uint32_t identity = 0;

    NodeDescription with_input(std::uint32_t source, double gain) const&;
    NodeDescription with_input(std::uint32_t source, double gain) &&;

    friend bool operator==(const NodeDescription&, const NodeDescription&) = default;
};

struct GraphDescription {
    std::vector<NodeDescription> nodes;
    std::uint32_t version = 1;
    std::uint32_t output = 0;

    // One input node (identity 0), version 1, output 0.
    static GraphDescription create();

    friend bool operator==(const GraphDescription&, const GraphDescription&) = default;
};

struct ResourceLimits {
    std::uint64_t maximum_bytes = 0;
    std::uint64_t maximum_allocations = 0;

    friend constexpr bool operator==(const ResourceLimits&, const ResourceLimits&) = default;
};

struct AllocationError {
    enum class Kind : std::uint8_t { Layout, LimitExceeded };
    Kind kind = Kind::Layout;
    HistoryLayoutError layout = HistoryLayoutError::InvalidShape;  // Layout
    StorageSize required;                                          // LimitExceeded
    StorageSize retained;
    ResourceLimits limits;

    friend constexpr bool operator==(const AllocationError&, const AllocationError&) = default;
};

std::string debug_text(const AllocationError& e);

struct GraphError {
    enum class Kind : std::uint8_t {
        Storage,
        Resource,
        Invalid,
        TooLarge,
        UnsupportedVersion,
        InvalidSampleRate,
        UnequalChannels,
    };
    Kind kind = Kind::Invalid;
    HistoryLayoutError storage = HistoryLayoutError::InvalidShape;  // Storage
    AllocationError resource;                                       // Resource
    std::string message;                                            // Invalid

    static GraphError of(Kind kind) {
        GraphError e;
        e.kind = kind;
        return e;
    }
    static GraphError from_storage(HistoryLayoutError layout) {
        GraphError e = of(Kind::Storage);
        e.storage = layout;
        return e;
    }
    static GraphError from_resource(const AllocationError& resource) {
        GraphError e = of(Kind::Resource);
        e.resource = resource;
        return e;
    }

    friend bool operator==(const GraphError&, const GraphError&) = default;
};

GraphError invalid_error(std::string_view message);

// The variant name, with the payload in parentheses for Storage, Resource and
// Invalid, e.g. Invalid("graph contains a cycle").
std::string debug_text(const GraphError& e);

struct ResolvedInput {
    std::uint64_t source = 0;  // node index
    double gain = 1.0;

    friend constexpr bool operator==(const ResolvedInput&, const ResolvedInput&) = default;
};

struct ValidatedGraph {
    std::vector<std::uint64_t> order;                // node indices in execution order
    std::vector<std::vector<ResolvedInput>> inputs;  // per node index, connection order
    std::uint64_t output = 0;

    friend bool operator==(const ValidatedGraph&, const ValidatedGraph&) = default;
};

bool version_supported(std::uint32_t version) noexcept;
std::uint32_t required_version(const NodeDescription& node) noexcept;
std::expected<ValidatedGraph, GraphError> validate_graph(const GraphDescription& description);

}  // namespace fx_core
