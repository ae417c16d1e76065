/*
 * Moves a node's parameters from their slots into its audio state, one pass at a time. Each slot
 * holds a current and a target value, and apply_node_parameters steps the slots, collects the
 * results in a plain array and hands that to the update matching the node kind. Echo and reverb
 * keep the values they last applied and touch only the groups that changed. Once no slot moves, a
 * node whose update is idle on repeated values is marked at rest and skipped, so code that sets a
 * slot must also clear parameters_at_rest on the node.
 */
#include "fx_core/graph/graph_slots.hpp"

#include <algorithm>
#include <cmath>

#include "fx_core/graph/graph_runtime.hpp"
#include "numeric_core/audio_check.hpp"

namespace fx_core {

// SmoothedValue turns the smoothing time and rate into a coefficient once, so later passes need
// neither. The starting value is kept a second time in initial, which set_slot_target leaves alone
// and restore_slots goes back to.
ParameterSlot ParameterSlot::create(const PlannedParameter& planned, float sample_rate) {
    const SmoothedValue smoothed(planned.target, planned.smoothing_ms, static_cast<double>(sample_rate));
    ParameterSlot slot;
    slot.current = smoothed.current;
    slot.target = smoothed.target;
    slot.coefficient = smoothed.coefficient;
    slot.initial = smoothed.current;
    slot.descriptor = planned.descriptor;
    return slot;
}

// Changes only the target, so current glides there over later passes. A NaN or infinite value
// returns false and leaves the slot untouched; a finite one outside the range is accepted and
// clamped. The descriptor must have min <= max, as std::clamp requires.
bool set_slot_target(ParameterSlot& slot, double value) noexcept {
    if (!std::isfinite(value)) return false;
    double target = std::clamp(value, slot.descriptor.min, slot.descriptor.max);
    // Rounding follows the clamp, so a discrete descriptor needs whole-number bounds for the
    // result to stay in range. With a range of 0 to 4, an input of 2.7 becomes 3 and 9 becomes 4.
    if (slot.descriptor.discrete) target = round_half_away(target);
    slot.target = target;
    return true;
}

// Ends a glide at once by taking the target as current; a slot with a non-finite target keeps its
// current value.
void jump_slots(std::span<ParameterSlot> slots) noexcept {
    for (ParameterSlot& slot : slots) {
        if (std::isfinite(slot.target)) slot.current = slot.target;
    }
}

// Sets the target together with current; otherwise the next pass would glide back towards the old
// target.
void restore_slots(std::span<ParameterSlot> slots) noexcept {
    for (ParameterSlot& slot : slots) {
        if (std::isfinite(slot.initial)) {
            slot.current = slot.initial;
            slot.target = slot.initial;
        }
    }
}

namespace {

// Upper limit of values per pass for the nodes that are not studio nodes. Slots beyond it are not
// stepped, and entries without a slot stay 0.
constexpr std::size_t PASS_VALUES = 16;
using PassValues = std::array<double, PASS_VALUES>;

// True when any of v[first .. first + count) differs bitwise from what was
// applied, or is NaN: a NaN never equals the value it replaced, even one with
// the same bits.
template <std::size_t N>
bool changed(const PassValues& v, const std::array<double, N>& applied, std::size_t first, std::size_t count) {
    for (std::size_t i = first; i < first + count; ++i) {
        if (std::isnan(v[i]) || !bits_equal(v[i], applied[i])) return true;
    }
    return false;
}

// Low-pass and high-pass take two values, so the second spec field is fixed at 0 and v[1] moves to
// the third field. The other shapes use v[0] to v[2] in order.
EqBandSpec eq_spec(FilterShape shape, const PassValues& v) {
    if (shape == FilterShape::LowPass || shape == FilterShape::HighPass) return {v[0], 0.0, v[1], shape};
    return {v[0], v[1], v[2], shape};
}

// The ten values form three groups, 0 to 5, 6, and 7 to 9, so a change in one does not reapply the
// others.
void update_echo(EchoNodeState& s, const PassValues& v) {
    if (changed(v, s.applied, 0, 6)) {
        s.engine.apply(EchoSettings{v[0], v[1], v[2], v[3], v[4], v[5] >= 0.5});
    }
    // A non-finite offset is not passed on; the engine keeps the offset it has.
    if (changed(v, s.applied, 6, 1) && std::isfinite(v[6])) s.engine.set_offset(v[6]);
    if (changed(v, s.applied, 7, 3)) s.engine.wet.set(v[7], v[8], v[9]);
    // The copy comes last because the checks above compare against the previous pass.
    std::copy_n(v.begin(), s.applied.size(), s.applied.begin());
}

void update_reverb(ReverbNodeState& s, const PassValues& v) {
    if (changed(v, s.applied, 0, 4)) {
        s.reverb.set_levels(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                            static_cast<float>(v[3]));
    }
    if (changed(v, s.applied, 4, 2)) s.reverb.set_diffusion(static_cast<float>(v[4]), static_cast<float>(v[5]));
    if (changed(v, s.applied, 6, 3)) s.reverb.wet.set(v[6], v[7], v[8]);
    std::copy_n(v.begin(), s.applied.size(), s.applied.begin());
}

// Steps slots 0 .. out.size() − 1 into out; true when any value changed its
// bits or is not finite.
bool step_slots(std::span<ParameterSlot> slots, std::span<double> out) noexcept {
    // Each slot is stepped before moved is evaluated, so the short-circuit never skips a step. A
    // non-finite value counts as movement, which keeps the node from being put to rest.
    bool moved = false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double before = slots[i].current;
        out[i] = smoothed_parameter(slots, i);
        moved = moved || !bits_equal(before, out[i]) || !std::isfinite(out[i]);
    }
    return moved;
}

// Nodes whose update does nothing when handed again the values it took last.
bool idles_on_repeat(const RuntimeNode& node) noexcept {
    switch (node.kind) {
        case RuntimeNodeKind::Input:
        case RuntimeNodeKind::Balance:
        case RuntimeNodeKind::Gain:
        case RuntimeNodeKind::StereoImage: return true;
        // Studio nodes answer by their own kind; a state that does not hold a StudioNode counts as
        // not idle.
        case RuntimeNodeKind::Studio: {
            const auto* studio = std::get_if<StudioNode>(&node.state);
            return studio != nullptr && studio_idles_on_repeat(studio->kind());
        }
        default: return false;
    }
}

bool update_studio_slots(StudioNode& studio, std::span<ParameterSlot> slots) noexcept {
    std::array<double, STUDIO_MAX_VALUE_COUNT> values{};
    const std::size_t wanted = studio_value_count(studio.kind());
    BV_AUDIO_CHECK(wanted <= slots.size(), "studio node values match its descriptor rows");
    // Takes the smallest of the three sizes, so even when the check above fails neither the slots
    // nor the array is read past its end.
    const std::size_t count = std::min({wanted, slots.size(), values.size()});
    const bool moved = step_slots(slots, std::span<double>(values.data(), count));
    update_studio_values(studio, std::span<const double>(values.data(), count));
    return moved;
}

}  // namespace

// Steps and updates unconditionally: it neither reads nor sets a rest flag, and the movement
// result is dropped.
void update_studio_node(StudioNode& studio, std::span<ParameterSlot> slots) noexcept {
    (void)update_studio_slots(studio, slots);
}

void apply_node_parameters(RuntimeNode& node) noexcept {
    // A pass in which no slot moved left such a node as it found it, and so
    // would every further pass until a slot is set again.
    if (node.parameters_at_rest) return;
    if (node.kind == RuntimeNodeKind::Studio) {
        if (auto* studio = std::get_if<StudioNode>(&node.state)) {
            const bool moved = update_studio_slots(*studio, node.parameters);
            node.parameters_at_rest = !moved && idles_on_repeat(node);
        }
        return;
    }
    PassValues v{};
    const std::size_t count = std::min(node.parameters.size(), PASS_VALUES);
    const bool moved = step_slots(node.parameters, std::span<double>(v.data(), count));
    // The flag takes effect from the next pass; this one still runs the update below. That matters
    // after jump_slots, where current already equals the target and the step may see no movement
    // although the node has not received the value yet.
    node.parameters_at_rest = !moved && idles_on_repeat(node);

    switch (node.kind) {
        case RuntimeNodeKind::EqBand:
            if (auto* band = std::get_if<std::unique_ptr<EqBand>>(&node.state)) {
                (*band)->update(eq_spec((*band)->spec.shape, v));
            }
            break;
        case RuntimeNodeKind::Echo:
            if (auto* echo = std::get_if<std::unique_ptr<EchoNodeState>>(&node.state)) update_echo(**echo, v);
            break;
        case RuntimeNodeKind::Reverb:
            if (auto* reverb = std::get_if<std::unique_ptr<ReverbNodeState>>(&node.state)) update_reverb(**reverb, v);
            break;
        case RuntimeNodeKind::StereoImage:
            // Only the stepped values are passed, not the zero-padded array. The imager replaces a
            // missing value with its default, whereas a padded 0 for width would collapse the
            // image to mono.
            if (auto* image = std::get_if<std::unique_ptr<StereoImager>>(&node.state)) {
                (*image)->update(std::span<const double>(v.data(), count));
            }
            break;
        case RuntimeNodeKind::BusDynamics:
            if (auto* bus = std::get_if<std::unique_ptr<BusDynamicsNode>>(&node.state)) update_bus_dynamics_node(**bus, v);
            break;
        case RuntimeNodeKind::Compressor:
            if (auto* comp = std::get_if<std::unique_ptr<CompressorNode>>(&node.state)) update_compressor_node(**comp, v);
            break;
        case RuntimeNodeKind::Drive:
            if (auto* drive = std::get_if<std::unique_ptr<DriveNode>>(&node.state)) update_drive_node(**drive, v);
            break;
        case RuntimeNodeKind::Modulation:
            if (auto* mod = std::get_if<std::unique_ptr<ModulationNode>>(&node.state)) update_modulation_node(**mod, v);
            break;
        case RuntimeNodeKind::Phaser:
            if (auto* phaser = std::get_if<std::unique_ptr<PhaserNode>>(&node.state)) update_phaser_node(**phaser, v);
            break;
        // The first three have no state to update here, and Studio has already returned above.
        case RuntimeNodeKind::Input:
        case RuntimeNodeKind::Balance:
        case RuntimeNodeKind::Gain:
        case RuntimeNodeKind::Studio: break;
    }
}

}  // namespace fx_core
