#pragma once
// The gallery as a program, for toolkit-gallery and for programs above the
// toolkit that draw the same pages another way.

#include "toolkit/shell/shell.hpp"

namespace gallery {

// Parses the gallery's options (argv[0] first), opens the window and runs it;
// the exit status. `renderer`, when given, draws the frames in memory instead
// of OpenGL; `program` names the program in its messages.
int run_program(int argc, char** argv, const char* program, toolkit::shell::SoftwareRenderer renderer = {});

}  // namespace gallery
