#include "audio_device/portaudio_backend.hpp"

#include <portaudio.h>

#include <algorithm>
#include <cmath>

#include "fx_core/numeric.hpp"

namespace audio_device {

namespace {

using Lock = std::lock_guard<std::mutex>;

enum class Direction { Input, Output };

PaSampleFormat pa_format(SampleFormat format) noexcept {
    switch (format) {
        case SampleFormat::F32: return paFloat32;
        case SampleFormat::I32: return paInt32;
        case SampleFormat::I16: return paInt16;
        case SampleFormat::I8: return paInt8;
        case SampleFormat::U8: return paUInt8;
        default: return 0;
    }
}

std::string pa_error_text(PaError error) {
    const char* text = Pa_GetErrorText(error);
    return text ? std::string(text) : std::string("unknown PortAudio error");
}

std::uint32_t rate_from_pa(double rate) noexcept {
    return fx_core::saturating_cast<std::uint32_t>(fx_core::round_half_away(rate));
}

const PaHostApiInfo* default_host() noexcept {
    const PaHostApiIndex host = Pa_GetDefaultHostApi();
    return host < 0 ? nullptr : Pa_GetHostApiInfo(host);
}

std::optional<Device> host_default(Direction direction) {
    const PaHostApiInfo* host = default_host();
    if (!host) return std::nullopt;
    const PaDeviceIndex index = direction == Direction::Output ? host->defaultOutputDevice : host->defaultInputDevice;
    if (index == paNoDevice || index < 0) return std::nullopt;
    return Device{index};
}

// Caller holds the PortAudio mutex.
const PaDeviceInfo* device_info(Device device) noexcept {
    if (device.id < 0 || device.id >= Pa_GetDeviceCount()) return nullptr;
    return Pa_GetDeviceInfo(static_cast<PaDeviceIndex>(device.id));
}

bool format_supported(Device device, Direction direction, int channels, SampleFormat format, double rate,
                      PaTime latency) noexcept {
    PaStreamParameters params{};
    params.device = static_cast<PaDeviceIndex>(device.id);
    params.channelCount = channels;
    params.sampleFormat = pa_format(format);
    params.suggestedLatency = latency;
    params.hostApiSpecificStreamInfo = nullptr;
    const PaStreamParameters* in = direction == Direction::Input ? &params : nullptr;
    const PaStreamParameters* out = direction == Direction::Output ? &params : nullptr;
    return Pa_IsFormatSupported(in, out, rate) == paFormatIsSupported;
}

std::vector<int> probed_channel_counts(int max_channels) {
    std::vector<int> counts;
    for (const int c : {1, 2, max_channels}) {
        if (c >= 1 && c <= max_channels && std::find(counts.begin(), counts.end(), c) == counts.end()) {
            counts.push_back(c);
        }
    }
    return counts;
}

std::expected<std::vector<ConfigRange>, std::string> probe_configs(Device device, Direction direction) {
    Lock lock(portaudio_mutex());
    const PaDeviceInfo* info = device_info(device);
    if (!info) return std::unexpected(std::string("device information is unavailable"));
    const int max_channels = direction == Direction::Output ? info->maxOutputChannels : info->maxInputChannels;
    const PaTime latency =
        direction == Direction::Output ? info->defaultLowOutputLatency : info->defaultLowInputLatency;

    std::vector<std::uint32_t> rates(PROBED_SAMPLE_RATES.begin(), PROBED_SAMPLE_RATES.end());
    const std::uint32_t own_rate = rate_from_pa(info->defaultSampleRate);
    if (own_rate > 0 && std::find(rates.begin(), rates.end(), own_rate) == rates.end()) {
        rates.insert(std::upper_bound(rates.begin(), rates.end(), own_rate), own_rate);
    }

    std::vector<ConfigRange> ranges;
    for (const int channels : probed_channel_counts(max_channels)) {
        for (const SampleFormat format : PROBED_SAMPLE_FORMATS) {
            for (const std::uint32_t rate : rates) {
                if (!format_supported(device, direction, channels, format, rate, latency)) continue;
                ranges.push_back({rate, rate, static_cast<std::uint16_t>(channels), format, std::nullopt});
            }
        }
    }
    return ranges;
}

}  // namespace

std::mutex& portaudio_mutex() noexcept {
    static std::mutex mutex;
    return mutex;
}

std::expected<std::unique_ptr<PortAudioBackend>, std::string> PortAudioBackend::create() {
    Lock lock(portaudio_mutex());
    const PaError error = Pa_Initialize();
    if (error != paNoError) return std::unexpected(pa_error_text(error));
    return std::unique_ptr<PortAudioBackend>(new PortAudioBackend());
}

PortAudioBackend::~PortAudioBackend() {
    Lock lock(portaudio_mutex());
    Pa_Terminate();
}

std::expected<std::vector<Device>, std::string> PortAudioBackend::devices() {
    Lock lock(portaudio_mutex());
    const PaHostApiIndex host = Pa_GetDefaultHostApi();
    if (host < 0) return std::unexpected(pa_error_text(host));
    const PaHostApiInfo* info = Pa_GetHostApiInfo(host);
    if (!info) return std::unexpected(std::string("host API information is unavailable"));
    std::vector<Device> out;
    for (int i = 0; i < info->deviceCount; ++i) {
        const PaDeviceIndex index = Pa_HostApiDeviceIndexToDeviceIndex(host, i);
        if (index < 0) return std::unexpected(pa_error_text(index));
        out.push_back(Device{index});
    }
    return out;
}

std::optional<Device> PortAudioBackend::default_output_device() {
    Lock lock(portaudio_mutex());
    return host_default(Direction::Output);
}

std::optional<Device> PortAudioBackend::default_input_device() {
    Lock lock(portaudio_mutex());
    return host_default(Direction::Input);
}

std::expected<std::string, std::string> PortAudioBackend::device_name(Device device) {
    Lock lock(portaudio_mutex());
    const PaDeviceInfo* info = device_info(device);
    if (!info || !info->name) return std::unexpected(std::string("device information is unavailable"));
    return std::string(info->name);
}

std::expected<std::vector<ConfigRange>, std::string> PortAudioBackend::supported_output_configs(Device device) {
    return probe_configs(device, Direction::Output);
}

std::expected<std::vector<ConfigRange>, std::string> PortAudioBackend::supported_input_configs(Device device) {
    return probe_configs(device, Direction::Input);
}

std::expected<OutputFormat, std::string> PortAudioBackend::default_output_config(Device device) {
    Lock lock(portaudio_mutex());
    const PaDeviceInfo* info = device_info(device);
    if (!info) return std::unexpected(std::string("device information is unavailable"));
    if (info->maxOutputChannels < 1) return std::unexpected(std::string("the device has no output channels"));
    const int channels = std::min(info->maxOutputChannels, 2);
    const std::uint32_t rate = rate_from_pa(info->defaultSampleRate);
    for (const SampleFormat format : PROBED_SAMPLE_FORMATS) {
        if (format_supported(device, Direction::Output, channels, format, rate, info->defaultLowOutputLatency)) {
            return OutputFormat{std::nullopt, rate, static_cast<std::uint16_t>(channels), format};
        }
    }
    return std::unexpected(std::string("the device accepts none of f32, i32, i16, i8, u8 at its default rate"));
}

}  // namespace audio_device
