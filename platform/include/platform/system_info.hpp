// Facts about the machine the program runs on, for About windows and for
// sizing worker pools.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The processor architecture as uname reports it ("x86_64", "aarch64"), or
// "unknown" when uname fails.
std::string machine_name();

// The processors this process may run on (its affinity mask, which taskset,
// cgroups and hosts narrow), at least 1; the machine's count when the mask
// cannot be read.
std::size_t usable_cpu_count();

}  // namespace platform
