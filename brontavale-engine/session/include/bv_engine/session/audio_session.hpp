#pragma once
// The standalone program's live audio: the output stream that renders the
// rack, the optional input capture, and the rings and shared records between
// them and the user interface. A change of devices, rate or buffer size
// builds a new session; rack edits reach a running one through the hand-off.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_device/channel.hpp"
#include "audio_device/device.hpp"
#include "audio_device/output.hpp"
#include "bv_engine/audio_settings.hpp"
#include "bv_engine/session/capture.hpp"
#include "bv_engine/chain.hpp"
#include "bv_engine/session/engine_render.hpp"
#include "bv_engine/rack.hpp"
#include "bv_engine/session/session_error.hpp"
#include "bv_engine/settings_records.hpp"

namespace bv_engine {

inline constexpr std::size_t CAPTURE_RING_FRAMES = 8192;
inline constexpr std::size_t TUNER_RING_SAMPLES = 32768;
inline constexpr std::chrono::milliseconds ENGINE_READY_WAIT{5000};
inline constexpr std::size_t TUNER_DRAIN_CHUNK = 512;

// The application's three values the renderer reads; the session only
// passes them on.
struct EngineHandles {
    SharedFlag bypass;
    SharedFlag riff_on;
    SharedVariant riff_variant;
};

class AudioSession {
public:
    // Blocks until the session runs or fails: the output start, then up to
    // 5 s for the engine, then the input start.
    static std::expected<AudioSession, AudioSessionError> start(std::shared_ptr<audio_device::Backend> backend,
                                                                const StoredAudio& settings, const RackState& rack,
                                                                std::uint64_t generation,
                                                                std::shared_ptr<RepaintSignal> repaint,
                                                                EngineHandles handles);

    AudioSession(AudioSession&& other) noexcept = default;
    AudioSession& operator=(AudioSession&& other) noexcept;
    // Stops the output first, then the input.
    ~AudioSession();

    // User-interface thread: replaces `out` with every sample waiting in the
    // tuner ring, in ring order.
    void drain_tuner(std::vector<float>& out);
    // User-interface thread: the audio thread applies the rack at its next block.
    void publish_rack(const RackState& rack);

    const StoredAudio& settings() const noexcept { return settings_; }
    std::uint32_t sample_rate() const noexcept { return sample_rate_; }
    std::uint32_t buffer_frames() const noexcept { return buffer_frames_; }
    std::uint64_t generation() const noexcept { return generation_; }
    bool input_absent() const noexcept { return input_absent_; }
    const std::shared_ptr<ChainMeters>& meters() const noexcept { return meters_; }
    // Overruns, underruns and the input backlog of the capture ring.
    const std::shared_ptr<CaptureHealth>& capture_health() const noexcept { return capture_health_; }
    const std::shared_ptr<ConfigHandoff>& handoff() const noexcept { return handoff_; }
    const EngineHandles& engine_handles() const noexcept { return handles_; }
    const audio_device::OutputStream& output() const noexcept { return output_; }

    // Closes the streams now (as the destructor does).
    void close();

private:
    AudioSession() = default;

    audio_device::OutputStream output_;
    std::optional<InputCapture> input_;
    StoredAudio settings_;
    std::uint32_t sample_rate_ = 0;
    std::uint32_t buffer_frames_ = 0;
    std::shared_ptr<ConfigHandoff> handoff_;
    EngineHandles handles_;
    std::shared_ptr<TunerRing> tuner_;
    std::shared_ptr<ChainMeters> meters_;
    std::shared_ptr<CaptureHealth> capture_health_;
    std::uint64_t generation_ = 0;
    bool input_absent_ = false;
};

struct AudioApplyOutcome {
    std::optional<AudioSession> session;
    std::optional<std::string> error;
};

// The audio-settings worker's body: takes over the current session, closes
// it, starts one with the new settings and falls back to the previous ones
// when that fails or loses the input the old session had.
void run_audio_apply(audio_device::Receiver<std::optional<AudioSession>> current,
                     std::shared_ptr<audio_device::Backend> backend, StoredAudio settings, RackState rack,
                     std::uint64_t generation, std::shared_ptr<RepaintSignal> repaint, EngineHandles handles,
                     audio_device::Sender<AudioApplyOutcome> outcome);

}  // namespace bv_engine
