#pragma once
// The static description of one node parameter. Every node kind owns a
// constant table of these in a fixed row order; the graph validates, binds and
// smooths parameters from them and addresses them by the global id.
#include <cstdint>
#include <span>
#include <string_view>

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

}  // namespace fx_core
