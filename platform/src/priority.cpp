/*
 * Raises the calling audio thread to real-time scheduling: it tries SCHED_FIFO directly, and when
 * that fails it leaves its thread id with a helper thread, which asks RealtimeKit over the system
 * D-Bus. The helper has to be started beforehand, otherwise the hand-over fails and the refusal is
 * recorded at once. The result of the D-Bus request does not travel back to the audio thread: a
 * failure sets a process-wide flag, which take_promotion_refusal reports a single time.
 */
#include "platform/priority.hpp"

#include <dbus/dbus.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

struct PromotionRecord {
    // Set only when the promoter itself succeeds. A thread left to the helper keeps false here and
    // hands itself over again on its next attempt.
    bool promoted = false;
};

// One record per thread, so each audio thread is promoted on its own and reads its state without a
// lock.
thread_local PromotionRecord promotion_record;

// Both flags go from false to true and stay there: the first says that a promotion failed for
// good, the second that a caller has been told.
std::atomic<bool> promotion_refused{false};
std::atomic<bool> refusal_told{false};

constexpr const char* RTKIT_NAME = "org.freedesktop.RealtimeKit1";
constexpr const char* RTKIT_PATH = "/org/freedesktop/RealtimeKit1";
constexpr const char* SYSTEM_BUS_SOCKET = "unix:path=/var/run/dbus/system_bus_socket";

// The SCHED_FIFO priority RLIMIT_RTPRIO allows, or none. A privileged
// process passes regardless of the limit, so it tries the requested one.
bool fifo_priority(int& out) noexcept {
    const int lo = sched_get_priority_min(SCHED_FIFO);
    const int hi = sched_get_priority_max(SCHED_FIFO);
    if (lo < 0 || hi < lo) return false;
    rlimit limit{};
    // An unreadable limit counts as 0, which leaves only a process with effective user id 0 a way
    // past the check below.
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0) limit.rlim_cur = 0;
    int cap = hi;
    if (limit.rlim_cur != RLIM_INFINITY) cap = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(hi)));
    if (cap < lo) {
        if (geteuid() != 0) return false;
        cap = hi;
    }
    // The block above guarantees lo <= cap, which clamp requires. With a limit of 5 and the Linux
    // range 1 to 99, cap is 5 and a request of 10 would become 5.
    out = std::clamp(REQUESTED_FIFO_PRIORITY, lo, cap);
    return true;
}

// Asks RealtimeKit for audio threads that SCHED_FIFO refused: the request
// is a D-Bus round trip, which an audio thread must not make itself. The
// audio thread leaves its thread id in a free slot and rings an eventfd,
// both without locks or allocation.
class RealtimeKitHelper {
public:
    // The stop flag is set before the ring, so the woken thread is sure to see it. The descriptor
    // is closed only after the join, because run reads from it until it returns.
    ~RealtimeKitHelper() {
        if (!running_.load(std::memory_order_acquire)) return;
        stop_.store(true, std::memory_order_release);
        ring();
        thread_.join();
        close(event_fd_);
    }

    void start() {
        // Two threads calling start together would otherwise each launch a helper thread.
        const std::lock_guard lock(start_mutex_);
        if (running_.load(std::memory_order_acquire)) return;
        // Made without EFD_NONBLOCK, so that the read in run sleeps until somebody rings.
        event_fd_ = eventfd(0, EFD_CLOEXEC);
        if (event_fd_ < 0) return;
        try {
            thread_ = std::thread([this] { run(); });
        } catch (...) {
            // Back to the initial state, so a later call can try again.
            close(event_fd_);
            event_fd_ = -1;
            return;
        }
        // Published last and with release order: whoever reads true with acquire also sees the
        // finished event_fd_.
        running_.store(true, std::memory_order_release);
    }

    // Audio thread. False when the helper does not run or every slot is taken.
    bool hand_over(pid_t tid) noexcept {
        if (!running_.load(std::memory_order_acquire)) return false;
        for (std::atomic<pid_t>& slot : pending_) {
            // Zero marks a free slot. The variable is made anew for each slot because a failed
            // exchange overwrites it with the id found there.
            pid_t empty = 0;
            if (slot.compare_exchange_strong(empty, tid, std::memory_order_acq_rel)) {
                ring();
                return true;
            }
        }
        return false;
    }

private:
    // An eventfd adds up what is written to it, so a ring before the helper reads is not lost, and
    // several rings may end in one wake-up. That is why run looks through all the slots each time.
    void ring() noexcept {
        const std::uint64_t one = 1;
        (void)!write(event_fd_, &one, sizeof one);
    }

    void run() {
        // Thread ids already asked for, whether granted or refused. A thread that hands itself
        // over repeatedly thus costs one D-Bus request, not one per call.
        std::vector<pid_t> served;
        for (;;) {
            std::uint64_t count = 0;
            if (read(event_fd_, &count, sizeof count) < 0 && errno == EINTR) continue;
            // Checked before the slots, so requests still waiting at shutdown are dropped instead
            // of delaying the join.
            if (stop_.load(std::memory_order_acquire)) return;
            for (std::atomic<pid_t>& slot : pending_) {
                // Taking the id frees the slot before the slow request starts, so another audio
                // thread can use it in the meantime.
                const pid_t tid = slot.exchange(0, std::memory_order_acq_rel);
                if (tid == 0 || std::find(served.begin(), served.end(), tid) != served.end()) continue;
                served.push_back(tid);
                if (!request_realtime_kit(system_bus_address(), tid, REQUESTED_FIFO_PRIORITY)) {
                    promotion_refused.store(true, std::memory_order_release);
                }
            }
        }
    }

    std::mutex start_mutex_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::array<std::atomic<pid_t>, 8> pending_{};
    int event_fd_ = -1;
    std::thread thread_;
};

// Made before main, so the audio thread never meets its first use.
RealtimeKitHelper realtime_kit_helper;

// Ties the error to a scope: libdbus wants it initialised before use and freed afterwards, and the
// message text belongs to it, hence the copy that text returns.
struct BusError {
    DBusError error;
    BusError() { dbus_error_init(&error); }
    ~BusError() { dbus_error_free(&error); }
    std::string text(const char* fallback) const { return dbus_error_is_set(&error) ? error.message : fallback; }
};

using Connection = std::unique_ptr<DBusConnection, void (*)(DBusConnection*)>;
using Message = std::unique_ptr<DBusMessage, decltype(&dbus_message_unref)>;

// A private connection must be closed before its last reference goes; libdbus does not do that by
// itself.
void close_connection(DBusConnection* c) {
    dbus_connection_close(c);
    dbus_connection_unref(c);
}

// The service's property, a 32- or 64-bit integer inside a variant.
std::expected<std::int64_t, std::string> integer_property(DBusConnection* connection, const char* name, int wait_ms) {
    Message call(dbus_message_new_method_call(RTKIT_NAME, RTKIT_PATH, "org.freedesktop.DBus.Properties", "Get"),
                 &dbus_message_unref);
    if (!call) return std::unexpected(std::string("out of memory"));
    // For a string, libdbus takes the address of a pointer to it, so the constant needs a variable
    // of its own.
    const char* interface = RTKIT_NAME;
    if (!dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                                  DBUS_TYPE_INVALID)) {
        return std::unexpected(std::string("out of memory"));
    }
    BusError error;
    Message reply(dbus_connection_send_with_reply_and_block(connection, call.get(), wait_ms, &error.error),
                  &dbus_message_unref);
    if (!reply) return std::unexpected(error.text("no answer"));
    DBusMessageIter args;
    DBusMessageIter variant;
    if (!dbus_message_iter_init(reply.get(), &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT) {
        return std::unexpected(std::string(name) + " is no variant");
    }
    dbus_message_iter_recurse(&args, &variant);
    // Both widths widen to 64 bits, so the caller need not know which one the service sends.
    switch (dbus_message_iter_get_arg_type(&variant)) {
        case DBUS_TYPE_INT32: {
            dbus_int32_t v = 0;
            dbus_message_iter_get_basic(&variant, &v);
            return v;
        }
        case DBUS_TYPE_INT64: {
            dbus_int64_t v = 0;
            dbus_message_iter_get_basic(&variant, &v);
            return v;
        }
        default: return std::unexpected(std::string(name) + " is no integer");
    }
}

// Returns on the first reply. Only an unknown-method error on the PID form leads to the second
// form; a refusal, a timeout or a lost connection ends the attempt with its message.
std::expected<void, std::string> make_realtime(DBusConnection* connection, pid_t tid, int priority, int wait_ms) {
    const dbus_uint64_t process = static_cast<dbus_uint64_t>(getpid());
    const dbus_uint64_t thread = static_cast<dbus_uint64_t>(tid);
    const dbus_uint32_t level = static_cast<dbus_uint32_t>(priority);
    // The PID form names the process outright; services older than it know
    // only the thread form, which means the caller's own process.
    for (const bool with_pid : {true, false}) {
        Message call(dbus_message_new_method_call(RTKIT_NAME, RTKIT_PATH, RTKIT_NAME,
                                                  with_pid ? "MakeThreadRealtimeWithPID" : "MakeThreadRealtime"),
                     &dbus_message_unref);
        if (!call) return std::unexpected(std::string("out of memory"));
        const bool built = with_pid ? dbus_message_append_args(call.get(), DBUS_TYPE_UINT64, &process,
                                                               DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32, &level,
                                                               DBUS_TYPE_INVALID)
                                    : dbus_message_append_args(call.get(), DBUS_TYPE_UINT64, &thread,
                                                               DBUS_TYPE_UINT32, &level, DBUS_TYPE_INVALID);
        if (!built) return std::unexpected(std::string("out of memory"));
        BusError error;
        Message reply(dbus_connection_send_with_reply_and_block(connection, call.get(), wait_ms, &error.error),
                      &dbus_message_unref);
        if (reply) return {};
        if (with_pid && dbus_error_has_name(&error.error, DBUS_ERROR_UNKNOWN_METHOD)) continue;
        return std::unexpected(error.text("RealtimeKit refused"));
    }
    return std::unexpected(std::string("RealtimeKit refused"));
}

}  // namespace

bool request_fifo(int priority) noexcept {
    sched_param param{};
    param.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

// False means not promoted yet, which includes a request still pending with the helper. The
// refusal is recorded here only if the helper could not take the thread; otherwise run decides.
bool promote_linux_way(FifoRequest fifo) noexcept {
    int priority = 0;
    if (fifo_priority(priority) && fifo(priority)) return true;
    if (realtime_kit_helper.hand_over(static_cast<pid_t>(syscall(SYS_gettid)))) return false;
    promotion_refused.store(true, std::memory_order_release);
    return false;
}

// Linux needs neither the buffer size nor the sample rate; the parameters are there to fit
// ThreadPromoter.
bool promote_with_realtime_scheduling(std::uint32_t, std::uint32_t) noexcept {
    return promote_linux_way(&request_fifo);
}

// Belongs on an ordinary thread before audio starts, since it takes a lock and creates a thread.
void prepare_audio_thread_promotion() {
    realtime_kit_helper.start();
}

std::string system_bus_address() {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // An empty variable counts as unset.
    return address && *address ? std::string(address) : std::string(SYSTEM_BUS_SOCKET);
}

std::expected<int, std::string> request_realtime_kit(const std::string& bus_address, pid_t tid, int priority,
                                                     int wait_ms) {
    BusError error;
    // A private connection: the shared system bus connection of libdbus would
    // keep the address it first read for the whole process.
    Connection connection(dbus_connection_open_private(bus_address.c_str(), &error.error), &close_connection);
    if (!connection) return std::unexpected("no system bus: " + error.text("cannot connect"));
    // With this on, libdbus would end the whole process when the bus goes away.
    dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
    // The bus accepts no other call until the connection has registered and received its unique
    // name.
    if (!dbus_bus_register(connection.get(), &error.error)) {
        return std::unexpected("no system bus: " + error.text("cannot register"));
    }

    const auto max_priority = integer_property(connection.get(), "MaxRealtimePriority", wait_ms);
    if (!max_priority) return std::unexpected("RealtimeKit: " + max_priority.error());
    const auto max_rttime = integer_property(connection.get(), "RTTimeUSecMax", wait_ms);
    if (!max_rttime) return std::unexpected("RealtimeKit: " + max_rttime.error());
    if (*max_priority < 1 || *max_rttime < 1) return std::unexpected(std::string("RealtimeKit grants no real-time"));

    // RealtimeKit refuses a process that could keep the CPU longer than it
    // allows without blocking.
    rlimit rttime{};
    if (getrlimit(RLIMIT_RTTIME, &rttime) != 0) return std::unexpected(std::string("RLIMIT_RTTIME unreadable"));
    const auto allowed = static_cast<rlim_t>(*max_rttime);
    // The limit is in microseconds and holds for the whole process. With 200000 allowed and both
    // limits infinite, both become 200000. The soft limit follows the hard one down because
    // setrlimit rejects a soft limit above it.
    if (rttime.rlim_max == RLIM_INFINITY || rttime.rlim_max > allowed) rttime.rlim_max = allowed;
    rttime.rlim_cur = std::min(rttime.rlim_cur, rttime.rlim_max);
    if (setrlimit(RLIMIT_RTTIME, &rttime) != 0) return std::unexpected(std::string("RLIMIT_RTTIME not settable"));

    // A request above the service's maximum is lowered, not refused: 30 against a maximum of 20
    // asks for 20, and that is the value returned.
    const int granted = static_cast<int>(std::min<std::int64_t>(priority, *max_priority));
    if (auto made = make_realtime(connection.get(), tid, granted, wait_ms); !made) {
        return std::unexpected("RealtimeKit: " + made.error());
    }
    return granted;
}

// The exchange lets exactly one caller see true, even if several ask at once; refusals after that
// are not reported again.
bool take_promotion_refusal() noexcept {
    if (!promotion_refused.load(std::memory_order_acquire)) return false;
    return !refusal_told.exchange(true, std::memory_order_acq_rel);
}

void promote_audio_thread(std::uint32_t buffer_frames, std::uint32_t sample_rate, ThreadPromoter promoter) noexcept {
    // Once promoted, a repeated call costs only this check, while a failed attempt is made again
    // on the next call.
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

// 19 is the weakest nice value, and going there needs no privilege.
bool lower_to_background_priority() noexcept {
    // Linux keeps a nice value per thread: PRIO_PROCESS with a thread id
    // changes that thread alone.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19) == 0;
}

}  // namespace platform
