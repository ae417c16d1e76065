/*
 * Opens http and https addresses in the user's browser through xdg-open, after checking their
 * form.
 */
#include "platform/web_address.hpp"

#include "platform/ascii_case.hpp"
#include "platform/process.hpp"

#include <cerrno>
#include <string>

namespace platform {

bool is_web_address(std::string_view address) {
    for (const unsigned char c : address) {
        // Rejects spaces and control characters; bytes from 0x80 up pass, so UTF-8 text is
        // accepted.
        if (c <= 0x20 || c == 0x7f) return false;
    }
    for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (!starts_with_ignoring_ascii_case(address, scheme)) continue;
        const std::string_view rest = address.substr(scheme.size());
        return !rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#';
    }
    return false;
}

std::expected<void, OsError> open_url(std::string_view address) {
    if (!is_web_address(address)) return std::unexpected(OsError{"address", EINVAL});
    return start_program({"xdg-open", std::string(address)}, "open-url");
}

}  // namespace platform
