// Draws the program's window icon, a 256 x 256 RGBA picture: a light teal
// bass waveform between two dots on a dark teal square with large rounded
// corners. Run by the build, which embeds the PNG it writes into the
// program, so no picture file is kept in the sources. The same drawing at
// smaller sizes is the icon theme's (drawn at each size, not scaled down).
// Usage: make_icon <out.cpp> <out.png> [<size> <out-size.png>]...
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

constexpr int SIZE = 256;
constexpr double PI = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};

constexpr Rgb SQUARE_TOP{0x12, 0x4e, 0x50};
constexpr Rgb SQUARE_BOTTOM{0x0a, 0x2e, 0x31};
constexpr Rgb WAVE{0x5e, 0xea, 0xd4};
constexpr Rgb DOT{0xcc, 0xfb, 0xf1};

constexpr double SQUARE_INSET = 8.0;
constexpr double SQUARE_RADIUS = 56.0;
constexpr double WAVE_HALF_WIDTH = 7.0;
constexpr double WAVE_LEFT = 62.0;
constexpr double WAVE_RIGHT = 194.0;
constexpr double DOT_RADIUS = 13.0;

// Signed distance to the rounded square (negative inside).
double square_distance(double x, double y) {
    const double half = SIZE / 2.0 - SQUARE_INSET;
    const double qx = std::fabs(x - SIZE / 2.0) - (half - SQUARE_RADIUS);
    const double qy = std::fabs(y - SIZE / 2.0) - (half - SQUARE_RADIUS);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - SQUARE_RADIUS;
}

// A plucked string: two and a half periods under a swelling, fading envelope.
double wave_y(double x) {
    const double t = (x - WAVE_LEFT) / (WAVE_RIGHT - WAVE_LEFT);
    const double envelope = 58.0 * std::sin(PI * t) * (1.0 - 0.35 * t);
    return SIZE / 2.0 - envelope * std::sin(2.0 * PI * 2.5 * t);
}

double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Coverage of a pixel by a shape whose signed distance at its centre is d.
double coverage(double d) { return std::clamp(0.5 - d, 0.0, 1.0); }

Rgb mix(const Rgb& a, const Rgb& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

std::uint8_t byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// The picture at `size` pixels square: the shapes are measured in the
// 256-pixel design, and coverage in the pixels drawn.
std::vector<std::uint8_t> draw(int size) {
    const double k = double(SIZE) / size;
    std::vector<std::array<double, 2>> wave;
    for (int i = 0; i <= 160; ++i) {
        const double x = WAVE_LEFT + (WAVE_RIGHT - WAVE_LEFT) * i / 160.0;
        wave.push_back({x, wave_y(x)});
    }
    std::vector<std::uint8_t> rgba(std::size_t(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double px = (x + 0.5) * k, py = (y + 0.5) * k;
            const double alpha = coverage(square_distance(px, py) / k);
            Rgb colour = mix(SQUARE_TOP, SQUARE_BOTTOM, py / SIZE);
            double line = 1e9;
            for (std::size_t i = 1; i < wave.size(); ++i) {
                line = std::min(line, segment_distance(px, py, wave[i - 1][0], wave[i - 1][1], wave[i][0], wave[i][1]));
            }
            colour = mix(colour, WAVE, coverage((line - WAVE_HALF_WIDTH) / k));
            for (const double cx : {WAVE_LEFT - 26.0, WAVE_RIGHT + 26.0}) {
                colour = mix(colour, DOT, coverage((std::hypot(px - cx, py - SIZE / 2.0) - DOT_RADIUS) / k));
            }
            const std::size_t at = (std::size_t(y) * size + std::size_t(x)) * 4;
            rgba[at] = byte(colour.r);
            rgba[at + 1] = byte(colour.g);
            rgba[at + 2] = byte(colour.b);
            rgba[at + 3] = byte(alpha * 255.0);
        }
    }
    return rgba;
}

}  // namespace

bool write_png(const std::string& path, int size) {
    const std::vector<std::uint8_t> rgba = draw(size);
    return stbi_write_png(path.c_str(), size, size, 4, rgba.data(), size * 4) != 0;
}

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: make_icon <out.cpp> <out.png> [<size> <out-size.png>]...\n");
        return 2;
    }
    for (int i = 3; i + 1 < argc; i += 2) {
        const int size = std::atoi(argv[i]);
        if (size < 1 || size > SIZE || !write_png(argv[i + 1], size)) {
            std::fprintf(stderr, "make_icon: could not write the %s-pixel icon %s\n", argv[i], argv[i + 1]);
            return 1;
        }
    }
    const std::vector<std::uint8_t> rgba = draw(SIZE);
    int length = 0;
    unsigned char* png = stbi_write_png_to_mem(rgba.data(), SIZE * 4, SIZE, SIZE, 4, &length);
    if (png == nullptr || length <= 0) {
        std::fprintf(stderr, "make_icon: the PNG could not be encoded\n");
        return 1;
    }
    std::ofstream picture(argv[2], std::ios::binary);
    picture.write(reinterpret_cast<const char*>(png), length);

    std::string source =
        "// Made by make_icon at build time.\n#include <cstddef>\n#include <cstdint>\n\nnamespace brontavale {\n"
        "extern const std::uint8_t WINDOW_ICON_PNG[];\nextern const std::size_t WINDOW_ICON_PNG_SIZE;\n"
        "const std::uint8_t WINDOW_ICON_PNG[] = {";
    for (int i = 0; i < length; ++i) {
        if (i % 20 == 0) source += "\n   ";
        source += " " + std::to_string(png[i]) + ",";
    }
    source += "\n};\nconst std::size_t WINDOW_ICON_PNG_SIZE = " + std::to_string(length) + ";\n}  // namespace brontavale\n";
    STBIW_FREE(png);
    std::ofstream code(argv[1], std::ios::binary);
    code << source;
    code.close();
    picture.close();
    if (!code || !picture) {
        std::fprintf(stderr, "make_icon: could not write its output\n");
        return 1;
    }
    return 0;
}
