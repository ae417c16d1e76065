/*
 * Checks how an audio thread gets real-time priority, from the choice of parameters to the request
 * made over D-Bus. The first tests pass a scripted promoter and look at what it was asked. The
 * later ones run a fake RealtimeKit service on a private bus, which records requests on its own
 * thread and grants or refuses them. Promotion is remembered per thread, so scenarios run on new
 * threads that are joined before their results are read. A refusal is reported through a flag that
 * is taken once.
 */
#include "platform/priority.hpp"

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "test_support/alloc_counter.hpp"
#include "test_support/environment.hpp"
#include "test_support/private_bus.hpp"

namespace platform::priority_test {
namespace {

// The fake promoter records what it was asked and answers from a script.
struct PromoterLog {
    std::vector<std::uint32_t> rates;
    std::vector<std::uint32_t> frames;
    // Counts down with each refusal. At 0 the promoter grants everything.
    int failures_left = 0;
};
// The promoter is a plain function without a context argument, so it finds its log through this
// pointer. Being thread-local, it must be set inside each new thread before the first promotion
// there.
thread_local PromoterLog* promoter_log = nullptr;

bool fake_promoter(std::uint32_t buffer_frames, std::uint32_t sample_rate) noexcept {
    // Recorded before the answer is chosen, so refused attempts are counted too.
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
    // The join lets the callers capture locals by reference and read them afterwards without a
    // lock.
    std::thread(std::forward<F>(f)).join();
}

TEST(PromoteAudioThread, RaisesLowRatesTo8000) {
    struct Case {
        std::uint32_t rate;
        std::uint32_t promoted_as;
    };
    // 0 and 6000 lie below the floor and become 8000, 8000 is the boundary itself, and higher
    // rates pass unchanged.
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
    // With one failure scripted, the first call is refused, the second succeeds and the third no
    // longer reaches the promoter, so the log holds two entries for three calls.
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
    // The counted part begins inside the new thread, so creating the std::thread lies outside it.
    // The count starts at 1, so a 0 can only come from the measurement.
    on_fresh_thread([&] {
        allocations = test_support::allocations_in([] {
            for (std::size_t frames : test_support::kBlockSizes) {
                promote_audio_thread(static_cast<std::uint32_t>(frames), 48000);
            }
        });
    });
    EXPECT_EQ(allocations, 0u);
}

// Owns org.freedesktop.RealtimeKit1 on a private bus: answers its two limits
// and records what MakeThreadRealtimeWithPID is asked, granting or refusing.
class FakeRealtimeKit {
public:
    struct Request {
        std::uint64_t pid = 0;
        std::uint64_t tid = 0;
        std::uint32_t priority = 0;
        rlim_t rttime_max = 0;  // the caller's hard RLIMIT_RTTIME when it asked
    };

    // The object is usable only if ready() holds, which needs the connection, the registration and
    // the ownership of the name. The serving thread starts last, when all it uses is in place.
    FakeRealtimeKit(const std::string& address, bool grant) : grant_(grant) {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_connection_open_private(address.c_str(), &error);
        // DO_NOT_QUEUE makes the request fail at once if the name already has an owner, instead of
        // waiting in line for it.
        if (connection_ != nullptr && dbus_bus_register(connection_, &error) &&
            dbus_bus_request_name(connection_, "org.freedesktop.RealtimeKit1", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            ready_ = true;
            thread_ = std::thread([this] { serve(); });
        }
        dbus_error_free(&error);
    }
    // The thread is joined before the connection is closed, because serve() still uses it. The
    // wait is short, as its read returns after at most 20 ms without traffic. A private connection
    // has to be closed before its last reference is dropped.
    ~FakeRealtimeKit() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (connection_ != nullptr) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }
    bool ready() const { return ready_; }
    // Gives a copy made under the lock, since the serving thread may append at the same time.
    std::vector<Request> requests() {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    // Waits up to 5 s for the first request.
    std::optional<Request> first_request() {
        for (int i = 0; i < 500; ++i) {
            if (auto seen = requests(); !seen.empty()) return seen.front();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    static constexpr dbus_int32_t MAX_PRIORITY = 20;
    static constexpr dbus_int64_t RTTIME_MAX = 200000;

private:
    // A property's value travels inside a variant whose signature must match its type: the time
    // limit is a 64-bit integer, the priority a 32-bit one. Any name other than RTTimeUSecMax is
    // answered with the priority.
    void answer_property(DBusMessage* m) {
        const char* interface = nullptr;
        const char* name = nullptr;
        dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
        DBusMessage* reply = dbus_message_new_method_return(m);
        DBusMessageIter args;
        DBusMessageIter variant;
        dbus_message_iter_init_append(reply, &args);
        if (std::string_view(name ? name : "") == "RTTimeUSecMax") {
            dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, DBUS_TYPE_INT64_AS_STRING, &variant);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT64, &RTTIME_MAX);
        } else {
            dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, DBUS_TYPE_INT32_AS_STRING, &variant);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &MAX_PRIORITY);
        }
        dbus_message_iter_close_container(&args, &variant);
        dbus_connection_send(connection_, reply, nullptr);
        dbus_message_unref(reply);
    }

    void answer_realtime(DBusMessage* m) {
        Request request;
        dbus_message_get_args(m, nullptr, DBUS_TYPE_UINT64, &request.pid, DBUS_TYPE_UINT64, &request.tid,
                              DBUS_TYPE_UINT32, &request.priority, DBUS_TYPE_INVALID);
        rlimit rttime{};
        // Resource limits belong to the whole process, and the fake runs in the same process as
        // the caller, so its own limit is the caller's. It is read before the reply, while the
        // caller is still waiting for the decision.
        getrlimit(RLIMIT_RTTIME, &rttime);
        request.rttime_max = rttime.rlim_max;
        {
            // The request is stored before the reply goes out, so a caller that has its answer
            // will also find the request here. The lock is released before sending.
            const std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        DBusMessage* reply = grant_ ? dbus_message_new_method_return(m)
                                    : dbus_message_new_error(m, DBUS_ERROR_ACCESS_DENIED, "Operation not permitted");
        dbus_connection_send(connection_, reply, nullptr);
        dbus_message_unref(reply);
    }

    void serve() {
        // Waits up to 20 ms for traffic, so stop_ is looked at regularly, and ends when the
        // connection is lost. One read can bring several messages, so the inner loop empties the
        // queue before the next wait.
        while (!stop_ && dbus_connection_read_write(connection_, 20)) {
            while (DBusMessage* m = dbus_connection_pop_message(connection_)) {
                if (dbus_message_is_method_call(m, "org.freedesktop.DBus.Properties", "Get")) {
                    answer_property(m);
                } else if (dbus_message_is_method_call(m, "org.freedesktop.RealtimeKit1",
                                                       "MakeThreadRealtimeWithPID")) {
                    answer_realtime(m);
                }
                // A popped message belongs to this loop, which drops it whether or not it was
                // answered.
                dbus_message_unref(m);
            }
        }
    }

    bool grant_;
    DBusConnection* connection_ = nullptr;
    bool ready_ = false;
    // Written by the destroying thread while serve() reads it, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Request> requests_;
};

// Stands for a system that denies SCHED_FIFO, which leaves promote_linux_way only the route
// through the helper.
bool refusing_fifo(int) noexcept { return false; }

// The kernel's thread id, which is what RealtimeKit takes. A pthread_t would mean nothing to
// another process.
pid_t this_thread_id() { return static_cast<pid_t>(syscall(SYS_gettid)); }

TEST(RealtimeKit, GrantsWithinItsLimitsAfterTheRealTimeBudgetIsSet) {
    const test_support::PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started";
    FakeRealtimeKit kit(bus.address(), true);
    ASSERT_TRUE(kit.ready());

    const pid_t tid = this_thread_id();
    const auto granted = request_realtime_kit(bus.address(), tid, REQUESTED_FIFO_PRIORITY);
    ASSERT_TRUE(granted.has_value()) << granted.error();
    // The priority returned here and the one in the recorded request must both equal the service's
    // limit of 20.
    EXPECT_EQ(*granted, FakeRealtimeKit::MAX_PRIORITY);
    const auto request = kit.first_request();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->pid, static_cast<std::uint64_t>(getpid()));
    EXPECT_EQ(request->tid, static_cast<std::uint64_t>(tid));
    EXPECT_EQ(request->priority, static_cast<std::uint32_t>(FakeRealtimeKit::MAX_PRIORITY));
    // The hard limit must already be at or below 200000 microseconds, 0.2 s, when the request
    // arrives, because RealtimeKit turns down callers without such a budget.
    EXPECT_LE(request->rttime_max, static_cast<rlim_t>(FakeRealtimeKit::RTTIME_MAX));

    // Without the service, or without a bus, the answer is a reason.
    const test_support::PrivateBus empty;
    EXPECT_FALSE(request_realtime_kit(empty.address(), tid, REQUESTED_FIFO_PRIORITY, 500).has_value());
    EXPECT_FALSE(request_realtime_kit("unix:path=/nonexistent/bus", tid, REQUESTED_FIFO_PRIORITY, 500).has_value());
}

// The audio thread, refused SCHED_FIFO, hands itself to the helper, which
// asks RealtimeKit on the system bus for it; granted, nobody is told.
TEST(RealtimeKit, AnAudioThreadRefusedFifoIsPromotedThroughTheHelper) {
    const test_support::PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started";
    FakeRealtimeKit kit(bus.address(), true);
    ASSERT_TRUE(kit.ready());
    // The private bus takes the place of the system bus before the helper is prepared, so that the
    // request reaches the fake service and not the machine's own.
    const test_support::ScopedEnvironment system_bus{{"DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str()}};
    prepare_audio_thread_promotion();

    pid_t audio_tid = 0;
    std::size_t allocations = 1;
    on_fresh_thread([&] {
        audio_tid = this_thread_id();
        // Only the call made on the audio thread is counted. The D-Bus traffic is left to the
        // helper.
        allocations = test_support::allocations_in([] { (void)promote_linux_way(&refusing_fifo); });
    });
    EXPECT_EQ(allocations, 0u);
    const auto request = kit.first_request();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->tid, static_cast<std::uint64_t>(audio_tid));
    EXPECT_EQ(request->priority, static_cast<std::uint32_t>(FakeRealtimeKit::MAX_PRIORITY));
    // The fake records a request before it replies, so at this point the answer may still be under
    // way. The pause gives a wrongly reported refusal time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(take_promotion_refusal());
}

TEST(RealtimeKit, WhenEveryWayIsRefusedTheProgramIsToldOnce) {
    const test_support::PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started";
    FakeRealtimeKit kit(bus.address(), false);
    ASSERT_TRUE(kit.ready());
    const test_support::ScopedEnvironment system_bus{{"DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str()}};
    prepare_audio_thread_promotion();

    on_fresh_thread([] { (void)promote_linux_way(&refusing_fifo); });
    ASSERT_TRUE(kit.first_request().has_value());
    bool told = false;
    // The refusal arrives from another thread some time after the request, so it is polled for up
    // to 5 s. The loop stops at the first true, because taking the refusal also clears it.
    for (int i = 0; i < 500 && !told; ++i) {
        told = take_promotion_refusal();
        if (!told) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(told);
    EXPECT_FALSE(take_promotion_refusal());

    // A second refused thread is not news.
    on_fresh_thread([] { (void)promote_linux_way(&refusing_fifo); });
    // Waiting for the second recorded request proves that the second thread did ask and was
    // refused, so the silence checked below is not just a missing attempt.
    for (int i = 0; i < 500 && kit.requests().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(kit.requests().size(), 2u);
    EXPECT_FALSE(take_promotion_refusal());
}

}  // namespace
}  // namespace platform::priority_test
