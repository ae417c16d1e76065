#pragma once
// Opening the main window: the shell runs the frames, and the application
// object is made once the window exists and released once it has closed.
#include <expected>
#include <memory>

#include "brontavale/shell/app.hpp"
#include "toolkit/mesh.hpp"
#include "toolkit/shell/shell.hpp"

namespace brontavale {

inline constexpr std::string_view START_FAILURE_PREFIX = "Brontavale could not start: ";
// For screenshots of layouts narrower than the window allows: the window
// opens without its 940 x 620 minimum. Not for users; the help leaves it out.
inline constexpr std::string_view NO_MINIMUM_SIZE_FLAG = "--test-no-minimum-size";
// Names an open file descriptor (start-up benchmarks): once the first frame
// is on the screen, run_app writes the monotonic time and the process's CPU
// time to it, in nanoseconds ("<monotonic> <cpu>\n"), and closes it.
inline constexpr std::string_view FIRST_FRAME_FD_VARIABLE = "BRONTAVALE_FIRST_FRAME_FD";

// The program's application object for the shell's context, with the audio
// system `audio` brings when given (see AppEnvironment::for_program).
std::unique_ptr<Application> create_application(const toolkit::Context& ctx,
                                                std::future<std::shared_ptr<audio_device::Backend>> audio = {});

// Runs the window until it is closed. `shell_flags` are the shell's own
// options from the command line (a screenshot, a size, and in what it left
// over NO_MINIMUM_SIZE_FLAG); `icon` may be none.
std::expected<void, toolkit::shell::ShellError> run_app(std::shared_ptr<const toolkit::ColorImage> icon,
                                                        const toolkit::shell::CommandLine& shell_flags);

}  // namespace brontavale
