#pragma once
// Galleries under a virtual X server: start a program, wait for it, read the
// PNG it wrote.

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;

    bool empty() const { return rgba.empty(); }
    // Red, green, blue of the pixel at (x, y); out of range gives zeros.
    std::uint32_t rgb(int x, int y) const;
    // Number of distinct opaque colours in the picture.
    std::size_t colour_count() const;
    // Number of pixels of exactly this 0xRRGGBB colour.
    std::size_t count(std::uint32_t rgb) const;
};

// Runs argv (argv[0] searched on PATH) with the process's environment and
// waits; the exit status, or -1 when it could not start or did not exit.
int run_and_wait(const std::vector<std::string>& argv);
bool on_path(const std::string& program);
// An empty image when the file is missing or not a PNG.
Image load_png(const std::string& path);

// `<program> <args...> --screenshot <png>` on a private virtual X server
// with a 1280×800 screen (test-support/with_xvfb.sh, so shots may run in
// parallel); the exit status.
int shoot_under_xvfb(const std::string& program, const std::vector<std::string>& args, const std::string& png);

// One page of a page gallery (kit-gallery, studio-gallery) at 1180×760 after
// three frames, with the gallery's own options (renderer, pointer, language),
// written to `png` and read back; an empty image when the program failed.
Image shoot_gallery_page(const std::string& program, const std::string& page, const std::vector<std::string>& options,
                         const std::string& png);

}  // namespace test_support
