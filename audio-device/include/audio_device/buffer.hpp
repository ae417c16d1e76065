#pragma once
// Conversion of the rendered stereo f32 signal into the device's sample
// format, done in place in the device buffer by the output callback. All of
// it is real-time safe: no allocation, no locks, no undefined conversions.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/priority.hpp"
#include "numeric_core/numeric.hpp"

namespace audio_device {

// Every format first sees a finite value in −1..1.
constexpr float sanitize_sample(float x) noexcept {
    return numeric_core::clamp_finite(x, -1.0f, 1.0f, 0.0f);
}

template <class T>
struct DeviceSample;

template <>
struct DeviceSample<float> {
    static constexpr float silence = 0.0f;
    static float from(float x) noexcept { return sanitize_sample(x); }
};

template <>
struct DeviceSample<double> {
    static constexpr double silence = 0.0;
    static double from(float x) noexcept { return static_cast<double>(sanitize_sample(x)); }
};

template <>
struct DeviceSample<std::int8_t> {
    static constexpr std::int8_t silence = 0;
    static std::int8_t from(float x) noexcept {
        const float v = sanitize_sample(x) * 128.0f;
        return static_cast<std::int8_t>(v < -128.0f ? -128.0f : (v > 127.0f ? 127.0f : v));
    }
};

template <>
struct DeviceSample<std::uint8_t> {
    static constexpr std::uint8_t silence = 128;
    static std::uint8_t from(float x) noexcept {
        return static_cast<std::uint8_t>(static_cast<std::uint8_t>(DeviceSample<std::int8_t>::from(x)) ^ 0x80u);
    }
};

template <>
struct DeviceSample<std::int16_t> {
    static constexpr std::int16_t silence = 0;
    static std::int16_t from(float x) noexcept {
        const float v = sanitize_sample(x) * 32768.0f;
        return static_cast<std::int16_t>(v < -32768.0f ? -32768.0f : (v > 32767.0f ? 32767.0f : v));
    }
};

template <>
struct DeviceSample<std::uint16_t> {
    static constexpr std::uint16_t silence = 32768;
    static std::uint16_t from(float x) noexcept {
        return static_cast<std::uint16_t>(static_cast<std::uint16_t>(DeviceSample<std::int16_t>::from(x)) ^ 0x8000u);
    }
};

// Full scale 2^31 is not representable; the saturating cast turns it into
// the largest value instead of undefined behaviour.
template <>
struct DeviceSample<std::int32_t> {
    static constexpr std::int32_t silence = 0;
    static std::int32_t from(float x) noexcept {
        return numeric_core::saturating_cast<std::int32_t>(sanitize_sample(x) * 2147483648.0f);
    }
};

template <>
struct DeviceSample<std::uint32_t> {
    static constexpr std::uint32_t silence = 2147483648u;
    static std::uint32_t from(float x) noexcept {
        return static_cast<std::uint32_t>(DeviceSample<std::int32_t>::from(x)) + 2147483648u;
    }
};

template <>
struct DeviceSample<std::int64_t> {
    static constexpr std::int64_t silence = 0;
    static std::int64_t from(float x) noexcept {
        return numeric_core::saturating_cast<std::int64_t>(sanitize_sample(x) * 9223372036854775808.0f);
    }
};

template <>
struct DeviceSample<std::uint64_t> {
    static constexpr std::uint64_t silence = 9223372036854775808u;
    static std::uint64_t from(float x) noexcept {
        return static_cast<std::uint64_t>(DeviceSample<std::int64_t>::from(x)) ^ 9223372036854775808u;
    }
};

template <class T>
T to_device_sample(float x) noexcept {
    return DeviceSample<T>::from(x);
}

template <class T>
constexpr T device_silence() noexcept {
    return DeviceSample<T>::silence;
}

template <class T>
void fill_silence(std::span<T> out) noexcept {
    for (T& s : out) s = DeviceSample<T>::silence;
}

// Writes `frames` rendered frames into an interleaved chunk of `channels`
// samples per frame. A mono device gets the average of both sides; channels
// past the second get silence, as does any tail after the last whole frame.
template <class T>
void write_frames(std::span<T> chunk, std::span<const float> left, std::span<const float> right,
                  std::size_t channels, std::size_t frames) noexcept {
    if (channels == 0) channels = 1;
    if (frames > left.size()) frames = left.size();
    if (frames > right.size()) frames = right.size();
    if (frames > chunk.size() / channels) frames = chunk.size() / channels;

    std::size_t pos = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        if (channels < 2) {
            chunk[pos++] = DeviceSample<T>::from((left[i] + right[i]) * 0.5f);
            continue;
        }
        chunk[pos++] = DeviceSample<T>::from(left[i]);
        chunk[pos++] = DeviceSample<T>::from(right[i]);
        for (std::size_t c = 2; c < channels; ++c) chunk[pos++] = DeviceSample<T>::from(0.0f);
    }
    fill_silence(chunk.subspan(pos));
}

// What the output callback renders with: planar left and right blocks of
// equal length, at most the frames the renderer was prepared for. Runs on
// the audio thread, so it must not block, allocate or throw.
class BlockRenderer {
public:
    virtual ~BlockRenderer() = default;
    virtual void render_block(std::span<float> left, std::span<float> right) noexcept = 0;
};

// Everything the output callback owns once it has taken it over.
struct RenderState {
    std::unique_ptr<BlockRenderer> renderer;
    std::vector<float> left;
    std::vector<float> right;
    std::size_t channels = 1;
    std::size_t max_frames = 0;
    bool promote_pending = false;
    std::uint32_t buffer_frames = 0;
    std::uint32_t sample_rate = 0;
    // Seam for tests, which must not raise their own thread.
    platform::ThreadPromoter promoter = &platform::promote_with_realtime_scheduling;
};

// Shared by the stream attempts of one output: whichever callback runs first
// takes the state, exactly once.
struct RenderSlot {
    std::atomic<std::uint8_t> taken{0};
    std::optional<RenderState> state;
};

// The output data callback for a device in format T. `held` is the
// callback's own state, empty until it has taken the slot's.
template <class T>
void device_callback(std::optional<RenderState>& held, RenderSlot& slot, std::span<T> buffer) noexcept {
    if (!held) {
        std::uint8_t expected = 0;
        if (slot.taken.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
            held = std::move(slot.state);
            slot.state.reset();
        }
    }
    if (!held || !held->renderer) {
        fill_silence(buffer);
        return;
    }
    RenderState& s = *held;
    if (s.promote_pending) {
        s.promote_pending = false;
        platform::promote_audio_thread(s.buffer_frames, s.sample_rate, s.promoter);
    }

    const std::size_t frames_per_chunk = std::min({s.max_frames, s.left.size(), s.right.size()});
    if (frames_per_chunk == 0) {
        fill_silence(buffer);
        return;
    }
    const std::size_t ch = std::max<std::size_t>(s.channels, 1);
    std::size_t chunk = buffer.size();
    if (frames_per_chunk <= std::numeric_limits<std::size_t>::max() / ch) chunk = frames_per_chunk * ch;
    if (chunk == 0) chunk = 1;

    for (std::size_t pos = 0; pos < buffer.size();) {
        const std::size_t t = std::min(buffer.size() - pos, chunk);
        const std::size_t frames = t / ch;
        const std::span<float> left(s.left.data(), frames);
        const std::span<float> right(s.right.data(), frames);
        if (frames >= 1) s.renderer->render_block(left, right);
        write_frames(buffer.subspan(pos, t), std::span<const float>(left), std::span<const float>(right), ch, frames);
        pos += t;
    }
}

}  // namespace audio_device
