// The toolkit's persisted state in ui-state.json.
#include "brontavale/shell/ui_state.hpp"

#include <gtest/gtest.h>

#include "quorv_kit/state.hpp"
#include "scratch.hpp"
#include "test_support/catalog_checks.hpp"
#include "test_support/ui_frames.hpp"

#include <functional>

namespace brontavale::ui_state_test {

// A persisted record of its own type, as the language selection is.
struct Chosen {
    std::string code;
};

}  // namespace brontavale::ui_state_test

// The specialisation has to stand in a namespace that encloses toolkit's, so the file closes
// brontavale before it and opens it again after. It must also come ahead of the first use of
// Chosen in a toolkit map, or the primary template would be instantiated instead.
template <>
struct toolkit::Persist<brontavale::ui_state_test::Chosen> {
    using Chosen = brontavale::ui_state_test::Chosen;
    static constexpr std::string_view type_name = "brontavale_test::Chosen";
    static std::string save(const Chosen& c) { return c.code; }
    // Takes whatever text it is given and never answers nullopt. With save handing out the bare
    // code, "de" goes to the file as "de" and comes back as the same Chosen.
    static std::optional<Chosen> load(std::string_view text) { return Chosen{std::string(text)}; }
};

namespace brontavale::ui_state_test {
namespace {

using toolkit::Id;

// The two entries are given with the larger id first, encoded in both orders and decoded once.
// Equal texts show that the order of the input does not matter.
TEST(UiStateFile, EntriesRoundTripInAStableOrder) {
    // The values are picked to strain the format: a type of 0xffffffffffffffff would lose digits
    // if it passed through a double, and the newline, the quotes and the backslash all need JSON
    // escapes.
    const std::vector<UiStateEntry> entries{
        {Id::from_u64(0xfedcba9876543210), 7, "zh-Hant"},
        {Id::from_u64(1), 0xffffffffffffffff, "line\none \"quoted\" \\ back"},
    };
    const std::string text = encode_ui_state(entries);
    EXPECT_EQ(text, encode_ui_state(std::vector<UiStateEntry>{entries[1], entries[0]}));
    const std::vector<UiStateEntry> back = decode_ui_state(text);
    ASSERT_EQ(back.size(), 2u);
    // Id 1 sorts before 0xfedcba9876543210, so the entry given second comes back first.
    EXPECT_EQ(back[0], entries[1]);
    EXPECT_EQ(back[1], entries[0]);
    // Ids are written as strings of sixteen hex digits, padded with zeros: 1 becomes
    // 0000000000000001.
    EXPECT_NE(text.find("\"id\": \"0000000000000001\""), std::string::npos) << text;
}

TEST(UiStateFile, WhatIsNotOurDocumentReadsAsNothing) {
    // A case is a label for the failure message, a text and the number of entries it must yield.
    // In the last one five of six are dropped one by one: a digit that is not hex, an id of two
    // digits, a number for a value, no value at all, and a bare 7. The sixth survives them, so one
    // bad entry does not cost the others.
    const struct {
        const char* what;
        std::string text;
        std::size_t entries;
    } cases[] = {
        {"empty", "", 0},
        {"not JSON", "{\"schemaVersion\": 1,", 0},
        {"an array", "[]", 0},
        {"another version", R"({"schemaVersion": 2, "entries": []})", 0},
        {"entries not a list", R"({"schemaVersion": 1, "entries": {}})", 0},
        {"bad entries skipped",
         R"({"schemaVersion": 1, "entries": [
             {"id": "000000000000000g", "type": "0000000000000001", "value": "x"},
             {"id": "01", "type": "0000000000000001", "value": "x"},
             {"id": "0000000000000002", "type": "0000000000000001", "value": 5},
             {"id": "0000000000000002", "type": "0000000000000001"},
             7,
             {"id": "0000000000000003", "type": "0000000000000001", "value": "kept"}]})",
         1},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_ui_state(c.text).size(), c.entries) << c.what;
    // A text the file could not carry as UTF-8 is left out rather than mangled.
    EXPECT_TRUE(decode_ui_state(encode_ui_state(std::vector<UiStateEntry>{{Id::from_u64(1), 1, "\xff"}})).empty());
}

// One context saves and a second one loads from the same folder, standing in for two runs of the
// program.
TEST(UiStateFile, PersistedRecordsSurviveARestartAndTemporaryOnesDoNot) {
    bv_test::ScratchDir dir;
    const Id chosen = Id::from_text("quorv.language.selection");
    const Id hover = Id::from_text("hover");
    {
        // This context is gone before the next is made, so the language can reach the second one
        // through the file alone.
        toolkit::Context ctx;
        ctx.data_mut([&](toolkit::IdTypeMap& d) {
            d.insert_persisted(chosen, Chosen{"de"});
            d.insert_temp(hover, 0.5f);
        });
        // Carries what was last written from one save to the next; the caller keeps it, and it
        // starts empty so that the first save writes.
        std::string written;
        ASSERT_TRUE(save_ui_state(ctx, dir.path(), written).has_value());
        EXPECT_TRUE(std::filesystem::exists(dir / UI_STATE_FILE));
        // Unchanged: nothing is written again.
        std::filesystem::remove(dir / UI_STATE_FILE);
        // The file has just been deleted, yet this save succeeds without bringing it back: the
        // comparison is with `written`, not with the disk.
        ASSERT_TRUE(save_ui_state(ctx, dir.path(), written).has_value());
        EXPECT_FALSE(std::filesystem::exists(dir / UI_STATE_FILE));
        // Forgetting the last text forces a real write. Without it there would be no file for the
        // second context to load.
        written.clear();
        ASSERT_TRUE(save_ui_state(ctx, dir.path(), written).has_value());
    }
    toolkit::Context next;
    // A temporary value already present in the new context; the last check expects it to be gone
    // after the two calls below.
    next.data_mut([&](toolkit::IdTypeMap& d) { d.insert_temp(hover, 0.25f); });
    load_ui_state(next, dir.path());
    // The language is looked up after this call, so the loaded record has to outlast it as well.
    quorv_kit::clear_state_store(next);
    EXPECT_EQ(next.data_mut([&](toolkit::IdTypeMap& d) { return d.get_persisted<Chosen>(chosen); })->code, "de");
    EXPECT_FALSE(next.data([&](const toolkit::IdTypeMap& d) { return d.get_temp<float>(hover); }));
}

TEST(UiStateFile, AKilledWritesTemporaryIsRemovedAtTheNextStart) {
    bv_test::ScratchDir dir;
    // Three leftovers that differ in prefix and age, of which one alone, the old one with the
    // ui-state prefix, may be removed.
    for (const char* name : {"ui-state.writing-K1lled", "ui-state.writing-Fresh1", "settings.writing-K1lled"}) {
        bv_test::write_text(dir / name, "partial");
    }
    // Two of them are dated two minutes back. Fresh1 keeps its present time and must stay, since a
    // file that young could belong to a write still going on.
    for (const char* name : {"ui-state.writing-K1lled", "settings.writing-K1lled"}) {
        std::filesystem::last_write_time(dir / name, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
    }
    toolkit::Context ctx;
    load_ui_state(ctx, dir.path());
    // The settings writer's own is its to remove, under its lock.
    EXPECT_EQ(bv_test::folder_names(dir.path()),
              (std::vector<std::string>{"settings.writing-K1lled", "ui-state.writing-Fresh1"}));
}

// What does not read as our document is moved aside under one name, the
// older copy replaced, so the next save cannot write over it.
TEST(UiStateFile, ABadFileIsKeptAsideUnderOneName) {
    // One entry, which no code here asks for by its C++ type; the count of persisted entries is
    // what shows that it was loaded.
    const std::string GOOD = encode_ui_state(std::vector<UiStateEntry>{{Id::from_u64(3), 1, "de"}});
    const struct {
        const char* what;
        // A std::function rather than a plain function pointer, because the lambda that writes
        // GOOD captures it.
        std::function<void(const std::filesystem::path& dir)> make;
        UiStateStart start;
        std::size_t entries;
    } cases[] = {
        {"no file", [](const std::filesystem::path&) {}, UiStateStart::Fresh, 0},
        {"our document", [&](const std::filesystem::path& dir) { bv_test::write_text(dir / UI_STATE_FILE, GOOD); },
         UiStateStart::Loaded, 1},
        {"no entries at all", [](const std::filesystem::path& dir) {
             // An empty list is still a valid document. It decodes to nothing just as a broken one
             // does, so the start value has to tell the two apart.
             bv_test::write_text(dir / UI_STATE_FILE, R"({"schemaVersion": 1, "entries": []})");
         }, UiStateStart::Loaded, 0},
        {"a stray comma", [](const std::filesystem::path& dir) {
             // The comma after the last entry makes the whole text invalid JSON. The entry before
             // it looks complete but is not salvaged: zero entries are loaded.
             bv_test::write_text(dir / UI_STATE_FILE, R"({"schemaVersion": 1, "entries": [{"id": "b317323741ef845e", "type": "ae7602dccaffc222", "value": "de"},]})");
         }, UiStateStart::KeptAside, 0},
        {"a wrong type", [](const std::filesystem::path& dir) {
             // The version is the string "1", not the number 1.
             bv_test::write_text(dir / UI_STATE_FILE, R"({"schemaVersion": "1", "entries": []})");
         }, UiStateStart::KeptAside, 0},
        {"an older rejected copy", [](const std::filesystem::path& dir) {
             // Both names are taken at the start. Afterwards the rejected copy must read "[]", the
             // newer text, and not "older".
             bv_test::write_text(dir / REJECTED_UI_STATE_FILE, "older");
             bv_test::write_text(dir / UI_STATE_FILE, "[]");
         }, UiStateStart::KeptAside, 0},
        {"a link to a folder", [&](const std::filesystem::path& dir) {
             // The folder behind the link has something in it, so that a load which followed the
             // link and cleared its target would be noticed.
             std::filesystem::create_directories(dir / "elsewhere" / "inside");
             std::filesystem::create_symlink(dir / "elsewhere", dir / UI_STATE_FILE);
         }, UiStateStart::KeptAside, 0},
        {"a folder", [](const std::filesystem::path& dir) { std::filesystem::create_directory(dir / UI_STATE_FILE); },
         UiStateStart::KeptAside, 0},
        // The rejected name is taken by a folder with something in it: the
        // file stays, and the run must not write over it.
        {"nowhere to keep it", [](const std::filesystem::path& dir) {
             // A rename does not replace a folder that has contents; `inside` is what makes this
             // name unusable, where the plain file "older" above could be replaced.
             std::filesystem::create_directories(dir / REJECTED_UI_STATE_FILE / "inside");
             std::filesystem::create_directory(dir / UI_STATE_FILE);
         }, UiStateStart::LeftInPlace, 0},
    };
    for (const auto& c : cases) {
        bv_test::ScratchDir dir;
        c.make(dir.path());
        // Both facts are taken before the load, which may move the file away. is_symlink looks at
        // the link itself, while is_regular_file follows it, so a link to a folder leaves `before`
        // empty.
        const bool link = std::filesystem::is_symlink(dir / UI_STATE_FILE);
        const std::string before = std::filesystem::is_regular_file(dir / UI_STATE_FILE) ? bv_test::read_text(dir / UI_STATE_FILE) : "";
        toolkit::Context ctx;
        EXPECT_EQ(load_ui_state(ctx, dir.path()), c.start) << c.what;
        EXPECT_EQ(ctx.data([](const toolkit::IdTypeMap& d) { return d.persisted_entries(); }).size(), c.entries) << c.what;
        // What follows concerns the rejected copy, which the other outcomes do not make.
        if (c.start != UiStateStart::KeptAside) continue;
        // symlink_status does not follow links: a link left behind with its target missing would
        // pass for "gone" under a plain exists().
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / UI_STATE_FILE))) << c.what;
        // The link itself is moved, not what it points to, so the rejected name is a link exactly
        // when the original was.
        EXPECT_EQ(std::filesystem::is_symlink(dir / REJECTED_UI_STATE_FILE), link) << c.what;
        if (link) {
            EXPECT_TRUE(std::filesystem::is_directory(dir / "elsewhere" / "inside")) << "a link's target is never touched";
        } else if (!before.empty()) {
            EXPECT_EQ(bv_test::read_text(dir / REJECTED_UI_STATE_FILE), before) << c.what;
        }
    }
}

// English serves as the reference: its keys are looked up in each language's catalog and the texts
// compared with it.
TEST(UiStateFile, TheNoticesReadInEveryLanguageWithTheFileNamed) {
    const quorv_kit::Catalog english = ui_state_notice_catalog(quorv_kit::Language::English);
    for (std::size_t i = 0; i < quorv_kit::LANGUAGE_COUNT; ++i) {
        const auto language = static_cast<quorv_kit::Language>(i);
        const quorv_kit::Catalog catalog = ui_state_notice_catalog(language);
        for (const quorv_kit::CatalogEntry& entry : english.english) {
            const std::string_view text = quorv_kit::catalog_lookup(catalog, entry.key);
            // A text equal to its key counts as a missing one.
            EXPECT_NE(text, entry.key) << int(i);
            if (language != quorv_kit::Language::English) {
                // A text identical to the English one counts as untranslated.
                EXPECT_NE(text, entry.value) << int(i) << " " << entry.key;
            }
            // A translation that lost or added a placeholder would be filled in wrongly, so the
            // placeholders must match the English ones.
            EXPECT_EQ(test_support::placeholders(text), test_support::placeholders(entry.value)) << int(i);
        }
        const auto kept = ui_state_notice(UiStateStart::KeptAside, language);
        // An assertion, since the next line dereferences the notice.
        ASSERT_TRUE(kept.has_value());
        EXPECT_NE(kept->find(REJECTED_UI_STATE_FILE), std::string::npos) << *kept;
        EXPECT_TRUE(ui_state_notice(UiStateStart::LeftInPlace, language).has_value());
        EXPECT_FALSE(ui_state_notice(UiStateStart::Loaded, language).has_value());
        EXPECT_FALSE(ui_state_notice(UiStateStart::Fresh, language).has_value());
    }
}

// The failure comes from a plain file standing where a folder is needed. Unlike missing
// permissions, that stops a privileged user too.
TEST(UiStateFile, AFailedWriteIsReportedAndRetried) {
    bv_test::ScratchDir dir;
    // The data folder's place is taken by a file: nothing can be written there.
    bv_test::write_text(dir / "data", "not a folder");
    toolkit::Context ctx;
    std::string written;
    const auto saved = save_ui_state(ctx, dir / "data", written);
    // Stops here on success, as error() below may be read only when there is no value.
    ASSERT_FALSE(saved.has_value());
    EXPECT_TRUE(saved.error().text().starts_with("could not create `")) << saved.error().text();
    // Had the failed save filled this in, a later one with the same entries would find them
    // unchanged and skip the write.
    EXPECT_TRUE(written.empty());  // the next save tries again
}

}  // namespace
}  // namespace brontavale
