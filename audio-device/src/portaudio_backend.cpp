#include "audio_device/portaudio_backend.hpp"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pa_jack.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "numeric_core/numeric.hpp"

namespace audio_device {

namespace {

using Lock = std::lock_guard<std::mutex>;

void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}
void quiet_jack(const char*) {}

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
    return numeric_core::saturating_cast<std::uint32_t>(numeric_core::round_half_away(rate));
}

std::optional<Device> host_default(PaHostApiIndex host_index, Direction direction) {
    const PaHostApiInfo* host = host_index < 0 ? nullptr : Pa_GetHostApiInfo(host_index);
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

// Not in the anonymous namespace: the backend's shared record lists them.
namespace portaudio_streams {

// The input half of a duplex JACK stream, served in the same callback as
// the output and before it, so the output renders this cycle's capture. An
// input stream on the same device attaches its callback here instead of
// opening a stream of its own: PortAudio's JACK host serves separate streams
// in the order they were opened, which would hand the output the capture of
// the cycle before, one period late.
struct InputTap {
    std::int64_t device = -1;
    int channels = 0;
    double rate = 0.0;
    bool claimed = false;  // under the PortAudio mutex
    std::atomic<InputDataCallback*> callback{nullptr};
    std::atomic<bool> busy{false};
};

// Audio thread. The sequentially consistent pair with detach_tap(): either
// the detacher sees `busy` and waits, or the callback sees no callback.
void serve_tap(InputTap& tap, const void* input, unsigned long frames) noexcept {
    tap.busy.store(true, std::memory_order_seq_cst);
    if (InputDataCallback* callback = tap.callback.load(std::memory_order_seq_cst)) {
        (*callback)(input, static_cast<std::size_t>(frames) * static_cast<std::size_t>(tap.channels));
    }
    tap.busy.store(false, std::memory_order_release);
}

void detach_tap(InputTap& tap) noexcept {
    tap.callback.store(nullptr, std::memory_order_seq_cst);
    while (tap.busy.load(std::memory_order_seq_cst)) std::this_thread::yield();
}

class PortAudioStream;

}  // namespace portaudio_streams

struct PortAudioShared {
    PortAudioHost wanted = PortAudioHost::Default;
    PaHostApiIndex host = -1;  // none while PortAudio runs without the wanted host
    bool jack = false;
    bool initialised = false;  // whether this backend holds a PortAudio initialisation
    std::string client_name;
    std::vector<portaudio_streams::PortAudioStream*> streams;  // open streams of this backend
};

namespace {

// PortAudio's JACK host keeps a pointer to the name; it lives for the process.
void set_jack_client_name(const std::string& name) {
    static auto* stored = new std::string();
    *stored = name;
    PaJack_SetClientName(stored->c_str());
}

// Caller holds the PortAudio mutex.
PaHostApiIndex find_host(PortAudioHost host) noexcept {
    switch (host) {
        case PortAudioHost::Default: return Pa_GetDefaultHostApi();
        case PortAudioHost::Alsa: return Pa_HostApiTypeIdToHostApiIndex(paALSA);
        case PortAudioHost::Jack: return Pa_HostApiTypeIdToHostApiIndex(paJACK);
    }
    return paHostApiNotFound;
}

// Caller holds the PortAudio mutex.
PaError initialise(PortAudioShared& shared) {
    silence_audio_libraries();
    set_jack_client_name(shared.client_name);
    const PaError error = Pa_Initialize();
    if (error != paNoError) return error;
    shared.initialised = true;
    shared.host = find_host(shared.wanted);
    const PaHostApiInfo* info = shared.host >= 0 ? Pa_GetHostApiInfo(shared.host) : nullptr;
    shared.jack = info != nullptr && info->type == paJACK;
    if (shared.host < 0) shared.host = -1;
    return paNoError;
}

}  // namespace

namespace portaudio_streams {

// One open PortAudio stream in either direction, or both on JACK. PortAudio
// has no error callback; a stream that finishes without being asked to is
// reported as a device that went away.
class PortAudioStream final : public PlatformStream {
public:
    PortAudioStream(std::shared_ptr<PortAudioShared> shared, int channels, OutputDataCallback output,
                    InputDataCallback input, StreamErrorCallback error)
        : shared_(std::move(shared)),
          channels_(static_cast<std::size_t>(channels)),
          output_(std::move(output)),
          input_(std::move(input)),
          error_(std::move(error)) {}

    ~PortAudioStream() override {
        closing_.store(true, std::memory_order_release);
        Lock lock(portaudio_mutex());
        // Closing an active stream aborts it and waits for its callback.
        close_locked();
    }

    // Caller holds the PortAudio mutex.
    PaError open(const PaStreamParameters* in, const PaStreamParameters* out, double rate, unsigned long frames,
                 std::shared_ptr<InputTap> tap) {
        tap_ = std::move(tap);
        PaError error = Pa_OpenStream(&stream_, in, out, rate, frames, paClipOff | paDitherOff, &on_buffer, this);
        if (error != paNoError) {
            stream_ = nullptr;
            tap_.reset();
            return error;
        }
        error = Pa_SetStreamFinishedCallback(stream_, &on_finished);
        if (error != paNoError) {
            close_locked();
            return error;
        }
        jack_ = shared_->jack;
        shared_->streams.push_back(this);
        return paNoError;
    }

    std::expected<void, std::string> play() override {
        Lock lock(portaudio_mutex());
        if (!stream_) return std::unexpected(std::string("the stream is closed"));
        const PaError error = Pa_StartStream(stream_);
        if (error != paNoError) return std::unexpected(pa_error_text(error));
        started_ = true;
        return {};
    }

    std::optional<std::uint32_t> server_period_frames() override {
        if (!jack_) return std::nullopt;
        // The server's period is only seen in a callback; the first comes
        // within a period of the start.
        for (int i = 0; i < 1000; ++i) {
            if (const std::uint32_t frames = period_.load(std::memory_order_relaxed)) return frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }

    bool server_schedules_callback() const override { return jack_; }

    // The input half of a duplex stream, free for one input to attach to.
    const std::shared_ptr<InputTap>& tap() const noexcept { return tap_; }

    // A started JACK stream that went inactive without being stopped: its
    // server shut down under it. Caller holds the PortAudio mutex.
    bool server_gone() const noexcept { return jack_ && stream_ && started_ && Pa_IsStreamActive(stream_) == 0; }

    // Caller holds the PortAudio mutex.
    void close_locked() noexcept {
        if (stream_) {
            Pa_CloseStream(stream_);
            stream_ = nullptr;
        }
        std::erase(shared_->streams, this);
    }

    void mark_closing() noexcept { closing_.store(true, std::memory_order_release); }

private:
    static int on_buffer(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                         PaStreamCallbackFlags, void* user) {
        auto& self = *static_cast<PortAudioStream*>(user);
        self.period_.store(static_cast<std::uint32_t>(frames), std::memory_order_relaxed);
        // Capture first: the output of this cycle renders it.
        if (self.tap_ && input) serve_tap(*self.tap_, input, frames);
        const std::size_t count = static_cast<std::size_t>(frames) * self.channels_;
        if (self.input_ && input) self.input_(input, count);
        if (self.output_ && output) self.output_(output, count);
        return paContinue;
    }

    static void on_finished(void* user) {
        auto& self = *static_cast<PortAudioStream*>(user);
        if (self.closing_.load(std::memory_order_acquire) || !self.error_) return;
        self.error_(StreamErrorKind::DeviceNotAvailable, "the stream stopped");
    }

    std::shared_ptr<PortAudioShared> shared_;
    PaStream* stream_ = nullptr;  // under the PortAudio mutex; none once closed
    bool started_ = false;
    bool jack_ = false;
    std::size_t channels_;
    OutputDataCallback output_;
    InputDataCallback input_;
    StreamErrorCallback error_;
    std::shared_ptr<InputTap> tap_;
    std::atomic<bool> closing_{false};
    std::atomic<std::uint32_t> period_{0};
};

// An input that rides on the duplex output stream of its device.
class TapInputStream final : public PlatformStream {
public:
    TapInputStream(std::shared_ptr<InputTap> tap, InputDataCallback data)
        : tap_(std::move(tap)), data_(std::move(data)) {}

    ~TapInputStream() override {
        detach_tap(*tap_);
        Lock lock(portaudio_mutex());
        tap_->claimed = false;
    }

    std::expected<void, std::string> play() override {
        tap_->callback.store(&data_, std::memory_order_seq_cst);
        return {};
    }

private:
    std::shared_ptr<InputTap> tap_;
    InputDataCallback data_;
};

}  // namespace portaudio_streams

namespace {

using portaudio_streams::InputTap;
using portaudio_streams::PortAudioStream;
using portaudio_streams::TapInputStream;

// Closes the streams whose JACK server went away (their owners may have
// given them up without closing), and when none is left open, initialises
// PortAudio again: its JACK host keeps the client of the server it started
// with, which is dead once that server is gone. True when PortAudio was
// initialised again. Caller holds the PortAudio mutex.
bool reconnect(PortAudioShared& shared) {
    const std::vector<PortAudioStream*> open = shared.streams;
    for (PortAudioStream* stream : open) {
        if (!stream->server_gone()) continue;
        stream->mark_closing();
        stream->close_locked();
    }
    if (!shared.streams.empty()) return false;
    if (shared.initialised) {
        Pa_Terminate();
        shared.initialised = false;
    }
    shared.host = -1;
    shared.jack = false;
    return initialise(shared) == paNoError && shared.host >= 0;
}

// Caller holds the PortAudio mutex.
std::optional<Device> device_named(const PortAudioShared& shared, const std::string& name) {
    const PaHostApiInfo* info = shared.host >= 0 ? Pa_GetHostApiInfo(shared.host) : nullptr;
    if (!info) return std::nullopt;
    for (int i = 0; i < info->deviceCount; ++i) {
        const PaDeviceIndex index = Pa_HostApiDeviceIndexToDeviceIndex(shared.host, i);
        const PaDeviceInfo* device = index >= 0 ? Pa_GetDeviceInfo(index) : nullptr;
        if (device && device->name && name == device->name) return Device{index};
    }
    return std::nullopt;
}

struct OpenRequest {
    Device device;
    Direction direction = Direction::Output;
    const StreamConfig* config = nullptr;
    PaSampleFormat format = 0;
};

// Caller holds the PortAudio mutex.
PaError open_on(PortAudioShared& shared, PortAudioStream& stream, const OpenRequest& request) {
    const PaDeviceInfo* info = device_info(request.device);
    if (!info) return paInvalidDevice;
    PaStreamParameters params{};
    params.device = static_cast<PaDeviceIndex>(request.device.id);
    params.channelCount = request.config->channels;
    params.sampleFormat = request.format;
    params.suggestedLatency =
        request.direction == Direction::Output ? info->defaultLowOutputLatency : info->defaultLowInputLatency;
    params.hostApiSpecificStreamInfo = nullptr;
    const double rate = request.config->sample_rate;

    if (request.direction == Direction::Input) {
        const unsigned long frames = shared.jack || !request.config->buffer_frames ? paFramesPerBufferUnspecified
                                                                                   : *request.config->buffer_frames;
        return stream.open(&params, nullptr, rate, frames, nullptr);
    }
    if (!shared.jack) {
        const unsigned long frames =
            request.config->buffer_frames ? *request.config->buffer_frames : paFramesPerBufferUnspecified;
        return stream.open(nullptr, &params, rate, frames, nullptr);
    }
    // The server owns the period: any other frame count would make PortAudio
    // re-buffer, a delay of a buffer or more on top of the server's own.
    if (info->maxInputChannels >= 1) {
        PaStreamParameters in = params;
        in.channelCount = std::min(info->maxInputChannels, 2);
        in.sampleFormat = paFloat32;
        in.suggestedLatency = info->defaultLowInputLatency;
        auto tap = std::make_shared<InputTap>();
        tap->device = request.device.id;
        tap->channels = in.channelCount;
        tap->rate = rate;
        if (stream.open(&in, &params, rate, paFramesPerBufferUnspecified, std::move(tap)) == paNoError) {
            return paNoError;
        }
    }
    return stream.open(nullptr, &params, rate, paFramesPerBufferUnspecified, nullptr);
}

// Caller holds the PortAudio mutex. A free duplex input of the device.
std::shared_ptr<InputTap> free_tap(const PortAudioShared& shared, Device device, const StreamConfig& config,
                                   PaSampleFormat format) {
    if (!shared.jack || format != paFloat32) return nullptr;
    for (const PortAudioStream* stream : shared.streams) {
        const std::shared_ptr<InputTap>& tap = stream->tap();
        if (!tap || tap->claimed || tap->device != device.id || tap->channels != config.channels) continue;
        if (std::abs(tap->rate - static_cast<double>(config.sample_rate)) > 0.5) continue;
        return tap;
    }
    return nullptr;
}

std::expected<std::unique_ptr<PlatformStream>, std::string> open_stream(
    const std::shared_ptr<PortAudioShared>& shared, Device device, Direction direction, const StreamConfig& config,
    SampleFormat format, OutputDataCallback output, InputDataCallback input, StreamErrorCallback error) {
    const PaSampleFormat pa = pa_format(format);
    if (pa == 0) {
        return std::unexpected("PortAudio has no " + std::string(sample_format_name(format)) + " sample format");
    }
    Lock lock(portaudio_mutex());
    if (direction == Direction::Input) {
        if (auto tap = free_tap(*shared, device, config, pa)) {
            tap->claimed = true;
            return std::unique_ptr<PlatformStream>(std::make_unique<TapInputStream>(std::move(tap), std::move(input)));
        }
    }
    const PaDeviceInfo* info = device_info(device);
    if (!info) return std::unexpected(std::string("device information is unavailable"));
    const std::string name = info->name ? info->name : "";

    auto stream = std::make_unique<PortAudioStream>(shared, config.channels, std::move(output), std::move(input),
                                                    std::move(error));
    PaError opened = open_on(*shared, *stream, OpenRequest{device, direction, &config, pa});
    // A JACK server that went away and came back leaves PortAudio with a dead
    // client, and every open fails until PortAudio starts over.
    if (opened != paNoError && shared->jack && reconnect(*shared)) {
        if (const auto again = device_named(*shared, name)) {
            opened = open_on(*shared, *stream, OpenRequest{*again, direction, &config, pa});
        }
    }
    if (opened != paNoError) return std::unexpected(pa_error_text(opened));
    return std::unique_ptr<PlatformStream>(std::move(stream));
}

}  // namespace

std::mutex& portaudio_mutex() noexcept {
    static std::mutex mutex;
    return mutex;
}

void silence_audio_libraries() noexcept {
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(&quiet_alsa);
        jack_set_error_function(&quiet_jack);
        jack_set_info_function(&quiet_jack);
    });
}

std::expected<std::unique_ptr<PortAudioBackend>, std::string> PortAudioBackend::create(
    PortAudioHost host, const std::string& jack_client_name) {
    Lock lock(portaudio_mutex());
    auto shared = std::make_shared<PortAudioShared>();
    shared->wanted = host;
    shared->client_name = jack_client_name;
    const PaError error = initialise(*shared);
    if (error != paNoError) return std::unexpected(pa_error_text(error));
    if (shared->host < 0) {
        const PaHostApiIndex missing = find_host(host);
        Pa_Terminate();
        return std::unexpected("the audio host is not available: " + pa_error_text(missing));
    }
    auto backend = std::unique_ptr<PortAudioBackend>(new PortAudioBackend());
    backend->shared_ = std::move(shared);
    return backend;
}

PortAudioBackend::~PortAudioBackend() {
    Lock lock(portaudio_mutex());
    if (shared_->initialised) Pa_Terminate();
    shared_->initialised = false;
}

bool PortAudioBackend::is_jack() const {
    Lock lock(portaudio_mutex());
    return shared_->jack;
}

std::optional<std::string> PortAudioBackend::jack_client_name() const {
    Lock lock(portaudio_mutex());
    if (!shared_->jack) return std::nullopt;
    const char* name = nullptr;
    if (PaJack_GetClientName(&name) != paNoError || name == nullptr) return std::nullopt;
    return std::string(name);
}

std::size_t PortAudioBackend::open_streams() const {
    Lock lock(portaudio_mutex());
    return shared_->streams.size();
}

std::expected<std::vector<Device>, std::string> PortAudioBackend::devices() {
    Lock lock(portaudio_mutex());
    // A host lost at an earlier start-over is looked for again.
    if (shared_->host < 0) reconnect(*shared_);
    const PaHostApiIndex host = shared_->host;
    const PaHostApiInfo* info = host >= 0 ? Pa_GetHostApiInfo(host) : nullptr;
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
    if (shared_->host < 0) reconnect(*shared_);
    return host_default(shared_->host, Direction::Output);
}

std::optional<Device> PortAudioBackend::default_input_device() {
    Lock lock(portaudio_mutex());
    if (shared_->host < 0) reconnect(*shared_);
    return host_default(shared_->host, Direction::Input);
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

std::expected<std::unique_ptr<PlatformStream>, std::string> PortAudioBackend::build_output_stream(
    Device device, const StreamConfig& config, SampleFormat format, OutputDataCallback data,
    StreamErrorCallback error) {
    return open_stream(shared_, device, Direction::Output, config, format, std::move(data), nullptr,
                       std::move(error));
}

std::expected<std::unique_ptr<PlatformStream>, std::string> PortAudioBackend::build_input_stream(
    Device device, const StreamConfig& config, SampleFormat format, InputDataCallback data,
    StreamErrorCallback error) {
    return open_stream(shared_, device, Direction::Input, config, format, nullptr, std::move(data),
                       std::move(error));
}

}  // namespace audio_device
