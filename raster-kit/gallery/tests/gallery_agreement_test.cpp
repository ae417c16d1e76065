// Each page of the toolkit's gallery, shot under Xvfb drawn by OpenGL
// (llvmpipe) and by the CPU renderer: the two pictures agree but for edges
// that one renderer's tie rule puts a pixel further over. Their agreement is
// what checks the shell's OpenGL renderer and the CPU renderer against each
// other on real frames.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "page_shots.hpp"
#include "test_support/screenshot.hpp"
#include "test_support/tree_paths.hpp"

namespace gallery_agreement_test {
namespace {

using gallery_shots::Page;

// Blending rounds differently in the two by a step or two; text and fills
// that lose an edge pixel find their colour a pixel away.
constexpr int TOLERANCE = 2;

// What the two runs draw differently by themselves: the status row's clock
// and pass count (the pointer's position beside them is compared), and the
// spinners of the containers page, which turn with the time.
constexpr test_support::ShotArea STATUS_CLOCK{100, 664, 300, 700};
constexpr test_support::ShotArea SPINNERS[] = {{264, 204, 300, 246}, {420, 626, 450, 662}};

std::vector<test_support::ShotArea> moving_parts(const Page& page) {
    std::vector<test_support::ShotArea> out{STATUS_CLOCK};
    if (std::string_view(page.name) == "containers") out.insert(out.end(), std::begin(SPINNERS), std::end(SPINNERS));
    return out;
}

test_support::Image shoot(const char* program, const Page& page, const std::string& renderer) {
    const std::string png = std::string(test_support::in_tree(SCREENSHOT_DIR)) + "/gallery-" + page.name + "-" + renderer + ".png";
    const int rc = test_support::shoot_under_xvfb(
        program, {"--page", page.name, "--size", "1000x700", "--frames", "3", "--pointer", page.pointer}, png);
    EXPECT_EQ(rc, 0) << renderer << ": the gallery did not finish cleanly";
    return test_support::load_png(png);
}

class GalleryAgreement : public ::testing::TestWithParam<Page> {};

TEST_P(GalleryAgreement, OpenGlAndCpuPicturesAgree) {
    ASSERT_TRUE(test_support::on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const Page& page = GetParam();
    const test_support::Image gl = shoot(test_support::in_tree(GL_GALLERY_PATH), page, "gl");
    const test_support::Image cpu = shoot(test_support::in_tree(CPU_GALLERY_PATH), page, "cpu");
    ASSERT_FALSE(gl.empty());
    ASSERT_FALSE(cpu.empty());
    ASSERT_EQ(cpu.width, 1000);
    ASSERT_EQ(cpu.height, 700);
    // Not one flat colour in both, which would agree trivially.
    EXPECT_GT(cpu.colour_count(), 200u);

    const test_support::ShotDifference d = test_support::shot_difference(gl, cpu, TOLERANCE, 1, moving_parts(page));
    EXPECT_EQ(d.pixels, 0u) << page.name << ": first at (" << d.first_x << ", " << d.first_y << "), off by up to "
                            << d.largest << "; pictures in " << test_support::in_tree(SCREENSHOT_DIR);
}

INSTANTIATE_TEST_SUITE_P(Pages, GalleryAgreement, ::testing::ValuesIn(gallery_shots::PAGES),
                         [](const ::testing::TestParamInfo<Page>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gallery_agreement_test
