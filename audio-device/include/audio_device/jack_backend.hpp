#pragma once
// The device layer's backend on a JACK server (jackd, or PipeWire's JACK
// library), talking to libjack itself. A device is a JACK client with audio
// ports, as patchbays show them: its output ports are the channels it offers
// for input, its input ports those it offers for output. The server owns the
// sample rate, the period and the real-time thread the callbacks run on.
//
// One client of ours serves every stream in its process callback, inputs
// before outputs, so an output renders the capture of the same cycle. When
// the server goes away the streams report a lost device, and the next device
// query connects a new client: the old one's streams may be given up unclosed.
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio_device/device.hpp"

namespace audio_device {

// The name the program's client has in every JACK patchbay.
inline constexpr const char* JACK_CLIENT_NAME = "Brontavale";
// The largest period the streams take; longer cycles play silence.
inline constexpr std::size_t JACK_MAX_PERIOD_FRAMES = 8192;

// Routes the ALSA and JACK libraries' own diagnostics, which they otherwise
// print on the terminal, to nowhere: the program writes no log, and its own
// messages are what a user sees. Once per process, before either library is
// first used.
void silence_audio_libraries() noexcept;

class JackClient;

class JackBackend final : public Backend {
public:
    // Connects to the running server (never starting one); the error says
    // why not.
    static std::expected<std::unique_ptr<JackBackend>, BackendError> create(const std::string& client_name = JACK_CLIENT_NAME);
    ~JackBackend() override;

    JackBackend(const JackBackend&) = delete;
    JackBackend& operator=(const JackBackend&) = delete;

    // The client's name as the server knows it (it may add a suffix).
    std::string client_name() const;
    // Streams of the current client that are open.
    std::size_t open_streams() const;

    std::expected<std::vector<Device>, BackendError> devices() override;
    std::optional<Device> default_output_device() override;
    std::optional<Device> default_input_device() override;
    std::expected<std::string, BackendError> device_name(Device device) override;
    std::expected<std::vector<ConfigRange>, BackendError> supported_output_configs(Device device) override;
    std::expected<std::vector<ConfigRange>, BackendError> supported_input_configs(Device device) override;
    // Stereo where the device has two or more channels, at the server's rate.
    std::expected<OutputFormat, BackendError> default_output_config(Device device) override;
    // f32 at the server's rate only; the buffer size asked for is the
    // server's to set, so it is not.
    std::expected<std::unique_ptr<PlatformStream>, BackendError> build_output_stream(
        Device device, const StreamConfig& config, SampleFormat format, OutputDataCallback data,
        StreamErrorCallback error) override;
    std::expected<std::unique_ptr<PlatformStream>, BackendError> build_input_stream(
        Device device, const StreamConfig& config, SampleFormat format, InputDataCallback data,
        StreamErrorCallback error) override;

    struct DeviceEntry {
        std::string name;
        std::vector<std::string> sources;  // its output ports: our inputs connect from them
        std::vector<std::string> sinks;    // its input ports: our outputs connect to them
        bool physical_source = false;
        bool physical_sink = false;
    };

private:
    JackBackend() = default;
    // Caller holds the mutex. A client whose server went away is replaced.
    std::expected<void, BackendError> connected();
    void refresh_devices();
    // The first physical client with ports of the direction, else the
    // first with any.
    std::optional<Device> default_device(bool input);
    const DeviceEntry* entry(Device device) const;
    std::vector<ConfigRange> ranges(std::size_t channels) const;
    std::expected<std::unique_ptr<PlatformStream>, BackendError> build(Device device, bool input,
                                                                      const StreamConfig& config, SampleFormat format,
                                                                      OutputDataCallback output,
                                                                      InputDataCallback data,
                                                                      StreamErrorCallback error);

    mutable std::mutex mutex_;
    std::string wanted_name_;
    std::shared_ptr<JackClient> client_;
    std::vector<DeviceEntry> devices_;
};

}  // namespace audio_device
