#pragma once
// The studio node: one runtime node kind over the 22 studio effects (graph
// kinds 12..34; tremolo and auto-pan share one variant). Each variant owns
// its effect's state in one heap allocation made at prepare; process, reset
// and the parameter update are exhaustive visits, so the audio thread pays
// one jump per frame and never allocates.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "fx_core/acoustic_room.hpp"
#include "fx_core/chorus.hpp"
#include "fx_core/deesser.hpp"
#include "fx_core/detune.hpp"
#include "fx_core/distortion.hpp"
#include "fx_core/dynamic_eq.hpp"
#include "fx_core/envelope_filter.hpp"
#include "fx_core/flanger.hpp"
#include "fx_core/gate.hpp"
#include "fx_core/harmonic_drive.hpp"
#include "fx_core/limiter.hpp"
#include "fx_core/multiband.hpp"
#include "fx_core/octave.hpp"
#include "fx_core/pattern_delay.hpp"
#include "fx_core/resonance.hpp"
#include "fx_core/room.hpp"
#include "fx_core/rotary.hpp"
#include "fx_core/stereo_delay.hpp"
#include "fx_core/stereo_motion.hpp"
#include "fx_core/stereo_phaser.hpp"
#include "fx_core/transient.hpp"
#include "fx_core/tremolo.hpp"
#include "fx_core/graph/graph.hpp"
#include "fx_core/graph/graph_storage.hpp"

namespace fx_core {

// The longest value list of any variant (the pattern delay's).
inline constexpr std::size_t STUDIO_MAX_VALUE_COUNT = 38;

// "stereo delay", "pattern delay", … as the invariant messages spell them.
std::string_view studio_kind_name(StudioKind kind) noexcept;
// Rows of the variant's descriptor table (the values prepare and update take).
std::size_t studio_value_count(StudioKind kind) noexcept;
// Kinds whose update returns at once when handed the finite values it took
// last time.
bool studio_idles_on_repeat(StudioKind kind) noexcept;

// One variant: its tag and its exclusively owned state.
template <StudioKind K, class S>
struct StudioSlot {
    static constexpr StudioKind kind = K;
    using State = S;
    std::unique_ptr<S> state;
};

// Alternative i has tag i.
using StudioVariant = std::variant<
    StudioSlot<StudioKind::StereoDelay, StereoDelayState>, StudioSlot<StudioKind::PatternDelay, PatternDelayState>,
    StudioSlot<StudioKind::Room, RoomState>, StudioSlot<StudioKind::AcousticRoom, RoomState>,
    StudioSlot<StudioKind::DeEsser, DeEsser>, StudioSlot<StudioKind::TransientShaper, TransientShaper>,
    StudioSlot<StudioKind::StereoMotion, StereoMotionState>, StudioSlot<StudioKind::Flanger, FlangerState>,
    StudioSlot<StudioKind::StereoChorus, StereoChorusState>, StudioSlot<StudioKind::Saturation, SaturationNode>,
    StudioSlot<StudioKind::HarmonicDrive, HarmonicDrive>, StudioSlot<StudioKind::Resonance, ResonanceSuppressor>,
    StudioSlot<StudioKind::Octave, Octave>, StudioSlot<StudioKind::StereoDetune, StereoDetuneState>,
    StudioSlot<StudioKind::HarmonicTremolo, HarmonicTremoloState>,
    StudioSlot<StudioKind::EnvelopeFilter, EnvelopeFilter>, StudioSlot<StudioKind::Limiter, TruePeakLimiter>,
    StudioSlot<StudioKind::DynamicEq, DynamicEq>, StudioSlot<StudioKind::Multiband, Multiband>,
    StudioSlot<StudioKind::Expander, Expander>, StudioSlot<StudioKind::RotarySpeaker, RotaryState>,
    StudioSlot<StudioKind::StereoPhaser, StereoPhaserState>>;

static_assert(std::variant_size_v<StudioVariant> == STUDIO_KIND_COUNT);

template <StudioKind K>
using StudioStateOf = typename std::variant_alternative_t<static_cast<std::size_t>(K), StudioVariant>::State;

// A prepared studio node. A moved-from node holds no state and must not be
// processed.
struct StudioNode {
    StudioVariant variant;
    // The values of the last update, kept for the kinds whose update does
    // nothing when handed the same finite values again: a frame whose slots
    // have all settled then skips the update. Cleared by reset.
    std::array<double, STUDIO_MAX_VALUE_COUNT> applied{};
    bool applied_valid = false;

    StudioKind kind() const noexcept { return static_cast<StudioKind>(variant.index()); }

    // The state when the node is of variant K, else null.
    template <StudioKind K>
    StudioStateOf<K>* get_if() noexcept {
        auto* slot = std::get_if<static_cast<std::size_t>(K)>(&variant);
        return slot != nullptr ? slot->state.get() : nullptr;
    }
    template <StudioKind K>
    const StudioStateOf<K>* get_if() const noexcept {
        const auto* slot = std::get_if<static_cast<std::size_t>(K)>(&variant);
        return slot != nullptr ? slot->state.get() : nullptr;
    }
};

// Builds the variant named by the storage's kind from its plan and the
// node's values (descriptor order, already bound by compilation). A storage
// that is not a studio plan, or whose plan does not fit its kind, is a
// compilation bug and gives an Invalid error; memory exhaustion throws
// std::bad_alloc like every other allocation of the runtime build.
std::expected<StudioNode, GraphError> prepare_studio_node(StudioStorage storage, std::span<const double> values);

// The just-prepared running state; parameters and coefficients stay.
void reset_studio_node(StudioNode& node) noexcept;

// One stereo frame; `tempo_bpm` reaches the tempo-following variants.
std::pair<float, float> process_studio_node(StudioNode& node, float left, float right, double tempo_bpm) noexcept;

// The parameter pass's per-variant update with the node's current values
// (studio_value_count of them), including the conversions the variants need
// (chorus voice count, tremolo division, limiter field order).
void update_studio_values(StudioNode& node, std::span<const double> values) noexcept;

// A harmonic-tremolo "Timing division" index (truncated, negative 0, at most
// 7) as the division's length in quarter notes, 0 for free time.
double harmonic_tremolo_division_quarters(double division) noexcept;

// Limiter node values (descriptor order) as its settings, narrowed to f32:
// rows 0, 1, 2, 3, 4, 6, 7, 5.
LimiterValues limiter_values_in_settings_order(std::span<const double> values) noexcept;

}  // namespace fx_core
