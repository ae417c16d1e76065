/*
 * Checks a graph description and turns it into a resolved form: inputs that point at node
 * positions instead of identities, plus a run order in which sources come before their readers.
 * validate_graph works in passes, nodes first, then connections, then ordering, and returns the
 * first error it meets. Versions gate the work: a node needs the highest version asked for by its
 * kind and its present parameters, and the description must declare at least that. The remaining
 * functions build descriptions and render errors as text. No state is kept between calls.
 */
#include "fx_core/graph/graph.hpp"

#include <charconv>
#include <cmath>
#include <set>
#include <utility>

#include "fx_core/graph/graph_parameters.hpp"

namespace fx_core {

namespace {

// Both limits are inclusive: 64 nodes or 256 connections pass, one more gives TooLarge.
constexpr std::uint32_t MAXIMUM_NODES = 64;
constexpr std::uint64_t MAXIMUM_CONNECTIONS = 256;

bool id_in(std::uint8_t id, std::initializer_list<std::uint8_t> ids) {
    for (std::uint8_t i : ids) {
        if (i == id) return true;
    }
    return false;
}

// Version a present parameter needs on its kind.
std::uint32_t parameter_version(NodeKindTag tag, std::uint8_t id) {
    // Some parameters need more than their kind's own minimum: an echo needs version 1, but with
    // id 14 present it needs 5. Ids that don't belong to the kind are not caught here;
    // validate_graph rejects them through the descriptor table.
    switch (tag) {
        case NodeKindTag::Input:
        case NodeKindTag::Balance:
        case NodeKindTag::Gain:
        case NodeKindTag::EqBand:
            return 1;
        case NodeKindTag::Echo:
            return id_in(id, {14, 34, 35, 61}) ? 5 : 1;
        case NodeKindTag::Reverb:
            return id_in(id, {14, 34, 35, 42, 62}) ? 5 : 1;
        case NodeKindTag::StereoImage:
            return (id == 3 || (id >= 210 && id <= 215)) ? 18 : 2;
        case NodeKindTag::Compressor:
            return id_in(id, {34, 35, 45, 46, 47, 48, 63, 64, 65}) ? 5 : 3;
        default:
            return minimum_version(tag);
    }
}

void append_number(std::string& out, std::uint64_t value) {
    // A 64-bit value has at most 20 decimal digits, so the conversion always fits and its error
    // code needs no check.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_size(std::string& out, const StorageSize& size) {
    out += "StorageSize { bytes: ";
    append_number(out, size.bytes);
    out += ", allocations: ";
    append_number(out, size.allocations);
    out += " }";
}

}  // namespace

std::uint32_t minimum_version(NodeKindTag tag) noexcept {
    // Indexed by the tag's numeric value, so entries must stay in enumerator order, and a new kind
    // needs its entry at the matching place.
    static constexpr std::uint32_t VERSIONS[NODE_KIND_COUNT] = {
        1, 1, 1, 1, 1, 1, 2, 2, 3, 2, 2, 2,             // Input .. Phaser
        5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,                // StereoDelay .. DynamicEq
        6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,     // Multiband .. EnvelopeFilter
    };
    const auto t = static_cast<std::size_t>(tag);
    // A tag past the table gives 1 instead of reading out of bounds.
    return t < NODE_KIND_COUNT ? VERSIONS[t] : 1;
}

NodeDescription NodeDescription::with_input(std::uint32_t source, double gain) const& {
    NodeDescription copy = *this;
    copy.inputs.push_back(Connection{gain, source});
    return copy;
}

NodeDescription NodeDescription::with_input(std::uint32_t source, double gain) && {
    // A temporary is extended in place and moved out, so in a chain of with_input calls on a named
    // node only the first call copies it.
    inputs.push_back(Connection{gain, source});
    return std::move(*this);
}

GraphDescription GraphDescription::create() {
    GraphDescription description;
    description.nodes.push_back(NodeDescription{});
    return description;
}

std::string debug_text(const AllocationError& e) {
    std::string out;
    if (e.kind == AllocationError::Kind::Layout) {
        out = "Layout(";
        out += text(e.layout);
        out += ")";
        return out;
    }
    out = "LimitExceeded { required: ";
    append_size(out, e.required);
    out += ", retained: ";
    append_size(out, e.retained);
    out += ", limits: ResourceLimits { maximum_bytes: ";
    append_number(out, e.limits.maximum_bytes);
    out += ", maximum_allocations: ";
    append_number(out, e.limits.maximum_allocations);
    out += " } }";
    return out;
}

GraphError invalid_error(std::string_view message) {
    GraphError e = GraphError::of(GraphError::Kind::Invalid);
    e.message = std::string(message);
    return e;
}

std::string debug_text(const GraphError& e) {
    switch (e.kind) {
        case GraphError::Kind::Storage:
            return "Storage(" + std::string(text(e.storage)) + ")";
        case GraphError::Kind::Resource:
            return "Resource(" + debug_text(e.resource) + ")";
        case GraphError::Kind::Invalid:
            return "Invalid(\"" + e.message + "\")";
        case GraphError::Kind::TooLarge:
            return "TooLarge";
        case GraphError::Kind::UnsupportedVersion:
            return "UnsupportedVersion";
        case GraphError::Kind::InvalidSampleRate:
            return "InvalidSampleRate";
        case GraphError::Kind::UnequalChannels:
            return "UnequalChannels";
    }
    // Reached only when the kind matches none of the cases above.
    return "Invalid";
}

bool version_supported(std::uint32_t version) noexcept {
    // Version 4 is a gap in the range: a description declaring it is refused although 3 and 5 are
    // accepted.
    return version >= 1 && version <= 18 && version != 4;
}

std::uint32_t required_version(const NodeDescription& node) noexcept {
    std::uint32_t version = minimum_version(node.kind.tag);
    // Presence counts, not value: a parameter given at its default still raises the requirement.
    for (const auto& [id, value] : node.parameters) {
        (void)value;
        version = std::max(version, parameter_version(node.kind.tag, id));
    }
    return version;
}

std::expected<ValidatedGraph, GraphError> validate_graph(const GraphDescription& description) {
    using Kind = GraphError::Kind;
    if (!version_supported(description.version)) return std::unexpected(GraphError::of(Kind::UnsupportedVersion));
    const auto& nodes = description.nodes;
    if (nodes.empty() || nodes.size() > MAXIMUM_NODES) return std::unexpected(GraphError::of(Kind::TooLarge));

    // Identity to position in nodes. The same map later resolves the output and the connection
    // sources, and seeds the ready set.
    std::map<std::uint32_t, std::uint64_t> index_of;
    std::uint64_t input_nodes = 0;
    std::uint64_t connections = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const NodeDescription& node = nodes[i];
        // Runs before the parameter lookup below, so a parameter too new for the declared version
        // reports UnsupportedVersion, not a domain error.
        if (required_version(node) > description.version) {
            return std::unexpected(GraphError::of(Kind::UnsupportedVersion));
        }
        if (!index_of.emplace(node.identity, i).second) return std::unexpected(invalid_error("duplicate node identity"));

        if (node.kind.tag == NodeKindTag::Echo) {
            const float c = node.kind.capacity_ms;
            // NaN would slip through both range comparisons, hence the separate finiteness test.
            if (!std::isfinite(c) || c < 1.0f || c > 5000.0f) {
                return std::unexpected(invalid_error("echo capacity must be1..=5000ms"));
            }
        } else if (node.kind.tag == NodeKindTag::Phaser) {
            if (node.kind.stages < 2 || node.kind.stages > 12) {
                return std::unexpected(invalid_error("phaser stages must be 2..=12"));
            }
        }

        const std::vector<ParameterDescriptor> table = descriptors_for_kind(node.kind);
        for (const auto& [id, value] : node.parameters) {
            const ParameterDescriptor* d = find_descriptor(table, id);
            if (d == nullptr) return std::unexpected(invalid_error("parameter does not belong to node"));
            // Bounds are inclusive. A discrete parameter must also be whole: 2.5 fails because
            // truncation gives 2.
            if (!std::isfinite(value) || value < d->min || value > d->max ||
                (d->discrete && value != std::trunc(value))) {
                return std::unexpected(invalid_error("physical parameter outside domain"));
            }
        }

        if (node.kind.tag == NodeKindTag::Input) {
            if (!node.inputs.empty()) return std::unexpected(invalid_error("input node cannot receive connections"));
            ++input_nodes;
        } else {
            // The total runs over the whole graph, so many small input lists can exceed the limit
            // together.
            connections += node.inputs.size();
            if (connections > MAXIMUM_CONNECTIONS) return std::unexpected(GraphError::of(Kind::TooLarge));
        }
    }
    if (input_nodes != 1) return std::unexpected(invalid_error("graph requires exactly one stereo input"));
    const auto output = index_of.find(description.output);
    if (output == index_of.end()) return std::unexpected(invalid_error("unknown output identity"));

    ValidatedGraph graph;
    graph.inputs.resize(nodes.size());
    // A second pass, because a connection may name a node that stands later in the description;
    // identities are complete only now.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (const Connection& c : nodes[i].inputs) {
            if (!std::isfinite(c.gain) || std::fabs(c.gain) > 4.0) {
                return std::unexpected(invalid_error("connection gain outside-4..=4"));
            }
            const auto source = index_of.find(c.source);
            if (source == index_of.end()) return std::unexpected(invalid_error("unknown connection source"));
            // Keeps the order of the node's own input list, and repeated connections from one
            // source stay separate entries.
            graph.inputs[i].push_back(ResolvedInput{source->second, c.gain});
        }
    }

    // Kahn's method; among ready nodes the smallest identity runs first.
    std::vector<std::size_t> pending(nodes.size());
    // Identity comes first in the pair, so begin() is the smallest ready identity and the run
    // order does not depend on the order in which nodes are listed.
    std::set<std::pair<std::uint32_t, std::uint64_t>> ready;
    // Counts connections, not distinct sources. A node fed twice by one source starts at 2, and
    // the inner loop below takes off 1 for each entry, so it becomes ready exactly once.
    for (std::size_t i = 0; i < nodes.size(); ++i) pending[i] = graph.inputs[i].size();
    for (const auto& [identity, index] : index_of) {
        if (pending[index] == 0) ready.emplace(identity, index);
    }
    graph.order.reserve(nodes.size());
    while (!ready.empty()) {
        const std::uint64_t removed = ready.begin()->second;
        ready.erase(ready.begin());
        graph.order.push_back(removed);
        for (std::size_t j = 0; j < nodes.size(); ++j) {
            for (const ResolvedInput& input : graph.inputs[j]) {
                if (input.source != removed) continue;
                if (--pending[j] == 0) ready.emplace(nodes[j].identity, j);
            }
        }
    }
    // Nodes on a cycle, or fed from one, never reach zero pending inputs and are missing from the
    // order. A node connected to itself is caught the same way.
    if (graph.order.size() < nodes.size()) return std::unexpected(invalid_error("graph contains a cycle"));
    graph.output = output->second;
    return graph;
}

}  // namespace fx_core
