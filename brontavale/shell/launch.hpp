#pragma once
// Opening the main window: the shell runs the frames, and the application
// object is made once the window exists and released once it has closed.
#include <expected>
#include <memory>

#include "shell/app.hpp"
#include "toolkit/mesh.hpp"
#include "toolkit/shell/shell.hpp"

namespace brontavale {

inline constexpr std::string_view START_FAILURE_PREFIX = "Brontavale could not start: ";

// The program's application object for the shell's context.
std::unique_ptr<Application> create_application(const toolkit::Context& ctx);

// Runs the window until it is closed. `shell_flags` are the shell's own
// options from the command line (a screenshot, a size); `icon` may be none.
std::expected<void, toolkit::shell::ShellError> run_app(std::shared_ptr<const toolkit::ColorImage> icon,
                                                        const toolkit::shell::CommandLine& shell_flags);

}  // namespace brontavale
