#include "frame_pacing.hpp"

#include <algorithm>
#include <cmath>

namespace toolkit::shell {

Nanoseconds refresh_period(double refresh_hz) {
    constexpr double DEFAULT_HZ = 60.0;
    // Under 1 Hz is no display's rate: SDL tells whole hertz, or 0 for none.
    const double hz = std::isfinite(refresh_hz) && refresh_hz >= 1.0 ? refresh_hz : DEFAULT_HZ;
    return Nanoseconds(std::llround(1e9 / hz));
}

FrameStart next_frame_start(Nanoseconds now, bool input, Nanoseconds deadline, Nanoseconds base, Nanoseconds period) {
    if (input) return {now, now};
    if (deadline == NO_DEADLINE) return {NO_DEADLINE, base};
    const Nanoseconds target = std::max(deadline, base + period);
    return {target, now - target > period ? now : target};
}

}  // namespace toolkit::shell
