#pragma once
// A region of the screen that places widgets one after another.

#include <cstdint>
#include <string_view>
#include <utility>

#include "toolkit/context.hpp"
#include "toolkit/painter.hpp"
#include "toolkit/response.hpp"

namespace toolkit {

enum class Direction : std::uint8_t { LeftToRight, TopDown };

struct Layout {
    Direction main_dir = Direction::TopDown;

    static constexpr Layout top_down() { return {Direction::TopDown}; }
    static constexpr Layout left_to_right() { return {Direction::LeftToRight}; }
    constexpr bool is_horizontal() const { return main_dir == Direction::LeftToRight; }
};

class Ui {
public:
    Ui(Context ctx, Id id, LayerId layer, Rect max_rect, Layout layout = Layout::top_down());
    // The whole screen on the background layer.
    static Ui root(const Context& ctx, Id id = Id::from_text("root"));

    const Context& ctx() const { return painter_.ctx(); }
    const Painter& painter() const { return painter_; }
    Painter& painter_mut() { return painter_; }
    Id id() const { return id_; }
    LayerId layer_id() const { return painter_.layer_id(); }
    Rect max_rect() const { return max_rect_; }
    Rect min_rect() const { return min_rect_; }  // what the placed items cover
    Pos2 cursor() const { return cursor_; }
    Layout layout() const { return layout_; }
    Rect clip_rect() const { return painter_.clip_rect(); }
    bool is_enabled() const { return enabled_; }
    void set_enabled(bool enabled) { enabled_ = enabled_ && enabled; }
    Vec2 item_spacing() const { return item_spacing_; }
    void set_item_spacing(Vec2 spacing) { item_spacing_ = spacing; }

    // Room from the cursor to the far corner of max_rect.
    Rect available_rect() const;
    Vec2 available_size() const { return available_rect().size(); }
    bool is_rect_visible(Rect rect) const { return clip_rect().intersects(rect); }

    // Ids for widgets without a name of their own: stable while the order of
    // widgets in this ui does not change.
    Id next_auto_id() const { return id_.with_index(next_auto_id_); }
    Id make_persistent_id(std::string_view salt) const { return id_.with(salt); }

    void add_space(float amount);
    // Places an item of exactly `size` at the cursor and advances past it.
    Rect allocate_space(Vec2 size);
    std::pair<Rect, Response> allocate_exact_size(Vec2 size, Sense sense);
    // Takes `rect` as placed (wherever it is) and advances the cursor past it.
    Response allocate_rect(Rect rect, Sense sense);
    Response interact(Rect rect, Id id, Sense sense) const;

    // A child ui in the available room; its used rect is allocated here.
    template <class F>
    auto scope_with_layout(Layout layout, F&& add_contents) {
        Ui child = child_ui(available_rect(), layout);
        if constexpr (std::is_void_v<decltype(add_contents(child))>) {
            add_contents(child);
            allocate_child(child);
        } else {
            auto result = add_contents(child);
            allocate_child(child);
            return result;
        }
    }
    template <class F>
    auto horizontal(F&& f) { return scope_with_layout(Layout::left_to_right(), std::forward<F>(f)); }
    template <class F>
    auto vertical(F&& f) { return scope_with_layout(Layout::top_down(), std::forward<F>(f)); }

    Ui child_ui(Rect max_rect, Layout layout);

private:
    void advance_after(Rect item);
    void allocate_child(const Ui& child);

    Id id_;
    Painter painter_;
    Rect max_rect_;
    Rect min_rect_;
    Pos2 cursor_;
    Layout layout_;
    Vec2 item_spacing_{8.0f, 3.0f};
    std::uint64_t next_auto_id_ = 1;
    bool enabled_ = true;
};

}  // namespace toolkit
