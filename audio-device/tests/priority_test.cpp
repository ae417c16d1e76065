#include "audio_device/priority.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "test_support/alloc_counter.hpp"

namespace audio_device::priority_test {
namespace {

// The fake promoter records what it was asked and answers from a script.
struct PromoterLog {
    std::vector<std::uint32_t> rates;
    std::vector<std::uint32_t> frames;
    int failures_left = 0;
};
thread_local PromoterLog* promoter_log = nullptr;

bool fake_promoter(std::uint32_t buffer_frames, std::uint32_t sample_rate) noexcept {
    promoter_log->frames.push_back(buffer_frames);
    promoter_log->rates.push_back(sample_rate);
    if (promoter_log->failures_left > 0) {
        --promoter_log->failures_left;
        return false;
    }
    return true;
}

// Promotion state is per thread, so every scenario gets a fresh one.
template <class F>
void on_fresh_thread(F&& f) {
    std::thread(std::forward<F>(f)).join();
}

TEST(PromoteAudioThread, RaisesLowRatesTo8000) {
    struct Case {
        std::uint32_t rate;
        std::uint32_t promoted_as;
    };
    const Case cases[] = {{0, 8000}, {6000, 8000}, {8000, 8000}, {44100, 44100}, {192000, 192000}};
    for (const Case& c : cases) {
        PromoterLog log;
        on_fresh_thread([&] {
            promoter_log = &log;
            promote_audio_thread(256, c.rate, &fake_promoter);
        });
        ASSERT_EQ(log.rates.size(), 1u);
        EXPECT_EQ(log.rates[0], c.promoted_as) << c.rate;
        EXPECT_EQ(log.frames[0], 256u);
    }
}

TEST(PromoteAudioThread, OncePerThreadAndRetriedAfterFailure) {
    PromoterLog log;
    log.failures_left = 1;
    bool after_failure = true;
    bool after_success = false;
    on_fresh_thread([&] {
        promoter_log = &log;
        promote_audio_thread(128, 48000, &fake_promoter);
        after_failure = audio_thread_promoted();
        promote_audio_thread(128, 48000, &fake_promoter);
        after_success = audio_thread_promoted();
        promote_audio_thread(128, 48000, &fake_promoter);
    });
    EXPECT_FALSE(after_failure);
    EXPECT_TRUE(after_success);
    EXPECT_EQ(log.rates.size(), 2u);

    // Another thread starts unpromoted.
    bool other = true;
    on_fresh_thread([&] { other = audio_thread_promoted(); });
    EXPECT_FALSE(other);
}

TEST(PromoteAudioThread, RealSchedulerRequestIsSafeWhenRefused) {
    // Containers and unprivileged users usually refuse SCHED_FIFO; either
    // answer is fine as long as the call returns and allocates nothing.
    std::size_t allocations = 1;
    on_fresh_thread([&] {
        allocations = test_support::allocations_in([] {
            for (std::size_t frames : test_support::kBlockSizes) {
                promote_audio_thread(static_cast<std::uint32_t>(frames), 48000);
            }
        });
    });
    EXPECT_EQ(allocations, 0u);
}

}  // namespace
}  // namespace audio_device::priority_test
