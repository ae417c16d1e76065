#pragma once
// The output stream: a worker thread opens the device, has the renderer
// built at the device's rate, builds and plays the platform stream, and keeps
// it until the handle is dropped. The platform's callback thread renders and
// converts (see buffer.hpp).
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "audio_device/buffer.hpp"
#include "audio_device/channel.hpp"
#include "audio_device/device.hpp"
#include "platform/thread.hpp"

namespace audio_device {

inline constexpr const char* OUTPUT_WORKER_NAME = "audio-core output worker";
inline constexpr std::chrono::milliseconds OUTPUT_START_WAIT{5000};
inline constexpr std::uint32_t DEFAULT_BUFFER_FRAMES = 512;
inline constexpr std::uint32_t MIN_BUFFER_FRAMES = 16;
inline constexpr std::uint32_t MAX_BUFFER_FRAMES = 16384;
inline constexpr const char* UNNAMED_OUTPUT_DEVICE = "default";

struct OutputRequest {
    std::optional<std::string> device_name;  // none: the system default output
    std::optional<std::uint32_t> requested_rate;
    std::uint32_t buffer_frames = 0;
    bool promote = true;
};

struct OutputStreamInfo {
    std::string device_name;
    std::uint32_t sample_rate = 0;
    std::uint32_t buffer_frames = 0;  // what runs: the server's period where it owns it
    std::uint16_t channels = 0;
    // The audio server set the buffer size, not the request.
    bool server_period = false;
    friend bool operator==(const OutputStreamInfo&, const OutputStreamInfo&) = default;
};

// Builds the renderer at the device's sample rate, on the output worker, and
// announces to whoever waits for the engine that it exists. Called at most
// once, then dropped (which drops whatever it captured, such as the
// engine-ready sender).
using RendererFactory = std::move_only_function<std::unique_ptr<BlockRenderer>(std::uint32_t sample_rate)>;

enum class OutputStartKind : std::uint8_t { Preparing, Prepared, Started, Failed };

struct OutputStartMessage {
    OutputStartKind kind = OutputStartKind::Preparing;
    OutputStreamInfo info;   // Started
    AudioDeviceError error;  // Failed
};

// Buffer frames the stream asks for: 0 means 512; else 16..16384, then
// inside the device's range when it reports one.
std::uint32_t output_buffer_frames(std::uint32_t requested, const std::optional<FrameRange>& device_range) noexcept;

struct OutputStop {};

class OutputStream {
public:
    OutputStream() = default;
    OutputStream(OutputStream&&) noexcept = default;
    OutputStream& operator=(OutputStream&& other) noexcept;
    ~OutputStream();

    const OutputStreamInfo& info() const noexcept { return info_; }
    // An empty (default-made or moved-from) stream reports no failure.
    const StreamStatus& status() const noexcept;
    // Stops and closes the stream now; the handle is empty afterwards.
    void close();

private:
    friend std::expected<OutputStream, AudioDeviceError> start_output(std::shared_ptr<Backend>, OutputRequest,
                                                                      RendererFactory, std::chrono::milliseconds,
                                                                      platform::ThreadPromoter);
    Sender<OutputStop> control_;
    OutputStreamInfo info_;
    std::shared_ptr<StreamStatus> status_;
    platform::NamedThread worker_;
};

// Blocks until the stream plays or fails. `start_wait` bounds the wait for
// the worker, not counting the renderer's preparation; tests shorten it.
std::expected<OutputStream, AudioDeviceError> start_output(
    std::shared_ptr<Backend> backend, OutputRequest request, RendererFactory make_renderer,
    std::chrono::milliseconds start_wait = OUTPUT_START_WAIT,
    platform::ThreadPromoter promoter = &platform::promote_with_realtime_scheduling);

}  // namespace audio_device
