// Facts about the machine the program runs on, for About windows.
#pragma once

#include <string>

namespace platform {

// The processor architecture as uname reports it ("x86_64", "aarch64"), or
// "unknown" when uname fails.
std::string machine_name();

}  // namespace platform
