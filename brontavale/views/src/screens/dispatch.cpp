// The card screen's place in the layout; the painters fill it.
#include <algorithm>
#include <cmath>

#include "brontavale/views/screens.hpp"

namespace brontavale {

toolkit::Response module_screen(toolkit::Ui& ui, std::uint8_t kind, const bv_engine::ModuleSlot& slot,
                                toolkit::Color32 trace, const MeterSnapshot& meters, bool live, bool reduced_motion,
                                float height, std::uint32_t sample_rate) {
    (void)kind, (void)slot, (void)trace, (void)meters, (void)live, (void)reduced_motion, (void)sample_rate;
    const float h = std::isfinite(height) ? std::max(height, 58.0f) : 84.0f;
    return ui.allocate_exact_size({std::max(ui.available_width(), 120.0f), h}, toolkit::Sense::hover()).second;
}

}  // namespace brontavale
