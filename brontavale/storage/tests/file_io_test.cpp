/*
 * Exercises the atomic file writer and the clearing of temporaries that interrupted writes leave
 * behind. The first tests check the error text and write real files, then compare the folder's
 * contents and the failure pair of operation and path. The later ones plant files with chosen
 * names and ages, run a save or a start-up step, and look at which names survive. The bank's lock
 * file decides whether the start-up step may delete, so the last test runs the same call with the
 * lock held and then released.
 */
#include "brontavale/storage/file_io.hpp"
#include "brontavale/storage/settings.hpp"
#include "brontavale/storage/voice_bank.hpp"

#include "scratch.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace file_io_test {

namespace {

TEST(StorageIoError, NamesTheOperationThePathAndTheSystemMessage) {
    // The failing call, "rename", does not appear in the text: the operation and path come from
    // the first two arguments, and the system's message and number from errno, here EACCES, which
    // is 13.
    const auto error = brontavale::storage::storage_io_error("save", "/data/settings.json", platform::OsError{"rename", EACCES});
    EXPECT_EQ(error.text(), "could not save `/data/settings.json`: Permission denied (os error 13)");
}

TEST(StorageWriter, CreatesTheFolderAndReportsFailuresAsCreateOrSave) {
    bv_test::ScratchDir dir;
    const auto target = dir / "a" / "b" / "Deep Sub.bvpreset.json";
    // Neither a nor b exists yet, so the writer has to make both levels itself.
    ASSERT_TRUE(brontavale::storage::write_file_atomically(target, "{}").has_value());
    EXPECT_EQ(bv_test::read_text(target), "{}");
    // The exact listing also shows that the writer's temporary is gone after a successful write.
    EXPECT_EQ(bv_test::folder_names(dir / "a" / "b"), std::vector<std::string>{"Deep Sub.bvpreset.json"});

    // An unrelated file named like the old fixed temporary is left alone.
    bv_test::write_text(dir / "voice.writing", "mine");
    ASSERT_TRUE(brontavale::storage::write_file_atomically(dir / "voice.json", "new").has_value());
    EXPECT_EQ(bv_test::read_text(dir / "voice.writing"), "mine");

    // A plain file stands where the parent folder should be. The failure is then "create" and
    // names that parent, not the x.json that was asked for.
    bv_test::write_text(dir / "file", "");
    const auto under_file = brontavale::storage::write_file_atomically(dir / "file" / "x.json", "{}");
    ASSERT_FALSE(under_file.has_value());
    EXPECT_EQ(under_file.error().first, "create");
    EXPECT_EQ(under_file.error().second, (dir / "file").string());

    // A folder already has the target's name, and a file cannot be renamed over a folder. The
    // parent exists, so the failure is "save" and names the target itself.
    std::filesystem::create_directories(dir / "taken.json" / "inside");
    const auto over_folder = brontavale::storage::write_file_atomically(dir / "taken.json", "{}");
    ASSERT_FALSE(over_folder.has_value());
    EXPECT_EQ(over_folder.error().first, "save");
    EXPECT_EQ(over_folder.error().second, (dir / "taken.json").string());
}

// A killed write leaves its temporary; the next write of that file, under
// its lock, removes it when nothing has touched it for a minute, and leaves
// a fresh one (a write still running) and every other name alone.
TEST(StaleTemporaries, TheSettingsAndBankWritersRemoveOnlyTheirOwnOldOnes) {
    struct Case {
        const char* name;
        std::filesystem::path folder;  // relative to the data folder
        // Runs the step under test on the data folder and tells whether it succeeded; the file
        // checks mean nothing if it did not.
        std::function<bool(const std::filesystem::path&)> save;
        const char* stale;
        const char* fresh;
        const char* other;
    };
    const Case cases[] = {
        {"settings", "", [](const std::filesystem::path& data) {
             return brontavale::storage::save_settings(data, bv_engine::StoredSettings{}).has_value();
         }, "settings.writing-K1lled", "settings.writing-Fresh1", "ui-state.writing-K1lled"},
        {"bank", "presets", [](const std::filesystem::path& data) {
             // Saves Bass while the old temporary belongs to Deep Sub: one bank save clears
             // leftovers of other voices in the folder too.
             return brontavale::storage::bank_save(data, "Bass", bv_engine::RackState::default_rack()).has_value();
         }, "Deep Sub.bvpreset.writing-K1lled", "Bass.bvpreset.writing-Fresh1", "Deep Sub.bvpreset.json.bak"},
        // The same at start, for a run that may save neither.
        {"settings at start", "", [](const std::filesystem::path& data) {
             return brontavale::storage::open_settings(data).warning == std::nullopt;
         }, "settings.writing-K1lled", "settings.writing-Fresh1", "ui-state.writing-K1lled"},
        {"bank at start", "presets", [](const std::filesystem::path& data) {
             // There is no result to check here, so the case reports success and leaves the
             // verdict to the file checks.
             brontavale::storage::remove_stale_bank_temporaries(data);
             return true;
         }, "Deep Sub.bvpreset.writing-K1lled", "Bass.bvpreset.writing-Fresh1", "Deep Sub.bvpreset.json.bak"},
    };
    for (const Case& c : cases) {
        bv_test::ScratchDir data;
        const std::filesystem::path folder = data.path() / c.folder;
        std::filesystem::create_directories(folder);
        for (const char* name : {c.stale, c.fresh, c.other}) bv_test::write_text(folder / name, "partial");
        // Two minutes is past the one-minute limit. The unrelated file is aged as well, so that it
        // survives because of its name and not because it is new.
        for (const char* name : {c.stale, c.other}) {
            std::filesystem::last_write_time(folder / name, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
        }
        ASSERT_TRUE(c.save(data.path())) << c.name;
        EXPECT_FALSE(std::filesystem::exists(folder / c.stale)) << c.name;
        EXPECT_TRUE(std::filesystem::exists(folder / c.fresh)) << c.name;
        EXPECT_TRUE(std::filesystem::exists(folder / c.other)) << c.name;
    }
}

// A writer holding the lock now is writing: the start leaves even an old
// temporary to it; and without one, the start makes no lock file.
TEST(StaleTemporaries, TheStartLeavesAWritersFolderAloneWhileItHoldsTheLock) {
    bv_test::ScratchDir data;
    const std::filesystem::path folder = data.path() / "presets";
    std::filesystem::create_directories(folder);
    // The presets folder is still empty, so there is nothing to remove and no reason to take the
    // lock.
    brontavale::storage::remove_stale_bank_temporaries(data.path());
    EXPECT_FALSE(std::filesystem::exists(data.path() / brontavale::storage::BANK_LOCK_FILE));

    const std::filesystem::path stale = folder / "Deep Sub.bvpreset.writing-K1lled";
    bv_test::write_text(stale, "partial");
    std::filesystem::last_write_time(stale, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
    {
        // A wait of zero is enough because nobody else has the lock. It is held until the end of
        // this block, and it must also keep out the call below, which runs in the same process.
        const auto held = platform::lock_file(data.path() / brontavale::storage::BANK_LOCK_FILE, std::chrono::milliseconds(0));
        ASSERT_TRUE(held.has_value());
        brontavale::storage::remove_stale_bank_temporaries(data.path());
        EXPECT_TRUE(std::filesystem::exists(stale));
    }
    // The same call on the same file, now with the lock free: the earlier survival was due to the
    // lock alone.
    brontavale::storage::remove_stale_bank_temporaries(data.path());
    EXPECT_FALSE(std::filesystem::exists(stale));
}

}  // namespace

}  // namespace file_io_test
