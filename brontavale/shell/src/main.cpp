// The standalone program's entry: answer a console command and exit, or
// open the main window.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "quorv_kit/cjk_font.hpp"
#include "brontavale/shell/command_line.hpp"
#include "brontavale/shell/launch.hpp"
#include "brontavale/shell/window.hpp"
#include "toolkit/shell/shell.hpp"
#include "update_kit/https.hpp"

namespace {

int start_failure(const std::string& reason) {
    const std::string text = std::string(brontavale::START_FAILURE_PREFIX) + reason + "\n";
    std::fputs(text.c_str(), stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists: the HTTPS library's global set-up is not thread-safe.
    update_kit::init_https();
    toolkit::shell::prepare_software_renderer();
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    const brontavale::Command command = brontavale::parse_command_line(arguments);
    if (command.kind != brontavale::CommandKind::OpenWindow) {
        return brontavale::write_command_result(brontavale::run_command(command), stdout, stderr);
    }
    // The shell's own flags (--screenshot, --frames, --size, --pointer) only
    // shape the window; anything else is left alone.
    const auto shell_flags = toolkit::shell::parse_command_line(argc, argv);
    if (!shell_flags) return start_failure(shell_flags.error());
    // The CJK face unpacks while the window opens and Latin text draws.
    quorv_kit::start_cjk_font_search();
    if (const auto ran = brontavale::run_app(brontavale::decode_window_icon(), *shell_flags); !ran) {
        return start_failure(ran.error().text());
    }
    return 0;
}
