/*
 * Sizes, clears and reads a ring of float samples that serves as a delay line. A modulated read
 * returns one delay interpolated two ways, cubic first and linear second.
 */
#include "fx_core/history.hpp"

#include <algorithm>
#include <cmath>

#include "fx_core/numeric.hpp"
#include "numeric_core/audio_check.hpp"

namespace fx_core {

std::expected<HistoryLineLayout, HistoryLayoutError> history_line_layout(double length_ms, double sample_rate) {
    // Rounds part frames up: 0.5 ms at 44100 Hz is 22.05, so 23 frames.
    const double x = std::ceil(length_ms * sample_rate * 0.001);
    // 2^64 and beyond (including +inf) cannot be counted at all.
    if (x >= 18446744073709551616.0) return std::unexpected(HistoryLayoutError::CapacityOverflow);
    const std::uint64_t nominal = saturating_cast<std::uint64_t>(x);  // negative or NaN → 0
    // Comparing before adding the guard frames means the sum cannot wrap and stays below the
    // limit.
    if (nominal >= HISTORY_FRAME_LIMIT - HISTORY_GUARD_FRAMES) {
        return std::unexpected(HistoryLayoutError::CapacityOverflow);
    }
    const std::uint64_t frames = nominal + HISTORY_GUARD_FRAMES;
    return HistoryLineLayout{frames, 4 * frames};
}

HistoryLine::HistoryLine(std::uint64_t frames) {
    BV_SETUP_CHECK(frames > 0, "a history line needs at least one frame");
    // A zero-length ring could not take a push; one silent slot keeps it safe.
    samples_.assign(static_cast<std::size_t>(std::max<std::uint64_t>(frames, 1)), 0.0f);
}

void HistoryLine::clear() noexcept {
    std::fill(samples_.begin(), samples_.end(), 0.0f);
    write_index_ = 0;
}

std::pair<float, float> HistoryLine::read_modulated(double offset, double base) const noexcept {
    BV_AUDIO_CHECK(base >= 2.0, "modulated history read needs a base of at least 2 frames");
    // The negated test also catches NaN.
    if (!(base >= 2.0)) base = 2.0;
    const double limit = base - 2.0;
    // Keeps the delay within 2 to 2·base − 2: base 10 allows 2 to 18. A NaN offset gives 2.
    if (!(offset >= -limit)) {
        offset = -limit;
    } else if (offset > limit) {
        offset = limit;
    }
    double delay = base + offset;
    const float cubic = read_cubic(delay);
    const std::size_t n = samples_.size();
    const double hi = n > 2 ? static_cast<double>(n - 2) : 0.0;
    // Limits the linear read alone, since the cubic one already took the full delay: with 8 slots,
    // 9.5 becomes 6.
    if (delay > hi) delay = hi;
    return {cubic, linear_at(delay)};
}

}  // namespace fx_core
