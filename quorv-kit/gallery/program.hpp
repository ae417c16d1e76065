#pragma once
// The program around a page gallery: the kit gallery and the studio gallery
// are the same window with other pages. With --screenshot PATH --frames N it
// renders N frames, writes the last as a PNG and exits (the visual check under
// Xvfb); --page NAME picks the page shown first; --language CODE the active
// interface language ("ja", "de", ...); --renderer cpu draws with the CPU
// renderer; --theme light|dark overrides the desktop's appearance.

#include <string_view>

namespace kit_gallery {

struct Program {
    std::string_view name;   // the program's file name, used as its application id
    std::string_view title;  // the window title
};

int run_program(int argc, char** argv, const Program& program);

}  // namespace kit_gallery
