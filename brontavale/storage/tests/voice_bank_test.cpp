#include "brontavale/storage/voice_bank.hpp"

#include "bv_engine/voice_files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>

namespace voice_bank_test {

namespace {

namespace fs = std::filesystem;

struct VoiceBankTest : ::testing::Test {
    fs::path folder;
    void SetUp() override {
        // ctest runs each test in a process of its own, possibly at once.
        folder = fs::temp_directory_path() /
                 ("bv_storage_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    void touch(const std::string& name, const std::string& text = "{}") { std::ofstream(folder / name) << text; }
};

TEST_F(VoiceBankTest, ListsVoiceFilesInCaseFoldedOrder) {
    for (const char* name : {"beta.bvpreset.json", "Alpha.bvpreset.json", "alpha.bvpreset.json", "Émile.bvpreset.json",
                             "zed.bvpreset.JSON", "notes.txt", "Deep.bvpreset.writing", ".bvpreset.json"}) {
        touch(name);
    }
    touch(std::string("bad\xff.bvpreset.json"));
    const auto listed = brontavale::storage::list_voice_files(folder);
    ASSERT_TRUE(listed.has_value());
    std::vector<std::string> names;
    for (const auto& entry : *listed) names.push_back(entry.name);
    // "alpha" is the same voice as "Alpha" to a save: listed once.
    EXPECT_EQ(names, (std::vector<std::string>{"", "Alpha", "beta", "Émile"}));
    EXPECT_EQ((*listed)[1].path, folder / "Alpha.bvpreset.json");
}

// Of two spellings that differ only by case the list shows the one a save
// of either writes into: the first by bytes ("G" before "g").
TEST_F(VoiceBankTest, NamesEqualOnceLowercasedAreOneVoiceListedAsTheFileSavesWriteInto) {
    const fs::path bank = brontavale::storage::bank_dir(folder);
    fs::create_directories(bank);
    for (const char* name : {"good-0", "Good-0", "GOOD-0", "Straße", "STRASSE"}) {
        std::ofstream(bank / (std::string(name) + ".bvpreset.json")) << "kept";
    }
    const auto listed = brontavale::storage::list_bank(folder);
    ASSERT_TRUE(listed.has_value());
    std::vector<std::string> names;
    for (const auto& entry : *listed) names.push_back(entry.name);
    // Lowercasing is not case folding: "ß" and "ss" stay two voices, as they do for a save.
    EXPECT_EQ(names, (std::vector<std::string>{"GOOD-0", "STRASSE", "Straße"}));
    for (const char* typed : {"good-0", "Good-0"}) {
        const auto saved = brontavale::storage::bank_save(folder, typed, bv_engine::RackState::default_rack());
        ASSERT_TRUE(saved.has_value()) << typed;
        EXPECT_EQ(*saved, "GOOD-0") << typed;
    }
    for (const char* other : {"good-0", "Good-0"}) {
        std::ifstream in(bank / (std::string(other) + ".bvpreset.json"));
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "kept") << other;
    }
}

TEST_F(VoiceBankTest, ListsRegularFilesOnly) {
    touch("plain.bvpreset.json");
    ASSERT_EQ(::mkfifo((folder / "fifo.bvpreset.json").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", folder / "zero.bvpreset.json");
    fs::create_symlink(folder / "gone", folder / "dangling.bvpreset.json");
    fs::create_directory(folder / "folder.bvpreset.json");
    touch("outside.json");
    fs::create_symlink(folder / "outside.json", folder / "linked.bvpreset.json");
    // Larger than any voice: reading it would be refused.
    touch("huge.bvpreset.json");
    fs::resize_file(folder / "huge.bvpreset.json", 64u << 20);
    touch("limit.bvpreset.json");
    fs::resize_file(folder / "limit.bvpreset.json", 1u << 20);
    const auto listed = brontavale::storage::list_voice_files(folder);
    ASSERT_TRUE(listed.has_value());
    std::vector<std::string> names;
    for (const auto& entry : *listed) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"limit", "linked", "plain"}));
}

TEST_F(VoiceBankTest, MissingFolderIsAListFailure) {
    const auto listed = brontavale::storage::list_voice_files(folder / "absent");
    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(listed.error().kind, bv_engine::StorageErrorKind::Io);
    EXPECT_EQ(listed.error().first, "list");
}

TEST_F(VoiceBankTest, ReadsAVoiceWrittenByTheEngine) {
    auto rack = bv_engine::RackState::default_rack();
    rack.master_level_db = -4.0f;
    ASSERT_TRUE(bv_engine::write_voice_file(folder / "Mine.bvpreset.json",
                                            bv_engine::PresetDocument::from_rack("Mine", rack)));
    const auto document = brontavale::storage::read_voice_file(folder / "Mine.bvpreset.json");
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->to_rack()->master_level_db, -4.0f);
    touch("Broken.bvpreset.json", "{ nope");
    EXPECT_FALSE(brontavale::storage::read_voice_file(folder / "Broken.bvpreset.json").has_value());
}

std::vector<std::string> names_of(const std::vector<brontavale::storage::BankEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    return names;
}

timespec mtime_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mtim;
}

void set_mtime(const fs::path& path, timespec when) {
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(VoiceBankTest, TheUserListingFollowsTheFolder) {
    ::setenv("BRONTAVALE_DATA_HOME", folder.c_str(), 1);
    const fs::path presets = brontavale::storage::voice_folder();
    EXPECT_TRUE(brontavale::storage::list_user_voices()->empty());  // no folder yet
    fs::create_directories(presets);
    std::ofstream(presets / "b.bvpreset.json") << "{}";
    EXPECT_EQ(names_of(*brontavale::storage::list_user_voices()), (std::vector<std::string>{"b"}));

    // A second change in the same tick of the file system's clock leaves the
    // folder's time as it was; a listing that recent is not trusted.
    const timespec same_tick = mtime_of(presets);
    std::ofstream(presets / "a.bvpreset.json") << "{}";
    set_mtime(presets, same_tick);
    EXPECT_EQ(names_of(*brontavale::storage::list_user_voices()), (std::vector<std::string>{"a", "b"}));

    // A folder untouched for a while is listed once and kept.
    set_mtime(presets, timespec{same_tick.tv_sec - 3600, 0});
    const auto kept = brontavale::storage::list_user_voices();
    EXPECT_EQ(brontavale::storage::list_user_voices(), kept);
    fs::remove(presets / "b.bvpreset.json");
    EXPECT_EQ(names_of(*brontavale::storage::list_user_voices()), (std::vector<std::string>{"a"}));
    EXPECT_EQ(names_of(*kept), (std::vector<std::string>{"a", "b"}));  // a list handed out never changes

    // A folder that is gone is an empty bank.
    fs::remove_all(presets);
    EXPECT_TRUE(brontavale::storage::list_user_voices()->empty());
    ::unsetenv("BRONTAVALE_DATA_HOME");
}

}  // namespace

}  // namespace voice_bank_test
