/*
 * Takes pictures of a program on a virtual X display and compares them pixel by pixel.
 * shoot_gallery_page builds the arguments, shoot_under_xvfb starts the wrapper script and waits
 * for it, and load_png turns the written file into an Image of four bytes a pixel. shot_difference
 * then counts the pixels that have no close match near the same place in the other picture.
 * Failures come back as values: a nonzero exit code, -1, or an Image without pixels.
 */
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
#include "test_support/tree_paths.hpp"

extern char** environ;

namespace test_support {

std::uint32_t Image::rgb(int x, int y) const {
    // Outside the picture the answer is 0, which is also what a black pixel gives.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    // Rows lie one after another: in a picture 10 wide, (3, 2) is pixel 23 and starts at byte 92.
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

namespace {

// The channel difference from the pixel of `of` at (x, y) to the closest
// pixel of `in` within `reach` (the largest of the three channels).
int nearest_match(const Image& of, const Image& in, int x, int y, int reach) {
    const std::uint32_t want = of.rgb(x, y);
    // One more than the largest possible channel difference, so the first pixel compared replaces
    // it.
    int best = 256;
    for (int dy = -reach; dy <= reach && best > 0; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= in.width || ny >= in.height) continue;
            const std::uint32_t got = in.rgb(nx, ny);
            int d = 0;
            for (const int shift : {16, 8, 0}) d = std::max(d, std::abs(int((want >> shift) & 255) - int((got >> shift) & 255)));
            best = std::min(best, d);
        }
    }
    return best;
}

}  // namespace

ShotDifference shot_difference(const Image& a, const Image& b, int tolerance, int reach,
                               std::span<const ShotArea> ignored) {
    const auto is_ignored = [&](int x, int y) {
        return std::ranges::any_of(ignored, [&](const ShotArea& r) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; });
    };
    ShotDifference out;
    if (a.width != b.width || a.height != b.height || a.empty() || b.empty()) {
        // Pictures of different sizes are not compared at all: the larger area counts as
        // differing.
        out.pixels = std::size_t(std::max(a.width * a.height, b.width * b.height));
        out.largest = 255;
        return out;
    }
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            // The cheap case first: most pixels agree in place.
            if (a.rgb(x, y) == b.rgb(x, y) || is_ignored(x, y)) continue;
            // Both directions are needed. Where a thin line of a is gone from b, b's plain pixel
            // still finds its like beside the line in a; only the search from a to b shows the
            // loss.
            const int d = std::max(nearest_match(a, b, x, y, reach), nearest_match(b, a, x, y, reach));
            if (d <= tolerance) continue;
            if (out.pixels++ == 0) out.first_x = x, out.first_y = y;
            out.largest = std::max(out.largest, d);
        }
    }
    return out;
}

int run_and_wait(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal handler may interrupt the wait while the child still runs, so that case waits
        // again.
        if (errno != EINTR) return -1;
    }
    // A child ended by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    const std::string p = path;
    // The <= lets an empty last entry be tried: for "a:" the second round starts at 2, the size,
    // and looks for the program in the current folder.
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
    // An earlier picture must go first, or a run that writes none would leave the old one to be
    // loaded.
    std::filesystem::remove(png);
    std::vector<std::string> argv{"bash", test_support::in_tree(BV_WITH_XVFB), "-screen 0 1280x800x24", program};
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
