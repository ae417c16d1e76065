#include "brontavale/shell/launch.hpp"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/stop_signals.hpp"
#include "platform/thread.hpp"
#include "brontavale/shell/window.hpp"
#include "update_kit/update_controller.hpp"

namespace brontavale {
namespace {

std::int64_t clock_ns(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::function<void()> first_frame_report() {
    const char* text = std::getenv(FIRST_FRAME_FD_VARIABLE.data());
    if (text == nullptr) return {};
    int fd = -1;
    const std::string_view t = text;
    if (const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), fd); ec != std::errc{} || fd < 0) return {};
    // Not handed on to the programs this one starts.
    (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
    return [fd] {
        char line[64];
        char* at = std::to_chars(line, line + 30, clock_ns(CLOCK_MONOTONIC)).ptr;
        *at++ = ' ';
        at = std::to_chars(at, line + 62, clock_ns(CLOCK_PROCESS_CPUTIME_ID)).ptr;
        *at++ = '\n';
        (void)!write(fd, line, std::size_t(at - line));
        close(fd);
    };
}

}  // namespace

std::unique_ptr<Application> create_application(const toolkit::Context& ctx,
                                                std::future<std::shared_ptr<audio_device::Backend>> audio) {
    return Application::create(ctx, AppEnvironment::for_program(std::move(audio)));
}

std::expected<void, toolkit::shell::ShellError> run_app(std::shared_ptr<const toolkit::ColorImage> icon,
                                                        const toolkit::shell::CommandLine& shell_flags) {
    toolkit::shell::Options options = window_options(std::move(icon));
    shell_flags.apply(options);
    options.first_frame_shown = first_frame_report();
    // Declared before the application, which takes the future: the worker
    // is joined before run_app returns, whether or not a first frame came.
    std::future<std::shared_ptr<audio_device::Backend>> audio;
    platform::NamedThread audio_probe;
    options.window_opened = [&audio, &audio_probe] {
        auto promise = std::make_shared<std::promise<std::shared_ptr<audio_device::Backend>>>();
        auto future = promise->get_future();
        auto worker = platform::NamedThread::spawn("bronta-audio", [promise] {
            try {
                promise->set_value(program_audio_backend());
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        // No thread: the first frame asks for the backend itself.
        if (!worker) return;
        audio_probe = std::move(*worker);
        audio = std::move(future);
    };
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
    const auto ui = [&app, &audio](const toolkit::Context& c) {
        // Made in the first frame, when the window exists: a shell that
        // cannot open one never touches the data folder or the audio.
        if (!app) app = create_application(c, std::move(audio));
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
