// Runs the gallery under a virtual X server and checks the picture it wrote.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

#include "page_shots.hpp"
#include "test_support/screenshot.hpp"
#include "test_support/tree_paths.hpp"

// Drives the built gallery as a separate process and judges it by its exit status, its PNG and its
// error text. The parameterised test shoots each entry of PAGES under Xvfb, then loads the file
// and checks size, colour variety and one background pixel. The other two tests expect failure:
// status 2 for unusable arguments, and status 1 with a message when no display can be reached.
extern char** environ;

using test_support::load_png;
using test_support::on_path;
using test_support::run_and_wait;

using gallery_shots::Page;

class GalleryPage : public ::testing::TestWithParam<Page> {};

TEST_P(GalleryPage, UnderXvfbWritesAPictureOfTheRequestedSize) {
    const Page& page = GetParam();
    ASSERT_TRUE(on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const std::string png = std::string(test_support::in_tree(SCREENSHOT_DIR)) + "/gallery-" + page.name + ".png";
    const int rc = test_support::shoot_under_xvfb(
        test_support::in_tree(GALLERY_PATH), {"--page", page.name, "--size", "1000x700", "--frames", "3", "--pointer", page.pointer}, png);
    ASSERT_EQ(rc, 0) << "the gallery did not finish cleanly";
    const test_support::Image img = load_png(png);
    // Must stop the test here, since the pixel checks below index into this buffer.
    ASSERT_FALSE(img.rgba.empty()) << "no readable PNG at " << png;
    EXPECT_EQ(img.width, 1000);
    EXPECT_EQ(img.height, 700);

    // Not blank and not one flat colour: shapes, shadows and anti-aliased text
    // leave many distinct colours.
    EXPECT_GT(img.colour_count(), 200u);
    // The page background was painted over the clear colour.
    const std::size_t at = (std::size_t(690) * std::size_t(img.width) + 500) * 4;
    // The sample is x 500, y 690, ten rows above the bottom edge: at width 1000 its byte offset is
    // (690 * 1000 + 500) * 4 = 2762000. The shapes page expects 24, 26, 31; the others expect
    // their grey in all three channels.
    const auto want = page.rgb();
    EXPECT_EQ(img.rgba[at + 0], want[0]);
    EXPECT_EQ(img.rgba[at + 1], want[1]);
    EXPECT_EQ(img.rgba[at + 2], want[2]);
}

// The page name becomes the test's suffix, so it must be unique and hold only characters gtest
// accepts in names.
INSTANTIATE_TEST_SUITE_P(Pages, GalleryPage, ::testing::ValuesIn(gallery_shots::PAGES),
                         [](const ::testing::TestParamInfo<Page>& info) { return std::string(info.param.name); });

TEST(GalleryScreenshot, RefusesAnUnusableFramesCountAndAnUnknownPage) {
    EXPECT_EQ(run_and_wait({test_support::in_tree(GALLERY_PATH), "--screenshot", "/dev/null", "--frames", "0"}), 2);
    EXPECT_EQ(run_and_wait({test_support::in_tree(GALLERY_PATH), "--page", "nonesuch", "--screenshot", "/dev/null"}), 2);
    EXPECT_EQ(run_and_wait({test_support::in_tree(GALLERY_PATH), "--page"}), 2);
    // The CPU renderer is raster-kit's program, not an option of the toolkit's.
    EXPECT_EQ(run_and_wait({test_support::in_tree(GALLERY_PATH), "--renderer", "cpu", "--screenshot", "/dev/null"}), 2);
}

TEST(GalleryScreenshot, WithoutADisplaySaysSoAndFails) {
    std::vector<std::string> kept;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") || entry.starts_with("SDL_VIDEODRIVER=")) {
            continue;
        }
        kept.emplace_back(entry);
    }
    // These pointers refer into the strings of `kept`, which must neither grow nor go away before
    // the spawn. The closing null ends the list.
    std::vector<char*> env;
    for (auto& k : kept) env.push_back(k.data());
    env.push_back(nullptr);
    const std::string err_path = std::string(test_support::in_tree(SCREENSHOT_DIR)) + "/gallery-no-display.err";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // O_TRUNC drops the text of an earlier run, which could otherwise satisfy the message check.
    posix_spawn_file_actions_addopen(&files, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = test_support::in_tree(GALLERY_PATH);
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &files, nullptr, argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&files);

    // Before the fix it ran on SDL's offscreen driver until killed.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // With WNOHANG, 0 means the child is still running; its pid means it was reaped and `status`
    // is filled.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child, so no zombie outlives the test.
            waitpid(pid, &status, 0);
            FAIL() << "the gallery was still running after 30 s without a display";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The exit status has meaning only after a normal exit; a child ended by a signal fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ostringstream err;
    err << std::ifstream(err_path).rdbuf();
    EXPECT_NE(err.str().find("cannot open a window"), std::string::npos) << err.str();
}
