/*
 * Checks the voice filter by itself and then the side panel that draws the voices it lets through.
 * The filter test calls the matching functions on a built index. The panel tests shape a
 * SidePanel's view or state, run frames, and read back the painted texts, widget rectangles, view
 * state and queued actions. A click aims at the rectangle a row, chip or button had in the
 * previous frame, so frames must run before the first click. The texts and actions belong to the
 * last frame alone, and no test hands its panel on to another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "side_frames.hpp"
#include "test_support/voices.hpp"

namespace brontavale::browser_test {
namespace {

using side_test::SidePanel;

// Keeps the order of the entries, so comparing the result with a list checks the sequence as well
// as the membership.
std::vector<std::string> names(const std::vector<const VoiceListEntry*>& entries) {
    std::vector<std::string> out;
    for (const VoiceListEntry* e : entries) out.push_back(e->name);
    return out;
}

// The headers expected below count these: a fifth name would turn "YOURS (4)" into "YOURS (5)".
const std::vector<std::string> USERS{"Deep Dub", "my sub", "Ünïcode Slap", "Zed"};

TEST(VoiceFilter, MatchesTrimmedLowerCaseSubstringsAndTheCategoryOnlyForFactoryVoices) {
    const std::vector<VoiceListEntry> index = build_voice_index(USERS);
    const std::vector<std::string> all_users = USERS;
    const struct {
        std::string_view filter;
        std::uint8_t category;
        std::vector<std::string> users;
        std::vector<std::string> factory;  // empty with `all_factory`
        bool all_factory = false;
    } cases[] = {
        {"", ALL_CATEGORIES, all_users, {}, true},
        {"   ", ALL_CATEGORIES, all_users, {}, true},  // only spaces: no filter
        {"  SUB\t", ALL_CATEGORIES, {"my sub"},
         {"Fuzz Sub", "Moog Sub-Octave", "Deep Sub-2", "Ambient Sub"}},
        {"dub", ALL_CATEGORIES, {"Deep Dub"}, {"Reggae Dub Low", "Dub Echo Space"}},
        {"ÜNÏ", ALL_CATEGORIES, {"Ünïcode Slap"}, {}},  // full Unicode lower case
        {"slap", 2, {"Ünïcode Slap"}, {"Slap Bright", "Fusion Slap"}},
        {"", 5, all_users, {"Ambient Sub", "Chorus Fretless", "Dub Echo Space"}},
        {"sub", 4, {"my sub"}, {"Fuzz Sub", "Moog Sub-Octave", "Deep Sub-2"}},
        {"nothing like it", ALL_CATEGORIES, {}, {}},
    };
    // A category narrows the factory list alone. "sub" finds four factory voices over all
    // categories; under category 4 "Ambient Sub" drops out, as it belongs to category 5, while the
    // user's "my sub" stays in both cases.
    for (const auto& c : cases) {
        const VoiceFilter filter = voice_filter_of(c.filter);
        EXPECT_EQ(names(user_voices_matching(index, filter)), c.users) << c.filter;
        const auto factory = names(factory_voices_matching(index, filter, c.category));
        // With nothing filtered out the size stands for the whole factory list, so the case
        // needn't spell out every name.
        if (c.all_factory) {
            EXPECT_EQ(factory.size(), bv_engine::FACTORY_VOICE_COUNT) << c.filter;
        } else {
            // The cast prints the category as a number; a std::uint8_t would be streamed as a
            // character.
            EXPECT_EQ(factory, c.factory) << c.filter << " in " << int(c.category);
        }
    }
    // An entry made by hand, without the index's lower-case name, still matches.
    EXPECT_TRUE(voice_matches(VoiceListEntry{"Big BOTTOM", true}, "bottom"));
    EXPECT_FALSE(voice_matches(VoiceListEntry{"Big BOTTOM", true}, "top"));
}

TEST(VoiceBrowser, GroupsTheirHeadersAndTheNoMatchLine) {
    // A blank filter over all categories keeps the user group even when it is empty, with "none
    // yet"; a filter or a category drops an empty group. The no-match line quotes the filter
    // trimmed, so "  qqq " reads “qqq”.
    const struct {
        std::vector<std::string> users;
        std::string filter;
        std::uint8_t category;
        std::vector<std::string> shown;
        std::vector<std::string> absent;
    } cases[] = {
        {{}, "   ", ALL_CATEGORIES, {"YOURS", "none yet", "FACTORY (32)"}, {"No voice matches “”"}},
        {{}, "sub", ALL_CATEGORIES, {"FACTORY (4)"}, {"YOURS", "none yet"}},
        {{}, "", 3, {"FACTORY (6)"}, {"YOURS", "none yet"}},
        {USERS, "", 3, {"YOURS (4)", "FACTORY (6)"}, {"none yet"}},
        {USERS, "zed", ALL_CATEGORIES, {"YOURS (1)", "Zed"}, {"FACTORY (0)", "Studio DI"}},
        {USERS, "zed", 1, {"YOURS (1)"}, {"FACTORY (0)"}},
        {USERS, "  qqq ", ALL_CATEGORIES, {"No voice matches “qqq”"}, {"YOURS", "none yet"}},
    };
    for (const auto& c : cases) {
        SidePanel p(c.users);
        p.state.voice_filter = c.filter;
        p.state.voice_category = c.category;
        p.frames(2);
        for (const std::string& t : c.shown) EXPECT_TRUE(p.painted(t)) << t << " for “" << c.filter << "”";
        // painted() compares whole texts: an absent "YOURS" rules out the bare header but not
        // "YOURS (1)".
        for (const std::string& t : c.absent) EXPECT_FALSE(p.painted(t)) << t << " for “" << c.filter << "”";
        // Catches a counted header drawn twice, which painted() can't tell from one.
        EXPECT_TRUE(p.painted_starting("YOURS (").size() <= 1);
    }
}

TEST(VoiceBrowser, ChipsSelectACategoryAndToggleBackToAll) {
    SidePanel p;
    p.frames(2);
    p.click(voice_chip_id(2));
    EXPECT_EQ(p.state.voice_category, 2);
    p.click(voice_chip_id(4));
    EXPECT_EQ(p.state.voice_category, 4);
    // click() moves the clock on by a second, so this is a second single click and not a double
    // click.
    p.click(voice_chip_id(4));  // the selected chip again
    EXPECT_EQ(p.state.voice_category, ALL_CATEGORIES);
    // The chip for all categories has nothing to toggle back to, so clicking it while selected
    // changes nothing.
    p.click(voice_chip_id(ALL_CATEGORIES));
    EXPECT_EQ(p.state.voice_category, ALL_CATEGORIES);
    // Leaves ALL_CATEGORIES first, so that the next click has a selection to clear.
    p.click(voice_chip_id(0));
    p.click(voice_chip_id(ALL_CATEGORIES));
    EXPECT_EQ(p.state.voice_category, ALL_CATEGORIES);
    // Each frame starts with an empty list, so this sees the frame of the last click.
    EXPECT_TRUE(p.actions.empty());  // view state only
}

TEST(VoiceBrowser, SelectsByBankAndNameAndLoadsOnlyAnotherRow) {
    // A user voice named like a factory voice: two rows, two identities.
    SidePanel p({"Studio DI", "Mine"});
    const VoiceListEntry factory{"Studio DI", false};
    const VoiceListEntry user{"Studio DI", true};
    const VoiceListEntry mine{"Mine", true};
    const auto selected = [&](const VoiceListEntry& e) { return voice_row_selected(e, p.view); };

    p.view.voice_name = "Studio DI";
    p.view.voice_origin = VoiceOrigin::UserVoice;
    EXPECT_TRUE(selected(user));
    EXPECT_FALSE(selected(factory));
    p.view.voice_origin = VoiceOrigin::FactoryVoice;
    EXPECT_FALSE(selected(user));
    EXPECT_TRUE(selected(factory));
    // An unsaved rack belongs to neither bank, so the matching name alone selects no row.
    p.view.voice_origin = VoiceOrigin::UnsavedRack;
    EXPECT_FALSE(selected(user));
    EXPECT_FALSE(selected(factory));

    p.view.voice_origin = VoiceOrigin::FactoryVoice;
    p.frames(2);
    // Rows sharing one id would report the same rectangle, and the clicks below couldn't tell the
    // banks apart.
    ASSERT_NE(p.at(voice_row_id(factory)), p.at(voice_row_id(user)));
    EXPECT_TRUE(p.click(voice_row_id(factory)).empty()) << "the selected row";
    // Nothing here applies the queued action to the view, so the factory row stays selected
    // through all these clicks. The size is asserted before the first action is read.
    ASSERT_EQ(p.click(voice_row_id(user)).size(), 1u);
    EXPECT_EQ(p.actions.actions[0], UiAction::load_voice("Studio DI", bv_engine::BankKind::User));
    ASSERT_EQ(p.click(voice_row_id(mine)).size(), 1u);
    EXPECT_EQ(p.actions.actions[0], UiAction::load_voice("Mine", bv_engine::BankKind::User));

    // The delete button takes a click straight away, its icon not yet shown.
    p.f.move({2000.0f, 2000.0f});
    // The pointer is now far right of the 232-point column, so this frame hovers no row.
    p.frame();
    ASSERT_EQ(p.click(voice_delete_id(mine)).size(), 1u);
    EXPECT_EQ(p.actions.actions[0], UiAction::ask_delete_voice("Mine"));
    // Factory rows have none.
    EXPECT_FALSE(p.at(voice_delete_id(factory)).is_positive());
}

TEST(VoiceBrowser, CutsALongNameAndSetsTheTextFieldFlagWhileTheFilterHasFocus) {
    // Twelve times six characters make 72, too wide for the default panel.
    const std::string long_name = test_support::repeated("Growl ", 12);
    SidePanel p({long_name});
    p.frames(2);
    const auto cut = p.painted_starting("Growl Growl");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_TRUE(cut[0].ends_with("…")) << cut[0];
    EXPECT_FALSE(p.state.text_field_focused);

    // The filter field spans the panel's width under the tab control.
    const toolkit::Rect row = p.at(voice_row_id(VoiceListEntry{long_name, true}));
    p.f.click({row.center().x, 50.0f});
    p.frames(2);
    // frame() clears the flag before drawing, so a true value means the panel set it again in the
    // last frame.
    EXPECT_TRUE(p.state.text_field_focused);
    p.f.text("growl");
    p.frame();
    EXPECT_EQ(p.state.voice_filter, "growl");
    EXPECT_TRUE(p.painted("YOURS (1)"));
    EXPECT_FALSE(p.painted_starting("FACTORY").size() > 0);
}

// Names of files made by hand: each row stays one line, its hidden
// characters marked, and a click still loads the voice by its real name.
TEST(VoiceBrowser, DrawsANameWithControlCharactersOnOneLine) {
    SidePanel panel({"Good\n0", "bell\x07\x7f", "Zed"});
    panel.frames(2);
    // Gives -1 for a text that wasn't painted, which can't equal the positive height of "Zed"; a
    // missing row therefore fails too.
    const auto height_of = [&](std::string_view text) {
        for (const auto& [t, r] : panel.texts) {
            if (t == text) return r.height();
        }
        return -1.0f;
    };
    const float one_line = height_of("Zed");
    ASSERT_GT(one_line, 0.0f);
    // The escape takes exactly four hex digits, so the final 0 is the name's own character after
    // the mark.
    EXPECT_EQ(height_of("Good\uFFFD0"), one_line);
    EXPECT_EQ(height_of("bell\uFFFD\uFFFD"), one_line);
    EXPECT_TRUE(panel.painted_starting("Good\n").empty());
    const VoiceListEntry good{"Good\n0", true};
    const ActionList& actions = panel.click(voice_row_id(good));
    ASSERT_EQ(actions.actions.size(), 1u);
    const auto* load = actions.actions[0].get_if<ui_action::LoadVoice>();
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->name, "Good\n0");
}

TEST(SidePanel, TheTabControlSwitchesToTheModulesRail) {
    SidePanel p;
    p.frames(2);
    EXPECT_TRUE(p.painted("FACTORY (32)"));
    ASSERT_TRUE(p.painted("Modules"));
    // A copy of the rectangle while the voices are up; the tile has to be looked up again after
    // the switch.
    const toolkit::Rect tile = p.at(module_tile_id(bv_engine::ModuleKind::Gate));
    EXPECT_FALSE(tile.is_positive());
    // The Modules segment is the right half of the control at the top.
    p.f.click({170.0f, 24.0f});
    p.frames(2);
    EXPECT_EQ(p.state.side_panel_tab, SIDE_TAB_MODULES);
    EXPECT_FALSE(p.painted("FACTORY (32)"));
    EXPECT_TRUE(p.at(module_tile_id(bv_engine::ModuleKind::Gate)).is_positive());
}

}  // namespace
}  // namespace brontavale::browser_test
