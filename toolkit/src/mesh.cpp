/*
 * Builds triangle meshes from vertices and indices into them, and gives a mesh a stamp by which
 * unchanged buffers can be recognised.
 */
#include "toolkit/mesh.hpp"

#include <atomic>

namespace toolkit {
namespace {

// Names are never given twice in a process, so a name kept from another
// context's or renderer's frame never passes for one of this frame's.
std::atomic<std::uint64_t> last_stamp{0};

}  // namespace

// Ids start at 1, which leaves 0 free for "no match" in of().
MeshStamp MeshStamp::fresh(const Mesh& mesh) {
    return MeshStamp(Value{last_stamp.fetch_add(1, std::memory_order_relaxed) + 1, mesh.vertices.data(),
                           mesh.indices.data(), mesh.vertices.size(), mesh.indices.size()});
}

// Compares buffer addresses and counts, not contents, so a mesh whose buffers were reallocated or
// resized gives 0.
std::uint64_t MeshStamp::of(const Mesh& mesh) const {
    const bool holds = value_.vertices == static_cast<const void*>(mesh.vertices.data()) &&
                       value_.indices == static_cast<const void*>(mesh.indices.data()) &&
                       value_.vertex_count == mesh.vertices.size() && value_.index_count == mesh.indices.size();
    return holds ? value_.id : 0;
}

void Mesh::add_colored_rect(Rect rect, Color32 color) {
    const auto base = std::uint32_t(vertices.size());
    colored_vertex(rect.left_top(), color);
    colored_vertex(rect.right_top(), color);
    colored_vertex(rect.left_bottom(), color);
    colored_vertex(rect.right_bottom(), color);
    // The two triangles share a diagonal: with base 4 they are 4, 5, 6 and 6, 5, 7.
    add_triangle(base, base + 1, base + 2);
    add_triangle(base + 2, base + 1, base + 3);
}

void Mesh::append(const Mesh& other) {
    stamp.reset();
    const auto base = std::uint32_t(vertices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    indices.reserve(indices.size() + other.indices.size());
    // Indices of other count from its own first vertex: behind 4 existing vertices, its index 2
    // becomes 6.
    for (std::uint32_t i : other.indices) indices.push_back(base + i);
}

bool Mesh::is_valid() const {
    if (indices.size() % 3 != 0) return false;
    for (std::uint32_t i : indices) {
        if (i >= vertices.size()) return false;
    }
    return true;
}

}  // namespace toolkit
