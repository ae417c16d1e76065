/*
 * Reports the machine's hardware name and how many CPUs the calling thread may use, falling back
 * to "unknown" and to at least 1.
 */
#include "platform/system_info.hpp"

#include <sched.h>
#include <sys/utsname.h>

#include <algorithm>
#include <thread>

namespace platform {

std::string machine_name() {
    utsname names{};
    if (uname(&names) != 0 || names.machine[0] == '\0') return "unknown";
    return names.machine;
}

std::size_t usable_cpu_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // An affinity mask can allow fewer CPUs than the machine has.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
    return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace platform
