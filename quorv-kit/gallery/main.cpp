// kit-gallery: every facility of the component kit, a page per facility (see program.hpp).
#include "program.hpp"

int main(int argc, char** argv) { return kit_gallery::run_program(argc, argv, {"kit-gallery", "kit gallery"}); }
