/*
 * Checks the records that menus and menu bars keep in the context under an id: rows and widths,
 * keyboard flags, titles, open requests and the completed list. The tests write through one
 * function and read back through another. Each has its own Frames and so starts with an empty
 * store, and within a test the steps build on each other, so their order matters. Rows and
 * measurements carry a pass number and count only if it equals the one in the record.
 */
#include "quorv_kit/records.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "quorv_kit/state.hpp"
#include "test_support/ui_frames.hpp"

namespace records_test {

using namespace quorv_kit;
using toolkit::test::Frames;

namespace {
// NAV is derived from POPUP, so functions that take the popup id and those that take the
// navigation id reach the same record. Passing one where the other is expected would address a
// different entry.
const Id POPUP = Id::from_text("voice").with("popup");
const Id NAV = menu_navigation_id(POPUP);
const Id ROW_A = Id::from_text("row-a");
const Id ROW_B = Id::from_text("row-b");
}  // namespace

TEST(MenuNavigation, RowsRegisterOncePerPassAndWidthsGrow) {
    Frames f;
    EXPECT_FALSE(read_menu_navigation(f.ctx, NAV));
    // 232 is the floor for the width, returned even when no record exists.
    EXPECT_EQ(menu_min_width(f.ctx, POPUP), 232.0f);
    // Nothing to register into yet.
    store_menu_navigation_b(f.ctx, NAV, 0, ROW_A, true);
    EXPECT_FALSE(read_menu_navigation(f.ctx, NAV));

    MenuNavigation begun;
    // This number decides which later registrations are accepted.
    begun.pass = 5;
    begun.row_width = 180.0f;
    store_menu_navigation(f.ctx, NAV, begun);
    EXPECT_EQ(menu_min_width(f.ctx, POPUP), 232.0f);  // a stored width below the floor
    store_menu_navigation_b(f.ctx, NAV, 5, ROW_A, true);
    store_menu_navigation_b(f.ctx, NAV, 5, ROW_B, true);
    store_menu_navigation_b(f.ctx, NAV, 5, ROW_A, false);  // again: one entry, the later flag
    // Passes 4 and 6 both differ from the stored 5, so neither row joins the list. The 900 wide
    // measurement below is dropped for the same reason.
    store_menu_navigation_b(f.ctx, NAV, 4, Id::from_text("old"), true);
    store_menu_navigation_b(f.ctx, NAV, 6, Id::from_text("new"), true);
    store_menu_navigation_d(f.ctx, NAV, 5, 240.0f);
    // Within a pass the widest measurement stays: 240 followed by 200 leaves 240.
    store_menu_navigation_d(f.ctx, NAV, 5, 200.0f);
    store_menu_navigation_d(f.ctx, NAV, 6, 900.0f);
    std::optional<MenuNavigation> m = read_menu_navigation(f.ctx, NAV);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->rows, (std::vector<MenuRowEntry>{{ROW_A, false}, {ROW_B, true}}));
    EXPECT_EQ(m->widest_row, 240.0f);

    // A measurement that is not a number gives way to the next one.
    m->widest_row = std::numeric_limits<float>::quiet_NaN();
    store_menu_navigation(f.ctx, NAV, *m);
    // A plain "is it wider" test against NaN is false for any number and would keep the NaN for
    // good, so 150 has to replace it.
    store_menu_navigation_d(f.ctx, NAV, 5, 150.0f);
    EXPECT_EQ(read_menu_navigation(f.ctx, NAV)->widest_row, 150.0f);

    set_menu_row_width(f.ctx, NAV, 300.0f);
    // Above the floor the stored row width is returned as it is: 180 gave 232 earlier, 300 gives
    // 300.
    EXPECT_EQ(menu_min_width(f.ctx, POPUP), 300.0f);
}

TEST(MenuNavigation, KeyboardOpeningAndClosingFlags) {
    Frames f;
    // Opened from the keyboard: from the defaults.
    store_menu_navigation(f.ctx, NAV, PendingFocus::LastEnabled);
    // Reading without a check works because storing a pending focus creates the record, whereas
    // registering a row into a missing record does nothing.
    MenuNavigation m = *read_menu_navigation(f.ctx, NAV);
    EXPECT_TRUE(m.keyboard_active);
    EXPECT_FALSE(m.closed_by_keyboard);
    EXPECT_EQ(m.pending_focus, PendingFocus::LastEnabled);
    EXPECT_EQ(m.pass, 0u);

    // Takes the popup id and finds the navigation record from it.
    store_menu_navigation_c(f.ctx, POPUP);
    m = *read_menu_navigation(f.ctx, NAV);
    EXPECT_FALSE(m.keyboard_active);
    EXPECT_TRUE(m.closed_by_keyboard);
    EXPECT_EQ(m.pending_focus, PendingFocus::LastEnabled);  // only the two flags change

    set_menu_keyboard_active(f.ctx, NAV);
    set_menu_pending_focus(f.ctx, NAV, PendingFocus::None);
    // Each setter changes its own field: clearing the pending focus leaves the keyboard flag set
    // just before it.
    m = *read_menu_navigation(f.ctx, NAV);
    EXPECT_TRUE(m.keyboard_active);
    EXPECT_EQ(m.pending_focus, PendingFocus::None);

    // The root heading, read by the menu's popup id.
    EXPECT_FALSE(read_root_heading(f.ctx, POPUP));
    store_root_heading(f.ctx, NAV, Id::from_text("voice"));
    EXPECT_EQ(read_root_heading(f.ctx, POPUP), Id::from_text("voice"));

    // One call empties the store, so the navigation record and the root heading vanish together.
    clear_state_store(f.ctx);
    EXPECT_FALSE(read_menu_navigation(f.ctx, NAV));
    EXPECT_FALSE(read_root_heading(f.ctx, POPUP));
}

TEST(MenuBar, TitlesOpenRequestsAndTheCompletedList) {
    Frames f;
    const Id bar = Id::from_text("menu-bar");
    const Id nav = menu_bar_navigation_id(bar);
    const Id voice = Id::from_text("voice");
    const Id view = Id::from_text("view");

    // A bar nobody has touched reports a null target and no switch.
    const auto [target, kind] = bar_switch_state(f.ctx, bar);
    EXPECT_TRUE(target.is_null());
    EXPECT_EQ(kind, SwitchKind::None);
    EXPECT_EQ(read_menu_bar_state(f.ctx, nav), MenuBarNavigation{});  // inserted as the defaults

    register_bar_title(f.ctx, bar, voice, true);
    register_bar_title(f.ctx, bar, view, false);
    EXPECT_EQ(read_menu_bar_state(f.ctx, nav)->titles, (std::vector<MenuRowEntry>{{voice, true}, {view, false}}));

    EXPECT_FALSE(take_open_request(f.ctx, bar, view, false));  // nothing requested
    // This overload takes an id and leaves a request to open that title. Asking for voice must
    // neither succeed nor use up the request for view.
    store_menu_bar_state(f.ctx, nav, view);
    EXPECT_FALSE(take_open_request(f.ctx, bar, voice, false));
    EXPECT_FALSE(take_open_request(f.ctx, bar, view, true));   // blocked: the request stays
    EXPECT_TRUE(take_open_request(f.ctx, bar, view, false));
    EXPECT_FALSE(take_open_request(f.ctx, bar, view, false));  // taken once

    set_bar_focus_request(f.ctx, nav, voice, ROW_A);
    EXPECT_EQ(read_menu_bar_state(f.ctx, nav)->focus_target, ROW_A);

    EXPECT_FALSE(read_completion_state(f.ctx, nav));
    // The record is stored back whole, so it is read first; starting from a fresh one would lose
    // the two titles.
    MenuBarNavigation b = *read_menu_bar_state(f.ctx, nav);
    b.switch_kind = SwitchKind::Made;
    b.switch_target = view;
    store_menu_bar_navigation(f.ctx, nav, b);
    publish_completed_menus(f.ctx, nav, b.titles);
    // The plain publish leaves a made switch standing.
    EXPECT_EQ(bar_switch_state(f.ctx, bar).second, SwitchKind::Made);
    publish_completed_menus_at_end(f.ctx, nav, {{voice, true}});
    EXPECT_EQ(read_completion_state(f.ctx, nav), (std::vector<MenuRowEntry>{{voice, true}}));
    // The publish at the end replaces the completed list and also resets the switch to None.
    EXPECT_EQ(bar_switch_state(f.ctx, bar).second, SwitchKind::None);
    EXPECT_EQ(read_menu_bar_state(f.ctx, nav)->titles.size(), 2u);  // the bar's own list is untouched
}

}  // namespace records_test
