// The child window against a real X server (run under xvfb-run): the test
// is the host, with its own connection and a top-level window as parent.
#include "brontavale/plugin/window/child_window.hpp"
#include "test_support/command_output.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <string>
#include <optional>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <tuple>
#include <variant>
#include <vector>

namespace {

using namespace brontavale::plugin;
using Kind = ChildWindowErrorKind;
namespace event = toolkit::event;

struct Host {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t parent = 0;

    Host() {
        parent = xcb_generate_id(c);
        const std::uint32_t values[] = {screen->white_pixel};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, parent, screen->root, 0, 0, 640, 480, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_map_window(c, parent);
        sync();
    }
    ~Host() { xcb_disconnect(c); }
    void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    // The window's pixels as the server holds them, without the padding byte.
    std::vector<std::uint32_t> pixels(xcb_window_t w, std::uint16_t width, std::uint16_t height) {
        std::vector<std::uint32_t> out;
        xcb_get_image_reply_t* r = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, width, height, 0xFFFFFFFF), nullptr);
        if (!r) return out;
        const auto* p = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(r));
        out.assign(p, p + std::size_t(width) * height);
        for (auto& v : out) v &= 0x00FFFFFF;
        std::free(r);
        return out;
    }
    // The pixels once they equal `expected`, or as they stand after 5 s: the
    // child draws over its own connection, which the server may read after
    // this one's request.
    std::vector<std::uint32_t> pixels_once(xcb_window_t w, std::uint16_t width, std::uint16_t height,
                                           const std::vector<std::uint32_t>& expected) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            std::vector<std::uint32_t> got = pixels(w, width, height);
            if (got == expected || std::chrono::steady_clock::now() >= until) return got;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

// Pumps until `done` holds or a second has passed.
template <class F>
bool pump_until(ChildWindow& w, F done) {
    for (int i = 0; i < 200; ++i) {
        (void)pump_child_window(w);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(ChildWindowX, SizesParentsAndThreads) {
    Host host;
    struct Case {
        std::uint32_t w, h;
        bool ok;
    };
    for (const Case c : {Case{4096, 4096, true}, Case{4097, 4096, false}, Case{8193, 10, false},
                         Case{8192, 2048, true}, Case{0, 0, true}}) {
        const auto window = attach_child_window(host.parent, c.w, c.h);
        EXPECT_EQ(window.has_value(), c.ok) << c.w << "x" << c.h;
        if (!c.ok) {
            EXPECT_EQ(window.error().kind, Kind::InvalidSize);
        }
    }
    // A window id nobody made, no id, and one beyond X's 32 bits: refused,
    // and the process (the host) carries on.
    for (const std::uint64_t parent : {std::uint64_t(host.parent) + 0x1000, std::uint64_t(0),
                                       std::uint64_t(1) << 33}) {
        const auto window = attach_child_window(parent, 100, 100);
        ASSERT_FALSE(window.has_value());
        EXPECT_EQ(window.error().kind, Kind::InvalidParent);
    }
    auto window = attach_child_window(host.parent, 100, 100);
    ASSERT_TRUE(window.has_value());
    std::thread other([&] {
        const auto resized = resize_child_window(*window, 50, 50);
        ASSERT_FALSE(resized.has_value());
        EXPECT_EQ(resized.error().kind, Kind::WrongThread);
    });
    other.join();
    EXPECT_EQ(resize_child_window(*window, 8193, 10).error().kind, Kind::InvalidSize);
    EXPECT_TRUE(resize_child_window(*window, 300, 200).has_value());
    EXPECT_EQ(child_window_size(*window), (std::pair<std::uint32_t, std::uint32_t>{300, 200}));
    const auto wrong = invalidate_child_window(*window, std::vector<std::uint32_t>(10));
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().kind, Kind::FrameSizeMismatch);
    EXPECT_EQ(wrong.error().expected, 60000u);
    EXPECT_EQ(wrong.error().given, 10u);
    EXPECT_EQ(collect_child_input(*window, 0.0f).error().kind, Kind::InvalidScale);

    // The host resizing our window: a size beyond the limits is not taken.
    const xcb_window_t id = child_window_id(*window);
    for (const auto& [w, h, want_w, want_h] : {std::tuple{320u, 240u, 320u, 240u}, std::tuple{9000u, 100u, 320u, 240u}}) {
        const std::uint32_t values[] = {w, h};
        xcb_configure_window(host.c, id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        host.sync();
        pump_until(*window, [] { return false; });
        EXPECT_EQ(child_window_size(*window), (std::pair{want_w, want_h})) << w;
    }
    // A zero size (a minimised host) is kept as zero while the window
    // itself stays 1 × 1.
    ASSERT_TRUE(resize_child_window(*window, 0, 0).has_value());
    pump_until(*window, [] { return false; });
    EXPECT_EQ(child_window_size(*window), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
    EXPECT_TRUE(invalidate_child_window(*window, {}).has_value());
    EXPECT_EQ(start_child_timer(*window, std::chrono::seconds(61), [] {}).error().text(), "Invalid child timer period");
}

TEST(ChildWindowX, BlackFirstThenThePostedFrameUnchanged) {
    Host host;
    auto window = attach_child_window(host.parent, 64, 48);
    ASSERT_TRUE(window.has_value()) << window.error().text();
    const xcb_window_t id = child_window_id(*window);
    ASSERT_NE(id, 0u);
    pump_until(*window, [] { return false; });  // the first Expose
    host.sync();
    const auto before = host.pixels(id, 64, 48);
    ASSERT_EQ(before.size(), 64u * 48u);
    EXPECT_EQ(std::count(before.begin(), before.end(), 0u), 64 * 48);

    std::vector<std::uint32_t> frame(64 * 48);
    for (std::uint32_t y = 0; y < 48; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) frame[y * 64 + x] = 0xFF000000u | (x * 4) << 16 | (y * 5) << 8 | (x ^ y);
    }
    ASSERT_TRUE(invalidate_child_window(*window, frame).has_value());
    std::vector<std::uint32_t> opaque(frame.size());
    std::ranges::transform(frame, opaque.begin(), [](std::uint32_t v) { return v & 0x00FFFFFF; });
    const auto after = host.pixels_once(id, 64, 48, opaque);
    ASSERT_EQ(after.size(), frame.size());
    for (std::size_t i = 0; i < frame.size(); ++i) ASSERT_EQ(after[i], frame[i] & 0x00FFFFFF) << i;

    // More than one request's worth (the server runs without big requests:
    // 256 KiB each) goes in bands.
    ASSERT_TRUE(resize_child_window(*window, 640, 480).has_value());
    std::vector<std::uint32_t> large(640 * 480);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = std::uint32_t(i * 2654435761u) & 0x00FFFFFF;
    ASSERT_TRUE(invalidate_child_window(*window, large).has_value());
    EXPECT_EQ(host.pixels_once(id, 640, 480, large), large);
}

// A frame that changed in part sends only that part; the window keeps the
// whole for its next exposure.
TEST(ChildWindowX, AChangedRectangleGoesOutAlone) {
    Host host;
    auto window = attach_child_window(host.parent, 64, 48);
    ASSERT_TRUE(window.has_value()) << window.error().text();
    const xcb_window_t id = child_window_id(*window);
    pump_until(*window, [] { return false; });
    std::vector<std::uint32_t> frame(64 * 48, 0x00102030u);
    // Nothing posted yet: the first goes out whole, whatever it names.
    const PixelRect none[] = {{0, 0, 0, 0}};
    ASSERT_TRUE(invalidate_child_window_rects(*window, frame, none).has_value());
    EXPECT_EQ(host.pixels_once(id, 64, 48, frame), frame);
    std::vector<std::uint32_t> next = frame;
    for (std::uint32_t y = 10; y < 20; ++y) {
        for (std::uint32_t x = 5; x < 40; ++x) next[y * 64 + x] = 0x00A0B0C0u;
    }
    next[0] = 0x00FFFFFFu;  // outside the rectangle told of: never sent
    const PixelRect changed[] = {{5, 10, 35, 10}, {60, 40, 100, 100}};
    ASSERT_TRUE(invalidate_child_window_rects(*window, next, changed).has_value());
    std::vector<std::uint32_t> shown = next;
    shown[0] = frame[0];
    EXPECT_EQ(host.pixels_once(id, 64, 48, shown), shown);
    EXPECT_EQ(invalidate_child_window_rects(*window, std::vector<std::uint32_t>(5), changed).error().kind,
              Kind::FrameSizeMismatch);
}

// Hidden is unmapped (the window or any ancestor), wholly covered, or of no
// size; shown again, it says so at once.
TEST(ChildWindowX, VisibleOnlyWhileSomeoneCanSeeIt) {
    Host host;
    // The host's editor area is a window inside its top level, as hosts' are.
    const xcb_window_t area = xcb_generate_id(host.c);
    xcb_create_window(host.c, XCB_COPY_FROM_PARENT, area, host.parent, 10, 10, 200, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      host.screen->root_visual, 0, nullptr);
    xcb_map_window(host.c, area);
    host.sync();
    auto window = attach_child_window(area, 100, 100);
    ASSERT_TRUE(window.has_value()) << window.error().text();
    EXPECT_TRUE(pump_until(*window, [&] { return child_window_visible(*window); }));
    xcb_unmap_window(host.c, host.parent);
    host.sync();
    EXPECT_TRUE(pump_until(*window, [&] { return !child_window_visible(*window); }));
    xcb_map_window(host.c, host.parent);
    host.sync();
    EXPECT_TRUE(pump_until(*window, [&] { return child_window_visible(*window); }));
    // Another top level over all of it.
    const xcb_window_t cover = xcb_generate_id(host.c);
    const std::uint32_t values[] = {1};
    xcb_create_window(host.c, XCB_COPY_FROM_PARENT, cover, host.screen->root, 0, 0, 640, 480, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, host.screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(host.c, cover);
    host.sync();
    EXPECT_TRUE(pump_until(*window, [&] { return !child_window_visible(*window); }));
    xcb_unmap_window(host.c, cover);
    host.sync();
    EXPECT_TRUE(pump_until(*window, [&] { return child_window_visible(*window); }));
    ASSERT_TRUE(resize_child_window(*window, 0, 0).has_value());
    EXPECT_FALSE(child_window_visible(*window));
}

TEST(ChildWindowX, AnXEmbedClientWithRealButtonsAndWheel) {
    Host host;
    auto window = attach_child_window(host.parent, 100, 100);
    ASSERT_TRUE(window.has_value()) << window.error().text();
    const xcb_window_t id = child_window_id(*window);
    const char name[] = "_XEMBED_INFO";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(host.c, xcb_intern_atom(host.c, 1, sizeof name - 1, name), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_get_property_reply_t* info = xcb_get_property_reply(
        host.c, xcb_get_property(host.c, 0, id, atom->atom, atom->atom, 0, 2), nullptr);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(xcb_get_property_value_length(info), 8);
    const auto* words = static_cast<const std::uint32_t*>(xcb_get_property_value(info));
    EXPECT_EQ(words[0], 0u);  // version
    EXPECT_EQ(words[1], 1u);  // mapped
    std::free(info);
    std::free(atom);

    const auto fake = [&](std::uint8_t type, std::uint8_t detail, std::int16_t x = 0, std::int16_t y = 0) {
        xcb_test_fake_input(host.c, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? host.screen->root : XCB_NONE,
                            x, y, 0);
    };
    fake(XCB_MOTION_NOTIFY, 0, 30, 40);
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    fake(XCB_BUTTON_PRESS, 4);
    fake(XCB_BUTTON_RELEASE, 4);
    fake(XCB_MOTION_NOTIFY, 0, 300, 300);  // out of our window, still in the host's
    host.sync();
    std::vector<toolkit::Event> events;
    for (int i = 0; i < 100; ++i) {
        (void)pump_child_window(*window);
        if (auto input = collect_child_input(*window, 2.0f)) {
            events.insert(events.end(), input->events.begin(), input->events.end());
        }
        const bool gone = std::any_of(events.begin(), events.end(), [](const auto& e) {
            return std::holds_alternative<event::PointerGone>(e);
        });
        if (gone) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<event::PointerButtonEvent> buttons;
    std::vector<event::MouseWheel> wheels;
    for (const auto& e : events) {
        if (const auto* b = std::get_if<event::PointerButtonEvent>(&e)) buttons.push_back(*b);
        if (const auto* w = std::get_if<event::MouseWheel>(&e)) wheels.push_back(*w);
    }
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_TRUE(buttons[0].pressed);
    EXPECT_FALSE(buttons[1].pressed);
    EXPECT_EQ(buttons[0].button, toolkit::PointerButton::Primary);
    EXPECT_EQ(buttons[0].pos, (toolkit::Pos2{15, 20}));  // points at scale 2
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_EQ(wheels[0].delta, (toolkit::Vec2{0, 1}));
    // Leaving our window is PointerGone (the focus the press took may
    // arrive around it).
    const auto gone = std::find_if(events.begin(), events.end(),
                                   [](const auto& e) { return std::holds_alternative<event::PointerGone>(e); });
    ASSERT_NE(gone, events.end());
    const auto wheel = std::find_if(events.begin(), events.end(),
                                    [](const auto& e) { return std::holds_alternative<event::MouseWheel>(e); });
    EXPECT_LT(wheel, gone);
    // The press left the keyboard focus where it was; the owner asks for it
    // when typing starts.
    const auto focus_now = [&] {
        xcb_window_t focused = 0;
        if (xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(host.c, xcb_get_input_focus(host.c), nullptr)) {
            focused = f->focus;
            std::free(f);
        }
        return focused;
    };
    (void)pump_child_window(*window);
    EXPECT_NE(focus_now(), id);
    EXPECT_FALSE(child_window_embedded(*window));
    ASSERT_TRUE(request_child_keyboard_focus(*window).has_value());
    xcb_window_t focused = 0;
    for (int i = 0; i < 100 && focused != id; ++i) {
        (void)pump_child_window(*window);
        focused = focus_now();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(focused, id);
}

// Under an XEmbed host (its embedder told us so) a click asks the embedder
// for the focus, and the embedder's focus messages are the window's focus.
TEST(ChildWindowX, AnXEmbedHostIsAskedForTheFocus) {
    Host host;
    auto window = attach_child_window(host.parent, 100, 100);
    ASSERT_TRUE(window.has_value()) << window.error().text();
    const xcb_window_t id = child_window_id(*window);
    const char name[] = "_XEMBED";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(host.c, xcb_intern_atom(host.c, 0, sizeof name - 1, name), nullptr);
    ASSERT_NE(atom, nullptr);
    const xcb_atom_t xembed = atom->atom;
    std::free(atom);
    const auto send = [&](std::uint32_t message, std::uint32_t data1) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = id;
        e.type = xembed;
        e.data.data32[0] = XCB_CURRENT_TIME;
        e.data.data32[1] = message;
        e.data.data32[3] = data1;
        xcb_send_event(host.c, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
        host.sync();
    };
    send(0, host.parent);  // XEMBED_EMBEDDED_NOTIFY
    ASSERT_TRUE(pump_until(*window, [&] { return child_window_embedded(*window); }));

    xcb_test_fake_input(host.c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, host.screen->root, 30, 40, 0);
    xcb_test_fake_input(host.c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(host.c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    host.sync();
    // The request reaches the embedder: the host, which made the parent.
    bool asked = false;
    for (int i = 0; i < 200 && !asked; ++i) {
        (void)pump_child_window(*window);
        while (xcb_generic_event_t* e = xcb_poll_for_event(host.c)) {
            if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                const auto& m = *reinterpret_cast<xcb_client_message_event_t*>(e);
                asked |= m.type == xembed && m.window == host.parent && m.data.data32[1] == 3;  // REQUEST_FOCUS
            }
            std::free(e);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(asked);

    send(4, 0);  // XEMBED_FOCUS_IN
    send(5, 0);  // XEMBED_FOCUS_OUT
    std::vector<bool> focus;
    pump_until(*window, [&] {
        if (auto input = collect_child_input(*window, 1.0f)) {
            for (const auto& e : input->events) {
                if (const auto* f = std::get_if<event::WindowFocused>(&e)) focus.push_back(f->focused);
            }
        }
        return focus.size() >= 2;
    });
    EXPECT_EQ(focus, (std::vector<bool>{true, false}));
}

TEST(ChildWindowX, TheTimerRunsFromTicksAndStopsWithTheWindow) {
    Host host;
    auto window = attach_child_window(host.parent, 20, 20);
    ASSERT_TRUE(window.has_value()) << window.error().text();
    int ticks = 0;
    ASSERT_TRUE(start_child_timer(*window, std::chrono::milliseconds(16), [&] { ++ticks; }).has_value());
    EXPECT_EQ(child_timer_period(*window), 16u);
    ASSERT_TRUE(child_window_tick(*window).has_value());
    ASSERT_TRUE(child_window_tick(*window).has_value());
    EXPECT_EQ(ticks, 2);
    // The host destroys its window, and with it ours.
    xcb_destroy_window(host.c, host.parent);
    host.sync();
    pump_until(*window, [&] { return child_window_id(*window) == 0; });
    EXPECT_EQ(child_window_id(*window), 0u);
    EXPECT_EQ(child_window_tick(*window).error().kind, Kind::WindowDestroyed);
    EXPECT_EQ(ticks, 2);
}

struct Keyboard {
    Host& host;
    xcb_key_symbols_t* syms = xcb_key_symbols_alloc(host.c);
    ~Keyboard() { xcb_key_symbols_free(syms); }
    xcb_keycode_t code(std::uint32_t keysym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms, keysym);
        const xcb_keycode_t c = codes ? codes[0] : 0;
        std::free(codes);
        return c;
    }
    void key(xcb_keycode_t code, bool press) {
        xcb_test_fake_input(host.c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    void tap(std::uint32_t keysym) {
        key(code(keysym), true);
        key(code(keysym), false);
    }
};

std::vector<toolkit::Event> take_events(ChildWindow& w, std::size_t at_least) {
    std::vector<toolkit::Event> all;
    for (int i = 0; i < 200 && all.size() < at_least; ++i) {
        (void)pump_child_window(w);
        auto input = collect_child_input(w, 1.0f);
        if (input) all.insert(all.end(), input->events.begin(), input->events.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return all;
}

// A window with the keyboard focus, its focus event taken.
ChildResult<ChildWindow> focused_window(Host& host) {
    auto window = attach_child_window(host.parent, 100, 100);
    if (!window) return window;
    xcb_set_input_focus(host.c, XCB_INPUT_FOCUS_PARENT, child_window_id(*window), XCB_CURRENT_TIME);
    host.sync();
    (void)take_events(*window, 1);
    return window;
}

TEST(ChildWindowX, RealKeysThroughTheTableAndAFloodResynchronises) {
    Host host;
    auto window = focused_window(host);
    ASSERT_TRUE(window.has_value()) << window.error().text();

    Keyboard kb{host};
    struct Case {
        std::uint32_t keysym;
        toolkit::Key key;
    };
    const Case cases[] = {{XKB_KEY_a, toolkit::Key::A},          {XKB_KEY_F13, toolkit::Key::F13},
                          {XKB_KEY_bracketleft, toolkit::Key::OpenBracket}, {XKB_KEY_Escape, toolkit::Key::Escape},
                          {XKB_KEY_KP_Subtract, toolkit::Key::Minus},       {XKB_KEY_Return, toolkit::Key::Enter}};
    for (const Case& c : cases) {
        if (kb.code(c.keysym) == 0) continue;  // not in this server's keymap
        kb.tap(c.keysym);
        host.sync();
        const auto events = take_events(*window, 2);
        std::vector<event::KeyEvent> keys;
        for (const auto& e : events) {
            if (const auto* k = std::get_if<event::KeyEvent>(&e)) keys.push_back(*k);
        }
        ASSERT_EQ(keys.size(), 2u) << std::hex << c.keysym;
        EXPECT_EQ(keys[0].key, c.key);
        EXPECT_TRUE(keys[0].pressed);
        EXPECT_FALSE(keys[1].pressed);
    }

    // Shift gives the shifted character as text.
    const xcb_keycode_t shift = kb.code(XKB_KEY_Shift_L);
    kb.key(shift, true);
    kb.tap(XKB_KEY_a);
    kb.key(shift, false);
    host.sync();
    std::string typed;
    for (const auto& e : take_events(*window, 3)) {
        if (const auto* t = std::get_if<event::Text>(&e)) typed += t->text;
    }
    EXPECT_EQ(typed, "A");

    // 300 taps are well over 512 events (press, text, release; taps in the
    // same millisecond read as repeats) with no frame taking them: the queue
    // resynchronises instead of growing.
    for (int i = 0; i < 300; ++i) kb.tap(XKB_KEY_a);
    host.sync();
    // Everything the server sent, read in well over the time it takes.
    for (int i = 0; i < 40; ++i) {
        (void)pump_child_window(*window);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto flood = collect_child_input(*window, 1.0f);
    ASSERT_TRUE(flood.has_value());
    const auto& events = flood->events;
    ASSERT_LE(events.size(), CHILD_EVENT_LIMIT);
    ASSERT_GE(events.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<event::PointerGone>(events[0]));
    EXPECT_FALSE(std::get<event::WindowFocused>(events[1]).focused);
    EXPECT_TRUE(std::get<event::WindowFocused>(events[2]).focused);
}

}  // namespace

namespace {

// A shell command's output while the window answers the X server: another
// client asking for our selection waits for us to pump.
std::string output_while_pumping(ChildWindow& window, const std::string& command) {
    return test_support::command_output_while(command, [&] {
        (void)pump_child_window(window);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
}

// Ctrl+V on the window; what the paste brought (none when nothing came).
std::optional<std::string> paste(Keyboard& kb, ChildWindow& window) {
    const xcb_keycode_t ctrl = kb.code(XKB_KEY_Control_L);
    kb.key(ctrl, true);
    kb.tap(XKB_KEY_v);
    kb.key(ctrl, false);
    kb.host.sync();
    for (int i = 0; i < 200; ++i) {
        (void)pump_child_window(window);
        if (auto input = collect_child_input(window, 1.0f)) {
            for (const auto& e : input->events) {
                if (const auto* p = std::get_if<event::Paste>(&e)) return p->text;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

xcb_window_t clipboard_owner(Host& host) {
    const char name[] = "CLIPBOARD";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(host.c, xcb_intern_atom(host.c, 0, sizeof name - 1, name), nullptr);
    if (!atom) return XCB_NONE;
    xcb_window_t owner = XCB_NONE;
    if (auto* r = xcb_get_selection_owner_reply(host.c, xcb_get_selection_owner(host.c, atom->atom), nullptr)) {
        owner = r->owner;
        std::free(r);
    }
    std::free(atom);
    return owner;
}

// Runs an xclip copy and waits until its background process owns the
// selection (the first process returns before).
void xclip_copy(Host& host, ChildWindow& window, const std::string& command) {
    const xcb_window_t before = clipboard_owner(host);
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (int i = 0; i < 400; ++i) {
        const xcb_window_t owner = clipboard_owner(host);
        if (owner != XCB_NONE && owner != before) return;
        (void)pump_child_window(window);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FAIL() << "xclip never took the clipboard";
}

}  // namespace

// The window's clipboard against another X client, xclip: what the editor
// copies xclip reads, and what xclip holds Ctrl+V pastes, its CR LF as LF;
// too much text, and a clipboard nobody owns, paste nothing and say why.
TEST(ChildWindowX, CopyAndPasteWithAnotherClient) {
    if (std::system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "xclip is not installed";
    Host host;
    auto window = focused_window(host);
    ASSERT_TRUE(window.has_value()) << window.error().text();
    ASSERT_TRUE(set_child_clipboard_text(*window, "Funk Filter \u266F\nline two").has_value());
    EXPECT_EQ(output_while_pumping(*window, "xclip -selection clipboard -o"), "Funk Filter \u266F\nline two");
    const std::string targets = output_while_pumping(*window, "xclip -selection clipboard -o -t TARGETS");
    EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
    // Our own text pastes without asking anyone.
    Keyboard kb{host};
    EXPECT_EQ(paste(kb, *window), "Funk Filter \u266F\nline two");

    // xclip forks and owns the selection until another client takes it.
    xclip_copy(host, *window, "printf 'a\\r\\nb \\342\\231\\257' | xclip -selection clipboard -i");
    EXPECT_EQ(paste(kb, *window), "a\nb \u266F");
    EXPECT_FALSE(take_child_clipboard_error(*window));

    xclip_copy(host, *window, "head -c 70000 /dev/zero | tr '\\0' a | xclip -selection clipboard -i");
    EXPECT_EQ(paste(kb, *window), std::nullopt);
    auto error = take_child_clipboard_error(*window);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, Kind::ClipboardTooLarge);

    const char name[] = "CLIPBOARD";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(host.c, xcb_intern_atom(host.c, 0, sizeof name - 1, name), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_set_selection_owner(host.c, XCB_NONE, atom->atom, XCB_CURRENT_TIME);
    std::free(atom);
    host.sync();
    EXPECT_EQ(paste(kb, *window), std::nullopt);
    error = take_child_clipboard_error(*window);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, Kind::ClipboardUnavailable);
}
