#pragma once
// Opening a web page in the desktop's browser. The desktop's opener treats a
// leading "-" as an option and hands "file:" and custom schemes to local
// handlers, so only web pages are opened.

#include "platform/files.hpp"

#include <expected>
#include <string_view>

namespace platform {

// "http://" or "https://" (the scheme in any case) followed by a host: no
// empty host, no white space or control character anywhere.
bool is_web_address(std::string_view address);

// Starts xdg-open on `address` with an argument vector (the address is never
// seen by a shell) and does not wait for it. Step "address" when it is no
// web address; otherwise the failures of start_program.
std::expected<void, OsError> open_url(std::string_view address);

}  // namespace platform
