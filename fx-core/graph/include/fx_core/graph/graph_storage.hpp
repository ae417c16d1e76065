#pragma once
// Storage planning of graph nodes: what each studio node will hold at the
// graph's rate, planned before anything allocates so the node's prepare step
// builds exactly what was counted, and the graph's budget on history bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "fx_core/chorus.hpp"
#include "fx_core/detune.hpp"
#include "fx_core/flanger.hpp"
#include "fx_core/history.hpp"
#include "fx_core/history_pair.hpp"
#include "fx_core/pattern_delay.hpp"
#include "fx_core/resonance.hpp"
#include "fx_core/room.hpp"
#include "fx_core/rotary.hpp"
#include "fx_core/stereo_delay.hpp"
#include "fx_core/storage.hpp"
#include "fx_core/graph/graph.hpp"

namespace fx_core {

// Fixed-arity forms of storage_sum, added in argument order.
std::expected<StorageSize, HistoryLayoutError> storage_sum4(StorageSize a, StorageSize b, StorageSize c,
                                                            StorageSize d) noexcept;
std::expected<StorageSize, HistoryLayoutError> storage_sum5(StorageSize a, StorageSize b, StorageSize c, StorageSize d,
                                                            StorageSize e) noexcept;
std::expected<StorageSize, HistoryLayoutError> storage_sum6(StorageSize a, StorageSize b, StorageSize c, StorageSize d,
                                                            StorageSize e, StorageSize f) noexcept;
std::expected<StorageSize, HistoryLayoutError> storage_sum8(StorageSize a, StorageSize b, StorageSize c, StorageSize d,
                                                            StorageSize e, StorageSize f, StorageSize g,
                                                            StorageSize h) noexcept;

// The studio node kinds; a studio node's state tag and its variant tag.
enum class StudioKind : std::uint8_t {
    StereoDelay = 0,
    PatternDelay = 1,
    Room = 2,
    AcousticRoom = 3,
    DeEsser = 4,
    TransientShaper = 5,
    StereoMotion = 6,
    Flanger = 7,
    StereoChorus = 8,
    Saturation = 9,
    HarmonicDrive = 10,
    Resonance = 11,
    Octave = 12,
    StereoDetune = 13,
    HarmonicTremolo = 14,
    EnvelopeFilter = 15,
    Limiter = 16,
    DynamicEq = 17,
    Multiband = 18,
    Expander = 19,
    RotarySpeaker = 20,
    StereoPhaser = 21,
};

inline constexpr std::size_t STUDIO_KIND_COUNT = 22;

// Tag of a node's state plan: below STUDIO_KIND_COUNT a studio node's state,
// numbered by its StudioKind (studio_state), then the other states.
enum class NodeStateKind : std::uint8_t {
    None = 22,
    EqBand = 23,
    Echo = 24,
    Reverb = 25,
    StereoImage = 26,
    BusDynamics = 27,
    Compressor = 28,
    Drive = 29,
    Modulation = 30,
    Phaser = 31,
};
static_assert(static_cast<std::size_t>(NodeStateKind::None) == STUDIO_KIND_COUNT);

constexpr NodeStateKind studio_state(StudioKind kind) noexcept { return static_cast<NodeStateKind>(kind); }

// The state tag that goes with a node kind.
NodeStateKind node_state_kind(NodeKindTag tag) noexcept;

// The studio node kind byte meaning "not a studio node" (or a failed plan).
inline constexpr std::uint8_t NOT_A_STUDIO_NODE = 22;

// The plan of one studio node. The room's layouts are large, so they are
// boxed to keep every plan record small.
struct StudioStorage {
    using Plan = std::variant<std::monostate, StereoDelayStorage, PatternDelayStorage, FlangerStorage,
                              StereoChorusStorage, StereoDetuneStorage, RotaryStorage, std::unique_ptr<RoomLayouts>,
                              ResonanceAnalysisPlan>;

    std::uint8_t kind = NOT_A_STUDIO_NODE;
    std::uint8_t mode = 0;  // 1 auto-pan, 0 tremolo; the expander's lookahead choice
    float sample_rate = 48000.0f;
    std::optional<HistoryLayoutError> error;  // a layout that failed, with kind 22
    Plan plan;

    // The two-line layout of the stereo delay, pattern delay, flanger, stereo
    // chorus and stereo detune; null for other plans.
    const HistoryLayout<2>* two_line_layout() const noexcept;
    const RoomLayouts* room_layouts() const noexcept;
};

StudioStorage prepare_node_storage(const NodeKind& kind, float sample_rate);

// Bytes and blocks of the node's history or analysis storage.
std::expected<StorageSize, HistoryLayoutError> node_storage_size(const StudioStorage& storage);

// Bytes and blocks of the whole studio node: state record plus storage.
std::expected<StorageSize, HistoryLayoutError> studio_state_size(const StudioStorage& storage);

// The graph's ceiling on delay-line and analysis storage.
inline constexpr std::uint64_t GRAPH_HISTORY_BUDGET_BYTES = std::uint64_t{64} << 20;

// Total history bytes of all nodes plus the bytes already needed, refused
// above the budget.
std::expected<std::uint64_t, GraphError> build_graph_histories(std::span<const NodeDescription> nodes,
                                                               float sample_rate, std::uint64_t bytes_already_needed);

// Lines in layout order, zero-filled, write index 0.
std::array<HistoryLine, 4> rotary_histories(const HistoryLayout<4>& layout);
std::array<HistoryLine, 6> room_histories_a(const HistoryLayout<6>& layout);
std::array<HistoryLine, 8> room_histories_b(const HistoryLayout<8>& layout);

}  // namespace fx_core
