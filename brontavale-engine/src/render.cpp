/*
 * Runs a mono input through a freshly prepared chain and returns a stereo pair of the same length,
 * aligned with the input. It does so by padding the buffers with the total latency, processing
 * them in place block by block, and cutting the same number of samples from the front.
 */
#include "bv_engine/render.hpp"

#include <algorithm>

#include "bv_engine/chain.hpp"
#include "fx_core/loudness.hpp"

namespace bv_engine {

StereoBuffers render_offline(const RackState& rack, std::uint32_t sample_rate, std::span<const float> input) {
    // Large (every adapter's storage), so kept off the stack.
    const auto chain = std::make_unique<PreparedChain>(sample_rate, rack);
    // The true peak guard delays the signal on top of the chain's own latency, so both must be
    // counted or the result would sit late.
    std::uint64_t latency = chain->chain_latency();
    if (rack.guard_mode == GUARD_MODE_TRUE_PEAK) latency += fx_core::OutputRack::TRUE_PEAK_LATENCY;
    const auto shift = static_cast<std::size_t>(latency);

    StereoBuffers out;
    // The silent padding pushes the delayed end of the input out of the chain. With 1000 input
    // samples and a latency of 64, 1064 are processed and samples 64 to 1063 are kept.
    out.left.assign(input.size() + shift, 0.0f);
    std::copy(input.begin(), input.end(), out.left.begin());
    out.right = out.left;

    const std::size_t frames = out.left.size();
    for (std::size_t start = 0; start < frames; start += CHAIN_MAX_BLOCK) {
        // The last block may be shorter than the maximum.
        const std::size_t n = std::min(CHAIN_MAX_BLOCK, frames - start);
        chain->process(std::span(out.left).subspan(start, n), std::span(out.right).subspan(start, n));
    }
    if (shift > 0) {
        out.left.erase(out.left.begin(), out.left.begin() + static_cast<std::ptrdiff_t>(shift));
        out.right.erase(out.right.begin(), out.right.begin() + static_cast<std::ptrdiff_t>(shift));
    }
    out.left.resize(input.size());
    out.right.resize(input.size());
    return out;
}

}  // namespace bv_engine
