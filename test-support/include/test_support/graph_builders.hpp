#pragma once
// Small graph descriptions for tests and benchmarks: a node of a kind with an
// identity, a parameter set on it, and a graph of nodes after the input.
#include <cstdint>
#include <utility>
#include <vector>

#include "fx_core/graph/graph.hpp"

namespace test_support {

inline fx_core::NodeDescription node(fx_core::NodeKind kind, std::uint32_t identity) {
    fx_core::NodeDescription n;
    n.kind = kind;
    n.identity = identity;
    return n;
}

inline fx_core::NodeDescription with(fx_core::NodeDescription n, std::uint8_t id, double value) {
    n.parameters[id] = value;
    return n;
}

// The input (identity 0) followed by the given nodes; the last is the output.
inline fx_core::GraphDescription graph_of(std::vector<fx_core::NodeDescription> nodes) {
    fx_core::GraphDescription g = fx_core::GraphDescription::create();
    g.version = 18;
    for (auto& n : nodes) g.nodes.push_back(std::move(n));
    g.output = g.nodes.back().identity;
    return g;
}

}  // namespace test_support
