/*
 * Stores shapes in the paint list of the painter's layer, applying its clip and opacity on the way
 * in. Writes go through ctx_.write, and the index handed back is the shape's position in that
 * layer's list, so set must be called on a painter of the same layer. A dashed line is cut into
 * segments first and then stored in one batch through extend.
 */
#include "toolkit/painter.hpp"

#include <cmath>

namespace toolkit {

void Painter::prepare(Shape& shape) const {
    // Fully faded shapes keep their slot so indices stay stable.
    if (opacity_ <= 0.0f) {
        shape = shape::Noop{};
        return;
    }
    toolkit::multiply_opacity(shape, opacity_);
}

ShapeIdx Painter::add(Shape shape) const {
    return ctx_.write([&](ContextState& st) {
        std::vector<ClippedShape>& shapes = st.graphics.list(layer_).shapes;
        prepare(shapes.emplace_back(clip_, std::move(shape)).shape);
        return ShapeIdx{shapes.size() - 1};
    });
}

template <class S>
ShapeIdx Painter::add_in_place(S&& s) const {
    return ctx_.write([&](ContextState& st) {
        std::vector<ClippedShape>& shapes = st.graphics.list(layer_).shapes;
        ClippedShape& slot = shapes.emplace_back(clip_);
        // Fully faded shapes keep their slot (a no-op) so indices stay stable.
        if (opacity_ > 0.0f) {
            slot.shape.template emplace<std::remove_cvref_t<S>>(std::forward<S>(s));
            toolkit::multiply_opacity(slot.shape, opacity_);
        }
        return ShapeIdx{shapes.size() - 1};
    });
}
// The template body is visible only here, so a shape type used from another file needs its own
// instantiation or linking fails.
template ShapeIdx Painter::add_in_place(shape::RectShape&&) const;
template ShapeIdx Painter::add_in_place(shape::CircleShape&&) const;
template ShapeIdx Painter::add_in_place(shape::LineSegment&&) const;
template ShapeIdx Painter::add_in_place(shape::TextShape&&) const;

void Painter::set(ShapeIdx idx, Shape shape) const {
    prepare(shape);
    ctx_.write([&](ContextState& st) { st.graphics.list(layer_).set(idx, clip_, std::move(shape)); });
}

// Changes the caller's shapes in place and then moves them out, so the span holds moved-from
// shapes afterwards.
void Painter::extend(std::span<Shape> shapes) const {
    for (Shape& s : shapes) prepare(s);
    ctx_.write([&](ContextState& st) {
        PaintList& list = st.graphics.list(layer_);
        for (Shape& s : shapes) list.add(clip_, std::move(s));
    });
}

// The pattern runs on across corners because drawing and left outlive each segment. With dash 4
// and gap 2, a segment of length 10 yields pieces 0 to 4 and 6 to 10, and the next segment starts
// with a gap.
void Painter::dashed_line(std::span<const Pos2> points, Stroke stroke, float dash, float gap) const {
    // The negated tests also reject NaN; with both lengths zero the inner loop would never
    // advance.
    if (!(dash > 0.0f) || !(gap > 0.0f) || !std::isfinite(dash) || !std::isfinite(gap)) return;
    std::vector<Shape> pieces;
    bool drawing = true;      // inside a dash, else inside a gap
    float left = dash;        // of the current dash or gap
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Pos2 a = points[i - 1];
        const Vec2 d = points[i] - a;
        const float length = d.length();
        if (!(length > 0.0f) || !std::isfinite(length)) continue;
        float at = 0.0f;
        while (at < length) {
            const float step = std::min(left, length - at);
            if (drawing) pieces.push_back(shape::LineSegment{{a + d * (at / length), a + d * ((at + step) / length)}, stroke});
            at += step;
            left -= step;
            if (left <= 0.0f) {
                drawing = !drawing;
                left = drawing ? dash : gap;
            }
        }
    }
    if (!pieces.empty()) extend(std::move(pieces));
}

}  // namespace toolkit
