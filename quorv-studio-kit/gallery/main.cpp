// studio-gallery: the studio kit's facilities, a page each, in the kit gallery's window (see program.hpp).
#include "program.hpp"

int main(int argc, char** argv) {
    return kit_gallery::run_program(argc, argv, {"studio-gallery", "studio gallery"});
}
