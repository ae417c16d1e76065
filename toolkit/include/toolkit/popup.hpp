#pragma once
// Popups: one open popup per viewport, remembered by id, shown on the
// foreground layer beside an anchor, closed by Escape and by clicks as its
// close behaviour says. Menus keep a small state record per menu id, and a
// submenu opens beside its row.

#include <cstdint>
#include <limits>
#include <optional>

#include "toolkit/area.hpp"
#include "toolkit/containers.hpp"

namespace toolkit {

void open_popup(const Context& ctx, Id id);
void open_popup_at(const Context& ctx, Id id, std::optional<Pos2> anchor);
// Marks the popup open in this frame when it is the open one.
void keep_popup_open(const Context& ctx, Id id);
bool is_popup_open(const Context& ctx, Id id);
bool any_popup_open(const Context& ctx);
void close_popup(const Context& ctx);
void close_popup_if_open(const Context& ctx, Id id);
void toggle_popup(const Context& ctx, Id id);

// Where a popup of the remembered `height` (none before its first layout)
// opens beside `anchor`: below it, or above when it does not fit below and
// there is more room above; `room` is the height its contents may take, so it
// never runs past the screen.
struct PopupPlace {
    Pos2 pos;
    float room = 0.0f;
    bool above = false;
};
PopupPlace popup_place(Rect screen, Rect anchor, float gap, std::optional<float> height);

class Popup {
public:
    // Below `anchor` (a widget's rect), aligned with its left edge; above it
    // where it fits only there (popup_place).
    Popup(Id id, Rect anchor) : id_(id), anchor_(anchor) {}
    // Toggled by clicks (or keyboard activation) on `response`.
    static Popup menu(const Response& response, Id id) {
        Popup p(id, response.rect);
        p.toggle_ = response.clicked();
        p.kind_ = UiKind::Menu;
        return p;
    }

    Popup&& close_behavior(PopupCloseBehavior b) && { close_ = b; return std::move(*this); }
    Popup&& kind(UiKind k) && { kind_ = k; return std::move(*this); }
    Popup&& style(std::shared_ptr<const Style> s) && { style_ = std::move(s); return std::move(*this); }
    Popup&& tag(std::string_view name, TagValue value = {}) && { tags_.insert(name, std::move(value)); return std::move(*this); }
    Popup&& frame(Frame f) && { frame_ = f; return std::move(*this); }
    Popup&& width(float w) && { width_ = w; return std::move(*this); }
    Popup&& gap(float g) && { gap_ = g; return std::move(*this); }

    Id id() const { return id_; }
    LayerId layer() const { return {Order::Foreground, id_}; }

    // Shows the contents when the popup is open; nothing when closed.
    template <class F>
    auto show(const Context& ctx, F&& add_contents) {
        using R = decltype(add_contents(std::declval<Ui&>()));
        using Out = InnerResponse<R>;
        std::optional<Out> out;
        if (!begin(ctx)) return out;
        Area area = make_area(ctx);
        const std::shared_ptr<const Style> style = style_ ? style_ : current_style(ctx);
        const Frame f = frame_.value_or(Frame::popup(*style));
        auto shown = std::move(area).show(ctx, [&](Ui& ui) { return f.show(ui, std::forward<F>(add_contents)); });
        if constexpr (std::is_void_v<R>) {
            out = Out{shown.response};
        } else {
            out = Out{std::move(shown.inner.inner), shown.response};
        }
        end(ctx, shown.response.rect);
        return out;
    }

private:
    bool begin(const Context& ctx);
    Area make_area(const Context& ctx) const;
    void end(const Context& ctx, Rect shown_rect) const;

    Id id_;
    Rect anchor_;
    bool toggle_ = false;
    PopupCloseBehavior close_ = PopupCloseBehavior::CloseOnClick;
    UiKind kind_ = UiKind::Popup;
    std::shared_ptr<const Style> style_;
    UiTags tags_;
    std::optional<Frame> frame_;
    float width_ = 0.0f;
    float gap_ = 4.0f;
    std::optional<Pos2> pos_;
};

// What a menu remembers: its open submenu and the pass it was last shown in.
struct MenuState {
    Id open_submenu;
    std::uint64_t last_visible_pass = 0;

    bool is_open(Id submenu) const { return !submenu.is_null() && open_submenu == submenu; }
    // Shown in this pass or the previous one.
    bool is_visible(std::uint64_t pass) const { return last_visible_pass != 0 && shown_since(pass); }
    // Shown no earlier than the pass before `pass` (the sum saturates).
    bool shown_since(std::uint64_t pass) const {
        return last_visible_pass == std::numeric_limits<std::uint64_t>::max() || last_visible_pass + 1 >= pass;
    }
};
// The record of `menu_id`, stored under that id salted "menu_state".
MenuState menu_state(const Context& ctx, Id menu_id);
template <class F>
void update_menu_state(const Context& ctx, Id menu_id, F&& f) {
    ctx.data_mut([&](IdTypeMap& d) { f(d.get_temp_mut_or_default<MenuState>(menu_id.with("menu_state"))); });
}

// Menu operations, each one update of the record under the context lock. A
// menu without a record counts as shown in the current pass with nothing open.
// The open submenu of `menu_id`, kept only while the menu and the submenu were
// both shown in this pass or the previous one; a stale one is cleared in the
// store and reads as the null id.
Id read_open_submenu(const Context& ctx, Id menu_id);
void open_submenu(const Context& ctx, Id menu_id, Id submenu);
void close_submenu(const Context& ctx, Id menu_id);
// Marks the menu as shown in the current pass.
void mark_menu_shown(const Context& ctx, Id menu_id);

// A submenu of the menu `parent_menu` beside its `row`: hovering or clicking
// the row opens it; it stays open while the parent names it its open submenu.
template <class F>
auto submenu_popup(const Context& ctx, Id parent_menu, const Response& row, Id submenu, F&& add_contents) {
    if (row.hovered || row.clicked()) open_submenu(ctx, parent_menu, submenu);
    using R = decltype(add_contents(std::declval<Ui&>()));
    std::optional<InnerResponse<R>> out;
    if (!menu_state(ctx, parent_menu).is_open(submenu)) return out;
    mark_menu_shown(ctx, submenu);
    const Frame f = Frame::menu(*current_style(ctx));
    auto shown = Area(submenu).order(Order::Foreground).fixed_pos(row.rect.right_top()).kind(UiKind::Menu).show(ctx, [&](Ui& ui) {
        return f.show(ui, std::forward<F>(add_contents));
    });
    if constexpr (std::is_void_v<R>) {
        out = InnerResponse<R>{shown.response};
    } else {
        out = InnerResponse<R>{std::move(shown.inner.inner), shown.response};
    }
    return out;
}

}  // namespace toolkit
