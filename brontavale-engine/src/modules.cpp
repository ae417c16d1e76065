/*
 * Creates the processor for a module kind and reads single control values for it. The slot passed
 * to read_control indexes both the value array and the module's catalog row, so the two must keep
 * the same order.
 */
#include "bv_engine/modules.hpp"

#include "numeric_core/audio_check.hpp"

namespace bv_engine {

float read_control(ControlValues values, const ModuleSpec& spec, std::size_t slot) noexcept {
    BV_AUDIO_CHECK(slot < spec.controls.size(), "control slot beyond the module's catalog row");
    // Guards both lookups below, so a slot past the row yields 0 instead of an out-of-range read.
    if (slot >= spec.controls.size()) return 0.0f;
    const ControlSpec& control = spec.controls[slot];
    const float value = values[slot];
    // For such controls the default means off. If the default is 20, exactly 20 reads as 0 while
    // 20.5 passes through unchanged.
    if (control.off_at_default && value == control.default_value) return 0.0f;
    return value;
}

// The caller owns the module. A new kind needs a case here, or it falls through to the null
// return, as does a value outside the enum.
std::unique_ptr<BassModule> make_bass_module(ModuleKind kind, float sample_rate, std::size_t max_block) {
    switch (kind) {
        case ModuleKind::Gate: return std::make_unique<GateModule>(sample_rate);
        case ModuleKind::Comp: return std::make_unique<CompModule>(sample_rate);
        case ModuleKind::Drive: return std::make_unique<DriveModule>(sample_rate, max_block);
        case ModuleKind::Eq: return std::make_unique<EqModule>(sample_rate);
        case ModuleKind::Cab: return std::make_unique<CabModule>(sample_rate, max_block);
        case ModuleKind::Preamp: return std::make_unique<PreampModule>(sample_rate);
        case ModuleKind::Limiter: return std::make_unique<LimiterModule>(sample_rate);
        case ModuleKind::Chorus: return std::make_unique<ChorusModule>(sample_rate, max_block);
        case ModuleKind::Delay: return std::make_unique<DelayModule>(sample_rate);
        case ModuleKind::Reverb: return std::make_unique<ReverbModule>(sample_rate);
        case ModuleKind::Octave: return std::make_unique<OctaveModule>(sample_rate);
        case ModuleKind::Envelope: return std::make_unique<EnvelopeModule>(sample_rate);
        case ModuleKind::DynamicEq: return std::make_unique<DynamicEqModule>(sample_rate);
        case ModuleKind::Expander: return std::make_unique<ExpanderModule>(sample_rate);
        case ModuleKind::AcousticRoom: return std::make_unique<AcousticRoomModule>(sample_rate);
        case ModuleKind::StereoImage: return std::make_unique<StereoImageModule>(sample_rate);
    }
    return nullptr;
}

}  // namespace bv_engine
