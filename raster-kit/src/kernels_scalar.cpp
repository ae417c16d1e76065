// The scalar level: plain integer code, four bytes of a pixel at a time in
// 16-bit lanes of a 64-bit word.
#include <cstdio>

#include "level_table.hpp"
#include "scalar_ops.hpp"

namespace raster_kit::detail {

void write_outside_target() noexcept {
    std::fputs("raster_kit: a span kernel wrote outside its target\n", stderr);
    std::abort();
}

RASTER_DEFINE_LEVEL(scalar_level, ScalarOps, , blend_row_scalar)

}  // namespace raster_kit::detail
