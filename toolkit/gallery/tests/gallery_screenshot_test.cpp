// Runs the gallery under a virtual X server and checks the picture it wrote.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

extern char** environ;

namespace {

int run_and_wait(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string p = path;
    for (std::size_t start = 0; start <= p.size();) {
        const std::size_t end = std::min(p.find(':', start), p.size());
        if (std::filesystem::exists(std::filesystem::path(p.substr(start, end - start)) / program)) return true;
        start = end + 1;
    }
    return false;
}

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

Image load_png(const std::string& path) {
    Image img;
    int channels = 0;
    stbi_uc* data = stbi_load(path.c_str(), &img.width, &img.height, &channels, 4);
    if (data != nullptr) {
        img.rgba.assign(data, data + std::size_t(img.width) * std::size_t(img.height) * 4);
        stbi_image_free(data);
    }
    return img;
}

}  // namespace

TEST(GalleryScreenshot, UnderXvfbWritesAPictureOfTheRequestedSize) {
    ASSERT_TRUE(on_path("xvfb-run")) << "xvfb-run is missing (package xvfb, installed by scripts/setup)";
    const std::string png = std::string(SCREENSHOT_DIR) + "/gallery.png";
    std::filesystem::remove(png);
    // The pointer sits on the "Hover me" button, so the tooltip shows too.
    const int rc = run_and_wait({"xvfb-run", "-a", "-s", "-screen 0 1280x800x24", GALLERY_PATH, "--size", "1000x700",
                                 "--screenshot", png, "--frames", "3", "--pointer", "160,432"});
    ASSERT_EQ(rc, 0) << "the gallery did not finish cleanly";
    const Image img = load_png(png);
    ASSERT_FALSE(img.rgba.empty()) << "no readable PNG at " << png;
    EXPECT_EQ(img.width, 1000);
    EXPECT_EQ(img.height, 700);

    // Not blank and not one flat colour: shapes, shadows and anti-aliased text
    // leave many distinct colours.
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
        colours.insert(std::uint32_t(img.rgba[i]) | std::uint32_t(img.rgba[i + 1]) << 8 |
                       std::uint32_t(img.rgba[i + 2]) << 16);
    }
    EXPECT_GT(colours.size(), 200u);
    // The page background was painted over the clear colour.
    const std::size_t at = (std::size_t(690) * std::size_t(img.width) + 500) * 4;
    EXPECT_EQ(img.rgba[at + 0], 24);
    EXPECT_EQ(img.rgba[at + 1], 26);
    EXPECT_EQ(img.rgba[at + 2], 31);
}

TEST(GalleryScreenshot, RefusesAnUnusableFramesCount) {
    EXPECT_EQ(run_and_wait({GALLERY_PATH, "--screenshot", "/dev/null", "--frames", "0"}), 2);
}
