#pragma once
// Plate reverb after Dattorro's figure-of-eight plate: a mono predelay, four
// input allpass diffusers, a four-line tank with damping, DC blocking,
// modulated allpasses and a Householder feedback matrix, and two output
// allpass pairs. All audio arithmetic is f32.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "fx_core/delay.hpp"
#include "fx_core/history.hpp"
#include "fx_core/parameters.hpp"
#include "fx_core/storage.hpp"

namespace fx_core {

// Storage plan of one plate at one rate (lengths are given at 48 kHz and
// scaled). The output allpass pair exists once per channel.
struct DattorroLayout {
    HistoryLineLayout predelay;
    std::array<HistoryLineLayout, 4> input_allpasses;
    std::array<HistoryLineLayout, 4> tank_allpasses;  // base + excursion + 1 frames
    std::array<std::uint64_t, 4> tank_allpass_bases;
    std::array<HistoryLineLayout, 4> tank_lines;
    std::array<std::uint64_t, 2> output_allpasses;  // lengths of each channel's pair
    std::uint64_t excursion;
    std::array<float, 4> oscillator_increments;  // radians per frame
    float sample_rate;
    StorageSize size;
};

// The rate is taken as 48000 when not finite, else clamped to 8000..384000.
std::expected<DattorroLayout, HistoryLayoutError> reverb_layout(float sample_rate);
// Total bytes of the layout at a rate (the graph's history budget).
std::uint64_t reverb_storage_bytes(float sample_rate);

// Lanes of the plate's block passes. Every width gives the same bits; a
// plate takes the widest the processor runs.
enum class ReverbLaneWidth : std::uint8_t { Sse = 4, Avx2 = 8, Avx512 = 16 };

// A ring whose whole length is the delay.
struct AllpassStage {
    std::vector<float> ring;
    std::size_t index = 0;  // the oldest sample, which the next frame overwrites
    float g;

    AllpassStage(std::uint64_t length, float gain);
    // In place over count frames, with the gain g·scale[i] at frame i (g
    // alone for a null scale).
    void process_block(float* x, const float* scale, std::size_t count,
                       ReverbLaneWidth width = ReverbLaneWidth::Sse) noexcept;
    // The same with one gain for every frame.
    void process_block_at(float* x, float gain, std::size_t count,
                          ReverbLaneWidth width = ReverbLaneWidth::Sse) noexcept;
    // One frame at gain g.
    float process(float u, float gain) noexcept;
    void clear() noexcept;
};

// Read base + offset frames back, the offset 0..excursion; the ring holds
// base + excursion + 1 frames.
struct ModulatedAllpass {
    std::vector<float> ring;
    std::size_t index = 0;  // the next write
    std::uint64_t base;     // frames
    float g;
};

// Frames of one block pass of the plate.
inline constexpr std::size_t REVERB_PASS = 64;

struct DattorroReverb {
    std::array<ModulatedAllpass, 4> tank_allpasses;
    std::array<std::uint64_t, 4> tank_write_indices{};
    std::array<AllpassStage, 4> input_allpasses;
    std::array<std::vector<float>, 4> tank_lines;
    std::array<float, 4> damping_states{};
    std::array<float, 4> dc_states{};
    std::array<float, 4> oscillator_phases{};
    std::array<float, 4> oscillator_increments{};
    // Each tank allpass's excursion offset and the frames it certainly holds
    // for; the holds assume the phases and increments move only by process.
    std::array<std::uint64_t, 4> held_offsets{};
    std::array<std::uint32_t, 4> offset_holds{};
    std::array<AllpassStage, 2> output_left;   // 677 then 913 at 48 kHz
    std::array<AllpassStage, 2> output_right;
    std::uint64_t predelay_write_index = 0;
    // The predelay in frames for predelay_frames_ms, kept while predelay_ms holds.
    std::uint64_t predelay_frames = 0;
    float predelay_frames_ms = std::numeric_limits<float>::quiet_NaN();
    std::uint64_t excursion = 0;
    // Frames the tank runs as one pass: no longer than any tank line or tank
    // allpass base, so that every read of a pass precedes the pass's writes.
    std::size_t tank_pass = 1;
    std::vector<float> predelay_line;
    WetStage wet;
    float damping_coefficient = 0.0f;
    float dc_coefficient = 0.0f;
    float input_diffusion_current = 1.0f, input_diffusion_target = 1.0f, input_diffusion_coefficient = 1.0f;
    float tank_diffusion_current = 1.0f, tank_diffusion_target = 1.0f, tank_diffusion_coefficient = 1.0f;
    float decay = 0.8f;
    float damping = 0.4f;
    float mix = 0.3f;
    float predelay_ms = 20.0f;
    float sample_rate = 48000.0f;
    bool started = false;

    static DattorroReverb create(float sample_rate);
    static DattorroReverb build(const DattorroLayout& layout);

    // Finite values are clamped and stored; non-finite ones keep the old value.
    void set_levels(float decay_value, float damping_value, float mix_value, float predelay_value);
    void set_damping(float damping_value);
    void set_diffusion(float input, float tank);
    void reset();
    std::pair<float, float> process(float left, float right) noexcept;
    // process over min(left, right) frames in place, the same bits.
    void process_block(std::span<float> left, std::span<float> right) noexcept;
    using LaneWidth = ReverbLaneWidth;
    // Chooses the block passes' width, so tests reach every path; false (and
    // nothing changes) where the processor lacks it.
    bool use_lanes(LaneWidth width) noexcept;

private:
    explicit DattorroReverb(const DattorroLayout& layout);
    // round((sin(phase) + 1)·½·excursion) for tank allpass k, as std::sin
    // gives it, at a frame its hold does not cover; sets the next hold.
    std::uint64_t excursion_at(std::size_t k, float phase) noexcept;
    // The predelay in frames for predelay_ms.
    std::uint64_t predelay_delay() noexcept;
    // Tank allpass k's offset at a frame of the given phase, and in run the
    // frames (at most run) that keep it.
    std::uint64_t offset_run(std::size_t k, float phase, std::size_t& run) noexcept;
    // Up to tank_pass frames up to the output allpasses: the wet pair before
    // the wet stage.
    void tank_pass_block(const float* left, const float* right, float* wet_left, float* wet_right,
                         std::size_t count) noexcept;
    // The predelayed mono input of count frames, diffused at each frame's
    // input diffusion (or at input_diffusion_current for a null diffusion).
    void input_block(const float* left, const float* right, const float* diffusion, float* x,
                     std::size_t count) noexcept;

    LaneWidth lanes_ = LaneWidth::Sse;
    // Between the steps of a pass. The wide steps run over whole groups of
    // lanes, so the lanes past a pass's frames hold leftovers.
    struct Scratch {
        using Lane = std::array<float, REVERB_PASS>;
        std::array<Lane, 4> y, taps, u, pushes, into;
        Lane diffusion, q, x;
    };
    Scratch scratch_{};
};

inline constexpr ParameterDescriptor REVERB_DESCRIPTORS[] = {
    {"Feedback decay", "linear", 0.0, 0.999, 0.8, 10.0, 11, false},
    {"Damping", "linear", 0.0, 0.999, 0.4, 10.0, 12, false},
    {"Dry/wet", "linear", 0.0, 1.0, 0.3, 10.0, 7, false},
    {"Predelay", "ms", 0.0, 200.0, 20.0, 10.0, 13, false},
    {"Input diffusion", "linear", 0.0, 1.0, 1.0, 0.0, 42, false},
    {"Tank diffusion", "linear", 0.0, 1.0, 1.0, 0.0, 62, false},
    {"Wet low cut", "Hz", 0.0, 2400.0, 0.0, 0.0, 34, false},
    {"Wet high cut", "Hz", 0.0, 20000.0, 0.0, 0.0, 35, false},
    {"Wet stereo width", "linear", 0.0, 2.0, 1.0, 0.0, 14, false},
};

}  // namespace fx_core
