#include "bv_storage/voice_bank.hpp"

#include "bv_engine/voice_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
    const auto listed = bv_storage::list_voice_files(folder);
    ASSERT_TRUE(listed.has_value());
    std::vector<std::string> names;
    for (const auto& entry : *listed) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"", "Alpha", "alpha", "beta", "Émile"}));
    EXPECT_EQ((*listed)[1].path, folder / "Alpha.bvpreset.json");
}

TEST_F(VoiceBankTest, MissingFolderIsAListFailure) {
    const auto listed = bv_storage::list_voice_files(folder / "absent");
    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(listed.error().kind, bv_engine::StorageErrorKind::Io);
    EXPECT_EQ(listed.error().first, "list");
}

TEST_F(VoiceBankTest, ReadsAVoiceWrittenByTheEngine) {
    auto rack = bv_engine::RackState::default_rack();
    rack.master_level_db = -4.0f;
    ASSERT_TRUE(bv_engine::write_voice_file(folder / "Mine.bvpreset.json",
                                            bv_engine::PresetDocument::from_rack("Mine", rack)));
    const auto document = bv_storage::read_voice_file(folder / "Mine.bvpreset.json");
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->to_rack()->master_level_db, -4.0f);
    touch("Broken.bvpreset.json", "{ nope");
    EXPECT_FALSE(bv_storage::read_voice_file(folder / "Broken.bvpreset.json").has_value());
}

}  // namespace
