// The program's window for real: under a virtual X server, with a private
// JACK server for its audio and a scratch data folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <thread>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "scratch.hpp"
#include "brontavale/storage/voice_bank.hpp"
#include "brontavale/shell/launch.hpp"
#include "brontavale/shell/window.hpp"
#include "test_support/jack_server.hpp"
#include "test_support/no_hang.hpp"
#include "test_support/screenshot.hpp"
#include "window_facts.hpp"
#include "test_support/tree_paths.hpp"
#include "toolkit/input_state.hpp"
#include "toolkit/painter.hpp"

extern char** environ;

namespace brontavale {
namespace {

struct Probe {
    int x, y;
    std::uint32_t rgb;
};

void expect_pixels(const test_support::Image& shot, std::initializer_list<Probe> probes, const char* what) {
    for (const Probe& p : probes) EXPECT_EQ(shot.rgb(p.x, p.y), p.rgb) << what << " at " << p.x << "," << p.y;
}

// The program under Xvfb from a scratch data folder, optionally with a
// settings file in it; the shot, or an empty image when it failed.
struct Shot {
    bv_test::ScratchDir home;
    test_support::Image image;
    std::filesystem::path data() const { return home / "Varnok Software" / "Brontavale"; }
};

// With BV_WINDOW_SHOTS=<folder>, a shot is also copied there as <name>.png to look at.
void keep_if_asked(const std::filesystem::path& png, std::string_view name) {
    const char* folder = std::getenv("BV_WINDOW_SHOTS");
    if (folder == nullptr || name.empty()) return;
    std::error_code ec;
    std::filesystem::copy_file(png, std::filesystem::path(folder) / (std::string(name) + ".png"),
                               std::filesystem::copy_options::overwrite_existing, ec);
}

std::unique_ptr<Shot> shoot(const std::vector<std::string>& args, const std::string& settings = {},
                            const std::vector<std::string>& user_voices = {}, std::string_view keep_as = {}) {
    auto shot = std::make_unique<Shot>();
    if (!settings.empty()) {
        std::filesystem::create_directories(shot->data());
        std::ofstream(shot->data() / "settings.json") << settings;
    }
    for (const std::string& name : user_voices) {
        const auto saved = brontavale::storage::bank_save(shot->data(), name, bv_engine::RackState::default_rack());
        EXPECT_TRUE(saved.has_value()) << name;
    }
    EXPECT_EQ(setenv("BRONTAVALE_DATA_HOME", shot->home.path().c_str(), 1), 0);
    const std::string png = (shot->home / "window.png").string();
    std::vector<std::string> all{"--frames", "4"};
    all.insert(all.end(), args.begin(), args.end());
    const int rc = test_support::shoot_under_xvfb(test_support::in_tree(BRONTAVALE_PATH), all, png);
    unsetenv("BRONTAVALE_DATA_HOME");
    EXPECT_EQ(rc, 0);
    shot->image = test_support::load_png(png);
    keep_if_asked(png, keep_as);
    return shot;
}

constexpr std::string_view LIGHT_TEAL_SETTINGS = R"({
  "schemaVersion": 1,
  "audio": {"input": null, "output": null, "sampleRate": 48000, "bufferFrames": 256},
  "lastPreset": null,
  "appearance": {"appearance": "light", "accent": "teal"}
})";

class ProgramWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
        const std::string jack_error = jack_.start();
        ASSERT_TRUE(jack_error.empty()) << jack_error;
        // Also points the program, started with this environment, at it.
        auto backend = test_support::connect_jack_backend(jack_);
        ASSERT_TRUE(backend.has_value()) << backend.error();
        backend->reset();
    }
    test_support::JackServer jack_;
};

// Run by CTest without a display: the program brings its own Xvfb.
TEST_F(ProgramWindow, OpensOnJackWithItsChromeInTheDarkAmberTheme) {
    const auto shot = shoot({});
    ASSERT_EQ(shot->image.width, 1180);
    ASSERT_EQ(shot->image.height, 760);
    // Title bar 44 high with its bottom line, deck 40, status bar 29 with its
    // top rule; the body between shows the side panel's surface, the rack
    // page on the backdrop and the master card.
    expect_pixels(shot->image,
                  {{600, 22, 0x0c0f14}, {600, 43, 0x2c3442}, {600, 44, 0x13171e}, {600, 82, 0x13171e},
                   {600, 83, 0x2c3442}, {227, 84, 0x13171e}, {227, 400, 0x13171e},
                   {1170, 400, 0x13171e}, {600, 730, 0x0d0e12}, {600, 731, 0x2c3442}, {600, 745, 0x13171e}},
                  "dark");

    // The toolkit state is written at exit; the first audio start writes no settings.
    EXPECT_TRUE(std::filesystem::is_regular_file(shot->data() / "ui-state.json"));
    EXPECT_FALSE(std::filesystem::exists(shot->data() / "settings.json"));
}

TEST_F(ProgramWindow, TakesTheLightTealThemeFromItsSettings) {
    const auto shot = shoot({}, std::string(LIGHT_TEAL_SETTINGS));
    ASSERT_EQ(shot->image.width, 1180);
    expect_pixels(shot->image,
                  {{600, 22, 0xf5f6f9}, {600, 43, 0xd6dce6}, {600, 60, 0xeceff4}, {227, 380, 0xeceff4},
                   {1170, 400, 0xf5f6f9}, {600, 731, 0xd6dce6}, {600, 745, 0xeceff4}},
                  "light");
}

TEST_F(ProgramWindow, TheMasterColumnNeedsNineHundredPoints) {
    const std::string flag(NO_MINIMUM_SIZE_FLAG);
    const auto narrow = shoot({"--size", "899x700", flag});
    const auto wide = shoot({"--size", "900x700", flag});
    ASSERT_EQ(narrow->image.width, 899);
    ASSERT_EQ(wide->image.width, 900);
    // The side panel in both; the master card only from 900.
    expect_pixels(narrow->image, {{227, 400, 0x13171e}, {800, 90, 0x0d0e12}, {898, 400, 0x0d0e12}}, "899");
    expect_pixels(wide->image, {{227, 400, 0x13171e}, {800, 90, 0x13171e}, {890, 400, 0x13171e}}, "900");
}

// A click in the second frame opens what it lands on: the Voice menu, the
// Peak Guard popover; each shows its raised card where the backdrop was.
TEST_F(ProgramWindow, ClicksOpenTheVoiceMenuAndThePeakGuardPopover) {
    // The Voice title after the caption's block of one width.
    const auto menu = shoot({"--pointer", "326,22", "--click"});
    expect_pixels(menu->image, {{420, 100, 0x1b2029}, {1170, 400, 0x13171e}}, "voice menu");
    const auto guard = shoot({"--pointer", "900,64", "--click"});
    expect_pixels(guard->image, {{1000, 180, 0x1b2029}, {300, 100, 0x0d0e12}}, "peak guard");
}

// Forty user voices (a few of them with "sub" in their names) and the
// factory ones in the side panel; the filter field, clicked in the second
// frame and typed into in the third, narrows both lists; the Modules tab
// shows the sixteen tiles.
std::vector<std::string> forty_user_voices() {
    const std::vector<std::string> words{"Sub Floor", "Round", "Fretless Night", "Grit", "Low Sub Choir", "Thumb",
                                         "Pocket", "Warm Tape", "Octave Sub Drop", "Plectrum"};
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back(words[std::size_t(i) % words.size()] + " " + std::to_string(i / 10 + 1));
    return names;
}

TEST_F(ProgramWindow, TheSidePanelListsTheVoicesFiltersThemAndShowsTheModules) {
    const std::string theme = std::getenv("BV_WINDOW_SHOTS_LIGHT") != nullptr ? std::string(LIGHT_TEAL_SETTINGS) : "";
    const auto voices = shoot({}, theme, forty_user_voices(), "side-voices");
    const auto filtered = shoot({"--pointer", "110,144", "--click", "--type", "sub", "--frames", "5"}, theme,
                                forty_user_voices(), "side-voices-filtered");
    const auto modules = shoot({"--pointer", "170,108", "--click"}, theme, forty_user_voices(), "side-modules");
    // The pointer on a user row: its hover fill, the bin beside it and the tooltip.
    const auto hovered = shoot({"--pointer", "100,242", "--frames", "40"}, theme, forty_user_voices(), "side-voices-hover");
    EXPECT_NE(hovered->image.rgba, voices->image.rgba);
    ASSERT_EQ(voices->image.width, 1180);
    ASSERT_EQ(filtered->image.width, 1180);
    ASSERT_EQ(modules->image.width, 1180);
    if (!theme.empty()) return;  // the pixels below are the dark palette's
    // The panel's surface along its right margin, where the backdrop was.
    for (const auto* shot : {voices.get(), filtered.get(), modules.get()}) {
        expect_pixels(shot->image, {{227, 100, 0x13171e}, {227, 600, 0x13171e}}, "side panel");
    }
    // Rows fill the list to the bottom without a filter; with "sub" the
    // eight matching user voices and five factory ones end well above it.
    EXPECT_NE(voices->image.rgba, filtered->image.rgba);
}

// Without a JACK server (and on a machine without a sound card): the first
// start fails and the two toasts stand in the bottom corner, over the master card.
TEST(ProgramWithoutAudio, ShowsTheTwoAudioToasts) {
    if (!test_support::on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    setenv("JACK_DEFAULT_SERVER", "brontavale-test-no-server", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    const auto shot = shoot({});
    ASSERT_EQ(shot->image.width, 1180);
    expect_pixels(shot->image, {{1170, 400, 0x13171e}, {1000, 600, 0x1b2029}, {1000, 700, 0x1b2029}}, "toasts");
}

// Run by CTest under xvfb-run: the window as the window system sees it.
TEST(WindowSystem, TheWindowCarriesTheApplicationIdIconAndSizes) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (CTest runs it under xvfb-run)";
    const auto motif = announce_motif_hints();
    ASSERT_NE(motif, nullptr);
    bv_test::ScratchDir dir;
    toolkit::shell::Options options = window_options(decode_window_icon());
    options.screenshot_path = (dir / "shot.png").string();
    options.screenshot_frames = 2;
    WindowFacts facts;
    const auto ran = toolkit::shell::run(std::move(options), toolkit::Context{}, [&](const toolkit::Context&) {
        if (!facts.found) facts = read_window_facts(std::string(APP_ID));
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().text();
    ASSERT_TRUE(facts.found);
    EXPECT_EQ(facts.res_class, APP_ID);
    EXPECT_EQ(facts.width, 1180);
    EXPECT_EQ(facts.height, 760);
    EXPECT_EQ(facts.min_width, 940);
    EXPECT_EQ(facts.min_height, 620);
    EXPECT_EQ(facts.icon_longs, 2u + 256u * 256u);  // width, height, then the pixels
    EXPECT_EQ(facts.motif_decorations, 0);          // borderless
}

// The title as desktops read it: UTF-8 in both name properties, whatever the
// C library's locale (the program never sets one), and kept current.
TEST(WindowSystem, TheTitleReachesTheWindowManagerAsUtf8) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (CTest runs it under xvfb-run)";
    bv_test::ScratchDir dir;
    toolkit::shell::Options options = window_options(nullptr);
    options.screenshot_path = (dir / "shot.png").string();
    options.screenshot_frames = 6;
    const std::vector<std::string> titles = {"\u2022 Test Two \u2014 Brontavale", "Тест \u2014 Brontavale"};
    std::vector<WindowFacts> seen;
    int frame = 0;
    const auto ran = toolkit::shell::run(std::move(options), toolkit::Context{}, [&](const toolkit::Context& ctx) {
        if (ctx.current_pass_index() != 0) return;
        // A title sent in one frame is on the window by the next.
        if (frame == 1 || frame == 3) seen.push_back(read_window_facts(std::string(APP_ID)));
        if (frame == 0 || frame == 2) {
            toolkit::send_viewport_cmd(ctx, toolkit::viewport_command::Title{titles[std::size_t(frame / 2)]});
        }
        ++frame;
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().text();
    ASSERT_EQ(seen.size(), titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        ASSERT_TRUE(seen[i].found);
        EXPECT_EQ(seen[i].net_wm_name, titles[i]);
        EXPECT_EQ(seen[i].net_wm_name_type, "UTF8_STRING");
        EXPECT_EQ(seen[i].wm_name, titles[i]);
        EXPECT_EQ(seen[i].wm_name_type, "UTF8_STRING");
    }
}

// Start-up benchmarks time the first frame by this report: when it comes,
// the X server already shows that frame, and it comes once.
TEST(WindowSystem, TheFirstFrameIsOnTheScreenWhenItIsReportedShown) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (CTest runs it under xvfb-run)";
    bv_test::ScratchDir dir;
    toolkit::shell::Options options = window_options(nullptr);
    options.screenshot_path = (dir / "shot.png").string();
    options.screenshot_frames = 3;
    constexpr std::uint32_t PAINTED = 0xc03020;
    const std::vector<std::pair<int, int>> probes = {{5, 5}, {600, 380}, {1170, 750}};
    std::vector<std::vector<std::uint32_t>> seen;
    options.first_frame_shown = [&] { seen.push_back(window_pixels(std::string(APP_ID), probes)); };
    const auto ran = toolkit::shell::run(std::move(options), toolkit::Context{}, [&](const toolkit::Context& ctx) {
        const toolkit::Rect screen = ctx.input([](const toolkit::InputState& i) { return i.screen_rect; });
        toolkit::layer_painter(ctx, toolkit::LayerId::background())
            .rect_filled(screen, toolkit::CornerRadius{}, toolkit::Color32::from_rgb(0xc0, 0x30, 0x20));
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().text();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::vector<std::uint32_t>(probes.size(), PAINTED));
}

// A square of `side` points drawn at `centre(frame)` each frame: before each
// frame the window shows it where the last frame drew it, and the background
// where the two frames before drew it and where this frame will.
void expect_square_shown_only_where_last_drawn(std::pair<int, int> (*centre)(int), float side) {
    bv_test::ScratchDir dir;
    toolkit::shell::Options options = window_options(nullptr);
    options.screenshot_path = (dir / "shot.png").string();
    options.screenshot_frames = 10;
    constexpr std::uint32_t BACKGROUND = 0x203040, SQUARE = 0xe0c020;
    int frame = -1;
    std::vector<std::string> wrong;
    const auto ran = toolkit::shell::run(std::move(options), toolkit::Context{}, [&](const toolkit::Context& ctx) {
        if (ctx.current_pass_index() == 0) {
            ++frame;
            if (frame >= 3) {
                const std::vector<std::pair<int, int>> probes = {centre(frame - 1), centre(frame - 2), centre(frame - 3),
                                                                 centre(frame)};
                const std::vector<std::uint32_t> seen = window_pixels(std::string(APP_ID), probes);
                const std::vector<std::uint32_t> expected = {SQUARE, BACKGROUND, BACKGROUND, BACKGROUND};
                if (seen != expected) wrong.push_back("before frame " + std::to_string(frame));
            }
        }
        const toolkit::Rect screen = ctx.input([](const toolkit::InputState& i) { return i.screen_rect; });
        auto painter = toolkit::layer_painter(ctx, toolkit::LayerId::background());
        painter.rect_filled(screen, toolkit::CornerRadius{}, toolkit::Color32::from_rgb(0x20, 0x30, 0x40));
        const auto [x, y] = centre(frame);
        painter.rect_filled(toolkit::Rect::from_center_size({float(x), float(y)}, {side, side}), toolkit::CornerRadius{},
                            toolkit::Color32::from_rgb(0xe0, 0xc0, 0x20));
        ctx.request_repaint();
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().text();
    EXPECT_GE(frame, 8);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " frames showed the wrong pixels, the first " << wrong.front();
}

// Software GL shows a frame by drawing only what changed into the back
// buffer and showing those rectangles on the window (a small change read
// back and put): a square moving along a row is on the screen where the last
// frame put it and nowhere it was before.
TEST(WindowSystem, AMovingSquareIsShownOnlyWhereTheLastFrameDrewIt) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (CTest runs it under xvfb-run)";
    expect_square_shown_only_where_last_drawn([](int frame) { return std::pair{60 + 70 * frame, 300}; }, 30.0f);
}

// A square large enough that each frame's change is copied by GL rather than
// read back, jumping between four places (the fourth back is where it goes next).
TEST(WindowSystem, ALargeJumpingSquareIsShownOnlyWhereTheLastFrameDrewIt) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (CTest runs it under xvfb-run)";
    expect_square_shown_only_where_last_drawn([](int frame) { return std::pair{150 + 280 * (frame % 4), 380}; },
                                              240.0f);
}

// A window made smaller and then larger than it opened shows each new size's
// frame where that frame drew it: software GL's back buffer follows the
// window's size only when it is told to, and a frame drawn into the old one
// showed shifted by the change in height and cut off.
TEST(WindowSystem, AResizedWindowShowsItsFrameAtTheNewSize) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (CTest runs it under xvfb-run)";
    bv_test::ScratchDir dir;
    toolkit::shell::Options options = window_options(nullptr);
    options.viewport.min_inner_size.reset();
    options.screenshot_path = (dir / "shot.png").string();
    options.screenshot_frames = 60;
    constexpr std::uint32_t BACKGROUND = 0x203040, CORNER = 0xe0c020;
    const std::vector<std::array<int, 2>> sizes = {{1000, 700}, {1220, 775}};  // on the 1280 × 800 screen
    std::size_t asked = 0;  // sizes asked for so far
    int settled = 0;        // frames drawn at the size last asked for
    std::vector<std::string> wrong;
    const auto ran = toolkit::shell::run(std::move(options), toolkit::Context{}, [&](const toolkit::Context& ctx) {
        const toolkit::Rect screen = ctx.input([](const toolkit::InputState& i) { return i.screen_rect; });
        const int w = int(screen.width()), h = int(screen.height());
        if (ctx.current_pass_index() == 0) {
            if (asked > 0 && w == sizes[asked - 1][0] && h == sizes[asked - 1][1]) ++settled;
            // The last frame at this size is on the screen by now.
            if (settled == 3) {
                const std::vector<std::pair<int, int>> probes = {{10, 10}, {w - 10, h - 10}, {w / 2, h / 2},
                                                                 {10, h - 10}, {w - 10, 10}};
                const std::vector<std::uint32_t> expected = {CORNER, CORNER, BACKGROUND, BACKGROUND, BACKGROUND};
                const std::vector<std::uint32_t> seen = window_pixels(std::string(APP_ID), probes);
                if (seen != expected) {
                    std::string text = std::to_string(w) + "x" + std::to_string(h) + ":";
                    char hex[16];
                    for (const std::uint32_t c : seen) {
                        std::snprintf(hex, sizeof hex, " %06x", c);
                        text += hex;
                    }
                    wrong.push_back(text);
                }
            }
            if (asked < sizes.size() && (asked == 0 || settled >= 3)) {
                EXPECT_TRUE(resize_window(std::string(APP_ID), sizes[asked][0], sizes[asked][1]));
                ++asked;
                settled = 0;
            }
        }
        auto painter = toolkit::layer_painter(ctx, toolkit::LayerId::background());
        painter.rect_filled(screen, toolkit::CornerRadius{}, toolkit::Color32::from_rgb(0x20, 0x30, 0x40));
        // A square in the top left and one in the bottom right corner.
        for (const toolkit::Pos2 c : {screen.left_top() + toolkit::Vec2{10, 10}, screen.right_bottom() - toolkit::Vec2{10, 10}}) {
            painter.rect_filled(toolkit::Rect::from_center_size(c, {16, 16}), toolkit::CornerRadius{},
                                toolkit::Color32::from_rgb(0xe0, 0xc0, 0x20));
        }
        ctx.request_repaint();
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().text();
    EXPECT_EQ(asked, sizes.size());
    EXPECT_GE(settled, 3) << "the window never took the last size";
    EXPECT_TRUE(wrong.empty()) << "wrong pixels at " << (wrong.empty() ? "" : wrong.front());
}

// Run by CTest on a virtual X server of 192 dpi: sizes are points, and the
// desktop's scale (its Xft.dpi resource) makes them pixels.
TEST(WindowScale, TheWindowOpensAtTheDesktopsScaleAndFollowsItsChange) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (CTest runs it under Xvfb)";
    ASSERT_TRUE(set_root_resources("Xft.dpi:\t192\n"));
    bv_test::ScratchDir dir;
    toolkit::shell::Options options = window_options(decode_window_icon());
    options.screenshot_path = (dir / "shot.png").string();
    options.screenshot_frames = 200;
    WindowFacts at_192, at_96;
    int frame = 0;
    const auto ran = toolkit::shell::run(std::move(options), toolkit::Context{}, [&](const toolkit::Context&) {
        ++frame;
        if (frame == 2) {
            at_192 = read_window_facts(std::string(APP_ID));
            // As `xrdb -merge` does on a desktop whose scale is changed.
            EXPECT_TRUE(set_root_resources("Xcursor.size:\t24\nXft.dpi:\t96\n"));
        } else if (frame > 2 && at_96.width != 1180) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            at_96 = read_window_facts(std::string(APP_ID));
        }
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().text();
    ASSERT_TRUE(at_192.found);
    EXPECT_EQ(at_192.width, 2360);
    EXPECT_EQ(at_192.height, 1520);
    EXPECT_EQ(at_192.min_width, 1880);
    EXPECT_EQ(at_192.min_height, 1240);
    EXPECT_EQ(at_96.width, 1180) << "the window never followed the resource's change";
    EXPECT_EQ(at_96.height, 760);
    EXPECT_EQ(at_96.min_width, 940);
    EXPECT_EQ(at_96.min_height, 620);
}

// 2 × 2 blocks (at even coordinates) of the area whose four pixels are not
// all one colour: none in a picture scaled up from half its size.
int detailed_blocks(const test_support::Image& shot, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y + 1 < bottom; y += 2) {
        for (int x = left; x + 1 < right; x += 2) {
            const std::uint32_t c = shot.rgb(x, y);
            if (shot.rgb(x + 1, y) != c || shot.rgb(x, y + 1) != c || shot.rgb(x + 1, y + 1) != c) ++count;
        }
    }
    return count;
}

TEST(WindowScale, TheProgramAtTwiceTheDpiIsTwiceAsLargeWithItsTextDrawnAtThatSize) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (CTest runs it under Xvfb)";
    setenv("JACK_DEFAULT_SERVER", "brontavale-test-no-server", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    bv_test::ScratchDir home;
    ASSERT_EQ(setenv("BRONTAVALE_DATA_HOME", home.path().c_str(), 1), 0);
    const auto shoot_at = [&](const char* dpi) {
        EXPECT_TRUE(set_root_resources(std::string("Xft.dpi:\t") + dpi + "\n"));
        const std::string png = (home / (std::string("dpi-") + dpi + ".png")).string();
        EXPECT_EQ(test_support::run_and_wait({test_support::in_tree(BRONTAVALE_PATH), "--frames", "4", "--screenshot", png}), 0);
        keep_if_asked(png, std::string("dpi-") + dpi);
        return test_support::load_png(png);
    };
    const test_support::Image single = shoot_at("96");
    const test_support::Image twice = shoot_at("192");
    unsetenv("BRONTAVALE_DATA_HOME");
    ASSERT_EQ(single.width, 1180);
    ASSERT_EQ(single.height, 760);
    ASSERT_EQ(twice.width, 2360);
    ASSERT_EQ(twice.height, 1520);
    // The same layout: title bar, its rule, the side panel and the status bar's rule at twice the coordinates.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{600, 22}, {600, 43}, {227, 400}, {600, 731}, {600, 745}}) {
        EXPECT_EQ(twice.rgb(2 * x, 2 * y), single.rgb(x, y)) << x << "," << y;
    }
    // The status line's text: rasterised at the doubled size it has detail
    // inside every pair of rows and columns; a picture scaled up would have none.
    EXPECT_GT(detailed_blocks(single, 20, 738, 440, 756), 300);
    EXPECT_GT(detailed_blocks(twice, 40, 1476, 880, 1512), 4 * 300);
}


// The program as a user runs it, on the test's display (CTest runs these
// under xvfb-run), with a scratch data folder and the private JACK server.
class ProgramSignals : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (CTest runs it under xvfb-run)";
        const std::string jack_error = jack_.start();
        ASSERT_TRUE(jack_error.empty()) << jack_error;
        auto backend = test_support::connect_jack_backend(jack_);
        ASSERT_TRUE(backend.has_value()) << backend.error();
        backend->reset();
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    std::filesystem::path data() const { return home_ / "Varnok Software" / "Brontavale"; }

    // Started, its window up and its first frames drawn.
    void start() {
        spawn();
        ASSERT_TRUE(read_window_facts(std::string(APP_ID)).found) << "the window never appeared";
        // The application is made in the first frame; give it that frame.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_TRUE(running());
    }
    void spawn() {
        ASSERT_EQ(setenv("BRONTAVALE_DATA_HOME", home_.path().c_str(), 1), 0);
        const char* argv[] = {test_support::in_tree(BRONTAVALE_PATH), nullptr};
        const int spawned = ::posix_spawn(&pid_, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ);
        unsetenv("BRONTAVALE_DATA_HOME");
        ASSERT_EQ(spawned, 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!read_window_facts(std::string(APP_ID)).found && std::chrono::steady_clock::now() < until) {
            if (!running()) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // A program that has ended is reaped here and forgotten: its id may soon
    // be another process's, which a later kill must never reach.
    bool running() {
        int status = 0;
        if (pid_ <= 0) return false;
        if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
        pid_ = -1;
        return false;
    }
    // The exit status when the program ends within `limit`, else -1.
    int exit_within(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() >= until) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void expect_files_written() {
        EXPECT_TRUE(std::filesystem::is_regular_file(data() / "settings.json"));
        EXPECT_TRUE(std::filesystem::is_regular_file(data() / "ui-state.json"));
    }

    test_support::JackServer jack_;
    bv_test::ScratchDir home_;
    pid_t pid_ = -1;
};

TEST_F(ProgramSignals, EachStopSignalEndsAFreshSessionWithoutAsking) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        std::filesystem::remove_all(data());
        start();
        if (HasFatalFailure()) return;
        // A signal never asks, whatever the voice holds.
        ASSERT_GT(pid_, 0);
        ASSERT_EQ(::kill(pid_, sig), 0);
        EXPECT_EQ(exit_within(test_support::no_hang_limit()), 0) << "signal " << sig;
        expect_files_written();
    }
}

TEST_F(ProgramSignals, TheWindowManagersCloseAsksAndATermStillEndsIt) {
    if (!test_support::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    start();
    if (HasFatalFailure()) return;
    // An edit to lose: the compressor's power switch, clicked through X input.
    const WindowFacts window = read_window_facts(std::string(APP_ID));
    ASSERT_TRUE(window.found);
    const std::vector<std::string> click = {"xdotool", "mousemove", std::to_string(window.x + 297),
                                            std::to_string(window.y + 204), "click", "1"};
    ASSERT_EQ(test_support::run_and_wait(click), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // Beside the dialog (the veil dims it) and where its panel stands.
    const std::vector<std::pair<int, int>> probes = {{60, 400}, {590, 380}};
    const std::vector<std::uint32_t> before = window_pixels(std::string(APP_ID), probes);
    ASSERT_EQ(before.size(), probes.size());
    ASSERT_TRUE(send_close_request(std::string(APP_ID)));
    // The prompt fades in: a loaded machine may take longer than its motion.
    std::vector<std::uint32_t> after;
    const test_support::HangWatch prompt;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        after = window_pixels(std::string(APP_ID), probes);
    } while (after.size() == probes.size() && (after[0] == before[0] || after[1] == before[1]) && running() &&
             prompt.returned());
    // And it stays: the close is held back, not just late.
    if (prompt.elapsed() < std::chrono::seconds(1)) std::this_thread::sleep_for(std::chrono::seconds(1) - prompt.elapsed());
    EXPECT_TRUE(running()) << "a close with unsaved edits is held back for the quit prompt";
    ASSERT_EQ(after.size(), probes.size());
    EXPECT_NE(after[0], before[0]) << "the veil of the quit confirmation";
    EXPECT_NE(after[1], before[1]) << "the panel of the quit confirmation";

    ASSERT_GT(pid_, 0) << "the program ended before the signal";
    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    EXPECT_EQ(exit_within(test_support::no_hang_limit()), 0);
    expect_files_written();
}

}  // namespace
}  // namespace brontavale
