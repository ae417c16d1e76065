/*
 * Runs popups and submenus through whole frames, sending clicks, keys and pointer moves between
 * them and reading the open state back from the context. Menu is called once per frame and tells
 * through its shown flag whether the popup came up in that frame. Input sent through Frames takes
 * effect in the frame run after it. Open state is stored in the context under an id and lapses
 * once a popup or menu goes unshown for long enough, so the number of frames between steps
 * matters.
 */
#include "toolkit/popup.hpp"

#include <gtest/gtest.h>

#include "test_support/ui_frames.hpp"

namespace popup_test {

using namespace toolkit;
using test::Frames;

namespace {

const Id POPUP = Id::from_text("popup");

// A button at (10,10)-(110,40) toggling a popup with one 100 x 50 item below it.
struct Menu {
    PopupCloseBehavior behavior = PopupCloseBehavior::CloseOnClick;
    bool show = true;
    bool shown = false;
    void operator()(const Context& ctx) {
        Ui ui = Ui::root(ctx);
        const Response button = ui.interact(Rect::from_min_size({10, 10}, {100, 30}), Id::from_text("button"), Sense::click_only());
        // Cleared before the early return, so a frame with show off reports false rather than the
        // result of the frame before.
        shown = false;
        if (!show) return;
        shown = Popup::menu(button, POPUP).close_behavior(behavior).show(ctx, [](Ui& p) { p.allocate_space({100, 50}); }).has_value();
    }
};

}  // namespace

TEST(Popup, CloseBehaviours) {
    struct Case {
        PopupCloseBehavior behavior;
        Pos2 click;
        bool stays_open;
    };
    // The button ends at y 40 and the 50 point item lies below it, so y 70 falls in the item;
    // (400,400) is clear of both.
    const Pos2 inside{40, 70};
    const Pos2 outside{400, 400};
    const Case cases[] = {
        {PopupCloseBehavior::CloseOnClick, inside, false},
        {PopupCloseBehavior::CloseOnClick, outside, false},
        {PopupCloseBehavior::CloseOnClickOutside, inside, true},
        {PopupCloseBehavior::CloseOnClickOutside, outside, false},
        {PopupCloseBehavior::IgnoreClicks, inside, true},
        {PopupCloseBehavior::IgnoreClicks, outside, true},
    };
    // A new Frames per case brings a new context, so no open popup carries over.
    for (const Case& c : cases) {
        Frames f;
        Menu menu;
        menu.behavior = c.behavior;
        f.frame(menu);
        f.click({50, 20});
        f.frame(menu);
        ASSERT_TRUE(menu.shown) << int(c.behavior);  // the opening click does not close it
        EXPECT_TRUE(any_popup_open(f.ctx));
        f.frame(menu);
        f.click(c.click);
        // The first frame takes the click and the second runs with its outcome, so the state is
        // read once it has settled.
        f.frame(menu);
        f.frame(menu);
        EXPECT_EQ(is_popup_open(f.ctx, POPUP), c.stays_open) << int(c.behavior) << " at " << c.click.x;
        // Escape closes whatever the behaviour.
        if (c.stays_open) {
            f.key(Key::Escape);
            f.frame(menu);
            EXPECT_FALSE(is_popup_open(f.ctx, POPUP));
        }
    }
}

TEST(Popup, OpenAtKeepOpenAndCloseIfOpen) {
    Frames f;
    Menu menu;
    // Opened from code with no click, so the area must start at the given point and not below the
    // button.
    open_popup_at(f.ctx, POPUP, Pos2{300, 300});
    f.frame(menu);
    EXPECT_TRUE(menu.shown);
    EXPECT_EQ(area_rect(f.ctx, POPUP)->min, (Pos2{300, 300}));
    // Neither shown nor kept open for a frame: closed.
    menu.show = false;
    // The popup was shown in the frame before, which still covers this one; the second frame
    // without it closes it.
    f.frame(menu);
    EXPECT_TRUE(is_popup_open(f.ctx, POPUP));
    f.frame(menu);
    EXPECT_FALSE(is_popup_open(f.ctx, POPUP));
    open_popup(f.ctx, POPUP);
    // The popup is not drawn here; the call alone stands in for showing it. Two frames are needed,
    // as a single one without the popup would not close it anyway.
    f.frame([&](const Context& ctx) { keep_popup_open(ctx, POPUP); });
    f.frame([&](const Context& ctx) { keep_popup_open(ctx, POPUP); });
    EXPECT_TRUE(is_popup_open(f.ctx, POPUP));
    close_popup_if_open(f.ctx, Id::from_text("other"));
    EXPECT_TRUE(is_popup_open(f.ctx, POPUP));
    close_popup_if_open(f.ctx, POPUP);
    EXPECT_FALSE(any_popup_open(f.ctx));
}

TEST(Popup, SubmenuOpensBesideItsRowAndRecordsItsState) {
    Frames f;
    const Id parent = Id::from_text("menu");
    const Id sub = Id::from_text("sub");
    bool shown = false;
    auto ui_fn = [&](const Context& ctx) {
        Ui ui = Ui::root(ctx);
        const Response row = ui.interact(Rect::from_min_size({10, 10}, {100, 20}), Id::from_text("row"), Sense::click_only());
        shown = submenu_popup(ctx, parent, row, sub, [](Ui& s) { s.allocate_space({80, 40}); }).has_value();
    };
    f.frame(ui_fn);
    EXPECT_FALSE(shown);
    // The row spans (10,10) to (110,30), so this hovers it; no click follows, and hovering alone
    // opens the submenu.
    f.move({50, 20});
    f.frame(ui_fn);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(menu_state(f.ctx, parent).is_open(sub));
    EXPECT_TRUE(menu_state(f.ctx, sub).is_visible(f.ctx.cumulative_pass_nr()));
    // The row's top right corner, with no gap between.
    EXPECT_EQ(area_rect(f.ctx, sub)->min, (Pos2{110, 10}));
    // The record is cleared and the pointer taken off the row together, since a pointer left there
    // could open the submenu again.
    update_menu_state(f.ctx, parent, [](MenuState& m) { m.open_submenu = Id::null(); });
    f.move({500, 500});
    f.frame(ui_fn);
    EXPECT_FALSE(shown);
}

TEST(Popup, OpenSubmenuHoldsOnlyWhileBothMenusAreShown) {
    const Id parent = Id::from_text("menu");
    const Id sub = Id::from_text("sub");
    // Which of the two menus is shown in which of three frames; then the lookup in a fourth.
    struct Case {
        const char* name;
        bool parent_shown[3];
        bool sub_shown[3];
        bool sub_has_record;
        bool kept;
    };
    const Case cases[] = {
        {"both shown last pass", {true, true, true}, {true, true, true}, true, true},
        {"submenu never shown", {true, true, true}, {false, false, false}, false, false},
        {"submenu gone for a pass", {true, true, true}, {true, true, false}, true, false},
        {"menu gone for a pass", {true, true, false}, {true, true, true}, true, false},
    };
    for (const Case& c : cases) {
        Frames f;
        open_submenu(f.ctx, parent, sub);
        for (int i = 0; i < 3; ++i) {
            f.frame([&](const Context& ctx) {
                if (c.parent_shown[i]) mark_menu_shown(ctx, parent);
                if (c.sub_shown[i]) mark_menu_shown(ctx, sub);
            });
        }
        // The record tells a submenu that was never shown from one shown and then left out, though
        // both read as closed below.
        EXPECT_EQ(f.ctx.data([&](const IdTypeMap& d) { return d.get_temp<MenuState>(sub.with("menu_state")).has_value(); }),
                  c.sub_has_record)
            << c.name;
        Id seen;
        // Neither menu is marked in this fourth frame, so the lookup goes by the third: a false in
        // the last place of either flag list drops the submenu.
        f.frame([&](const Context& ctx) { seen = read_open_submenu(ctx, parent); });
        EXPECT_EQ(seen, c.kept ? sub : Id::null()) << c.name;
        // A stale child is cleared in the store, not only hidden from this read.
        EXPECT_EQ(menu_state(f.ctx, parent).open_submenu, c.kept ? sub : Id::null()) << c.name;
    }

    // Open and close keep the pass the menu was last shown in.
    Frames f;
    f.frame([&](const Context& ctx) { mark_menu_shown(ctx, parent); });
    const std::uint64_t shown_at = f.ctx.cumulative_pass_nr();
    // An empty frame moves the pass number past shown_at; without it, writing the current pass
    // into the record would go unnoticed below.
    f.frame([](const Context&) {});
    open_submenu(f.ctx, parent, sub);
    EXPECT_EQ(menu_state(f.ctx, parent).last_visible_pass, shown_at);
    EXPECT_TRUE(menu_state(f.ctx, parent).is_open(sub));
    close_submenu(f.ctx, parent);
    EXPECT_EQ(menu_state(f.ctx, parent).open_submenu, Id::null());
    EXPECT_EQ(menu_state(f.ctx, parent).last_visible_pass, shown_at);
    // A menu with no record yet counts as shown now.
    const Id fresh = Id::from_text("fresh");
    close_submenu(f.ctx, fresh);
    EXPECT_EQ(menu_state(f.ctx, fresh).last_visible_pass, f.ctx.cumulative_pass_nr());
}

}  // namespace popup_test
