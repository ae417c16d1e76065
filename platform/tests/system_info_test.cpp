/*
 * Checks that the machine name equals the machine field uname fills in, and is not empty.
 */
#include "platform/system_info.hpp"

#include <gtest/gtest.h>

#include <sys/utsname.h>

namespace system_info_test {

TEST(MachineName, IsWhatUnameReports) {
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(platform::machine_name(), names.machine);
    EXPECT_FALSE(platform::machine_name().empty());
}

}  // namespace system_info_test
