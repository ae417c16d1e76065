#pragma once
// The static description of one node parameter. Every node kind owns a
// constant table of these in a fixed row order; the graph validates, binds and
// smooths parameters from them and addresses them by the global id.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "numeric_core/audio_check.hpp"

namespace fx_core {

struct ParameterDescriptor {
    std::string_view name;  // label shown for the parameter, e.g. "Dry/wet"
    std::string_view unit;  // "Hz", "dB", "ms", "linear", ... or empty
    double min;
    double max;
    double default_value;
    double smoothing_ms;  // glide time of a new target; 0 applies at once
    std::uint8_t id;      // global parameter id, one meaning in every node kind
    bool discrete;        // whole numbers only (counts, choices, switches)
};

using DescriptorTable = std::span<const ParameterDescriptor>;

// The defaults of a table, in row order.
template <std::size_t N>
constexpr std::array<double, N> descriptor_defaults(const ParameterDescriptor (&table)[N]) {
    std::array<double, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = table[i].default_value;
    return out;
}

// A node's row values from a caller's slice: rows the slice lacks keep `base`
// and extra values are ignored, so a wrong count can never read out of bounds.
template <std::size_t N>
std::array<double, N> values_over(std::span<const double> values, const std::array<double, N>& base) {
    std::array<double, N> out = base;
    std::copy_n(values.begin(), std::min(values.size(), N), out.begin());
    return out;
}

// values_over for an update on the audio path from the graph, whose slices
// always hold the whole row set: another length is a programming error,
// reported in checking builds; elsewhere the update carries on with it.
template <std::size_t N>
std::array<double, N> values_for_update(std::span<const double> values, const std::array<double, N>& base) noexcept {
    BV_AUDIO_CHECK(values.size() == N, "node values of its descriptor rows' length");
    return values_over(values, base);
}

}  // namespace fx_core
