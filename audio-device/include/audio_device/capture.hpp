#pragma once
// Input capture: a thread opens the input device at the output's rate in one
// of the four formats read here and keeps the stream until told to stop. The
// platform's input callback converts each buffer to stereo f32 frames and
// pushes them into the capture ring, read by the output callback.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio_device/channel.hpp"
#include "audio_device/device.hpp"
#include "audio_device/session_error.hpp"
#include "audio_device/thread.hpp"
#include "sync_core/spsc_ring.hpp"

namespace audio_device {

// The frame type of this layer's own capture ring. The callback can fill a
// ring of any frame type that aggregates `float left, right`.
struct CapturedFrame {
    float left = 0.0f;
    float right = 0.0f;
    friend bool operator==(const CapturedFrame&, const CapturedFrame&) = default;
};

using CaptureRing = sync_core::SpscRing<CapturedFrame>;

inline constexpr const char* CAPTURE_THREAD_NAME = "brontavale capture";
inline constexpr std::chrono::milliseconds CAPTURE_STOP_POLL{50};
inline constexpr std::size_t CAPTURE_PUSH_FRAMES = 128;
inline constexpr const char* DEFAULT_INPUT_NAME = "default input";
inline constexpr const char* CAPTURE_FORMAT_NAMES = "f32, i16, i32, u16";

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
template <class T, class Frame>
void capture_callback(std::span<const T> input, std::size_t channels, sync_core::SpscRing<Frame>& ring) noexcept {
    const std::size_t c = std::max<std::size_t>(channels, 1);
    std::array<Frame, CAPTURE_PUSH_FRAMES> block;
    const std::size_t whole = input.size() / c;
    for (std::size_t frame = 0; frame < whole;) {
        const std::size_t n = std::min(CAPTURE_PUSH_FRAMES, whole - frame);
        for (std::size_t i = 0; i < n; ++i) {
            const T* f = input.data() + (frame + i) * c;
            block[i] = Frame{capture_sample<T>(f[0]), capture_sample<T>(c == 1 ? f[0] : f[1])};
        }
        (void)ring.push(std::span<const Frame>(block.data(), n));
        frame += n;
    }
}

template <class Frame>
InputDataCallback capture_callback_for(CaptureFormat format, std::size_t channels,
                                       std::shared_ptr<sync_core::SpscRing<Frame>> ring) {
    auto make = [&]<class T>(T*) -> InputDataCallback {
        return [channels, ring = std::move(ring)](const void* data, std::size_t count) noexcept {
            capture_callback<T>(std::span<const T>(static_cast<const T*>(data), count), channels, *ring);
        };
    };
    switch (format) {
        case CaptureFormat::F32: return make(static_cast<float*>(nullptr));
        case CaptureFormat::I16: return make(static_cast<std::int16_t*>(nullptr));
        case CaptureFormat::I32: return make(static_cast<std::int32_t*>(nullptr));
        case CaptureFormat::U16: return make(static_cast<std::uint16_t*>(nullptr));
    }
    return make(static_cast<float*>(nullptr));
}

// Makes the input data callback once the format and channel count are chosen.
using CaptureCallbackFactory = std::move_only_function<InputDataCallback(CaptureFormat format, std::size_t channels)>;

struct CaptureStop {};

class InputCapture {
public:
    InputCapture() = default;
    InputCapture(InputCapture&&) noexcept = default;
    InputCapture& operator=(InputCapture&& other) noexcept;
    ~InputCapture();

    // Stops the capture thread, which closes the stream; empty afterwards.
    void close();

private:
    friend std::expected<InputCapture, AudioSessionError> start_input(std::shared_ptr<Backend>,
                                                                      std::optional<std::string>, std::uint32_t,
                                                                      CaptureCallbackFactory);
    Sender<CaptureStop> stop_;
    NamedThread thread_;
};

// Blocks until the capture thread reports, without a time limit.
std::expected<InputCapture, AudioSessionError> start_input(std::shared_ptr<Backend> backend,
                                                           std::optional<std::string> device_name,
                                                           std::uint32_t sample_rate,
                                                           CaptureCallbackFactory make_callback);

// Captures into `ring`, the producer end of the capture ring.
template <class Frame>
std::expected<InputCapture, AudioSessionError> start_input(std::shared_ptr<Backend> backend,
                                                           std::optional<std::string> device_name,
                                                           std::uint32_t sample_rate,
                                                           std::shared_ptr<sync_core::SpscRing<Frame>> ring) {
    return start_input(std::move(backend), std::move(device_name), sample_rate,
                       [ring = std::move(ring)](CaptureFormat format, std::size_t channels) {
                           return capture_callback_for<Frame>(format, channels, ring);
                       });
}

}  // namespace audio_device
