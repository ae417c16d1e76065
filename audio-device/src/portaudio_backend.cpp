/*
 * Finds, probes and opens audio devices through PortAudio, giving out devices as global PortAudio
 * indexes and streams as owned objects. The factory initialises the library and settles on one
 * host API, and the backend's destructor undoes that initialisation. PortAudio calls are
 * serialised by one process-wide mutex that is not recursive, so helpers either take it themselves
 * or rely on their caller holding it. The audio callbacks run without it and share only atomics
 * with the controlling threads. Failures travel back as values of std::expected, while a stream
 * that dies later reports through its error callback.
 */
#include "audio_device/portaudio_backend.hpp"

#include <pa_jack.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "audio_device/jack_backend.hpp"

#include "numeric_core/numeric.hpp"

namespace audio_device {

namespace {

using Lock = std::lock_guard<std::mutex>;

// Selects which half of PaDeviceInfo is read and which parameter slot is filled; a stream here
// runs one way, with the other slot null.
enum class Direction { Input, Output };

// Zero marks a format that is not mapped, such as F64 or U16. open_stream checks for it and
// refuses before it asks for the device.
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

// The fallback is needed because building a std::string from a null pointer is undefined.
std::string pa_error_text(PaError error) {
    const char* text = Pa_GetErrorText(error);
    return text ? std::string(text) : std::string("unknown PortAudio error");
}

std::unexpected<BackendError> pa_failure(PaError error) {
    return std::unexpected(BackendError::platform(pa_error_text(error)));
}

std::unexpected<BackendError> failure(BackendErrorKind kind, std::string detail = {}) {
    return std::unexpected(BackendError::of(kind, std::move(detail)));
}

// PortAudio gives rates as doubles. Rounding comes before the cast so that 44099.9 becomes 44100
// and is not cut down to 44099.
std::uint32_t rate_from_pa(double rate) noexcept {
    return numeric_core::saturating_cast<std::uint32_t>(numeric_core::round_half_away(rate));
}

// Caller holds the PortAudio mutex. An unknown host and a host without a default device both give
// an empty result, not an error.
std::optional<Device> host_default(PaHostApiIndex host_index, Direction direction) {
    const PaHostApiInfo* host = host_index < 0 ? nullptr : Pa_GetHostApiInfo(host_index);
    if (!host) return std::nullopt;
    const PaDeviceIndex index = direction == Direction::Output ? host->defaultOutputDevice : host->defaultInputDevice;
    if (index == paNoDevice || index < 0) return std::nullopt;
    return Device{index};
}

// Caller holds the PortAudio mutex.
const PaDeviceInfo* device_info(Device device) noexcept {
    // The range is checked on the full-width id, before the cast to PaDeviceIndex could change its
    // value. When Pa_GetDeviceCount returns a negative error code, the second test rejects the
    // remaining ids as well.
    if (device.id < 0 || device.id >= Pa_GetDeviceCount()) return nullptr;
    return Pa_GetDeviceInfo(static_cast<PaDeviceIndex>(device.id));
}

// Caller holds the PortAudio mutex. PortAudio answers for one exact combination of channels,
// format and rate without opening a stream, so probing a device means one call per combination.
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
    // The maximum is tried beside mono and stereo, and the search drops repeats: a maximum of 8
    // gives 1, 2, 8; a maximum of 2 gives 1, 2; a maximum of 0 gives an empty list.
    for (const int c : {1, 2, max_channels}) {
        if (c >= 1 && c <= max_channels && std::find(counts.begin(), counts.end(), c) == counts.end()) {
            counts.push_back(c);
        }
    }
    return counts;
}

// Tries the product of channel counts, formats and rates, and keeps what PortAudio accepts. The
// mutex is held for the whole sweep, so other PortAudio work waits until it ends. A device without
// channels in this direction yields an empty list, not an error.
std::expected<std::vector<ConfigRange>, BackendError> probe_configs(Device device, Direction direction) {
    Lock lock(portaudio_mutex());
    const PaDeviceInfo* info = device_info(device);
    if (!info) return failure(BackendErrorKind::NoDeviceInfo);
    const int max_channels = direction == Direction::Output ? info->maxOutputChannels : info->maxInputChannels;
    const PaTime latency =
        direction == Direction::Output ? info->defaultLowOutputLatency : info->defaultLowInputLatency;

    std::vector<std::uint32_t> rates(PROBED_SAMPLE_RATES.begin(), PROBED_SAMPLE_RATES.end());
    const std::uint32_t own_rate = rate_from_pa(info->defaultSampleRate);
    // The device's own rate joins the fixed table unless it is zero or already there. Inserting at
    // upper_bound keeps the rates ascending, which relies on the table being ascending too.
    if (own_rate > 0 && std::find(rates.begin(), rates.end(), own_rate) == rates.end()) {
        rates.insert(std::upper_bound(rates.begin(), rates.end(), own_rate), own_rate);
    }

    std::vector<ConfigRange> ranges;
    for (const int channels : probed_channel_counts(max_channels)) {
        for (const SampleFormat format : PROBED_SAMPLE_FORMATS) {
            for (const std::uint32_t rate : rates) {
                if (!format_supported(device, direction, channels, format, rate, latency)) continue;
                // A probe proves a single rate, so it serves as both the lower and the upper
                // bound. No buffer size range is known from it, hence the empty last field.
                ranges.push_back({rate, rate, static_cast<std::uint16_t>(channels), format, std::nullopt});
            }
        }
    }
    return ranges;
}

// One open PortAudio stream in either direction. PortAudio has no error
// callback; a stream that finishes without being asked to is reported as
// a device that went away.
class PortAudioStream final : public PlatformStream {
public:
    // Only stores what the callbacks need. The PortAudio stream comes from open(), which hands out
    // the address of this object, so the object must stay where it is from then on.
    PortAudioStream(int channels, bool jack, OutputDataCallback output, InputDataCallback input,
                    StreamErrorCallback error)
        : channels_(static_cast<std::size_t>(channels)),
          jack_(jack),
          output_(std::move(output)),
          input_(std::move(input)),
          error_(std::move(error)) {}

    ~PortAudioStream() override {
        if (!stream_) return;
        // Set before the close, so that on_finished takes the coming stop as requested and stays
        // silent. The mutex is held while the close waits for the callback, so a data or error
        // callback that took the same mutex would deadlock here.
        closing_.store(true, std::memory_order_release);
        Lock lock(portaudio_mutex());
        // Closing an active stream aborts it and waits for its callback.
        Pa_CloseStream(stream_);
    }

    // Takes the mutex itself, so the caller must not hold it. Exactly one of the two parameter
    // pointers is expected to be set.
    std::expected<void, BackendError> open(const PaStreamParameters* in, const PaStreamParameters* out, double rate,
                                          unsigned long frames) {
        Lock lock(portaudio_mutex());
        PaError error = Pa_OpenStream(&stream_, in, out, rate, frames, paClipOff | paDitherOff, &on_buffer, this);
        if (error != paNoError) {
            // Keeps the destructor from closing a handle that was not opened.
            stream_ = nullptr;
            return pa_failure(error);
        }
        // PortAudio accepts this callback only while the stream is stopped, so it is installed
        // before play(). If that fails, stream_ stays set and the destructor closes the stream.
        error = Pa_SetStreamFinishedCallback(stream_, &on_finished);
        if (error != paNoError) return pa_failure(error);
        return {};
    }

    std::expected<void, BackendError> play() override {
        Lock lock(portaudio_mutex());
        const PaError error = Pa_StartStream(stream_);
        if (error != paNoError) return pa_failure(error);
        return {};
    }

    // Blocks the caller, so it belongs after play(): without a running callback it sleeps through
    // 1000 rounds of at least 1 ms, about a second, and then gives up with an empty result. Hosts
    // other than JACK return at once.
    std::optional<std::uint32_t> server_period_frames() override {
        if (!jack_) return std::nullopt;
        // The server's period shows only in a callback; the first comes
        // within a period of the start.
        for (int i = 0; i < 1000; ++i) {
            // Zero means that no callback has stored a period yet.
            if (const std::uint32_t frames = period_.load(std::memory_order_relaxed)) return frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }
    bool server_schedules_callback() const override { return jack_; }

private:
    static int on_buffer(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                         PaStreamCallbackFlags, void* user) {
        auto& self = *static_cast<PortAudioStream*>(user);
        // Relaxed order is enough because the number stands alone; no other data is published
        // through it.
        self.period_.store(static_cast<std::uint32_t>(frames), std::memory_order_relaxed);
        // The data callbacks count samples, not frames: 256 frames on 2 channels are passed as 512
        // interleaved samples.
        const std::size_t count = static_cast<std::size_t>(frames) * self.channels_;
        // PortAudio passes null for the direction that was not opened, and open_stream leaves that
        // direction's callback empty, so both are tested before the call.
        if (self.output_ && output) self.output_(output, count);
        if (self.input_ && input) self.input_(input, count);
        return paContinue;
    }

    static void on_finished(void* user) {
        auto& self = *static_cast<PortAudioStream*>(user);
        // The acquire pairs with the release store in the destructor. on_buffer never asks to
        // stop, so a finish without closing_ set came from outside this class.
        if (self.closing_.load(std::memory_order_acquire) || !self.error_) return;
        self.error_(StreamErrorKind::DeviceNotAvailable, "the stream stopped");
    }

    // Null until open() succeeds, which the destructor reads as nothing to close.
    PaStream* stream_ = nullptr;
    std::size_t channels_;
    bool jack_;
    // Written by the audio callback and polled by server_period_frames.
    std::atomic<std::uint32_t> period_{0};
    OutputDataCallback output_;
    InputDataCallback input_;
    StreamErrorCallback error_;
    std::atomic<bool> closing_{false};
};

// Builds the stream object first and opens it second, so that a failure at any later point is
// cleaned up by the object's destructor.
std::expected<std::unique_ptr<PlatformStream>, BackendError> open_stream(Device device, bool jack, Direction direction,
                                                                        const StreamConfig& config,
                                                                        SampleFormat format,
                                                                        OutputDataCallback output,
                                                                        InputDataCallback input,
                                                                        StreamErrorCallback error) {
    const PaSampleFormat pa = pa_format(format);
    if (pa == 0) {
        return failure(BackendErrorKind::NoSampleFormat, std::string(sample_format_name(format)));
    }
    PaStreamParameters params{};
    {
        // The lock ends with this block because open() and the stream's destructor take the same
        // mutex; holding it further down would deadlock.
        Lock lock(portaudio_mutex());
        const PaDeviceInfo* info = device_info(device);
        if (!info) return failure(BackendErrorKind::NoDeviceInfo);
        params.device = static_cast<PaDeviceIndex>(device.id);
        params.channelCount = config.channels;
        params.sampleFormat = pa;
        params.suggestedLatency =
            direction == Direction::Output ? info->defaultLowOutputLatency : info->defaultLowInputLatency;
        params.hostApiSpecificStreamInfo = nullptr;
    }
    auto stream = std::make_unique<PortAudioStream>(config.channels, jack, std::move(output), std::move(input),
                                                    std::move(error));
    // A JACK server owns the period: any other frame count makes PortAudio
    // re-buffer, a delay of a buffer or more on top of the server's own.
    const unsigned long frames =
        config.buffer_frames && !jack ? *config.buffer_frames : paFramesPerBufferUnspecified;
    auto opened = direction == Direction::Output ? stream->open(nullptr, &params, config.sample_rate, frames)
                                                 : stream->open(&params, nullptr, config.sample_rate, frames);
    if (!opened) return std::unexpected(opened.error());
    return std::unique_ptr<PlatformStream>(std::move(stream));
}

}  // namespace

// As a function-local static the mutex is built on first use, in a thread-safe way, so callers do
// not depend on the initialisation order between source files.
std::mutex& portaudio_mutex() noexcept {
    static std::mutex mutex;
    return mutex;
}

std::expected<std::unique_ptr<PortAudioBackend>, BackendError> PortAudioBackend::create(
    PortAudioHost host, const std::string& jack_client_name) {
    Lock lock(portaudio_mutex());
    silence_audio_libraries();
    // PortAudio's JACK host keeps a pointer to the name, read when it
    // initialises.
    static auto* client_name = new std::string();
    *client_name = jack_client_name;
    // Passed again after each assignment, since a longer name can move the string's storage and
    // leave the earlier pointer dangling.
    PaJack_SetClientName(client_name->c_str());
    const PaError error = Pa_Initialize();
    // A failed Pa_Initialize must not be matched by Pa_Terminate, so this path just returns.
    if (error != paNoError) return pa_failure(error);
    PaHostApiIndex index = paHostApiNotFound;
    switch (host) {
        case PortAudioHost::Default: index = Pa_GetDefaultHostApi(); break;
        case PortAudioHost::Alsa: index = Pa_HostApiTypeIdToHostApiIndex(paALSA); break;
        case PortAudioHost::Jack: index = Pa_HostApiTypeIdToHostApiIndex(paJACK); break;
    }
    // PortAudio's host lookups return negative error codes in place of an index, which is why the
    // index can serve as the error text's code. No backend owns the initialisation yet, so it is
    // undone by hand.
    if (index < 0) {
        Pa_Terminate();
        return failure(BackendErrorKind::HostUnavailable, pa_error_text(index));
    }
    auto backend = std::unique_ptr<PortAudioBackend>(new PortAudioBackend());
    backend->host_ = index;
    const PaHostApiInfo* info = Pa_GetHostApiInfo(index);
    // Judged by the host actually found and not by the one requested, because the default host may
    // itself be JACK.
    backend->jack_ = info != nullptr && info->type == paJACK;
    return backend;
}

// Matches the Pa_Initialize in create. When the last initialisation is undone, PortAudio closes
// streams that are still open, so streams have to be destroyed before the backend.
PortAudioBackend::~PortAudioBackend() {
    Lock lock(portaudio_mutex());
    Pa_Terminate();
}

std::expected<std::vector<Device>, BackendError> PortAudioBackend::devices() {
    Lock lock(portaudio_mutex());
    const PaHostApiIndex host = host_;
    const PaHostApiInfo* info = Pa_GetHostApiInfo(host);
    if (!info) return failure(BackendErrorKind::NoHostInfo);
    std::vector<Device> out;
    for (int i = 0; i < info->deviceCount; ++i) {
        // Turns the host's local number into the global index that Device carries and device_info
        // checks. One failed translation fails the whole listing.
        const PaDeviceIndex index = Pa_HostApiDeviceIndexToDeviceIndex(host, i);
        if (index < 0) return pa_failure(index);
        out.push_back(Device{index});
    }
    return out;
}

std::optional<Device> PortAudioBackend::default_output_device() {
    Lock lock(portaudio_mutex());
    return host_default(host_, Direction::Output);
}

std::optional<Device> PortAudioBackend::default_input_device() {
    Lock lock(portaudio_mutex());
    return host_default(host_, Direction::Input);
}

std::expected<std::string, BackendError> PortAudioBackend::device_name(Device device) {
    Lock lock(portaudio_mutex());
    const PaDeviceInfo* info = device_info(device);
    if (!info || !info->name) return failure(BackendErrorKind::NoDeviceInfo);
    // Copied while the mutex is held, because the text belongs to PortAudio.
    return std::string(info->name);
}

std::expected<std::vector<ConfigRange>, BackendError> PortAudioBackend::supported_output_configs(Device device) {
    return probe_configs(device, Direction::Output);
}

std::expected<std::vector<ConfigRange>, BackendError> PortAudioBackend::supported_input_configs(Device device) {
    return probe_configs(device, Direction::Input);
}

std::expected<OutputFormat, BackendError> PortAudioBackend::default_output_config(Device device) {
    Lock lock(portaudio_mutex());
    const PaDeviceInfo* info = device_info(device);
    if (!info) return failure(BackendErrorKind::NoDeviceInfo);
    if (info->maxOutputChannels < 1) return failure(BackendErrorKind::NoOutputChannels);
    // At most stereo: a device with 8 outputs gives 2, a mono device gives 1.
    const int channels = std::min(info->maxOutputChannels, 2);
    const std::uint32_t rate = rate_from_pa(info->defaultSampleRate);
    // The first accepted format wins, so the order of PROBED_SAMPLE_FORMATS is the order of
    // preference.
    for (const SampleFormat format : PROBED_SAMPLE_FORMATS) {
        if (format_supported(device, Direction::Output, channels, format, rate, info->defaultLowOutputLatency)) {
            return OutputFormat{std::nullopt, rate, static_cast<std::uint16_t>(channels), format};
        }
    }
    return failure(BackendErrorKind::NoDefaultFormat);
}

std::expected<std::unique_ptr<PlatformStream>, BackendError> PortAudioBackend::build_output_stream(
    Device device, const StreamConfig& config, SampleFormat format, OutputDataCallback data,
    StreamErrorCallback error) {
    // jack_ is copied into the stream, which therefore needs no pointer back to the backend.
    return open_stream(device, jack_, Direction::Output, config, format, std::move(data), nullptr, std::move(error));
}

std::expected<std::unique_ptr<PlatformStream>, BackendError> PortAudioBackend::build_input_stream(
    Device device, const StreamConfig& config, SampleFormat format, InputDataCallback data,
    StreamErrorCallback error) {
    return open_stream(device, jack_, Direction::Input, config, format, nullptr, std::move(data), std::move(error));
}

}  // namespace audio_device
