#pragma once
// Which addresses the open-address output may carry: the desktop's opener
// treats a leading "-" as an option and hands "file:" and custom schemes to
// local handlers, so only web pages are opened.

#include <string_view>

namespace toolkit {

// "http://" or "https://" (the scheme in any case) followed by a host: no
// empty host, no white space or control character anywhere.
bool is_web_address(std::string_view address);

}  // namespace toolkit
