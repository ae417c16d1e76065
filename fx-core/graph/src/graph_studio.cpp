/*
 * Wraps a family of stereo effects behind one StudioNode, whose variant holds the state of the
 * node's kind at the index equal to the StudioKind value. Preparation reads the kind from a
 * storage plan, fills out the value list to the kind's descriptor rows and moves the finished
 * state to the heap; reset, process and update then dispatch on the variant. The enum, the
 * variant's alternatives and the two constant tables share one order, so they have to change
 * together. Update and reset also share the node's applied list and its valid flag, which let some
 * kinds skip a repeated update until a reset clears the flag.
 */
#include "fx_core/graph/graph_studio.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "fx_core/numeric.hpp"
#include "fx_core/parameters.hpp"
#include "numeric_core/audio_check.hpp"

namespace fx_core {

namespace {

// Joins the call operators of several lambdas into one overload set, so std::visit picks the
// lambda by slot type. The visitors below have no generic fallback, which means a new variant
// alternative without its own lambda stops the build instead of being passed over at run time.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Clang 16 does not deduce aggregate template arguments without a guide.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The enumerator's number is the index into StudioVariant. The slots of two kinds must stay
// distinct types even where the kinds share functions, as the two rooms do, or the lambdas taking
// them could not be told apart.
template <StudioKind K>
using SlotOf = std::variant_alternative_t<static_cast<std::size_t>(K), StudioVariant>;

// Moves a prepared state into a heap allocation owned by the slot, so the node itself carries a
// pointer and not the state.
template <StudioKind K>
StudioNode make_node(StudioStateOf<K>&& state) {
    using S = StudioStateOf<K>;
    // The alternative is chosen by index and not by type, so the node's kind follows from K alone.
    return StudioNode{StudioVariant(std::in_place_index<static_cast<std::size_t>(K)>,
                                    SlotOf<K>{std::make_unique<S>(std::move(state))})};
}

// A node's rows over the table's defaults: a list of the wrong length (a
// compilation bug, caught by the callers' assertions) can never be read out
// of bounds.
template <std::size_t N>
std::array<double, N> rows(std::span<const double> values, const ParameterDescriptor (&table)[N]) {
    return values_over(values, descriptor_defaults(table));
}

// Indexed by the StudioKind value, so the order has to follow the enum. The array is sized by
// STUDIO_KIND_COUNT: one name too many fails to compile, but a forgotten one just leaves an empty
// string at the end.
constexpr std::string_view KIND_NAMES[STUDIO_KIND_COUNT] = {
    "stereo delay",    "pattern delay",  "room",           "acoustic room",    "de-esser",     "transient shaper",
    "stereo motion",   "flanger",        "stereo chorus",  "saturation",       "harmonic drive", "resonance",
    "octave",          "stereo detune",  "harmonic tremolo", "envelope filter", "limiter",      "dynamic EQ",
    "multiband",       "expander",       "rotary speaker", "stereo phaser",
};

// Same index order as KIND_NAMES. The counts come from the descriptor tables themselves, so a row
// added to a table is counted here without an edit; a forgotten entry would read as 0.
constexpr std::size_t VALUE_COUNTS[STUDIO_KIND_COUNT] = {
    std::size(STEREO_DELAY_DESCRIPTORS),   std::size(PATTERN_DELAY_DESCRIPTORS),
    std::size(ROOM_DESCRIPTORS),           std::size(ACOUSTIC_ROOM_DESCRIPTORS),
    std::size(DE_ESSER_DESCRIPTORS),       std::size(TRANSIENT_SHAPER_DESCRIPTORS),
    std::size(TREMOLO_DESCRIPTORS),        std::size(FLANGER_DESCRIPTORS),
    std::size(STEREO_CHORUS_DESCRIPTORS),  std::size(SATURATION_DESCRIPTORS),
    std::size(HARMONIC_DRIVE_DESCRIPTORS), std::size(RESONANCE_DESCRIPTORS),
    std::size(OCTAVE_DESCRIPTORS),         std::size(STEREO_DETUNE_DESCRIPTORS),
    std::size(HARMONIC_TREMOLO_DESCRIPTORS), std::size(ENVELOPE_FILTER_DESCRIPTORS),
    std::size(LIMITER_DESCRIPTORS),        std::size(DYNAMIC_EQ_DESCRIPTORS),
    std::size(MULTIBAND_DESCRIPTORS),      std::size(EXPANDER_DESCRIPTORS),
    std::size(ROTARY_DESCRIPTORS),         std::size(STEREO_PHASER_DESCRIPTORS),
};

// Stereo motion takes its defaults from either table depending on its mode, while VALUE_COUNTS
// lists the tremolo table alone. Equal lengths let one count and one value type serve both modes.
static_assert(std::size(AUTO_PAN_DESCRIPTORS) == std::size(TREMOLO_DESCRIPTORS));
// The node's applied array has STUDIO_MAX_VALUE_COUNT entries, so the longest descriptor list must
// fit into it. Testing for equality also catches a constant left too large after a table shrinks.
static_assert(*std::max_element(std::begin(VALUE_COUNTS), std::end(VALUE_COUNTS)) == STUDIO_MAX_VALUE_COUNT);

// Row 4 of the harmonic tremolo is its division.
constexpr std::size_t TREMOLO_DIVISION_ROW = 4;

// Prepare and update both go through here, so the tremolo state receives its division as a length
// in quarter notes in either case, while the caller's list keeps the table index.
HarmonicTremoloValues tremolo_values(std::span<const double> values) {
    HarmonicTremoloValues v = rows(values, HARMONIC_TREMOLO_DESCRIPTORS);
    // This replaces an index by a length in the same row, so it may run just once on a fresh copy:
    // a second pass would take the length for an index and pick another division.
    v[TREMOLO_DIVISION_ROW] = harmonic_tremolo_division_quarters(v[TREMOLO_DIVISION_ROW]);
    return v;
}

// Kinds whose update, handed the finite values it last took, changes no
// state: each compares its rows with the ones it stored (or only copies
// them), and nothing but the update writes those rows.
constexpr bool idle_on_repeat(StudioKind kind) noexcept {
    // A kind belongs in this list only while its update meets the condition above. The default
    // sends other kinds, including newly added ones, through their update on each call, which
    // costs time but loses no effect the update may have.
    switch (kind) {
        case StudioKind::Room:
        case StudioKind::AcousticRoom:
        case StudioKind::Octave:
        case StudioKind::EnvelopeFilter:
        case StudioKind::DynamicEq:
        case StudioKind::Expander: return true;
        default: return false;
    }
}

// Same bits as last time and finite throughout (a NaN row may be replaced
// by the update, so it always goes through).
bool repeats(std::span<const double> values, const std::array<double, STUDIO_MAX_VALUE_COUNT>& applied) noexcept {
    // The loop runs over the list's length and reads applied at the same index, so the caller must
    // first make sure that the list is no longer than applied. An empty list counts as a repeat.
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Comparing bits makes 0.0 and -0.0 different, so a change of sign on zero still reaches
        // the update. A NaN with unchanged bits would pass that comparison, hence the separate
        // finite test, which turns away infinities as well.
        if (!bits_equal(values[i], applied[i]) || !std::isfinite(values[i])) return false;
    }
    return true;
}

// Reports a plan of the wrong type in two ways: through the setup check, and through an error
// value naming the kind, so the caller still gets a failure to handle where the check lets
// execution go on.
GraphError plan_mismatch(StudioKind kind) {
    BV_SETUP_CHECK(false, "studio node storage plan does not match its kind");
    return invalid_error(std::string(studio_kind_name(kind)) + " storage plan");
}

}  // namespace

// Gives an empty view for a value outside the enum's range instead of reading past the table. The
// views point at string literals, so they stay valid for the whole run.
std::string_view studio_kind_name(StudioKind kind) noexcept {
    const auto i = static_cast<std::size_t>(kind);
    return i < STUDIO_KIND_COUNT ? KIND_NAMES[i] : std::string_view{};
}

// Opens the local idle_on_repeat to other code. It answers for the kind alone: whether a certain
// list really is a repeat is decided in update_studio_values.
bool studio_idles_on_repeat(StudioKind kind) noexcept { return idle_on_repeat(kind); }

// Returns 0 for a value outside the enum's range. For known kinds this is the least number of
// values that update_studio_values expects, and the exact number prepare_studio_node asks for.
std::size_t studio_value_count(StudioKind kind) noexcept {
    const auto i = static_cast<std::size_t>(kind);
    return i < STUDIO_KIND_COUNT ? VALUE_COUNTS[i] : 0;
}

// Turns a division index, carried as a double like the other parameters, into its length in
// quarter notes. The saturating cast keeps a huge value from overflowing the integer.
double harmonic_tremolo_division_quarters(double division) noexcept {
    const auto index = saturating_cast<std::uint64_t>(division);
    BV_AUDIO_CHECK(index < std::size(PATTERN_DIVISIONS), "harmonic tremolo division index");
    // The clamp keeps the read inside the table even where the check above does not stop
    // execution: an index equal to the table's size, one past the end, gives the last division.
    return PATTERN_DIVISIONS[std::min<std::uint64_t>(index, std::size(PATTERN_DIVISIONS) - 1)].quarter_notes;
}

// The limiter's descriptor rows and its settings differ in order, and this is the one place that
// maps between them. Prepare and update both use it, so a value cannot land in different settings
// on the two paths.
LimiterValues limiter_values_in_settings_order(std::span<const double> values) noexcept {
    const auto v = rows(values, LIMITER_DESCRIPTORS);
    // Row 5 goes last and rows 6 and 7 move up one place. Rows holding 0, 1, 2, 3, 4, 5, 6, 7 come
    // out as 0, 1, 2, 3, 4, 6, 7, 5.
    return LimiterValues{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                         static_cast<float>(v[3]), static_cast<float>(v[4]), static_cast<float>(v[6]),
                         static_cast<float>(v[7]), static_cast<float>(v[5])};
}

// ---------------------------------------------------------------------------
// Prepare

std::expected<StudioNode, GraphError> prepare_studio_node(StudioStorage storage, std::span<const double> values) {
    // The range is tested on the raw number before the cast to StudioKind, since the plan's kind
    // field can also stand for something that is not a studio node. The storage is taken by value
    // because the room kinds empty part of it while they are prepared.
    if (storage.kind >= STUDIO_KIND_COUNT) {
        BV_SETUP_CHECK(false, "prepare_studio_node needs a studio node plan");
        return std::unexpected(invalid_error("not a studio node"));
    }
    const auto kind = static_cast<StudioKind>(storage.kind);
    // Used by the kinds that are prepared without a plan. Those that do have one, such as the
    // delays and the flanger, pass the plan to their prepare function and no separate rate.
    const float rate = storage.sample_rate;
    const std::size_t n = values.size();

    // The cases follow one pattern: check the number of values, fetch the plan if the kind has
    // one, fill the rows and wrap the state. With no default label, a compiler can warn about an
    // enumerator that lacks a case.
    switch (kind) {
        case StudioKind::StereoDelay: {
            // Preparation wants exactly the descriptor count, while update_studio_values also
            // takes a longer list. Should the check let a wrong count through, rows still yields
            // the full set.
            BV_SETUP_CHECK(n == std::size(STEREO_DELAY_DESCRIPTORS), "stereo delay descriptor shape");
            // get_if gives null when the plan holds another kind's type, which turns a mismatch
            // into an error result; std::get would throw instead.
            const auto* plan = std::get_if<StereoDelayStorage>(&storage.plan);
            if (plan == nullptr) return std::unexpected(plan_mismatch(kind));
            return make_node<StudioKind::StereoDelay>(
                prepare_stereo_delay(*plan, rows(values, STEREO_DELAY_DESCRIPTORS)));
        }
        case StudioKind::PatternDelay: {
            BV_SETUP_CHECK(n == std::size(PATTERN_DELAY_DESCRIPTORS), "pattern delay descriptor shape");
            const auto* plan = std::get_if<PatternDelayStorage>(&storage.plan);
            if (plan == nullptr) return std::unexpected(plan_mismatch(kind));
            return make_node<StudioKind::PatternDelay>(
                prepare_pattern_delay(*plan, rows(values, PATTERN_DELAY_DESCRIPTORS)));
        }
        case StudioKind::Room:
        case StudioKind::AcousticRoom: {
            // Both rooms use the same boxed layouts. The pointer is not const, unlike in the other
            // cases, because the layouts are moved out and the box is freed.
            auto* boxed = std::get_if<std::unique_ptr<RoomLayouts>>(&storage.plan);
            // Two things can be missing: the variant may hold another plan type, or it may hold
            // the right pointer type with nothing in it. Both must be ruled out before the double
            // dereference below.
            if (boxed == nullptr || *boxed == nullptr) return std::unexpected(plan_mismatch(kind));
            // The layouts leave their box, which is released before the
            // node's lines are allocated.
            const RoomLayouts layouts = std::move(**boxed);
            boxed->reset();
            // From here on the two rooms differ in descriptor table and prepare function, though
            // reset_room and process_room later serve both.
            if (kind == StudioKind::Room) {
                BV_SETUP_CHECK(n == std::size(ROOM_DESCRIPTORS), "room descriptor shape");
                return make_node<StudioKind::Room>(prepare_room(layouts, rows(values, ROOM_DESCRIPTORS)));
            }
            BV_SETUP_CHECK(n == std::size(ACOUSTIC_ROOM_DESCRIPTORS), "acoustic room descriptor shape");
            return make_node<StudioKind::AcousticRoom>(
                prepare_acoustic_room(layouts, rows(values, ACOUSTIC_ROOM_DESCRIPTORS)));
        }
        case StudioKind::DeEsser:
            BV_SETUP_CHECK(n == std::size(DE_ESSER_DESCRIPTORS), "de-esser descriptor shape");
            return make_node<StudioKind::DeEsser>(prepare_de_esser(rate, rows(values, DE_ESSER_DESCRIPTORS)));
        case StudioKind::TransientShaper:
            BV_SETUP_CHECK(n == std::size(TRANSIENT_SHAPER_DESCRIPTORS), "transient shaper descriptor shape");
            return make_node<StudioKind::TransientShaper>(
                prepare_transient_shaper(rate, rows(values, TRANSIENT_SHAPER_DESCRIPTORS)));
        case StudioKind::StereoMotion: {
            BV_SETUP_CHECK(n == std::size(TREMOLO_DESCRIPTORS), "stereo motion descriptor shape");
            // The mode decides which table supplies the defaults for rows missing from the list.
            // update_studio_values makes the same choice from the mode kept in the state, so the
            // two have to stay in step.
            const StereoMotionValues v = storage.mode == STEREO_MOTION_PAN ? rows(values, AUTO_PAN_DESCRIPTORS)
                                                                            : rows(values, TREMOLO_DESCRIPTORS);
            return make_node<StudioKind::StereoMotion>(StereoMotionState::create(v, rate, storage.mode));
        }
        case StudioKind::Flanger: {
            BV_SETUP_CHECK(n == std::size(FLANGER_DESCRIPTORS), "flanger descriptor shape");
            const auto* plan = std::get_if<FlangerStorage>(&storage.plan);
            if (plan == nullptr) return std::unexpected(plan_mismatch(kind));
            return make_node<StudioKind::Flanger>(prepare_flanger(*plan, rows(values, FLANGER_DESCRIPTORS)));
        }
        case StudioKind::StereoChorus: {
            BV_SETUP_CHECK(n == std::size(STEREO_CHORUS_DESCRIPTORS), "stereo chorus descriptor shape");
            const auto* plan = std::get_if<StereoChorusStorage>(&storage.plan);
            if (plan == nullptr) return std::unexpected(plan_mismatch(kind));
            // The chorus takes a settings object and not plain rows, so the values pass through
            // the same conversion that its update uses.
            const auto v = rows(values, STEREO_CHORUS_DESCRIPTORS);
            return make_node<StudioKind::StereoChorus>(
                prepare_stereo_chorus(*plan, stereo_chorus_settings_from_values(v)));
        }
        case StudioKind::Saturation:
            BV_SETUP_CHECK(n == std::size(SATURATION_DESCRIPTORS), "saturation descriptor shape");
            return make_node<StudioKind::Saturation>(prepare_saturation(rate, rows(values, SATURATION_DESCRIPTORS)));
        case StudioKind::HarmonicDrive:
            BV_SETUP_CHECK(n == std::size(HARMONIC_DRIVE_DESCRIPTORS), "harmonic drive descriptor shape");
            return make_node<StudioKind::HarmonicDrive>(
                prepare_harmonic_drive(rate, rows(values, HARMONIC_DRIVE_DESCRIPTORS)));
        case StudioKind::Resonance: {
            BV_SETUP_CHECK(n == std::size(RESONANCE_DESCRIPTORS), "resonance descriptor shape");
            const auto* plan = std::get_if<ResonanceAnalysisPlan>(&storage.plan);
            if (plan == nullptr) return std::unexpected(plan_mismatch(kind));
            return make_node<StudioKind::Resonance>(prepare_resonance(*plan, rows(values, RESONANCE_DESCRIPTORS)));
        }
        case StudioKind::Octave:
            BV_SETUP_CHECK(n == std::size(OCTAVE_DESCRIPTORS), "octave descriptor shape");
            return make_node<StudioKind::Octave>(prepare_octave(rate, rows(values, OCTAVE_DESCRIPTORS)));
        case StudioKind::StereoDetune: {
            BV_SETUP_CHECK(n == std::size(STEREO_DETUNE_DESCRIPTORS), "stereo detune descriptor shape");
            const auto* plan = std::get_if<StereoDetuneStorage>(&storage.plan);
            if (plan == nullptr) return std::unexpected(plan_mismatch(kind));
            return make_node<StudioKind::StereoDetune>(
                prepare_stereo_detune(*plan, rows(values, STEREO_DETUNE_DESCRIPTORS)));
        }
        case StudioKind::HarmonicTremolo:
            BV_SETUP_CHECK(n == std::size(HARMONIC_TREMOLO_DESCRIPTORS), "harmonic tremolo descriptor shape");
            // tremolo_values stands in for rows here because the division has to be turned from an
            // index into quarter notes first.
            return make_node<StudioKind::HarmonicTremolo>(prepare_harmonic_tremolo(rate, tremolo_values(values)));
        case StudioKind::EnvelopeFilter:
            BV_SETUP_CHECK(n == std::size(ENVELOPE_FILTER_DESCRIPTORS), "envelope filter descriptor shape");
            return make_node<StudioKind::EnvelopeFilter>(
                prepare_envelope_filter(rate, rows(values, ENVELOPE_FILTER_DESCRIPTORS)));
        case StudioKind::Limiter: {
            BV_SETUP_CHECK(n == std::size(LIMITER_DESCRIPTORS), "limiter descriptor shape");
            const LimiterValues v = limiter_values_in_settings_order(values);
            // The fields are filled by position, so their order has to match what
            // limiter_values_in_settings_order returns. A field added or moved in the settings
            // needs the same change there.
            const TruePeakLimiterSettings settings{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
            return make_node<StudioKind::Limiter>(TruePeakLimiter::prepare(rate, settings));
        }
        case StudioKind::DynamicEq:
            BV_SETUP_CHECK(n == std::size(DYNAMIC_EQ_DESCRIPTORS), "dynamic EQ descriptor shape");
            return make_node<StudioKind::DynamicEq>(prepare_dynamic_eq(rate, rows(values, DYNAMIC_EQ_DESCRIPTORS)));
        case StudioKind::Multiband:
            BV_SETUP_CHECK(n == std::size(MULTIBAND_DESCRIPTORS), "multiband descriptor shape");
            return make_node<StudioKind::Multiband>(prepare_multiband(rate, rows(values, MULTIBAND_DESCRIPTORS)));
        case StudioKind::Expander:
            BV_SETUP_CHECK(n == std::size(EXPANDER_DESCRIPTORS), "expander descriptor shape");
            // The mode is handed over here and nowhere later: update_expander takes rows alone, so
            // a different mode means preparing a new node.
            return make_node<StudioKind::Expander>(
                prepare_expander(rate, storage.mode, rows(values, EXPANDER_DESCRIPTORS)));
        case StudioKind::RotarySpeaker: {
            BV_SETUP_CHECK(n == std::size(ROTARY_DESCRIPTORS), "rotary speaker descriptor shape");
            const auto* plan = std::get_if<RotaryStorage>(&storage.plan);
            if (plan == nullptr) return std::unexpected(plan_mismatch(kind));
            return make_node<StudioKind::RotarySpeaker>(prepare_rotary(*plan, rows(values, ROTARY_DESCRIPTORS)));
        }
        case StudioKind::StereoPhaser:
            BV_SETUP_CHECK(n == std::size(STEREO_PHASER_DESCRIPTORS), "stereo phaser descriptor shape");
            return make_node<StudioKind::StereoPhaser>(
                prepare_stereo_phaser(rate, rows(values, STEREO_PHASER_DESCRIPTORS)));
    }
    // Reached when a number passes the range test at the top but matches no case, for example
    // after the kind count grew without a case being added here.
    return std::unexpected(plan_mismatch(kind));
}

// ---------------------------------------------------------------------------
// Reset, process, update

void reset_studio_node(StudioNode& node) noexcept {
    // The recorded list itself stays, but it no longer counts as applied. The next update
    // therefore reaches the state even if its values equal the last ones, and need not rely on
    // what the kind's reset leaves in place.
    node.applied_valid = false;
    std::visit(Overloaded{
                   [](SlotOf<StudioKind::StereoDelay>& s) { reset_stereo_delay(*s.state); },
                   [](SlotOf<StudioKind::PatternDelay>& s) { reset_pattern_delay(*s.state); },
                   [](SlotOf<StudioKind::Room>& s) { reset_room(*s.state); },
                   [](SlotOf<StudioKind::AcousticRoom>& s) { reset_room(*s.state); },
                   [](SlotOf<StudioKind::DeEsser>& s) { reset_de_esser(*s.state); },
                   [](SlotOf<StudioKind::TransientShaper>& s) { reset_transient_shaper(*s.state); },
                   [](SlotOf<StudioKind::StereoMotion>& s) { reset_stereo_motion(*s.state); },
                   [](SlotOf<StudioKind::Flanger>& s) { reset_flanger(*s.state); },
                   [](SlotOf<StudioKind::StereoChorus>& s) { reset_stereo_chorus(*s.state); },
                   [](SlotOf<StudioKind::Saturation>& s) { reset_saturation(*s.state); },
                   [](SlotOf<StudioKind::HarmonicDrive>& s) { reset_harmonic_drive(*s.state); },
                   [](SlotOf<StudioKind::Resonance>& s) { reset_resonance(*s.state); },
                   [](SlotOf<StudioKind::Octave>& s) { reset_octave(*s.state); },
                   [](SlotOf<StudioKind::StereoDetune>& s) { reset_stereo_detune(*s.state); },
                   [](SlotOf<StudioKind::HarmonicTremolo>& s) { reset_harmonic_tremolo(*s.state); },
                   [](SlotOf<StudioKind::EnvelopeFilter>& s) { reset_envelope_filter(*s.state); },
                   [](SlotOf<StudioKind::Limiter>& s) { s.state->reset(); },
                   [](SlotOf<StudioKind::DynamicEq>& s) { reset_dynamic_eq(*s.state); },
                   [](SlotOf<StudioKind::Multiband>& s) { reset_multiband(*s.state); },
                   [](SlotOf<StudioKind::Expander>& s) { reset_expander(*s.state); },
                   [](SlotOf<StudioKind::RotarySpeaker>& s) { reset_rotary(*s.state); },
                   [](SlotOf<StudioKind::StereoPhaser>& s) { reset_stereo_phaser(*s.state); },
               },
               node.variant);
}

// Runs one stereo frame through the node with the values it last took. The tempo reaches the two
// delays, stereo motion, chorus, harmonic tremolo and phaser; the other kinds ignore it.
// std::visit needs one result type, so a new kind's process function must return the same pair.
std::pair<float, float> process_studio_node(StudioNode& node, float left, float right, double tempo_bpm) noexcept {
    const float l = left;
    const float r = right;
    const double t = tempo_bpm;
    return std::visit(
        Overloaded{
            [&](SlotOf<StudioKind::StereoDelay>& s) { return process_stereo_delay(*s.state, l, r, t); },
            [&](SlotOf<StudioKind::PatternDelay>& s) { return process_pattern_delay(*s.state, l, r, t); },
            [&](SlotOf<StudioKind::Room>& s) { return process_room(*s.state, l, r); },
            [&](SlotOf<StudioKind::AcousticRoom>& s) { return process_room(*s.state, l, r); },
            [&](SlotOf<StudioKind::DeEsser>& s) { return process_de_esser(*s.state, l, r); },
            [&](SlotOf<StudioKind::TransientShaper>& s) { return process_transient_shaper(*s.state, l, r); },
            [&](SlotOf<StudioKind::StereoMotion>& s) { return process_stereo_motion(*s.state, l, r, t); },
            [&](SlotOf<StudioKind::Flanger>& s) { return process_flanger(*s.state, l, r); },
            [&](SlotOf<StudioKind::StereoChorus>& s) {
                // The chorus takes its tempo in a separate call, which has to come first so that
                // this frame is already computed at the current tempo.
                sync_stereo_chorus_tempo(*s.state, t);
                return process_stereo_chorus(*s.state, l, r, true);
            },
            [&](SlotOf<StudioKind::Saturation>& s) { return process_saturation(*s.state, l, r); },
            [&](SlotOf<StudioKind::HarmonicDrive>& s) { return process_harmonic_drive(*s.state, l, r); },
            [&](SlotOf<StudioKind::Resonance>& s) { return process_resonance(*s.state, l, r); },
            [&](SlotOf<StudioKind::Octave>& s) { return process_octave(*s.state, l, r); },
            [&](SlotOf<StudioKind::StereoDetune>& s) { return process_stereo_detune(*s.state, l, r); },
            [&](SlotOf<StudioKind::HarmonicTremolo>& s) { return process_harmonic_tremolo(*s.state, l, r, t); },
            [&](SlotOf<StudioKind::EnvelopeFilter>& s) { return process_envelope_filter(*s.state, l, r); },
            [&](SlotOf<StudioKind::Limiter>& s) { return s.state->process(l, r); },
            [&](SlotOf<StudioKind::DynamicEq>& s) { return process_dynamic_eq(*s.state, l, r); },
            [&](SlotOf<StudioKind::Multiband>& s) { return process_multiband(*s.state, l, r); },
            [&](SlotOf<StudioKind::Expander>& s) { return process_expander(*s.state, l, r); },
            [&](SlotOf<StudioKind::RotarySpeaker>& s) { return process_rotary(*s.state, l, r); },
            [&](SlotOf<StudioKind::StereoPhaser>& s) { return process_stereo_phaser(*s.state, l, r, t); },
        },
        node.variant);
}

// Brings new values into a running node without changing its kind. Kinds that idle on a repeat
// return early when the list matches the recorded one; the others run their update on each call.
void update_studio_values(StudioNode& node, std::span<const double> values) noexcept {
    BV_AUDIO_CHECK(values.size() >= studio_value_count(node.kind()), "studio node update needs the variant's values");
    // The size test guards both the comparison and the copy below, which index applied by the
    // list's length. A longer list is neither compared nor recorded and goes straight to the
    // update.
    const bool idle = idle_on_repeat(node.kind()) && values.size() <= node.applied.size();
    // The flag is tested before the contents, as after a reset they no longer count. The whole
    // list is compared, so a change in an entry beyond the kind's own rows also leads to an
    // update.
    if (idle && node.applied_valid && repeats(values, node.applied)) return;
    if (idle) {
        // A NaN or infinity may be recorded here without harm to the skip, because repeats refuses
        // a list that contains one.
        std::copy(values.begin(), values.end(), node.applied.begin());
        node.applied_valid = true;
    }
    // A span copy, so the lambdas capture a pointer and a length and not the values themselves.
    const auto v = values;
    std::visit(
        Overloaded{
            [v](SlotOf<StudioKind::StereoDelay>& s) {
                // The stereo delay is not among the idle kinds, so this runs even when the list is
                // the same as before.
                update_stereo_delay(*s.state, rows(v, STEREO_DELAY_DESCRIPTORS));
            },
            [v](SlotOf<StudioKind::PatternDelay>& s) {
                update_pattern_delay(*s.state, rows(v, PATTERN_DELAY_DESCRIPTORS));
            },
            [v](SlotOf<StudioKind::Room>& s) { update_room(*s.state, rows(v, ROOM_DESCRIPTORS)); },
            [v](SlotOf<StudioKind::AcousticRoom>& s) {
                update_acoustic_room(*s.state, rows(v, ACOUSTIC_ROOM_DESCRIPTORS));
            },
            [v](SlotOf<StudioKind::DeEsser>& s) { update_de_esser(*s.state, rows(v, DE_ESSER_DESCRIPTORS)); },
            [v](SlotOf<StudioKind::TransientShaper>& s) {
                update_transient_shaper(*s.state, rows(v, TRANSIENT_SHAPER_DESCRIPTORS));
            },
            [v](SlotOf<StudioKind::StereoMotion>& s) {
                // There is no storage plan at this point, so the mode is read from the state. The
                // local name hides the function's parameter: here values means the filled rows,
                // and v is the incoming list.
                const StereoMotionValues values = s.state->mode == STEREO_MOTION_PAN
                                                      ? rows(v, AUTO_PAN_DESCRIPTORS)
                                                      : rows(v, TREMOLO_DESCRIPTORS);
                update_stereo_motion(*s.state, values);
            },
            [v](SlotOf<StudioKind::Flanger>& s) { update_flanger(*s.state, rows(v, FLANGER_DESCRIPTORS)); },
            [v](SlotOf<StudioKind::StereoChorus>& s) {
                // Same two steps as in preparation, rows first and then settings, so equal lists
                // give the chorus equal settings on both paths.
                update_stereo_chorus(*s.state, stereo_chorus_settings_from_values(rows(v, STEREO_CHORUS_DESCRIPTORS)));
            },
            [v](SlotOf<StudioKind::Saturation>& s) { update_saturation(*s.state, rows(v, SATURATION_DESCRIPTORS)); },
            [v](SlotOf<StudioKind::HarmonicDrive>& s) {
                update_harmonic_drive(*s.state, rows(v, HARMONIC_DRIVE_DESCRIPTORS));
            },
            [v](SlotOf<StudioKind::Resonance>& s) { update_resonance(*s.state, rows(v, RESONANCE_DESCRIPTORS)); },
            [v](SlotOf<StudioKind::Octave>& s) { update_octave(*s.state, rows(v, OCTAVE_DESCRIPTORS)); },
            [v](SlotOf<StudioKind::StereoDetune>& s) {
                update_stereo_detune(*s.state, rows(v, STEREO_DETUNE_DESCRIPTORS));
            },
            [v](SlotOf<StudioKind::HarmonicTremolo>& s) { update_harmonic_tremolo(*s.state, tremolo_values(v)); },
            [v](SlotOf<StudioKind::EnvelopeFilter>& s) {
                // The envelope filter is an idle kind, so it gets here only when the early return
                // did not apply, for instance after a changed bit, a non-finite entry or a reset.
                update_envelope_filter(*s.state, rows(v, ENVELOPE_FILTER_DESCRIPTORS));
            },
            [v](SlotOf<StudioKind::Limiter>& s) { update_limiter(*s.state, limiter_values_in_settings_order(v)); },
            [v](SlotOf<StudioKind::DynamicEq>& s) { update_dynamic_eq(*s.state, rows(v, DYNAMIC_EQ_DESCRIPTORS)); },
            [v](SlotOf<StudioKind::Multiband>& s) { update_multiband(*s.state, rows(v, MULTIBAND_DESCRIPTORS)); },
            [v](SlotOf<StudioKind::Expander>& s) { update_expander(*s.state, rows(v, EXPANDER_DESCRIPTORS)); },
            [v](SlotOf<StudioKind::RotarySpeaker>& s) { update_rotary(*s.state, rows(v, ROTARY_DESCRIPTORS)); },
            [v](SlotOf<StudioKind::StereoPhaser>& s) {
                update_stereo_phaser(*s.state, rows(v, STEREO_PHASER_DESCRIPTORS));
            },
        },
        node.variant);
}

}  // namespace fx_core
