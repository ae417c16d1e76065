/*
 * Validates stored audio settings: a sample rate or buffer size missing from its accepted session
 * list is replaced by that list's default, independently of the other.
 */
#include "bv_engine/audio_settings.hpp"

#include <algorithm>
#include <iterator>

namespace bv_engine {

namespace {

template <std::size_t N>
std::uint32_t accepted_or(std::uint32_t value, const std::uint32_t (&accepted)[N], std::uint32_t fallback) {
    return std::find(std::begin(accepted), std::end(accepted), value) != std::end(accepted) ? value : fallback;
}

}  // namespace

StoredAudio validated_audio_settings(const StoredAudio& settings) {
    // Starting from a copy carries the remaining fields through unchanged.
    StoredAudio out = settings;
    out.sample_rate = accepted_or(settings.sample_rate, SESSION_SAMPLE_RATES, SESSION_DEFAULT_SAMPLE_RATE);
    out.buffer_frames = accepted_or(settings.buffer_frames, SESSION_BUFFER_SIZES, SESSION_DEFAULT_BUFFER_FRAMES);
    return out;
}

}  // namespace bv_engine
