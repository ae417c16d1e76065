#pragma once
// Turns shapes into triangle meshes with feathered (alpha-ramped) edges.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "toolkit/layers.hpp"
#include "toolkit/mesh.hpp"
#include "toolkit/shape.hpp"
#include "toolkit/texture_atlas.hpp"

namespace toolkit {

struct TessellationOptions {
    bool feathering = true;
    float feathering_size_in_pixels = 1.0f;
    bool cull_outside_clip = true;
    // The largest gap between an arc and its chords. An eighth of a pixel is
    // lost in the feathered edge's one-pixel ramp; a tenth cost small dots
    // and corners a quarter more triangles, which a software rasteriser
    // charges per triangle.
    float arc_tolerance_in_pixels = 0.125f;
    // A filled circle of radius about 1/2 to 9 1/2 pixels is one quad over
    // one of the atlas's prepared discs instead of tens of feathered
    // triangles (a software rasteriser charges per triangle). Only with
    // feathering and a font texture that holds them.
    bool prerasterized_discs = true;
    friend constexpr bool operator==(const TessellationOptions&, const TessellationOptions&) = default;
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
    // A filled circle as a quad over a prepared disc; false when it is not
    // drawn so (the option or feathering is off, no discs, or its size is
    // past theirs).
    bool fill_disc(Pos2 center, float radius, Color32 fill, Mesh& out);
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

// The triangles of the shapes recent frames drew, so a shape drawn again
// exactly as before (its every field bit for bit, at the same scale, options
// and font texture size) has its triangles copied instead of made again. A
// frame of shapes seen before allocates nothing; triangles no longer drawn
// are dropped once they outweigh the ones in use. Shapes mostly come in the
// order of the frame before, so each lookup first tries the shape that
// followed the last one found. It also remembers which kept shapes each mesh
// of the last frame holds, so that a mesh handed back unchanged whose shapes
// come again in the same order is left as it is instead of written again,
// and a shape that changed but writes as many vertices and indices as before
// (a colour, a moved dot) is written over its old place. A mesh left as it is
// keeps its stamp; every mesh it writes gets a fresh one.
class TessellationCache {
public:
    static constexpr std::uint32_t NONE = 0xffffffffu;

    // The kept triangles of `shape`, or NONE (not seen, or a kind never kept: meshes).
    std::uint32_t find(const Shape& shape);
    // As find, but the entry is not taken as this frame's until `take`: a
    // shape culled on its kept bounds leaves the order as it was.
    std::uint32_t peek(const Shape& shape);
    void take(std::uint32_t entry) { use(entry); }
    // visual_bounding_rect of the entry's shape, computed when it was kept.
    Rect bounds(std::uint32_t entry) const { return entries_[entry].bounds; }
    // Copies an entry's triangles onto `out`'s end.
    void append(std::uint32_t entry, Mesh& out) const;
    // Keeps what `shape` appended to `out` from vertex `first_vertex` and
    // index `first_index` on (call after a find of the same shape that gave
    // NONE); the new entry, or NONE for a kind never kept.
    std::uint32_t record(const Shape& shape, const Mesh& out, std::size_t first_vertex, std::size_t first_index);
    std::size_t vertex_count(std::uint32_t entry) const { return entries_[entry].vertex_len; }
    std::size_t index_count(std::uint32_t entry) const { return stored_[entry].index_len; }
    // Starts a frame for these tessellation inputs (a change of any forgets everything).
    void begin_frame(float pixels_per_point, const TessellationOptions& options, std::array<std::size_t, 2> font_texture_size);
    // Ends the frame: drops unused triangles when they are most of what is kept.
    void end_frame();
    std::size_t size() const { return entries_.size(); }

    // One shape's part of a mesh: its entry (NONE for a shape not kept) and
    // how many vertices and indices it wrote.
    struct Piece {
        std::uint32_t entry = NONE;
        std::uint32_t vertex_count = 0, index_count = 0;
    };
    // What one mesh of a frame holds: its buffers as the frame left them and
    // the pieces it was filled from, in order.
    struct MeshRecord {
        std::uint64_t stamp = 0;  // the mesh's name as the frame left it
        std::uint32_t sequence_at = 0, sequence_len = 0;
        bool handed_out = false;  // false: it came out empty and was left out of the frame
    };
    // Whether `mesh` is, untouched, mesh `slot` of the last frame.
    bool holds(std::size_t slot, const Mesh& mesh) const;
    // Puts empty meshes back where the last frame left them out, so that
    // `primitives` (that frame's, handed back) line up with its records
    // again; false when they are not that frame's.
    bool realign(std::vector<ClippedPrimitive>& primitives) const;
    const MeshRecord& last_mesh(std::size_t slot) const { return meshes_[slot]; }
    const Piece& last_piece(std::size_t at) const { return sequence_[at]; }
    // This frame's records, written as its meshes fill.
    std::vector<MeshRecord>& next_meshes() { return next_meshes_; }
    std::vector<Piece>& next_sequence() { return next_sequence_; }

private:
    // What a frame that draws as the last did reads of each shape's entry,
    // two to a cache line: the rest lies apart and is read only for a shape
    // whose triangles are copied or that came out of order.
    struct Entry {
        std::uint32_t key_at = 0;   // in keys_: the key's length in words, then its words
        std::uint32_t next = NONE;  // the entry found after this one the last time
        std::uint32_t vertex_len = 0;
        std::uint32_t frame = 0;    // the last frame that used it (its low bits: only compared for equality)
        Rect bounds;
    };
    static_assert(sizeof(Entry) == 32);
    struct Stored {
        std::uint64_t hash = 0;
        std::uint32_t vertex_at = 0, index_at = 0, index_len = 0;
        std::shared_ptr<const Galley> galley;  // a text's galley stays alive while its address is a key
    };
    bool encode(const Shape& shape);  // into key_view_; false: not kept
    std::uint64_t key_hash();         // of key_view_
    std::uint32_t lookup();           // the entry whose key is key_view_, or NONE
    void use(std::uint32_t entry);
    void insert_slot(std::uint32_t entry);
    void rehash(std::size_t slots);
    void clear();

    float pixels_per_point_ = 0.0f;
    TessellationOptions options_{};
    std::array<std::size_t, 2> font_texture_size_{0, 0};
    std::uint32_t frame_ = 0;  // wraps: frames are only compared for equality
    std::uint32_t last_ = NONE;   // the entry used last in this frame
    std::uint32_t first_ = NONE;  // the entry used first in the frame before
    std::uint64_t key_hash_ = 0;
    bool hashed_ = false;             // key_hash_ is the current key's
    bool keyed_ = false;              // the last find's shape had a key
    std::array<std::uint32_t, 16> fixed_key_{};  // a key of a kind with no list
    std::vector<std::uint32_t> key_;             // a path's key
    std::span<const std::uint32_t> key_view_;    // the current shape's key, in one of the two, from a find to its record
    // A path's points, the rest of its key, read in place until the key is
    // hashed or kept (then they are copied into key_ and this is empty).
    const Pos2* key_points_ = nullptr;
    std::size_t key_point_words_ = 0;
    void join_key();
    std::vector<Entry> entries_;
    std::vector<Stored> stored_;        // one for each entry, at its index
    std::vector<std::uint32_t> slots_;  // open addressing: entry + 1, 0 for an empty slot
    std::vector<std::uint32_t> keys_;
    std::vector<Vertex> vertices_;
    std::vector<std::uint32_t> indices_;  // from each entry's first vertex
    std::size_t used_vertices_ = 0;       // of the entries this frame used
    std::vector<MeshRecord> meshes_, next_meshes_;
    std::vector<Piece> sequence_, next_sequence_;
};

// Paint-ordered shapes -> primitives; consecutive shapes with the same clip and
// texture share one mesh. Meshes in `recycled` are emptied and filled first,
// so their buffers are used again; with a cache, shapes drawn before are not
// tessellated again.
std::vector<ClippedPrimitive> tessellate_shapes(float pixels_per_point, const TessellationOptions& options,
                                                std::vector<ClippedShape> shapes,
                                                std::array<std::size_t, 2> font_texture_size = {1, 1},
                                                std::vector<Mesh> recycled = {}, TessellationCache* cache = nullptr);
// The same over every layer of a pass in paint order, into `out`: its meshes
// (a painted frame's, handed back as the frame gave them) are filled again in
// place, so a frame like the last takes no new memory, and with a cache a
// mesh whose shapes did not change is not written at all.
void tessellate_layers(float pixels_per_point, const TessellationOptions& options, const GraphicsState& graphics,
                       std::array<std::size_t, 2> font_texture_size, std::vector<ClippedPrimitive>& out,
                       TessellationCache* cache);
// The meshes of `primitives`, for tessellate_shapes to reuse.
std::vector<Mesh> take_meshes(std::vector<ClippedPrimitive> primitives);

}  // namespace toolkit
