/*
 * Pairs a failure kind with a detail string whose role depends on the kind: the part that matched
 * no device, or the reason a start or a device failed. The factories set both together, and text()
 * wraps the detail in the sentence for its kind. Two errors are equal only when kind and detail
 * both match.
 */
#pragma once
// The audio session's error, also produced by the input capture so that the
// session can return a capture failure unchanged.
#include <cstdint>
#include <string>

namespace bv_engine {

enum class AudioSessionErrorKind : std::uint8_t {
    DeviceNotFound = 0,
    StreamStart = 1,
    DeviceReported = 2,
};

struct AudioSessionError {
    AudioSessionErrorKind kind = AudioSessionErrorKind::StreamStart;
    std::string detail;

    static AudioSessionError not_found(std::string detail) {
        return {AudioSessionErrorKind::DeviceNotFound, std::move(detail)};
    }
    static AudioSessionError stream_start(std::string detail) {
        return {AudioSessionErrorKind::StreamStart, std::move(detail)};
    }
    static AudioSessionError reported(std::string detail) {
        return {AudioSessionErrorKind::DeviceReported, std::move(detail)};
    }

    std::string text() const {
        switch (kind) {
            case AudioSessionErrorKind::DeviceNotFound: return "no audio device matches `" + detail + "`";
            case AudioSessionErrorKind::StreamStart: return "audio stream could not start: " + detail;
            case AudioSessionErrorKind::DeviceReported: return "audio device reported: " + detail;
        }
        // Reached only when kind holds a value outside the three enumerators; the bare detail is
        // then still shown.
        return detail;
    }
    friend bool operator==(const AudioSessionError&, const AudioSessionError&) = default;
};

}  // namespace bv_engine
