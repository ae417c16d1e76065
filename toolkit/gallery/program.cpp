// The gallery program: every facility of the toolkit, a page per facility,
// in a window of the shell. With --screenshot PATH --frames N it renders N
// frames, writes the last as a PNG and exits (the visual check under Xvfb);
// --page NAME picks the page shown first.
#include "program.hpp"

#include <cstdio>
#include <string>

#include "gallery.hpp"
#include "pages.hpp"
#include "toolkit/toolkit.hpp"

namespace gallery {

using namespace toolkit;

// Returns 2 for a bad command line, 1 when the shell reports an error and 0 after a normal run.
// The messages go to stderr and start with the given program name.
int run_program(int argc, char** argv, const char* program, shell::SoftwareRenderer renderer) {
    auto cl = shell::parse_command_line(argc, argv);
    if (!cl) {
        std::fprintf(stderr, "%s: %s\n", program, cl.error().c_str());
        return 2;
    }
    bool borderless = false;
    std::size_t first_page = 0;
    const auto names = gallery::page_names();
    // Goes through the arguments the shell's parser left over. Those recognised here end in
    // continue; anything else reaches the usage text.
    for (std::size_t i = 0; i < cl->rest.size(); ++i) {
        const std::string& a = cl->rest[i];
        if (a == "--borderless") {
            borderless = true;
            continue;
        }
        // The name is taken from the next argument, so i advances twice. An unknown name gets its
        // own message and then the usage text; --page as the last argument gets the usage text
        // alone.
        if (a == "--page" && i + 1 < cl->rest.size()) {
            const std::string& name = cl->rest[++i];
            if (const auto page = gallery::page_index(name)) {
                first_page = *page;
                continue;
            }
            std::fprintf(stderr, "%s: no page named %s\n", program, name.c_str());
        }
        std::string pages;
        // Joins the names with bars, as in shapes|focus|layouts, so the usage text follows the
        // page list by itself.
        for (const std::string_view n : names) pages += std::string(pages.empty() ? "" : "|") + std::string(n);
        std::fprintf(stderr, "usage: %s [--borderless] [--page %s] [--size WxH] "
                             "[--screenshot PATH [--frames N]] [--pointer X,Y]\n", program, pages.c_str());
        return 2;
    }
    shell::Options options;
    options.viewport = ViewportBuilder{}
                           .with_title("toolkit gallery")
                           .with_app_id("toolkit-gallery")
                           .with_decorations(!borderless)
                           .with_inner_size({1024, 720})
                           .with_min_inner_size({640, 480});
    if (borderless) {
        // Edges and corners resize through the window system's hit test.
        options.hit_test = [](Pos2 p, Vec2 size) {
            constexpr float CORNER = 12.0f, EDGE = 7.0f;
            const bool left = p.x <= CORNER, right = p.x >= size.x - CORNER;
            const bool top = p.y <= CORNER, bottom = p.y >= size.y - CORNER;
            auto resize = [](ResizeDirection d) { return shell::HitTest{shell::HitTest::Kind::Resize, d}; };
            // Corners come before edges because their zones overlap. At 1024 by 720 the point 5, 5
            // is the north-west corner and 5, 300 the west edge, while 10, 300 is within 12 but
            // not within 7 points and resizes nothing.
            if (left && top) return resize(ResizeDirection::NorthWest);
            if (left && bottom) return resize(ResizeDirection::SouthWest);
            if (right && top) return resize(ResizeDirection::NorthEast);
            if (right && bottom) return resize(ResizeDirection::SouthEast);
            if (p.x <= EDGE) return resize(ResizeDirection::West);
            if (p.x >= size.x - EDGE) return resize(ResizeDirection::East);
            if (p.y <= EDGE) return resize(ResizeDirection::North);
            if (p.y >= size.y - EDGE) return resize(ResizeDirection::South);
            return shell::HitTest{};
        };
    }
    // Applied after the defaults above, so that a size given on the command line replaces 1024 by
    // 720.
    cl->apply(options);

    options.software_renderer = std::move(renderer);

    Context ctx;
    gallery::select_page(ctx, first_page);
    // A font failure is reported but does not stop the program.
    if (auto fonts = gallery::load_fonts(ctx); !fonts) std::fprintf(stderr, "%s: %s\n", program, fonts.error().c_str());
    // The lambda copies borderless and draws the whole window each time the shell asks for a
    // frame.
    const auto ran = shell::run(std::move(options), ctx, [borderless](const Context& c) { gallery::draw_gallery(c, borderless); });
    if (!ran) {
        std::fprintf(stderr, "%s: %s\n", program, ran.error().text().c_str());
        return 1;
    }
    return 0;
}

}  // namespace gallery
