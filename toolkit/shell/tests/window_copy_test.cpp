// Which changed rectangles are copied to the window together.
#include "window_system.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace window_copy_test {

using toolkit::shell::cheaper_way;
using toolkit::shell::join_close_rects;
using toolkit::shell::ShowBy;
using Rect = std::array<int, 4>;

// Rects are left, top, right, bottom. Equal edges count as inside, so a rect that comes through
// unjoined holds itself.
bool inside(const Rect& r, const Rect& of) { return r[0] >= of[0] && r[1] >= of[1] && r[2] <= of[2] && r[3] <= of[3]; }

// Checks the number of rects left and also that each input rect still lies within one of them. The
// count alone would pass if a rect were dropped and another wrongly split off.
TEST(JoinCloseRects, NeighboursGoTogetherAndFarOnesApartWithNothingLeftOut) {
    std::vector<Rect> many;
    // A hundred 16 px squares stepping 40 px right and cycling through seven rows 100 px apart; i
    // = 8 gives 320, 100, 336, 116. They must end up as one rect.
    for (int i = 0; i < 100; ++i) many.push_back({i * 40, (i % 7) * 100, i * 40 + 16, (i % 7) * 100 + 16});
    struct Case {
        const char* what;
        std::vector<Rect> rects;
        std::size_t copies;
    };
    const Case cases[] = {
        {"none", {}, 0},
        {"one", {{10, 10, 20, 20}}, 1},
        {"side by side", {{0, 0, 32, 16}, {32, 0, 64, 16}}, 1},
        {"a tile apart", {{0, 0, 16, 16}, {32, 32, 48, 48}}, 1},
        {"across the window", {{0, 0, 32, 32}, {1000, 700, 1032, 732}}, 2},
        {"a tall column beside a wide row", {{1040, 0, 1072, 600}, {0, 680, 400, 740}}, 2},
        // The first two join, and their box then reaches the third.
        {"a chain", {{0, 0, 100, 100}, {100, 0, 200, 100}, {200, 0, 300, 100}, {1000, 1000, 1016, 1016}}, 2},
        {"very many", many, 1},
    };
    for (const Case& c : cases) {
        // The join works in place, so the case keeps its own rects for the coverage check below.
        std::vector<Rect> joined = c.rects;
        join_close_rects(joined);
        EXPECT_EQ(joined.size(), c.copies) << c.what;
        for (const Rect& r : c.rects) {
            bool held = false;
            // One joined rect has to hold the whole input rect; being covered by two together does
            // not count.
            for (const Rect& j : joined) held = held || inside(r, j);
            EXPECT_TRUE(held) << c.what << ": " << r[0] << ", " << r[1] << " left out";
        }
    }
}

// An idle frame's few small rectangles are read back, each apart; large
// areas are copied by GL, whose waits are then the smaller part.
TEST(CheaperWay, FewPixelsAreReadBackAndManyCopied) {
    std::vector<Rect> sixteen;
    // A four by four grid of 32 px squares, 300 px apart across and 190 px down; i = 5 gives 300,
    // 190, 332, 222.
    for (int i = 0; i < 16; ++i) sixteen.push_back({(i % 4) * 300, (i / 4) * 190, (i % 4) * 300 + 32, (i / 4) * 190 + 32});
    struct Case {
        const char* what;
        std::vector<Rect> rects;
        ShowBy way;
        // Rects left after the call, which may be fewer than went in: the idle frame starts with
        // seven and ends with five.
        std::size_t shown;
    };
    const Case cases[] = {
        {"one tile", {{16, 16, 32, 32}}, ShowBy::ReadBack, 1},
        {"an idle frame",
         {{272, 192, 320, 224}, {1040, 256, 1072, 272}, {272, 288, 304, 320}, {1040, 304, 1072, 336},
          {1040, 432, 1072, 496}, {1040, 512, 1072, 544}, {272, 608, 320, 624}},
         ShowBy::ReadBack, 5},
        {"two tiles side by side", {{0, 0, 16, 16}, {16, 0, 32, 16}}, ShowBy::ReadBack, 1},
        {"sixteen squares far apart", sixteen, ShowBy::ReadBack, 16},
        {"a 256 px block", {{400, 300, 656, 556}}, ShowBy::SubBufferCopy, 1},
        {"the whole window", {{0, 0, 1180, 760}}, ShowBy::SubBufferCopy, 1},
    };
    // Shared by all the cases, so what one call leaves in it must not change the next result.
    std::vector<Rect> scratch;
    for (const Case& c : cases) {
        std::vector<Rect> shown = c.rects;
        EXPECT_EQ(cheaper_way(shown, scratch), c.way) << c.what;
        EXPECT_EQ(shown.size(), c.shown) << c.what;
        for (const Rect& r : c.rects) {
            bool held = false;
            for (const Rect& j : shown) held = held || inside(r, j);
            EXPECT_TRUE(held) << c.what << ": " << r[0] << ", " << r[1] << " left out";
        }
    }
}

}  // namespace window_copy_test
