#include "toolkit/painter.hpp"

namespace toolkit {

Shape Painter::prepared(Shape shape) const {
    // Fully faded shapes keep their slot so indices stay stable.
    if (opacity_ <= 0.0f) return shape::Noop{};
    toolkit::multiply_opacity(shape, opacity_);
    return shape;
}

ShapeIdx Painter::add(Shape shape) const {
    Shape s = prepared(std::move(shape));
    return ctx_.write([&](ContextState& st) { return st.graphics.list(layer_).add(clip_, std::move(s)); });
}

void Painter::set(ShapeIdx idx, Shape shape) const {
    Shape s = prepared(std::move(shape));
    ctx_.write([&](ContextState& st) { st.graphics.list(layer_).set(idx, clip_, std::move(s)); });
}

void Painter::extend(std::vector<Shape> shapes) const {
    for (Shape& s : shapes) s = prepared(std::move(s));
    ctx_.write([&](ContextState& st) {
        PaintList& list = st.graphics.list(layer_);
        for (Shape& s : shapes) list.add(clip_, std::move(s));
    });
}

}  // namespace toolkit
