#include "platform/system_info.hpp"

#include <sys/utsname.h>

namespace platform {

std::string machine_name() {
    utsname names{};
    if (uname(&names) != 0 || names.machine[0] == '\0') return "unknown";
    return names.machine;
}

}  // namespace platform
