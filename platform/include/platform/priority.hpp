#pragma once
// Raising an audio callback thread to real-time scheduling. Runs on the
// callback thread itself: touches only thread-local state and makes one
// non-blocking system call, and a refusal leaves the thread as it was.
#include <cstdint>

namespace platform {

inline constexpr std::uint32_t PROMOTION_MIN_SAMPLE_RATE = 8000;

// Asks the system to promote the calling thread; true when it did.
using ThreadPromoter = bool (*)(std::uint32_t buffer_frames, std::uint32_t sample_rate) noexcept;

// SCHED_FIFO through pthread_setschedparam; false where not permitted.
bool promote_with_realtime_scheduling(std::uint32_t buffer_frames, std::uint32_t sample_rate) noexcept;

// Promotes the calling thread once: a thread already promoted is left alone,
// a failed attempt is dropped and a later call tries again.
void promote_audio_thread(std::uint32_t buffer_frames, std::uint32_t sample_rate) noexcept;
void promote_audio_thread(std::uint32_t buffer_frames, std::uint32_t sample_rate, ThreadPromoter promoter) noexcept;

// Whether the calling thread has been promoted through promote_audio_thread.
bool audio_thread_promoted() noexcept;

// Lowers the calling thread to the least favoured ordinary priority (nice
// 19), for work that should take only what the rest of the process leaves;
// false when the system refused.
bool lower_to_background_priority() noexcept;

}  // namespace platform
