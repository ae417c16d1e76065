/*
 * Runs a single-line search field with a leading icon, a clear button or shortcut hint, and Escape
 * handling that respects input method composition. Escape is settled first, before the editor sees
 * the text; then space is reserved, the editor and clear button run, and the frame is painted last
 * from the resulting focus and text. Composition state and the focus animation live in the context
 * under ids derived from the field's id. Clearing by key and by button both end in the same change
 * report.
 */
#include "quorv_kit/search_field.hpp"

#include <algorithm>
#include <cmath>

#include "quorv_kit/access.hpp"
#include "quorv_kit/animation.hpp"
#include "quorv_kit/fields.hpp"
#include "quorv_kit/icons.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/state.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/widget_info.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/ui.hpp"
#include "toolkit/widgets.hpp"

namespace quorv_kit {
namespace {

using toolkit::FontFamily;
using toolkit::FontId;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::Sense;
using toolkit::Stroke;
using toolkit::Vec2;

constexpr float SEARCH_FOCUS_SECONDS = 0.14f;

}  // namespace

// Two fields in the same ui need different salts, or they would share focus, cursor and undo
// state.
Id search_field_id(const Ui& ui, std::uint64_t id_salt) { return ui.id().with_index(id_salt); }

void clear_search_text(const Context& ctx, Id input_id, std::string& query) {
    toolkit::TextEditState state = toolkit::TextEditState::load(ctx, input_id).value_or(toolkit::TextEditState{});
    // Without a saved cursor, the undo entry gets a caret at the end of the text.
    const toolkit::CCursorRange range = state.cursor.value_or(toolkit::CCursorRange::one(toolkit::char_count(query)));
    // The old text must be recorded before the clear, so that undo can bring it back.
    state.undoer.push(range, query);
    query.clear();
    // A caret kept from the old text would point past the end of the empty one.
    state.cursor = toolkit::CCursorRange::one(0);
    state.store(ctx, input_id);
}

toolkit::TextEditOutput search_field_editor(Ui& ui, std::string& query, Id editor_id, float font_size, Rect inner,
                                            std::string_view placeholder, Color32 placeholder_color) {
    const FontId font{font_size, FontFamily::proportional()};
    return toolkit::TextEdit::singleline(query)
        .id(editor_id)
        .font(font)
        .desired_width(inner.width())
        .margin(toolkit::Margin::symmetric(4.0f, centred_editor_margin(ui.ctx(), font, inner.height(), 2.0f)))
        .hint_text(std::string(placeholder))
        .hint_color(placeholder_color)
        .frame(false)
        .interactive(ui.is_enabled())
        .show(ui);
}

SearchFieldResponse search_field(Ui& ui, const SearchField& field) {
    const Theme th = scoped_theme(ui);
    const Context& ctx = ui.ctx();
    const bool enabled = ui.is_enabled();
    const Id fid = search_field_id(ui, field.id_salt);
    const Id input_id = search_input_id(fid);
    const Id composition_id = input_id.with("ime-composition");
    const FieldSizeMetrics size = field_size_metrics(th, field.size);
    const float width = field_width(ui, field.width.value_or(280.0f), 72.0f);
    std::string& query = field.query;
    // Copied before Escape or the editor can change the query, because the report at the end needs
    // both the old and the new text.
    const std::string previous = query;
    bool cleared = false;

    // Escape belongs to an open composition; otherwise it clears, then lets go.
    bool composing = false;
    bool escape_for_ime = false;
    if (focus_may_move(ctx) || !input_has_focus(ctx, input_id)) {
        // Drops a composition left over from earlier focus, so it can't claim Escape the next time
        // the field is focused.
        store_flag(ctx, composition_id, false);
    } else {
        composing = read_flag(ctx, composition_id).value_or(false);
        bool ime_active = composing;
        ime_composition_update(ctx, composing, ime_active);
        store_flag(ctx, composition_id, composing);
        // `composing` is carried over to the next call, while `ime_active` only decides who gets
        // Escape in this one.
        if (enabled && ime_active) {
            escape_for_ime = escape_pressed(ctx);
            if (escape_for_ime) set_focus_id(ctx, input_id);
        } else if (enabled && take_escape_press(ctx)) {
            // The first Escape empties the field and keeps focus; the next one finds it empty and
            // releases focus. This runs before the editor, which then already shows the cleared
            // text.
            if (!query.empty()) {
                clear_search_text(ctx, input_id, query);
                cleared = true;
                set_focus_id(ctx, input_id);
            } else {
                release_focus_of(ctx, input_id);
            }
        }
    }

    auto [rect, unused] = ui.allocate_exact_size({width, size.height}, Sense::hover());
    // Decided from the text before the editor runs, so a first typed letter brings up the button
    // on the next call. Fields under 52 points have no room for it.
    const bool show_clear = !query.empty() && width >= 52.0f;
    const bool has_hint = field.trailing_hint && !field.trailing_hint->empty();
    float reserve = 8.0f;
    if (show_clear) reserve = 28.0f;
    // max(label width + 10, 20) + 12, the label measured in the key cap's face.
    else if (has_hint) reserve = std::max(shortcut_keycap_width(ctx, *field.trailing_hint) - 2.0f, 20.0f) + 12.0f;
    const float lead = width >= 64.0f ? 28.0f : 4.0f;
    const float left = std::min(rect.left() + lead, rect.right() - 24.0f);
    // The text keeps at least 24 points, even at the cost of the reserve. A 280-point field with a
    // clear button has text from 28 to 252; an 80-point one with a reserve of 60 has it from 28 to
    // 52, not to 20.
    const Rect text_rect = Rect::from_min_max({left, rect.top()},
                                              {std::min(rect.right(), std::max(rect.right() - reserve, left + 24.0f)), rect.bottom()});
    // Taken before the editor paints, so that the frame drawn at the end, once focus is known,
    // still lies beneath the text.
    const FieldFrameSlot slot = reserve_field_frame(ui.painter());

    Ui inner = ui.new_child(toolkit::UiBuilder{}
                                .id_salt("edit")
                                .with_max_rect(text_rect)
                                .with_layout(toolkit::Layout::left_to_right(toolkit::Align::Center)));
    toolkit::TextEditOutput edit = search_field_editor(inner, query, input_id, size.font_size, text_rect, field.placeholder,
                                                       th.text_muted);
    Response response = edit.response;
    if (escape_for_ime) {
        // The editor lets go on Escape; the composition keeps it.
        set_focus_id(ctx, input_id);
        // The editor's response was made before focus was restored, so its flags are set to match;
        // otherwise the caller would see a loss of focus that didn't last.
        response.has_focus_flag = true;
        response.lost_focus_flag = false;
    }

    if (show_clear) {
        // The centre, 14 points from the edge, is the middle of the 28 points reserved for the
        // button.
        const Rect button = Rect::from_center_size({rect.right() - 14.0f, rect.center().y}, Vec2::splat(20.0f));
        Response clear = ui.interact(button, fid.with("clear"), Sense::click_only());
        icon_button_widget_info(clear, ui, field.clear_label);
        if (clear.clicked() && enabled) {
            clear_search_text(ctx, input_id, query);
            response.mark_changed();
            set_focus_id(ctx, input_id);
            cleared = true;
            // The editor has already drawn the old text in this call, so another pass is needed to
            // show it gone.
            ctx.request_repaint();
        }
        if (ui.is_rect_visible(button)) {
            const Pos2 c = button.center();
            if (clear.hovered || clear.has_focus()) ui.painter().circle_filled(c, 8.5f, th.fill_subtle);
            if (clear.has_focus()) ui.painter().circle_stroke(c, 8.5f, Stroke{1.25f, th.accent});
            paint_icon(icons::Close, ui.painter(), Rect::from_center_size(c, Vec2::splat(12.0f)),
                       clear.hovered ? th.text : th.text_muted);
        }
        if (!field.clear_label.empty()) toolkit::on_hover_text(ui, std::move(clear), field.clear_label);
    }

    // Covers the icon area left of the text, so that a click there focuses the field too.
    const Rect lead_rect = Rect::from_min_max(rect.min, {text_rect.left(), rect.bottom()});
    const Response lead_area = ui.interact(lead_rect, fid.with("lead"), Sense{true, false, false});
    if (lead_area.clicked() && enabled) set_focus_id(ctx, input_id);

    // The animated highlight fades when the window loses focus, while the frame's `focused` below
    // follows the field's focus alone.
    const bool focused = toolkit::has_focus(ctx, input_id) && toolkit::window_focused(ctx);
    const float f = transition_value(SEARCH_FOCUS_SECONDS, Easing::EaseOutCubic, ctx, fid.with("focus"), focused ? 1.0f : 0.0f,
                                     th.reduced_motion, true);
    if (ui.is_rect_visible(rect)) {
        SearchFrame frame;
        frame.rect = rect;
        frame.corner_radius = size.radius;
        frame.theme = th;
        frame.has_text = !query.empty();
        frame.focused = toolkit::has_focus(ctx, input_id);
        frame.focus = f;
        frame.slot = slot;
        frame.show_icon = width >= 64.0f;
        frame.composing = composing;
        frame.hint = field.trailing_hint;
        paint_search_frame(ui, frame);
    }

    const std::string_view name = field.label.value_or(field.placeholder);
    // Needed for Escape above all: that clear came before the editor ran, so the editor had no
    // change to report.
    if (cleared) {
        response.mark_changed();
        search_field_widget_info(response, ui, enabled, name, previous, query, field.placeholder);
    }
    if (enabled) lock_search_focus(ctx, input_id);
    describe_text_input(ctx, input_id, name, std::nullopt);
    return {response, cleared};
}

}  // namespace quorv_kit
