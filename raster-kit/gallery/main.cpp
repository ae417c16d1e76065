// raster-gallery: the toolkit's gallery drawn by the CPU renderer, with the
// toolkit gallery's options. It lives here, above both, so that the
// toolkit's own program keeps to the toolkit.
#include "program.hpp"
#include "raster_kit/shell_renderer.hpp"

int main(int argc, char** argv) {
    return gallery::run_program(argc, argv, "raster-gallery", raster_kit::shell_renderer("raster-gallery"));
}
