#pragma once
// Galleries under a virtual X server: start a program, wait for it, read the
// PNG it wrote.

#include <cstdint>
#include <span>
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

// Where two pictures of one frame, drawn by two renderers, disagree beyond
// what their edge rules explain. A pixel disagrees when no pixel within
// `reach` of it in the other picture comes within `tolerance` on every
// channel; both pictures are searched so, so an edge one renderer moved by a
// pixel passes while a missing or miscoloured shape does not. Pictures of
// different sizes disagree everywhere.
struct ShotArea {
    int x0, y0, x1, y1;  // pixels x0 <= x < x1, y0 <= y < y1
};
struct ShotDifference {
    std::size_t pixels = 0;  // positions where either picture's pixel has no match near it in the other
    int first_x = -1, first_y = -1;  // the first, in reading order
    int largest = 0;  // the largest channel difference at a disagreeing pixel, from the nearest match
};
// Pixels in `ignored` (what moves by itself between two runs: a clock, a
// spinner) are not compared.
ShotDifference shot_difference(const Image& a, const Image& b, int tolerance, int reach = 1,
                               std::span<const ShotArea> ignored = {});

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
