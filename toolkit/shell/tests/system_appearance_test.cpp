// The desktop's light/dark preference, against a private session bus with a
// stand-in for the portal.
#include "toolkit/shell/system_appearance.hpp"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_support/private_bus.hpp"

namespace system_appearance_test {

using namespace toolkit;
using namespace toolkit::shell;

namespace {

using Reports = std::vector<std::optional<Theme>>;

using test_support::PrivateBus;

// Owns the portal's name: answers Read with a color-scheme (or an error) and
// sends the change signals it is given, all from its own thread.
class FakePortal {
public:
    // A change to announce: the setting's namespace and key with its new value.
    struct Signal {
        std::string ns, key;
        std::optional<std::uint32_t> value;  // none: a string instead
    };

    // A value makes Read answer with it; none makes Read answer with an error. The name is claimed
    // before the thread starts, so once ready() is true a watcher created later finds the portal
    // on the bus.
    FakePortal(const std::string& address, std::optional<std::uint32_t> value) : value_(value) {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_connection_open_private(address.c_str(), &error);
        // Each step needs the one before it. If any fails, or the name already has an owner, no
        // thread starts and ready() stays false.
        if (connection_ != nullptr && dbus_bus_register(connection_, &error) &&
            dbus_bus_request_name(connection_, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            ready_ = true;
            thread_ = std::thread([this] { serve(); });
        }
        dbus_error_free(&error);
    }
    ~FakePortal() {
        stop_ = true;
        // The thread uses the connection until it is joined, so only then may the connection be
        // closed. A private connection has to be closed explicitly before its last reference goes.
        if (thread_.joinable()) thread_.join();
        if (connection_ != nullptr) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }
    bool ready() const { return ready_; }
    // Only queues the signal for the portal's thread, so it returns before anything is sent.
    // Signals go out in the order they were queued.
    void emit(Signal s) {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(s));
    }

private:
    // Appends v inside as many nested variants as wraps says: 0 is the bare number, 1 is v(u), 2
    // is v(v(u)).
    static void append_variant_uint(DBusMessageIter* it, std::uint32_t v, int wraps) {
        if (wraps == 0) {
            dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &v);
            return;
        }
        DBusMessageIter inner;
        // A variant has to be opened with the signature of its content: "u" around the number
        // itself, "v" around a further variant. With wraps 2 this opens "v", the inner call opens
        // "u", and the innermost one appends the number.
        dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, wraps == 1 ? "u" : "v", &inner);
        append_variant_uint(&inner, v, wraps - 1);
        dbus_message_iter_close_container(it, &inner);
    }

    void serve() {
        while (!stop_) {
            // Waits at most 10 ms for traffic, so the stop flag and the queued signals are looked
            // at regularly even on a silent bus.
            dbus_connection_read_write(connection_, 10);
            // One read can bring in several messages, so the queue is emptied before going on.
            // Messages other than the Read call are dropped unanswered.
            while (DBusMessage* m = dbus_connection_pop_message(connection_)) {
                if (dbus_message_is_method_call(m, "org.freedesktop.portal.Settings", "Read")) {
                    DBusMessage* reply = nullptr;
                    if (value_) {
                        reply = dbus_message_new_method_return(m);
                        DBusMessageIter it;
                        dbus_message_iter_init_append(reply, &it);
                        append_variant_uint(&it, *value_, 2);  // as the portal sends it: v(v(u))
                    } else {
                        reply = dbus_message_new_error(m, "org.freedesktop.portal.Error.NotFound", "no such key");
                    }
                    dbus_connection_send(connection_, reply, nullptr);
                    // Sending takes its own reference to the message, so this one can be released
                    // right away.
                    dbus_message_unref(reply);
                }
                dbus_message_unref(m);
            }
            std::vector<Signal> batch;
            {
                std::lock_guard lock(mutex_);
                // Swapping holds the lock only for a moment, so emit does not wait while messages
                // are built and sent.
                batch.swap(pending_);
            }
            for (const Signal& s : batch) {
                DBusMessage* sig = dbus_message_new_signal("/org/freedesktop/portal/desktop",
                                                           "org.freedesktop.portal.Settings", "SettingChanged");
                DBusMessageIter it;
                dbus_message_iter_init_append(sig, &it);
                // libdbus takes strings by the address of a char pointer, so the pointers need
                // variables of their own.
                const char* ns = s.ns.c_str();
                const char* key = s.key.c_str();
                dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &ns);
                dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &key);
                if (s.value) {
                    // The signal wraps its value in one variant, v(u), where the reply to Read has
                    // two.
                    append_variant_uint(&it, *s.value, 1);
                } else {
                    DBusMessageIter inner;
                    const char* text = "dark";
                    dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "s", &inner);
                    dbus_message_iter_append_basic(&inner, DBUS_TYPE_STRING, &text);
                    dbus_message_iter_close_container(&it, &inner);
                }
                dbus_connection_send(connection_, sig, nullptr);
                dbus_message_unref(sig);
            }
            // dbus_connection_send only queues; this writes out the replies and signals of the
            // pass.
            dbus_connection_flush(connection_);
        }
    }

    // Never changes after construction, so the thread reads it without the lock.
    std::optional<std::uint32_t> value_;
    DBusConnection* connection_ = nullptr;
    bool ready_ = false;
    // Set by the destroying thread while serve reads it, hence atomic.
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    // Guarded by mutex_: filled by emit and emptied by serve.
    std::vector<Signal> pending_;
    std::thread thread_;
};

// Each report as the watcher's callback saw it.
struct Recorder {
    // Guards seen, which the callback fills and wait_for reads from the test's thread.
    std::mutex mutex;
    Reports seen;
    std::unique_ptr<SystemAppearance> appearance;

    explicit Recorder(const std::string& address) {
        appearance = std::make_unique<SystemAppearance>(address, [this] {
            std::lock_guard lock(mutex);
            seen.push_back(appearance->current());
        });
    }
    ~Recorder() { appearance.reset(); }  // its thread stops before `seen` goes
    // Waits (up to 10 s) until `n` reports arrived.
    Reports wait_for(std::size_t n) {
        for (int i = 0; i < 1000; ++i) {
            {
                // The lock is given up before the sleep, or the callback could not add its report
                // meanwhile.
                std::lock_guard lock(mutex);
                if (seen.size() >= n) return seen;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard lock(mutex);
        // After the time is up the reports so far are returned, so the caller's comparison fails
        // and prints them instead of hanging.
        return seen;
    }
};

}  // namespace

TEST(SystemAppearance, ColorSchemeValues) {
    EXPECT_EQ(theme_from_color_scheme(0), std::nullopt);  // no preference
    EXPECT_EQ(theme_from_color_scheme(1), Theme::Dark);
    EXPECT_EQ(theme_from_color_scheme(2), Theme::Light);
    // A value outside the known ones counts as no preference.
    EXPECT_EQ(theme_from_color_scheme(3), std::nullopt);
}

TEST(SystemAppearance, NoBusOrNoPortalGivesNoReport) {
    {
        SystemAppearance none("", [] {});
        EXPECT_TRUE(none.wait_for_first_answer(0.0));
        EXPECT_EQ(none.current(), std::nullopt);
    }
    {
        SystemAppearance unreachable("unix:path=/nonexistent/bus", [] {});
        // True means that the question is settled, not that a theme was found: a bus that cannot
        // be reached settles it with no value.
        EXPECT_TRUE(unreachable.wait_for_first_answer(10.0));
        EXPECT_EQ(unreachable.current(), std::nullopt);
    }
    const PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start (installed by scripts/setup)";
    for (const bool portal_without_the_key : {false, true}) {
        SCOPED_TRACE(portal_without_the_key ? "the portal knows no color-scheme" : "no portal on the bus");
        // Lives for one round only, so the first round sees a bus without a portal. Declared ahead
        // of the Recorder, it outlives the watcher that talks to it.
        std::optional<FakePortal> portal;
        if (portal_without_the_key) {
            portal.emplace(bus.address(), std::nullopt);
            ASSERT_TRUE(portal->ready());
        }
        Recorder r(bus.address());
        EXPECT_TRUE(r.appearance->wait_for_first_answer(10.0));
        EXPECT_EQ(r.appearance->current(), std::nullopt);
        EXPECT_EQ(r.wait_for(1), (Reports{std::nullopt}));  // the answer is reported once
    }
}

TEST(SystemAppearance, ReadsThePortalAndFollowsItsChanges) {
    const PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start (installed by scripts/setup)";
    FakePortal portal(bus.address(), 1);
    ASSERT_TRUE(portal.ready());
    Recorder r(bus.address());
    ASSERT_TRUE(r.appearance->wait_for_first_answer(10.0));
    EXPECT_EQ(r.appearance->current(), Theme::Dark);

    portal.emit({"org.freedesktop.appearance", "color-scheme", 2});
    portal.emit({"org.freedesktop.appearance", "accent-color", 1});  // another key
    portal.emit({"org.gnome.desktop.interface", "color-scheme", 1});  // another namespace
    portal.emit({"org.freedesktop.appearance", "color-scheme", std::nullopt});  // not a number
    portal.emit({"org.freedesktop.appearance", "color-scheme", 0});
    portal.emit({"org.freedesktop.appearance", "color-scheme", 0});  // unchanged: not reported again
    portal.emit({"org.freedesktop.appearance", "color-scheme", 1});
    // Of the seven signals three are reported: 2 as Light, the first 0 as no preference and the
    // final 1 as Dark, after the Dark first read. The final one also marks the end: had an ignored
    // or repeated signal been reported, it would take a place ahead of that last Dark and the
    // lists would differ.
    EXPECT_EQ(r.wait_for(4), (Reports{Theme::Dark, Theme::Light, std::nullopt, Theme::Dark}));
    EXPECT_EQ(r.appearance->current(), Theme::Dark);
}

}  // namespace system_appearance_test
