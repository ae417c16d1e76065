/*
 * Draws the title bar and makes its empty parts act as a window caption. window_titlebar paints
 * the panel, titlebar_drag_area puts one drag surface under everything, and titlebar_row lays out
 * caption, menus and window buttons. The row reports its clicks and the rects of caption and
 * menus, and the drag area uses those rects to decide which gestures move or maximize the window.
 * In an embedded view the surface only hovers and no window buttons are drawn.
 */
#include <algorithm>
#include <array>

#include "brontavale/views/chrome.hpp"
#include "brontavale/views/title_caption.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/native_window.hpp"
#include "quorv_kit/rows.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/containers.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/painter.hpp"

namespace brontavale {
namespace {

using toolkit::Rect;

constexpr std::string_view TITLEBAR_ID = "varnok-window-titlebar";
constexpr std::string_view DRAG_ID = "varnok-titlebar-drag";
constexpr toolkit::Margin TITLEBAR_MARGIN{14.0f, 12.0f, 9.0f, 9.0f};
// How far the caption may paint above and below its row: the panel's margin.
constexpr float CAPTION_BLEED = 9.0f;
// The caption's block: the logo, the product name and a voice name of about
// twenty letters.
constexpr float CAPTION_BLOCK_WIDTH = 280.0f;

// Used in this code only to measure how wide the menu strip will be. They need to match the titles
// that menu_bar_area draws, or the caption gets too much or too little room.
constexpr std::array<std::string_view, 4> MENU_TITLES{"Voice", "Edit", "View", "Help"};
constexpr std::array<std::string_view, 4> MENU_TITLES_ZH{"音色", "编辑", "视图", "帮助"};

// The kit's edge highlight: faint on a dark bar, stronger on a light one.
toolkit::Color32 edge_highlight(toolkit::Color32 fill) {
    // Only the red channel is read as a measure of brightness, which works for bars that are close
    // to grey.
    return fill.r() < 128 ? toolkit::Color32::from_rgba_premultiplied(14, 14, 14, 14)
                          : toolkit::Color32::from_rgba_premultiplied(110, 110, 110, 110);
}

}  // namespace

bool ui_is_chinese(const Context& ctx) {
    // Matches by prefix, so regional codes such as zh-CN and zh-TW both count.
    return quorv_kit::language_code(quorv_kit::active_language(ctx)).starts_with("zh");
}

quorv_kit::WindowControlLabels window_button_labels() { return {"Close", "Minimize", "Maximize", "Restore"}; }

float menu_titles_width(const Ui& ui, bool chinese) {
    return quorv_kit::title_strip_width(ui, chinese ? MENU_TITLES_ZH : MENU_TITLES);
}

TitlebarClicks window_titlebar(const Context& ctx, const quorv_kit::StylePalette& chrome, bool standalone,
                               const quorv_kit::WindowControlLabels& labels, const ShellView& view, ViewState& state,
                               ActionList& actions) {
    toolkit::Frame frame;
    frame.inner_margin = TITLEBAR_MARGIN;
    frame.fill = chrome.background;
    const auto shown = toolkit::Panel::top(toolkit::Id::from_text(TITLEBAR_ID))
                           .exact_height(TITLE_BAR_HEIGHT)
                           .frame(frame)
                           .show(ctx, [&](Ui& ui) { return titlebar_drag_area(ui, standalone, labels, view, state, actions); });
    const Rect r = shown.response.rect;
    const toolkit::Painter painter = toolkit::layer_painter(ctx, shown.response.layer_id);
    quorv_kit::paint_edge_highlight(painter, r, toolkit::CornerRadius{}, edge_highlight(chrome.background));
    // Half a unit up from the bottom edge, so a line one unit wide lies fully inside the bar.
    painter.line_segment({r.min.x, r.max.y - 0.5f}, {r.max.x, r.max.y - 0.5f}, {1.0f, chrome.border});
    return shown.inner;
}

TitlebarClicks titlebar_drag_area(Ui& ui, bool standalone, const quorv_kit::WindowControlLabels& labels,
                                  const ShellView& view, ViewState& state, ActionList& actions) {
    // Gives the row's widgets the full row height as their minimum height.
    ui.style_mut().spacing.interact_size.y = TITLE_ROW_HEIGHT;
    const Rect whole = ui.max_rect();
    // Registered first, so the buttons drawn over it take the pointer.
    const toolkit::Response drag =
        ui.interact(whole, toolkit::Id::from_text(DRAG_ID), standalone ? toolkit::Sense::click_and_drag() : toolkit::Sense::hover());
    // Filled by the row before the gestures are judged, because the test below needs this frame's
    // caption and menu rects.
    TitlebarClicks clicks;
    ui.horizontal([&](Ui& row) { clicks = titlebar_row(row, standalone, labels, view, state, actions); });
    if (!standalone) return clicks;

    // The caption's and the menus' labels sense no clicks of their own, yet a
    // gesture that starts on them is theirs, not the window's.
    const Context& ctx = ui.ctx();
    // A missing position counts as not empty, so no window gesture starts without a known point.
    const auto on_empty_part = [&](std::optional<toolkit::Pos2> at) {
        return at && !clicks.caption_rect.contains(*at) && !clicks.menus_rect.contains(*at);
    };
    if (drag.double_clicked() && on_empty_part(drag.interact_pointer_pos)) {
        // Toggles: a maximized window is restored, any other is maximized.
        toolkit::send_viewport_cmd(ctx, toolkit::viewport_command::Maximized{!quorv_kit::window_maximized(ctx)});
    }
    const bool primary =
        ctx.input([](const toolkit::InputState& i) { return i.pointer.button_down(toolkit::PointerButton::Primary); });
    // Tested at the point of the press, not where the pointer is now. By the time a drag is
    // recognised the pointer may have left the label it started on.
    if (drag.drag_started() && primary && on_empty_part(quorv_kit::pointer_press_origin(ctx))) {
        quorv_kit::begin_native_drag(ctx, quorv_kit::HIT_TEST_CAPTION);
    }
    return clicks;
}

TitlebarClicks titlebar_row(Ui& ui, bool standalone, const quorv_kit::WindowControlLabels& labels,
                            const ShellView& view, ViewState& state, ActionList& actions) {
    const float spacing = ui.item_spacing().x;
    // The room for the window buttons is set aside in both modes, so caption and menus get the
    // same layout whether or not the buttons are drawn.
    const float left_width = std::max(ui.available_width() - WINDOW_BUTTONS_WIDTH - spacing, 0.0f);
    const toolkit::Pos2 origin = ui.cursor();
    const Rect left = Rect::from_min_size(origin, {left_width, TITLE_ROW_HEIGHT});
    // Taller than the row by the panel's margin on each side, so the children can paint into the
    // margin without being clipped at the row's edge.
    const Rect bleed = Rect::from_min_max({left.min.x, left.min.y - CAPTION_BLEED}, {left.max.x, left.max.y + CAPTION_BLEED});

    TitlebarClicks clicks;
    const bool chinese = ui_is_chinese(ui.ctx());
    // The caption takes a block of one width whatever the voice's name (cut
    // to it), so the menus after it stay where the pointer expects them.
    const float menus_width = menu_titles_width(ui, chinese);
    // Menus come first when space is short. With 900 of room, menus of 200 and a spacing of 8, 692
    // is left and the block gets its full 280; with 400 of room it shrinks to 192, and it never
    // goes below 0.
    const float block = std::clamp(left_width - menus_width - spacing, 0.0f, CAPTION_BLOCK_WIDTH);
    Ui caption = ui.new_child(toolkit::UiBuilder{}
                                  .id_salt("caption")
                                  .with_max_rect(Rect::from_min_size(origin, {block, TITLE_ROW_HEIGHT}))
                                  .with_layout(toolkit::Layout::left_to_right(toolkit::Align::Center)));
    caption.set_clip_rect(bleed.intersect(ui.clip_rect()));
    clicks.caption = title_caption(caption, view.voice_name, view.unsaved, 0.0f, about_logo_button);

    // The caption can turn out wider than its block, and the menus then start after its real width
    // instead of overlapping it.
    const float used = std::max(caption.min_rect().width(), block);
    // Spacing is added only after a caption that takes up room. The cap at the right edge keeps
    // the menus' rect from getting a negative width.
    const float menus_left = std::min(left.min.x + used + (used > 0.0f ? spacing : 0.0f), left.max.x);
    Ui menus = ui.new_child(toolkit::UiBuilder{}
                                .id_salt("menus")
                                .with_max_rect(Rect::from_min_max({menus_left, left.min.y}, left.max))
                                .with_layout(toolkit::Layout::left_to_right(toolkit::Align::Center)));
    menus.set_clip_rect(bleed.intersect(ui.clip_rect()));
    clicks.menus_rect = menu_bar_area(menus, view, state, actions);
    // The rect the caption really used, not its whole block, so the spare room after a short name
    // still counts as empty and can drag the window.
    clicks.caption_rect = caption.min_rect();

    // The caption and menus were placed by hand in child areas. This claims their space in the
    // row, so that the buttons land to the right of it.
    ui.allocate_rect(left, toolkit::Sense::hover());
    if (standalone) {
        const Context& ctx = ui.ctx();
        ui.allocate_ui_with_layout({WINDOW_BUTTONS_WIDTH, TITLE_ROW_HEIGHT}, toolkit::Layout::left_to_right(), [&](Ui& strip) {
            clicks.close = quorv_kit::window_control_button(strip, labels, quorv_kit::window_maximized(ctx),
                                                            toolkit::window_focused(ctx), quorv_kit::scoped_theme(strip));
        });
    } else {
        // Keeps the row equally wide without buttons; clicks.close stays at its default.
        ui.allocate_exact_size({WINDOW_BUTTONS_WIDTH, TITLE_ROW_HEIGHT}, toolkit::Sense::hover());
    }
    return clicks;
}

}  // namespace brontavale
