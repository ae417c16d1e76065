#pragma once
// Delay-line histories: the storage plan of a node's lines, computed before
// anything allocates, and the line itself with its fractional-delay reads.
// The reads sit in the header: rooms, choruses and shifters make dozens of
// them per frame, and out of line each one paid a call.
//
// Within one frame a node does every read of a line first and then one push,
// so delay 1 is the sample pushed in the previous frame and delay 0 is the
// oldest sample (the slot the next push overwrites).
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "fx_core/numeric.hpp"
#include "fx_core/storage.hpp"
#include "numeric_core/audio_check.hpp"

namespace fx_core {

// Planned size of one line.
struct HistoryLineLayout {
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;  // always 4 × frames

    friend constexpr bool operator==(const HistoryLineLayout&, const HistoryLineLayout&) = default;
};

// Counts at or above this are refused so that byte arithmetic stays far from
// the 64-bit limit.
inline constexpr std::uint64_t HISTORY_FRAME_LIMIT = std::uint64_t{1} << 61;

// Guard frames added to every planned line so the cubic read reaches the
// line's nominal length.
inline constexpr std::uint64_t HISTORY_GUARD_FRAMES = 3;

// Frames of one line: ceil(length_ms × rate × 0.001) + 3 guard frames; a
// negative or NaN length counts as 0 ms.
std::expected<HistoryLineLayout, HistoryLayoutError> history_line_layout(double length_ms, double sample_rate);

template <std::size_t N>
struct HistoryLayout {
    static_assert(N == 2 || N == 4 || N == 6 || N == 8, "history layouts have 2, 4, 6 or 8 lines");

    std::array<HistoryLineLayout, N> lines{};
    StorageSize size{};

    // Lines planned in the order given; the first failing line ends the plan.
    static std::expected<HistoryLayout, HistoryLayoutError> create(const std::array<double, N>& lengths_ms,
                                                                   double sample_rate) {
        HistoryLayout layout;
        for (std::size_t i = 0; i < N; ++i) {
            auto line = history_line_layout(lengths_ms[i], sample_rate);
            if (!line) return std::unexpected(line.error());
            layout.lines[i] = *line;
            auto total = storage_add(layout.size, StorageSize{line->bytes, line->frames != 0 ? 1u : 0u});
            if (!total) return std::unexpected(total.error());
            layout.size = *total;
        }
        return layout;
    }
};

class HistoryLine {
public:
    // Zero-filled, write index 0. A line has at least one slot.
    explicit HistoryLine(std::uint64_t frames);

    std::size_t length() const noexcept { return samples_.size(); }
    std::uint64_t write_index() const noexcept { return write_index_; }
    std::span<const float> samples() const noexcept { return samples_; }

    void push(float x) noexcept {
        // Subnormal samples are stored as 0: decaying feedback would otherwise
        // run on the slow denormal path.
        samples_[write_index_] = flush_subnormal(x);
        ++write_index_;
        if (write_index_ == samples_.size()) write_index_ = 0;
    }

    // push(x[i]) for each i < count in turn, the slots written as runs.
    void push_run(const float* x, std::size_t count) noexcept {
        const std::size_t n = samples_.size();
        while (count > 0) {
            const std::size_t piece = count < n - write_index_ ? count : static_cast<std::size_t>(n - write_index_);
            float* to = samples_.data() + write_index_;
            std::size_t i = 0;
#if defined(__SSE2__)
            // flush_subnormal four at a time: a subnormal becomes +0.
            const __m128 smallest = _mm_set1_ps(std::numeric_limits<float>::min());
            for (; i + 4 <= piece; i += 4) {
                const __m128 v = _mm_loadu_ps(x + i);
                const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
                const __m128 subnormal = _mm_and_ps(_mm_cmplt_ps(magnitude, smallest), _mm_cmpneq_ps(v, _mm_setzero_ps()));
                _mm_storeu_ps(to + i, _mm_andnot_ps(subnormal, v));
            }
#endif
            for (; i < piece; ++i) to[i] = flush_subnormal(x[i]);
            x += piece;
            count -= piece;
            write_index_ += piece;
            if (write_index_ == n) write_index_ = 0;
        }
    }

    void clear() noexcept;

    // Sample at an integer delay, 0 ≤ delay < length.
    float sample_at(std::uint64_t delay) const noexcept {
        BV_AUDIO_CHECK(delay < samples_.size(), "history read beyond the line");
        return tap(delay);
    }

    // The sample the next push overwrites (delay 0, a whole length ago).
    float oldest() const noexcept { return samples_[write_index_]; }

    // A cubic read position, pinned to the line and split into its whole
    // delay and fraction; a reader whose delay holds still splits it once.
    struct CubicTap {
        std::uint64_t index = 1;
        float fraction = 0.0f;
    };

    // Needs 1 ≤ floor(delay) ≤ length − 3; out-of-window delays are pinned
    // to the nearest readable position.
    CubicTap cubic_tap(double delay) const noexcept {
        const std::size_t n = samples_.size();
        BV_AUDIO_CHECK(delay >= 1.0 && delay < static_cast<double>(n) - 2.0, "cubic history read outside the line");
        const double hi = n > 3 ? static_cast<double>(n - 3) : 1.0;
        if (!(delay >= 1.0)) {
            delay = 1.0;
        } else if (!(delay < hi + 1.0)) {
            delay = hi;
        }
        // 1 ≤ delay < 2^62 here, where the signed conversion is exact and
        // cheaper than the unsigned one.
        const auto i = static_cast<std::uint64_t>(static_cast<std::int64_t>(delay));
        return {i, static_cast<float>(delay - static_cast<double>(i))};
    }

    // Four-point cubic Hermite (Catmull-Rom tangents) at a split position.
    float read_cubic_at(CubicTap at) const noexcept {
        const std::size_t n = samples_.size();
        const std::uint64_t i = at.index;
        const float t = at.fraction;
        float ym1, y0, y1, y2;
        if (n > 3) {
            // Here 1 ≤ i ≤ n − 3: the four taps need no pinning and sit in
            // consecutive slots from the oldest of them on.
            const std::size_t first = slot(i + 2);
            const float* s = samples_.data();
            if (first + 3 < n) {
                y2 = s[first];
                y1 = s[first + 1];
                y0 = s[first + 2];
                ym1 = s[first + 3];
            } else {
                const auto at_slot = [&](std::size_t k) { return s[first + k < n ? first + k : first + k - n]; };
                y2 = at_slot(0);
                y1 = at_slot(1);
                y0 = at_slot(2);
                ym1 = at_slot(3);
            }
        } else {
            ym1 = tap(i - 1);
            y0 = tap(i);
            y1 = tap(i + 1);
            y2 = tap(i + 2);
        }
        return hermite(ym1, y0, y1, y2, t);
    }

    // The cubic through four taps at fraction t between y0 and y1.
    static float hermite(float ym1, float y0, float y1, float y2, float t) noexcept {
        const float m0 = (y1 - ym1) * 0.5f;
        const float m1 = (y2 - y0) * 0.5f;
        const float d = y1 - y0;
        return (((m0 + m1 - 2.0f * d) * t + (3.0f * d - 2.0f * m0 - m1)) * t + m0) * t + y0;
    }

    float read_cubic(double delay) const noexcept { return read_cubic_at(cubic_tap(delay)); }

    // A linear read position split once, for 1 ≤ delay ≤ length − 2 where
    // read_linear never uses the frame's input.
    struct LinearTap {
        std::uint64_t index = 1;
        float fraction = 0.0f;
    };

    // Whether read_linear at this delay is the split read.
    bool splits_linear(double delay) const noexcept {
        const std::size_t n = samples_.size();
        return n > 2 && delay >= 1.0 && delay <= static_cast<double>(n - 2);
    }

    LinearTap linear_tap(double delay) const noexcept {
        const auto i = static_cast<std::uint64_t>(delay);
        return {i, static_cast<float>(delay - static_cast<double>(i))};
    }

    // y0 + (y1 − y0)·t between delays index and index + 1.
    float read_linear_at(LinearTap at) const noexcept {
        const float y0 = tap(at.index);
        const float y1 = tap(at.index + 1);
        return y0 + (y1 - y0) * at.fraction;
    }

    // (cubic, linear) read at base + offset, the offset limited so that the
    // delay stays within 2 ..= 2·base − 2. Needs base ≥ 2.
    std::pair<float, float> read_modulated(double offset, double base) const noexcept;

    // Linear read where the frame's own input stands for delay 0; needs
    // delay + 1 ≤ length − 1.
    float read_linear(float input, double delay) const noexcept {
        const std::size_t n = samples_.size();
        BV_AUDIO_CHECK(delay >= 0.0 && delay + 1.0 <= static_cast<double>(n) - 1.0, "linear history read outside the line");
        if (!(delay >= 0.0)) return input;
        const double hi = n > 2 ? static_cast<double>(n - 2) : 0.0;
        if (delay > hi) delay = hi;
        if (delay < 1.0) {
            const float s1 = tap(1);
            return input + (s1 - input) * static_cast<float>(delay);
        }
        return linear_at(delay);
    }

private:
    // Slot of an integer delay already limited to the line.
    std::size_t slot(std::uint64_t delay) const noexcept {
        return write_index_ >= delay ? static_cast<std::size_t>(write_index_ - delay)
                                     : static_cast<std::size_t>(write_index_ + samples_.size() - delay);
    }
    // Tap at an integer delay, pinned to the line.
    float tap(std::uint64_t delay) const noexcept {
        const std::uint64_t n = samples_.size();
        return samples_[slot(delay < n ? delay : n - 1)];
    }
    float linear_at(double delay) const noexcept { return read_linear_at(linear_tap(delay)); }

    std::vector<float> samples_;
    std::uint64_t write_index_ = 0;
};

}  // namespace fx_core
