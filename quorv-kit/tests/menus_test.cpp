/*
 * Drives a small menu bar through simulated keys, clicks and pointer moves, and checks which popup
 * is open, which id has focus, how wide the rows are and which colours are painted. The tests
 * built on Bar queue input on Frames, draw a frame, then read popup, focus and navigation state
 * from the context and the responses that the frame recorded. Ids and rects come from those
 * responses, so a title or row has to be drawn once before it can be focused or clicked. The
 * focus-step test checks the stepping rule on plain lists, without drawing.
 */
#include "quorv_kit/menus.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "quorv_kit/line_layout.hpp"
#include "support/kit_frames.hpp"

namespace menus_test {

using namespace quorv_kit;
using toolkit::Key;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::Sense;
using toolkit::test::Frames;

namespace {

struct Row {
    // The label is also the key in Bar::rows, so two rows drawn in the same frame need different
    // labels.
    std::string label;
    bool enabled = true;
};

// A bar with three titles A, B and C; A's menu holds a submenu "More". Every
// frame records the titles' and rows' responses of the last pass.
struct Bar {
    Frames f;
    Theme theme = kit_test::still(light_theme());
    std::map<std::string, std::vector<Row>> menus{
        {"A", {{"Open"}, {"Save", false}, {"Export"}}},
        {"B", {{"Undo"}, {"Redo"}}},
        {"C", {{"About"}, {"Licences"}}},
        {"More", {{"First"}, {"Second"}}},
    };
    bool b_enabled = true;
    bool outside_widget = false;
    // Not cleared between passes, unlike rows and shown. A closed submenu thus keeps its last
    // response here, and id("More") still resolves once its row is gone.
    std::map<std::string, toolkit::Response> titles;
    std::map<std::string, toolkit::Response> rows;
    std::map<std::string, bool> shown;
    toolkit::Response outside;
    bool outside_saw_down = false;
    // Adds up over the life of the Bar and is never reset. The submenu's own passes are not
    // counted.
    int sizing_passes_with_rows = 0;

    void rows_of(Ui& ui, const std::string& menu) {
        for (const Row& r : menus[menu]) {
            MenuRow row = menu_label_text(r.label);
            row.enabled = r.enabled;
            rows[r.label] = menu_row(ui, row);
        }
    }
    void title(Ui& bar, const std::string& name) {
        // Each level passes the MenuContext it was handed to its own menu_keyboard_scope: mc for
        // the title's menu, smc for the submenu. The "More" button is drawn inside A's scope after
        // A's rows, which makes it the last stop for the arrow keys there.
        const MenuButtonOutput out = menu_button(bar, name, [&](Ui& m, const MenuContext& mc) {
            menu_keyboard_scope(m, mc, [&](Ui& r) {
                if (r.is_sizing_pass()) ++sizing_passes_with_rows;
                rows_of(r, name);
                if (name == "A") {
                    const MenuButtonOutput sub = menu_button(r, "More", [&](Ui& sm, const MenuContext& smc) {
                        menu_keyboard_scope(sm, smc, [&](Ui& sr) { rows_of(sr, "More"); });
                    });
                    titles["More"] = sub.response;
                    shown["More"] = sub.shown;
                }
            });
        });
        titles[name] = out.response;
        shown[name] = out.shown;
    }
    void frame() {
        kit_test::draw_frame(f, theme, [&](Ui& ui) {
            // Cleared inside the callback, not before draw_frame, because one frame can run it
            // several times. Rows from a discarded pass would otherwise remain in the map and pass
            // for drawn ones.
            rows.clear();
            shown.clear();
            menu_bar(ui, toolkit::MenuConfig{menu_popup_style(theme)}, [&](Ui& bar) {
                title(bar, "A");
                bar.add_enabled_ui(b_enabled, [&](Ui& scope) { title(scope, "B"); });
                title(bar, "C");
            });
            if (outside_widget) {
                ui.add_space(300.0f);
                outside = ui.allocate_exact_size({60, 20}, Sense::click_only()).second;
                // Read after the bar has run, so a key that the menu consumed is already gone from
                // the input.
                outside_saw_down = ui.ctx().input([](const toolkit::InputState& in) { return in.key_pressed(Key::ArrowDown); });
            }
        });
    }
    Id id(const std::string& name) const {
        // Titles win over rows, so "More" is found as a title though it sits among A's rows. For a
        // name in neither map, at() throws.
        if (const auto t = titles.find(name); t != titles.end()) return t->second.id;
        return rows.at(name).id;
    }
    // Has to match the id under which menu_button opens its popup, or open() would ask about a
    // different one.
    Id popup(const std::string& title) const { return id(title).with("popup"); }
    Id focused() const { return toolkit::focused_id(f.ctx); }
    bool open(const std::string& title) const { return toolkit::is_popup_open(f.ctx, popup(title)); }
    void focus(const std::string& name) {
        toolkit::request_focus(f.ctx, id(name));
        frame();
    }
    void key(Key k) {
        f.key(k);
        frame();
    }
    void click(const std::string& name) {
        f.click(titles.count(name) ? titles[name].rect.center() : rows[name].rect.center());
        frame();
    }
    void move_onto(const std::string& name) {
        f.move(titles.at(name).rect.center());
        frame();
    }
    bool discarded_with(std::string_view reason) const {
        const auto& r = f.last.discard_reasons;
        return std::count(r.begin(), r.end(), reason) == 1;
    }
};

}  // namespace

TEST(MenuFocusStep, WrapsSkipsDisabledAndStartsFromTheEnds) {
    const Id a = Id::from_text("a"), b = Id::from_text("b"), c = Id::from_text("c"), d = Id::from_text("d");
    const Id unknown = Id::from_text("unknown");
    const std::vector<MenuRowEntry> rows{{a, true}, {b, false}, {c, true}, {d, true}};
    const std::vector<MenuRowEntry> none{{a, false}, {b, false}};
    struct Case {
        const std::vector<MenuRowEntry>* rows;
        std::optional<Id> current;
        MenuFocusMove move;
        bool backwards;
        std::optional<Id> want;
    };
    const Case cases[] = {
        {&rows, d, MenuFocusMove::Step, false, a},           // wraps forwards
        {&rows, a, MenuFocusMove::Step, true, d},            // wraps backwards
        {&rows, a, MenuFocusMove::Step, false, c},           // the disabled row between is skipped
        {&rows, c, MenuFocusMove::Step, true, a},
        {&rows, std::nullopt, MenuFocusMove::Step, false, a},
        {&rows, unknown, MenuFocusMove::Step, true, d},      // unknown current: from the far end
        {&rows, b, MenuFocusMove::Step, false, a},           // a disabled current counts as unknown
        {&rows, c, MenuFocusMove::First, false, a},
        {&rows, a, MenuFocusMove::Last, false, d},
        {&none, a, MenuFocusMove::Step, false, std::nullopt},  // all disabled: nothing moves
        {&none, a, MenuFocusMove::First, false, std::nullopt},
        {&none, a, MenuFocusMove::Last, false, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        EXPECT_EQ(menu_focus_step(*k.rows, k.current, k.move, k.backwards), k.want) << "case " << i;
    }
}

TEST(MenuKeyboard, OpeningKeysFocusTheFirstOrLastEnabledRowAcrossTheSizingPass) {
    for (const Key k : {Key::ArrowDown, Key::ArrowUp, Key::Enter}) {
        Bar bar;
        bar.menus["A"] = {{"Open"}, {"Export"}, {"Quit", false}};
        bar.frame();
        bar.focus("A");
        bar.key(k);
        // The menu's first frame is the new area's sizing pass: the pending
        // focus waits for the visible pass of the same frame.
        ASSERT_TRUE(bar.open("A"));
        EXPECT_GT(bar.sizing_passes_with_rows, 0);
        // The submenu row is the last enabled row.
        EXPECT_EQ(bar.focused(), bar.id(k == Key::ArrowUp ? "More" : "Open")) << int(k);
        EXPECT_TRUE(read_menu_navigation(bar.f.ctx, menu_navigation_id(bar.popup("A")))->keyboard_active);
        // Arrow keys then walk the enabled rows, wrapping.
        bar.key(Key::ArrowDown);
        // ArrowUp started on More, so Down wraps to Open; the other two keys started on Open, so
        // Down gives Export.
        EXPECT_EQ(bar.focused(), bar.id(k == Key::ArrowUp ? "Open" : "Export"));
        bar.key(Key::End);
        EXPECT_EQ(bar.focused(), bar.id("More"));
        bar.key(Key::ArrowDown);
        EXPECT_EQ(bar.focused(), bar.id("Open"));
    }
}

TEST(MenuKeyboard, AMenuWithEveryRowDisabledKeepsFocusOnItsTitle) {
    Bar bar;
    bar.menus["B"] = {{"Undo", false}, {"Redo", false}};
    bar.frame();
    bar.focus("B");
    // The menu opens although it has no row to focus, and the four keys that follow find no stop
    // either.
    bar.key(Key::ArrowDown);
    ASSERT_TRUE(bar.open("B"));
    for (const Key k : {Key::ArrowDown, Key::ArrowUp, Key::Home, Key::End}) {
        bar.key(k);
        EXPECT_EQ(bar.focused(), bar.id("B")) << int(k);
    }
}

TEST(MenuKeyboard, KeysAreLeftToAWidgetFocusedElsewhereButEscapeStillCloses) {
    Bar bar;
    bar.outside_widget = true;
    bar.frame();
    bar.click("A");
    ASSERT_TRUE(bar.open("A"));
    toolkit::request_focus(bar.f.ctx, bar.outside.id);
    bar.frame();
    bar.key(Key::ArrowDown);
    EXPECT_TRUE(bar.outside_saw_down) << "the menu took a key that belongs to the focused widget";
    EXPECT_NE(bar.focused(), bar.id("Open"));
    // Escape is not bound by the focus rule: it closes the menu and moves focus to title A, not
    // back to the outside widget.
    bar.key(Key::Escape);
    EXPECT_FALSE(bar.open("A"));
    EXPECT_EQ(bar.focused(), bar.id("A"));
    EXPECT_TRUE(read_menu_navigation(bar.f.ctx, menu_navigation_id(bar.popup("A")))->closed_by_keyboard);
}

TEST(MenuKeyboard, PointerMotionEndsKeyboardMode) {
    Bar bar;
    // Gives the pointer a position before the menu opens, so that the next frames show a resting
    // pointer and the later move onto Export is real motion.
    bar.f.move({700, 500});
    bar.frame();
    bar.focus("A");
    bar.key(Key::ArrowDown);
    const Id nav = menu_navigation_id(bar.popup("A"));
    ASSERT_TRUE(read_menu_navigation(bar.f.ctx, nav)->keyboard_active);
    bar.frame();  // a resting pointer keeps it
    EXPECT_TRUE(read_menu_navigation(bar.f.ctx, nav)->keyboard_active);
    bar.f.move(bar.rows["Export"].rect.center());
    bar.frame();
    EXPECT_FALSE(read_menu_navigation(bar.f.ctx, nav)->keyboard_active);
}

TEST(MenuKeyboard, LeftAndRightWalkTheBarFromInsideAMenu) {
    Bar bar;
    bar.frame();
    bar.focus("C");
    bar.key(Key::ArrowDown);
    ASSERT_EQ(bar.focused(), bar.id("About"));
    // Right in the last menu opens the first, which takes the keyboard as
    // any menu opened from the keyboard does: its first row gets focus.
    bar.key(Key::ArrowRight);
    // The walk takes two frames. The first closes C and focuses title A; by the end of the second,
    // A is open and its first row has focus.
    EXPECT_FALSE(bar.open("C"));
    EXPECT_EQ(bar.focused(), bar.id("A"));
    bar.frame();
    EXPECT_TRUE(bar.open("A"));
    EXPECT_EQ(bar.focused(), bar.id("Open"));
    // Left in a top-level menu moves to the previous title (wrapping to C).
    bar.key(Key::ArrowLeft);
    EXPECT_FALSE(bar.open("A"));
    bar.frame();
    EXPECT_TRUE(bar.open("C"));
    EXPECT_EQ(bar.focused(), bar.id("About"));
}

TEST(MenuKeyboard, LeftInASubmenuClosesOnlyTheSubmenu) {
    Bar bar;
    bar.frame();
    bar.focus("A");
    bar.key(Key::ArrowDown);
    bar.key(Key::End);
    ASSERT_EQ(bar.focused(), bar.id("More"));
    bar.key(Key::ArrowRight);
    bar.frame();
    ASSERT_TRUE(bar.shown["More"]);
    EXPECT_EQ(bar.focused(), bar.id("First"));
    // Left here belongs to the submenu: it closes that and returns focus to its button, whereas in
    // a top-level menu it would walk the bar.
    bar.key(Key::ArrowLeft);
    EXPECT_TRUE(bar.open("A"));
    EXPECT_EQ(bar.focused(), bar.id("More"));
    bar.frame();  // closed, and it stays closed under the resting pointer
    EXPECT_FALSE(bar.shown["More"]);
    bar.frame();
    EXPECT_FALSE(bar.shown["More"]);
}

TEST(MenuWidth, TheWidestRowSetsTheWidthFromTheFirstVisibleFrame) {
    Bar bar;
    bar.frame();
    const std::string wide = "Export the selected voices as a bundle";
    // The width a row is expected to ask for: its label in proportional text of size 13, plus 64.
    // Passing 260 below means the label alone is over 196.
    const float want = text_width(bar.f.ctx, wide, {13.0f, toolkit::FontFamily::proportional()}) + 64.0f;
    ASSERT_GT(want, 260.0f);
    bar.menus["A"] = {{"Open"}, {wide}};
    bar.click("A");
    ASSERT_TRUE(bar.shown["A"]);
    // Rows drawn before the widest one cannot know its width yet, so that pass is thrown away and
    // drawn again. Otherwise "Open" would be narrower than the row below it in the first visible
    // frame.
    EXPECT_TRUE(bar.discarded_with("align menu row widths"));
    EXPECT_NEAR(bar.rows["Open"].rect.width(), want, 0.01f);
    EXPECT_NEAR(bar.rows[wide].rect.width(), want, 0.01f);
    EXPECT_NEAR(menu_min_width(bar.f.ctx, bar.popup("A")), want, 0.01f);
}

TEST(MenuWidth, NarrowRowsGetTheFloorAndAPlainRowRegistersNothing) {
    Bar bar;
    bar.frame();
    bar.click("B");
    ASSERT_TRUE(bar.shown["B"]);
    EXPECT_FLOAT_EQ(bar.rows["Undo"].rect.width(), MENU_MIN_WIDTH);
    EXPECT_FLOAT_EQ(menu_min_width(bar.f.ctx, bar.popup("B")), MENU_MIN_WIDTH);
    EXPECT_FLOAT_EQ(menu_min_width(bar.f.ctx, Id::from_text("never shown")), MENU_MIN_WIDTH);

    // Outside any menu a row is at least 200 wide and reports to no record.
    Frames f;
    toolkit::Response plain;
    for (int i = 0; i < 2; ++i) {
        kit_test::draw_frame(f, light_theme(), [&](Ui& ui) {
            // The surrounding ui is just 100 wide, so the row's width comes from its own minimum
            // and not from the room given.
            ui.allocate_ui_with_layout({100, 40}, toolkit::Layout::top_down(), [&](Ui& narrow) { plain = menu_row(narrow, menu_label_text("Ok")); });
        });
    }
    EXPECT_FLOAT_EQ(plain.rect.width(), MENU_ROW_MIN_WIDTH);
}

TEST(MenuBarHover, MovingOntoAnotherTitleSwitchesInTheSameFrame) {
    Bar bar;
    bar.frame();
    bar.click("A");
    ASSERT_TRUE(bar.open("A"));
    bar.move_onto("B");
    EXPECT_TRUE(bar.open("B"));
    EXPECT_FALSE(bar.open("A"));
    EXPECT_TRUE(bar.shown["B"]);  // drawn in this very frame, at its measured size
    // Switching by pointer puts focus on the new title, not on its first row as opening by key
    // does.
    EXPECT_EQ(bar.focused(), bar.id("B"));
    EXPECT_TRUE(bar.rows.count("Undo"));
}

TEST(MenuBarHover, NoSwitchOnARestingPointerOrWithAKeyInTheFrame) {
    Bar bar;
    bar.frame();
    // The pointer rests on B while A opens from the keyboard.
    bar.f.move(bar.titles["B"].rect.center());
    bar.frame();
    bar.focus("A");
    bar.key(Key::ArrowDown);
    ASSERT_TRUE(bar.open("A"));
    bar.frame();
    bar.frame();
    EXPECT_TRUE(bar.open("A"));
    // A move that comes with a key press switches nothing.
    bar.f.move(bar.titles["C"].rect.center());
    // Queued before the one frame drawn below, so that the move and the key reach the bar
    // together; move_onto would draw a frame between them.
    bar.f.key(Key::F5);
    bar.frame();
    EXPECT_TRUE(bar.open("A"));
    EXPECT_FALSE(bar.open("C"));
    // With no menu open, hovering opens nothing.
    bar.key(Key::Escape);
    ASSERT_FALSE(toolkit::any_popup_open(bar.f.ctx));
    bar.move_onto("B");
    EXPECT_FALSE(toolkit::any_popup_open(bar.f.ctx));
}

TEST(MenuBarHover, ATargetDisabledInTheSwitchingPassRollsBack) {
    Bar bar;
    bar.frame();
    bar.focus("A");
    bar.key(Key::ArrowDown);
    // The first Down opened A on Open; this one skips the disabled Save and lands on Export.
    bar.key(Key::ArrowDown);
    bar.f.move(bar.titles["A"].rect.center() + toolkit::Vec2{0.0f, 0.0f});
    bar.frame();
    ASSERT_TRUE(bar.open("A"));
    // Focus back on a row, then B turns disabled in the frame the pointer reaches it.
    toolkit::request_focus(bar.f.ctx, bar.id("Export"));
    bar.frame();
    // The last drawn frame still had B enabled, so the hover can start a switch to it; the pass
    // that then draws B finds it disabled. That pass is discarded, and A must be open again with
    // focus on Export, as before the move.
    bar.b_enabled = false;
    bar.move_onto("B");
    EXPECT_TRUE(bar.discarded_with("menu hover target became disabled this pass"));
    EXPECT_TRUE(bar.open("A"));
    EXPECT_FALSE(bar.open("B"));
    EXPECT_TRUE(bar.shown["A"]);
    EXPECT_EQ(bar.focused(), bar.id("Export"));
}

TEST(MenuBarKeys, ArrowsWalkTheEnabledTitlesAndCarryAnOpenMenu) {
    Bar bar;
    bar.b_enabled = false;
    bar.frame();
    bar.frame();
    bar.focus("A");
    bar.key(Key::ArrowRight);
    EXPECT_EQ(bar.focused(), bar.id("C"));  // B is disabled
    bar.key(Key::ArrowRight);
    EXPECT_EQ(bar.focused(), bar.id("A"));  // wraps
    bar.key(Key::ArrowDown);
    ASSERT_TRUE(bar.open("A"));
    // Puts focus back on the title while the menu stays open, so that Left is handled from the bar
    // and not from inside the menu. From A it wraps to C, whose menu is open after one more frame.
    bar.focus("A");
    bar.key(Key::ArrowLeft);
    EXPECT_FALSE(bar.open("A"));
    bar.frame();
    EXPECT_TRUE(bar.open("C"));
}

TEST(MenuButton, AClickOpensWithoutRowFocusAndADisabledTitleClosesItsMenu) {
    Bar bar;
    bar.frame();
    bar.click("B");
    ASSERT_TRUE(bar.open("B"));
    EXPECT_NE(bar.focused(), bar.id("Undo"));
    EXPECT_NE(bar.focused(), bar.id("Redo"));
    bar.b_enabled = false;
    bar.frame();
    EXPECT_FALSE(bar.open("B"));
}

TEST(MenuRowLook, WarningAndDisabledDangerColours) {
    Frames f;
    const Theme theme = kit_test::still(dark_theme());
    std::vector<toolkit::Shape> shapes;
    for (int i = 0; i < 3; ++i) {
        // The pointer arrives before the second frame, and shapes keeps the last frame's paint, so
        // the fill checked below is that of a row under the pointer.
        if (i == 1) f.move({40, 24});
        kit_test::draw_frame(f, theme, [&](Ui& ui) {
            MenuRow warning = menu_label_text("Reset everything");
            warning.warning = true;
            menu_row(ui, warning);
            MenuRow danger = menu_label_text("Delete");
            danger.danger = true;
            danger.enabled = false;
            menu_row(ui, danger);
            shapes = kit_test::painted(ui.ctx());
        });
    }
    const auto rects = kit_test::only<toolkit::shape::RectShape>(shapes);
    const toolkit::Color32 amber = toolkit::Color32::from_srgba_unmultiplied(0xF5, 0x9E, 0x0B, 34);
    EXPECT_TRUE(std::any_of(rects.begin(), rects.end(), [&](const auto& r) { return r.fill == amber; }));
    std::vector<toolkit::Color32> inks;
    for (const auto& t : kit_test::only<toolkit::shape::TextShape>(shapes)) inks.push_back(t.override_text_color.value_or(toolkit::Color32{}));
    const toolkit::Color32 orange = toolkit::Color32::from_rgb(0xFB, 0x92, 0x3C);
    const toolkit::Color32 m = theme.text_muted;
    // Half opacity on a premultiplied colour scales all four channels, alpha included. std::lround
    // rounds halves away from zero: 255 gives 127.5 and so 128.
    const toolkit::Color32 half = toolkit::Color32::from_rgba_premultiplied(std::uint8_t(std::lround(m.r() * 0.5)), std::uint8_t(std::lround(m.g() * 0.5)),
                                                                           std::uint8_t(std::lround(m.b() * 0.5)), std::uint8_t(std::lround(m.a() * 0.5)));
    EXPECT_TRUE(std::count(inks.begin(), inks.end(), orange) >= 1);
    EXPECT_TRUE(std::count(inks.begin(), inks.end(), half) >= 1);
    // A disabled danger row takes the muted ink at half strength, so the danger colour may not
    // appear at all.
    EXPECT_EQ(std::count(inks.begin(), inks.end(), theme.danger), 0);
}

}  // namespace menus_test
