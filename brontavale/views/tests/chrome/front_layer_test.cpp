// Keys and the wheel while something stands in front of the rack: a modal, a
// sheet, a confirmation, a popover or an open list takes them alone, and the
// knob that held focus behind it gets it back once it is gone.
#include <gtest/gtest.h>

#include <functional>

#include "../picture.hpp"
#include "shell_frames.hpp"
#include "toolkit/area.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/scroll_area.hpp"

namespace brontavale::test {
namespace {

using toolkit::Key;

// One row of the case table. The functions need not run a frame: several of them just set a member
// of the view state, so the caller has to draw frames before it looks at the result.
struct FrontLayer {
    const char* name;
    std::function<void(Window&)> open;
    std::function<void(Window&)> close;
};

// Walks the accessibility tree for an exact match of role and label. The loop does not stop early,
// so with several matches the last one visited is returned. The result is a copy: its bounds go
// stale once the layout moves, and callers that compare positions have to ask again.
std::optional<toolkit::AccessNode> node(const Window& w, toolkit::Role role, std::string_view label) {
    std::optional<toolkit::AccessNode> found;
    for (const auto& [id, n] : toolkit::accessibility_output(w.f.ctx).nodes) {
        if (n.role == role && n.label == label) found = n;
    }
    return found;
}

// Draws two frames first so that a state change made just before, such as opening the settings,
// has put its widgets in the tree, and three afterwards so that what the click opens is there. A
// failed ASSERT leaves this helper alone; the calling test runs on with the failure recorded.
void click_node(Window& w, toolkit::Role role, std::string_view label) {
    w.frames(2);
    const auto n = node(w, role, label);
    ASSERT_TRUE(n.has_value()) << label;
    w.f.click(n->bounds.center());
    w.frames(3);
}

// Looks at the last kept pass only, because Window::frame() replaces the actions each time. Ask
// right after the frame that handled the key; one more frame and the answer is lost.
bool queued_control(const Window& w) {
    const auto kinds = w.kinds();
    return std::find(kinds.begin(), kinds.end(), UiActionKind::SetControl) != kinds.end();
}

// Queues the input without drawing, so the event takes effect in the next frame. The pointer moves
// first because the wheel goes to what lies under it. Six lines with a negative sign move content
// upwards, which the list test below sees as a smaller top.
void wheel(Window& w, Pos2 at) {
    w.f.move(at);
    w.f.pending.push_back(toolkit::event::MouseWheel{{0.0f, -6.0f}, toolkit::MouseWheelUnit::Line, {}});
}

}  // namespace

TEST(FrontLayer, KeysAndTheWheelGoToWhatIsInFrontAndFocusComesBack) {
    // Takes a pointer to member so that one pair of lambdas serves every bool of the view state;
    // it is captured by value because the functions outlive this call. The name is left null and
    // must be filled in before the case runs, since SCOPED_TRACE reads it.
    const auto flag = [](bool ViewState::*open) {
        return FrontLayer{nullptr, [open](Window& w) { w.state.*open = true; }, [open](Window& w) { w.state.*open = false; }};
    };
    const auto escape = [](Window& w) {
        w.f.key(Key::Escape);
        w.frames(3);
    };
    std::vector<FrontLayer> cases;
    FrontLayer c = flag(&ViewState::settings_open);
    c.name = "settings modal";
    cases.push_back(c);
    c = flag(&ViewState::tuner_open);
    c.name = "tuner modal";
    cases.push_back(c);
    c = flag(&ViewState::save_sheet_open);
    c.name = "save-voice modal";
    cases.push_back(c);
    c = flag(&ViewState::about_open);
    c.name = "about sheet";
    cases.push_back(c);
    cases.push_back({"confirmation",
                     [](Window& w) { w.state.pending_confirmation = PendingConfirmation::delete_voice("Test Two"); },
                     [](Window& w) { w.state.pending_confirmation = {}; }});
    cases.push_back({"peak guard popover", [](Window& w) { click_node(w, toolkit::Role::Button, "Peak Guard"); }, escape});
    cases.push_back({"add-effect popover", [](Window& w) { click_node(w, toolkit::Role::Button, "Add FX"); }, escape});
    // Two layers at once. The box is inside the settings window, so the window has to be open
    // before the click. Closing goes the other way round: Escape and its frames deal with the
    // list, then the flag takes the window away.
    cases.push_back({"settings select list",
                     [](Window& w) {
                         w.state.settings_open = true;
                         click_node(w, toolkit::Role::ComboBox, "English");
                     },
                     [escape](Window& w) {
                         escape(w);
                         w.state.settings_open = false;
                     }});

    for (const FrontLayer& front : cases) {
        SCOPED_TRACE(front.name);
        // A new window for each case, so no focus, scroll offset or open layer is carried over
        // from the one before.
        Window w;
        w.frames(3);
        const auto knob = node(w, toolkit::Role::Slider, "Threshold");
        ASSERT_TRUE(knob.has_value());
        const Pos2 rack_point = knob->bounds.center();
        // Asks the tree on each call, as the node saved above keeps its old bounds. The knob must
        // still be in the tree behind the front layer, because the result is dereferenced
        // unchecked.
        const auto knob_top = [&] { return node(w, toolkit::Role::Slider, "Threshold")->bounds.top(); };
        toolkit::request_focus(w.f.ctx, knob->id);
        w.frames(2);
        // The control run with nothing in front. Without it the loop below could pass merely
        // because the knob never reacted to keys.
        w.f.key(Key::ArrowUp);
        w.frame();
        ASSERT_TRUE(queued_control(w)) << "the focused knob takes the arrows";

        front.open(w);
        // A click that opened it may have moved focus: the knob holds it again.
        toolkit::request_focus(w.f.ctx, knob->id);
        w.frames(3);
        // Measured with the layer already up, so that a shift caused by opening it is not counted
        // as scrolling.
        const float top = knob_top();
        // Each key gets its own frame and its own check: the actions last for one frame, so a
        // single check at the end would miss all keys but the last.
        for (const Key k : {Key::ArrowUp, Key::ArrowDown, Key::PageUp, Key::Home}) {
            w.f.key(k);
            w.frame();
            EXPECT_FALSE(queued_control(w)) << int(k);
        }
        wheel(w, rack_point);
        // The first frame takes the wheel event; the second lets a changed offset show in the
        // knob's bounds.
        w.frames(2);
        EXPECT_FLOAT_EQ(knob_top(), top) << "the rack scrolled behind";
        EXPECT_NE(toolkit::focused_id(w.f.ctx), knob->id);

        // Focus is not requested again from here on, so the knob can hold it afterwards only if it
        // was handed back.
        front.close(w);
        w.frames(4);
        EXPECT_EQ(toolkit::focused_id(w.f.ctx), knob->id);
        w.f.key(Key::ArrowUp);
        w.frame();
        EXPECT_TRUE(queued_control(w)) << "focus came back to the knob";
    }
}

TEST(FrontLayer, TheWheelOverAnOpenListScrollsTheListNotTheRack) {
    Window w(1180.0f, 620.0f);
    w.state.settings_open = true;
    w.frames(3);
    click_node(w, toolkit::Role::ComboBox, "English");
    std::vector<toolkit::AccessNode> options;
    for (const auto& [id, n] : toolkit::accessibility_output(w.f.ctx).nodes) {
        // One of the two names is enough. The first node found serves both as the target for the
        // pointer and as the mark whose movement is measured.
        if (n.label == "Deutsch" || n.label == "Русский") options.push_back(n);
    }
    ASSERT_FALSE(options.empty());
    const Pos2 over = options.front().bounds.center();
    const float before = options.front().bounds.top();
    wheel(w, over);
    w.frames(2);
    // Starts out equal to before, so an option that has dropped out of the tree fails the
    // EXPECT_LT instead of passing unnoticed.
    float after = before;
    for (const auto& [id, n] : toolkit::accessibility_output(w.f.ctx).nodes) {
        if (n.label == options.front().label) after = n.bounds.top();
    }
    EXPECT_LT(after, before) << "the list took the wheel";
}

}  // namespace brontavale::test

namespace brontavale::test {

TEST(RightRail, AShortWindowScrollsTheColumnToItsEnd) {
    Window w(940.0f, 620.0f);
    w.frames(3);
    // Reads the scroll area's stored state afresh on each call. It is empty until the area has
    // stored something under this id, hence the ASSERT after the first frames.
    const auto rail = [&] {
        return w.f.ctx.data([](const toolkit::IdTypeMap& d) {
            return d.get_temp<toolkit::ScrollState>(toolkit::Id::from_text("right-studio-rail"));
        });
    };
    ASSERT_TRUE(rail().has_value());
    const Rect view = rail()->inner_rect;
    // The precondition for the rest: if the column fitted, the wheel would have nothing to do and
    // the checks at the end would prove nothing.
    EXPECT_GT(rail()->content_size.y, view.height()) << "the column is taller than its room";
    // The level's label starts at the view's left edge; its value ends at the right one.
    const auto level = w.painted("Level");
    ASSERT_TRUE(level.has_value());
    EXPECT_FLOAT_EQ(level->left(), view.left());
    EXPECT_LE(w.painted("Peak")->right(), view.right());
    // Ten turns of six lines, 60 in all. The last two checks also need the column to stop at its
    // end, since running on would carry MASTER OUT above the view's top.
    for (int i = 0; i < 10; ++i) {
        wheel(w, view.center());
        w.frame();
    }
    w.frames(2);
    const auto out = w.painted("MASTER OUT");
    ASSERT_TRUE(out.has_value());
    EXPECT_LE(out->bottom(), view.bottom() + 0.5f);
    EXPECT_GE(out->top(), view.top());
}

}  // namespace brontavale::test

namespace brontavale::test {

// Nothing moves under the pointer when the unsaved dot comes or the voice's
// name changes: the compare pair, the deck's right group and the menus stay put.
TEST(StablePlaces, TheDotAndTheNameMoveNoControl) {
    struct Look {
        const char* name;
        bool unsaved;
    };
    // Neighbouring rows separate the causes: the first two differ in the name alone, the second
    // and third in the dot alone. The last one strains the name's box with the dot showing.
    const Look looks[] = {{"", false}, {"Studio DI", false}, {"Studio DI", true},
                          {"A voice with a very long name indeed, longer than any box", true}};
    for (const float width : {940.0f, 1180.0f}) {
        // Set anew for each width, because places may differ between widths. The first look
        // becomes the reference for the other three, and the comparison is exact, with no
        // tolerance.
        std::optional<std::array<float, 4>> first;
        for (const Look& look : looks) {
            Window w(width, 760.0f);
            w.view.voice_name = look.name;
            w.view.unsaved = look.unsaved;
            w.frames(3);
            const auto b = w.painted("B");
            const auto voice_menu = w.painted("Voice");
            const auto help_menu = w.painted("Help");
            const auto guard = w.painted("Peak Guard");
            ASSERT_TRUE(b && voice_menu && help_menu && guard) << look.name;
            const std::array<float, 4> places{b->left(), voice_menu->left(), help_menu->left(), guard->left()};
            if (!first) first = places;
            EXPECT_EQ(places, *first) << width << " " << look.name << " " << look.unsaved;
        }
    }
}

}  // namespace brontavale::test

namespace brontavale::test {

// Both layers have the Foreground order, so that alone cannot rank them. The two runs cover both
// arrivals: the toast standing before the modal opens, and the toast coming up while the modal is
// already there.
TEST(StablePlaces, ToastsLieBeneathAnOpenModal) {
    const toolkit::LayerId toast{toolkit::Order::Foreground, toolkit::Id::from_text("brontavale-toast-stack")};
    const toolkit::LayerId modal{toolkit::Order::Foreground, toolkit::Id::from_text("brontavale-settings").with("dialog")};
    for (const bool failure_first : {true, false}) {
        Window w;
        if (failure_first) w.idle_reason = "Audio is not running.";
        w.frames(2);
        w.state.settings_open = true;
        w.frames(2);
        w.idle_reason = "Audio is not running.";
        // Checked on three frames in a row, because the rank must hold on the frame where the
        // toast arrives as well as on those after it.
        for (int i = 0; i < 3; ++i) {
            w.frame();
            ASSERT_TRUE(w.painted("Audio is not available").has_value());
            const bool beneath = w.f.ctx.read(
                [&](const toolkit::ContextState& s) { return toolkit::layer_rank(s, toast) < toolkit::layer_rank(s, modal); });
            EXPECT_TRUE(beneath) << failure_first << " frame " << i;
        }
    }
}

}  // namespace brontavale::test

namespace brontavale::test {

// The language list in the settings window at the minimum and the default
// size: it opens inside the window, every language can be reached, and with
// BV_RACK_PICTURES it is written out to look at.
TEST(FrontLayerPicture, TheLanguageListStaysInsideTheWindow) {
    struct Size {
        int width, height;
        const char* name;
    };
    for (const Size size : {Size{940, 620, "language-list-940x620"}, Size{1180, 760, "language-list-1180x760"}}) {
        Window w(float(size.width), float(size.height));
        raster_kit::RasterRenderer renderer = raster_kit::new_raster_renderer(false);
        views_test::Picture picture(size.width, size.height);
        // Renders after every frame, since w.f.last holds just the latest output. The picture
        // therefore matches the last frame drawn whenever it is written out.
        const auto shoot = [&](int n) {
            for (int i = 0; i < n; ++i) {
                w.frame();
                views_test::render_frame(renderer, picture, w.f.last, toolkit::Color32::BLACK);
            }
        };
        w.state.settings_open = true;
        shoot(20);  // the window's entrance has settled
        const auto field = node(w, toolkit::Role::ComboBox, "English");
        ASSERT_TRUE(field.has_value());
        w.f.click(field->bounds.center());
        shoot(4);
        views_test::write_if_asked(picture, size.name);
        std::optional<Rect> russian;
        // Turns the wheel until the row shows up, at most 12 times. A match counts only when it is
        // taller than 20 points, so a thinner node with that label does not end the search.
        for (int turn = 0; turn < 12 && !russian; ++turn) {
            for (const auto& [id, n] : toolkit::accessibility_output(w.f.ctx).nodes) {
                if (n.label == "Русский" && n.bounds.height() > 20.0f) russian = n.bounds;
            }
            if (!russian) {
                // The list may lie above or below its field, so the pointer aims 60 points towards
                // the roomier side. In a window 620 high, a field with its top at 400 is past 310,
                // and the wheel goes above it.
                wheel(w, field->bounds.center() + toolkit::Vec2{0.0f, field->bounds.top() > float(size.height) / 2 ? -60.0f : 60.0f});
                shoot(1);
            }
        }
        ASSERT_TRUE(russian.has_value()) << size.name;
        EXPECT_GE(russian->top(), 0.0f);
        EXPECT_LE(russian->bottom(), float(size.height));
    }
}

}  // namespace brontavale::test
