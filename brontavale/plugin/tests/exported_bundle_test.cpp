// The bundle the program ships, exported the way the program exports it,
// must still be a plug-in a host loads: the in-repo host's whole suite runs
// against the exported copy.
#include "brontavale/storage/vst3_export.hpp"
#include "scratch.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>
#include "test_support/tree_paths.hpp"

// POSIX has programs declare this variable themselves.
extern char** environ;

namespace {

// Runs the host's tests in a child process and returns their exit code, or -1 if the child could
// not be started or did not exit normally. Exit codes are never negative, so -1 can't be mistaken
// for one.
int run_host_suite(const std::filesystem::path& library) {
    std::vector<std::string> env_text{"BV_HOST_BUNDLE=" + library.string()};
    for (char** e = environ; *e; ++e) {
        // An inherited BV_HOST_BUNDLE is left out, so the child finds just the value set above.
        if (!std::string_view(*e).starts_with("BV_HOST_BUNDLE=")) env_text.emplace_back(*e);
    }
    // Pointers are taken only once env_text has stopped growing, as a reallocation would leave
    // them dangling.
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = test_support::in_tree(BV_HOST_TESTS);
    std::string brief = "--gtest_brief=1";
    char* argv[] = {program.data(), brief.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    // A wait interrupted by a signal returns -1 and is tried again.
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ExportedBundle, PassesTheHost) {
    bv_test::ScratchDir dir;
    const auto exported =
        brontavale::storage::export_vst3_bundle_from(test_support::in_tree(BV_PACKAGED_VST3_BUNDLE), "brontavale", "Brontavale", dir / "VST3");
    // Must stop the test on failure, since the lines below dereference the result.
    ASSERT_TRUE(exported.has_value()) << exported.error().text();
    EXPECT_EQ(*exported, dir / "VST3" / "Brontavale.vst3");
    EXPECT_EQ(bv_test::read_text(*exported / "Contents" / ".varnok-store-install"), "varnok-software.brontavale");
    EXPECT_EQ(bv_test::read_text(*exported / "Contents/Resources/build.json"),
              bv_test::read_text(std::filesystem::path(test_support::in_tree(BV_PACKAGED_VST3_BUNDLE)) / "Contents/Resources/build.json"));
    EXPECT_EQ(run_host_suite(*exported / "Contents/x86_64-linux/Brontavale.so"), 0);
}

}  // namespace
