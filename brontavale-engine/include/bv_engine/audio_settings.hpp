#pragma once
// The audio settings a session accepts. Apart from the session itself, so
// that the settings page and the dispatcher can check a draft without the
// device layer.
#include <cstdint>

#include "bv_engine/settings_records.hpp"

namespace bv_engine {

inline constexpr std::uint32_t SESSION_SAMPLE_RATES[] = {44100, 48000, 88200, 96000, 192000};
inline constexpr std::uint32_t SESSION_DEFAULT_SAMPLE_RATE = 48000;
inline constexpr std::uint32_t SESSION_BUFFER_SIZES[] = {64, 128, 256, 512, 1024};
inline constexpr std::uint32_t SESSION_DEFAULT_BUFFER_FRAMES = 256;

// Unsupported rates become 48000 and unsupported buffer sizes 256.
StoredAudio validated_audio_settings(const StoredAudio& settings);

}  // namespace bv_engine
