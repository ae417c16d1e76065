#pragma once
// Raising an audio callback thread to real-time scheduling, the Linux way:
// SCHED_FIFO within RLIMIT_RTPRIO, and where the system refuses that,
// RealtimeKit over D-Bus. Runs on the callback thread itself: touches only
// thread-local state and atomics and makes non-blocking system calls; the
// D-Bus request is made for it by a helper thread, which must have been
// prepared beforehand on an ordinary thread. A refusal leaves the thread as
// it was, silently; whether every way was refused is kept for the program
// to tell the user once.
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <string>

namespace platform {

inline constexpr std::uint32_t PROMOTION_MIN_SAMPLE_RATE = 8000;
// Above ordinary real-time helpers, below the kernel's own threads and the
// sound server, which should win against us.
inline constexpr int REQUESTED_FIFO_PRIORITY = 70;

// Asks the system to promote the calling thread; true when it did.
using ThreadPromoter = bool (*)(std::uint32_t buffer_frames, std::uint32_t sample_rate) noexcept;

// SCHED_FIFO for the calling thread at `priority`; false where refused.
using FifoRequest = bool (*)(int priority) noexcept;
bool request_fifo(int priority) noexcept;

// SCHED_FIFO at up to REQUESTED_FIFO_PRIORITY within RLIMIT_RTPRIO; when
// refused, the thread is handed to the RealtimeKit helper (false: it is not
// promoted yet, the helper answers for it).
bool promote_with_realtime_scheduling(std::uint32_t buffer_frames, std::uint32_t sample_rate) noexcept;
// The same with the SCHED_FIFO step given, for tests that must see it refused.
bool promote_linux_way(FifoRequest fifo) noexcept;

// Starts, once per process, the helper thread that asks RealtimeKit for
// audio threads. Without it a refused SCHED_FIFO is the last word.
void prepare_audio_thread_promotion();

// Asks the RealtimeKit service on the bus at `bus_address` to make thread
// `tid` of this process real-time at `priority`, within the service's
// MaxRealtimePriority and with RLIMIT_RTTIME set within its RTTimeUSecMax,
// as it requires. The granted priority, or why not. Blocks up to `wait_ms`.
std::expected<int, std::string> request_realtime_kit(const std::string& bus_address, pid_t tid, int priority,
                                                     int wait_ms = 2000);
// DBUS_SYSTEM_BUS_ADDRESS, else the system bus's standard socket.
std::string system_bus_address();

// True once per process, at the first call after an audio thread was refused
// by every way the system offers.
bool take_promotion_refusal() noexcept;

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
