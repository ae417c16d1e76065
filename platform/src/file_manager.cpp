/*
 * Asks the desktop's file manager over D-Bus to show a file, and falls back to opening the file's
 * folder. The bus address comes from the environment, first as a ready address and then as a
 * socket in the runtime folder; an empty one ends the D-Bus attempt before anything is opened. The
 * attempt connects, registers, sends one call and blocks for its reply. Its error text is dropped
 * by the fallback, which starts a program on the parent folder instead.
 */
#include "platform/file_manager.hpp"

#include "platform/process.hpp"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace platform {

std::string session_bus_address() {
    if (const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS"); env != nullptr && env[0] != '\0') return env;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return {};
    const std::string path = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
    // The path becomes a value inside a D-Bus address, where a comma separates parts:
    // "/run/a,b/bus" has to turn into "/run/a%2cb/bus". The library allocates the result, so it is
    // copied and then given back with dbus_free.
    char* escaped = dbus_address_escape_value(path.c_str());
    if (escaped == nullptr) return {};
    std::string address = std::string("unix:path=") + escaped;
    dbus_free(escaped);
    return address;
}

std::expected<void, std::string> show_items(const std::string& bus_address, const std::filesystem::path& file,
                                            std::chrono::milliseconds timeout) {
    if (bus_address.empty()) return std::unexpected("no session bus");
    DBusError error;
    dbus_error_init(&error);
    const auto failure = [&](std::string fallback) {
        // The message belongs to the error, so it is copied before the error is freed. The
        // fallback serves failures that set no error, such as a message that could not be
        // allocated.
        std::string text = dbus_error_is_set(&error) ? std::string(error.message) : std::move(fallback);
        dbus_error_free(&error);
        return std::unexpected(std::move(text));
    };
    // A private connection of our own: the shared one would be kept for the
    // life of the process, and the library would exit the program when the
    // bus went away.
    const auto close_connection = [](DBusConnection* c) {
        // A private connection has to be closed before its last reference goes. unique_ptr skips
        // this when the open gave null.
        dbus_connection_close(c);
        dbus_connection_unref(c);
    };
    std::unique_ptr<DBusConnection, decltype(close_connection)> connection(
        dbus_connection_open_private(bus_address.c_str(), &error), close_connection);
    if (!connection) return failure("could not connect to the session bus");
    dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
    if (!dbus_bus_register(connection.get(), &error)) return failure("could not register on the session bus");

    const std::unique_ptr<DBusMessage, decltype(&dbus_message_unref)> call(
        dbus_message_new_method_call("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                     "org.freedesktop.FileManager1", "ShowItems"),
        &dbus_message_unref);
    if (!call) return failure("out of memory");
    const std::string uri = file_uri(file);
    const char* item = uri.c_str();
    const char* startup_id = "";
    DBusMessageIter args;
    DBusMessageIter items;
    dbus_message_iter_init_append(call.get(), &args);
    const bool built = dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING_AS_STRING, &items) &&
                       dbus_message_iter_append_basic(&items, DBUS_TYPE_STRING, &item) &&
                       dbus_message_iter_close_container(&args, &items) &&
                       dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &startup_id);
    if (!built) return failure("out of memory");
    // The library takes an int and reads -1 as its own default timeout, so a negative wait becomes
    // 0 and one above the int range becomes the largest int.
    const auto wait = std::min<std::chrono::milliseconds::rep>(timeout.count(), std::numeric_limits<int>::max());
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(connection.get(), call.get(), static_cast<int>(std::max<long long>(wait, 0)), &error);
    if (!reply) return failure("no answer from the file manager");
    dbus_message_unref(reply);
    return {};
}

std::expected<void, OsError> reveal_file(const std::filesystem::path& file, std::chrono::milliseconds timeout) {
    // A timeout counts as a failure too, so a file manager that answers late may act as well as
    // the fallback.
    if (show_items(session_bus_address(), file, timeout)) return {};
    return start_program({"xdg-open", file.parent_path().string()}, "path-opener");
}

}  // namespace platform
