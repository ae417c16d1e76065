/*
 * Allocates pixel memory just below, at and above 2 MiB, fills it and reads back both ends, then
 * regrows a `PixelBuffer` to four times its element count.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "toolkit/pixel_buffer.hpp"

namespace pixel_buffer_test {

namespace {

TEST(PixelBuffer, BuffersOnEitherSideOfTheHugePageSizeAreWholeAndWritable) {
    constexpr std::size_t MIB = std::size_t(1) << 20;
    for (const std::size_t bytes : {std::size_t(4), 2 * MIB - 4, 2 * MIB, 2 * MIB + 4, 5 * MIB + 12}) {
        auto* p = static_cast<unsigned char*>(toolkit::allocate_pixels(bytes));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0xab, bytes);
        EXPECT_EQ(p[0], 0xab);
        EXPECT_EQ(p[bytes - 1], 0xab);
        // Gets the same byte count the block was allocated with.
        toolkit::free_pixels(p, bytes);
    }
    toolkit::PixelBuffer frame(1180 * 760, 7u);
    frame.assign(2360 * 1520, 0u);  // regrows across the mapped sizes
    EXPECT_EQ(frame.back(), 0u);
}

}  // namespace

}  // namespace pixel_buffer_test
