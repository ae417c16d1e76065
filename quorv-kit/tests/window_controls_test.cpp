// The window's own decorations: the hit-test table, the resize zones and the
// window buttons, through scripted frames.
#include "quorv_kit/window_controls.hpp"

#include <gtest/gtest.h>

#include "quorv_kit/native_window.hpp"
#include "support/kit_frames.hpp"
#include "toolkit/accessibility.hpp"

namespace window_controls_test {

using namespace quorv_kit;
using toolkit::CursorIcon;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::Ui;
using toolkit::ViewportCommand;
using toolkit::test::Frames;
namespace cmd = toolkit::viewport_command;

// Checks the window decorations that the kit draws itself, from plain lookups up to whole frames
// with a scripted pointer. The first two tests call the mapping functions directly: hit-test code
// to window command, and pointer position to resize direction and cursor. The later ones go
// through WindowFixture, which draws the buttons and then the resize zones in one pass, and read
// the viewport commands and cursor from the frame that handled the press or click. The order
// inside that pass matters, because the zones have to give way to a button drawn before them.
TEST(NativeWindow, HitTestCodesAndTheirCommands) {
    EXPECT_EQ(resize_hit_test_code(ResizeDirection::SouthEast), 17u);
    EXPECT_EQ(resize_hit_test_code(ResizeDirection::West), 10u);
    struct Case {
        std::uint32_t code;
        std::optional<ViewportCommand> command;
    };
    // Codes 10 to 17 cover the eight resize directions, 18 is the first value past them, and 2
    // starts a move instead of a resize.
    const Case cases[] = {
        {2, cmd::StartDrag{}},
        {12, cmd::BeginResize{ResizeDirection::North}},
        {15, cmd::BeginResize{ResizeDirection::South}},
        {11, cmd::BeginResize{ResizeDirection::East}},
        {10, cmd::BeginResize{ResizeDirection::West}},
        {14, cmd::BeginResize{ResizeDirection::NorthEast}},
        {17, cmd::BeginResize{ResizeDirection::SouthEast}},
        {13, cmd::BeginResize{ResizeDirection::NorthWest}},
        {16, cmd::BeginResize{ResizeDirection::SouthWest}},
        {1, std::nullopt},  // the client area: nothing for the window system
        {18, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(native_drag_command(c.code), c.command) << c.code;
}

TEST(ResizeZones, PointerToDirectionCornersFirst) {
    const Rect w = Rect::from_min_max({0, 0}, {800, 600});
    struct Case {
        Pos2 pointer;
        std::optional<ResizeDirection> direction;
        CursorIcon cursor;
    };
    // Distances are measured to the nearest edges of the 800 x 600 window, and both limits are
    // inclusive. At x 793 the pointer is 800 - 793 = 7 from the right, so it still counts as East,
    // while x 8 is one point too far from the left and gives no direction. {12, 588} is 12 from
    // the left and 600 - 588 = 12 from the bottom, which makes it a corner although it is outside
    // both 7-point edges.
    const Case cases[] = {
        {{5, 30}, ResizeDirection::West, CursorIcon::ResizeHorizontal},
        {{10, 10}, ResizeDirection::NorthWest, CursorIcon::ResizeNwSe},
        // Within 7 of the left edge only, but within 12 of the top: a corner.
        {{3, 12}, ResizeDirection::NorthWest, CursorIcon::ResizeNwSe},
        {{12, 588}, ResizeDirection::SouthWest, CursorIcon::ResizeNeSw},
        {{790, 5}, ResizeDirection::NorthEast, CursorIcon::ResizeNeSw},
        {{800, 600}, ResizeDirection::SouthEast, CursorIcon::ResizeNwSe},
        {{793, 300}, ResizeDirection::East, CursorIcon::ResizeHorizontal},
        {{400, 7}, ResizeDirection::North, CursorIcon::ResizeVertical},
        {{400, 593}, ResizeDirection::South, CursorIcon::ResizeVertical},
        {{8, 300}, std::nullopt, CursorIcon::Default},
        {{400, 300}, std::nullopt, CursorIcon::Default},
    };
    for (const Case& c : cases) {
        const auto d = resize_direction_at(w, c.pointer);
        EXPECT_EQ(d, c.direction) << c.pointer.x << "," << c.pointer.y;
        // resize_cursor needs a direction, so the Default cursor in the two rows without one is
        // not compared here.
        if (d) {
            EXPECT_EQ(resize_cursor(*d), c.cursor) << c.pointer.x << "," << c.pointer.y;
        }
    }
}

namespace {

const WindowControlLabels LABELS{"Close", "Minimize", "Maximize", "Restore"};

// A title bar whose window buttons sit at the window's top right (the strip
// from x 735), then the resize zones; the window is 800 x 600.
struct WindowFixture {
    Frames f;
    bool draw_buttons = true;
    // Picks the middle button's state only. The resize zones are tested against
    // f.viewport.maximized, so a test that needs both has to set both.
    bool maximized = false;
    bool closed = false;
    ResizeHook hook;

    const toolkit::FullOutput& frame() {
        return f.frame([&](const toolkit::Context& ctx) {
            install_theme(light_theme(), ctx);
            Ui root = Ui::root(ctx);
            if (draw_buttons) {
                Ui bar = root.child_ui(Rect::from_min_max({735, 0}, {800, 26}), toolkit::Layout::left_to_right());
                // The button call stands left of the || so that it runs in every frame; with
                // closed first, short-circuiting would stop drawing the buttons after a close. The
                // || closed part keeps an earlier report from being lost in later frames.
                closed = window_control_button(bar, LABELS, maximized, true, light_theme()) || closed;
            }
            // Comes after the buttons so that their area from this same pass is already known when
            // a press near the top right corner is judged.
            window_resize_edges(ctx, hook);
        });
    }
    const toolkit::FullOutput& press_at(Pos2 p) {
        // The pointer rests at p for one frame before the press, so the press arrives over
        // something already laid out and hovered. The release is sent after the output has been
        // taken, so the result describes the press alone and not a full click.
        f.move(p);
        frame();
        f.press(p);
        const auto& out = frame();
        f.release(p);
        return out;
    }
};

}  // namespace

TEST(ResizeZones, APressStartsTheResizeOnlyWhereAllowed) {
    struct Case {
        const char* name;
        Pos2 pointer;
        bool maximized, fullscreen;
        std::vector<ViewportCommand> commands;
        CursorIcon cursor;
    };
    // The maximised and full-screen rows reuse the left-edge position, so the window state alone
    // accounts for the missing command. {789, 3} is 11 points from the right and 3 from the top,
    // which would be the north-east corner if no button were there.
    const Case cases[] = {
        {"left edge", {5, 300}, false, false, {cmd::BeginResize{ResizeDirection::West}}, CursorIcon::ResizeHorizontal},
        {"bottom-right corner", {795, 595}, false, false, {cmd::BeginResize{ResizeDirection::SouthEast}},
         CursorIcon::ResizeNwSe},
        {"inside", {400, 300}, false, false, {}, CursorIcon::Default},
        {"maximised", {5, 300}, true, false, {}, CursorIcon::Default},
        {"full screen", {5, 300}, false, true, {}, CursorIcon::Default},
        // The close button at the top edge.
        {"over the buttons", {789, 3}, false, false, {}, CursorIcon::Default},
    };
    for (const Case& c : cases) {
        // A new fixture for each row keeps pointer and press state from leaking into the next one.
        WindowFixture w;
        w.f.viewport.maximized = c.maximized;
        w.f.viewport.fullscreen = c.fullscreen;
        const auto& out = w.press_at(c.pointer);
        EXPECT_EQ(out.platform_output.viewport_commands, c.commands) << c.name;
        EXPECT_EQ(out.platform_output.cursor_icon, c.cursor) << c.name;
        EXPECT_FALSE(w.closed) << c.name;
    }
}

TEST(ResizeZones, AButtonRectFromAnEarlierPassIsIgnored) {
    WindowFixture w;
    w.frame();
    // The first frame drew the buttons, the following ones do not. The same point that was blocked
    // over the close button must now resize, which fails if the zones still honour the old button
    // area.
    w.draw_buttons = false;
    const auto& out = w.press_at({789, 3});
    EXPECT_EQ(out.platform_output.viewport_commands,
              std::vector<ViewportCommand>{cmd::BeginResize{ResizeDirection::NorthEast}});
}

TEST(ResizeZones, AHostHookResizesInsteadOfUs) {
    WindowFixture w;
    std::vector<ResizeDirection> asked;
    // With a hook set, the direction goes to it and no viewport command is sent. The comparison
    // with a one-element list also proves that the hover frame before the press does not call the
    // hook.
    w.hook = [&](ResizeDirection d) { asked.push_back(d); };
    const auto& out = w.press_at({400, 596});
    EXPECT_TRUE(out.platform_output.viewport_commands.empty());
    EXPECT_EQ(asked, std::vector<ResizeDirection>{ResizeDirection::South});
}

TEST(WindowControls, ButtonsSendTheirCommandsButCloseOnlyReports) {
    // Glyph cells 13 wide from x 735 every 21 points; centres 741.5, 762.5, 783.5.
    struct Case {
        const char* name;
        Pos2 at;
        bool maximized;
        std::vector<ViewportCommand> commands;
        bool closed;
    };
    // Maximise and restore are the same button at the same place, and the command carries the
    // state to change to. Close sends no command; the caller learns of it through the return
    // value. The last row lies just inside the extended area, which begins at 735 - 3.5 = 731.5.
    const Case cases[] = {
        {"minimise", {741.5f, 13}, false, {cmd::Minimized{true}}, false},
        {"maximise", {762.5f, 13}, false, {cmd::Maximized{true}}, false},
        {"restore", {762.5f, 13}, true, {cmd::Maximized{false}}, false},
        {"close", {783.5f, 13}, false, {}, true},
        // The first hit area reaches 3.5 points left of the strip.
        {"minimise's left reach", {732, 13}, false, {cmd::Minimized{true}}, false},
    };
    for (const Case& c : cases) {
        WindowFixture w;
        w.maximized = c.maximized;
        w.f.viewport.maximized = c.maximized;
        // Lays the buttons out once, so the click has something to hit.
        w.frame();
        w.f.click(c.at);
        const auto& out = w.frame();
        EXPECT_EQ(out.platform_output.viewport_commands, c.commands) << c.name;
        EXPECT_EQ(w.closed, c.closed) << c.name;
    }
}

TEST(WindowControls, NamesFollowTheMaximisedState) {
    for (const bool maximized : {false, true}) {
        WindowFixture w;
        w.maximized = maximized;
        // Must be switched on before the frame, since the nodes read below come from it.
        toolkit::enable_accessibility(w.f.ctx, true);
        w.frame();
        std::vector<std::string> names;
        for (const auto& [id, node] : toolkit::accessibility_output(w.f.ctx).nodes) {
            if (node.role == toolkit::Role::Button && node.label) names.push_back(*node.label);
        }
        // Sorting makes the check independent of node order, so the expected lists have to be
        // alphabetical too.
        std::sort(names.begin(), names.end());
        const std::vector<std::string> want =
            maximized ? std::vector<std::string>{"Close", "Minimize", "Restore"}
                      : std::vector<std::string>{"Close", "Maximize", "Minimize"};
        EXPECT_EQ(names, want) << maximized;
    }
}

TEST(KitViewport, BorderlessWithTheTitle) {
    const toolkit::ViewportBuilder v = kit_viewport("Brontavale");
    EXPECT_EQ(v.title, "Brontavale");
    EXPECT_EQ(v.decorations, false);
    EXPECT_EQ(v.transparent, false);
    // Size and resizability must stay unset, not hold a default, so that the choice is left to
    // whoever uses the builder.
    EXPECT_FALSE(v.inner_size.has_value());
    EXPECT_FALSE(v.resizable.has_value());
}

}  // namespace window_controls_test
