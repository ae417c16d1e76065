#pragma once
// What /proc tells of another process, for tests that watch the children a
// launcher started. Header-only.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace test_support {

// The target of /proc/<pid>/<what> (a descriptor, "exe", "cwd"); empty when gone.
inline std::string proc_link(int pid, std::string_view what) {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/" + std::string(what), ignored).string();
}

// The state letter of /proc/<pid>/stat ('S' sleeping, 'R' running, ...), '?' when gone.
inline char proc_state(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), {});
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

// The process runs `program` and sleeps: done starting up (a program opens
// and closes files of its own while it starts), now waiting.
inline bool asleep_in(int pid, std::string_view program) {
    return proc_link(pid, "exe").ends_with("/" + std::string(program)) && proc_state(pid) == 'S';
}

}  // namespace test_support
