#pragma once
// Private helper of the output stage's f32 glides.
#include <cmath>

namespace fx_core::detail {

// A one-pole step in f32 stops moving once (target − current)·rate falls
// under half an ulp of current, well short of the snap thresholds that
// are meant to land it on the target. Where the step came out unchanged,
// move one ulp instead, so the glide always arrives.
inline float keep_moving(float current, float next, float target) {
    return (next == current && current != target) ? std::nextafter(current, target) : next;
}

}  // namespace fx_core::detail
