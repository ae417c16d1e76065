// update-gallery: the updater's views, a page each, in the kit gallery's window (see program.hpp).
#include "program.hpp"

int main(int argc, char** argv) {
    return kit_gallery::run_program(argc, argv, {"update-gallery", "update gallery"});
}
