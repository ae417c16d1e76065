#pragma once
// Oversampling around a waveshaper: half-band stages up, the owner's shaper at
// the raised rate, then down again, the last 2:1 step through a longer
// low-pass decimator. A block path (1×, 2× or 4×) for shapers that work on a
// whole raised-rate block and a one-sample 4× path for per-sample shapers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fx_core {

inline constexpr std::size_t HALF_BAND_TAPS = 24;
inline constexpr std::size_t DECIMATOR_TAPS = 79;
// The engine never passes longer blocks; process_block splits any that are.
inline constexpr std::size_t OVERSAMPLER_MAX_BLOCK = 1024;

// Modified Bessel function of order 0 by its power series.
double bessel_i0(double x);
// The odd-offset taps of a 47-tap Kaiser (β 8) half-band, centre tap 0.5.
std::array<float, HALF_BAND_TAPS> half_band_taps();
// The final decimator: Kaiser (β 7) low-pass at 0.435 of the base rate.
std::array<float, DECIMATOR_TAPS> decimator_taps();

// Oversampling factor of a choice: 0 → 1, 1 → 2, anything above → 4.
constexpr std::size_t oversampling_factor(std::uint8_t choice) noexcept {
    return choice == 0 ? 1 : (choice == 1 ? 2 : 4);
}
// Latency in base-rate samples that owners compensate.
constexpr std::size_t oversampling_latency(std::uint8_t choice) noexcept {
    return choice == 0 ? 0 : (choice == 1 ? 31 : 42);
}

// One 2× stage; the same state serves both directions.
struct HalfBandStage {
    std::array<float, 64> down{};
    std::size_t down_position = 0;
    std::array<float, 32> up{};
    std::size_t up_position = 0;

    // One input, two raised-rate outputs (the earlier one first).
    void interpolate(const std::array<float, HALF_BAND_TAPS>& h, float x, float& first, float& second) noexcept {
        up_position = (up_position + 1) & 31;
        up[up_position] = x;
        float s = 0.0f;
        for (std::size_t m = 0; m < HALF_BAND_TAPS; ++m) s += h[m] * up[(up_position - m) & 31];
        first = 2.0f * s;
        second = up[(up_position - 11) & 31];
    }

    void push_down(float x) noexcept {
        down_position = (down_position + 1) & 63;
        down[down_position] = x;
    }

    // Half-band output with the newest pushed sample as its latest input.
    float decimated(const std::array<float, HALF_BAND_TAPS>& h) const noexcept {
        const std::size_t a = down_position;
        float s = 0.0f;
        for (std::size_t m = 0; m < HALF_BAND_TAPS; ++m) s += h[m] * down[(a - 2 * m) & 63];
        return 0.5f * down[(a - 23) & 63] + s;
    }

    void reset() noexcept {
        down.fill(0.0f);
        down_position = 0;
        up.fill(0.0f);
        up_position = 0;
    }
};

struct Oversampler {
    // Owners that only use process_sample_4x need no block scratch.
    static constexpr std::size_t PER_SAMPLE_ONLY = 0;

    std::array<float, DECIMATOR_TAPS> decimator{};
    std::array<float, 128> decimator_ring{};
    std::size_t decimator_position = 0;
    // Sized once for max_block frames at every factor, so neither a longer
    // block nor a change of choice ever allocates on the audio thread.
    std::vector<float> scratch_2x;
    std::vector<float> scratch_4x;
    // Histories laid out in a line for the block path, where several outputs
    // are summed side by side (each keeping its tap order).
    std::vector<float> line;
    std::vector<float> line_even;
    std::vector<float> line_odd;
    std::array<float, HALF_BAND_TAPS> half_band{};
    HalfBandStage stage1;
    HalfBandStage stage2;
    std::uint8_t choice = 2;
    // One-frame scratch for an owner built without block scratch, so the block
    // path still works (slowly) instead of failing.
    std::array<float, 2> spare_2x{};
    std::array<float, 4> spare_4x{};
    // Vector width of the block path's sums (and of an owner's shaper that
    // has wide forms), the widest the CPU runs unless chosen; every width
    // gives the same bits.
    enum class SumWidth : std::uint8_t { Sse = 4, Avx2 = 8, Avx512 = 16 };
    SumWidth sum_width = SumWidth::Sse;

    explicit Oversampler(std::uint8_t choice, std::size_t max_block = OVERSAMPLER_MAX_BLOCK);

    // Zero every ring and position; taps, choice and scratch stay.
    void reset() noexcept;

    std::size_t latency() const noexcept { return oversampling_latency(choice); }

    // False, leaving the width as it was, where the CPU lacks it.
    bool use_sums(SumWidth width) noexcept;

    // In place. shaper(std::span<float>) runs over the raised-rate samples,
    // in order, possibly in several consecutive pieces.
    template <class Shaper>
    void process_block(std::span<float> samples, Shaper&& shaper) noexcept {
        if (choice == 0) {
            shaper(samples);
            return;
        }
        const std::size_t capacity = scratch_2x.size() / 2;
        float* s2 = capacity > 0 ? scratch_2x.data() : spare_2x.data();
        float* s4 = capacity > 0 ? scratch_4x.data() : spare_4x.data();
        const std::size_t chunk = capacity > 0 ? capacity : 1;
        for (std::size_t start = 0; start < samples.size(); start += chunk) {
            const std::size_t n = samples.size() - start < chunk ? samples.size() - start : chunk;
            process_piece(samples.data() + start, n, s2, s4, shaper);
        }
    }

    // Always 4×, whatever the choice. shaper(float) → float per raised sample.
    template <class Shaper>
    float process_sample_4x(float x, Shaper&& shaper) noexcept {
        float s0, s1, q0, q1, q2, q3;
        stage1.interpolate(half_band, x, s0, s1);
        stage2.interpolate(half_band, s0, q0, q1);
        stage2.interpolate(half_band, s1, q2, q3);
        stage2.push_down(shaper(q0));
        const float t0 = stage2.decimated(half_band);
        stage2.push_down(shaper(q1));
        stage2.push_down(shaper(q2));
        const float t1 = stage2.decimated(half_band);
        stage2.push_down(shaper(q3));
        return decimate_final(t0, t1);
    }

private:
    float decimate_final(float a, float b) noexcept {
        decimator_position = (decimator_position + 1) & 127;
        decimator_ring[decimator_position] = a;
        decimator_position = (decimator_position + 1) & 127;
        decimator_ring[decimator_position] = b;
        const std::size_t p = decimator_position;
        float s = 0.0f;
        for (std::size_t i = 0; i < DECIMATOR_TAPS; ++i) s += decimator[i] * decimator_ring[(p - i) & 127];
        return s;
    }

    // Block forms of HalfBandStage::interpolate, push_down + decimated and
    // decimate_final, giving the same values and leaving the same rings.
    void interpolate_block(HalfBandStage& stage, const float* x, std::size_t n, float* out) noexcept;
    void decimate_block(HalfBandStage& stage, const float* x, std::size_t n, float* out) noexcept;
    void decimate_final_block(const float* x, std::size_t n, float* out) noexcept;
    void half_band_sums(const float* x, std::size_t n, float* out) const noexcept;
    void decimator_sums(const float* even_taps, const float* odd_taps, std::size_t n, float* out) const noexcept;

    template <class Shaper>
    void process_piece(float* x, std::size_t n, float* s2, float* s4, Shaper& shaper) noexcept {
        interpolate_block(stage1, x, n, s2);
        if (choice == 1) {
            shaper(std::span<float>(s2, 2 * n));
        } else {
            interpolate_block(stage2, s2, 2 * n, s4);
            shaper(std::span<float>(s4, 4 * n));
            decimate_block(stage2, s4, 2 * n, s2);
        }
        decimate_final_block(s2, n, x);
    }
};

}  // namespace fx_core
