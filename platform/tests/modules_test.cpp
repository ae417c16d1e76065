#include "platform/modules.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace modules_test {

namespace {

int function_in_the_program() { return 1; }

TEST(Modules, ExecutableAndModuleFiles) {
    const auto exe = platform::executable_file();
    ASSERT_TRUE(exe);
    EXPECT_TRUE(exe->is_absolute());
    EXPECT_EQ(*exe, std::filesystem::canonical("/proc/self/exe"));
    EXPECT_EQ(exe->filename(), "platform_tests");

    // Code linked into the program lies in the executable's file.
    EXPECT_EQ(platform::module_file_containing(reinterpret_cast<const void*>(&function_in_the_program)), *exe);
    // Data of a shared library lies in that library's file (stdout is libc's).
    const auto libc = platform::module_file_containing(stdout);
    ASSERT_TRUE(libc);
    EXPECT_NE(libc, *exe);
    EXPECT_NE(libc->filename().string().find("libc"), std::string::npos) << *libc;
    // An address in no module.
    EXPECT_FALSE(platform::module_file_containing(nullptr));
}

}  // namespace

}  // namespace modules_test
