/*
 * Finds the parameter rows that belong to a node kind and fits them to a sample rate.
 * descriptors_for_kind copies the table for the kind, bind_descriptor narrows the range of one row
 * to what the sample rate allows, and bind_parameter brings a requested value into that range. Bad
 * rates, ranges and values come back as GraphError results, and the shared tables are never
 * modified.
 */
#include "fx_core/graph/graph_parameters.hpp"

#include <algorithm>
#include <cmath>

#include "fx_core/acoustic_room.hpp"
#include "fx_core/chorus.hpp"
#include "fx_core/deesser.hpp"
#include "fx_core/delay.hpp"
#include "fx_core/detune.hpp"
#include "fx_core/distortion.hpp"
#include "fx_core/dynamic_eq.hpp"
#include "fx_core/envelope_filter.hpp"
#include "fx_core/filters.hpp"
#include "fx_core/flanger.hpp"
#include "fx_core/gate.hpp"
#include "fx_core/harmonic_drive.hpp"
#include "fx_core/limiter.hpp"
#include "fx_core/modulation.hpp"
#include "fx_core/multiband.hpp"
#include "fx_core/numeric.hpp"
#include "fx_core/octave.hpp"
#include "fx_core/pattern_delay.hpp"
#include "fx_core/resonance.hpp"
#include "fx_core/reverb.hpp"
#include "fx_core/room.hpp"
#include "fx_core/rotary.hpp"
#include "fx_core/stereo_delay.hpp"
#include "fx_core/stereo_motion.hpp"
#include "fx_core/stereo_phaser.hpp"
#include "fx_core/transient.hpp"
#include "fx_core/tremolo.hpp"

namespace fx_core {

namespace {

// An EQ band's table depends on its filter shape as well as its tag. The switch has no default, so
// compilers that check enumerations can point out a tag without a table; the final return covers
// values outside the enumeration.
DescriptorTable table_for(const NodeKind& kind) {
    switch (kind.tag) {
        case NodeKindTag::Input: return {};
        case NodeKindTag::Balance: return BALANCE_DESCRIPTORS;
        case NodeKindTag::Gain: return GAIN_DESCRIPTORS;
        case NodeKindTag::EqBand: return eq_band_descriptors(kind.shape);
        case NodeKindTag::Echo: return ECHO_DESCRIPTORS;
        case NodeKindTag::Reverb: return REVERB_DESCRIPTORS;
        case NodeKindTag::StereoImage: return STEREO_IMAGE_DESCRIPTORS;
        case NodeKindTag::BusDynamics: return BUS_DYNAMICS_NODE_DESCRIPTORS;
        case NodeKindTag::Compressor: return COMPRESSOR_NODE_DESCRIPTORS;
        case NodeKindTag::Drive: return DRIVE_NODE_DESCRIPTORS;
        case NodeKindTag::Modulation: return MODULATION_NODE_DESCRIPTORS;
        case NodeKindTag::Phaser: return PHASER_NODE_DESCRIPTORS;
        case NodeKindTag::StereoDelay: return STEREO_DELAY_DESCRIPTORS;
        case NodeKindTag::Room: return ROOM_DESCRIPTORS;
        case NodeKindTag::DeEsser: return DE_ESSER_DESCRIPTORS;
        case NodeKindTag::TransientShaper: return TRANSIENT_SHAPER_DESCRIPTORS;
        case NodeKindTag::Tremolo: return TREMOLO_DESCRIPTORS;
        case NodeKindTag::AutoPan: return AUTO_PAN_DESCRIPTORS;
        case NodeKindTag::Flanger: return FLANGER_DESCRIPTORS;
        case NodeKindTag::Saturation: return SATURATION_DESCRIPTORS;
        case NodeKindTag::StereoChorus: return STEREO_CHORUS_DESCRIPTORS;
        case NodeKindTag::Limiter: return LIMITER_DESCRIPTORS;
        case NodeKindTag::DynamicEq: return DYNAMIC_EQ_DESCRIPTORS;
        case NodeKindTag::Multiband: return MULTIBAND_DESCRIPTORS;
        case NodeKindTag::Expander: return EXPANDER_DESCRIPTORS;
        case NodeKindTag::RotarySpeaker: return ROTARY_DESCRIPTORS;
        case NodeKindTag::StereoPhaser: return STEREO_PHASER_DESCRIPTORS;
        case NodeKindTag::AcousticRoom: return ACOUSTIC_ROOM_DESCRIPTORS;
        case NodeKindTag::PatternDelay: return PATTERN_DELAY_DESCRIPTORS;
        case NodeKindTag::HarmonicDrive: return HARMONIC_DRIVE_DESCRIPTORS;
        case NodeKindTag::Resonance: return RESONANCE_DESCRIPTORS;
        case NodeKindTag::Octave: return OCTAVE_DESCRIPTORS;
        case NodeKindTag::StereoDetune: return STEREO_DETUNE_DESCRIPTORS;
        case NodeKindTag::HarmonicTremolo: return HARMONIC_TREMOLO_DESCRIPTORS;
        case NodeKindTag::EnvelopeFilter: return ENVELOPE_FILTER_DESCRIPTORS;
    }
    return {};
}

// Ids whose upper limit follows the sample rate. At 48000 Hz the cap is 21600, which stays below
// half the sample rate.
bool capped_at_045(std::uint8_t id) {
    switch (id) {
        case 2: case 8: case 34: case 35: case 72: case 73: case 178: case 213: return true;
        default: return false;
    }
}

}  // namespace

// Returns a view into the shared name table, not a copy. The view ends before the first empty
// entry, so names must be filled from the front. An id out of range yields an empty view.
std::span<const std::string_view> parameter_id_names(std::uint8_t id) noexcept {
    if (id >= PARAMETER_ID_COUNT) return {};
    const auto& names = PARAMETER_ID_NAMES[id];
    std::size_t count = 0;
    while (count < names.size() && !names[count].empty()) ++count;
    return std::span<const std::string_view>(names.data(), count);
}

std::vector<ParameterDescriptor> descriptors_for_kind(const NodeKind& kind) {
    const DescriptorTable table = table_for(kind);
    std::vector<ParameterDescriptor> rows(table.begin(), table.end());
    // The first echo row is limited by the capacity chosen for this node. A capacity of 2000 gives
    // maximum 2000 and default 350, while 200 gives 200 for both. Only the local copy changes. A
    // capacity below the row's minimum is turned down later by bind_descriptor.
    if (kind.tag == NodeKindTag::Echo && !rows.empty()) {
        const double capacity = static_cast<double>(kind.capacity_ms);
        rows[0].max = capacity;
        rows[0].default_value = std::min(capacity, 350.0);
    }
    return rows;
}

// The pointer refers into the caller's table and is valid only as long as that table is. If an id
// occurs twice, the first row wins; an unknown id gives null.
const ParameterDescriptor* find_descriptor(std::span<const ParameterDescriptor> table, std::uint8_t id) noexcept {
    for (const ParameterDescriptor& d : table) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

std::expected<ParameterDescriptor, GraphError> bind_descriptor(const ParameterDescriptor& descriptor,
                                                               float sample_rate) {
    // Both limits are accepted. NaN needs the separate finite test, because it would pass both
    // comparisons.
    if (!std::isfinite(sample_rate) || sample_rate < 8000.0f || sample_rate > 384000.0f) {
        return std::unexpected(GraphError::of(GraphError::Kind::InvalidSampleRate));
    }
    const double rate = static_cast<double>(sample_rate);
    ParameterDescriptor bound = descriptor;
    // These caps only ever lower a maximum. At 44100 Hz a row reaching 20000 is cut to 18522 by
    // the 0.42 factor, or to 19845 by the 0.45 factor below.
    if (bound.id == 166 || bound.id == 167) bound.max = std::min(bound.max, 0.42 * rate);
    if (capped_at_045(bound.id)) bound.max = std::min(bound.max, 0.45 * rate);
    // The shortest delay is one sample.
    if (bound.id == 5) bound.min = 1000.0 / rate;
    // Adjusting the limits can push the minimum above the maximum. This must be caught before the
    // clamp below, since std::clamp is undefined for a reversed range.
    if (!std::isfinite(bound.max) || bound.min > bound.max) {
        return std::unexpected(invalid_error("invalid physical parameter range"));
    }
    bound.default_value = std::clamp(bound.default_value, bound.min, bound.max);
    return bound;
}

std::expected<BoundParameter, GraphError> bind_parameter(const ParameterDescriptor& descriptor, double value,
                                                         float sample_rate) {
    auto bound = bind_descriptor(descriptor, sample_rate);
    if (!bound) return std::unexpected(std::move(bound.error()));
    if (!std::isfinite(value)) return std::unexpected(invalid_error("non-finite physical effect parameter"));
    double target = std::clamp(value, bound->min, bound->max);
    // Rounding comes after clamping, so with whole-number limits the result stays in range: for 1
    // to 8, a request of 9.7 gives 8 and 2.5 gives 3.
    if (bound->discrete) target = round_half_away(target);
    // The requested value is kept unchanged beside the clamped target.
    return BoundParameter{bound->min, bound->max, value, target};
}

}  // namespace fx_core
