/*
 * Divides the window's body into up to three columns: side panel, rack and master column.
 * shell_body picks the columns from the window's width, then left_split nests right_split in the
 * space it leaves, and right_split places the rack with or without the master card. Column widths
 * live in ViewState and carry over from frame to frame.
 */
#include <cmath>

#include "brontavale/views/chrome.hpp"
#include "quorv_kit/split_pane.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/containers.hpp"
#include "toolkit/input_state.hpp"
#include "toolkit/scroll_area.hpp"

namespace brontavale {
namespace {

constexpr float SIDE_PANEL_FROM_EMBEDDED = 760.0f;
constexpr float MASTER_COLUMN_FROM = 900.0f;
constexpr float MASTER_COLUMN_FROM_EMBEDDED = 1020.0f;
constexpr toolkit::Margin COLUMN_MARGIN{12.0f, 12.0f, 10.0f, 10.0f};
constexpr std::uint8_t CARD_RADIUS = 9;

quorv_kit::SplitPane left_pane() {
    return {toolkit::Id::from_text("brontavale-left-split").value, DEFAULT_SIDE_PANEL_WIDTH, 180.0f, 420.0f,
            quorv_kit::SplitSide::Left};
}

quorv_kit::SplitPane right_pane() {
    return {toolkit::Id::from_text("brontavale-right-split").value, DEFAULT_MASTER_COLUMN_WIDTH, 190.0f, 320.0f,
            quorv_kit::SplitSide::Right};
}

// The rack in a plain frame: margins only.
void centre(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions, bool master_beside) {
    toolkit::Frame frame;
    frame.inner_margin = COLUMN_MARGIN;
    frame.show(ui, [&](Ui& content) { rack_area(content, view, state, actions, master_beside); });
}

// The master column in a card that fills the column.
void master_card(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions) {
    const quorv_kit::Theme theme = quorv_kit::scoped_theme(ui);
    toolkit::Frame frame;
    frame.inner_margin = COLUMN_MARGIN;
    frame.fill = theme.dark ? theme.surface : theme.background;
    frame.stroke = {1.0f, theme.border};
    frame.corner_radius = toolkit::CornerRadius::same(CARD_RADIUS);
    frame.show(ui, [&](Ui& content) {
        content.expand_to_include_rect(content.max_rect());
        // A short window scrolls the column rather than cut its end off.
        const toolkit::Vec2 room = content.available_size().max({80.0f, 80.0f});
        content.set_width(room.x);
        content.set_height(room.y);
        toolkit::ScrollArea::vertical()
            .id(toolkit::Id::from_text("right-studio-rail"))
            .auto_shrink(false, false)
            .min_scrolled_size({64.0f, 64.0f})
            .show(content, [&](Ui& rail) { master_column_area(rail, view, state, actions); });
    });
}

}  // namespace

// A standalone window has the side panel at any width and the master column from 900 points. An
// embedded one needs 760 and 1020, so at 800 it shows the side panel without the master column.
// The limits themselves count as wide enough.
BodyColumns body_columns(float width, bool embedded) {
    return {!embedded || width >= SIDE_PANEL_FROM_EMBEDDED,
            width >= (embedded ? MASTER_COLUMN_FROM_EMBEDDED : MASTER_COLUMN_FROM)};
}

void shell_body(const Context& ctx, const ShellView& view, ViewState& state, ActionList& actions) {
    // The side panel's filter field sets it again while it has focus.
    state.text_field_focused = false;
    const auto [screen_width, ppp] =
        ctx.input([](const toolkit::InputState& i) { return std::pair{i.screen_rect.width(), i.pixels_per_point}; });
    // Snaps the width to whole pixels, so that a small rounding error does not drop a column: at
    // 1.5 pixels per point, 899.9 becomes 1350 pixels and so 900 points. A scale of zero skips the
    // division.
    const float width = ppp > 0.0f ? std::round(screen_width * ppp) / ppp : screen_width;
    const BodyColumns columns = body_columns(width, view.embedded);
    toolkit::CentralPanel{}.frame(toolkit::Frame::none()).show(ctx, [&](Ui& ui) {
        if (columns.side_panel) {
            left_split(ui, view, state, actions, columns);
        } else {
            right_split(ui, view, state, actions, columns);
        }
    });
}

void left_split(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions, BodyColumns columns) {
    float size = state.side_panel_width;
    quorv_kit::split_pane(
        ui, left_pane(), size, [&](Ui& side) { side_panel_area(side, view, state, actions); },
        [&](Ui& rest) { right_split(rest, view, state, actions, columns); });
    // Whatever split_pane leaves in size is stored for the next frame; without this the pane would
    // start from the old width again.
    state.side_panel_width = size;
}

void right_split(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions, BodyColumns columns) {
    // Without a master column the rack is told so by the false, which rack_area passes on inverted
    // to rack_drag_area.
    if (!columns.master_column) {
        centre(ui, view, state, actions, false);
        return;
    }
    float size = state.master_column_width;
    quorv_kit::split_pane(
        ui, right_pane(), size, [&](Ui& master) { master_card(master, view, state, actions); },
        [&](Ui& rest) { centre(rest, view, state, actions, true); });
    state.master_column_width = size;
}

}  // namespace brontavale
