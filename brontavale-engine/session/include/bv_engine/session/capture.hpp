#pragma once
// Input capture: a thread opens the input device at the output's rate in one
// of the formats the device layer reads and keeps the stream until told to
// stop. The platform's input callback fills the capture ring, read by the
// output callback.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "audio_device/capture.hpp"
#include "audio_device/channel.hpp"
#include "audio_device/device.hpp"
#include "platform/thread.hpp"
#include "bv_engine/session/session_error.hpp"

namespace bv_engine {

inline constexpr const char* CAPTURE_THREAD_NAME = "brontavale capture";
inline constexpr std::chrono::milliseconds CAPTURE_STOP_POLL{50};
inline constexpr const char* DEFAULT_INPUT_NAME = "default input";
inline constexpr const char* CAPTURE_FORMAT_NAMES = "f32, i16, i32, u16";

struct CaptureStop {};

class InputCapture {
public:
    InputCapture() = default;
    InputCapture(InputCapture&&) noexcept = default;
    InputCapture& operator=(InputCapture&& other) noexcept;
    ~InputCapture();

    // Stops the capture thread, which closes the stream; empty afterwards.
    void close();

private:
    friend std::expected<InputCapture, AudioSessionError> start_input(std::shared_ptr<audio_device::Backend>,
                                                                      std::optional<std::string>, std::uint32_t,
                                                                      std::shared_ptr<audio_device::CaptureRing>);
    audio_device::Sender<CaptureStop> stop_;
    platform::NamedThread thread_;
};

// Captures into `ring`, the producer end of the capture ring. Blocks until
// the capture thread reports, without a time limit.
std::expected<InputCapture, AudioSessionError> start_input(std::shared_ptr<audio_device::Backend> backend,
                                                           std::optional<std::string> device_name,
                                                           std::uint32_t sample_rate,
                                                           std::shared_ptr<audio_device::CaptureRing> ring);

}  // namespace bv_engine
