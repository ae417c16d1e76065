#pragma once
// Scratch folders and child processes for tests of files, locks and
// permissions.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bv_test {

// A fresh folder under the system's temporary folder (or `base`), removed
// with all it holds at the end of the scope.
class ScratchDir {
public:
    explicit ScratchDir(const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
        std::string pattern = (base / "bv-test-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        // Folders a test made read-only must be opened again to be emptied.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
            }
        }
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets (or, given nullptr, clears) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
            had_old_ = true;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (had_old_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_old_ = false;
};

// A folder in memory where there is one: syncs cost nothing there, so tests
// of many saves measure the locking, not the disk.
inline std::filesystem::path memory_folder() {
    std::error_code ignored;
    return std::filesystem::is_directory("/dev/shm", ignored) ? std::filesystem::path("/dev/shm")
                                                               : std::filesystem::temp_directory_path();
}

inline void write_text(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in a folder, sorted.
inline std::vector<std::string> folder_names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A stand-in for a desktop program (xdg-open, zenity) first on PATH for the
// scope: a /bin/sh script with the given body in a folder of its own. Without
// a body the folder holds no such program and PATH is that folder alone, so
// the program cannot be found at all.
class ProgramOnPath {
public:
    ProgramOnPath(std::string_view name, std::optional<std::string_view> script) {
        std::filesystem::create_directory(dir_ / "bin");
        if (script) {
            const std::filesystem::path program = dir_ / "bin" / name;
            write_text(program, "#!/bin/sh\n" + std::string(*script) + "\n");
            ::chmod(program.c_str(), 0755);
        }
        const char* old = std::getenv("PATH");
        had_path_ = old != nullptr;
        old_ = old ? old : "";
        const std::string bin = (dir_ / "bin").string();
        ::setenv("PATH", (script && had_path_ ? bin + ":" + old_ : bin).c_str(), 1);
    }
    ~ProgramOnPath() {
        if (had_path_) {
            ::setenv("PATH", old_.c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
    }
    ProgramOnPath(const ProgramOnPath&) = delete;
    ProgramOnPath& operator=(const ProgramOnPath&) = delete;

private:
    ScratchDir dir_;
    bool had_path_ = false;
    std::string old_;
};

// Runs `body` in a forked child and gives its exit code; -1 when the child
// died of a signal, which includes the alarm after `timeout_seconds` (a call
// that blocks forever fails the test instead of hanging it).
inline int run_in_child(const std::function<int()>& body, unsigned timeout_seconds = 10) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(timeout_seconds);
        std::_Exit(body());
    }
    if (pid < 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a child: gives up root for the unprivileged "nobody" account, so
// permission checks apply (tests run as root in CI). True when the process
// is now unprivileged.
inline bool drop_to_unprivileged() {
    if (::geteuid() != 0) return true;
    constexpr gid_t NOBODY_GROUP = 65534;
    constexpr uid_t NOBODY = 65534;
    return ::setgroups(0, nullptr) == 0 && ::setresgid(NOBODY_GROUP, NOBODY_GROUP, NOBODY_GROUP) == 0 &&
           ::setresuid(NOBODY, NOBODY, NOBODY) == 0;
}

}  // namespace bv_test
