#include "shell/launch.hpp"

#include <algorithm>

#include "platform/stop_signals.hpp"
#include "shell/window.hpp"
#include "update_kit/update_controller.hpp"

namespace brontavale {

std::unique_ptr<Application> create_application(const toolkit::Context& ctx) {
    return Application::create(ctx, AppEnvironment::for_program());
}

std::expected<void, toolkit::shell::ShellError> run_app(std::shared_ptr<const toolkit::ColorImage> icon,
                                                        const toolkit::shell::CommandLine& shell_flags) {
    toolkit::shell::Options options = window_options(std::move(icon));
    shell_flags.apply(options);
    // A stop signal ends the program through its frame loop, never as a
    // close request that unsaved edits could hold back.
    platform::install_stop_signals();
    options.signals_request_close = false;
    if (std::ranges::find(shell_flags.rest, NO_MINIMUM_SIZE_FLAG) != shell_flags.rest.end()) {
        options.viewport.min_inner_size.reset();
    }
    toolkit::Context ctx;
    const auto watch = platform::StopSignalWatch::start([ctx] { ctx.request_repaint(); });
    std::unique_ptr<Application> app;
    const auto ui = [&app](const toolkit::Context& c) {
        // Made in the first frame, when the window exists: a shell that
        // cannot open one never touches the data folder or the audio.
        if (!app) app = create_application(c);
        if (c.current_pass_index() == 0) app->frame_logic(c);
        app->draw_frame(c);
    };
    const auto save = [&app](const toolkit::Context& c) {
        if (app) app->save_ui_state(c);
    };
    auto ran = toolkit::shell::run(std::move(options), ctx, ui, save);
    // A check or download under way stops within its bound; a partial
    // download goes with it.
    update_kit::stop_update_jobs(ctx);
    app.reset();
    return ran;
}

}  // namespace brontavale
