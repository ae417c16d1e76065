#include "toolkit/scroll_area.hpp"

#include <algorithm>

#include "numeric_core/numeric.hpp"
#include "toolkit/interaction.hpp"

namespace toolkit {
namespace {

float& axis(Vec2& v, int d) { return d == 0 ? v.x : v.y; }
float axis(const Vec2& v, int d) { return d == 0 ? v.x : v.y; }
Rangef range(Rect r, int d) { return d == 0 ? r.x_range() : r.y_range(); }

// A move in progress per axis, under the area's id.
struct ScrollMotion {
    struct Axis {
        float from = 0.0f;
        float to = 0.0f;
        double start = 0.0;
        float duration = 0.0f;
    };
    std::array<std::optional<Axis>, 2> axis;
};

void ask_scroll_to(const Ui& ui, Rect rect, std::optional<Align> align, ScrollAnimation animation) {
    std::optional<std::uint8_t> a;
    if (align) a = std::uint8_t(*align);
    ui.ctx().write([&](ContextState& s) {
        s.memory.scroll_target[0] = ScrollTarget{rect.x_range(), a, animation.duration, animation.points_per_second};
        s.memory.scroll_target[1] = ScrollTarget{rect.y_range(), a, animation.duration, animation.points_per_second};
    });
}

// The user takes over an axis: its move ends where it is.
void stop_motion(IdTypeMap& data, Id id, int d) {
    auto motion = data.get_temp<ScrollMotion>(id);
    if (!motion || !motion->axis[d]) return;
    motion->axis[d].reset();
    if (motion->axis[0] || motion->axis[1]) data.insert_temp<ScrollMotion>(id, *motion);
    else data.remove<ScrollMotion>(id);
}
void stop_motion_unlocked(const Context& ctx, Id id, int d) {
    ctx.data_mut([&](IdTypeMap& data) { stop_motion(data, id, d); });
}

// Ease in and out: slow at both ends of the move.
float ease_in_out(float t) { return t * t * (3.0f - 2.0f * t); }

// The area laid out in this pass: its visible rectangle and the size of
// what it holds, against which offsets are kept.
struct Laid {
    Id id;
    Rect inner;
    Vec2 content_size;
    Vec2 inner_size;
    float max_offset(int d) const { return std::max(0.0f, axis(content_size, d) - axis(inner_size, d)); }
};

// How far the view must move along one axis to show the wanted range:
// aligned as asked, or just enough to bring it into view.
float delta_to_show(Rangef view, const ScrollTarget& target) {
    const Rangef want = target.range;
    if (target.align) {
        switch (Align(*target.align)) {
            case Align::Min: return want.min - view.min;
            case Align::Center: return want.center() - view.center();
            case Align::Max: return want.max - view.max;
        }
        return 0.0f;
    }
    if (want.min < view.min || want.span() > view.span()) return want.min - view.min;
    if (want.max > view.max) return want.max - view.max;
    return 0.0f;
}

// A scroll-into-view request on one axis: a jump, or a move over the
// request's time from the offset the contents were placed at.
void follow_target(ContextState& s, const Context& ctx, const Laid& laid, int d, const ScrollTarget& target,
                   ScrollState& st) {
    const float from = axis(st.offset, d);
    const float to = std::clamp(from + delta_to_show(range(laid.inner, d), target), 0.0f, laid.max_offset(d));
    const float distance = std::abs(to - from);
    const float seconds = target.duration.clamp(target.points_per_second > 0.0f ? distance / target.points_per_second : 0.0f);
    ScrollMotion motion = s.data.get_temp<ScrollMotion>(laid.id).value_or(ScrollMotion{});
    if (seconds > 0.0f && distance > 0.0f) {
        motion.axis[d] = ScrollMotion::Axis{from, to, s.input.time, seconds};
        s.data.insert_temp<ScrollMotion>(laid.id, motion);
        ctx.request_repaint();  // lock-free: safe under the lock
        return;
    }
    axis(st.offset, d) = to;
    motion.axis[d].reset();
    if (motion.axis[0] || motion.axis[1]) s.data.insert_temp<ScrollMotion>(laid.id, motion);
    else s.data.remove<ScrollMotion>(laid.id);
}

// The innermost hovered area takes the wheel: the events it uses are
// removed, so no area around it scrolls too.
void take_wheel(ContextState& s, const Laid& laid, std::array<bool, 2> scroll, ScrollState& st) {
    std::erase_if(s.input.events, [&](const Event& e) {
        const auto* w = std::get_if<event::MouseWheel>(&e);
        if (w == nullptr) return false;
        const float unit = w->unit == MouseWheelUnit::Line ? 20.0f : w->unit == MouseWheelUnit::Page ? laid.inner.height() : 1.0f;
        bool used = false;
        for (int d = 0; d < 2; ++d) {
            if (scroll[d] && axis(w->delta, d) != 0.0f) {
                axis(st.offset, d) -= axis(w->delta, d) * unit;
                used = true;
                stop_motion(s.data, laid.id, d);
            }
        }
        return used;
    });
}

// One axis's bar: a handle whose length shows how much is in view. It can be
// dragged, and a press on the track centres the handle there.
void scroll_bar(Ui& ui, const Laid& laid, int d, bool hovered, ScrollState& st) {
    const Context& ctx = ui.ctx();
    const ScrollStyle& ss = ui.spacing().scroll;
    const Rect& inner = laid.inner;
    const float len = axis(laid.inner_size, d);
    const float max_offset = axis(laid.content_size, d) - len;
    const float handle = std::min(len, std::max(ss.handle_min_length, len * len / axis(laid.content_size, d)));
    const float travel = len - handle;
    const float track_min = d == 0 ? inner.min.x : inner.min.y;
    // The bar lies in the room kept for it beside the view and never grows
    // past it, so it covers none of the contents; with no room kept it lies
    // over the view's edge.
    const float room = ss.allocated_width() - ss.bar_outer_margin;
    const float edge = (d == 1 ? inner.max.x : inner.max.y) + (room > 0.0f ? room : -ss.bar_outer_margin);
    const auto bar_rect = [&](float width, float from, float to) {
        if (room > 0.0f) width = std::min(width, room);
        return d == 1 ? Rect::from_min_max({edge - width, from}, {edge, to})
                      : Rect::from_min_max({from, edge - width}, {to, edge});
    };
    const Id bar_id = laid.id.with("bar").with_index(std::uint64_t(d));
    // Dragged from the press on: a bar is no click target and takes no focus.
    const Response bar = ui.interact(bar_rect(ss.bar_width, track_min, track_min + len), bar_id, Sense{false, true, false});
    const Id grab_id = bar_id.with("grab");
    if (bar.is_pointer_button_down_on && bar.interact_pointer_pos && travel > 0.0f) {
        const float at = axis(Vec2{bar.interact_pointer_pos->x, bar.interact_pointer_pos->y}, d);
        const float start_now = track_min + travel * axis(st.offset, d) / max_offset;
        // Where on the handle the pointer holds it, fixed at the press.
        const float grab = ctx.data_mut([&](IdTypeMap& m) {
            if (const auto g = m.get_temp<float>(grab_id)) return *g;
            const float g = at >= start_now && at <= start_now + handle ? at - start_now : handle * 0.5f;
            m.insert_temp<float>(grab_id, g);
            return g;
        });
        const float wanted = std::clamp((at - grab - track_min) / travel, 0.0f, 1.0f) * max_offset;
        stop_motion_unlocked(ctx, laid.id, d);
        if (wanted != axis(st.offset, d)) {
            axis(st.offset, d) = wanted;
            ctx.request_repaint();  // the contents were placed at the old offset
        }
    } else {
        ctx.data_mut([&](IdTypeMap& m) { m.remove<float>(grab_id); });
    }
    const bool active = hovered || bar.hovered || bar.is_pointer_button_down_on;
    const float width = ss.floating && !active ? ss.floating_width : ss.bar_width;
    const float start = travel * axis(st.offset, d) / max_offset;
    const Rect handle_rect = bar_rect(width, track_min + start, track_min + start + handle);
    const float opacity = bar.is_pointer_button_down_on ? ss.interact_handle_opacity
                          : bar.hovered                ? std::max(ss.active_handle_opacity, 0.8f)
                          : hovered                    ? ss.active_handle_opacity
                                                       : ss.dormant_handle_opacity;
    const Color32 color = (ss.foreground_color ? ui.visuals().widgets.inactive.fg_stroke.color : ui.visuals().widgets.inactive.bg_fill)
                              .gamma_multiply(ss.floating ? std::max(opacity, 0.3f) : 1.0f);
    ui.painter().rect_filled(handle_rect, CornerRadius::same(numeric_core::saturating_byte(width / 2)), color);
}

}  // namespace

void scroll_to_rect(const Ui& ui, Rect rect, std::optional<Align> align) {
    ask_scroll_to(ui, rect, align, ScrollAnimation{0.0f, {0.0f, 0.0f}});
}

void scroll_to_rect_animation(const Ui& ui, Rect rect, std::optional<Align> align, ScrollAnimation animation) {
    ask_scroll_to(ui, rect, align, animation);
}

ScrollArea::Prepared ScrollArea::begin(Ui& ui) {
    const Id id = id_.value_or(ui.make_persistent_id(salt_.value_or("scroll_area")));
    ScrollState state = ui.ctx().data([&](const IdTypeMap& d) { return d.get_temp<ScrollState>(id).value_or(ScrollState{}); });
    if (offset_y_) state.offset.y = *offset_y_;
    if (const auto motion = ui.ctx().data([&](const IdTypeMap& d) { return d.get_temp<ScrollMotion>(id); })) {
        const double now = ui.ctx().input([](const InputState& i) { return i.time; });
        ScrollMotion left = *motion;
        for (int d = 0; d < 2; ++d) {
            if (!left.axis[d]) continue;
            const ScrollMotion::Axis& m = *left.axis[d];
            const float t = m.duration > 0.0f ? float((now - m.start) / double(m.duration)) : 1.0f;
            if (t >= 1.0f) {
                axis(state.offset, d) = m.to;
                left.axis[d].reset();
            } else {
                axis(state.offset, d) = m.from + (m.to - m.from) * ease_in_out(std::max(t, 0.0f));
            }
        }
        ui.ctx().data_mut([&](IdTypeMap& d) {
            if (left.axis[0] || left.axis[1]) d.insert_temp<ScrollMotion>(id, left);
            else d.remove<ScrollMotion>(id);
        });
        if (left.axis[0] || left.axis[1]) ui.ctx().request_repaint();
    }
    const Rect avail = ui.available_rect();
    const float bar = ui.spacing().scroll.allocated_width();
    Vec2 max_inner = avail.size().min(max_size_);
    for (int d = 0; d < 2; ++d) {
        // The bar of one axis takes room across the other.
        if (scroll_[1 - d]) axis(max_inner, d) = std::max(0.0f, axis(max_inner, d) - bar);
    }
    for (int d = 0; d < 2; ++d) {
        // A NaN minimum is no minimum.
        if (scroll_[d] && axis(min_scrolled_, d) > axis(max_inner, d)) axis(max_inner, d) = axis(min_scrolled_, d);
    }
    const Rect viewport = Rect::from_min_size(avail.min, max_inner);
    const float inf = std::numeric_limits<float>::infinity();
    const Vec2 content_room{scroll_[0] ? inf : max_inner.x, scroll_[1] ? inf : max_inner.y};
    const Pos2 origin = viewport.min - state.offset;
    Ui content = ui.new_child(UiBuilder{}.with_max_rect(Rect::from_min_size(origin, content_room)).with_kind(UiKind::ScrollArea));
    content.set_clip_rect(ui.clip_rect().intersect(viewport));
    return {std::move(content), id, state, Rect::from_min_size(avail.min, avail.size().min(max_size_)), max_inner};
}

ScrollState ScrollArea::end(Ui& ui, Prepared& p) {
    ScrollState& st = p.state;
    const Pos2 origin = p.outer.min - st.offset;
    Laid laid{p.id, {}, (p.content.min_rect().max - origin).max({0, 0}), p.max_inner};
    for (int d = 0; d < 2; ++d) {
        if (auto_shrink_[d]) axis(laid.inner_size, d) = std::min(axis(laid.content_size, d), axis(p.max_inner, d));
    }
    laid.inner = Rect::from_min_size(p.outer.min, laid.inner_size);
    const Context& ctx = ui.ctx();
    // Hovered: the pointer over the view, and nothing in front of it (an open
    // list, a dialog) takes the wheel instead.
    const LayerId layer = ui.layer_id();
    const bool hovered = ctx.read([&](const ContextState& s) {
        const std::optional<Pos2>& at = s.input.pointer.latest_pos;
        return at && laid.inner.contains(*at) && !blocked_for_input(s, layer) && !covered_at(s, layer, *at);
    });
    ctx.write([&](ContextState& s) {
        for (int d = 0; d < 2; ++d) {
            // A request along an axis this area does not scroll is no one's.
            const std::optional<ScrollTarget> target = std::exchange(s.memory.scroll_target[d], std::nullopt);
            if (scroll_[d] && target) follow_target(s, ctx, laid, d, *target, st);
        }
        if (hovered) take_wheel(s, laid, scroll_, st);
    });
    for (int d = 0; d < 2; ++d) axis(st.offset, d) = std::clamp(axis(st.offset, d), 0.0f, laid.max_offset(d));

    // A bar along each scrolled axis whose contents overflow.
    for (int d = 0; d < 2; ++d) {
        if (scroll_[d] && axis(laid.content_size, d) > axis(laid.inner_size, d) && ui.is_visible()) {
            scroll_bar(ui, laid, d, hovered, st);
        }
    }

    st.content_size = laid.content_size;
    st.inner_rect = laid.inner;
    Vec2 outer_size = laid.inner_size;
    const float bar = ui.spacing().scroll.allocated_width();
    if (scroll_[1]) outer_size.x += bar;
    if (scroll_[0]) outer_size.y += bar;
    ui.allocate_rect(Rect::from_min_size(p.outer.min, outer_size), Sense::hover());
    const ScrollState stored = st;
    ctx.data_mut([&](IdTypeMap& d) { d.insert_temp<ScrollState>(p.id, stored); });
    return stored;
}

}  // namespace toolkit
