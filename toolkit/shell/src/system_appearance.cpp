#include "toolkit/shell/system_appearance.hpp"

#include <dbus/dbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace toolkit::shell {
namespace {

constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* SETTINGS = "org.freedesktop.portal.Settings";
constexpr const char* NAMESPACE = "org.freedesktop.appearance";
constexpr const char* KEY = "color-scheme";
// Only the portal's own signals for this one key reach us; the bus filters
// by the name's current owner.
constexpr const char* MATCH =
    "type='signal',sender='org.freedesktop.portal.Desktop',interface='org.freedesktop.portal.Settings',"
    "member='SettingChanged',path='/org/freedesktop/portal/desktop',arg0='org.freedesktop.appearance',"
    "arg1='color-scheme'";

// A uint32 inside up to three variants: Read wraps the value in one variant
// more than its signature says, SettingChanged in one.
std::optional<std::uint32_t> uint_in_variants(DBusMessageIter* it) {
    DBusMessageIter inner;
    for (int depth = 0; depth < 4; ++depth) {
        const int type = dbus_message_iter_get_arg_type(it);
        if (type == DBUS_TYPE_UINT32) {
            dbus_uint32_t v = 0;
            dbus_message_iter_get_basic(it, &v);
            return v;
        }
        if (type != DBUS_TYPE_VARIANT || depth == 3) return std::nullopt;
        dbus_message_iter_recurse(it, &inner);
        *it = inner;
    }
    return std::nullopt;
}

bool next_string_is(DBusMessageIter* it, const char* want) {
    if (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_STRING) return false;
    const char* s = nullptr;
    dbus_message_iter_get_basic(it, &s);
    dbus_message_iter_next(it);
    return s != nullptr && std::strcmp(s, want) == 0;
}

}  // namespace

std::optional<Theme> theme_from_color_scheme(std::uint32_t value) {
    if (value == 1) return Theme::Dark;
    if (value == 2) return Theme::Light;
    return std::nullopt;
}

// One private connection, used only by the watcher thread.
struct SystemAppearance::Bus {
    DBusConnection* connection = nullptr;
    DBusError error;

    Bus() { dbus_error_init(&error); }
    ~Bus() {
        if (connection != nullptr) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
        }
        dbus_error_free(&error);
    }
    bool connect(const std::string& address) {
        connection = dbus_connection_open_private(address.c_str(), &error);
        if (connection == nullptr) return false;
        dbus_connection_set_exit_on_disconnect(connection, FALSE);
        return dbus_bus_register(connection, &error) != 0;
    }
};

SystemAppearance::SystemAppearance(std::string bus_address, std::function<void()> on_change)
    : on_change_(std::move(on_change)) {
    if (bus_address.empty()) {
        answered_ = true;
        return;
    }
    stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_fd_ < 0) {
        answered_ = true;
        return;
    }
    thread_ = std::thread([this, address = std::move(bus_address)]() mutable { run(std::move(address)); });
}

SystemAppearance::~SystemAppearance() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = write(stop_fd_, &one, sizeof one);
        thread_.join();
    }
    if (stop_fd_ >= 0) close(stop_fd_);
}

std::optional<Theme> SystemAppearance::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

bool SystemAppearance::wait_for_first_answer(double seconds) const {
    std::unique_lock lock(mutex_);
    const auto wait = std::chrono::duration<double>(seconds > 0.0 ? seconds : 0.0);
    return answered_cv_.wait_for(lock, wait, [&] { return answered_; });
}

void SystemAppearance::report(std::optional<Theme> theme, bool answer) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        changed = theme != current_ || (answer && !answered_);
        current_ = theme;
        if (answer) answered_ = true;
    }
    answered_cv_.notify_all();
    if (changed && on_change_) on_change_();
}

void SystemAppearance::run(std::string address) {
    Bus bus;
    int fd = -1;
    if (!bus.connect(address) || !dbus_connection_get_unix_fd(bus.connection, &fd)) {
        report(std::nullopt, true);
        return;
    }
    // Subscribed before the read, so no change between the two is missed.
    dbus_bus_add_match(bus.connection, MATCH, nullptr);
    DBusMessage* call = dbus_message_new_method_call(PORTAL, PORTAL_PATH, SETTINGS, "Read");
    dbus_uint32_t serial = 0;
    bool sent = false;
    if (call != nullptr) {
        const char* ns = NAMESPACE;
        const char* key = KEY;
        sent = dbus_message_append_args(call, DBUS_TYPE_STRING, &ns, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID) &&
               dbus_connection_send(bus.connection, call, &serial);
        dbus_message_unref(call);
    }
    if (!sent) {
        report(std::nullopt, true);
        return;
    }

    bool stop = false;
    while (!stop && dbus_connection_get_is_connected(bus.connection)) {
        // Sends what is queued and reads what has arrived, without blocking.
        dbus_connection_read_write(bus.connection, 0);
        while (DBusMessage* m = dbus_connection_pop_message(bus.connection)) {
            const int type = dbus_message_get_type(m);
            if ((type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) &&
                dbus_message_get_reply_serial(m) == serial) {
                // An error (no portal, or no such setting) reads as no report.
                std::optional<std::uint32_t> value;
                DBusMessageIter it;
                if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN && dbus_message_iter_init(m, &it)) {
                    value = uint_in_variants(&it);
                }
                report(value ? theme_from_color_scheme(*value) : std::nullopt, true);
            } else if (dbus_message_is_signal(m, SETTINGS, "SettingChanged")) {
                DBusMessageIter it;
                if (dbus_message_iter_init(m, &it) && next_string_is(&it, NAMESPACE) && next_string_is(&it, KEY)) {
                    // A value of another type is not a report: the last one stands.
                    if (const auto value = uint_in_variants(&it)) report(theme_from_color_scheme(*value), false);
                }
            }
            dbus_message_unref(m);
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        if (dbus_connection_has_messages_to_send(bus.connection)) fds[0].events |= POLLOUT;
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        stop = (fds[1].revents & POLLIN) != 0;
    }
    // A bus that went away leaves the last report standing; a read never
    // answered counts as answered now, so nobody waits for it (and nobody is
    // called: the owner may be going).
    {
        std::lock_guard lock(mutex_);
        answered_ = true;
    }
    answered_cv_.notify_all();
}

}  // namespace toolkit::shell
