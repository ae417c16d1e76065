/*
 * Lays out and paints two blocks of an immediate-mode interface: a framed list of facts and a one-
 * or two-row message. For a list, inset_frame_show draws the frame, fact_list_body stacks rows and
 * dividers in it, and an optional path row ends it with a button. For a message, message_body
 * measures first with message_plan, corrects that plan against the real text widths, and then
 * paints. Clicks aren't stored: they come back as bools through the nested layout calls to the
 * caller of the same frame.
 */
#include "quorv_kit/info.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "numeric_core/numeric.hpp"
#include "platform/folders.hpp"
#include "quorv_kit/buttons.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/dialog_motion.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/scopes.hpp"
#include "quorv_kit/text.hpp"
#include "toolkit/containers.hpp"
#include "toolkit/widgets.hpp"

namespace quorv_kit {
namespace {

using toolkit::Align;
using toolkit::CornerRadius;
using toolkit::FontFamily;
using toolkit::FontId;
using toolkit::Layout;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::RichText;
using toolkit::Sense;
using toolkit::Stroke;
using toolkit::Vec2;

// Wrapping is off, so a long text runs on to the right instead of breaking. Whoever places it has
// to check the room first, as message_body does through message_texts_width.
void info_label(Ui& ui, std::string_view text, float size, Color32 color) {
    toolkit::label(ui, RichText(std::string(text)).with_size(size).with_family(FontFamily::proportional()).with_color(color).with_wrap(false));
}


// The path row's caption over the shortened path, `width` wide.
void path_row_text(Ui& ui, const Theme& th, const PathFact& path, float width) {
    ui.set_width(width);
    // The 2 points of vertical spacing must match the 2 points counted in the height below, or the
    // pair would sit off centre.
    ui.set_item_spacing({ui.item_spacing().x, 2.0f});
    const std::string shown = display_path(path.path);
    const Galley caption = layout_single_line(ui.ctx(), path.caption, FontId{11.2f, FontFamily::proportional()});
    const ElidedText value = elide_text(ui.ctx(), shown, FontId{11.3f, FontFamily::proportional()}, width);
    // Centred in the row's 36 points.
    const float used = caption->rect.height() + 2.0f + value.galley->rect.height();
    // With a caption and a value each 14 points high, 30 are used and 3 go above them. Texts
    // taller than the row get no space at all, not a negative one.
    ui.add_space(std::max((36.0f - used) * 0.5f, 0.0f));
    auto [top, top_response] = ui.allocate_exact_size({width, caption->rect.height()}, Sense::hover());
    paint_text_layout(ui.painter(), top.left(), top.top(), caption, th.text_muted);
    auto [bottom, bottom_response] = ui.allocate_exact_size({width, value.galley->rect.height()}, Sense::hover());
    paint_text_layout(ui.painter(), bottom.left(), bottom.top(), value.galley, th.text);
    // The tooltip carries the full path, because the painted text may have both its home folder
    // shortened and its end elided.
    toolkit::on_hover_text(ui, bottom_response, path.path);
}

// The button at the right, the texts in the room left of it.
bool path_row_inner(Ui& row, const Theme& th, const PathFact& path) {
    row.set_item_spacing({10.0f, row.item_spacing().y});
    KitButton button;
    button.label = path.button_label;
    button.leading_icon = path.button_icon;
    button.size = ControlSize::Small;
    // The button has to come before the texts. The row runs from right to left, so the width asked
    // for next is what the button has left over.
    const bool clicked = kit_button(row, button).clicked();
    const float width = std::max(row.available_width(), 60.0f);
    row.allocate_ui_with_layout({width, 36.0f}, Layout::top_down(), [&](Ui& col) { path_row_text(col, th, path, width); });
    return clicked;
}

bool path_row_outer(Ui& ui, const Theme& th, const PathFact& path) {
    const float width = std::max(ui.available_width(), 160.0f);
    // The click result of the inner lambda comes back in the layout call's inner field.
    return ui.allocate_ui_with_layout({width, 36.0f}, Layout::right_to_left(Align::Center), [&](Ui& row) {
                 row.set_width(width);
                 row.set_height(36.0f);
                 return path_row_inner(row, th, path);
             }).inner;
}

// Sets clicked on a click and otherwise leaves it as it was, so an earlier true survives. The
// label is dereferenced without a test: call this with action_label set.
void message_extra_row(Ui& ui, const Message& m, bool& clicked) {
    ui.horizontal([&](Ui& row) {
        if (small_button(row, *m.action_label, Tone::Neutral, 0.0f).clicked()) clicked = true;
    });
}

}  // namespace

// --- Facts ------------------------------------------------------------------------

Response fact_row(Ui& ui, const Theme& th, Id id, const Fact& fact) {
    // Space is taken before the visibility test below, so a row scrolled out of view still holds
    // its 28 points and the rows after it stay in place.
    const Rect rect = ui.allocate_space({std::max(ui.available_width(), 160.0f), 28.0f});
    Response response = ui.interact(rect, id, Sense::hover());
    const float t = hover_motion(ui.ctx(), id, response.hovered);
    if (!ui.is_rect_visible(rect)) return response;
    const toolkit::Painter& painter = ui.painter();
    if (t > 0.005f) {
        const Color32 f = th.fill_subtle;
        // Negative amounts shrink the rect, leaving the highlight 4 points in from the sides and 1
        // from top and bottom. Its alpha follows the hover motion: halfway in, a dark theme gives
        // 0.5 * 150 = 75.
        painter.rect_filled(rect.expand2({-4.0f, -1.0f}), CornerRadius::same(6),
                            Color32::from_srgba_unmultiplied(f.r(), f.g(), f.b(), numeric_core::saturating_byte(t * (th.dark ? 150.0f : 130.0f))));
    }
    const Galley label = layout_single_line(ui.ctx(), fact.label, FontId{11.8f, FontFamily::proportional()});
    const float label_left = rect.left() + 12.0f;
    const float label_right = label_left + label->rect.width();
    paint_text_layout(painter, label_left, rect.center().y - label->rect.height() * 0.5f, label, th.text_muted);

    const FontId value_font = fact.monospace ? FontId{11.5f, FontFamily::monospace()} : FontId{11.8f, FontFamily::proportional()};
    // In a row from 0 to 300 with a label 80 wide, the label ends at 92 and the value gets 288 -
    // 106 = 182 points. The floor of 60 keeps part of the value readable beside a very long label.
    const float room = std::max(rect.right() - 12.0f - (label_right + 14.0f), 60.0f);
    const ElidedText value = elide_text(ui.ctx(), fact.value, value_font, room);
    // The value is set flush right, but starts at least 10 points after the label, so the two
    // don't overlap when the floor above has widened the room.
    const float value_left = std::max(rect.right() - 12.0f - value.galley->rect.width(), label_right + 10.0f);
    paint_text_layout(painter, value_left, rect.center().y - value.galley->rect.height() * 0.5f, value.galley, th.text);
    if (value.elided) response = toolkit::on_hover_text(ui, response, fact.value);
    return response;
}

void fact_divider(Ui& ui, const Theme& th) {
    const Rect rect = ui.allocate_space({std::max(ui.available_width(), 1.0f), 1.0f});
    if (!ui.is_rect_visible(rect)) return;
    const float left = rect.left() + 12.0f;
    const float y = rect.center().y;
    // Below a width of 24 the right end would fall left of the start; the max turns that into a
    // line of no length.
    ui.painter().line_segment({left, y}, {std::max(left, rect.right() - 12.0f), y},
                              Stroke{1.0f, mix_color(th.border, th.surface, th.dark ? 0.42f : 0.35f)});
}

// Replaces a leading home folder with "~". With home "/home/user/", the path "/home/user/a.txt"
// becomes "~/a.txt". The home folder itself, with or without a final slash, is returned unchanged.
std::string shorten_home_path(std::string_view path, std::string_view home) {
    while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
    // The length test also guarantees that the index home.size() used below lies inside the path.
    if (home.empty() || home == "/" || path.size() <= home.size() + 1) return std::string(path);
    // The character after the prefix must be a slash, otherwise "/home/user2/a.txt" would pass as
    // lying in "/home/user".
    if (!path.starts_with(home) || path[home.size()] != '/') return std::string(path);
    return "~" + std::string(path.substr(home.size()));
}

// The temporary home string lives until the call has returned, and the result is a copy, so no
// view outlives it.
std::string display_path(std::string_view path) { return shorten_home_path(path, platform::home_dir().string()); }

bool path_fact_value(Ui& ui, const Theme& th, const PathFact& path) {
    toolkit::Frame frame;
    frame.inner_margin = {12.0f, 8.0f, 6.0f, 6.0f};
    return frame.show(ui, [&](Ui& inner) { return path_row_outer(inner, th, path); }).inner;
}

bool fact_list_body(Ui& ui, const Theme& th, const FactList& list) {
    const float width = std::max(ui.available_width(), 180.0f);
    ui.set_width(width);
    // With no vertical spacing the rows and their dividers touch, and the row heights alone set
    // the rhythm.
    ui.set_item_spacing({ui.item_spacing().x, 0.0f});
    for (std::size_t i = 0; i < list.facts.size(); ++i) {
        // The divider goes before each row but the first, so three facts get two lines.
        if (i > 0) fact_divider(ui, th);
        // The index keeps the hover motion of each row apart. It belongs to the position, so a
        // fact that moves up takes over the motion of the row it lands on.
        fact_row(ui, th, list.id.with("spec-fact", i), list.facts[i]);
    }
    if (!list.path) return false;
    fact_divider(ui, th);
    return path_fact_value(ui, th, *list.path);
}

bool inset_frame_show(Ui& ui, const Theme& th, const FactList& list) {
    // An empty list draws no frame and reports no click.
    if (list.facts.empty() && !list.path) return false;
    toolkit::Frame frame;
    frame.inner_margin = {0.0f, 0.0f, 4.0f, 4.0f};
    frame.corner_radius = CornerRadius::same(10);
    frame.fill = th.dark ? th.surface : th.background;
    frame.stroke = Stroke{1.0f, th.border};
    return frame.show(ui, [&](Ui& inner) {
                    return show_in_child(inner, toolkit::UiBuilder{}, [&](Ui& child) { return fact_list_body(child, th, list); }).result;
                })
        .inner;
}

// --- Message text -----------------------------------------------------------------

MessagePlan message_plan(const Ui& ui, float available_width, const Message& m) {
    // The gap isn't set here; it keeps the value that MessagePlan itself gives it.
    MessagePlan plan;
    plan.width = available_width;
    // A fixed allowance, whatever the length of the extra text. The measured width comes in later,
    // in message_body.
    plan.extra_slot = m.extra ? 30.0f : 0.0f;
    // A label 40 points wide gives 62 and is raised to 76; one of 80 gives 102.
    plan.action_width = m.action_label ? std::max(label_width(ui, *m.action_label, 12.0f) + 22.0f, 76.0f) : 0.0f;
    const float text_room = available_width - 30.0f - plan.extra_slot;
    // At 300 points with a 76 point action and no extra, 270 - 86 = 184 remain and the button
    // stays beside the text. At 280 only 164 remain and it moves below.
    plan.one_row = !m.action_label || text_room - (10.0f + plan.action_width) >= 170.0f;
    // Under 88 points an action can't pass the test for one row either, so a narrow message with
    // an action has it in the row below.
    plan.wide = text_room >= 88.0f;
    return plan;
}

void message_text(Ui& ui, const Message& m, const Theme& th, Color32 subtitle_color) {
    ui.horizontal([&](Ui& row) {
        // Zero spacing makes the add_space calls the only gaps. message_texts_width adds up the
        // same 18, 4 and 2 points and the same font sizes, so change both together.
        row.set_item_spacing({0.0f, row.item_spacing().y});
        auto [square, response] = row.allocate_exact_size({18.0f, 18.0f}, Sense::hover());
        paint_icon(m.icon, row.painter(), square, m.icon_color);
        row.add_space(4.0f);
        info_label(row, m.title, 13.0f, th.text);
        if (m.subtitle) {
            row.add_space(2.0f);
            info_label(row, *m.subtitle, 12.0f, subtitle_color);
        }
    });
}

bool message_wide_row(Ui& ui, const Message& m, const Theme& th, const MessagePlan& plan, Color32 subtitle_color) {
    bool clicked = false;
    // This button is never shown; it serves to measure the height that the row needs.
    KitButton look;
    look.label = m.action_label.value_or("");
    look.size = ControlSize::Medium;
    // The button's height counts only if it sits in this row. The floor of 18 is the icon's
    // height.
    const float height = std::max(m.action_label && plan.one_row ? kit_button_size(ui, look).y : 0.0f, 18.0f);
    const Rect room = Rect::from_min_size(ui.available_rect().min, {std::max(ui.available_width(), 1.0f), height});
    show_in_child(ui, toolkit::UiBuilder{}.with_max_rect(room).with_layout(Layout::left_to_right(Align::Center)), [&](Ui& row) {
        row.set_item_spacing({plan.gap, row.item_spacing().y});
        message_text(row, m, th, subtitle_color);
        if (m.extra) info_label(row, *m.extra, 12.0f, th.text_muted);
        if (m.action_label && plan.one_row) {
            // The rest of the row is laid out from the right, which puts the button at the far
            // edge.
            row.allocate_ui_with_layout({row.available_width(), height}, Layout::right_to_left(Align::Center), [&](Ui& right) {
                if (small_button(right, *m.action_label, Tone::Neutral, plan.action_width).clicked()) clicked = true;
            });
        }
    });
    return clicked;
}

namespace {

// The icon, title, subtitle and extra text side by side, as the wide row lays them out.
float message_texts_width(const Ui& ui, const Message& m, float gap) {
    // A title of 60 and a subtitle of 80 points give 22 + 60 + 2 + 80 = 164.
    float width = 18.0f + 4.0f + label_width(ui, m.title, 13.0f);
    if (m.subtitle) width += 2.0f + label_width(ui, *m.subtitle, 12.0f);
    if (m.extra) width += gap + label_width(ui, *m.extra, 12.0f);
    return width;
}

}  // namespace

bool message_body(Ui& ui, const Message& m, const Theme& th, Color32 subtitle_color) {
    MessagePlan plan = message_plan(ui, std::max(ui.available_width(), 1.0f), m);
    // Texts longer than the room beside the action would run under its
    // button (German, Russian, Japanese): the action takes the row below.
    if (plan.wide && plan.one_row && m.action_label &&
        message_texts_width(ui, m, plan.gap) + plan.gap + plan.action_width > plan.width) {
        // The plan stays wide, so the texts keep their row while the button is drawn by the last
        // block of this method. Texts of 250 and an action of 76 don't fit into 300, for example.
        plan.one_row = false;
    }
    bool clicked = false;
    if (plan.wide) {
        clicked = message_wide_row(ui, m, th, plan, subtitle_color);
    } else {
        // The narrow form shows icon, title and subtitle and leaves the extra text out.
        message_text(ui, m, th, subtitle_color);
    }
    // The wide row draws the action only if one_row is set and this block only if it isn't, so the
    // button appears once.
    if (!plan.one_row && m.action_label) {
        ui.add_space(8.0f);
        message_extra_row(ui, m, clicked);
    }
    return clicked;
}

}  // namespace quorv_kit
