/*
 * Shows a select field that opens a popup list of options, with an optional search box on top. The
 * field handles its own click first, then runs the popup body, which filters the options, applies
 * Enter and the arrow keys, and draws the rows. Rows and keys both write the caller's selection
 * and report back through an outcome saying whether it changed and whether to close; the field
 * acts on that after the popup has run. The highlighted row lives in the toolkit's temporary data
 * between frames, while the selection and the query text belong to the caller.
 */
#include "quorv_kit/select.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "quorv_kit/catalog.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/fields.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/input_painters.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/scopes.hpp"
#include "quorv_kit/search_field.hpp"
#include "quorv_kit/text.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/widget_info.hpp"
#include "toolkit/area.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/popup.hpp"
#include "toolkit/scroll_area.hpp"
#include "toolkit/ui.hpp"
#include "toolkit/widgets.hpp"

namespace quorv_kit {
namespace {

using toolkit::CornerRadius;
using toolkit::FontFamily;
using toolkit::FontId;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::Response;
using toolkit::Sense;
using toolkit::Stroke;
using toolkit::StrokeKind;
using toolkit::Ui;
using toolkit::Vec2;

constexpr float MIN_FIELD_WIDTH = 72.0f;
constexpr float LIST_MAX_HEIGHT = 256.0f;

// Gives the catalog lookups a definite language: with none active, the built-in texts come out in
// English.
Language text_language(const toolkit::Context& ctx) {
    const Language l = active_language(ctx);
    return l == Language::None ? Language::English : l;
}

// The popup's frame, also given to its style for the windows and menus inside.
toolkit::Frame popup_frame(const Theme& th) {
    toolkit::Frame f;
    f.inner_margin = toolkit::Margin::same(5.0f);
    f.fill = th.surface_raised;
    f.stroke = Stroke{1.0f, th.border};
    f.corner_radius = CornerRadius::same(10);
    f.shadow = th.dark ? toolkit::Shadow{{0, 18}, 44, 0, Color32::from_black_alpha(168)}
                       : toolkit::Shadow{{0, 14}, 36, 0, Color32::from_black_alpha(36)};
    return f;
}

// Works on a copy, so the style of the surrounding ui stays as it is. The frame's look goes into
// both the window and the menu fields, since either kind may be opened inside the popup.
std::shared_ptr<const toolkit::Style> popup_style(const Ui& ui, const toolkit::Frame& f, float width) {
    auto style = toolkit::shared_style_copy(ui.style());
    style->visuals.window_fill = f.fill;
    style->visuals.window_stroke = f.stroke;
    style->visuals.window_shadow = f.shadow;
    style->visuals.popup_shadow = f.shadow;
    style->visuals.window_corner_radius = f.corner_radius;
    style->visuals.menu_corner_radius = f.corner_radius;
    style->spacing.window_margin = f.inner_margin;
    style->spacing.menu_margin = f.inner_margin;
    style->spacing.menu_width = width;
    return style;
}

bool wider_than(const Galley& g, float width) { return g->rect.width() > width; }

// The row the arrow keys have reached in an open popup.
struct SelectHighlight {
    // An index into the full option list, not a position among the filtered rows, so it still
    // means the same option after the query changes. Empty means that no row is highlighted.
    std::optional<std::size_t> index;
};

// One option row: plate, selection bar, focus outline, icon, texts, check mark.
void paint_option_row(const Ui& ui, const Theme& th, const SelectOption& opt, Rect rect, const Response& r, bool selected,
                      bool focused, const Galley& label, const Galley& description) {
    toolkit::Painter p = ui.painter().with_clip_rect(rect);
    // A disabled ui is faded already; a disabled option in an enabled one fades itself.
    if (!opt.enabled && ui.is_enabled()) p.multiply_opacity(DISABLED_OPACITY);
    // Hover and focus take precedence over the selected plate, so a selected row under the pointer
    // loses its side bar. It can still be told apart by its stronger ink and the check mark, which
    // depend on selected alone.
    if (r.hovered || focused) {
        p.rect_filled(rect, CornerRadius::same(6), th.accent_soft);
    } else if (selected) {
        p.rect_filled(rect, CornerRadius::same(6), th.accent_soft.gamma_multiply(0.55f));
        // The bar leaves 5 units free above and below: 18 high in a 28-high row, 30 in a 40-high
        // one. The floor of 8 keeps it visible in a very low row.
        const float bar = std::max(rect.height() - 10.0f, 8.0f);
        p.rect_filled(Rect::from_center_size({rect.left() + 2.5f, rect.center().y}, {2.5f, bar}), CornerRadius::same(2),
                      th.accent);
    }
    if (focused) p.rect_stroke(rect.shrink(0.5f), CornerRadius::same(5), Stroke{1.0f, th.accent}, StrokeKind::Inside);
    const Color32 ink = selected ? th.accent_strong : th.text;
    // Text starts 8 units in, or 30 with an icon (8 plus 22), and stops 24 short of the right edge
    // to leave room for the check mark. select_option_rows repeats these numbers to decide whether
    // text is cut off, so change both together.
    float x = rect.left() + 8.0f;
    if (opt.icon != NO_ICON) {
        paint_icon(opt.icon, p, Rect::from_min_size({x, rect.center().y - 7.5f}, Vec2::splat(15.0f)), ink);
        x += 22.0f;
    }
    const float text_right = std::max(rect.right() - 24.0f, x + 8.0f);
    const toolkit::Painter text = p.with_clip_rect(Rect::from_min_max({x, rect.top()}, {text_right, rect.bottom()}));
    // The fixed offsets 5 and 22 are laid out for the 40-high row that select_option_rows gives an
    // option with a description. A lone label is centred by its measured height instead.
    if (description) {
        paint_text_layout(text, x, rect.top() + 5.0f, label, ink);
        paint_text_layout(text, x, rect.top() + 22.0f, description, th.text_muted);
    } else {
        paint_text_layout(text, x, rect.center().y - label->rect.height() / 2.0f, label, ink);
    }
    if (selected) {
        paint_icon(icons::Check, p, Rect::from_center_size({rect.right() - 13.0f, rect.center().y}, Vec2::splat(14.5f)),
                   th.accent_strong);
    }
}

}  // namespace

// Fills out with indices into options, in their original order, replacing whatever it held. The
// query is turned into a needle once, ahead of the loop, and tested against both label and
// description.
void filter_select_options(std::string_view query, std::span<const SelectOption> options, std::vector<std::size_t>& out) {
    const std::string needle = search_needle(query);
    out.clear();
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (matches_search(needle, SearchItem{options[i].description, options[i].label})) out.push_back(i);
    }
}

// Moves the highlight or confirms it, at most one key per call. The keys walk only over options
// that are both filtered in and enabled; with none of those, no key is taken and the outcome stays
// empty. Every index in filtered must be valid for options. The selection itself is not touched
// here: the caller reads chosen and copies the highlight over.
SelectPopupOutcome select_popup_keys(const toolkit::Context& ctx, std::span<const std::size_t> filtered,
                                     std::span<const SelectOption> options, std::optional<std::size_t>& highlight) {
    std::vector<std::size_t> cycle;
    for (const std::size_t i : filtered) {
        if (options[i].enabled) cycle.push_back(i);
    }
    SelectPopupOutcome out;
    if (cycle.empty()) return out;
    // A highlight that the filter has removed, or that sits on a disabled option, counts as no
    // highlight, so the next key starts from an end of the cycle.
    const auto at = highlight ? std::find(cycle.begin(), cycle.end(), *highlight) : cycle.end();
    // Enter with no usable highlight takes the first enabled match, so typing a query and pressing
    // Enter is enough to choose.
    if (take_enter_press(ctx)) {
        if (at == cycle.end()) highlight = cycle.front();
        out.close = true;
        out.chosen = true;
    } else if (take_key_press(ctx, toolkit::Key::ArrowDown)) {
        // Wraps from the last option to the first. With the cycle {1, 3, 4} and the highlight on
        // 4, position 2 becomes (2 + 1) % 3 = 0, which is option 1.
        highlight = at == cycle.end() ? cycle.front() : cycle[std::size_t(at - cycle.begin() + 1) % cycle.size()];
        out.scroll = true;
    } else if (take_key_press(ctx, toolkit::Key::ArrowUp)) {
        const std::size_t n = cycle.size();
        // Adding n before subtracting 1 keeps the unsigned sum from wrapping below zero at
        // position 0. With three entries, (0 + 3 - 1) % 3 = 2, the last one.
        highlight = at == cycle.end() ? cycle.back() : cycle[(std::size_t(at - cycle.begin()) + n - 1) % n];
        out.scroll = true;
    }
    return out;
}

// Draws one row per filtered index and writes selection when an enabled row is clicked. The
// outcome covers clicks only; Enter and arrow keys are settled beforehand by select_popup_keys.
SelectPopupOutcome select_option_rows(Ui& ui, std::span<const std::size_t> filtered, std::span<const SelectOption> options,
                                      std::optional<std::size_t>& selection, bool scroll_to_highlight,
                                      std::optional<std::size_t> highlight) {
    const Theme th = scoped_theme(ui);
    const toolkit::Context& ctx = ui.ctx();
    ui.set_item_spacing({ui.item_spacing().x, 2.0f});
    SelectPopupOutcome out;
    // A copy taken before the loop: a click changes selection halfway through, and without the
    // copy a later row could show as selected in the same frame as the old one.
    const std::optional<std::size_t> shown = selection;
    for (const std::size_t index : filtered) {
        const SelectOption& opt = options[index];
        const Vec2 size{ui.available_width(), opt.description ? 40.0f : 28.0f};
        Response r;
        if (opt.enabled) {
            r = ui.allocate_exact_size(size, Sense::click_only()).second;
        } else {
            // A disabled row takes up the same space but senses no clicks. It still needs a
            // response, because the widget info, the scrolling and the painting below all read
            // from it. The option index in the id keeps disabled rows apart.
            const Rect rect = ui.allocate_space(size);
            r = ctx.interact(ui.layer_id(), ui.clip_rect(), rect, ui.id().with("disabled-option", index), Sense::hover(), false);
        }
        const bool selected = shown == index;
        const bool highlighted = highlight == index;
        // Must come before the visibility test, since the row to scroll to is often the one
        // outside the view.
        if (highlighted && scroll_to_highlight) toolkit::scroll_to_rect(ui, r.rect);
        select_option_widget_info(r, ui, opt.enabled, opt.label, selected);
        // Text is laid out only for rows in view, which spares the work for the rest of a long
        // list.
        if (ui.is_rect_visible(r.rect)) {
            const Galley label = layout_single_line(ctx, opt.label, FontId{13.0f, FontFamily::proportional()});
            Galley description;
            if (opt.description) description = layout_single_line(ctx, *opt.description, FontId{11.0f, FontFamily::proportional()});
            // The highlight starts on the chosen row, which already shows as
            // chosen; it is marked once the keys move it elsewhere.
            const bool focused = (r.has_focus() || (highlighted && !selected)) && toolkit::window_focused(ctx);
            paint_option_row(ui, th, opt, r.rect, r, selected, focused, label, description);
            const float text_left = r.rect.left() + (opt.icon != NO_ICON ? 30.0f : 8.0f);
            // The same text area that paint_option_row clips to. In a 200-wide row with an icon,
            // 200 - 24 - 30 leaves 146, and a longer label or description brings up the full text
            // as a tooltip.
            const float text_width = std::max(r.rect.right() - 24.0f - text_left, 8.0f);
            if (r.hovered && (wider_than(label, text_width) || (description && wider_than(description, text_width)))) {
                std::string tip(opt.label);
                if (opt.description) tip.append("\n").append(*opt.description);
                r = toolkit::on_hover_text(ui, std::move(r), std::move(tip));
            }
        }
        // Clicking the row that is already selected closes the popup without reporting a change.
        if (opt.enabled && r.clicked()) {
            if (!selected) {
                selection = index;
                out.changed = true;
            }
            out.close = true;
        }
    }
    return out;
}

// Builds the popup's content from top to bottom: search row, filter, keys, then rows or the empty
// text. The keys run before the rows, so a moved highlight or an Enter choice shows in the same
// frame. The returned outcome combines both sources. focus_search is expected to be true only in
// the frame that opens the popup, as it also resets the highlight and scrolls to it.
SelectPopupOutcome select_popup_list(Ui& ui, const SelectPopupList& list, std::span<const SelectOption> options,
                                     std::optional<std::size_t>& selection) {
    const Theme th = scoped_theme(ui);
    const toolkit::Context& ctx = ui.ctx();
    const float width = std::max(list.popup_width - 14.0f, 80.0f);
    ui.set_width(width);
    ui.set_item_spacing({ui.item_spacing().x, 0.0f});
    // A null query means a list without a search box; the filter below then gets an empty string.
    if (list.query) {
        const float room = ui.available_width();
        ui.add_space(2.0f);
        ui.horizontal([&](Ui& row) {
            row.set_item_spacing({0.0f, 0.0f});
            row.add_space(2.0f);
            // The 2 units of space before the field and the 4 taken off its width leave an equal
            // margin of 2 on the right.
            search_field(row, SearchField{.width = std::max(room - 4.0f, 72.0f),
                                          .id_salt = list.search_salt,
                                          .query = *list.query,
                                          .placeholder = list.search_placeholder,
                                          .clear_label = list.clear_label,
                                          .label = std::nullopt,
                                          .trailing_hint = std::nullopt,
                                          .size = ControlSize::Small});
            // The id is worked out from row, the same ui the field was added to; another ui could
            // give an id that matches no widget. Asking only on the opening frame lets the user
            // move the focus away afterwards.
            if (list.focus_search) toolkit::request_focus(ctx, search_input_id(search_field_id(row, list.search_salt)));
        });
        ui.add_space(3.0f);
        toolkit::separator(ui);
        ui.add_space(2.0f);
    }
    // Filtering waits until the search field has run. The list is rebuilt every frame and holds
    // option indices, not copies of the options.
    std::vector<std::size_t> filtered;
    filtered.reserve(options.size());
    filter_select_options(list.query ? std::string_view(*list.query) : std::string_view(), options, filtered);
    // The arrow keys move a highlight; only Enter or a click chooses. It
    // starts on the chosen row each time the popup opens, scrolled into view.
    const toolkit::Id highlight_id = ui.id().with("select-highlight");
    std::optional<std::size_t> highlight = selection;
    // The opening frame ignores what an earlier opening left in the store. Later frames take over
    // the stored value even when it is empty, so the highlight does not jump back to the
    // selection.
    if (!list.focus_search) {
        if (const auto kept = ctx.data([&](const toolkit::IdTypeMap& d) { return d.get_temp<SelectHighlight>(highlight_id); })) {
            highlight = kept->index;
        }
    }
    SelectPopupOutcome keys = select_popup_keys(ctx, filtered, options, highlight);
    // On opening, the chosen row is scrolled into view although no arrow key was pressed.
    keys.scroll = keys.scroll || list.focus_search;
    // Saved after the keys have been applied, so the next frame goes on from the moved highlight.
    ctx.data_mut([&](toolkit::IdTypeMap& d) { d.insert_temp(highlight_id, SelectHighlight{highlight}); });
    // Enter on the current selection still closes the popup, because close was set along with
    // chosen, but it does not count as a change.
    if (keys.chosen && highlight && highlight != selection) {
        selection = highlight;
        keys.changed = true;
    }
    if (!filtered.empty()) {
        const auto rows = toolkit::ScrollArea::vertical()
                              .max_height(LIST_MAX_HEIGHT)
                              .auto_shrink(false, true)
                              .id_salt("options-scroll")
                              .show(ui, [&](Ui& content) {
                                  return select_option_rows(content, filtered, options, selection, keys.scroll, highlight);
                              });
        // Either source is enough, so a row click must not erase what Enter reported. Only changed
        // and close are merged; the rows set nothing else.
        keys.changed = keys.changed || rows.inner.changed;
        keys.close = keys.close || rows.inner.close;
    } else {
        ui.add_space(8.0f);
        ui.vertical_centered([&](Ui& col) {
            toolkit::label(col, toolkit::RichText(std::string(list.empty_text)).with_size(12.0f).with_color(th.text_muted));
        });
        ui.add_space(8.0f);
    }
    return keys;
}

// Fills in catalog texts where the caller gave none, then hands over to select_popup_list. The
// opened flag becomes focus_search.
SelectPopupOutcome select_popup_body(Ui& ui, const Select& select, float popup_width, bool opened,
                                     std::uint64_t search_salt, std::span<const SelectOption> options,
                                     std::optional<std::size_t>& selection) {
    const Language language = text_language(ui.ctx());
    const SelectPopupList list{
        .popup_width = popup_width,
        .search_salt = search_salt,
        .query = select.query,
        .search_placeholder = select.search_placeholder,
        .clear_label = select.clear_label.value_or(kit_catalog_lookup(language, "search.clear")),
        .empty_text = select.empty_text.value_or(kit_catalog_lookup(language, "select.empty")),
        .focus_search = opened,
    };
    return select_popup_list(ui, list, options, selection);
}

// Runs the field and its popup for one frame. The returned response is the field's own, and it is
// marked as changed when the popup picked a different option. A selection outside options is shown
// as if nothing were chosen but is not altered here.
Response select_widget(Ui& ui, const Select& select, std::optional<std::size_t>& selection,
                       std::span<const SelectOption> options) {
    const Theme th = scoped_theme(ui);
    const toolkit::Context& ctx = ui.ctx();
    const toolkit::Id id = ui.id().with_index(select.id_salt);
    const toolkit::Id popup_id = id.with("popup");
    // A ui that becomes disabled while the list is open closes it, so that it does not reappear
    // once the ui is enabled again.
    if (!ui.is_enabled()) toolkit::close_popup_if_open(ctx, popup_id);

    const FieldSizeMetrics m = field_size_metrics(th, select.size);
    // A NaN request gives way to the room.
    const float fw = std::fmin(select.width.value_or(180.0f), ui.available_width());
    const Rect rect = ui.allocate_exact_size({std::max(fw, MIN_FIELD_WIDTH), m.height}, Sense::hover()).first;
    Response response = ui.interact(rect, id, Sense::click_only());

    // Guards the option lookups below: a selection of 5 with only 3 options falls back to the
    // prompt instead of reading past the end.
    const bool chosen = selection && *selection < options.size();
    const std::string_view prompt = select.prompt.value_or(kit_catalog_lookup(text_language(ctx), "select.prompt"));
    // Taken before the popup runs, so in the frame of a choice the field still paints the previous
    // text, and the new one follows in the next frame.
    const std::string_view shown = chosen ? options[*selection].label : prompt;
    Icon icon = select.icon;
    // The chosen option's icon replaces the select's own, which stays as the fallback for options
    // without one.
    if (chosen && options[*selection].icon != NO_ICON) icon = options[*selection].icon;
    select_widget_info(response, ui, chosen ? std::optional(shown) : std::nullopt, select.prompt);

    // Has to be read before the popup is given the response, while the popup still counts as
    // closed. A click on the field of an open list is therefore not an opening.
    const bool opening = ui.is_enabled() && response.clicked() && !toolkit::is_popup_open(ctx, popup_id);
    // Each opening starts with the full list instead of the text typed last time.
    if (opening && select.query) select.query->clear();
    // The Enter or Space that opened the popup must not also confirm in it.
    if (response.clicked()) swallow_activation_keys(ctx, response);

    const float screen = ctx.input([](const toolkit::InputState& i) { return i.screen_rect.width(); });
    // By default the popup is as wide as the field but at least 220, limited to the screen less
    // 24. A 180-wide field gets 220 on a wide screen and 176 on a 200-wide one. The limit itself
    // does not drop below 140.
    const float pw = std::fmin(select.popup_width.value_or(std::max(fw, 220.0f)), std::max(screen - 24.0f, 140.0f));
    bool changed = false;
    if (ui.is_enabled()) {
        const toolkit::Frame frame = popup_frame(th);
        auto style = popup_style(ui, frame, pw);
        toolkit::Popup popup = toolkit::Popup::menu(response, popup_id)
                                   .close_behavior(toolkit::PopupCloseBehavior::CloseOnClickOutside)
                                   .frame(frame)
                                   .width(pw)
                                   .style(style)
                                   .tag(SCOPED_THEME_TAG, ScopedTheme{style, th});
        // Read now because showing the popup moves from it, yet the layer is still needed
        // afterwards.
        const toolkit::LayerId popup_layer = popup.layer();
        const auto shown_popup = std::move(popup).show(ctx, [&](Ui& content) {
            return select_popup_body(content, select, pw, opening, id.with("search").value, options, selection);
        });
        if (shown_popup) {
            // When the select itself sits in a layer of the same order, such as inside another
            // popup, the order alone would not place the list above it, so the list is tied to
            // that layer.
            if (ui.layer_id().order == popup_layer.order) toolkit::set_sublayer(ctx, ui.layer_id(), popup_layer);
            // The open list alone takes the keys and the wheel.
            toolkit::claim_input_layer(ctx, popup_layer);
            paint_edge_highlight(toolkit::layer_painter(ctx, popup_layer), shown_popup->response.rect, CornerRadius::same(10),
                                 Color32::from_white_alpha(th.dark ? 24 : 150));
            changed = shown_popup->inner.changed;
            // Clicks inside do not close this popup by themselves, given its close behaviour, so a
            // row click or Enter has to close it here.
            if (shown_popup->inner.close) toolkit::close_popup_if_open(ctx, popup_id);
        }
    }
    // Painted after the popup has been handled, so open already reflects a close made in this
    // frame.
    if (ui.is_rect_visible(rect)) {
        paint_select_field(ui, rect, id, th,
                           SelectFieldLook{.corner_radius = m.radius,
                                           .font_size = m.font_size,
                                           .open = toolkit::is_popup_open(ctx, popup_id),
                                           .hovered = response.hovered,
                                           .focus_shown = toolkit::window_focused(ctx) && response.has_focus(),
                                           .has_value = chosen,
                                           .icon = icon,
                                           .text = shown});
    }
    if (changed) response.mark_changed();
    return response;
}

// Variant for callers whose index is not optional. An index past the end is shown as the last
// option, so 7 with three options shows option 2, but the caller's value is rewritten only when
// the user makes a change. With no options, nothing is selected and index stays as it was.
Response select_field(Ui& ui, const Select& select, std::size_t& index, std::span<const SelectOption> options) {
    std::optional<std::size_t> selection;
    if (!options.empty()) selection = std::min(index, options.size() - 1);
    Response response = select_widget(ui, select, selection, options);
    if (response.changed() && selection) index = *selection;
    return response;
}

}  // namespace quorv_kit
