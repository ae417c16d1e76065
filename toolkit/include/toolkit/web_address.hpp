#pragma once
// Which addresses the open-address output may carry: the platform layer's
// rule, the one its opener enforces.

#include "platform/web_address.hpp"

namespace toolkit {

using platform::is_web_address;

}  // namespace toolkit
