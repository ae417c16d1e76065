/*
 * Wraps four effects that run as fx_core graphs: expander, dynamic EQ, acoustic room and stereo
 * image. The constructor builds a graph for the sample rate, apply() copies control values into it
 * by position, and the process calls run audio through it in place. Because the copy goes by
 * position, the catalog order of a module's controls must match the order its graph expects.
 * Meters read back from the graph's runtime state.
 */
#include <algorithm>
#include <cmath>

#include "fx_core/numeric.hpp"
#include "bv_engine/modules.hpp"

namespace bv_engine {

namespace {

// The first N control values of a slot, as the graph takes them.
template <std::size_t N>
std::array<float, N> raw_controls(ControlValues values, std::size_t first = 0) noexcept {
    // Nothing is checked here: `first + N` must not exceed the number of values, or the copy reads
    // past the end.
    std::array<float, N> out{};
    std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(first), N, out.begin());
    return out;
}

template <std::size_t N>
void process_frames_mono(fx_core::SingleEffectGraph<N>& graph, std::span<float> samples) noexcept {
    fx_core::process_single_effect_mono(graph, samples);
}

template <std::size_t N>
void process_frames_stereo(fx_core::SingleEffectGraph<N>& graph, std::span<float> left,
                           std::span<float> right) noexcept {
    fx_core::process_single_effect_stereo(graph, left, right);
}

}  // namespace

// ---------------------------------------------------------------------------
// Expander

ExpanderModule::ExpanderModule(float sample_rate)
    : graph(fx_core::build_expander_graph(sample_rate, fx_core::NodeKind::expander(0), fx_core::EXPANDER_DESCRIPTORS)) {}

void ExpanderModule::apply(ControlValues values, const ModuleSpec& spec) noexcept {
    std::array<float, 16> v = raw_controls<16>(values);
    // Bounded by both the 16 copied values and the catalog row, so a shorter row leaves the
    // remaining values as they came.
    const std::size_t count = std::min(v.size(), spec.controls.size());
    for (std::size_t i = 0; i < count; ++i) {
        const ControlSpec& control = spec.controls[i];
        // Key filters at their defaults are off, which the node reads as 0.
        if (control.off_at_default && v[i] == control.default_value) v[i] = 0.0f;
    }
    (void)fx_core::push_controls(graph, v);
}

void ExpanderModule::process_mono(std::span<float> samples) noexcept { process_frames_mono(graph, samples); }

void ExpanderModule::process_stereo(std::span<float> left, std::span<float> right) noexcept {
    process_frames_stereo(graph, left, right);
}

float ExpanderModule::meter() const noexcept {
    const auto reduction = fx_core::expander_readout(graph.runtime, fx_core::SINGLE_EFFECT_IDENTITY);
    // With no readout from the graph the meter shows no reduction; otherwise it shows the larger
    // of the pair, so the harder-working side is seen.
    if (!reduction) return 0.0f;
    return static_cast<float>(fx_core::nan_max(reduction->first, reduction->second));
}

void ExpanderModule::reset() noexcept { fx_core::reset_single_effect(graph); }

// Gives the reduction in dB for one input level, as a positive amount. With threshold -40, ratio 2
// and knee 6, an input of -50 is 10 below and gives 10; at -40 the knee formula gives 9 / 12 =
// 0.75; from -37 upward it is 0.
float expander_curve_point(float threshold, float ratio, float knee, float range, float input_db) noexcept {
    float x = threshold - input_db;
    const float half = knee / 2.0f;
    if (x <= -half) {
        x = 0.0f;
    } else if (x < half) {
        // The quadratic meets both straight parts: it is 0 at `-half` and equals `half` at `half`.
        // A knee of 0 never gets here, since no value is both above 0 and below 0, so the division
        // cannot be by zero.
        x = (x + half) * (x + half) / (2.0f * knee);
    }
    const float reduction = (ratio - 1.0f) * x;
    // Tested before std::min because comparisons with NaN are false and would not choose reliably.
    // A NaN counts as full reduction, so the result stays at the range limit.
    if (std::isnan(reduction)) return range;
    return std::min(range, reduction);
}

// ---------------------------------------------------------------------------
// Dynamic EQ

DynamicEqModule::DynamicEqModule(float sample_rate)
    : graph(fx_core::build_dynamic_eq_graph(sample_rate, fx_core::NodeKind::of(fx_core::NodeKindTag::DynamicEq),
                                            fx_core::DYNAMIC_EQ_DESCRIPTORS)) {}

// The values go in unchanged, so unlike the expander no control is turned to 0 at its default.
void DynamicEqModule::apply(ControlValues values, const ModuleSpec& spec) noexcept {
    (void)spec;
    (void)fx_core::push_controls(graph, raw_controls<13>(values));
}

void DynamicEqModule::process_mono(std::span<float> samples) noexcept { process_frames_mono(graph, samples); }

void DynamicEqModule::process_stereo(std::span<float> left, std::span<float> right) noexcept {
    process_frames_stereo(graph, left, right);
}

float DynamicEqModule::meter() const noexcept {
    // A missing readout counts as 0, the same as no activity.
    return fx_core::dynamic_eq_readout(graph.runtime, fx_core::SINGLE_EFFECT_IDENTITY).value_or(0.0f);
}

void DynamicEqModule::reset() noexcept { fx_core::reset_single_effect(graph); }

// ---------------------------------------------------------------------------
// Acoustic room

AcousticRoomModule::AcousticRoomModule(float sample_rate)
    : graph(fx_core::build_envelope_graph(sample_rate, fx_core::NodeKind::of(fx_core::NodeKindTag::AcousticRoom),
                                          fx_core::ACOUSTIC_ROOM_DESCRIPTORS)) {}

// Takes the first 18 values in catalog order; adding or moving a control there means changing this
// count or the graph's descriptors too.
void AcousticRoomModule::apply(ControlValues values, const ModuleSpec& spec) noexcept {
    (void)spec;
    (void)fx_core::push_controls(graph, raw_controls<18>(values));
}

void AcousticRoomModule::process_stereo(std::span<float> left, std::span<float> right) noexcept {
    process_frames_stereo(graph, left, right);
}

void AcousticRoomModule::reset() noexcept { fx_core::reset_graph(graph.runtime, false); }

// ---------------------------------------------------------------------------
// Stereo image

StereoImageModule::StereoImageModule(float sample_rate) : graph(fx_core::build_stereo_image_graph(sample_rate)) {}

void StereoImageModule::apply(ControlValues values, const ModuleSpec& spec) noexcept {
    (void)spec;
    // This graph has its own push and process functions, so the helpers at the top of the
    // namespace that run the other effects do not apply to it.
    fx_core::push_controls_8(graph, raw_controls<8>(values));
}

void StereoImageModule::process_stereo(std::span<float> left, std::span<float> right) noexcept {
    fx_core::process_stereo_image(graph, left, right);
}

// The runtime sits one level deeper here, because the stereo image type wraps an inner graph.
void StereoImageModule::reset() noexcept { fx_core::reset_graph(graph.graph.runtime, false); }

}  // namespace bv_engine
