/*
 * Keeps the single open popup and the open submenu of each menu in the context's state, and places
 * popups on screen. A popup is shown by calling begin, then make_area if it returned true, then
 * end with the rectangle it covered, which decides whether input closes it. Menus keep separate
 * records keyed by id, stamped with the pass they were last shown in, so a submenu no longer shown
 * is forgotten.
 */
#include "toolkit/popup.hpp"

#include <algorithm>

namespace toolkit {

// There is one popup slot, so opening a popup replaces whichever was open. The pass number lets
// Popup::end recognise the click that opened it.
void open_popup_at(const Context& ctx, Id id, std::optional<Pos2> anchor) {
    ctx.write([&](ContextState& s) { s.memory.popup = OpenPopup{id, anchor, true, s.cumulative_pass_nr}; });
}
void open_popup(const Context& ctx, Id id) { open_popup_at(ctx, id, std::nullopt); }

void keep_popup_open(const Context& ctx, Id id) {
    ctx.write([&](ContextState& s) {
        if (s.memory.popup && s.memory.popup->id == id) s.memory.popup->open_this_frame = true;
    });
}

bool is_popup_open(const Context& ctx, Id id) {
    return ctx.read([&](const ContextState& s) { return s.memory.popup && s.memory.popup->id == id; });
}

bool any_popup_open(const Context& ctx) {
    return ctx.read([](const ContextState& s) { return s.memory.popup.has_value(); });
}

void close_popup(const Context& ctx) {
    ctx.write([](ContextState& s) { s.memory.popup.reset(); });
}

void close_popup_if_open(const Context& ctx, Id id) {
    ctx.write([&](ContextState& s) {
        if (s.memory.popup && s.memory.popup->id == id) s.memory.popup.reset();
    });
}

void toggle_popup(const Context& ctx, Id id) {
    if (is_popup_open(ctx, id)) close_popup(ctx);
    else open_popup(ctx, id);
}

// The toggle is applied first, so a popup opened by it is already shown by this call and one
// closed by it returns false. Success also copies the stored anchor into pos_, which make_area
// relies on.
bool Popup::begin(const Context& ctx) {
    if (toggle_) toggle_popup(ctx, id_);
    return ctx.write([&](ContextState& s) {
        if (!s.memory.popup || s.memory.popup->id != id_) return false;
        s.memory.popup->open_this_frame = true;
        pos_ = s.memory.popup->anchor;
        return true;
    });
}

// For a screen from y 0 to 100, an anchor from 60 to 70, a gap of 2 and a height of 50, there is
// room for 28 below and 58 above. The popup opens above with its top at 58 - 50 = 8, and the room
// returned is 58.
PopupPlace popup_place(Rect screen, Rect anchor, float gap, std::optional<float> height) {
    const float below_top = anchor.bottom() + gap;
    const float above_bottom = anchor.top() - gap;
    const float room_below = std::max(screen.max.y - below_top, 0.0f);
    const float room_above = std::max(above_bottom - screen.min.y, 0.0f);
    // Laid out against the larger room, the popup's size does not depend on
    // the side it opens on; it opens above only when it does not fit below
    // and the room above is larger.
    const float h = height.value_or(0.0f);
    // An unknown height counts as zero, so a popup not yet measured opens below.
    const bool above = h > room_below && room_above > room_below;
    const float room = std::max(room_below, room_above);
    return {Pos2{anchor.left(), above ? above_bottom - std::min(h, room) : below_top}, room, above};
}

Area Popup::make_area(const Context& ctx) const {
    const Rect screen = ctx.input([](const InputState& i) { return i.screen_rect; });
    // Raising the point by the gap cancels the gap popup_place adds, so a popup opening below
    // starts exactly at the requested position.
    const Rect anchor = pos_ ? Rect::from_min_size(*pos_ - Vec2{0.0f, gap_}, {0.0f, 0.0f}) : anchor_;
    std::optional<float> height;
    if (const std::optional<AreaState> st = area_state(ctx, id_); st && st->size) height = st->size->y;
    const PopupPlace place = popup_place(screen, anchor, gap_, height);
    Area area = Area(id_)
                    .order(Order::Foreground)
                    .fixed_pos(place.pos)
                    .max_height(place.room)
                    .kind(kind_)
                    .min_width(std::max(width_, 0.0f));
    if (style_) area = std::move(area).style(style_);
    for (const UiTags::Entry& e : tags_) area = std::move(area).tag(e.name, e.value);
    return area;
}

void Popup::end(const Context& ctx, Rect shown_rect) const {
    ctx.write([&](ContextState& s) {
        if (!s.memory.popup || s.memory.popup->id != id_) return;
        if (s.input.key_pressed(Key::Escape)) {
            s.memory.popup.reset();
            return;
        }
        // The click that opened the popup in this frame does not close it again.
        if (s.memory.popup->opened_at_pass >= s.memory.frame_first_pass) return;
        for (const PointerEvent& e : s.input.pointer.pointer_events) {
            if (!e.click) continue;
            // A click on the anchor counts as inside, so closing on outside clicks does not
            // compete with a toggle made by the anchor itself.
            const bool inside = shown_rect.contains(e.pos) || anchor_.contains(e.pos);
            if (close_ == PopupCloseBehavior::CloseOnClick || (close_ == PopupCloseBehavior::CloseOnClickOutside && !inside)) {
                s.memory.popup.reset();
                return;
            }
        }
    });
}

MenuState menu_state(const Context& ctx, Id menu_id) {
    return ctx.data([&](const IdTypeMap& d) { return d.get_temp<MenuState>(menu_id.with("menu_state")).value_or(MenuState{}); });
}

namespace {
// Runs f on the menu's stored record inside one write, creating the record if there is none. After
// an insert the record is looked up again so that f changes the stored one and not a temporary.
template <class F>
auto update_menu_record(const Context& ctx, Id menu_id, F&& f) {
    return ctx.write([&](ContextState& s) {
        const std::uint64_t pass = s.cumulative_pass_nr;
        const Id key = menu_id.with("menu_state");
        if (MenuState* m = s.data.get_temp_mut<MenuState>(key)) return f(*m, s.data, pass);
        s.data.insert_temp(key, MenuState{Id::null(), pass});
        return f(*s.data.get_temp_mut<MenuState>(key), s.data, pass);
    });
}
}  // namespace

Id read_open_submenu(const Context& ctx, Id menu_id) {
    return update_menu_record(ctx, menu_id, [](MenuState& m, IdTypeMap& d, std::uint64_t pass) {
        if (m.open_submenu.is_null()) return m.open_submenu;
        const std::optional<MenuState> child = d.get_temp<MenuState>(m.open_submenu.with("menu_state"));
        // The submenu is dropped if either menu has not been shown recently enough, or if the
        // submenu has no record. One just opened must therefore get its record before the next
        // read, or that read closes it.
        if (!m.shown_since(pass) || !child || !child->shown_since(pass)) m.open_submenu = Id::null();
        return m.open_submenu;
    });
}

void open_submenu(const Context& ctx, Id menu_id, Id submenu) {
    update_menu_record(ctx, menu_id, [&](MenuState& m, IdTypeMap&, std::uint64_t) { m.open_submenu = submenu; });
}

void close_submenu(const Context& ctx, Id menu_id) {
    update_menu_record(ctx, menu_id, [](MenuState& m, IdTypeMap&, std::uint64_t) { m.open_submenu = Id::null(); });
}

void mark_menu_shown(const Context& ctx, Id menu_id) {
    update_menu_record(ctx, menu_id, [](MenuState& m, IdTypeMap&, std::uint64_t pass) { m.last_visible_pass = pass; });
}

}  // namespace toolkit
