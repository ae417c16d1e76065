#pragma once
// Value lists as the graph nodes take them: the runtime hands each node its
// parameters as f64, and the nodes keep and compare them as f32.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "fx_core/numeric.hpp"
#include "numeric_core/audio_check.hpp"

namespace fx_core::graph_values {

// The first N values narrowed to f32; a short list is a caller bug (the
// descriptor tables fix the counts), and its missing rows read as 0.
template <std::size_t N>
std::array<float, N> narrowed(std::span<const double> values) noexcept {
    BV_AUDIO_CHECK(values.size() >= N, "graph node value list shorter than its descriptor rows");
    std::array<float, N> out{};
    const std::size_t n = std::min(values.size(), N);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(values[i]);
    return out;
}

template <std::size_t N>
bool bits_equal_range(const std::array<float, N>& a, const std::array<float, N>& b, std::size_t first,
                      std::size_t last) noexcept {
    for (std::size_t i = first; i < last; ++i) {
        if (!bits_equal(a[i], b[i])) return false;
    }
    return true;
}

template <std::size_t N>
bool all_bits_equal(const std::array<float, N>& a, const std::array<float, N>& b) noexcept {
    return bits_equal_range(a, b, 0, N);
}

}  // namespace fx_core::graph_values
