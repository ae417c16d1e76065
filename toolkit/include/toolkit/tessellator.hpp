#pragma once
// Turns shapes into triangle meshes with feathered (alpha-ramped) edges.

#include <cstdint>
#include <vector>

#include "toolkit/mesh.hpp"
#include "toolkit/shape.hpp"

namespace toolkit {

struct TessellationOptions {
    bool feathering = true;
    float feathering_size_in_pixels = 1.0f;
    bool cull_outside_clip = true;
    float arc_tolerance_in_pixels = 0.1f;  // largest gap between an arc and its chords
};

class Tessellator {
public:
    Tessellator(float pixels_per_point, TessellationOptions options);

    // Appends the triangles of `shape` to `out` (which must use the white texture,
    // except for mesh shapes, which the caller routes by texture).
    void tessellate_shape(const Shape& shape, Mesh& out);

    void fill_convex_path(const std::vector<Pos2>& path, Color32 fill, float feather, Mesh& out);
    // Any simple polygon (its edges do not cross), either winding: triangulated
    // by ear clipping, with the same feathered rim as the convex fill. Edges that
    // do cross still give triangles only inside the outline's bounds, but may
    // cover a crossing region twice.
    void fill_concave_path(const std::vector<Pos2>& path, Color32 fill, float feather, Mesh& out);
    void stroke_path(const std::vector<Pos2>& path, bool closed, Stroke stroke, Mesh& out);
    // Appends the outline of a rounded rectangle (clockwise on screen from the
    // north-west corner); radii are clamped to half the shorter side.
    void rounded_rect_path(Rect rect, std::array<float, 4> radii, std::vector<Pos2>& out) const;
    int arc_segments(float radius) const;

    float feather() const { return feather_; }
    // Texels of the managed texture 0, to normalise glyph coordinates.
    void set_font_texture_size(std::array<std::size_t, 2> size) { font_texture_size_ = size; }

private:
    void tessellate_rect(const shape::RectShape& rect, Mesh& out);
    void tessellate_text(const shape::TextShape& text, Mesh& out);
    void compute_normals(const std::vector<Pos2>& path, bool closed);
    void fill_path(const std::vector<Pos2>& path, Color32 fill, float feather, bool convex, Mesh& out);
    // The triangles of the cleaned path (and its normals when feathered or stroked).
    void emit_fill(bool clockwise, bool convex, Color32 fill, float feather, Mesh& out);
    void emit_stroke(bool closed, Stroke stroke, Mesh& out);
    // Triangles of the cleaned polygon as vertex indices into it.
    void ear_clip(const std::vector<Pos2>& path, bool clockwise);

    float pixels_per_point_;
    TessellationOptions options_;
    float feather_;  // points; 0 without feathering
    float merge_distance_;  // points: path points closer than a fifth of a pixel become one
    std::array<std::size_t, 2> font_texture_size_{1, 1};
    std::vector<Pos2> path_;
    std::vector<Pos2> clean_;
    std::vector<Vec2> normals_;
    std::vector<Vec2> edge_normals_;
    std::vector<std::uint32_t> ring_;       // ear clipping: vertices still in the polygon
    std::vector<std::uint32_t> triangles_;  // ear clipping: the result
};

// Paint-ordered shapes -> primitives; consecutive shapes with the same clip and
// texture share one mesh. Meshes in `recycled` are emptied and filled first,
// so their buffers are used again.
std::vector<ClippedPrimitive> tessellate_shapes(float pixels_per_point, const TessellationOptions& options,
                                                std::vector<ClippedShape> shapes,
                                                std::array<std::size_t, 2> font_texture_size = {1, 1},
                                                std::vector<Mesh> recycled = {});
// The meshes of `primitives`, for tessellate_shapes to reuse.
std::vector<Mesh> take_meshes(std::vector<ClippedPrimitive> primitives);

}  // namespace toolkit
