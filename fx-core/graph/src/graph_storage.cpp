/*
 * Works out how much memory effect nodes need, so a graph can be refused before its buffers exist.
 * A node's tag is mapped to a state kind, prepare_node_storage attaches a layout or the reason
 * there is none, and the size functions turn that plan into bytes and allocations.
 * build_graph_histories adds up the history bytes of a list of nodes and holds the sum against a
 * fixed budget. The helpers at the end create history lines from finished layouts. Errors travel
 * as values, and a failed plan carries its error along until a size is asked for.
 */
#include "fx_core/graph/graph_storage.hpp"

#include <cmath>
#include <type_traits>
#include <utility>

#include "fx_core/deesser.hpp"
#include "fx_core/delay.hpp"
#include "fx_core/distortion.hpp"
#include "fx_core/dynamic_eq.hpp"
#include "fx_core/envelope_filter.hpp"
#include "fx_core/gate.hpp"
#include "fx_core/harmonic_drive.hpp"
#include "fx_core/limiter.hpp"
#include "fx_core/multiband.hpp"
#include "fx_core/octave.hpp"
#include "fx_core/reverb.hpp"
#include "fx_core/stereo_motion.hpp"
#include "fx_core/stereo_phaser.hpp"
#include "fx_core/transient.hpp"
#include "fx_core/tremolo.hpp"
#include "numeric_core/audio_check.hpp"

namespace fx_core {

// The storage_sum functions with a number in their name are fixed-count forms of storage_sum; its
// result, error included, is returned unchanged.
std::expected<StorageSize, HistoryLayoutError> storage_sum4(StorageSize a, StorageSize b, StorageSize c,
                                                            StorageSize d) noexcept {
    return storage_sum({a, b, c, d});
}

std::expected<StorageSize, HistoryLayoutError> storage_sum5(StorageSize a, StorageSize b, StorageSize c, StorageSize d,
                                                            StorageSize e) noexcept {
    return storage_sum({a, b, c, d, e});
}

std::expected<StorageSize, HistoryLayoutError> storage_sum6(StorageSize a, StorageSize b, StorageSize c, StorageSize d,
                                                            StorageSize e, StorageSize f) noexcept {
    return storage_sum({a, b, c, d, e, f});
}

std::expected<StorageSize, HistoryLayoutError> storage_sum8(StorageSize a, StorageSize b, StorageSize c, StorageSize d,
                                                            StorageSize e, StorageSize f, StorageSize g,
                                                            StorageSize h) noexcept {
    return storage_sum({a, b, c, d, e, f, g, h});
}

// Several tags may share one state kind, so the way back from state to tag is not unique. The
// switch has no default, which lets a compiler warn when a new tag has no case.
NodeStateKind node_state_kind(NodeKindTag tag) noexcept {
    using T = NodeKindTag;
    using S = NodeStateKind;
    using K = StudioKind;
    switch (tag) {
        case T::Input:
        case T::Balance:
        case T::Gain: return S::None;
        case T::EqBand: return S::EqBand;
        case T::Echo: return S::Echo;
        case T::Reverb: return S::Reverb;
        case T::StereoImage: return S::StereoImage;
        case T::BusDynamics: return S::BusDynamics;
        case T::Compressor: return S::Compressor;
        case T::Drive: return S::Drive;
        case T::Modulation: return S::Modulation;
        case T::Phaser: return S::Phaser;
        case T::StereoDelay: return studio_state(K::StereoDelay);
        case T::PatternDelay: return studio_state(K::PatternDelay);
        case T::Room: return studio_state(K::Room);
        case T::AcousticRoom: return studio_state(K::AcousticRoom);
        case T::DeEsser: return studio_state(K::DeEsser);
        case T::TransientShaper: return studio_state(K::TransientShaper);
        // Tremolo and auto-pan run on the same state; prepare_node_storage tells them apart
        // through mode.
        case T::Tremolo:
        case T::AutoPan: return studio_state(K::StereoMotion);
        case T::Flanger: return studio_state(K::Flanger);
        case T::StereoChorus: return studio_state(K::StereoChorus);
        case T::Saturation: return studio_state(K::Saturation);
        case T::HarmonicDrive: return studio_state(K::HarmonicDrive);
        case T::Resonance: return studio_state(K::Resonance);
        case T::Octave: return studio_state(K::Octave);
        case T::StereoDetune: return studio_state(K::StereoDetune);
        case T::HarmonicTremolo: return studio_state(K::HarmonicTremolo);
        case T::EnvelopeFilter: return studio_state(K::EnvelopeFilter);
        case T::Limiter: return studio_state(K::Limiter);
        case T::DynamicEq: return studio_state(K::DynamicEq);
        case T::Multiband: return studio_state(K::Multiband);
        case T::Expander: return studio_state(K::Expander);
        case T::RotarySpeaker: return studio_state(K::RotarySpeaker);
        case T::StereoPhaser: return studio_state(K::StereoPhaser);
    }
    // Reached only by a tag value outside the cases above, which is treated as having no state.
    return S::None;
}

// The pointer leads into plan, so it is valid only while this storage exists and its plan is not
// replaced.
const HistoryLayout<2>* StudioStorage::two_line_layout() const noexcept {
    return std::visit(
        [](const auto& p) -> const HistoryLayout<2>* {
            using P = std::decay_t<decltype(p)>;
            // The branch is chosen at compile time, because not every plan type has a layout
            // member of this shape. A new two-line plan must be added to this list, or
            // node_storage_size answers InvalidShape for it.
            if constexpr (std::is_same_v<P, StereoDelayStorage> || std::is_same_v<P, PatternDelayStorage> ||
                          std::is_same_v<P, FlangerStorage> || std::is_same_v<P, StereoChorusStorage> ||
                          std::is_same_v<P, StereoDetuneStorage>) {
                return &p.layout;
            } else {
                return nullptr;
            }
        },
        plan);
}

// Returns null both when the plan is of another type and when the box itself is empty. The storage
// keeps ownership.
const RoomLayouts* StudioStorage::room_layouts() const noexcept {
    const auto* box = std::get_if<std::unique_ptr<RoomLayouts>>(&plan);
    return box != nullptr ? box->get() : nullptr;
}

namespace {

using K = StudioKind;

// The number of a NodeStateKind is stored here and later cast to StudioKind in the size functions.
// The two enums must therefore number the studio kinds alike, all below NOT_A_STUDIO_NODE.
constexpr std::uint8_t studio_kind(NodeStateKind k) noexcept { return static_cast<std::uint8_t>(k); }

// Kind and plan from a node planner, or kind 22 with the planner's error.
template <typename Storage>
void take_plan(StudioStorage& out, NodeStateKind kind, std::expected<Storage, HistoryLayoutError> planned) {
    // On failure the plan is left as it was, so the error has to be checked before kind or plan is
    // used.
    if (!planned) {
        out.kind = NOT_A_STUDIO_NODE;
        out.error = planned.error();
        return;
    }
    out.kind = studio_kind(kind);
    out.plan = std::move(*planned);
}

// A value below this bit can be doubled in 64 bits without overflow.
constexpr std::uint64_t TOP_BIT = std::uint64_t{1} << 63;

}  // namespace

// Plans only and reports no failure directly: an error from a planner is kept in the result and
// comes out of node_storage_size or studio_state_size.
StudioStorage prepare_node_storage(const NodeKind& kind, float sample_rate) {
    StudioStorage out;
    out.sample_rate = sample_rate;
    const double rate = sample_rate;
    const NodeStateKind state = node_state_kind(kind.tag);
    switch (kind.tag) {
        case NodeKindTag::StereoDelay: take_plan(out, state, stereo_delay_storage(rate)); break;
        case NodeKindTag::PatternDelay: take_plan(out, state, pattern_delay_storage(rate)); break;
        case NodeKindTag::Flanger: take_plan(out, state, flanger_storage(rate)); break;
        case NodeKindTag::StereoChorus: take_plan(out, state, stereo_chorus_storage(rate)); break;
        case NodeKindTag::StereoDetune: take_plan(out, state, stereo_detune_storage(rate)); break;
        case NodeKindTag::RotarySpeaker: take_plan(out, state, rotary_storage(rate)); break;
        case NodeKindTag::Room:
        case NodeKindTag::AcousticRoom: {
            // The layouts are boxed, so plan holds a pointer to them instead of the whole record.
            // Success and error are both rewrapped in the boxed type, because take_plan stores
            // exactly the type it is given.
            auto layouts = room_storage(rate);
            if (layouts) {
                take_plan(out, state, std::expected<std::unique_ptr<RoomLayouts>, HistoryLayoutError>(
                                          std::make_unique<RoomLayouts>(*layouts)));
            } else {
                take_plan(out, state, std::expected<std::unique_ptr<RoomLayouts>, HistoryLayoutError>(
                                          std::unexpected(layouts.error())));
            }
            break;
        }
        // This planner's result is stored directly, with no error branch; an oversized transform
        // is caught later, in node_storage_size.
        case NodeKindTag::Resonance:
            out.kind = studio_kind(state);
            out.plan = resonance_analysis_plan(sample_rate);
            break;
        // Mode 1 marks auto-pan; tremolo takes the default branch and keeps the initial mode.
        case NodeKindTag::AutoPan:
            out.kind = studio_kind(state);
            out.mode = 1;
            break;
        case NodeKindTag::Expander:
            out.kind = studio_kind(state);
            // Here mode carries the lookahead setting, which node_storage_size converts to frames.
            // Its meaning thus depends on kind.
            out.mode = kind.lookahead;
            break;
        default:
            // Studio kinds without history plan only their tag; other kinds
            // are not studio nodes.
            if (static_cast<std::uint8_t>(state) < NOT_A_STUDIO_NODE) out.kind = studio_kind(state);
            break;
    }
    return out;
}

// Counts the history buffers only, without the state record that studio_state_size adds.
std::expected<StorageSize, HistoryLayoutError> node_storage_size(const StudioStorage& storage) {
    // Must come before the kind test: a failed plan is also marked NOT_A_STUDIO_NODE, and in the
    // other order it would pass as a node of size 0.
    if (storage.error) return std::unexpected(*storage.error);
    if (storage.kind >= NOT_A_STUDIO_NODE) return StorageSize{};
    switch (static_cast<StudioKind>(storage.kind)) {
        case K::StereoDelay:
        case K::PatternDelay:
        case K::Flanger:
        case K::StereoChorus:
        case K::StereoDetune: {
            const HistoryLayout<2>* layout = storage.two_line_layout();
            // Kind and plan are separate fields, so a storage whose plan does not fit its kind is
            // reported as an error instead of being read through a null pointer.
            if (layout == nullptr) return std::unexpected(HistoryLayoutError::InvalidShape);
            return layout->size;
        }
        case K::Room:
        case K::AcousticRoom: {
            const RoomLayouts* room = storage.room_layouts();
            if (room == nullptr) return std::unexpected(HistoryLayoutError::InvalidShape);
            // A room has four groups of lines, and leaving one out would let the budget accept
            // more than the node needs.
            return storage_sum4(room->predelay.size, room->early.size, room->diffuser.size, room->tank.size);
        }
        case K::Resonance: {
            const auto* plan = std::get_if<ResonanceAnalysisPlan>(&storage.plan);
            if (plan == nullptr) return std::unexpected(HistoryLayoutError::InvalidShape);
            // n complex values of two f64.
            const std::uint64_t n = plan->fft_size;
            // Each value takes 16 bytes, so 2^59 of them would reach 2^63. Below that the product
            // fits.
            if (n >= (std::uint64_t{1} << 59)) return std::unexpected(HistoryLayoutError::CapacityOverflow);
            // A transform of 1024 points gives 16384 bytes in one allocation; a size of 0 needs no
            // allocation at all.
            return StorageSize{16 * n, n == 0 ? 0u : 1u};
        }
        case K::Limiter:
            // Reconstruction history and lookahead line, frames of four f32.
            return StorageSize{(TruePeakLimiter::SPAN + TruePeakLimiter::LATENCY) * 16, 1};
        case K::Expander: {
            // Four channels of f32 per lookahead frame.
            const std::uint64_t frames = lookahead_frames(storage.mode);
            // 480 frames give 7680 bytes in one allocation, and without lookahead both figures are
            // 0.
            return StorageSize{16 * frames, frames == 0 ? 0u : 1u};
        }
        case K::RotarySpeaker: {
            // The band lines and the angle lines are both built from the layout.
            const auto* rotary = std::get_if<RotaryStorage>(&storage.plan);
            if (rotary == nullptr) return std::unexpected(HistoryLayoutError::InvalidShape);
            const StorageSize size = rotary->layout.size;
            // Tested before the doubling below, which would otherwise wrap to a small size and
            // pass the budget.
            if (size.bytes >= TOP_BIT || size.allocations >= TOP_BIT) {
                return std::unexpected(HistoryLayoutError::CapacityOverflow);
            }
            return StorageSize{2 * size.bytes, 2 * size.allocations};
        }
        // The remaining studio kinds have no separate history, so their size is zero and not an
        // error.
        default: return StorageSize{};
    }
}

namespace {

// Byte size of our own state record for each studio kind (sizeof of the C++
// record the node's prepare step returns).
std::uint64_t studio_record_bytes(StudioKind kind) noexcept {
    // studio_state_size answers Saturation, HarmonicDrive, Limiter and Resonance itself and does
    // not ask here for them. A new kind without a case would count as a record of 0 bytes.
    switch (kind) {
        case K::StereoDelay: return sizeof(StereoDelayState);
        case K::PatternDelay: return sizeof(PatternDelayState);
        case K::Room:
        case K::AcousticRoom: return sizeof(RoomState);
        case K::DeEsser: return sizeof(DeEsser);
        case K::TransientShaper: return sizeof(TransientShaper);
        case K::StereoMotion: return sizeof(StereoMotionState);
        case K::Flanger: return sizeof(FlangerState);
        case K::StereoChorus: return sizeof(StereoChorusState);
        case K::Saturation: return sizeof(SaturationNode);
        case K::HarmonicDrive: return sizeof(HarmonicDrive);
        case K::Resonance: return sizeof(ResonanceSuppressor);
        case K::Octave: return sizeof(Octave);
        case K::StereoDetune: return sizeof(StereoDetuneState);
        case K::HarmonicTremolo: return sizeof(HarmonicTremoloState);
        case K::EnvelopeFilter: return sizeof(EnvelopeFilter);
        case K::Limiter: return sizeof(TruePeakLimiter);
        case K::DynamicEq: return sizeof(DynamicEq);
        case K::Multiband: return sizeof(Multiband);
        case K::Expander: return sizeof(Expander);
        case K::RotarySpeaker: return sizeof(RotaryState);
        case K::StereoPhaser: return sizeof(StereoPhaserState);
        default: return 0;
    }
}

}  // namespace

// The full footprint of a studio node: its state record plus its histories. The error and kind
// tests keep the same order as in node_storage_size, for the same reason.
std::expected<StorageSize, HistoryLayoutError> studio_state_size(const StudioStorage& storage) {
    if (storage.error) return std::unexpected(*storage.error);
    if (storage.kind >= NOT_A_STUDIO_NODE) return StorageSize{};
    const auto kind = static_cast<StudioKind>(storage.kind);
    switch (kind) {
        // Fixed totals: these records keep their buffers inline (the limiter's
        // ring and lookahead included), so sizeof covers the bytes.
        case K::Saturation: return StorageSize{sizeof(SaturationNode), 3};
        case K::HarmonicDrive: return StorageSize{sizeof(HarmonicDrive), 7};
        // node_storage_size is not added, since it would count the ring and lookahead a second
        // time.
        case K::Limiter: return StorageSize{sizeof(TruePeakLimiter), 1};
        case K::Resonance: {
            const auto* plan = std::get_if<ResonanceAnalysisPlan>(&storage.plan);
            if (plan == nullptr) return std::unexpected(HistoryLayoutError::InvalidShape);
            // The total comes from the analysis plan; node_storage_size covers just the one
            // transform buffer.
            return resonance_storage(*plan);
        }
        default: {
            auto inner = node_storage_size(storage);
            if (!inner) return inner;
            // The record itself counts as one allocation. For a kind without histories, such as
            // Octave, the result is sizeof(Octave) and 1.
            return storage_add(StorageSize{studio_record_bytes(kind), 1}, *inner);
        }
    }
}

namespace {

// History bytes one node adds to the graph's budget.
std::expected<std::uint64_t, HistoryLayoutError> node_history_bytes(const NodeKind& kind, float rate) {
    // Echo, reverb, modulation and phaser are not studio nodes, so their sizes are worked out
    // here; prepare_node_storage has no plan for them.
    switch (kind.tag) {
        case NodeKindTag::Echo: {
            auto layout = echo_layout(kind.capacity_ms, rate);
            // Validation limits the capacity to 1..=5000 ms, far from the bound.
            BV_SETUP_CHECK(layout, "echo histories must have an addressable storage layout");
            if (!layout) return std::unexpected(layout.error());
            return layout->total_bytes;
        }
        case NodeKindTag::Reverb: return reverb_storage_bytes(rate);
        case NodeKindTag::Modulation: {
            // Two lines of 60 ms plus 8 frames. Kept in f64: there it equals
            // the node's ceil(rate·60/1000) at every f32 rate, so the budget
            // counts exactly what the node allocates (in f32 the two forms
            // can differ by a frame).
            const std::uint64_t frames = saturating_cast<std::uint64_t>(std::ceil(0.06 * static_cast<double>(rate))) + 8;
            // Checked before the multiplication, so the byte count cannot overflow.
            if (frames >= HISTORY_FRAME_LIMIT) return std::unexpected(HistoryLayoutError::CapacityOverflow);
            // Two lines of 4-byte samples make 8 bytes per frame. At 48000 Hz that is 2880 + 8 =
            // 2888 frames, or 23104 bytes.
            return 8 * frames;
        }
        case NodeKindTag::Phaser:
            // The stage count is tested before it is used as a size. The cost does not depend on
            // the sample rate: 4 stages take 128 bytes.
            if (kind.stages < 2 || kind.stages > 12) return std::unexpected(HistoryLayoutError::InvalidShape);
            return std::uint64_t{32} * kind.stages;
        default: {
            // The plan is made only to be measured and is dropped on return. Kinds without
            // histories, such as Gain, add 0 bytes.
            const StudioStorage storage = prepare_node_storage(kind, rate);
            auto size = node_storage_size(storage);
            if (!size) return std::unexpected(size.error());
            return size->bytes;
        }
    }
}

}  // namespace

// Allocates nothing, whatever the name suggests: it returns the total bytes, starting from
// bytes_already_needed. The first node that fails ends the sum with its error.
std::expected<std::uint64_t, GraphError> build_graph_histories(std::span<const NodeDescription> nodes,
                                                               float sample_rate, std::uint64_t bytes_already_needed) {
    // Both limits are allowed values, and the finite test also rejects NaN, which the two
    // comparisons alone would let through.
    if (!std::isfinite(sample_rate) || sample_rate < 8000.0f || sample_rate > 384000.0f) {
        return std::unexpected(GraphError::of(GraphError::Kind::InvalidSampleRate));
    }
    std::uint64_t total = bytes_already_needed;
    // The loop tests the total only after adding a node, so an empty list needs its own test of
    // the starting amount.
    if (nodes.empty() && total > GRAPH_HISTORY_BUDGET_BYTES) {
        return std::unexpected(GraphError::of(GraphError::Kind::TooLarge));
    }
    for (const NodeDescription& node : nodes) {
        auto bytes = node_history_bytes(node.kind, sample_rate);
        if (!bytes) return std::unexpected(GraphError::from_storage(bytes.error()));
        // The overflow test comes first, because a wrapped total could look small enough for the
        // budget. A total equal to the budget is accepted.
        if (__builtin_add_overflow(total, *bytes, &total) || total > GRAPH_HISTORY_BUDGET_BYTES) {
            return std::unexpected(GraphError::of(GraphError::Kind::TooLarge));
        }
    }
    return total;
}

// Line i takes its length from layout.lines[i], so an index means the same line in the layout and
// in the returned array. The caller owns the lines.
std::array<HistoryLine, 4> rotary_histories(const HistoryLayout<4>& layout) {
    return {HistoryLine(layout.lines[0].frames), HistoryLine(layout.lines[1].frames),
            HistoryLine(layout.lines[2].frames), HistoryLine(layout.lines[3].frames)};
}

// The six-line form of rotary_histories. The array size matches the layout's template argument, so
// a layout with another line count does not compile.
std::array<HistoryLine, 6> room_histories_a(const HistoryLayout<6>& layout) {
    return {HistoryLine(layout.lines[0].frames), HistoryLine(layout.lines[1].frames),
            HistoryLine(layout.lines[2].frames), HistoryLine(layout.lines[3].frames),
            HistoryLine(layout.lines[4].frames), HistoryLine(layout.lines[5].frames)};
}

// The eight-line form, with the same order rule; a change to a layout's line count has to be made
// in both the parameter and the returned array.
std::array<HistoryLine, 8> room_histories_b(const HistoryLayout<8>& layout) {
    return {HistoryLine(layout.lines[0].frames), HistoryLine(layout.lines[1].frames),
            HistoryLine(layout.lines[2].frames), HistoryLine(layout.lines[3].frames),
            HistoryLine(layout.lines[4].frames), HistoryLine(layout.lines[5].frames),
            HistoryLine(layout.lines[6].frames), HistoryLine(layout.lines[7].frames)};
}

}  // namespace fx_core
