/*
 * Runs an output stream on a worker thread that owns the backend, the renderer and the open
 * stream. start_output() spawns the worker and follows its progress over a startup channel, under
 * a time limit that is suspended while the renderer is built. Once the worker reports the stream
 * started, the caller gets an OutputStream, and the worker sleeps on a control channel until that
 * object is closed. Audio itself flows through the data callback, which gets its render state from
 * a slot filled before play, and health reaches the caller through a shared status object.
 */
#include "audio_device/output.hpp"

#include "audio_device/abandoned.hpp"

#include <algorithm>
#include <utility>

namespace audio_device {

namespace {

struct WorkerContext {
    std::shared_ptr<Backend> backend;
    OutputRequest request;
    RendererFactory make_renderer;
    Receiver<OutputStop> control;
    Sender<OutputStartMessage> startup;
    // Shared by the worker, the stream's callbacks and the OutputStream handed to the caller, so
    // it stays readable whichever of them ends first.
    std::shared_ptr<StreamStatus> status;
    platform::ThreadPromoter promoter = nullptr;
};

struct OpenedOutput {
    std::unique_ptr<PlatformStream> stream;
    OutputStreamInfo info;
};

// `held` lives inside the closure and so keeps its value from one callback to the next, which is
// why the lambda is mutable. The slot is shared instead, so callbacks built for a second attempt
// see the same state as those of the first.
template <class T>
OutputDataCallback data_callback_for(std::shared_ptr<RenderSlot> slot, std::shared_ptr<StreamStatus> status) {
    return [slot = std::move(slot), status = std::move(status),
            held = std::optional<RenderState>{}](void* data, std::size_t count) mutable noexcept {
        status->count_callback();
        device_callback<T>(held, *slot, std::span<T>(static_cast<T*>(data), count));
    };
}

// T must match the format the stream is built with, because the callback casts the device's
// untyped buffer straight to it. A value outside the listed formats is treated as float.
OutputDataCallback data_callback(SampleFormat format, std::shared_ptr<RenderSlot> slot,
                                 std::shared_ptr<StreamStatus> status) {
    switch (format) {
        case SampleFormat::I8: return data_callback_for<std::int8_t>(std::move(slot), std::move(status));
        case SampleFormat::I16: return data_callback_for<std::int16_t>(std::move(slot), std::move(status));
        case SampleFormat::I32: return data_callback_for<std::int32_t>(std::move(slot), std::move(status));
        case SampleFormat::I64: return data_callback_for<std::int64_t>(std::move(slot), std::move(status));
        case SampleFormat::U8: return data_callback_for<std::uint8_t>(std::move(slot), std::move(status));
        case SampleFormat::U16: return data_callback_for<std::uint16_t>(std::move(slot), std::move(status));
        case SampleFormat::U32: return data_callback_for<std::uint32_t>(std::move(slot), std::move(status));
        case SampleFormat::U64: return data_callback_for<std::uint64_t>(std::move(slot), std::move(status));
        case SampleFormat::F32: return data_callback_for<float>(std::move(slot), std::move(status));
        case SampleFormat::F64: return data_callback_for<double>(std::move(slot), std::move(status));
    }
    return data_callback_for<float>(std::move(slot), std::move(status));
}

// Only the health kind is kept: the platform's text would need an
// allocation on the callback thread.
StreamErrorCallback error_callback(std::shared_ptr<StreamStatus> status) {
    return [status = std::move(status)](StreamErrorKind kind, std::string_view) noexcept {
        status->set_health(kind == StreamErrorKind::DeviceNotAvailable ? StreamHealth::DeviceLost
                                                                       : StreamHealth::BackendError);
    };
}

AudioDeviceError not_awaited() {
    return AudioDeviceError::stream("output startup is no longer being awaited");
}

// Does the whole start-up on the worker thread: choose device and format, build the renderer, open
// the stream, play. Failures come back as errors for run_worker() to report.
std::expected<OpenedOutput, AudioDeviceError> open_output(WorkerContext& c) {
    Backend& backend = *c.backend;
    const auto device = find_output_device(backend, c.request.device_name);
    if (!device) return std::unexpected(device.error());

    std::string name;
    if (auto read = backend.device_name(*device)) {
        name = std::move(*read);
    } else {
        // A device whose name cannot be read is still usable, so the requested name or a fixed
        // label stands in.
        name = c.request.device_name.value_or(UNNAMED_OUTPUT_DEVICE);
    }

    const auto format = default_output_format(backend, *device, c.request.requested_rate);
    if (!format) return std::unexpected(format.error());

    const std::uint32_t frames = output_buffer_frames(c.request.buffer_frames, format->buffer_range);
    const std::uint16_t channels = std::max<std::uint16_t>(format->channels, 1);

    // Stops the clock in start_output(), as building the renderer may take long; Prepared starts
    // it again. A failed send means the caller has given up, and leaving here avoids opening a
    // device for nobody.
    if (!c.startup.send({OutputStartKind::Preparing, {}, {}})) return std::unexpected(not_awaited());
    std::unique_ptr<BlockRenderer> renderer = c.make_renderer ? c.make_renderer(format->sample_rate) : nullptr;
    c.make_renderer = nullptr;  // lets go of the engine-ready sender
    if (!c.startup.send({OutputStartKind::Prepared, {}, {}})) return std::unexpected(not_awaited());

    auto slot = std::make_shared<RenderSlot>();
    // The buffers are allocated here on the worker, ahead of play(), and not in the audio
    // callback.
    slot->state = RenderState{std::move(renderer),
                              std::vector<float>(frames, 0.0f),
                              std::vector<float>(frames, 0.0f),
                              channels,
                              frames,
                              c.request.promote,
                              frames,
                              format->sample_rate,
                              c.promoter};

    // Makes fresh callbacks on each call but copies the slot pointer, so a failed first attempt
    // does not take the renderer with it.
    auto build = [&](std::optional<std::uint32_t> buffer) {
        const StreamConfig config{format->channels, format->sample_rate, buffer};
        return backend.build_output_stream(*device, config, format->sample_format,
                                           data_callback(format->sample_format, slot, c.status), error_callback(c.status));
    };
    auto stream = build(frames);
    if (!stream) {
        // Some devices refuse a fixed size, so the second attempt leaves the choice to the
        // backend. If that fails too, the error carries both reasons.
        auto fallback = build(std::nullopt);
        if (!fallback) {
            return std::unexpected(AudioDeviceError::stream(
                "output stream failed with fixed buffer (" + AudioDeviceError::stream(stream.error().text()).text() +
                "); default buffer also failed: " + AudioDeviceError::stream(fallback.error().text()).text()));
        }
        stream = std::move(fallback);
    }

    // The callbacks start with play(): until then the state is the worker's.
    // A server's own real-time thread keeps the priority the server gave it.
    if ((*stream)->server_schedules_callback() && slot->state) slot->state->promote_pending = false;
    // The callback cannot start the helper that may have to ask for it.
    if (slot->state && slot->state->promote_pending && c.promoter == &platform::promote_with_realtime_scheduling) {
        platform::prepare_audio_thread_promotion();
    }

    if (auto played = (*stream)->play(); !played) {
        // Destroys the stream before the error is returned, so the device is already released when
        // the caller hears of the failure.
        stream->reset();
        return std::unexpected(AudioDeviceError::stream("could not start the output stream: " + played.error().text()));
    }
    // A period set by the server overrides the size we asked for: with 512 requested and a server
    // running at 1024, the info reports 1024 and its last field is true.
    const std::optional<std::uint32_t> period = (*stream)->server_period_frames();
    return OpenedOutput{std::move(*stream), OutputStreamInfo{std::move(name), format->sample_rate,
                                                             period.value_or(frames), channels, period.has_value()}};
}

// `opened` is a local, so the stream is destroyed on this thread, and before the context lets go
// of the backend. The final recv() ends on a stop message or when the control channel closes.
void run_worker(WorkerContext& c) {
    auto opened = open_output(c);
    if (!opened) {
        c.startup.send({OutputStartKind::Failed, {}, opened.error()});
        return;
    }
    if (!c.startup.send({OutputStartKind::Started, opened->info, {}})) return;  // the stream closes on return
    c.startup.close();
    (void)c.control.recv();
}

}  // namespace

// Zero asks for the default; other values are first clamped to the general limits and then to the
// device's range. A size of 2048 after the first step becomes 1024 on a device that takes 256 to
// 1024. A maximum of 0 counts as no range, and a minimum of 0 is raised to 1 so the result cannot
// be zero.
std::uint32_t output_buffer_frames(std::uint32_t requested, const std::optional<FrameRange>& device_range) noexcept {
    std::uint32_t frames = requested == 0 ? DEFAULT_BUFFER_FRAMES
                                          : std::clamp(requested, MIN_BUFFER_FRAMES, MAX_BUFFER_FRAMES);
    if (device_range && device_range->maximum != 0) {
        const std::uint32_t lo = std::max<std::uint32_t>(1, device_range->minimum);
        const std::uint32_t hi = device_range->maximum;
        // A device reporting lo > hi gets its larger bound.
        frames = lo > hi ? hi : std::clamp(frames, lo, hi);
    }
    return frames;
}

OutputStream& OutputStream::operator=(OutputStream&& other) noexcept {
    if (this != &other) {
        // Stops and joins the worker we already have before its handles are overwritten.
        close();
        control_ = std::move(other.control_);
        info_ = std::move(other.info_);
        status_ = std::move(other.status_);
        worker_ = std::move(other.worker_);
    }
    return *this;
}

OutputStream::~OutputStream() {
    close();
}

// An object without a stream, such as a moved-from one, returns a static default status, so the
// reference is valid either way.
const StreamStatus& OutputStream::status() const noexcept {
    static const StreamStatus idle;
    return status_ ? *status_ : idle;
}

// Blocks until run_worker() has returned, so the device stream is gone when this comes back. The
// send result is ignored because the worker may have ended already.
void OutputStream::close() {
    (void)control_.send(OutputStop{});
    control_.close();
    worker_.join();
}

// Returns once the stream plays, start-up fails or `start_wait` runs out. Time spent in the
// renderer factory is not counted: with 2000 ms allowed and Preparing received after 300 ms, 1700
// ms remain after Prepared however long the factory took.
std::expected<OutputStream, AudioDeviceError> start_output(std::shared_ptr<Backend> backend, OutputRequest request,
                                                           RendererFactory make_renderer,
                                                           std::chrono::milliseconds start_wait,
                                                           platform::ThreadPromoter promoter) {
    auto [startup_tx, startup_rx] = make_channel<OutputStartMessage>(0);
    auto [control_tx, control_rx] = make_channel<OutputStop>(UNBOUNDED);
    auto status = std::make_shared<StreamStatus>();

    // The worker owns all it touches: after a start-up time-out it runs on
    // until its next send finds nobody listening, kept joinable by the
    // process-wide holder of abandoned work.
    auto context = std::make_shared<WorkerContext>(WorkerContext{std::move(backend), std::move(request),
                                                                 std::move(make_renderer), std::move(control_rx),
                                                                 std::move(startup_tx), status, promoter});
    auto worker = spawn_finishing(OUTPUT_WORKER_NAME, [context] { run_worker(*context); });
    if (!worker) return std::unexpected(AudioDeviceError::stream("could not spawn output worker: " + worker.error()));
    // Our reference would keep the startup sender alive, and the loop below could then miss the
    // channel closing when the worker exits early.
    context.reset();

    using Clock = std::chrono::steady_clock;
    auto remaining = std::max(start_wait, std::chrono::milliseconds{0});
    bool unlimited = false;
    for (;;) {
        std::optional<OutputStartMessage> message;
        RecvStatus received;
        if (unlimited) {
            message = startup_rx.recv();
            received = message ? RecvStatus::Received : RecvStatus::Closed;
        } else {
            const auto begun = Clock::now();
            received = startup_rx.recv_for(remaining, message);
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begun);
            // Stops at zero instead of going negative, and the remainder carries over to the next
            // message, so the limit covers the sum of the timed waits.
            remaining = waited >= remaining ? std::chrono::milliseconds{0} : remaining - waited;
        }

        if (received == RecvStatus::TimedOut) {
            // Not joined, because the worker may be stuck inside the backend and would hold the
            // caller past its limit. Returning drops the receiver, which is what makes the
            // worker's next send fail.
            abandon_thread(std::move(*worker));
            return std::unexpected(
                AudioDeviceError::start_timed_out(static_cast<std::uint64_t>(start_wait.count())));
        }
        if (received == RecvStatus::Closed) {
            worker->thread.join();
            return std::unexpected(AudioDeviceError::stream("output worker exited before the stream became ready"));
        }
        switch (message->kind) {
            case OutputStartKind::Preparing: unlimited = true; break;
            case OutputStartKind::Prepared: unlimited = false; break;
            case OutputStartKind::Failed: worker->thread.join(); return std::unexpected(std::move(message->error));
            // The OutputStream takes the control sender and the thread together, as the worker
            // runs for as long as that sender is open and unused.
            case OutputStartKind::Started: {
                OutputStream out;
                out.control_ = std::move(control_tx);
                out.info_ = std::move(message->info);
                out.status_ = std::move(status);
                out.worker_ = std::move(worker->thread);
                return out;
            }
        }
    }
}

}  // namespace audio_device
