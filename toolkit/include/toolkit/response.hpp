#pragma once
// What a widget learns about its interaction this pass.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "toolkit/geometry.hpp"
#include "toolkit/id.hpp"
#include "toolkit/input.hpp"
#include "toolkit/layers.hpp"
#include "toolkit/pointer.hpp"

namespace toolkit {

struct Sense {
    bool click = false;
    bool drag = false;
    bool focusable = false;

    static constexpr Sense hover() { return {}; }
    static constexpr Sense click_only() { return {true, false, true}; }
    static constexpr Sense drag_only() { return {false, true, true}; }
    static constexpr Sense click_and_drag() { return {true, true, true}; }
    constexpr bool interactive() const { return click || drag; }
    friend constexpr Sense operator|(Sense a, Sense b) {
        return {a.click || b.click, a.drag || b.drag, a.focusable || b.focusable};
    }
    friend constexpr bool operator==(const Sense&, const Sense&) = default;
};

struct Response {
    Id id;
    LayerId layer_id;
    Rect rect;
    Sense sense;
    bool enabled = true;
    bool contains_pointer = false;
    bool hovered = false;
    std::array<bool, NUM_POINTER_BUTTONS> clicked_by{};
    bool double_clicked_flag = false;
    bool triple_clicked_flag = false;
    bool drag_started_flag = false;
    bool dragged_flag = false;
    bool drag_stopped_flag = false;
    bool is_pointer_button_down_on = false;
    Vec2 drag_delta;
    std::optional<Pos2> interact_pointer_pos;
    bool changed_flag = false;
    bool has_focus_flag = false;
    bool gained_focus_flag = false;
    bool lost_focus_flag = false;
    // Activated without the pointer: Enter or Space while focused, or an assistive click.
    bool fake_primary_click = false;
    // Shown after the style's tooltip delay. A copy kept for this thread's
    // passes, valid until the second pass after this one begins (or a text of
    // static storage).
    std::optional<std::string_view> hover_text;

    bool clicked() const { return clicked_by[std::size_t(PointerButton::Primary)] || fake_primary_click; }
    bool has_focus() const { return has_focus_flag; }
    bool gained_focus() const { return gained_focus_flag; }
    bool lost_focus() const { return lost_focus_flag; }
    bool secondary_clicked() const { return clicked_by[std::size_t(PointerButton::Secondary)]; }
    bool clicked_with(PointerButton b) const { return clicked_by[std::size_t(b)]; }
    bool double_clicked() const { return double_clicked_flag; }
    bool triple_clicked() const { return triple_clicked_flag; }
    bool drag_started() const { return drag_started_flag; }
    bool dragged() const { return dragged_flag; }
    bool drag_stopped() const { return drag_stopped_flag; }
    bool changed() const { return changed_flag; }
    void mark_changed() { changed_flag = true; }

    // Both widgets' interactions, as if one: flags or'ed, rects united.
    Response union_with(const Response& other) const;
};

// A widget as registered in a pass; the next pass hit-tests against these.
struct WidgetRect {
    Id id;
    LayerId layer;
    Rect rect;  // already clipped
    Sense sense;
    bool enabled = true;
};

struct ClickTarget {
    Id id;
    PointerButton button = PointerButton::Primary;
    Click click;
};

struct InteractionState {
    // Top-most widget of the previous pass under the pointer: an interactive one
    // when there is one, so a container's own hover rect does not shadow its widgets.
    Id hovered_top;
    LayerId hovered_top_layer;
    Id potential_click_id;
    Id potential_drag_id;
    Id dragged_id;
    bool drag_started_this_pass = false;
    Id drag_stopped_id;
    std::vector<ClickTarget> clicks;  // this pass
    std::vector<WidgetRect> widgets_this_pass;
    std::vector<WidgetRect> widgets_prev_pass;
};

}  // namespace toolkit
