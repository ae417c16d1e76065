#include "toolkit/ui.hpp"

#include <algorithm>

namespace toolkit {

Ui::Ui(Context ctx, Id id, LayerId layer, Rect max_rect, Layout layout)
    : id_(id),
      painter_(std::move(ctx), layer, max_rect),
      max_rect_(max_rect),
      min_rect_(Rect::from_min_size(max_rect.min, {0, 0})),
      cursor_(max_rect.min),
      layout_(layout) {}

Ui Ui::root(const Context& ctx, Id id) {
    const Rect screen = ctx.input([](const InputState& i) { return i.screen_rect; });
    return Ui(ctx, id, LayerId::background(), screen);
}

Rect Ui::available_rect() const {
    Rect r{cursor_, max_rect_.max};
    // Never negative: an overfull ui still offers an empty rect at its cursor.
    r.max = r.max.max(r.min);
    return r;
}

void Ui::add_space(float amount) {
    if (layout_.is_horizontal()) cursor_.x += amount;
    else cursor_.y += amount;
}

void Ui::advance_after(Rect item) {
    min_rect_ = min_rect_.union_with(item);
    if (layout_.is_horizontal()) cursor_.x = item.max.x + item_spacing_.x;
    else cursor_.y = item.max.y + item_spacing_.y;
    ++next_auto_id_;
}

Rect Ui::allocate_space(Vec2 size) {
    size = size.max({0, 0});
    const Rect item = Rect::from_min_size(cursor_, size);
    advance_after(item);
    return item;
}

std::pair<Rect, Response> Ui::allocate_exact_size(Vec2 size, Sense sense) {
    const Id id = next_auto_id();
    const Rect rect = allocate_space(size);
    return {rect, interact(rect, id, sense)};
}

Response Ui::allocate_rect(Rect rect, Sense sense) {
    const Id id = next_auto_id();
    advance_after(rect);
    return interact(rect, id, sense);
}

Response Ui::interact(Rect rect, Id id, Sense sense) const {
    return ctx().interact(layer_id(), clip_rect(), rect, id, sense, enabled_);
}

Ui Ui::child_ui(Rect max_rect, Layout layout) {
    Ui child(ctx(), id_.with_index(next_auto_id_), layer_id(), max_rect, layout);
    child.painter_ = painter_.with_clip_rect(painter_.clip_rect());
    child.item_spacing_ = item_spacing_;
    child.enabled_ = enabled_;
    return child;
}

void Ui::allocate_child(const Ui& child) { advance_after(child.min_rect()); }

}  // namespace toolkit
