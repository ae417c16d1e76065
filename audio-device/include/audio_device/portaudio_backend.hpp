#pragma once
// The device layer's platform backend over PortAudio (ALSA and JACK hosts).
// The program reaches a JACK server through jack_backend.hpp instead: this
// PortAudio (19.6) cannot close a JACK stream whose server went away, and so
// can never connect to the server once it is back. PortAudio reports no configuration ranges, so they are built by probing the
// sample rates and formats the program uses; each probe yields a one-rate
// range and no buffer-size range.
#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "audio_device/device.hpp"
#include "audio_device/jack_backend.hpp"

namespace audio_device {

// PortAudio's non-callback functions are not thread-safe; every call outside
// a stream callback holds this mutex.
std::mutex& portaudio_mutex() noexcept;

// Rates probed for every device, besides the device's own default rate.
inline constexpr std::array<std::uint32_t, 5> PROBED_SAMPLE_RATES = {44100, 48000, 88200, 96000, 192000};
// PortAudio's formats that are also device formats here, in preference order.
inline constexpr std::array<SampleFormat, 5> PROBED_SAMPLE_FORMATS = {
    SampleFormat::F32, SampleFormat::I32, SampleFormat::I16, SampleFormat::I8, SampleFormat::U8};

// Which of PortAudio's hosts the backend lists and opens devices of.
enum class PortAudioHost : std::uint8_t { Default, Alsa, Jack };

class PortAudioBackend final : public Backend {
public:
    // Initialises PortAudio for the lifetime of the backend (Platform with
    // PortAudio's text, or HostUnavailable). Its JACK host's client takes
    // `jack_client_name`.
    static std::expected<std::unique_ptr<PortAudioBackend>, BackendError> create(
        PortAudioHost host = PortAudioHost::Default, const std::string& jack_client_name = JACK_CLIENT_NAME);
    ~PortAudioBackend() override;

    PortAudioBackend(const PortAudioBackend&) = delete;
    PortAudioBackend& operator=(const PortAudioBackend&) = delete;

    std::expected<std::vector<Device>, BackendError> devices() override;
    std::optional<Device> default_output_device() override;
    std::optional<Device> default_input_device() override;
    std::expected<std::string, BackendError> device_name(Device device) override;
    std::expected<std::vector<ConfigRange>, BackendError> supported_output_configs(Device device) override;
    std::expected<std::vector<ConfigRange>, BackendError> supported_input_configs(Device device) override;
    // Stereo where the device has two or more channels: the program renders
    // a stereo signal, and further channels would only carry silence.
    std::expected<OutputFormat, BackendError> default_output_config(Device device) override;
    std::expected<std::unique_ptr<PlatformStream>, BackendError> build_output_stream(
        Device device, const StreamConfig& config, SampleFormat format, OutputDataCallback data,
        StreamErrorCallback error) override;
    std::expected<std::unique_ptr<PlatformStream>, BackendError> build_input_stream(
        Device device, const StreamConfig& config, SampleFormat format, InputDataCallback data,
        StreamErrorCallback error) override;

private:
    PortAudioBackend() = default;
    int host_ = -1;  // PortAudio's host index
    bool jack_ = false;  // the host is PortAudio's JACK host
};

}  // namespace audio_device
