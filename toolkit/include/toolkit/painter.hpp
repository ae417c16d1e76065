#pragma once
// A painter adds shapes to one layer, clipped and faded. Painters are cheap
// values; derive narrower ones for children.

#include <span>
#include <vector>

#include "numeric_core/numeric.hpp"
#include "toolkit/context.hpp"
#include "toolkit/layers.hpp"
#include "toolkit/shape.hpp"

namespace toolkit {

class Painter {
public:
    Painter(Context ctx, LayerId layer, Rect clip_rect) : ctx_(std::move(ctx)), layer_(layer), clip_(clip_rect) {}

    const Context& ctx() const { return ctx_; }
    LayerId layer_id() const { return layer_; }
    Rect clip_rect() const { return clip_; }
    float opacity() const { return opacity_; }

    // A painter whose clip is the intersection with `rect`.
    Painter with_clip_rect(Rect rect) const {
        Painter p = *this;
        p.clip_ = clip_.intersect(rect);
        return p;
    }
    Painter with_layer_id(LayerId layer) const {
        Painter p = *this;
        p.layer_ = layer;
        return p;
    }
    void set_clip_rect(Rect rect) { clip_ = rect; }
    // A non-finite opacity hides what the painter paints.
    void multiply_opacity(float opacity) { opacity_ *= numeric_core::clamp_finite(opacity, 0.0f, 1.0f, 0.0f); }
    bool is_visible() const { return opacity_ > 0.0f; }

    ShapeIdx add(Shape shape) const;
    // Reserves a slot now, to be filled with `set` once its contents are known
    // (e.g. a frame's background after its children were laid out).
    ShapeIdx add_noop() const { return add(shape::Noop{}); }
    void set(ShapeIdx idx, Shape shape) const;
    void extend(std::vector<Shape> shapes) const { extend(std::span<Shape>(shapes)); }
    // Moves the shapes in; the caller keeps the storage for its next batch.
    void extend(std::span<Shape> shapes) const;

    void rect_filled(Rect rect, CornerRadius radius, Color32 fill) const {
        add_in_place(shape::RectShape{rect, radius, fill, {}, StrokeKind::Inside, 0.0f});
    }
    void rect_stroke(Rect rect, CornerRadius radius, Stroke stroke, StrokeKind kind) const {
        add_in_place(shape::RectShape{rect, radius, Color32::TRANSPARENT, stroke, kind, 0.0f});
    }
    void rect(Rect rect, CornerRadius radius, Color32 fill, Stroke stroke, StrokeKind kind) const {
        add_in_place(shape::RectShape{rect, radius, fill, stroke, kind, 0.0f});
    }
    void circle_filled(Pos2 center, float radius, Color32 fill) const {
        add_in_place(shape::CircleShape{center, radius, fill, {}});
    }
    void circle_stroke(Pos2 center, float radius, Stroke stroke) const {
        add_in_place(shape::CircleShape{center, radius, Color32::TRANSPARENT, stroke});
    }
    void line_segment(Pos2 a, Pos2 b, Stroke stroke) const { add_in_place(shape::LineSegment{{a, b}, stroke}); }
    // The polyline as dashes of `dash` points with `gap` points between
    // them, the pattern running on across the corners; one line segment per
    // straight piece of a dash. Nothing for a dash or gap that is not a
    // positive number.
    void dashed_line(std::span<const Pos2> points, Stroke stroke, float dash, float gap) const;
    void galley(Pos2 pos, std::shared_ptr<const Galley> galley, std::optional<Color32> override_color = {}) const {
        add_in_place(shape::TextShape{pos, std::move(galley), override_color, 1.0f});
    }
    void shadow(Rect rect, CornerRadius radius, const Shadow& shadow) const { add(shadow_shape(shadow, rect, radius)); }

private:
    // Fades the shape in place, or empties it when fully faded.
    void prepare(Shape& shape) const;
    // The common shapes are made in their slot of the list: a Shape built
    // first would be moved in, a variant move through a table of functions.
    template <class S>
    ShapeIdx add_in_place(S&& s) const;

    Context ctx_;
    LayerId layer_;
    Rect clip_;
    float opacity_ = 1.0f;
};

}  // namespace toolkit

namespace toolkit {
// A painter over the whole screen on `layer`.
inline Painter layer_painter(const Context& ctx, LayerId layer) {
    return Painter(ctx, layer, ctx.input([](const InputState& i) { return i.screen_rect; }));
}
}  // namespace toolkit
