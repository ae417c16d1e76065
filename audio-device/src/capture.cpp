#include "audio_device/capture.hpp"

#include <charconv>
#include <utility>

namespace audio_device {

namespace {

using CaptureStatus = std::expected<void, AudioSessionError>;

struct CaptureContext {
    std::shared_ptr<Backend> backend;
    std::optional<std::string> device_name;
    std::uint32_t sample_rate = 0;
    CaptureCallbackFactory make_callback;
    Sender<CaptureStatus> status;
    Receiver<CaptureStop> stop;
};

std::size_t channel_rank(std::uint16_t channels) noexcept {
    if (channels == 2) return 0;
    if (channels == 1) return 1;
    return static_cast<std::size_t>(channels) - 1;
}

std::string decimal(std::uint32_t value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

std::expected<Device, AudioSessionError> find_input_device(Backend& backend, const std::optional<std::string>& name) {
    if (!name) {
        if (const auto device = backend.default_input_device()) return *device;
        return std::unexpected(AudioSessionError::not_found(DEFAULT_INPUT_NAME));
    }
    const auto devices = backend.devices();
    if (!devices) {
        return std::unexpected(AudioSessionError::reported("A backend-specific error has occurred: " + devices.error()));
    }
    for (const Device device : *devices) {
        if (!device_offers_input(backend, device)) continue;
        const auto device_name = backend.device_name(device);
        if (device_name && *device_name == *name) return device;
    }
    return std::unexpected(AudioSessionError::not_found(*name));
}

std::expected<std::unique_ptr<PlatformStream>, AudioSessionError> open_input(CaptureContext& c) {
    Backend& backend = *c.backend;
    const auto device = find_input_device(backend, c.device_name);
    if (!device) return std::unexpected(device.error());

    const auto configs = backend.supported_input_configs(*device);
    if (!configs) return std::unexpected(AudioSessionError::reported("input capabilities: " + configs.error()));
    const std::vector<InputRange> ranges = input_ranges(*configs);

    const auto chosen = choose_input_range(ranges, c.sample_rate);
    if (!chosen) {
        const std::string name = backend.device_name(*device).value_or(std::string());
        return std::unexpected(AudioSessionError::not_found(name + " does not offer a " + decimal(c.sample_rate) +
                                                            " Hz audio input this product can read (" +
                                                            CAPTURE_FORMAT_NAMES + ")"));
    }

    const std::size_t channels = std::max<std::size_t>(chosen->channels, 1);
    const StreamConfig config{chosen->channels, c.sample_rate, std::nullopt};
    auto stream = backend.build_input_stream(*device, config, sample_format_of(chosen->format),
                                             c.make_callback(chosen->format, channels),
                                             [](StreamErrorKind, std::string_view) noexcept {});
    if (!stream) return std::unexpected(AudioSessionError::stream_start("input stream: " + stream.error()));
    if (auto played = (*stream)->play(); !played) {
        stream->reset();
        return std::unexpected(AudioSessionError::stream_start("input start: " + played.error()));
    }
    return std::move(*stream);
}

void run_capture(CaptureContext& c) {
    auto stream = open_input(c);
    if (!stream) {
        c.status.send(std::unexpected(stream.error()));
        return;
    }
    c.status.send(CaptureStatus{});
    c.status.close();
    std::optional<CaptureStop> stop;
    while (c.stop.recv_for(CAPTURE_STOP_POLL, stop) == RecvStatus::TimedOut) {
    }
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
        if (const auto format = capture_format_of(c.sample_format)) {
            out.push_back({c.min_rate, c.max_rate, c.channels, *format});
        }
    }
    return out;
}

std::optional<InputRange> choose_input_range(std::span<const InputRange> ranges, std::uint32_t sample_rate) noexcept {
    const InputRange* best = nullptr;
    auto better = [](const InputRange& a, const InputRange& b) {
        if (a.format != b.format) return a.format < b.format;
        if (channel_rank(a.channels) != channel_rank(b.channels)) return channel_rank(a.channels) < channel_rank(b.channels);
        return a.min_rate > b.min_rate;
    };
    for (const InputRange& r : ranges) {
        if (r.channels == 0 || r.min_rate > sample_rate || sample_rate > r.max_rate) continue;
        if (!best || better(r, *best)) best = &r;
    }
    if (!best) return std::nullopt;
    return *best;
}

InputCapture& InputCapture::operator=(InputCapture&& other) noexcept {
    if (this != &other) {
        close();
        stop_ = std::move(other.stop_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

InputCapture::~InputCapture() {
    close();
}

void InputCapture::close() {
    (void)stop_.send(CaptureStop{});
    stop_.close();
    thread_.join();
}

std::expected<InputCapture, AudioSessionError> start_input(std::shared_ptr<Backend> backend,
                                                           std::optional<std::string> device_name,
                                                           std::uint32_t sample_rate,
                                                           CaptureCallbackFactory make_callback) {
    auto [status_tx, status_rx] = make_channel<CaptureStatus>(1);
    auto [stop_tx, stop_rx] = make_channel<CaptureStop>(1);
    auto context = std::make_shared<CaptureContext>(CaptureContext{std::move(backend), std::move(device_name),
                                                                   sample_rate, std::move(make_callback),
                                                                   std::move(status_tx), std::move(stop_rx)});
    auto thread = NamedThread::spawn(CAPTURE_THREAD_NAME, [context] { run_capture(*context); });
    if (!thread) return std::unexpected(AudioSessionError::stream_start("capture thread: " + thread.error()));
    context.reset();

    auto status = status_rx.recv();
    if (!status) {
        thread->join();
        return std::unexpected(AudioSessionError::stream_start("capture thread stopped early"));
    }
    if (!*status) {
        thread->join();
        return std::unexpected(std::move(status->error()));
    }
    InputCapture out;
    out.stop_ = std::move(stop_tx);
    out.thread_ = std::move(*thread);
    return out;
}

}  // namespace audio_device
