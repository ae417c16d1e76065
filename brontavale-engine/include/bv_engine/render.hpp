#pragma once
// Offline rendering of a mono signal through a rack, outside the audio
// callback: a fresh chain per call, output lined up with the input.
#include <cstdint>
#include <span>
#include <vector>

#include "bv_engine/rack.hpp"

namespace bv_engine {

struct StereoBuffers {
    std::vector<float> left;
    std::vector<float> right;
};

// Both channels are as long as the input; the chain's latency (and the
// true-peak stage's) is compensated, so output i lines up with input i.
StereoBuffers render_offline(const RackState& rack, std::uint32_t sample_rate, std::span<const float> input);

}  // namespace bv_engine
