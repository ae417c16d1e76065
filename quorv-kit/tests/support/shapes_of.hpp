#pragma once
// What one widget drawing paints once its frame has settled.

#include <vector>

#include "kit_frames.hpp"

namespace kit_test {

// Runs `draw` in two frames of `theme` (the second sees the first's
// interactions and settled layout) and returns what it painted in the second.
template <class F>
std::vector<toolkit::Shape> shapes_of(F&& draw, quorv_kit::Theme theme = still(quorv_kit::light_theme())) {
    toolkit::test::Frames f;
    std::vector<toolkit::Shape> out;
    for (int i = 0; i < 2; ++i) {
        draw_frame(f, theme, [&](toolkit::Ui& ui) {
            const std::size_t first = painted(ui.ctx()).size();
            draw(ui);
            const auto all = painted(ui.ctx());
            out.assign(all.begin() + std::ptrdiff_t(first), all.end());
        });
    }
    return out;
}

}  // namespace kit_test
