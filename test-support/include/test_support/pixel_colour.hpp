#pragma once
// A toolkit colour as the 0xRRGGBB value screenshots are read in.
#include <cstdint>

#include "toolkit/color.hpp"

namespace test_support {

inline std::uint32_t rgb_of(toolkit::Color32 c) {
    return std::uint32_t(c.r()) << 16 | std::uint32_t(c.g()) << 8 | std::uint32_t(c.b());
}

}  // namespace test_support
