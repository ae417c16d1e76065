// The application's menus: their rows by state, and choosing rows through the
// kit's menu bar with the pointer and the keyboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_frames.hpp"

namespace brontavale::menus_test {
namespace {

using namespace test;
using toolkit::Key;

// Label → (enabled, checked), in menu order, with "|" for each separator.
struct Shown {
    std::string label;
    bool enabled, checked;
    friend bool operator==(const Shown&, const Shown&) = default;
};
// Flattens a menu for comparison. A separator becomes a row of its own ahead of the entry that
// carries it, so positions here differ from indices into entries: in the full Voice menu "Open
// preset folder" is row 5 here but entries[4].
std::vector<Shown> shown(const AppMenu& menu) {
    std::vector<Shown> out;
    for (const AppMenuEntry& e : menu.entries) {
        if (e.separator_before) out.push_back({"|", true, false});
        out.push_back({e.row.label, e.row.enabled, e.row.checked});
    }
    return out;
}

TEST(Menus, RowsFollowTheApplicationState) {
    // Left at its defaults: no user voice name, so Delete is disabled, and nothing to undo or
    // redo. The 0 passed below checks Voices in the View menu, where the 1 further down checks
    // Modules.
    MenuBarInput factory;  // a factory voice, one history entry
    const std::vector<AppMenu> menus = app_menus(factory, 0, false);
    ASSERT_EQ(menus.size(), 4u);
    EXPECT_EQ(menus[0].title, "Voice");
    EXPECT_EQ(shown(menus[0]), (std::vector<Shown>{{"Save voice…", true, false},
                                                  {"Import preset…", true, false},
                                                  {"Export preset…", true, false},
                                                  {"Delete this voice", false, false},
                                                  {"|", true, false},
                                                  {"Open preset folder", true, false},
                                                  {"Install VST3 plug-in…", true, false},
                                                  {"|", true, false},
                                                  {"Quit", true, false}}));
    EXPECT_EQ(shown(menus[1]), (std::vector<Shown>{{"Undo", false, false},
                                                  {"Redo", false, false},
                                                  {"|", true, false},
                                                  {"Toggle A/B Compare", true, false},
                                                  {"Copy Active to Other Slot", true, false},
                                                  {"Reset Bass Rig", true, false},
                                                  {"|", true, false},
                                                  {"Bypass", true, false}}));
    EXPECT_EQ(shown(menus[2]),
              (std::vector<Shown>{{"Voices", true, true}, {"Modules", true, false}, {"Settings…", true, false}}));
    EXPECT_EQ(shown(menus[3]), (std::vector<Shown>{{"About Brontavale", true, false}}));

    MenuBarInput user;
    // Setting the name does two things: it enables the Delete row and supplies the voice that the
    // row's action asks about.
    user.user_voice_name = "Mine";
    user.can_undo = true;
    user.can_redo = true;
    user.bypass = true;
    user.settings_shown = true;
    const std::vector<AppMenu> busy = app_menus(user, 1, false);
    EXPECT_TRUE(busy[0].entries[3].row.enabled);
    EXPECT_EQ(busy[0].entries[3].action, UiAction::ask_delete_voice("Mine"));
    EXPECT_TRUE(busy[1].entries[0].row.enabled);
    EXPECT_TRUE(busy[1].entries[1].row.enabled);
    EXPECT_TRUE(busy[1].entries.back().row.checked);  // Bypass
    EXPECT_EQ(shown(busy[2]),
              (std::vector<Shown>{{"Voices", true, false}, {"Modules", true, true}, {"Settings…", true, true}}));
    // The Settings row is a toggle. With the window already shown it is checked, and choosing it
    // asks to close.
    EXPECT_EQ(busy[2].entries[2].action, UiAction::set_settings_open(false));

    // Hosted: the Voice menu ends at the folder row; Edit keeps the A/B rows and the reset.
    MenuBarInput hosted;
    hosted.reduced_menus = true;
    const std::vector<AppMenu> reduced = app_menus(hosted, 0, false);
    EXPECT_EQ(reduced[0].entries.back().row.label, "Open preset folder");
    // The separators move with the rows. Toggle loses the one it has in the full menu, as it now
    // comes first, and Reset gains one.
    EXPECT_EQ(shown(reduced[1]), (std::vector<Shown>{{"Toggle A/B Compare", true, false},
                                                    {"Copy Active to Other Slot", true, false},
                                                    {"|", true, false},
                                                    {"Reset Bass Rig", true, false}}));

    // The third argument switches the labels to Chinese. The rows keep their places, so the entry
    // indices mean the same as in English.
    const std::vector<AppMenu> zh = app_menus(factory, 0, true);
    EXPECT_EQ(zh[0].title, "音色");
    EXPECT_EQ(zh[3].entries[0].row.label, "关于 Brontavale");
    EXPECT_EQ(zh[0].entries[5].row.label, "安装 VST3 插件…");
}

// A window with the two moves the tests below share. Call open() first: press() just sends keys to
// whatever is there.
struct MenuWindow : Window {
    // Opens the menu of that title with a click.
    void open(std::string_view title) {
        frames(2);
        const auto at = painted(title);
        ASSERT_TRUE(at.has_value()) << title;
        f.click(at->center());
        frames(3);  // the rows align their widths in a redone pass
    }
    // Draws a frame after each press, so that every step is handled before the next key arrives.
    // The actions left behind are those of the last press.
    void press(Key key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            f.key(key);
            frame();
        }
    }
};

TEST(Menus, KeysSkipTheDisabledDeleteAndEnterChoosesTheRow) {
    struct Case {
        const char* name;
        bool user_voice;
        Key key;
        int times;
        std::vector<UiAction> queued;
    };
    // The first ArrowDown lands on Save, the second on Import, the third on Export. The fourth
    // reaches Delete when that row is enabled; for a factory voice it is skipped and the step
    // lands on "Open preset folder".
    const Case cases[] = {
        {"factory voice: the fourth step lands past Delete", false, Key::ArrowDown, 4,
         {UiAction::of(UiActionKind::OpenVoiceFolder)}},
        {"user voice: Delete", true, Key::ArrowDown, 4, {UiAction::ask_delete_voice("Mine")}},
        {"End is Quit", false, Key::End, 1, {UiAction::of(UiActionKind::RequestQuit)}},
    };
    for (const Case& c : cases) {
        MenuWindow w;
        // Filled before bank_listing is set from it, because the view points into this vector and
        // a later assignment could move its storage.
        w.listing = {{"Mine", true}};
        w.view.bank_listing = w.listing;
        w.view.voice_name = "Mine";
        // The origin alone separates the two kinds of case. The name and the listing are the same
        // in both, so Delete has to follow this field.
        w.view.voice_origin = c.user_voice ? VoiceOrigin::UserVoice : VoiceOrigin::FactoryVoice;
        w.open("Voice");
        w.press(c.key, c.times);
        w.f.key(Key::Enter);
        // Exactly one frame after Enter: another would replace the queued action before it is
        // compared.
        w.frame();
        EXPECT_EQ(w.actions.actions, c.queued) << c.name;
        w.frames(2);
        // The first row of the menu stands for the whole of it; once its text is no longer
        // painted, the menu is gone.
        EXPECT_FALSE(w.painted("Save voice…").has_value()) << c.name << ": the menu closes";
    }
}

TEST(Menus, ViewRowsSwitchTheSidePanelWithoutAnAction) {
    MenuWindow w;
    w.open("View");
    const auto modules = w.painted("Modules");
    ASSERT_TRUE(modules.has_value());
    w.f.click(modules->center());
    w.frame();
    // The tab belongs to the view state, which frame() takes over from the kept pass. The click
    // therefore shows up here directly, and the action list stays empty.
    EXPECT_EQ(w.state.side_panel_tab, 1);
    EXPECT_TRUE(w.actions.empty());
}

}  // namespace
}  // namespace brontavale::menus_test
