/*
 * Chooses the configuration to capture with and builds the callback that hands captured samples to
 * a ring. The device's ranges are first narrowed to the four formats capture can take, then the
 * best one covering the wanted rate is picked. The callback is made for one format and reads the
 * device's untyped buffer as that type, so the stream must be opened with the same format.
 */
#include "audio_device/capture.hpp"

namespace audio_device {

namespace {

// Lower is better: stereo gives 0, mono 1, three channels 2, six channels 5. Zero channels would
// wrap to a huge rank, but choose_input_range skips such ranges first.
std::size_t channel_rank(std::uint16_t channels) noexcept {
    if (channels == 2) return 0;
    if (channels == 1) return 1;
    return static_cast<std::size_t>(channels) - 1;
}

}  // namespace

std::optional<CaptureFormat> capture_format_of(SampleFormat format) noexcept {
    switch (format) {
        case SampleFormat::F32: return CaptureFormat::F32;
        case SampleFormat::I16: return CaptureFormat::I16;
        case SampleFormat::I32: return CaptureFormat::I32;
        case SampleFormat::U16: return CaptureFormat::U16;
        default: return std::nullopt;
    }
}

SampleFormat sample_format_of(CaptureFormat format) noexcept {
    switch (format) {
        case CaptureFormat::F32: return SampleFormat::F32;
        case CaptureFormat::I16: return SampleFormat::I16;
        case CaptureFormat::I32: return SampleFormat::I32;
        case CaptureFormat::U16: return SampleFormat::U16;
    }
    return SampleFormat::F32;
}

std::vector<InputRange> input_ranges(const std::vector<ConfigRange>& configs) {
    std::vector<InputRange> out;
    for (const ConfigRange& c : configs) {
        // Ranges in other formats are dropped, so the result can be empty even when the device has
        // configurations.
        if (const auto format = capture_format_of(c.sample_format)) {
            out.push_back({c.min_rate, c.max_rate, c.channels, *format});
        }
    }
    return out;
}

std::optional<InputRange> choose_input_range(std::span<const InputRange> ranges, std::uint32_t sample_rate) noexcept {
    const InputRange* best = nullptr;
    // Format decides first, in the declared order of CaptureFormat, then channel rank, then the
    // higher minimum rate. For 48000 Hz, with format and channels equal, 44100 to 96000 beats 8000
    // to 96000.
    auto better = [](const InputRange& a, const InputRange& b) {
        if (a.format != b.format) return a.format < b.format;
        if (channel_rank(a.channels) != channel_rank(b.channels)) return channel_rank(a.channels) < channel_rank(b.channels);
        return a.min_rate > b.min_rate;
    };
    for (const InputRange& r : ranges) {
        if (r.channels == 0 || r.min_rate > sample_rate || sample_rate > r.max_rate) continue;
        // Only a strictly better range replaces the current one, so the earliest of equals wins.
        if (!best || better(r, *best)) best = &r;
    }
    if (!best) return std::nullopt;
    return *best;
}

InputDataCallback capture_callback_for(CaptureFormat format, std::size_t channels, std::shared_ptr<CaptureRing> ring) {
    // The pointer argument only carries the sample type and is never read. The ring is moved into
    // the callback, so this may run just once per call, which holds because each case returns.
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

}  // namespace audio_device
