// Revealing a file: the file manager is asked over the session bus to select
// it, and without one the folder is opened instead.
#include "platform/file_manager.hpp"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "scratch.hpp"
#include "test_support/environment.hpp"
#include "test_support/private_bus.hpp"

namespace file_manager_test {

namespace {

using namespace std::chrono_literals;

// Owns org.freedesktop.FileManager1 on the bus and records what ShowItems is asked.
class FakeFileManager {
public:
    // The thread starts only once the connection is open, registered and the primary owner of the
    // name. DO_NOT_QUEUE makes the request fail at once if the name is taken, instead of waiting
    // in line for it. If a step fails, ready_ stays false and the test stops at its assertion.
    explicit FakeFileManager(const std::string& address) {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_connection_open_private(address.c_str(), &error);
        if (connection_ != nullptr && dbus_bus_register(connection_, &error) &&
            dbus_bus_request_name(connection_, "org.freedesktop.FileManager1", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            ready_ = true;
            thread_ = std::thread([this] { serve(); });
        }
        dbus_error_free(&error);
    }
    // The order matters: the flag ends serve, the join waits for it, and only then is the
    // connection closed, since serve uses it until it returns. A private connection has to be
    // closed explicitly before its last reference is dropped.
    ~FakeFileManager() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (connection_ != nullptr) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }
    bool ready() const { return ready_; }
    // Returns a copy made under the lock, because serve may be appending on its own thread.
    std::vector<std::string> items() {
        const std::lock_guard lock(mutex_);
        return items_;
    }

private:
    // Waits at most 20 ms for traffic per round, so a set stop_ is noticed soon even on a quiet
    // bus. A lost connection also ends the loop. Popped messages belong to this code and are
    // unreferenced after handling.
    void serve() {
        while (!stop_ && dbus_connection_read_write(connection_, 20)) {
            while (DBusMessage* m = dbus_connection_pop_message(connection_)) {
                if (dbus_message_is_method_call(m, "org.freedesktop.FileManager1", "ShowItems")) {
                    DBusMessageIter args;
                    DBusMessageIter array;
                    if (dbus_message_iter_init(m, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY) {
                        dbus_message_iter_recurse(&args, &array);
                        while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRING) {
                            const char* item = nullptr;
                            dbus_message_iter_get_basic(&array, &item);
                            const std::lock_guard lock(mutex_);
                            // The string points into the message, so it is copied here before the
                            // message is released.
                            items_.emplace_back(item);
                            dbus_message_iter_next(&array);
                        }
                    }
                    // Sent after the items are stored, so a caller that has the reply will find
                    // them recorded.
                    DBusMessage* reply = dbus_message_new_method_return(m);
                    dbus_connection_send(connection_, reply, nullptr);
                    dbus_message_unref(reply);
                }
                dbus_message_unref(m);
            }
        }
    }

    DBusConnection* connection_ = nullptr;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> items_;
};

TEST(FileManager, TheFileManagerIsAskedToSelectTheFile) {
    const test_support::PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started";
    // Declared after the bus, so it is destroyed first and disconnects while the bus is still
    // there.
    FakeFileManager manager(bus.address());
    ASSERT_TRUE(manager.ready());
    // The space and the '#' need escaping in a URI; a bare '#' would start a fragment. The file is
    // not created, as only its name travels over the bus.
    const std::filesystem::path file = "/tmp/Brontavale Downloads/brontavale-0.1.6 #1.AppImage";
    ASSERT_TRUE(platform::show_items(bus.address(), file, 5s).has_value());
    EXPECT_EQ(manager.items(), (std::vector<std::string>{platform::file_uri(file)}));
}

TEST(FileManager, WithoutAFileManagerTheFolderIsOpened) {
    const test_support::PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started";
    // Nothing owns the name and the bus activates nothing.
    EXPECT_FALSE(platform::show_items(bus.address(), "/tmp/a", 5s).has_value());
    EXPECT_FALSE(platform::show_items("", "/tmp/a", 5s).has_value());

    bv_test::ScratchDir records;
    // Writes the argument count and the first argument, then renames the result into place, so the
    // wait below cannot read a half-written file.
    const std::string script = "printf '%s|%s' \"$#\" \"$1\" > '" + (records / "args.tmp").string() + "'\nmv '" +
                               (records / "args.tmp").string() + "' '" + (records / "args").string() + "'";
    const bv_test::ProgramOnPath opener("xdg-open", script);
    const test_support::ScopedEnvironment on_bus{{"DBUS_SESSION_BUS_ADDRESS", bus.address().c_str()}};
    ASSERT_TRUE(platform::reveal_file(records / "folder" / "installer.AppImage", 5s).has_value());
    // The opener may still be running when reveal_file returns, so its record is awaited for about
    // 5 s (500 rounds of 10 ms).
    for (int i = 0; i < 500 && !std::filesystem::exists(records / "args"); ++i) std::this_thread::sleep_for(10ms);
    // The leading 1 shows that the folder was passed as a single argument.
    EXPECT_EQ(bv_test::read_text(records / "args"), "1|" + (records / "folder").string());
}

}  // namespace

}  // namespace file_manager_test
