/*
 * Opens an audio input on a thread of its own and keeps it running until told to stop. start_input
 * spawns the thread and blocks on a status channel while the thread opens and starts the device,
 * so the caller gets either a running input or the reason it failed. Samples go from the stream's
 * callback into the shared CaptureRing; the two channels carry only the start result and the stop
 * request. The stream is a local of the capture thread, so ending that thread is what closes it.
 */
#include "bv_engine/session/capture.hpp"

#include <charconv>
#include <utility>

namespace bv_engine {

namespace {

using audio_device::Backend;
using audio_device::CaptureRing;
using audio_device::choose_input_range;
using audio_device::Device;
using audio_device::device_offers_input;
using audio_device::input_ranges;
using audio_device::InputRange;
using audio_device::make_channel;
using platform::NamedThread;
using audio_device::PlatformStream;
using audio_device::Receiver;
using audio_device::RecvStatus;
using audio_device::sample_format_of;
using audio_device::Sender;
using audio_device::StreamConfig;
using audio_device::StreamErrorKind;

using CaptureStatus = std::expected<void, AudioSessionError>;

struct CaptureContext {
    std::shared_ptr<Backend> backend;
    std::optional<std::string> device_name;
    std::uint32_t sample_rate = 0;
    std::shared_ptr<CaptureRing> ring;
    Sender<CaptureStatus> status;
    Receiver<CaptureStop> stop;
};

// The largest value, 4294967295, has ten digits, so the conversion always fits. to_chars writes no
// terminator, hence the string is built from the two pointers.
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
        return std::unexpected(AudioSessionError::reported("A backend-specific error has occurred: " + devices.error().text()));
    }
    // Names must match exactly and the first input-capable match wins, so with duplicate names the
    // backend's order decides. A device whose name cannot be read is passed over without failing
    // the search.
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
    if (!configs) return std::unexpected(AudioSessionError::reported("input capabilities: " + configs.error().text()));
    const std::vector<InputRange> ranges = input_ranges(*configs);

    const auto chosen = choose_input_range(ranges, c.sample_rate);
    if (!chosen) {
        const std::string name = backend.device_name(*device).value_or(std::string());
        return std::unexpected(AudioSessionError::not_found(name + " does not offer a " + decimal(c.sample_rate) +
                                                            " Hz audio input this product can read (" +
                                                            CAPTURE_FORMAT_NAMES + ")"));
    }

    // The callback is told of at least one channel, even if the chosen range reports zero.
    const std::size_t channels = std::max<std::size_t>(chosen->channels, 1);
    // The empty third field asks for no particular buffer size, so the session's own size is not
    // imposed on the input.
    const StreamConfig config{chosen->channels, c.sample_rate, std::nullopt};
    auto stream = backend.build_input_stream(*device, config, sample_format_of(chosen->format),
                                             audio_device::capture_callback_for(chosen->format, channels, c.ring),
                                             [](StreamErrorKind, std::string_view) noexcept {});
    if (!stream) return std::unexpected(AudioSessionError::stream_start("input stream: " + stream.error().text()));
    if (auto played = (*stream)->play(); !played) {
        // Destroys the stream that would not play before the error is reported.
        stream->reset();
        return std::unexpected(AudioSessionError::stream_start("input start: " + played.error().text()));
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
    // Only a timeout keeps the loop going. Any other status, such as a received stop, ends it, and
    // returning destroys the stream on the thread that opened it.
    while (c.stop.recv_for(CAPTURE_STOP_POLL, stop) == RecvStatus::TimedOut) {
    }
}

}  // namespace

InputCapture& InputCapture::operator=(InputCapture&& other) noexcept {
    if (this != &other) {
        // The capture this object already runs must end before its handles are overwritten; the
        // self-check keeps an object from stopping itself.
        close();
        stop_ = std::move(other.stop_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

InputCapture::~InputCapture() {
    close();
}

// The stop has to go out before the join, which would otherwise wait on a thread that is still
// polling. The destructor calls this again after an explicit close, so every step must tolerate
// repetition.
void InputCapture::close() {
    (void)stop_.send(CaptureStop{});
    stop_.close();
    thread_.join();
}

std::expected<InputCapture, AudioSessionError> start_input(std::shared_ptr<Backend> backend,
                                                           std::optional<std::string> device_name,
                                                           std::uint32_t sample_rate,
                                                           std::shared_ptr<CaptureRing> ring) {
    // One slot each is enough: run_capture sends a single status, and a single stop ends it.
    auto [status_tx, status_rx] = make_channel<CaptureStatus>(1);
    auto [stop_tx, stop_rx] = make_channel<CaptureStop>(1);
    auto context = std::make_shared<CaptureContext>(CaptureContext{std::move(backend), std::move(device_name),
                                                                   sample_rate, std::move(ring),
                                                                   std::move(status_tx), std::move(stop_rx)});
    auto thread = NamedThread::spawn(CAPTURE_THREAD_NAME, [context] { run_capture(*context); });
    if (!thread) return std::unexpected(AudioSessionError::stream_start("capture thread: " + thread.error()));
    // Leaves the thread's callable as the holder of the status sender. If the thread ended without
    // reporting, a reference kept here would hold the channel open and recv would go on waiting.
    context.reset();

    auto status = status_rx.recv();
    if (!status) {
        thread->join();
        return std::unexpected(AudioSessionError::stream_start("capture thread stopped early"));
    }
    if (!*status) {
        // The thread returns right after sending an error, so this join is short.
        thread->join();
        return std::unexpected(std::move(status->error()));
    }
    InputCapture out;
    out.stop_ = std::move(stop_tx);
    out.thread_ = std::move(*thread);
    return out;
}

}  // namespace bv_engine
