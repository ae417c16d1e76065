/*
 * Builds, measures and fades shapes, and keeps each layer's paint list along with the pools that
 * feed them. Meshes and point vectors come from per-thread pools, so a repainted frame can reuse
 * the storage of earlier ones. GraphicsState::list keeps the layers sorted by order, and drain
 * relies on that sorting when it joins their shapes into one list. After clear, emptied shape
 * lists wait in spare_ for the next new layers, and path points go back to the point pool.
 */
#include "toolkit/shape.hpp"

#include "toolkit/layers.hpp"

#include <algorithm>

#include "numeric_core/numeric.hpp"
#include "mesh_buffers.hpp"
#include "spare_vectors.hpp"

namespace toolkit {

// The vector comes back empty, with room rounded up to a power of two when it is newly allocated:
// a request for 100 points reserves 128.
std::vector<Pos2> point_buffer(std::size_t capacity) { return detail::SpareVectors<Pos2>::take(capacity); }

// The contents are dropped. When the pool has no place for the vector, it stays untouched with the
// caller, which then frees it as usual.
void recycle_points(std::vector<Pos2>&& points) { detail::SpareVectors<Pos2>::give(std::move(points)); }

namespace {

// Every mesh handed out stays listed; one only the list holds is free.
struct MeshBuffers {
    std::vector<std::shared_ptr<Mesh>> all;
    // May equal the list's size after the last mesh was taken; the modulo in the search brings it
    // back to 0.
    std::size_t next = 0;  // where the next search starts
};

MeshBuffers& this_thread_mesh_buffers() {
    thread_local MeshBuffers meshes;
    return meshes;
}

}  // namespace

// Returns an empty mesh that the caller holds alone apart from the list. Dropping every outside
// reference is what returns it to the pool; there is no call to give it back.
std::shared_ptr<Mesh> mesh_buffer() {
    // The search starts after the last one taken, and each pass's first
    // search at the list's start: a pass that takes its meshes in the order
    // of the last gets each the same mesh again (or, while the last pass's
    // still stand, the same other one), already of the room it needs.
    constexpr std::size_t LIMIT = 1024;
    MeshBuffers& meshes = this_thread_mesh_buffers();
    const std::size_t n = meshes.all.size();
    for (std::size_t k = 0; k < n; ++k) {
        // With three meshes and next at 3, the search visits 0, 1, 2. An empty list never reaches
        // this modulo by zero.
        const std::size_t i = (meshes.next + k) % n;
        std::shared_ptr<Mesh>& m = meshes.all[i];
        if (m.use_count() != 1) continue;
        // Clearing keeps the vectors' capacity, which is the point of reusing the mesh.
        m->vertices.clear();
        m->indices.clear();
        m->texture_id = {};
        meshes.next = i + 1;
        // Returning copies the pointer, so the count rises to 2 and later searches pass this mesh
        // over.
        return m;
    }
    auto fresh = std::make_shared<Mesh>();
    // Beyond the limit a mesh is handed out unlisted: it is freed with its last holder and never
    // reused, which bounds what the list can retain.
    if (n < LIMIT) {
        meshes.all.push_back(fresh);
        meshes.next = 0;
    }
    return fresh;
}

namespace detail {
// Affects the calling thread's list only, so it has to run on the thread that takes the meshes.
void rewind_mesh_buffers() { this_thread_mesh_buffers().next = 0; }
}  // namespace detail

Shape shadow_shape(const Shadow& shadow, Rect rect, CornerRadius radius) {
    const float spread = float(shadow.spread);
    // Offset moves the shadow and spread then widens it on each side; the corner radii grow by the
    // same spread below.
    const Rect r = rect.translate({float(shadow.offset[0]), float(shadow.offset[1])}).expand(spread);
    // The sum is made in float because it may not fit a byte: a radius of 250 with a spread of 10
    // gives 260.
    auto grow = [&](std::uint8_t v) { return numeric_core::saturating_byte(float(v) + spread); };
    const CornerRadius cr{grow(radius.nw), grow(radius.ne), grow(radius.sw), grow(radius.se)};
    return shape::RectShape{r, cr, shadow.color, {}, StrokeKind::Inside, float(shadow.blur)};
}

// Gives the area a shape may paint, with a unit of margin around stroked and filled outlines and
// text.
Rect visual_bounding_rect(const Shape& shape) {
    struct Visitor {
        Rect operator()(const shape::Noop&) const { return Rect::nothing(); }
        Rect operator()(const shape::RectShape& s) const {
            // Only the part of the stroke beyond the rect counts: for width 4 that is 4 outside, 2
            // in the middle, 0 inside. A middle stroke with blur 6 then expands the rect by 2 + 3
            // + 1 = 6.
            const float out = s.stroke_kind == StrokeKind::Outside ? s.stroke.width
                              : s.stroke_kind == StrokeKind::Middle ? 0.5f * s.stroke.width
                                                                    : 0.0f;
            return s.rect.expand(out + 0.5f * s.blur_width + 1.0f);
        }
        Rect operator()(const shape::CircleShape& s) const {
            // This is a full side length, so the terms are doubled: radius 10 and stroke 2 give
            // 24, or 12 from the centre.
            return Rect::from_center_size(s.center, Vec2::splat(2.0f * s.radius + s.stroke.width + 2.0f));
        }
        Rect operator()(const shape::LineSegment& s) const {
            return Rect::from_two_pos(s.points[0], s.points[1]).expand(0.5f * s.stroke.width + 1.0f);
        }
        Rect operator()(const shape::PathShape& s) const {
            Rect r = Rect::nothing();
            for (const Pos2 p : s.points) r = r.union_with({p, p});
            return r.expand(s.stroke.width + 1.0f);  // miters may reach past half the width
        }
        Rect operator()(const shape::MeshShape& s) const {
            Rect r = Rect::nothing();
            if (s.mesh) {
                // Each vertex joins as a zero-size rect. The mesh gets no margin, as its triangles
                // end at their vertices.
                for (const Vertex& v : s.mesh->vertices) r = r.union_with({v.pos, v.pos});
            }
            return r;
        }
        Rect operator()(const shape::TextShape& s) const {
            return s.galley ? s.galley->rect.translate(s.pos.to_vec2()).expand(1.0f) : Rect::nothing();
        }
    };
    return std::visit(Visitor{}, shape);
}

// Changes the shape in place. Colours are faded at once, while text only gathers the factor for
// later.
void multiply_opacity(Shape& shape, float opacity) {
    // A non-finite opacity hides the shape, as the painter's does.
    opacity = numeric_core::finite_or(opacity, 0.0f);
    if (opacity >= 1.0f) return;
    auto fade = [&](Color32& c) { c = c.gamma_multiply(opacity); };
    struct Visitor {
        decltype(fade)& f;
        float opacity;
        void operator()(shape::Noop&) const {}
        void operator()(shape::RectShape& s) const { f(s.fill), f(s.stroke.color); }
        void operator()(shape::CircleShape& s) const { f(s.fill), f(s.stroke.color); }
        void operator()(shape::LineSegment& s) const { f(s.stroke.color); }
        void operator()(shape::PathShape& s) const { f(s.fill), f(s.stroke.color); }
        void operator()(shape::MeshShape& s) const {
            if (!s.mesh) return;
            // The mesh may be shared with other holders, so a copy is faded instead. The buffer
            // cannot be the source itself, because s.mesh still holds a reference to that one.
            std::shared_ptr<Mesh> faded = mesh_buffer();
            *faded = *s.mesh;
            for (Vertex& v : faded->vertices) f(v.color);
            s.mesh = std::move(faded);
        }
        // Factors accumulate: two calls with 0.5 leave a quarter of the opacity. The galley is
        // left as it is.
        void operator()(shape::TextShape& s) const { s.opacity *= opacity; }
    };
    std::visit(Visitor{fade, opacity}, shape);
}

// Finds the layer or creates it. The reference points into layers, so don't keep it across a call
// that may insert another layer.
PaintList& GraphicsState::list(LayerId id) {
    for (Layer& l : layers) {
        if (l.id == id) return l.list;
    }
    // Keep layers sorted by order; a new layer goes last within its order.
    const auto at = std::find_if(layers.begin(), layers.end(), [&](const Layer& l) { return l.id.order > id.order; });
    Layer layer{id, {}};
    if (!spare_.empty()) {
        layer.list.shapes = std::move(spare_.back());
        spare_.pop_back();
    }
    return layers.insert(at, std::move(layer))->list;
}

void GraphicsState::clear() {
    for (Layer& l : layers) {
        for (ClippedShape& s : l.list.shapes) {
            // Points must be taken out before the shapes are cleared, since clearing destroys the
            // paths and their storage.
            if (auto* path = std::get_if<shape::PathShape>(&s.shape)) recycle_points(std::move(path->points));
        }
        l.list.shapes.clear();
        // The list is already empty here, so a new layer that takes it gets capacity without old
        // shapes.
        spare_.push_back(std::move(l.list.shapes));
    }
    layers.clear();
}

// Hands over all shapes, lower orders first, and leaves no layers behind. Unlike clear, it puts
// nothing in spare_.
std::vector<ClippedShape> GraphicsState::drain() {
    std::vector<ClippedShape> out;
    // A single layer's vector is passed on whole, without moving its shapes one by one.
    if (layers.size() == 1) {
        out = std::move(layers.front().list.shapes);
        layers.clear();
        return out;
    }
    std::size_t total = 0;
    for (const Layer& l : layers) total += l.list.shapes.size();
    out.reserve(total);
    for (Layer& l : layers) {
        for (ClippedShape& s : l.list.shapes) out.push_back(std::move(s));
    }
    layers.clear();
    return out;
}

}  // namespace toolkit
