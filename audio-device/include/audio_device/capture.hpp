#pragma once
// What input capture needs of the device layer: the capture ring and its
// frame, the four input formats read here, the choice of an input range, and
// the platform input callback that converts each buffer to stereo f32 frames
// and pushes them into the capture ring, read by the output callback.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio_device/device.hpp"
#include "sync_core/spsc_ring.hpp"

namespace audio_device {

// One captured frame, as the input callback pushes it and the output
// callback pops it.
struct CapturedFrame {
    float left = 0.0f;
    float right = 0.0f;
    friend bool operator==(const CapturedFrame&, const CapturedFrame&) = default;
};
static_assert(sizeof(CapturedFrame) == 8);

using CaptureRing = sync_core::SpscRing<CapturedFrame>;

inline constexpr std::size_t CAPTURE_PUSH_FRAMES = 128;

// In order of preference.
enum class CaptureFormat : std::uint8_t { F32 = 0, I16 = 1, I32 = 2, U16 = 3 };

std::optional<CaptureFormat> capture_format_of(SampleFormat format) noexcept;
SampleFormat sample_format_of(CaptureFormat format) noexcept;

struct InputRange {
    std::uint32_t min_rate = 0;
    std::uint32_t max_rate = 0;
    std::uint16_t channels = 0;
    CaptureFormat format = CaptureFormat::F32;
    friend bool operator==(const InputRange&, const InputRange&) = default;
};

// The device's ranges in a format read here, in the device's order.
std::vector<InputRange> input_ranges(const std::vector<ConfigRange>& configs);

// The best range holding `sample_rate`: format first, then stereo before
// mono before more channels, then the larger minimum rate; ties go to the
// earlier range.
std::optional<InputRange> choose_input_range(std::span<const InputRange> ranges, std::uint32_t sample_rate) noexcept;

template <class T>
float capture_sample(T x) noexcept;
template <>
inline float capture_sample<float>(float x) noexcept { return x; }
template <>
inline float capture_sample<std::int16_t>(std::int16_t x) noexcept { return static_cast<float>(x) * 0x1p-15f; }
template <>
inline float capture_sample<std::int32_t>(std::int32_t x) noexcept { return static_cast<float>(x) * 0x1p-31f; }
template <>
inline float capture_sample<std::uint16_t>(std::uint16_t x) noexcept {
    return static_cast<float>(static_cast<std::int32_t>(x) - 32768) * 0x1p-15f;
}

// The input data callback for format T. What does not fit into the ring is
// lost: the input thread never waits for the output.
template <class T>
void capture_callback(std::span<const T> input, std::size_t channels, CaptureRing& ring) noexcept {
    const std::size_t c = std::max<std::size_t>(channels, 1);
    std::array<CapturedFrame, CAPTURE_PUSH_FRAMES> block;
    const std::size_t whole = input.size() / c;
    for (std::size_t frame = 0; frame < whole;) {
        const std::size_t n = std::min(CAPTURE_PUSH_FRAMES, whole - frame);
        for (std::size_t i = 0; i < n; ++i) {
            const T* f = input.data() + (frame + i) * c;
            block[i] = CapturedFrame{capture_sample<T>(f[0]), capture_sample<T>(c == 1 ? f[0] : f[1])};
        }
        (void)ring.push(std::span<const CapturedFrame>(block.data(), n));
        frame += n;
    }
}

InputDataCallback capture_callback_for(CaptureFormat format, std::size_t channels, std::shared_ptr<CaptureRing> ring);

}  // namespace audio_device
