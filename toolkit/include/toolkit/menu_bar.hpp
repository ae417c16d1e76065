#pragma once
// Menu bars: a horizontal region of menu kind whose stack frame carries the
// menu configuration (style modifier, close behaviour, bar flag) that the
// menus opened from it copy; and the hover query a bar asks before its
// titles are drawn in the current pass.

#include <type_traits>
#include <memory>
#include <string_view>
#include <utility>

#include "toolkit/memory.hpp"
#include "toolkit/ui.hpp"

namespace toolkit {

// Changes a copy of the style before a menu's content uses it. The callable
// is held inline (a theme's worth of captures fits), so a menu configuration
// copies without the heap where std::function would allocate.
class StyleModifier {
public:
    StyleModifier() = default;
    template <class F, class D = std::decay_t<F>>
        requires(!std::is_same_v<D, StyleModifier> && std::is_invocable_v<const D&, Style&>)
    StyleModifier(F&& f)  // NOLINT: converts like std::function
        : fn_(std::forward<F>(f)), call_([](const InlineAny<64>& v, Style& s) { (*v.template get<D>())(s); }) {}

    explicit operator bool() const { return call_ != nullptr; }
    void operator()(Style& style) const { call_(fn_, style); }

private:
    InlineAny<64> fn_;
    void (*call_)(const InlineAny<64>&, Style&) = nullptr;
};

struct MenuConfig {
    StyleModifier style;  // empty: the style is used as it is
    PopupCloseBehavior close = PopupCloseBehavior::CloseOnClick;
    bool bar = false;  // the frame is a menu bar, not a menu
};

// The tag name a frame's menu configuration is stored under.
inline constexpr std::string_view MENU_CONFIG_TAG = "menu_config";

// The configuration the frame carries itself, if any.
inline const MenuConfig* frame_menu_config(const UiStack& frame) { return frame.tags.get_as<MenuConfig>(MENU_CONFIG_TAG); }

// A bar of menu titles laid out left to right in a child of the ui, of menu
// kind and tagged with `config` marked as a bar, drawn with the ui's style
// changed by the configuration's modifier. The bar is one interaction height
// (of that style) tall, titles centred in it; the child is allocated in the
// ui and the content gets it.
template <class F>
auto menu_bar_frame(Ui& ui, MenuConfig config, F&& add_contents) {
    config.bar = true;
    std::shared_ptr<const Style> style = ui.style();
    if (config.style) {
        std::shared_ptr<Style> changed = shared_style_copy(style);
        config.style(*changed);
        style = std::move(changed);
    }
    const Rect room = ui.next_widget_position_rect({ui.available_width(), style->spacing.interact_size.y});
    UiBuilder b = UiBuilder{}.with_layout(Layout::left_to_right(Align::Center)).with_kind(UiKind::Menu).with_max_rect(room).with_style(style);
    b.tags.insert(MENU_CONFIG_TAG, std::move(config));
    return ui.scope_builder(std::move(b), [&](Ui& bar) {
        bar.set_item_spacing(bar.spacing().item_spacing);
        return add_contents(bar);
    });
}

// Whether the widget registered under `id` in the previous pass is under this
// pass's pointer as that pass would have reported it hovered: false when it
// was not registered. Lets code decide before the widget is drawn again.
bool hovered_in_previous_pass(const Context& ctx, Id id);

}  // namespace toolkit
