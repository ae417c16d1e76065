#pragma once
// The device layer's platform backend over PortAudio (ALSA and JACK hosts).
// PortAudio reports no configuration ranges, so they are built by probing the
// sample rates and formats the program uses; each probe yields a one-rate
// range and no buffer-size range.
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "audio_device/device.hpp"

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

// The name the program's client has in every JACK patchbay.
inline constexpr const char* JACK_CLIENT_NAME = "Brontavale";

// Routes the ALSA and JACK libraries' own diagnostics, which they otherwise
// print on the terminal, to nowhere: the program writes no log, and its own
// messages are what a user sees. Once per process, before PortAudio first
// initialises; create() calls it.
void silence_audio_libraries() noexcept;

struct PortAudioShared;

class PortAudioBackend final : public Backend {
public:
    // Initialises PortAudio for the lifetime of the backend; the error is
    // PortAudio's text. The JACK client takes `jack_client_name`.
    static std::expected<std::unique_ptr<PortAudioBackend>, std::string> create(
        PortAudioHost host = PortAudioHost::Default, const std::string& jack_client_name = JACK_CLIENT_NAME);
    ~PortAudioBackend() override;

    // True while the backend opens devices through PortAudio's JACK host.
    bool is_jack() const;
    // The JACK client's name as the server knows it; none off JACK.
    std::optional<std::string> jack_client_name() const;
    // PortAudio streams of this backend that are open, closed ones and those
    // the backend closed after their server went away not counted.
    std::size_t open_streams() const;

    PortAudioBackend(const PortAudioBackend&) = delete;
    PortAudioBackend& operator=(const PortAudioBackend&) = delete;

    std::expected<std::vector<Device>, std::string> devices() override;
    std::optional<Device> default_output_device() override;
    std::optional<Device> default_input_device() override;
    std::expected<std::string, std::string> device_name(Device device) override;
    std::expected<std::vector<ConfigRange>, std::string> supported_output_configs(Device device) override;
    std::expected<std::vector<ConfigRange>, std::string> supported_input_configs(Device device) override;
    // Stereo where the device has two or more channels: the program renders
    // a stereo signal, and further channels would only carry silence.
    std::expected<OutputFormat, std::string> default_output_config(Device device) override;
    std::expected<std::unique_ptr<PlatformStream>, std::string> build_output_stream(
        Device device, const StreamConfig& config, SampleFormat format, OutputDataCallback data,
        StreamErrorCallback error) override;
    std::expected<std::unique_ptr<PlatformStream>, std::string> build_input_stream(
        Device device, const StreamConfig& config, SampleFormat format, InputDataCallback data,
        StreamErrorCallback error) override;

private:
    PortAudioBackend() = default;
    std::shared_ptr<PortAudioShared> shared_;
};

}  // namespace audio_device
