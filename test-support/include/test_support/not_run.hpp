#pragma once
// Reports a variant of a test that this machine cannot run (a vector width the
// processor lacks, say), so a pass never hides what was left out. Header-only.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace test_support {

inline void note_not_run(std::string_view what) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("?");
    std::printf("[  NOT RUN ] %s: %.*s\n", test.c_str(), static_cast<int>(what.size()), what.data());
    ::testing::Test::RecordProperty("not_run", std::string(what));
}

}  // namespace test_support
