/*
 * Checks removing and copying folder trees through open folder descriptors. A test builds a real
 * tree in a ScratchDir, gets descriptors from the open helper, makes the call and then looks at
 * both the returned result and what is left on disk. The case that needs a permission error runs
 * in a child process that gives up its privileges and reports through its exit code.
 */
#include "platform/dir_tree.hpp"

#include "scratch.hpp"

#include <gtest/gtest.h>

#include "test_support/no_hang.hpp"

#include <sys/stat.h>

#include <chrono>

namespace dir_tree_test {

namespace {

using bv_test::ScratchDir;
namespace fs = std::filesystem;

// A failed open is recorded as a test failure and yields an empty DirFd, because gtest's ASSERT
// macros cannot be used in a function that returns a value.
platform::DirFd open(const fs::path& path) {
    auto dir = platform::open_dir(path);
    EXPECT_TRUE(dir.has_value()) << path;
    return dir ? std::move(*dir) : platform::DirFd();
}

TEST(RemoveTree, RemovesLinksAndNeverWhatTheyPointAt) {
    ScratchDir dir;
    fs::create_directories(dir / "outside");
    bv_test::write_text(dir / "outside" / "keep.txt", "kept");
    fs::create_directories(dir / "top" / "a" / "b");
    bv_test::write_text(dir / "top" / "a" / "b" / "file", "x");
    fs::create_directory_symlink(dir / "outside", dir / "top" / "folder-link");
    fs::create_symlink(dir / "outside" / "keep.txt", dir / "top" / "a" / "file-link");
    // Unlike the two links inside top, this one is itself the entry to be removed, so the starting
    // name must not be followed either.
    fs::create_directory_symlink(dir / "outside", dir / "top-link");

    const platform::DirFd root = open(dir.path());
    ASSERT_TRUE(platform::remove_tree_at(root, "top-link").has_value());
    ASSERT_TRUE(platform::remove_tree_at(root, "top").has_value());
    // A name that does not exist counts as removed, not as an error.
    ASSERT_TRUE(platform::remove_tree_at(root, "missing").has_value());
    EXPECT_EQ(bv_test::folder_names(dir.path()), std::vector<std::string>{"outside"});
    EXPECT_EQ(bv_test::read_text(dir / "outside" / "keep.txt"), "kept");
}

// A removal that stops part-way leaves the entry named last: a folder that
// could not be removed whole still carries its marker.
TEST(RemoveTree, TheEntryNamedLastOutlivesAFailedRemoval) {
    ScratchDir dir;
    // The child below gives up its privileges and must still be able to create entries here.
    fs::permissions(dir.path(), fs::perms::all);
    const int code = bv_test::run_in_child([&] {
        if (!bv_test::drop_to_unprivileged()) return 2;
        // Made by the unprivileged user, so only the read-only folder stops it.
        fs::create_directories(dir / "top" / "sealed");
        bv_test::write_text(dir / "top" / "sealed" / "file", "x");
        bv_test::write_text(dir / "top" / ".marker", "mine");
        // With sealed, the marker and these twenty files, top has 22 entries, so the marker is
        // unlikely to survive just because the listing happened to put it late.
        for (int i = 0; i < 20; ++i) bv_test::write_text(dir / "top" / ("f" + std::to_string(i)), "x");
        // Without write permission the folder can still be listed and entered, but the file in it
        // cannot be unlinked.
        fs::permissions(dir / "top" / "sealed", fs::perms::owner_read | fs::perms::owner_exec);
        const platform::DirFd root = open(dir.path());
        const auto removed = platform::remove_tree_at(root, "top", ".marker");
        if (removed || removed.error().step != "remove") return 3;
        return bv_test::read_text(dir / "top" / ".marker") == "mine" ? 0 : 4;
    });
    EXPECT_EQ(code, 0);
}

TEST(CopyTree, CopiesFoldersAndFilesWithTheirModes) {
    ScratchDir dir;
    fs::create_directories(dir / "from" / "Resources" / "deep");
    fs::create_directories(dir / "from" / "x86_64-linux");
    fs::create_directories(dir / "to");
    bv_test::write_text(dir / "from" / "Resources" / "build.json", "{}");
    bv_test::write_text(dir / "from" / "Resources" / "deep" / "empty", "");
    std::string big(300 * 1024, 'b');
    // One odd byte in 300 KiB of equal ones shows up data that was shifted or copied to the wrong
    // offset.
    big[12345] = 'c';
    bv_test::write_text(dir / "from" / "x86_64-linux" / "Brontavale.so", big);
    fs::permissions(dir / "from" / "x86_64-linux" / "Brontavale.so", fs::perms(0755));

    ASSERT_TRUE(platform::copy_tree(open(dir / "from"), open(dir / "to")).has_value());
    EXPECT_EQ(bv_test::read_text(dir / "to" / "Resources" / "build.json"), "{}");
    EXPECT_EQ(bv_test::read_text(dir / "to" / "Resources" / "deep" / "empty"), "");
    EXPECT_EQ(bv_test::read_text(dir / "to" / "x86_64-linux" / "Brontavale.so"), big);
    EXPECT_EQ(fs::status(dir / "to" / "x86_64-linux" / "Brontavale.so").permissions(), fs::perms(0755));
}

// Links, FIFOs and the like stop the copy at once; a FIFO without a writer
// never blocks it.
TEST(CopyTree, RefusesEveryOtherKindOfEntry) {
    const auto plant = std::to_array<std::function<void(const fs::path&)>>({
        [](const fs::path& at) { fs::create_symlink("/etc/hostname", at); },
        [](const fs::path& at) { fs::create_directory_symlink("/etc", at); },
        [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); },
    });
    for (std::size_t i = 0; i < plant.size(); ++i) {
        ScratchDir dir;
        fs::create_directories(dir / "from" / "Resources");
        fs::create_directories(dir / "to");
        // The entry sits one level down, so the refusal has to come back up through the nested
        // folder.
        plant[i](dir / "from" / "Resources" / "entry");
        const test_support::HangWatch watch;
        const auto copied = platform::copy_tree(open(dir / "from"), open(dir / "to"));
        EXPECT_TRUE(watch.returned()) << i;
        ASSERT_FALSE(copied.has_value()) << i;
        EXPECT_EQ(copied.error().kind, platform::CopyErrorKind::NotRegular) << i;
    }
}

}  // namespace

}  // namespace dir_tree_test
