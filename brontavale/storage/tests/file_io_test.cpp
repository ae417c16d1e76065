#include "bv_storage/file_io.hpp"

#include "scratch.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace file_io_test {

namespace {

TEST(StorageIoError, NamesTheOperationThePathAndTheSystemMessage) {
    const auto error = bv_storage::storage_io_error("save", "/data/settings.json", platform::OsError{"rename", EACCES});
    EXPECT_EQ(error.text(), "could not save `/data/settings.json`: Permission denied (os error 13)");
}

TEST(StorageWriter, CreatesTheFolderAndReportsFailuresAsCreateOrSave) {
    bv_test::ScratchDir dir;
    const auto target = dir / "a" / "b" / "Deep Sub.bvpreset.json";
    ASSERT_TRUE(bv_storage::write_file_atomically(target, "{}").has_value());
    EXPECT_EQ(bv_test::read_text(target), "{}");
    EXPECT_EQ(bv_test::folder_names(dir / "a" / "b"), std::vector<std::string>{"Deep Sub.bvpreset.json"});

    // An unrelated file named like the old fixed temporary is left alone.
    bv_test::write_text(dir / "voice.writing", "mine");
    ASSERT_TRUE(bv_storage::write_file_atomically(dir / "voice.json", "new").has_value());
    EXPECT_EQ(bv_test::read_text(dir / "voice.writing"), "mine");

    bv_test::write_text(dir / "file", "");
    const auto under_file = bv_storage::write_file_atomically(dir / "file" / "x.json", "{}");
    ASSERT_FALSE(under_file.has_value());
    EXPECT_EQ(under_file.error().first, "create");
    EXPECT_EQ(under_file.error().second, (dir / "file").string());

    std::filesystem::create_directories(dir / "taken.json" / "inside");
    const auto over_folder = bv_storage::write_file_atomically(dir / "taken.json", "{}");
    ASSERT_FALSE(over_folder.has_value());
    EXPECT_EQ(over_folder.error().first, "save");
    EXPECT_EQ(over_folder.error().second, (dir / "taken.json").string());
}

}  // namespace

}  // namespace file_io_test
