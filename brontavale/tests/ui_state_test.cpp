// The toolkit's persisted state in ui-state.json.
#include "shell/ui_state.hpp"

#include <gtest/gtest.h>

#include "quorv_kit/state.hpp"
#include "scratch.hpp"
#include "test_support/ui_frames.hpp"

namespace brontavale::ui_state_test {

// A persisted record of its own type, as the language selection is.
struct Chosen {
    std::string code;
};

}  // namespace brontavale::ui_state_test

// Tells the toolkit's store how to keep a Chosen: save gives the text to write, load rebuilds the
// value from it. The specialization must stand outside brontavale's namespaces and ahead of the
// first use of a persisted Chosen, so the namespace is closed above and reopened below.
template <>
struct toolkit::Persist<brontavale::ui_state_test::Chosen> {
    using Chosen = brontavale::ui_state_test::Chosen;
    static constexpr std::string_view type_name = "brontavale_test::Chosen";
    static std::string save(const Chosen& c) { return c.code; }
    // Accepts any text, the empty one included, so this record never refuses what it is given.
    static std::optional<Chosen> load(std::string_view text) { return Chosen{std::string(text)}; }
};

namespace brontavale::ui_state_test {
namespace {

using toolkit::Id;

TEST(UiStateFile, EntriesRoundTripInAStableOrder) {
    // The larger id comes first, so a list decoded in id order has to come back reversed. The
    // second entry has the largest 64-bit type, and its text holds a newline, quotes and a
    // backslash that must survive JSON escaping.
    const std::vector<UiStateEntry> entries{
        {Id::from_u64(0xfedcba9876543210), 7, "zh-Hant"},
        {Id::from_u64(1), 0xffffffffffffffff, "line\none \"quoted\" \\ back"},
    };
    const std::string text = encode_ui_state(entries);
    EXPECT_EQ(text, encode_ui_state(std::vector<UiStateEntry>{entries[1], entries[0]}));
    const std::vector<UiStateEntry> back = decode_ui_state(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], entries[1]);
    EXPECT_EQ(back[1], entries[0]);
    // Ids are written as strings of sixteen hex digits, padded with zeros, so 1 becomes
    // 0000000000000001.
    EXPECT_NE(text.find("\"id\": \"0000000000000001\""), std::string::npos) << text;
}

TEST(UiStateFile, WhatIsNotOurDocumentReadsAsNothing) {
    const struct {
        const char* what;
        std::string text;
        // How many entries must survive decoding. In the last case five are dropped, for a non-hex
        // digit, a two-digit id, a numeric value, a missing value and a bare number, which leaves
        // 1.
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

TEST(UiStateFile, PersistedRecordsSurviveARestartAndTemporaryOnesDoNot) {
    bv_test::ScratchDir dir;
    const Id chosen = Id::from_text("quorv.language.selection");
    const Id hover = Id::from_text("hover");
    {
        toolkit::Context ctx;
        ctx.data_mut([&](toolkit::IdTypeMap& d) {
            d.insert_persisted(chosen, Chosen{"de"});
            d.insert_temp(hover, 0.5f);
        });
        // Carried from save to save: it holds the text last written, against which the next save
        // decides whether to write.
        std::string written;
        ASSERT_TRUE(save_ui_state(ctx, dir.path(), written).has_value());
        EXPECT_TRUE(std::filesystem::exists(dir / UI_STATE_FILE));
        // Unchanged: nothing is written again.
        std::filesystem::remove(dir / UI_STATE_FILE);
        ASSERT_TRUE(save_ui_state(ctx, dir.path(), written).has_value());
        EXPECT_FALSE(std::filesystem::exists(dir / UI_STATE_FILE));
        // Forgetting the last text forces a write, which puts back the file removed above for the
        // second context to load.
        written.clear();
        ASSERT_TRUE(save_ui_state(ctx, dir.path(), written).has_value());
    }
    toolkit::Context next;
    // Planted before loading, so that its absence at the end means it was dropped, not that it was
    // never there.
    next.data_mut([&](toolkit::IdTypeMap& d) { d.insert_temp(hover, 0.25f); });
    load_ui_state(next, dir.path());
    quorv_kit::clear_state_store(next);
    EXPECT_EQ(next.data_mut([&](toolkit::IdTypeMap& d) { return d.get_persisted<Chosen>(chosen); })->code, "de");
    EXPECT_FALSE(next.data([&](const toolkit::IdTypeMap& d) { return d.get_temp<float>(hover); }));
}

TEST(UiStateFile, AFailedWriteIsReportedAndRetried) {
    bv_test::ScratchDir dir;
    // The data folder's place is taken by a file: nothing can be written there.
    bv_test::write_text(dir / "data", "not a folder");
    toolkit::Context ctx;
    std::string written;
    const auto saved = save_ui_state(ctx, dir / "data", written);
    ASSERT_FALSE(saved.has_value());
    // The prefix ties the failure to making the folder rather than to writing the file in it.
    EXPECT_TRUE(saved.error().text().starts_with("could not create `")) << saved.error().text();
    EXPECT_TRUE(written.empty());  // the next save tries again
}

}  // namespace
}  // namespace brontavale
