/*
 * Turns a command line into one run of the gallery window. The shell parser takes its own options
 * first; the loop here reads the rest as name and value pairs, and a bad one ends the run with
 * status 2 before a window is built. The results then go two ways: window settings and the
 * renderer into the options, page, language and appearance into the context. Both must be complete
 * before the shell runs, since that call draws the frames. A failed run gives status 1.
 */
#include "program.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include "kit_gallery.hpp"
#include "quorv_kit/language.hpp"
#include "raster_kit/shell_renderer.hpp"
#include "toolkit/shell/shell.hpp"

using namespace toolkit;

namespace kit_gallery {
namespace {

// Returns the exit status 2 itself, so a caller can print and leave in one statement. Page names
// come from the live page list, joined as "a|b|c".
int usage(const Program& program) {
    std::string names;
    for (const auto& p : pages()) names += std::string(names.empty() ? "" : "|") + std::string(p.name);
    std::fprintf(stderr, "usage: %.*s [--page %s] [--language CODE] [--renderer gl|cpu] [--theme light|dark] [--size WxH] "
                         "[--screenshot PATH [--frames N]] [--pointer X,Y]\n",
                 int(program.name.size()), program.name.data(), names.c_str());
    return 2;
}

}  // namespace

int run_program(int argc, char** argv, const Program& program) {
    const std::string name(program.name);
    auto cl = shell::parse_command_line(argc, argv);
    if (!cl) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), cl.error().c_str());
        return 2;
    }
    std::size_t first_page = 0;
    quorv_kit::Language language = quorv_kit::Language::English;
    bool cpu = false;
    std::optional<quorv_kit::ThemeMode> theme;
    for (std::size_t i = 0; i < cl->rest.size(); ++i) {
        const std::string& a = cl->rest[i];
        // Each option here needs a value, so this is checked before the name is looked at: a lone
        // "--page" has i = 0 and size 1, and ends in the usage text.
        if (i + 1 >= cl->rest.size()) return usage(program);
        const std::string& value = cl->rest[++i];
        if (a == "--page") {
            const auto page = page_index(value);
            if (!page) {
                std::fprintf(stderr, "%s: no page named %s\n", name.c_str(), value.c_str());
                return usage(program);
            }
            first_page = *page;
        } else if (a == "--language") {
            language = quorv_kit::parse_language_tag(value);
            if (language == quorv_kit::Language::None) {
                std::fprintf(stderr, "%s: no interface language %s\n", name.c_str(), value.c_str());
                return usage(program);
            }
        } else if (a == "--theme" && (value == "light" || value == "dark")) {
            theme = value == "dark" ? quorv_kit::ThemeMode::Dark : quorv_kit::ThemeMode::Light;
        } else if (a == "--renderer" && (value == "cpu" || value == "gl")) {
            cpu = value == "cpu";
        } else {
            return usage(program);
        }
    }
    shell::Options options;
    options.viewport = ViewportBuilder{}
                           .with_title(std::string(program.title))
                           .with_app_id(name)
                           .with_inner_size({1180, 760})
                           .with_min_inner_size({640, 480});
    // The size test guards the index when there are no pages, because first_page is then still 0.
    if (pages().size() > first_page && pages()[first_page].borderless) {
        options.viewport = std::move(options.viewport).with_decorations(false);
    }
    // Runs after the defaults above, so whatever it sets replaces them.
    cl->apply(options);
    if (cpu) options.software_renderer = raster_kit::shell_renderer(name);

    Context ctx;
    select_page(ctx, first_page);
    quorv_kit::set_language(ctx, language);
    if (theme) {
        quorv_kit::ThemeChoice chosen = appearance(ctx);
        chosen.mode = *theme;
        set_appearance(ctx, chosen);
    }
    // Reads the appearance again after the theme step, so a mode chosen by --theme is kept.
    if (cl->screenshot_path) {
        // Shots are taken without motion, so every frame shows the settled state.
        quorv_kit::ThemeChoice still = appearance(ctx);
        still.reduced_motion = true;
        set_appearance(ctx, still);
    }
    // A font failure is only reported; the run goes on.
    if (auto fonts = load_fonts(ctx); !fonts) std::fprintf(stderr, "%s: %s\n", name.c_str(), fonts.error().c_str());
    const auto ran = shell::run(std::move(options), ctx, draw_kit_gallery);
    if (!ran) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), ran.error().text().c_str());
        return 1;
    }
    return 0;
}

}  // namespace kit_gallery
