/*
 * Checks how the documents folder is found, first by parsing text with a given key and home, then
 * by a lookup that goes through the environment and the disk. The second test builds one scratch
 * home step by step, so each expectation rests on the folders and files made before it. HOME and
 * XDG_CONFIG_HOME are replaced so that the account running the tests has no influence.
 */
#include "platform/folders.hpp"

#include "scratch.hpp"

#include <gtest/gtest.h>

namespace folders_test {

namespace {

using bv_test::ScopedEnv;
using bv_test::ScratchDir;
namespace fs = std::filesystem;

TEST(UserDirs, ReadsTheKeysLineAsTheShellWould) {
    struct Case {
        std::string_view text;
        fs::path expected;
    };
    // An empty expected path means the text names no usable folder, as with a longer key that only
    // begins like the wanted one.
    const Case cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "/home/u/Docs"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR=\"/data/docs\"  \n", "/data/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"", "/home/u/My \"Docs\""},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"", "/home/u"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", "/home/u/b"},  // the last one holds
        {"# XDG_DOCUMENTS_DIR=\"$HOME/x\"", ""},
        {"XDG_DOCUMENTS_DIRS=\"$HOME/x\"", ""},
        {"XDG_DOCUMENTS_DIR=$HOME/unquoted", ""},
        {"XDG_DOCUMENTS_DIR=\"relative/x\"", ""},
        {"XDG_DOCUMENTS_DIR=\"$HOME/unclosed", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::user_dir_from_text(c.text, "XDG_DOCUMENTS_DIR", "/home/u"), c.expected) << c.text;
    }
}

TEST(UserDirs, DocumentsMustBeAnExistingFolder) {
    ScratchDir home;
    ScopedEnv home_env("HOME", home.path().c_str());
    ScopedEnv config_env("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(platform::documents_dir(), fs::path());

    fs::create_directories(home / "Documents");
    EXPECT_EQ(platform::documents_dir(), home / "Documents");

    fs::create_directories(home / ".config");
    bv_test::write_text(home / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n");
    EXPECT_EQ(platform::documents_dir(), home / "Documents") << "the named folder does not exist";
    fs::create_directories(home / "Papiers");
    EXPECT_EQ(platform::documents_dir(), home / "Papiers");

    // The config folder moves to an empty one, so the entry for Papiers no longer counts and
    // Documents is the answer again, though Papiers still exists.
    ScratchDir config;
    ScopedEnv moved_config("XDG_CONFIG_HOME", config.path().c_str());
    EXPECT_EQ(platform::documents_dir(), home / "Documents");
}

}  // namespace

}  // namespace folders_test
