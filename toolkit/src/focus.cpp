/*
 * Decides which widget holds keyboard focus and moves it by Tab, arrow keys, pointer presses and
 * requests. In a pass, begin_pass_focus settles the current focus and turns events into a
 * direction, focus_interact_locked then collects the focusable widgets as candidates and fills in
 * their responses, and end_pass_focus picks a target among those candidates. That target takes
 * over only when the next frame begins. Focus covered by a modal layer is parked and may return
 * later. The state lives in the context's memory, which the small functions at the end read and
 * write through the context.
 */
#include "toolkit/focus.hpp"

#include "toolkit/area.hpp"
#include "toolkit/interaction.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace toolkit {
namespace {

// Compares layer ranks rather than list order; on equal rank the later widget wins because of the
// >=. The result points into the given vector and is valid only while that stays unchanged.
const WidgetRect* top_interactive_at(const ContextState& s, const std::vector<WidgetRect>& widgets, Pos2 pos) {
    const WidgetRect* best = nullptr;
    LayerRank best_rank;
    LayerRanks ranks(s);
    for (const WidgetRect& w : widgets) {
        if (!w.rect.contains(pos) || !w.enabled || !w.sense.interactive() || ranks.blocked_by_modal(w.layer)) continue;
        const LayerRank rank = ranks.of(w.layer);
        if (best == nullptr || rank >= best_rank) {
            best = &w;
            best_rank = rank;
        }
    }
    return best;
}

std::optional<Id> tab_target(const std::vector<FocusCandidate>& list, Id current, bool forwards) {
    if (list.empty()) return std::nullopt;
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Adding n - 1 instead of subtracting 1 keeps the unsigned index from wrapping below zero:
        // with three entries, going back from 0 gives (0 + 2) % 3 = 2.
        if (list[i].id == current) return list[forwards ? (i + 1) % n : (i + n - 1) % n].id;
    }
    // When the current id is not among the candidates, or nothing has focus, Tab enters at the
    // first entry and Shift+Tab at the last.
    return list[forwards ? 0 : n - 1].id;
}

// The nearest candidate whose centre lies ahead in `dir`; sideways offset counts double.
std::optional<Id> spatial_target(const std::vector<FocusCandidate>& list, Id current, FocusDirection dir) {
    const FocusCandidate* from = nullptr;
    for (const FocusCandidate& c : list) {
        if (c.id == current) from = &c;
    }
    if (from == nullptr) return std::nullopt;
    const Pos2 origin = from->rect.center();
    std::optional<Id> best;
    float best_score = std::numeric_limits<float>::infinity();
    for (const FocusCandidate& c : list) {
        if (c.id == current) continue;
        const Vec2 d = c.rect.center() - origin;
        float ahead = 0.0f;
        float aside = 0.0f;
        switch (dir) {
            case FocusDirection::Right: ahead = d.x; aside = d.y; break;
            case FocusDirection::Left: ahead = -d.x; aside = d.y; break;
            case FocusDirection::Down: ahead = d.y; aside = d.x; break;
            case FocusDirection::Up: ahead = -d.y; aside = d.x; break;
            default: return std::nullopt;
        }
        if (!(ahead > 0.0f)) continue;
        // A candidate 100 ahead and 10 aside scores 120 and beats one 60 ahead and 40 aside, which
        // scores 140. On equal scores the earlier candidate stays.
        const float score = ahead + 2.0f * std::fabs(aside);
        if (score < best_score) {
            best_score = score;
            best = c.id;
        }
    }
    return best;
}

bool drawn_last_pass(const ContextState& s, Id id) {
    const auto& widgets = s.interaction.widgets_prev_pass;
    return std::any_of(widgets.begin(), widgets.end(), [&](const WidgetRect& w) { return w.id == id; });
}

// Focus behind the keyboard's barrier is set aside, and the most recent focus
// set aside that nothing covers any more comes back while nothing else holds
// focus; once focus went elsewhere, what waited uncovered is forgotten.
void settle_parked_focus(ContextState& s) {
    Focus& f = s.memory.focus;
    auto& parked = f.parked;
    if (!f.focused.is_null() && f.focused_layer && blocked_for_input(s, *f.focused_layer)) {
        // Removing an older entry for the same id keeps the list free of duplicates and ordered by
        // when focus was set aside, newest last.
        std::erase_if(parked, [&](const ParkedFocus& p) { return p.id == f.focused; });
        parked.push_back({f.focused, *f.focused_layer});
        constexpr std::size_t KEPT = 8;
        if (parked.size() > KEPT) parked.erase(parked.begin());
        f.focused = Id::null();
        f.filter = {};
        return;
    }
    if (parked.empty()) return;
    if (f.focused.is_null()) {
        for (std::size_t i = parked.size(); i-- > 0;) {
            if (blocked_for_input(s, parked[i].layer)) continue;
            // Copied before the erase, which invalidates the element. Walking from the back means
            // an erase does not shift the entries still to be looked at.
            const ParkedFocus back = parked[i];
            parked.erase(parked.begin() + std::ptrdiff_t(i));
            // A widget that was not drawn cannot take focus back; its entry is already gone, and
            // the search goes on with older ones.
            if (!drawn_last_pass(s, back.id)) continue;
            f.focused = back.id;
            f.focused_layer = back.layer;
            break;
        }
    } else if (drawn_last_pass(s, f.focused)) {
        std::erase_if(parked, [&](const ParkedFocus& p) { return !blocked_for_input(s, p.layer); });
    }
}

}  // namespace

void begin_pass_focus(ContextState& s) {
    Focus& f = s.memory.focus;
    // Done in a frame's first pass only, so that repeated passes still compare against the focus
    // the frame started with and do not apply a pending move early.
    if (s.current_pass_index == 0) {
        f.id_previous_frame = f.focused;
        if (f.id_next_frame) {
            // The filter belongs to the widget that set it, so it must not carry over to a new
            // holder.
            if (*f.id_next_frame != f.focused) f.filter = {};
            f.focused = *f.id_next_frame;
            f.id_next_frame.reset();
            f.focus_visible = true;
        }
    }
    settle_parked_focus(s);
    f.direction = FocusDirection::None;
    f.candidates.clear();

    const bool held = !f.focused.is_null();
    for (const Event& e : s.input.events) {
        const auto* k = std::get_if<event::KeyEvent>(&e);
        if (k == nullptr || !k->pressed) continue;
        switch (k->key) {
            case Key::Tab:
                // Tab also works with nothing focused, whereas the arrows need a holder to start
                // from. Only one direction is kept, so the last matching key press of the pass
                // decides.
                if (!(held && f.filter.tab)) f.direction = k->modifiers.shift ? FocusDirection::Previous : FocusDirection::Next;
                break;
            case Key::ArrowUp:
            case Key::ArrowDown:
                if (held && !f.filter.vertical_arrows) f.direction = k->key == Key::ArrowUp ? FocusDirection::Up : FocusDirection::Down;
                break;
            case Key::ArrowLeft:
            case Key::ArrowRight:
                if (held && !f.filter.horizontal_arrows) {
                    f.direction = k->key == Key::ArrowLeft ? FocusDirection::Left : FocusDirection::Right;
                }
                break;
            case Key::Escape:
                if (held && !f.filter.escape) {
                    f.focused = Id::null();
                    f.direction = FocusDirection::None;
                }
                break;
            default: break;
        }
    }
    // A press gives focus to the focusable widget under it; anywhere else it drops focus.
    for (const PointerEvent& e : s.input.pointer.pointer_events) {
        if (e.kind != PointerEvent::Kind::Pressed) continue;
        // This pass's widgets are not registered yet, so the press is tested against the
        // rectangles of the previous pass.
        const WidgetRect* w = top_interactive_at(s, s.interaction.widgets_prev_pass, e.pos);
        if (w != nullptr && w->sense.focusable) {
            f.request(w->id);
            f.focused_layer = w->layer;
        } else {
            f.focused = Id::null();
        }
        // A press turns the visible focus mark off; it comes back on when a pending target takes
        // over at the start of a frame.
        f.focus_visible = false;
    }
}

void end_pass_focus(ContextState& s) {
    Focus& f = s.memory.focus;
    if (f.direction != FocusDirection::None) {
        const std::optional<Id> target = f.direction == FocusDirection::Next       ? tab_target(f.candidates, f.focused, true)
                                         : f.direction == FocusDirection::Previous ? tab_target(f.candidates, f.focused, false)
                                                                                   : spatial_target(f.candidates, f.focused, f.direction);
        // Stored for the next frame instead of applied now, since widgets have already reported
        // their focus for this pass.
        if (target) f.id_next_frame = *target;
        f.direction = FocusDirection::None;
    }
    // A widget that held focus since the frame began and was not drawn gives it up.
    if (!f.focused.is_null() && f.focused == f.id_previous_frame) {
        bool drawn = false;
        for (const WidgetRect& w : s.interaction.widgets_this_pass) drawn = drawn || w.id == f.focused;
        if (!drawn) f.focused = Id::null();
    }
}

void focus_interact_locked(ContextState& s, const WidgetRect& w, Response& r) {
    const Id id = w.id;
    const Sense sense = w.sense;
    const bool enabled = w.enabled;
    Focus& f = s.memory.focus;
    const bool focusable = enabled && sense.focusable;
    const bool focused = !id.is_null() && f.focused == id;
    // Whether a modal layer covers it matters only to a focusable or focused widget.
    const bool covered = (focusable || focused) && blocked_for_input(s, w.layer);
    // Candidates are added in the order widgets interact, and that order is the Tab order.
    if (focusable && !covered) f.candidates.push_back({id, w.rect});
    if (focused) f.focused_layer = w.layer;
    r.has_focus_flag = focused && !covered;
    // Both flags compare with the frame's start: if focus went from A to B, B reports gained and A
    // reports lost. A covered holder counts as not focused, so it reports lost too.
    r.gained_focus_flag = r.has_focus_flag && f.id_previous_frame != id;
    r.lost_focus_flag = !r.has_focus_flag && !id.is_null() && f.id_previous_frame == id;
    if (enabled && sense.click && r.has_focus_flag &&
        (s.input.key_pressed(Key::Enter) || s.input.key_pressed(Key::Space))) {
        r.fake_primary_click = true;
    }
    const auto& assistive = s.memory.access_clicks_this_frame;
    // Limited to the first pass so that a repeated pass does not raise the same click again.
    if (enabled && sense.click && std::find(assistive.begin(), assistive.end(), id) != assistive.end() &&
        s.current_pass_index == 0) {
        r.fake_primary_click = true;
    }
}

Id focused_id(const Context& ctx) {
    return ctx.read([](const ContextState& s) { return s.memory.focus.focused; });
}
bool has_focus(const Context& ctx, Id id) {
    // Unlike focused_id, this answers false for a holder whose layer is covered, even before the
    // next pass parks it.
    return ctx.read([&](const ContextState& s) {
        const Focus& f = s.memory.focus;
        return !id.is_null() && f.focused == id && !(f.focused_layer && blocked_for_input(s, *f.focused_layer));
    });
}
bool had_focus_last_frame(const Context& ctx, Id id) {
    return ctx.read([&](const ContextState& s) { return s.memory.focus.had_focus_last_frame(id); });
}
void request_focus(const Context& ctx, Id id) {
    ctx.write([&](ContextState& s) { s.memory.focus.request(id); });
}
void surrender_focus(const Context& ctx, Id id) {
    ctx.write([&](ContextState& s) { s.memory.focus.surrender(id); });
}
void set_focus_lock_filter(const Context& ctx, Id id, FocusFilter filter) {
    ctx.write([&](ContextState& s) { s.memory.focus.lock_filter(id, filter); });
}
FocusDirection focus_direction(const Context& ctx) {
    return ctx.read([](const ContextState& s) { return s.memory.focus.direction; });
}
// Acted on by end_pass_focus in the same pass; None cancels a move that is pending. The next pass
// begins by resetting it.
void set_focus_direction(const Context& ctx, FocusDirection direction) {
    ctx.write([&](ContextState& s) { s.memory.focus.direction = direction; });
}
bool focus_visible(const Context& ctx) {
    return ctx.read([](const ContextState& s) { return s.memory.focus.focus_visible && !s.memory.focus.focused.is_null(); });
}
bool window_focused(const Context& ctx) {
    return ctx.read([](const ContextState& s) { return s.input.focused; });
}

}  // namespace toolkit
