#include "toolkit/mesh.hpp"

namespace toolkit {

void Mesh::add_colored_rect(Rect rect, Color32 color) {
    const auto base = std::uint32_t(vertices.size());
    colored_vertex(rect.left_top(), color);
    colored_vertex(rect.right_top(), color);
    colored_vertex(rect.left_bottom(), color);
    colored_vertex(rect.right_bottom(), color);
    add_triangle(base, base + 1, base + 2);
    add_triangle(base + 2, base + 1, base + 3);
}

void Mesh::append(const Mesh& other) {
    const auto base = std::uint32_t(vertices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    indices.reserve(indices.size() + other.indices.size());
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
