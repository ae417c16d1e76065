/*
 * Checks which folder data_home() returns for given values of BRONTAVALE_DATA_HOME, XDG_DATA_HOME
 * and HOME, with the table rows running from the override down to no value at all.
 */
#include "brontavale/storage/data_dir.hpp"

#include "scratch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace data_dir_test {

namespace {

using bv_test::ScopedEnv;

TEST(DataHome, FollowsTheOverrideThenTheUserDataFolder) {
    struct Case {
        const char* override_home;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // Relative paths are passed over: "relative/bv" gives way to /x, and "rel" to
    // /home/u/.local/share. With none of the three, the result starts at the current folder.
    const Case cases[] = {
        {"/srv/bv", "/x", "/home/u", "/srv/bv/Varnok Software/Brontavale"},
        {"relative/bv", "/x", "/home/u", "/x/Varnok Software/Brontavale"},
        {nullptr, "/x", "/home/u", "/x/Varnok Software/Brontavale"},
        {nullptr, "rel", "/home/u", "/home/u/.local/share/Varnok Software/Brontavale"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/Varnok Software/Brontavale"},
        {nullptr, nullptr, nullptr, "./Varnok Software/Brontavale"},
    };
    for (const Case& c : cases) {
        ScopedEnv a("BRONTAVALE_DATA_HOME", c.override_home);
        ScopedEnv b("XDG_DATA_HOME", c.xdg);
        ScopedEnv h("HOME", c.home);
        EXPECT_EQ(brontavale::storage::data_home().string(), c.expected);
    }
}

}  // namespace

}  // namespace data_dir_test
