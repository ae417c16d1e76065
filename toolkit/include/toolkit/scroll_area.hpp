#pragma once
// A scrolled view onto contents larger than the room it has: offset and sizes
// are kept in the id store, the wheel and the bars move it, and contents can
// ask for a rect to be scrolled into view.

#include <array>
#include <limits>
#include <optional>
#include <string>

#include "toolkit/ui.hpp"

namespace toolkit {

struct ScrollState {
    Vec2 offset;
    Vec2 content_size;
    Rect inner_rect;
};

template <class R>
struct ScrollAreaOutput {
    R inner;
    Id id;
    ScrollState state;
};
template <>
struct ScrollAreaOutput<void> {
    Id id;
    ScrollState state;
};

// Asks the innermost scroll area around `ui` to bring `rect` into view, with
// its min, centre or max edge at the same edge of the view (none: the least move).
void scroll_to_rect(const Ui& ui, Rect rect, std::optional<Align> align = std::nullopt);
// The same, moving there over |distance| / points_per_second seconds, kept
// within the animation's duration range (ease in and out); a duration of 0
// jumps. A wheel turn or a bar drag on the area ends the move.
void scroll_to_rect_animation(const Ui& ui, Rect rect, std::optional<Align> align, ScrollAnimation animation);

class ScrollArea {
public:
    static ScrollArea vertical() { return ScrollArea({false, true}); }
    static ScrollArea horizontal() { return ScrollArea({true, false}); }
    static ScrollArea both() { return ScrollArea({true, true}); }

    ScrollArea&& max_width(float w) && { max_size_.x = w; return std::move(*this); }
    ScrollArea&& max_height(float h) && { max_size_.y = h; return std::move(*this); }
    // Shrink to the contents when they are smaller than the room (per axis).
    ScrollArea&& auto_shrink(bool x, bool y) && { auto_shrink_ = {x, y}; return std::move(*this); }
    // Read when the area is shown: a literal, or a text that outlives the
    // builder's expression.
    ScrollArea&& id_salt(std::string_view salt) && { salt_ = salt; return std::move(*this); }
    // The state's id itself, instead of one derived from the ui's id and a salt.
    ScrollArea&& id(Id id) && { id_ = id; return std::move(*this); }
    // Along a scrolled axis, a view whose contents overflow is never smaller
    // than this, even where the room or the max size is (smaller contents
    // still shrink it); so an area squeezed by its parent stays usable.
    ScrollArea&& min_scrolled_size(Vec2 size) && { min_scrolled_ = size; return std::move(*this); }
    ScrollArea&& min_scrolled_width(float w) && { min_scrolled_.x = w; return std::move(*this); }
    ScrollArea&& min_scrolled_height(float h) && { min_scrolled_.y = h; return std::move(*this); }
    ScrollArea&& vertical_scroll_offset(float y) && { offset_y_ = y; return std::move(*this); }

    template <class F>
    auto show(Ui& ui, F&& add_contents) {
        Prepared p = begin(ui);
        using R = decltype(add_contents(p.content));
        if constexpr (std::is_void_v<R>) {
            add_contents(p.content);
            return ScrollAreaOutput<void>{p.id, end(ui, p)};
        } else {
            R inner = add_contents(p.content);
            return ScrollAreaOutput<R>{std::move(inner), p.id, end(ui, p)};
        }
    }

private:
    explicit ScrollArea(std::array<bool, 2> scroll) : scroll_(scroll) {}
    struct Prepared {
        Ui content;
        Id id;
        ScrollState state;
        Rect outer;     // the room the area may use
        Vec2 max_inner; // largest viewport
    };
    Prepared begin(Ui& ui);
    ScrollState end(Ui& ui, Prepared& p);

    std::array<bool, 2> scroll_;
    Vec2 max_size_{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    std::array<bool, 2> auto_shrink_{true, true};
    std::optional<std::string_view> salt_;
    std::optional<Id> id_;
    Vec2 min_scrolled_{0.0f, 0.0f};
    std::optional<float> offset_y_;
};

}  // namespace toolkit
