#pragma once
// A delay read position that never glides. A new target starts a smoothstep
// crossfade from the previous target; the owner reads at both positions and
// mixes the two reads by the weight. Targets that arrive while a crossfade
// runs are ignored until it ends, so a sweep of changes cannot pile up reads.
#include <cmath>
#include <cstdint>

#include "fx_core/numeric.hpp"

namespace fx_core {

// The positions to read this frame and the weight of the target read:
// result = read(current) + (read(target) − read(current)) × weight. Weight 1
// means only the target needs reading.
struct CrossfadeRead {
    double current = 0.0;
    double target = 0.0;
    float weight = 1.0f;
};

struct CrossfadeHead {
    double current = 0.0;      // position faded out of (the previous target)
    double target = 0.0;       // position faded into
    std::uint64_t counter = 0;  // frames into the crossfade; = length when none runs
    std::uint64_t length = 0;   // crossfade length in frames

    // round(0.024 × rate) frames (24 ms).
    static std::uint64_t frames_for_rate(double sample_rate) noexcept {
        return saturating_cast<std::uint64_t>(round_half_away(0.024 * sample_rate));
    }

    // A head at rest at position 0, crossfading over `frames`.
    static CrossfadeHead create(std::uint64_t frames) noexcept { return {0.0, 0.0, frames, frames}; }

    bool crossfading() const noexcept { return counter < length; }

    // Jump to a position without a crossfade (first frame after prepare or reset).
    void snap(double position) noexcept {
        current = position;
        target = position;
        counter = length;
    }

    // One frame toward `wanted`: starts a crossfade when it differs exactly
    // from the target and none is running, otherwise keeps the running one.
    CrossfadeRead step(double wanted) noexcept {
        if (counter >= length) {
            if (wanted == target) return {current, target, 1.0f};
            if (length == 0) {
                // No crossfade time at all: the only sound choice is to jump.
                snap(wanted);
                return {current, target, 1.0f};
            }
            current = target;
            target = wanted;
            counter = 0;
        }
        const float x = static_cast<float>(counter) / static_cast<float>(length);
        const float weight = (3.0f - 2.0f * x) * (x * x);
        ++counter;
        return {current, target, weight};
    }
};

}  // namespace fx_core
