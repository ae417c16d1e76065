#pragma once
// Time-domain pitch shifter: a circular buffer read by two taps that sweep a
// ~60 ms window at ratio × the write speed, crossfaded with raised-cosine
// weights so each tap's jump across the window happens while it is silent.
// No pitch tracking, no FFT; the added delay varies between 0 and one window.
#include <cstdint>
#include <span>
#include <vector>

namespace fx_core {

class PitchShifter {
public:
    // The only allocation: the buffer, sized here for the window of this rate.
    explicit PitchShifter(float sample_rate);

    // Semitones, clamped to −24..24; a change under 0.001 semitone is ignored.
    void set_shift(float semitones);

    // One sample in, one sample out.
    float process(float x) noexcept;
    // Each sample replaced by what `process` would give for it, in order.
    void process(std::span<float> samples) noexcept;

    // Clears the signal (buffer, write index, phase); the shift stays.
    void reset();

    // The stateless passes in SSE, AVX2 or AVX-512 form, the widest the CPU
    // has chosen at construction; every form gives the same bits. A width
    // the CPU lacks is refused (false) and the current one kept.
    enum class VectorWidth : std::uint8_t { Sse, Avx2, Avx512 };
    bool use_vectors(VectorWidth width) noexcept;

    std::uint64_t window() const { return window_; }
    std::uint64_t buffer_length() const { return buffer_.size(); }
    std::uint64_t write_index() const { return write_index_; }
    float sample_rate() const { return sample_rate_; }
    float phase() const { return phase_; }
    float shift() const { return shift_; }
    float ratio() const { return ratio_; }
    float increment() const { return increment_; }

private:
    std::vector<float> buffer_;
    std::uint64_t window_ = 0;
    std::uint64_t write_index_ = 0;
    float sample_rate_ = 48000.0f;
    float phase_ = 0.0f;
    float shift_ = 0.0f;
    float ratio_ = 1.0f;
    float increment_ = 0.0f;
    VectorWidth width_;
};

}  // namespace fx_core
