/*
 * Runs open_voice_folder() against small scripts named xdg-open and checks what they receive and
 * how failures come back. The call makes the presets folder, starts the program and returns
 * without waiting for its exit. Trouble before or at the start is therefore in the returned error,
 * while a later non-zero exit lands in a slot that take_opener_failure() empties.
 */
#include "brontavale/storage/folder_opener.hpp"

#include "brontavale/storage/voice_bank.hpp"
#include "platform/files.hpp"
#include "scratch.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace folder_opener_test {

namespace {

using namespace std::chrono_literals;
using bv_engine::StorageError;
using bv_test::ScratchDir;
namespace fs = std::filesystem;

// The opener's late failure, waited for at most 10 s.
std::optional<std::string> wait_for_failure() {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
        // Taking the text empties the slot, so it has to be returned at once; a second look would
        // find nothing.
        if (auto text = brontavale::storage::take_opener_failure()) return text;
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

// The folder reaches the file manager as one file:// URI argument.
TEST(FolderOpener, OpensTheBankFolderAsOneUri) {
    ScratchDir scratch;
    const fs::path data = scratch / "Varnok Software" / "Brontavale #1";
    const fs::path record = scratch / "args";
    // The script writes to a .tmp name and then renames it, so the waiting loop below cannot see a
    // half-written record. It records the argument count before the first argument.
    const bv_test::ProgramOnPath opener(
        "xdg-open", "printf '%s|%s' \"$#\" \"$1\" > '" + record.string() + ".tmp'; mv '" + record.string() + ".tmp' '" +
                        record.string() + "'");
    ASSERT_TRUE(brontavale::storage::open_voice_folder(data).has_value());
    EXPECT_TRUE(fs::is_directory(data / "presets"));
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(record) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    // The leading 1 proves that the spaces did not split the path. A space becomes %20 and #
    // becomes %23, since a bare # would begin a URI fragment.
    EXPECT_EQ(bv_test::read_text(record), "1|file://" + scratch.path().string() + "/Varnok%20Software/Brontavale%20%231/presets");
}

// A file manager that gives up later is told once, through the slot.
TEST(FolderOpener, ANonZeroExitIsLeftInTheSlot) {
    ScratchDir data;
    const bv_test::ProgramOnPath opener("xdg-open", "exit 4");
    // The slot outlives a single call, so a failure left by earlier work would be mistaken for
    // this one.
    EXPECT_EQ(brontavale::storage::take_opener_failure(), std::nullopt);
    // Success here means only that the program started; its exit code of 4 is not known yet.
    ASSERT_TRUE(brontavale::storage::open_voice_folder(data.path()).has_value());
    EXPECT_EQ(wait_for_failure(),
              "Could not open " + brontavale::storage::bank_dir(data.path()).string() + ": xdg-open exited with 4");
    EXPECT_EQ(brontavale::storage::take_opener_failure(), std::nullopt);
}

TEST(FolderOpener, FailuresToStart) {
    ScratchDir data;
    const fs::path bank = brontavale::storage::bank_dir(data.path());
    {
        const bv_test::ProgramOnPath missing("xdg-open", std::nullopt);
        const auto opened = brontavale::storage::open_voice_folder(data.path());
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error(),
                  StorageError::io("open", bank.string(),
                                   "the desktop could not start `xdg-open`: No such file or directory (os error 2)"));
        // The folder is made before the program is started, so it exists even though the start
        // failed.
        EXPECT_TRUE(fs::is_directory(bank));
    }
    // A bank folder that cannot be made is reported before anything starts.
    fs::remove(bank);
    // The folder was still empty, so it could be removed, and a plain file now takes its name. The
    // operation changes from "open" to "create", which tells the two failures apart.
    bv_test::write_text(bank, "");
    const auto opened = brontavale::storage::open_voice_folder(data.path());
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), StorageError::io("create", bank.string(), platform::OsError{"mkdir", ENOTDIR}.text()));
}

}  // namespace

}  // namespace folder_opener_test
