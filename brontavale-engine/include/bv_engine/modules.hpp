#pragma once
// The uniform interface the prepared chain runs every module kind through, the
// control reader the adapters share, the factory, and the adapters themselves.
// Adapters allocate only while they are built; apply, the process calls and
// reset take no lock and allocate nothing, so the chain may call them on the
// audio thread.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "bv_engine/catalog.hpp"
#include "fx_core/chorus.hpp"
#include "fx_core/compressor.hpp"
#include "fx_core/convolver.hpp"
#include "fx_core/delay.hpp"
#include "fx_core/distortion.hpp"
#include "fx_core/filters.hpp"
#include "fx_core/gate.hpp"
#include "fx_core/modulation.hpp"
#include "fx_core/numeric.hpp"
#include "fx_core/outputdynamics.hpp"
#include "fx_core/reverb.hpp"
#include "fx_core/stretch.hpp"
#include "fx_core/graph/graph_single.hpp"

namespace bv_engine {

// How the chain may call an adapter.
enum class ChannelMode : std::uint8_t { Mono = 0, Stereo = 1, Both = 2 };

// One rack slot's control values, in the kind's catalog order.
using ControlValues = std::span<const float, MAX_CONTROLS>;
using Readout = std::pair<float, float>;

// The chain dispatches on channel_mode, so it never calls the unused process
// form; the defaults below make such a call harmless anyway.
class BassModule {
public:
    virtual ~BassModule() = default;
    virtual ChannelMode channel_mode() const noexcept = 0;
    virtual void apply(ControlValues values, const ModuleSpec& spec) noexcept = 0;
    virtual void process_mono(std::span<float> samples) noexcept { (void)samples; }
    // Frames: the shorter of the two lengths.
    virtual void process_stereo(std::span<float> left, std::span<float> right) noexcept {
        (void)left;
        (void)right;
    }
    // Current gain reduction in dB, positive.
    virtual float meter() const noexcept { return 0.0f; }
    virtual Readout readout_a() const noexcept { return {0.0f, 0.0f}; }
    virtual Readout readout_b() const noexcept { return {0.0f, 0.0f}; }
    virtual std::uint64_t latency() const noexcept { return 0; }
    // Clears signal state and snaps smoothed values; settings stay.
    virtual void reset() noexcept = 0;
};

// A control key as a template argument, so that it is looked up while compiling.
template <std::size_t N>
struct ControlKey {
    char text[N]{};
    consteval ControlKey(const char (&key)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = key[i];
    }
    constexpr std::string_view view() const noexcept { return {text, N - 1}; }
};

// The slot of a kind's control in its catalog row: a key the kind lacks does
// not build.
template <ModuleKind Kind, ControlKey Key>
inline constexpr std::size_t CONTROL_SLOT = [] {
    constexpr std::optional<std::size_t> slot = MODULE_CATALOG[kind_index(Kind)].control_index(Key.view());
    static_assert(slot.has_value() && *slot < MAX_CONTROLS, "the module's catalog row has no such control");
    return *slot;
}();

// The value in a control slot; an off_at_default control at exactly its
// default reads 0 ("off"). A slot beyond the catalog row reads 0.
float read_control(ControlValues values, const ModuleSpec& spec, std::size_t slot) noexcept;

// An adapter's controls by key, each key resolved to its slot while compiling.
template <ModuleKind Kind>
struct ControlReader {
    ControlValues values;
    const ModuleSpec& spec;

    template <ControlKey Key>
    float read() const noexcept {
        return read_control(values, spec, CONTROL_SLOT<Kind, Key>);
    }
    // N raw values from the slot of First on.
    template <std::size_t N, ControlKey First>
    std::array<float, N> raw_from() const noexcept {
        constexpr std::size_t first = CONTROL_SLOT<Kind, First>;
        static_assert(first + N <= MAX_CONTROLS, "the controls run past the rack slot");
        std::array<float, N> out{};
        for (std::size_t i = 0; i < N; ++i) out[i] = values[first + i];
        return out;
    }
};

// The adapter of a kind, built at the chain's rate for blocks of at most
// max_block frames. Never null.
std::unique_ptr<BassModule> make_bass_module(ModuleKind kind, float sample_rate, std::size_t max_block);

// ---------------------------------------------------------------------------
// Dynamics adapters

struct GateModule final : BassModule {
    fx_core::SimpleExpander node;

    explicit GateModule(float sample_rate);
    ChannelMode channel_mode() const noexcept override { return ChannelMode::Mono; }
    void apply(ControlValues values, const ModuleSpec& spec) noexcept override;
    void process_mono(std::span<float> samples) noexcept override;
    void reset() noexcept override;
};

struct CompModule final : BassModule {
    fx_core::StudioCompressor compressor;
    float blend = 1.0f;
    float makeup_gain = 1.0f;  // linear; the compressor's own makeup stays 0

    explicit CompModule(float sample_rate);
    ChannelMode channel_mode() const noexcept override { return ChannelMode::Both; }
    void apply(ControlValues values, const ModuleSpec& spec) noexcept override;
    void process_mono(std::span<float> samples) noexcept override;
    void process_stereo(std::span<float> left, std::span<float> right) noexcept override;
    float meter() const noexcept override;
    void reset() noexcept override;

private:
    std::pair<float, float> frame(const fx_core::CompressorOutput& o) const noexcept;
    // The compressor's results for one block of frames, written to the audio.
    void write(std::size_t n, float* left, float* right) noexcept;
    fx_core::CompressorBlock block_{};
};

struct LimiterModule final : BassModule {
    fx_core::BusDynamics dynamics;
    float output_level = 1.0f;

    explicit LimiterModule(float sample_rate);
    ChannelMode channel_mode() const noexcept override { return ChannelMode::Stereo; }
    void apply(ControlValues values, const ModuleSpec& spec) noexcept override;
    void process_stereo(std::span<float> left, std::span<float> right) noexcept override;
    float meter() const noexcept override;
    void reset() noexcept override;
};

// ---------------------------------------------------------------------------
// Tone adapters

// One direct-form-I biquad in 32 bits. A non-finite input counts as 0; a
// non-finite output clears the stage and gives 0, so one bad sample cannot
// latch the filter.
struct ToneStage {
    fx_core::BiquadCoefficientsF32 coefficients{};
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    // Inline so a block loop over a local copy keeps the histories in
    // registers instead of storing and reloading them every sample.
    float tick(float x) noexcept {
        const float in = std::isfinite(x) ? x : 0.0f;
        const auto& c = coefficients;
        const float y = c.b0 * in + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        if (!std::isfinite(y)) {
            clear();
            return 0.0f;
        }
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = y;
        return y;
    }
    void clear() noexcept { x1 = x2 = y1 = y2 = 0.0f; }
    // Subnormal histories set to 0, once per block: after the input stops a
    // float biquad otherwise settles on subnormal numbers and keeps them.
    void flush_denormals() noexcept {
        x1 = fx_core::flush_subnormal(x1);
        x2 = fx_core::flush_subnormal(x2);
        y1 = fx_core::flush_subnormal(y1);
        y2 = fx_core::flush_subnormal(y2);
    }
};

inline constexpr std::size_t DRIVE_LATENCY = 42;

struct DriveModule final : BassModule {
    fx_core::DriveStage stage;
    std::size_t work_length;
    std::vector<float> dry;       // the delayed input of one chunk
    std::vector<float> dry_line;  // latency + 1 samples
    std::size_t write_position = 0;
    std::size_t delay = 0;  // the stage's latency
    float blend = 1.0f;

    DriveModule(float sample_rate, std::size_t max_block);
    ChannelMode channel_mode() const noexcept override { return ChannelMode::Mono; }
    void apply(ControlValues values, const ModuleSpec& spec) noexcept override;
    void process_mono(std::span<float> samples) noexcept override;
    std::uint64_t latency() const noexcept override { return delay; }
    void reset() noexcept override;
};

struct EqModule final : BassModule {
    float sample_rate;
    std::array<ToneStage, 5> stages{};
    std::array<float, 5> applied{};  // low, low_mid, high_mid, high, hpf
    // The five bands in one AVX2 register where the processor has them; same bits.
    bool wide_cascade = false;

    explicit EqModule(float sample_rate);
    ChannelMode channel_mode() const noexcept override { return ChannelMode::Mono; }
    void apply(ControlValues values, const ModuleSpec& spec) noexcept override;
    void process_mono(std::span<float> samples) noexcept override;
    void reset() noexcept override;
    // Asks for the AVX2 cascade or the baseline one; false when AVX2 was
    // asked for and the processor lacks it (the baseline one stays).
    bool use_wide_cascade(bool wide) noexcept;
};

struct PreampModule final : BassModule {
    float sample_rate;  // at least 8000
    float input_gain = 1.0f;
    float grit = 0.22f;
    float output_gain = 1.0f;
    float low_coefficient;
    float low = 0.0f;
    ToneStage bass, mid, treble;
    // NaN until the first apply, so that apply redesigns every band.
    float applied_bass, applied_mid, applied_treble;
    int voicing = 1;
    int applied_voicing = 1;
    // The shaper in AVX2 lanes where the processor has them; same bits.
    bool wide_shaper = false;

    explicit PreampModule(float sample_rate);
    ChannelMode channel_mode() const noexcept override { return ChannelMode::Mono; }
    void apply(ControlValues values, const ModuleSpec& spec) noexcept override;
    void process_mono(std::span<float> samples) noexcept override;
    void reset() noexcept override;
    // Asks for the AVX2 shaper or the baseline one; false when AVX2 was
    // asked for and the processor lacks it (the baseline one stays).
    bool use_wide_shaper(bool wide) noexcept;
};

inline constexpr std::size_t CAB_VOICING_COUNT = 5;
inline constexpr std::uint32_t CAB_SWITCH_SAMPLES = 256;

struct CabModule final : BassModule {
    std::vector<fx_core::Convolver> convolvers;  // one per voicing, in choice order
    std::vector<float> work;
    std::size_t current = 0;
    std::size_t previous = 0;
    bool switching = false;
    std::uint32_t remaining = 0;
    float level = 0.85f;
    float level_target = 0.85f;
    float level_coefficient;

    CabModule(float sample_rate, std::size_t max_block);
    ChannelMode channel_mode() const noexcept override { return ChannelMode::Mono; }
    void apply(ControlValues values, const ModuleSpec& spec) noexcept override;
    void process_mono(std::span<float> samples) noexcept override;
    void reset() noexcept override;

private:
    void process_chunk(std::span<float> samples) noexcept;
};

// ---------------------------------------------------------------------------
// Time and modulation adapters

// "Classic" is the mono modulation engine, "Studio" the stereo chorus; the
// module's crossfade moves between them.
struct ChorusModule final : BassModule {
    fx_core::ModulationEngine classic;
    fx_core::StandaloneChorus studio;
    std::vector<float> work;  // the classic engine's mono block

    ChorusModule(float sample_rate, std::size_t max_block);
    ChannelMode channel_mode() const noexcept override { return ChannelMode::Stereo; }
    void apply(ControlValues values, const ModuleSpec& spec) noexcept override;
    void process_stereo(std::span<float> left, std::span<float> right) noexcept override;
    void reset() noexcept override;
};

struct DelayModule final : BassModule {
    fx_core::EchoEngine engine;  // holds the wet stage, ping-pong flag and L/R offset
    // What reset jumps back to without glide.
    fx_core::EchoSettingsF32 settings{350.0f, 0.35f, 0.25f, 4500.0f, 80.0f, false};

    explicit DelayModule(float sample_rate);
    ChannelMode channel_mode() const noexcept override { return ChannelMode::Stereo; }
    void apply(ControlValues values, const ModuleSpec& spec) noexcept override;
    void process_stereo(std::span<float> left, std::span<float> right) noexcept override;
    void reset() noexcept override;
};

struct ReverbModule final : BassModule {
    fx_core::DattorroReverb reverb;  // holds the wet stage

    explicit ReverbModule(float sample_rate);
    ChannelMode channel_mode() const noexcept override { return ChannelMode::Stereo; }
    void apply(ControlValues values, const ModuleSpec& spec) noexcept override;
    void process_stereo(std::span<float> left, std::span<float> right) noexcept override;
    void reset() noexcept override;
};

// ---------------------------------------------------------------------------
// Graph-backed adapters: one single-effect graph each

struct ExpanderModule final : BassModule {
    fx_core::SingleEffectGraph<16> graph;

    explicit ExpanderModule(float sample_rate);
    ChannelMode channel_mode() const noexcept override { return ChannelMode::Both; }
    // Every value reads as 0 while an off_at_default control holds its default.
    void apply(ControlValues values, const ModuleSpec& spec) noexcept override;
    void process_mono(std::span<float> samples) noexcept override;
    void process_stereo(std::span<float> left, std::span<float> right) noexcept override;
    // The larger channel of the node's reduction.
    float meter() const noexcept override;
    void reset() noexcept override;
};

// Gain reduction (dB) of the expander screen's static curve at `input_db`.
float expander_curve_point(float threshold, float ratio, float knee, float range, float input_db) noexcept;

struct DynamicEqModule final : BassModule {
    fx_core::SingleEffectGraph<13> graph;

    explicit DynamicEqModule(float sample_rate);
    ChannelMode channel_mode() const noexcept override { return ChannelMode::Both; }
    void apply(ControlValues values, const ModuleSpec& spec) noexcept override;
    void process_mono(std::span<float> samples) noexcept override;
    void process_stereo(std::span<float> left, std::span<float> right) noexcept override;
    float meter() const noexcept override;
    void reset() noexcept override;
};

struct AcousticRoomModule final : BassModule {
    fx_core::SingleEffectGraph<18> graph;

    explicit AcousticRoomModule(float sample_rate);
    ChannelMode channel_mode() const noexcept override { return ChannelMode::Stereo; }
    void apply(ControlValues values, const ModuleSpec& spec) noexcept override;
    void process_stereo(std::span<float> left, std::span<float> right) noexcept override;
    void reset() noexcept override;
};

struct StereoImageModule final : BassModule {
    fx_core::StereoImageGraph graph;

    explicit StereoImageModule(float sample_rate);
    ChannelMode channel_mode() const noexcept override { return ChannelMode::Stereo; }
    void apply(ControlValues values, const ModuleSpec& spec) noexcept override;
    void process_stereo(std::span<float> left, std::span<float> right) noexcept override;
    void reset() noexcept override;
};

// Octave and envelope run a "Classic" engine of their own and a "Studio"
// graph, and crossfade between them per frame when the engine control moves.
struct OctaveModule final : BassModule {
    fx_core::PitchShifter shifter;
    fx_core::SingleEffectGraph<15> graph;
    float mix = 0.0f;     // classic wet level, 0..1
    float shift = -12.0f;  // semitones
    double position = 0.0;  // 0 classic .. 1 studio
    double step;            // per frame: 6 ms end to end
    bool studio = false;

    explicit OctaveModule(float sample_rate);
    ChannelMode channel_mode() const noexcept override { return ChannelMode::Both; }
    void apply(ControlValues values, const ModuleSpec& spec) noexcept override;
    void process_mono(std::span<float> samples) noexcept override;
    void process_stereo(std::span<float> left, std::span<float> right) noexcept override;
    // Tracked pitch and confidence while the studio engine is selected.
    Readout readout_a() const noexcept override;
    void reset() noexcept override;

private:
    // The classic engine on one mono sample: dry plus the shifted voice.
    float classic(float y) noexcept;
    // The classic engine over a block of mono samples, in place.
    void classic_block(std::span<float> samples) noexcept;
    std::pair<float, float> frame(float left, float right, bool mono) noexcept;
};

struct EnvelopeModule final : BassModule {
    fx_core::SingleEffectGraph<18> graph;
    // The classic envelope-swept filter.
    double rate;  // at least 8000
    double sensitivity_gain = 8.0;
    double resonance = 0.62;
    double range = 1450.0;  // Hz
    double decay_coefficient;
    double attack_coefficient;
    double mix = 0.78;
    double envelope = 0.0;
    double s1 = 0.0, s2 = 0.0;
    bool sweep_down = false;
    double position = 0.0;  // 0 classic .. 1 studio
    double step;            // per frame: 9 ms end to end
    bool studio = false;
    bool processed = false;  // since build or reset
    enum class PassWidth : std::uint8_t { Sse, Avx2, Avx512 };
    PassWidth pass_width;

    explicit EnvelopeModule(float sample_rate);
    ChannelMode channel_mode() const noexcept override { return ChannelMode::Both; }
    void apply(ControlValues values, const ModuleSpec& spec) noexcept override;
    void process_mono(std::span<float> samples) noexcept override;
    void process_stereo(std::span<float> left, std::span<float> right) noexcept override;
    // Live left and right cutoffs of the studio filter while it is selected.
    Readout readout_b() const noexcept override;
    void reset() noexcept override;

    // Per-block constants of the classic filter.
    struct Shape {
        double damping;
        double log_ratio;  // ln of the top cutoff over 115 Hz
        double band_weight;
        double rate;
        double mix;
        bool sweep_down;
    };
    // The classic filter's stateless passes in SSE, AVX2 or AVX-512 form, the
    // widest the CPU has chosen at build; every form gives the same bits.
    // False, leaving the choice as it was, where the CPU lacks the form.
    bool use_pass_width(PassWidth width) noexcept;

private:
    Shape shape() const noexcept;
    struct Taps {
        double band;
        double low;
    };
    // The classic filter's recurrences: the envelope after input x; one
    // filter tick at integrator gain a and filter gain b.
    double follow(double x) noexcept;
    Taps filter(double x, double a, double b) noexcept;
    double classic(double x, const Shape& s) noexcept;
    void classic_block(std::span<float> samples, const Shape& s) noexcept;
    void clear_classic() noexcept;
    std::pair<float, float> frame(float left, float right, bool mono, const Shape& s) noexcept;
};

}  // namespace bv_engine
