// Per-frame cost of the graph's own node kinds at 48 kHz with default values:
// the parameter update the runtime runs each frame, then the frame process.
// The studio rows run the dispatch (update + process) over each variant.
// Items are stereo frames, so ns per stereo frame is 1e9 / items_per_second.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "fx_core/graph/graph_bus.hpp"
#include "fx_core/graph/graph_nodes.hpp"
#include "fx_core/graph/graph_parameters.hpp"
#include "fx_core/graph/graph_stereo_image.hpp"
#include "fx_core/graph/graph_storage.hpp"
#include "fx_core/graph/graph_studio.hpp"

namespace {

using namespace fx_core;

// Times each node one frame at a time inside a shared loop. Every benchmark prepares its parameter
// values and its node before timing starts, then passes run_frames a lambda that updates the node
// from those values and processes one left/right pair. run_frames feeds it the same two noise
// blocks on each iteration, while the node keeps its state from one iteration to the next. Since
// the values never change during a run, the update cost measured is that of unchanged parameters.
constexpr std::size_t BLOCK = 256;
constexpr float RATE = 48000.0f;

std::vector<float> make_input(std::size_t n, std::uint64_t seed) {
    std::vector<float> in(n);
    std::uint64_t s = seed;
    for (float& v : in) {
        // Unsigned overflow wraps modulo 2^64, so a given seed yields the same block on every run
        // and platform.
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // Dropping 11 bits leaves 53, as many as a double holds exactly. Dividing by 2^53 gives 0
        // up to just under 1, and the shift centres it: a top value of 2^52 becomes 0.0. Rounding
        // to float can still reach 0.5 itself.
        v = static_cast<float>(static_cast<double>(s >> 11) * (1.0 / 9007199254740992.0) - 0.5);
    }
    return in;
}

// The runtime's 16-entry array with a table's defaults in front.
std::array<double, 16> defaults16(std::span<const ParameterDescriptor> table) {
    std::array<double, 16> v{};
    // Entries past a shorter table stay 0.0, and a table longer than 16 is cut, so neither case
    // reads or writes out of bounds.
    for (std::size_t i = 0; i < table.size() && i < v.size(); ++i) v[i] = table[i].default_value;
    return v;
}

// Step takes a left and a right sample and must return something that unpacks into two values.
template <class Step>
void run_frames(benchmark::State& state, Step&& step) {
    const auto left = make_input(BLOCK, 1);
    const auto right = make_input(BLOCK, 2);
    for (auto _ : state) {
        float acc = 0.0f;
        for (std::size_t i = 0; i < BLOCK; ++i) {
            const auto [l, r] = step(left[i], right[i]);
            acc += l + r;
        }
        // The sum depends on both outputs of each frame, so the compiler cannot drop the
        // processing as unused.
        benchmark::DoNotOptimize(acc);
    }
    // One iteration is 256 frames, so 1000 iterations report 256000 items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}

void BM_DriveNode(benchmark::State& state) {
    const auto v = defaults16(DRIVE_NODE_DESCRIPTORS);
    DriveNode node = build_drive_node(1, v);
    run_frames(state, [&](float l, float r) {
        update_drive_node(node, v);
        return process_drive_node(node, l, r);
    });
}
BENCHMARK(BM_DriveNode);

void BM_ModulationNode(benchmark::State& state) {
    const auto v = defaults16(MODULATION_NODE_DESCRIPTORS);
    ModulationNode node = build_modulation_node({2888, RATE}, v);
    run_frames(state, [&](float l, float r) {
        update_modulation_node(node, v);
        return process_modulation_node(node, l, r);
    });
}
BENCHMARK(BM_ModulationNode);

void BM_PhaserNode(benchmark::State& state) {
    const auto v = defaults16(PHASER_NODE_DESCRIPTORS);
    // The benchmark argument, 4 or 12, fills the first configuration field; the two rows differ in
    // nothing else.
    PhaserNode node = build_phaser_node({static_cast<std::uint32_t>(state.range(0)), RATE}, v);
    run_frames(state, [&](float l, float r) {
        update_phaser_node(node, v);
        return process_phaser_node(node, l, r);
    });
}
BENCHMARK(BM_PhaserNode)->Arg(4)->Arg(12);

// Default image, with and without the pass-through permission, then with the
// bass mono and the shelf on (the full f64 path).
void BM_StereoImageNode(benchmark::State& state) {
    std::array<double, 8> v{1.0, 0.0, 0.0, 0.0, 3500.0, 0.0, 0.0, 0.0};
    if (state.range(0) == 2) {
        v[1] = 120.0;
        v[2] = 1.0;
        v[5] = 3.0;
    }
    StereoImager node = StereoImager::create(RATE, v);
    // Args 0 and 1 use identical values, so the gap between their rows comes from this permission
    // alone.
    node.pass_through_permitted = state.range(0) == 0;
    run_frames(state, [&](float l, float r) {
        node.update(v);
        return node.process(l, r);
    });
}
BENCHMARK(BM_StereoImageNode)->Arg(0)->Arg(1)->Arg(2);

void BM_BusDynamicsNode(benchmark::State& state) {
    auto v = defaults16(BUS_DYNAMICS_NODE_DESCRIPTORS);
    // Set before the build, so the node is built and updated from the same array and entry 0 never
    // changes inside the timed loop.
    v[0] = static_cast<double>(state.range(0));
    BusDynamicsNode node = build_bus_dynamics_node(RATE, v);
    run_frames(state, [&](float l, float r) {
        update_bus_dynamics_node(node, v);
        return process_bus_dynamics_node(node, l, r);
    });
}
BENCHMARK(BM_BusDynamicsNode)->Arg(0)->Arg(1);

void BM_CompressorNode(benchmark::State& state) {
    const auto v = defaults16(COMPRESSOR_NODE_DESCRIPTORS);
    CompressorNode node = build_compressor_node(RATE, v);
    run_frames(state, [&](float l, float r) {
        update_compressor_node(node, v);
        return process_compressor_node(node, l, r);
    });
}
BENCHMARK(BM_CompressorNode);

void BM_StudioNode(benchmark::State& state) {
    const auto tag = static_cast<NodeKindTag>(state.range(0));
    const NodeKind kind = NodeKind::of(tag);
    std::vector<double> values;
    for (const ParameterDescriptor& d : descriptors_for_kind(kind)) {
        auto bound = bind_parameter(d, d.default_value, RATE);
        // A default that fails to bind is used raw, which keeps one value per descriptor in table
        // order.
        values.push_back(bound ? bound->target : d.default_value);
    }
    auto prepared = prepare_studio_node(prepare_node_storage(kind, RATE), values);
    if (!prepared) {
        state.SkipWithError("studio node did not prepare");
        // Returning here matters: the code below dereferences the prepared node, which does not
        // exist on failure.
        return;
    }
    StudioNode node = std::move(*prepared);
    state.SetLabel(std::string(studio_kind_name(node.kind())));
    run_frames(state, [&](float l, float r) {
        update_studio_values(node, values);
        return process_studio_node(node, l, r, 120.0);
    });
}
// DenseRange includes both ends and steps by one, so each integer between the two tags must be a
// studio kind. Inserting or reordering enumerators changes which rows run.
BENCHMARK(BM_StudioNode)->DenseRange(static_cast<int>(NodeKindTag::StereoDelay),
                                      static_cast<int>(NodeKindTag::EnvelopeFilter));

}  // namespace

BENCHMARK_MAIN();
