#include "test_support/tree_paths.hpp"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>

namespace test_support {
namespace {

std::filesystem::path find_tree() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (std::filesystem::path dir = self.parent_path(); !dir.empty(); dir = dir.parent_path()) {
            if (std::filesystem::exists(dir / "CMakeCache.txt", ec)) return dir;
            if (dir == dir.root_path()) break;
        }
    }
    // Without its tree every path it was given is wrong: stop before a test
    // reads or writes somewhere else.
    std::fprintf(stderr, "test program %s is not inside a build tree\n", self.c_str());
    std::abort();
}

}  // namespace

const char* in_tree(std::string_view relative) {
    static const std::filesystem::path tree = find_tree();
    static std::mutex mutex;
    static std::deque<std::string> texts;  // a deque keeps earlier elements in place
    const std::string path = (tree / relative).lexically_normal().string();
    const std::lock_guard lock(mutex);
    for (const std::string& text : texts)
        if (text == path) return text.c_str();
    return texts.emplace_back(path).c_str();
}

}  // namespace test_support
