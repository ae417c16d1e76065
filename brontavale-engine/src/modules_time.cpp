/*
 * Adapts chorus, delay and reverb engines from fx_core to the module interface: apply reads the
 * controls, limits or converts some of them and hands them on, and process_stereo works in place
 * on the two channels. Delay and reverb pass the audio straight to one engine. The chorus instead
 * keeps a mono classic engine and a stereo one moving together in each block, and the studio
 * object crossfades between them.
 */
#include <algorithm>
#include <cmath>

#include "bv_engine/modules.hpp"
#include "fx_core/numeric.hpp"

namespace bv_engine {

// ---------------------------------------------------------------------------
// Chorus

namespace {

constexpr fx_core::ModulationSettings CLASSIC_INITIAL{3, 0.8f, 0.5f, 0.7f, 0.35f, 14.0f, 6.0f};

}  // namespace

// work holds at least one sample because process_stereo advances by its size, and a step of zero
// would loop without end.
ChorusModule::ChorusModule(float sample_rate, std::size_t max_block)
    : classic(sample_rate, CLASSIC_INITIAL),
      studio(fx_core::standalone_chorus_new(sample_rate)),
      work(std::max<std::size_t>(max_block, 1), 0.0f) {}

void ChorusModule::apply(ControlValues values, const ModuleSpec& spec) noexcept {
    const ControlReader<ModuleKind::Chorus> controls{values, spec};
    const float rate = controls.read<"rate">();
    const float depth = controls.read<"depth">();
    const float mix = controls.read<"mix">();
    classic.set_settings(fx_core::ModulationSettings{3, rate, depth, 0.75f, mix, 12.0f, 4.5f});

    // Voices 0..3 is the choice index; the chorus counts 1..4. NaN gives one voice.
    const float voices = std::clamp(controls.read<"voices">(), 0.0f, 3.0f);
    fx_core::StereoChorusSettings s;
    s.rate_hz = rate;
    s.cycle_beats = 0.0;
    s.base_delay_ms = controls.read<"base">();
    // Depth scales the excursion: 4 ms at a depth of 0.5 swings by 2 ms.
    s.excursion_ms = static_cast<double>(controls.read<"excursion">()) * static_cast<double>(depth);
    s.tap_spread_ms = controls.read<"tap_spread">();
    s.voice_phase_spread = controls.read<"spread">();
    s.right_phase_degrees = controls.read<"phase">();
    s.blend = controls.read<"wave">();
    s.drift = controls.read<"drift">();
    s.low_cut_hz = controls.read<"lowcut">();
    s.high_cut_hz = controls.read<"highcut">();
    s.width = controls.read<"width">();
    s.wet_gain_db = controls.read<"wet_gain">();
    s.dry_wet = mix;
    // A control value of 2.4 rounds to 2 and gives 3 voices. The clamp keeps the sum at 4 or less,
    // so it fits eight bits.
    s.voices = static_cast<std::uint8_t>(fx_core::saturating_cast<std::uint8_t>(fx_core::round_half_away(voices)) + 1);
    fx_core::update_stereo_chorus(studio.chorus, s);

    // Snaps by itself while nothing has been processed since build or reset.
    fx_core::standalone_chorus_set_crossfade(studio, controls.read<"engine">() >= 0.5f ? 1.0 : 0.0);
}

void ChorusModule::process_stereo(std::span<float> left, std::span<float> right) noexcept {
    const std::size_t frames = std::min(left.size(), right.size());
    for (std::size_t start = 0; start < frames; start += work.size()) {
        const std::size_t count = std::min(work.size(), frames - start);
        const std::span<float> mono = std::span(work).first(count);
        // The sum has to be taken before the studio call below writes its output over left and
        // right.
        for (std::size_t i = 0; i < count; ++i) mono[i] = (left[start + i] + right[start + i]) / 2.0f;
        // Once the crossfade sits on the stereo chorus the classic engine's
        // output goes unused, but its history and LFO keep moving so that a
        // switch back sounds as if it had run all along.
        const fx_core::SmoothedValue& fade = studio.crossfade;
        // Both tests are needed: a target of 1 shows that no fade away is pending, and comparing
        // current as a float accepts a value such as 1 - 1e-9 that rounds to 1.
        if (fade.target == 1.0 && static_cast<float>(fade.current) == 1.0f) {
            classic.advance(mono);
        } else {
            classic.process(mono);
        }
        fx_core::standalone_chorus_process_block(studio, left.subspan(start, count), right.subspan(start, count),
                                                 mono, mono);
    }
}

void ChorusModule::reset() noexcept {
    classic.reset();
    fx_core::standalone_chorus_reset(studio);
}

// ---------------------------------------------------------------------------
// Delay

DelayModule::DelayModule(float sample_rate) : engine(fx_core::EchoEngine::create(1400.0f, sample_rate)) {}

void DelayModule::apply(ControlValues values, const ModuleSpec& spec) noexcept {
    const ControlReader<ModuleKind::Delay> controls{values, spec};
    // Routing works as an index from 0 to 2: from 0.5 up it sets the last settings flag, and from
    // 1.5 up it also sums the input, so 2 turns on both.
    const float routing = controls.read<"routing">();
    settings = fx_core::EchoSettingsF32{controls.read<"time">(),
                                        controls.read<"feedback">(),
                                        controls.read<"mix">(),
                                        controls.read<"feedback_tone">(),
                                        controls.read<"glide">(),
                                        routing >= 0.5f};
    engine.set(settings);
    engine.summed_input = routing >= 1.5f;

    const float offset = controls.read<"offset">();
    if (std::isfinite(offset)) {
        // The offset is limited to 100 ms either way and converted to samples: 25 ms at 48 samples
        // per ms is 1200. A non-finite value keeps the previous target.
        engine.target_offset = static_cast<double>(std::clamp(offset, -100.0f, 100.0f)) * engine.samples_per_ms;
        // Before the engine has started there is no sound to glide from, so the offset jumps to
        // its target.
        if (!engine.started) engine.current_offset = engine.target_offset;
    }

    // The cuts are flagged off-at-default, so their defaults arrive as 0 (off).
    engine.wet.set(controls.read<"lowcut">(), controls.read<"highcut">(),
                   controls.read<"width">());
}

void DelayModule::process_stereo(std::span<float> left, std::span<float> right) noexcept { engine.render(left, right); }

void DelayModule::reset() noexcept {
    engine.reset();
    // The settings kept by the last apply are given again after the engine's own reset, so the
    // order matters.
    engine.set_immediate(settings);
}

// ---------------------------------------------------------------------------
// Reverb

ReverbModule::ReverbModule(float sample_rate) : reverb(fx_core::DattorroReverb::create(sample_rate)) {}

void ReverbModule::apply(ControlValues values, const ModuleSpec& spec) noexcept {
    const ControlReader<ModuleKind::Reverb> controls{values, spec};
    // A non-finite value keeps the previous one.
    const float decay = controls.read<"decay">();
    // The finite test comes first because std::clamp would let a NaN through; an infinity is
    // ignored too rather than pinned to a limit. Keeping decay below 1 lets the tail die away.
    if (std::isfinite(decay)) reverb.decay = std::clamp(decay, 0.0f, 0.999f);
    reverb.set_damping(controls.read<"damping">());
    const float predelay = controls.read<"predelay">();
    if (std::isfinite(predelay)) reverb.predelay_ms = std::clamp(predelay, 0.0f, 200.0f);
    const float mix = controls.read<"mix">();
    if (std::isfinite(mix)) reverb.mix = std::clamp(mix, 0.0f, 1.0f);
    reverb.set_diffusion(controls.read<"diffusion">(), controls.read<"density">());
    reverb.wet.set(controls.read<"lowcut">(), controls.read<"highcut">(),
                   controls.read<"width">());
}

void ReverbModule::process_stereo(std::span<float> left, std::span<float> right) noexcept {
    reverb.process_block(left, right);
}

void ReverbModule::reset() noexcept { reverb.reset(); }

}  // namespace bv_engine
