// kit-gallery: every facility of the component kit, a page per facility, in a
// window of the shell. With --screenshot PATH --frames N it renders N frames,
// writes the last as a PNG and exits (the visual check under Xvfb); --page NAME
// picks the page shown first; --renderer cpu draws with the CPU renderer.
#include <cstdio>
#include <string>

#include "kit_gallery.hpp"
#include "raster_kit/shell_renderer.hpp"
#include "toolkit/shell/shell.hpp"

using namespace toolkit;

namespace {

int usage() {
    std::string names;
    for (const auto& p : kit_gallery::pages()) names += std::string(names.empty() ? "" : "|") + std::string(p.name);
    std::fprintf(stderr, "usage: kit-gallery [--page %s] [--renderer gl|cpu] [--size WxH] "
                         "[--screenshot PATH [--frames N]] [--pointer X,Y]\n", names.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    auto cl = shell::parse_command_line(argc, argv);
    if (!cl) {
        std::fprintf(stderr, "kit-gallery: %s\n", cl.error().c_str());
        return 2;
    }
    std::size_t first_page = 0;
    bool cpu = false;
    for (std::size_t i = 0; i < cl->rest.size(); ++i) {
        const std::string& a = cl->rest[i];
        if (i + 1 >= cl->rest.size()) return usage();
        const std::string& value = cl->rest[++i];
        if (a == "--page") {
            const auto page = kit_gallery::page_index(value);
            if (!page) {
                std::fprintf(stderr, "kit-gallery: no page named %s\n", value.c_str());
                return usage();
            }
            first_page = *page;
        } else if (a == "--renderer" && (value == "cpu" || value == "gl")) {
            cpu = value == "cpu";
        } else {
            return usage();
        }
    }
    shell::Options options;
    options.viewport = ViewportBuilder{}
                           .with_title("kit gallery")
                           .with_app_id("kit-gallery")
                           .with_inner_size({1180, 760})
                           .with_min_inner_size({640, 480});
    cl->apply(options);
    if (cpu) options.software_renderer = raster_kit::shell_renderer("kit-gallery");

    Context ctx;
    kit_gallery::select_page(ctx, first_page);
    if (cl->screenshot_path) {
        // Shots are taken without motion, so every frame shows the settled state.
        quorv_kit::ThemeChoice still = kit_gallery::appearance(ctx);
        still.reduced_motion = true;
        kit_gallery::set_appearance(ctx, still);
    }
    if (auto fonts = kit_gallery::load_fonts(ctx); !fonts) std::fprintf(stderr, "kit-gallery: %s\n", fonts.error().c_str());
    const auto ran = shell::run(std::move(options), ctx, kit_gallery::draw_kit_gallery);
    if (!ran) {
        std::fprintf(stderr, "kit-gallery: %s\n", ran.error().text().c_str());
        return 1;
    }
    return 0;
}
