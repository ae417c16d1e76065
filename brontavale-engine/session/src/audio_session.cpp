/*
 * Builds a live session, tears it down, and swaps one session for another. Control starts with the
 * rings and the rack hand-off, which a renderer factory shares with the output worker; a one-slot
 * channel brings back the renderer's meters and health record, and only then does the input open,
 * at the rate the output got. The swap closes the old session before starting the new one and
 * keeps the old settings for a fallback.
 */
#include "bv_engine/session/audio_session.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace bv_engine {

namespace {

using audio_device::Receiver;
using audio_device::RecvStatus;
using audio_device::Sender;

// What the output worker hands back once the renderer exists.
struct EngineReady {
    std::shared_ptr<ChainMeters> meters;
    std::shared_ptr<CaptureHealth> capture_health;
};

// The engine's renderer as the output callback sees it.
class EngineBlockRenderer final : public audio_device::BlockRenderer {
public:
    // EngineRenderer cannot be copied, so the arguments are forwarded and it is built in place.
    template <class... Args>
    explicit EngineBlockRenderer(Args&&... args) : renderer_(std::forward<Args>(args)...) {}
    void render_block(std::span<float> left, std::span<float> right) noexcept override {
        renderer_.render_block(left, right);
    }
    const EngineRenderer& renderer() const noexcept { return renderer_; }

private:
    EngineRenderer renderer_;
};

}  // namespace

std::expected<AudioSession, AudioSessionError> AudioSession::start(std::shared_ptr<audio_device::Backend> backend,
                                                                   const StoredAudio& settings, const RackState& rack,
                                                                   std::uint64_t generation,
                                                                   std::shared_ptr<RepaintSignal> repaint,
                                                                   EngineHandles handles) {
    // One ring with two ends: the renderer made below reads it and the capture started later fills
    // it, so both get the same shared pointer.
    auto capture = CaptureRing::create(CAPTURE_RING_FRAMES);
    auto tuner = TunerRing::create(TUNER_RING_SAMPLES);
    auto handoff = ConfigHandoff::create(ConfigHandoff::RETURN_CAPACITY);
    auto [ready_tx, ready_rx] = audio_device::make_channel<EngineReady>(1);

    // The request and settings() both use this validated copy, not the caller's values.
    const StoredAudio applied = validated_audio_settings(settings);

    // Runs on the output worker once the device's rate is known.
    audio_device::RendererFactory make_renderer =
        [rack, capture, tuner, handoff, repaint, handles,
         ready = std::move(ready_tx)](std::uint32_t rate) mutable -> std::unique_ptr<audio_device::BlockRenderer> {
        // The null parked box fits because the hand-off was created for this session, so no
        // earlier renderer can have left one.
        auto engine = std::make_unique<EngineBlockRenderer>(rate, rack, handoff, nullptr, capture, tuner, repaint,
                                                            handles.bypass, handles.riff_on, handles.riff_variant);
        (void)ready.send(EngineReady{engine->renderer().meters(), engine->renderer().capture_health()});
        ready.close();
        return engine;
    };
    const audio_device::OutputRequest request{applied.output, applied.sample_rate, applied.buffer_frames, true};
    auto output = audio_device::start_output(backend, request, std::move(make_renderer));
    if (!output) return std::unexpected(AudioSessionError::stream_start(output.error().text()));

    std::optional<EngineReady> ready;
    // The status is tested first because `ready` holds a value only after a successful receive;
    // null meters count as a failed start too.
    if (ready_rx.recv_for(ENGINE_READY_WAIT, ready) != RecvStatus::Received || !ready->meters) {
        output->close();
        return std::unexpected(AudioSessionError::stream_start("the output stream never prepared its engine"));
    }

    const std::uint32_t rate = output->info().sample_rate;
    std::optional<InputCapture> input;
    // Needs the running output, because the input is opened at the output's actual rate rather
    // than the requested one.
    auto started = start_input(backend, applied.input, rate, std::move(capture));
    if (started) {
        input = std::move(*started);
    } else if (applied.input) {
        // Only a device asked for by name makes a missing input fatal. With the default input the
        // failure is dropped and the session runs with input_absent() true.
        output->close();
        return std::unexpected(std::move(started.error()));
    }

    AudioSession session;
    // Read before the next line moves the output stream away.
    session.buffer_frames_ = output->info().buffer_frames;
    session.output_ = std::move(*output);
    session.input_ = std::move(input);
    session.settings_ = applied;
    session.sample_rate_ = rate;
    session.handoff_ = std::move(handoff);
    session.handles_ = std::move(handles);
    session.tuner_ = std::move(tuner);
    session.meters_ = std::move(ready->meters);
    session.capture_health_ = std::move(ready->capture_health);
    session.generation_ = generation;
    session.input_absent_ = !session.input_.has_value();
    return session;
}

AudioSession& AudioSession::operator=(AudioSession&& other) noexcept {
    if (this != &other) {
        // This session's own streams stop before any member is replaced, output before input.
        close();
        output_ = std::move(other.output_);
        input_ = std::move(other.input_);
        settings_ = std::move(other.settings_);
        sample_rate_ = other.sample_rate_;
        buffer_frames_ = other.buffer_frames_;
        handoff_ = std::move(other.handoff_);
        handles_ = std::move(other.handles_);
        tuner_ = std::move(other.tuner_);
        meters_ = std::move(other.meters_);
        capture_health_ = std::move(other.capture_health_);
        generation_ = other.generation_;
        input_absent_ = other.input_absent_;
    }
    return *this;
}

AudioSession::~AudioSession() {
    close();
}

void AudioSession::close() {
    // An explicit close() is followed by another from the destructor, so both steps must bear
    // repeating. input_absent_ keeps the value it had at the start.
    output_.close();
    input_.reset();
}

void AudioSession::drain_tuner(std::vector<float>& out) {
    out.clear();
    if (!tuner_) return;
    std::array<float, TUNER_DRAIN_CHUNK> chunk;
    for (;;) {
        const std::size_t n = tuner_->pop(chunk);
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
        // A short chunk means the ring ran empty. With 1200 samples waiting the pops give 512, 512
        // and 176; with exactly 1024, a third pop of 0 ends the loop.
        if (n < chunk.size()) break;
    }
}

void AudioSession::publish_rack(const RackState& rack) {
    if (handoff_) handoff_->publish_config(std::make_unique<RackState>(rack));
}

void run_audio_apply(Receiver<std::optional<AudioSession>> current, std::shared_ptr<audio_device::Backend> backend,
                     StoredAudio settings, RackState rack, std::uint64_t generation,
                     std::shared_ptr<RepaintSignal> repaint, EngineHandles handles,
                     Sender<AudioApplyOutcome> outcome) {
    auto received = current.recv();
    // Without a message no outcome is sent. A message holding an empty optional is different: it
    // means there is no old session, so the start goes ahead with no fallback.
    if (!received) return;

    std::optional<StoredAudio> previous;
    bool previous_had_input = false;
    if (*received) {
        // Copied out now because the reset below destroys the session that owns the settings.
        previous = (*received)->settings();
        previous_had_input = !(*received)->input_absent();
        // Closing first frees the devices for the new streams.
        received->reset();
    }

    auto start = [&](const StoredAudio& s) {
        return AudioSession::start(backend, s, rack, generation, repaint, handles);
    };
    auto session = start(settings);
    // start() accepts a missing default input, so that loss is turned into a failure here when the
    // old session had one. Closing the new session frees its devices for the fallback.
    if (session && session->input_absent() && previous_had_input) {
        session->close();
        session = std::unexpected(AudioSessionError::not_found(DEFAULT_INPUT_NAME));
    }

    AudioApplyOutcome result;
    if (session) {
        result.session = std::move(*session);
    } else {
        std::string text = session.error().text();
        if (previous) {
            // Only the settings are the old ones; the rack and generation are those of this
            // request. A successful fallback delivers both a session and the error text, while a
            // failed one delivers the two texts joined.
            auto restored = start(*previous);
            if (restored) {
                result.session = std::move(*restored);
            } else {
                text += ". Previous settings: " + restored.error().text();
            }
        }
        result.error = std::move(text);
    }

    // The wake-up follows the send, so the outcome is already waiting when the user interface
    // looks for it.
    if (outcome.send(std::move(result)) && repaint) repaint->notify();
}

}  // namespace bv_engine
