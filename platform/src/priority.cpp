#include "platform/priority.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

namespace {

struct PromotionRecord {
    bool promoted = false;
};

thread_local PromotionRecord promotion_record;

// Above ordinary real-time helpers, below the kernel's own threads and the
// sound server, which should win against us.
constexpr int REQUESTED_FIFO_PRIORITY = 70;

}  // namespace

bool promote_with_realtime_scheduling(std::uint32_t, std::uint32_t) noexcept {
    const int lo = sched_get_priority_min(SCHED_FIFO);
    const int hi = sched_get_priority_max(SCHED_FIFO);
    if (lo < 0 || hi < 0) return false;
    sched_param param{};
    param.sched_priority = std::clamp(REQUESTED_FIFO_PRIORITY, lo, hi);
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

void promote_audio_thread(std::uint32_t buffer_frames, std::uint32_t sample_rate, ThreadPromoter promoter) noexcept {
    if (promotion_record.promoted) return;
    const std::uint32_t rate = std::max(sample_rate, PROMOTION_MIN_SAMPLE_RATE);
    if (promoter(buffer_frames, rate)) promotion_record.promoted = true;
}

void promote_audio_thread(std::uint32_t buffer_frames, std::uint32_t sample_rate) noexcept {
    promote_audio_thread(buffer_frames, sample_rate, &promote_with_realtime_scheduling);
}

bool audio_thread_promoted() noexcept {
    return promotion_record.promoted;
}

bool lower_to_background_priority() noexcept {
    // Linux keeps a nice value per thread: PRIO_PROCESS with a thread id
    // changes that thread alone.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19) == 0;
}

}  // namespace platform
