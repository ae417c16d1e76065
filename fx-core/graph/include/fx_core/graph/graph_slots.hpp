#pragma once
// Parameter slots of a running graph: the value in force, the target it glides
// toward, and the per-frame parameter pass that hands a node its new values.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fx_core/numeric.hpp"
#include "fx_core/parameters.hpp"
#include "fx_core/graph/graph_compile.hpp"

namespace fx_core {

struct ParameterSlot {
    double current = 0.0;
    double target = 0.0;
    double coefficient = 1.0;  // per frame; 1 jumps
    double initial = 0.0;      // the value the runtime was built with
    ParameterDescriptor descriptor{};

    // current = target = initial = the planned value, gliding over the
    // planned smoothing time at the graph's rate.
    static ParameterSlot create(const PlannedParameter& planned, float sample_rate);

    // One frame of glide; returns the new current value.
    double step() noexcept {
        current = one_pole_step(current, target, coefficient);
        return current;
    }
};

// Advances slot `index` one frame and returns its new value.
inline double smoothed_parameter(std::span<ParameterSlot> slots, std::size_t index) noexcept {
    return slots[index].step();
}

// smoothed_parameter for indices 0 .. N−1, in that order.
template <std::size_t N>
std::array<double, N> gather_parameters(std::span<ParameterSlot> slots) noexcept {
    std::array<double, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = smoothed_parameter(slots, i);
    return out;
}

// Clamped (and whole when discrete) to the bound descriptor; false for a
// non-finite value, which leaves the target as it was.
bool set_slot_target(ParameterSlot& slot, double value) noexcept;

// Pending glides complete at once.
void jump_slots(std::span<ParameterSlot> slots) noexcept;
// Every value set since the build is discarded.
void restore_slots(std::span<ParameterSlot> slots) noexcept;

struct RuntimeNode;
struct StudioNode;

// The studio part of the pass: every slot steps once and the variant's
// update receives the new values.
void update_studio_node(StudioNode& studio, std::span<ParameterSlot> slots) noexcept;

// The parameter pass of one node, once per frame before it processes.
void apply_node_parameters(RuntimeNode& node) noexcept;

}  // namespace fx_core
