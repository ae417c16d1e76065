#include "test_support/screenshot.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <unordered_set>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

extern char** environ;

namespace test_support {

std::uint32_t Image::rgb(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    return std::uint32_t(rgba[at]) << 16 | std::uint32_t(rgba[at + 1]) << 8 | std::uint32_t(rgba[at + 2]);
}

std::size_t Image::colour_count() const {
    std::unordered_set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        colours.insert(std::uint32_t(rgba[i]) | std::uint32_t(rgba[i + 1]) << 8 | std::uint32_t(rgba[i + 2]) << 16);
    }
    return colours.size();
}

std::size_t Image::count(std::uint32_t wanted) const {
    std::size_t n = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) n += rgb(x, y) == wanted;
    }
    return n;
}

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
    const std::string p = path;
    for (std::size_t start = 0; start <= p.size();) {
        const std::size_t end = std::min(p.find(':', start), p.size());
        if (std::filesystem::exists(std::filesystem::path(p.substr(start, end - start)) / program)) return true;
        start = end + 1;
    }
    return false;
}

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

int shoot_under_xvfb(const std::string& program, const std::vector<std::string>& args, const std::string& png) {
    std::filesystem::remove(png);
    std::vector<std::string> argv{"bash", BV_WITH_XVFB, "-screen 0 1280x800x24", program};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--screenshot", png});
    return run_and_wait(argv);
}

Image shoot_gallery_page(const std::string& program, const std::string& page, const std::vector<std::string>& options,
                         const std::string& png) {
    std::vector<std::string> args{"--page", page, "--size", "1180x760", "--frames", "3"};
    args.insert(args.end(), options.begin(), options.end());
    if (shoot_under_xvfb(program, args, png) != 0) return {};
    return load_png(png);
}

}  // namespace test_support
