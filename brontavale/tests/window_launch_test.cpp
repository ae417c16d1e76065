// The program's window for real: under a virtual X server, with a private
// JACK server for its audio and a scratch data folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "scratch.hpp"
#include "shell/window.hpp"
#include "test_support/jack_server.hpp"
#include "test_support/screenshot.hpp"
#include "window_facts.hpp"

namespace brontavale {
namespace {

// Run by CTest without a display: the program brings its own Xvfb.
TEST(ProgramWindow, OpensOnJackAndShootsItsFirstFrames) {
    if (!test_support::on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    test_support::JackServer jack;
    const std::string jack_error = jack.start();
    ASSERT_TRUE(jack_error.empty()) << jack_error;
    // Also points the program, started below with this environment, at it.
    auto backend = test_support::connect_jack_backend(jack);
    ASSERT_TRUE(backend.has_value()) << backend.error();
    backend->reset();

    bv_test::ScratchDir home;
    ASSERT_EQ(setenv("BRONTAVALE_DATA_HOME", home.path().c_str(), 1), 0);
    const std::string png = (home / "window.png").string();
    const int rc = test_support::shoot_under_xvfb(BRONTAVALE_PATH, {"--frames", "3"}, png);
    unsetenv("BRONTAVALE_DATA_HOME");
    ASSERT_EQ(rc, 0);

    const test_support::Image shot = test_support::load_png(png);
    ASSERT_EQ(shot.width, 1180);
    ASSERT_EQ(shot.height, 760);
    // The dark backdrop everywhere: nothing else of the window is built yet.
    for (const auto& [x, y] : std::initializer_list<std::pair<int, int>>{{0, 0}, {590, 380}, {1179, 759}, {20, 740}}) {
        EXPECT_EQ(shot.rgb(x, y), 0x0d0e12u) << x << "," << y;
    }

    const std::filesystem::path data = home / "Varnok Software" / "Brontavale";
    // The toolkit state is written at exit; the first audio start writes no settings.
    EXPECT_TRUE(std::filesystem::is_regular_file(data / "ui-state.json"));
    EXPECT_FALSE(std::filesystem::exists(data / "settings.json"));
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

}  // namespace
}  // namespace brontavale
