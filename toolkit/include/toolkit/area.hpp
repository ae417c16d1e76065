#pragma once
// Floating layers: an Area is a ui on a layer of its own, placed by anchor,
// fixed position or its remembered position, kept inside a constraint rect.
// Layer order, the layer under the pointer and modal layers live here too.

#include <array>
#include <limits>
#include <optional>

#include "toolkit/ui.hpp"

namespace toolkit {

using Align2 = std::array<Align, 2>;  // x, y
inline constexpr Align2 ALIGN_CENTER_CENTER{Align::Center, Align::Center};
inline constexpr Align2 ALIGN_LEFT_TOP{Align::Min, Align::Min};
inline constexpr Align2 ALIGN_RIGHT_TOP{Align::Max, Align::Min};
inline constexpr Align2 ALIGN_LEFT_BOTTOM{Align::Min, Align::Max};
inline constexpr Align2 ALIGN_RIGHT_BOTTOM{Align::Max, Align::Max};
// The point of `rect` that `align` names.
Pos2 align_pos(Rect rect, Align2 align);
// A rect of `size` whose `align` point is at `pos`.
Rect align_size_at(Pos2 pos, Vec2 size, Align2 align);

class Area {
public:
    explicit Area(Id id) : id_(id) {}

    Area&& order(Order o) && { order_ = o; return std::move(*this); }
    Area&& anchor(Align2 align, Vec2 offset) && { anchor_ = std::pair{align, offset}; return std::move(*this); }
    Area&& fixed_pos(Pos2 p) && { fixed_pos_ = p; return std::move(*this); }
    Area&& default_pos(Pos2 p) && { default_pos_ = p; return std::move(*this); }
    Area&& constrain_to(Rect r) && { constrain_rect_ = r; return std::move(*this); }
    Area&& constrain(bool on) && { constrain_ = on; return std::move(*this); }
    Area&& default_size(Vec2 s) && { default_size_ = s; return std::move(*this); }
    Area&& interactable(bool on) && { interactable_ = on; return std::move(*this); }
    Area&& kind(UiKind k) && { kind_ = k; return std::move(*this); }
    Area&& style(std::shared_ptr<const Style> s) && { style_ = std::move(s); return std::move(*this); }
    Area&& tag(std::string_view name, TagValue value = {}) && { tags_.insert(name, std::move(value)); return std::move(*this); }
    // A minimum width for the contents (popups match their anchor).
    Area&& min_width(float w) && { min_width_ = w; return std::move(*this); }
    // The contents' room below the area's top edge, even past the constraint
    // rect (a popup's room on the side it opens on).
    Area&& max_height(float h) && { max_height_ = h; return std::move(*this); }
    // Likewise the contents' room right of the area's left edge: the area
    // takes its natural width up to this and is then kept inside the bounds,
    // where near their right edge the room left would squeeze it (a tooltip).
    Area&& max_width(float w) && { max_width_ = w; return std::move(*this); }

    LayerId layer() const { return {order_, id_}; }
    Id id() const { return id_; }

    // Shows the contents. A new area (no remembered size) is laid out once
    // invisibly and the pass is redone, so it appears at its real size.
    template <class F>
    auto show(const Context& ctx, F&& add_contents) {
        Ui ui = begin(ctx);
        using R = decltype(add_contents(ui));
        if constexpr (std::is_void_v<R>) {
            add_contents(ui);
            return InnerResponse<void>{end(ctx, ui)};
        } else {
            R inner = add_contents(ui);
            return InnerResponse<R>{std::move(inner), end(ctx, ui)};
        }
    }

private:
    Ui begin(const Context& ctx);
    Response end(const Context& ctx, Ui& ui);

    Id id_;
    Order order_ = Order::Middle;
    std::optional<std::pair<Align2, Vec2>> anchor_;
    std::optional<Pos2> fixed_pos_;
    std::optional<Pos2> default_pos_;
    std::optional<Rect> constrain_rect_;
    bool constrain_ = true;
    std::optional<Vec2> default_size_;
    bool interactable_ = true;
    UiKind kind_ = UiKind::GenericArea;
    std::shared_ptr<const Style> style_;
    UiTags tags_;
    float min_width_ = 0.0f;
    float max_height_ = std::numeric_limits<float>::infinity();
    float max_width_ = std::numeric_limits<float>::infinity();
    Pos2 pos_;  // chosen in begin
    Response response_;  // the area's own, registered before its contents
};

// The area's remembered state, if it was ever shown.
std::optional<AreaState> area_state(const Context& ctx, Id id);
// Its rect (position and remembered size), if it has a size yet.
std::optional<Rect> area_rect(const Context& ctx, Id id);
// The top-most interactable layer under `pos` that was shown in the previous pass.
std::optional<LayerId> layer_id_at(const Context& ctx, Pos2 pos);
void move_to_top(const Context& ctx, LayerId layer);
// The top-most shown layer of `order`.
std::optional<LayerId> top_layer_id(const Context& ctx, Order order);
// Paints `child` directly above `parent` (both must share an order).
void set_sublayer(const Context& ctx, LayerId parent, LayerId child);
// Declares `layer` modal for this pass; true when it is the top-most modal layer.
// Widgets below the top-most modal layer take no pointer input.
bool claim_modal_layer(const Context& ctx, LayerId layer);
std::optional<LayerId> top_modal_layer(const Context& ctx);
// Declares that `layer` takes the keyboard and the wheel for the next pass
// while it stays shown, as modal layers do, without blocking the pointer
// below it (a popover or a popup list that a click outside closes).
// Focus below it is kept aside and comes back when it goes.
void claim_input_layer(const Context& ctx, LayerId layer);
// Adds `id` to the layer's id set of this pass; true when newly added.
bool register_layer_id(const Context& ctx, LayerId layer, Id id);
// Remembered rectangles per id, across frames.
std::optional<Rect> id_rect(const Context& ctx, Id id);
void record_id_rect(const Context& ctx, Id id, Rect rect);

// Paint and hit-test rank of a layer: order, then place in the area order.
struct LayerRank {
    int order = 0;
    int index = -1;
    int sub = 0;
    friend constexpr auto operator<=>(const LayerRank&, const LayerRank&) = default;
};
LayerRank layer_rank(const ContextState& state, LayerId layer);

// Ranks for a walk over many widgets, which share a few layers: the last
// layer's rank and the top modal layer's are kept. Valid while the layers'
// order stays as it is (one locked access).
class LayerRanks {
public:
    explicit LayerRanks(const ContextState& state) : state_(state) {}
    LayerRank of(LayerId layer) {
        if (!last_ || !(last_->first == layer)) last_.emplace(layer, layer_rank(state_, layer));
        return last_->second;
    }
    // As blocked_by_modal.
    bool blocked_by_modal(LayerId layer);

private:
    const ContextState& state_;
    std::optional<std::pair<LayerId, LayerRank>> last_;
    std::optional<std::optional<LayerRank>> modal_;  // outer: looked up yet; inner: a modal layer rules
};

}  // namespace toolkit
