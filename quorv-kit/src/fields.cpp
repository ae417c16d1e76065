/*
 * Draws single-line text fields, their status messages, the eye button of secret fields, keycap
 * hints and the frame of a search field. The frame works in two steps: reserve_field_frame adds
 * empty shapes before the content, and fill_frame_slot replaces them once focus and status are
 * known, so glow, body and border lie beneath the text. text_field ties the parts together: it
 * settles the width, reserves the frame, runs the editor, adds the eye button, then fills the
 * frame from the editor's response. Between calls only the reveal flag and the focus transition
 * are kept, both under ids derived from the field's id. Measuring and painting share constants, so
 * a change to a reserved width needs the matching change where that part is painted.
 */
#include "quorv_kit/fields.hpp"

#include <algorithm>
#include <cmath>

#include "numeric_core/numeric.hpp"
#include "quorv_kit/access.hpp"
#include "quorv_kit/animation.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/state.hpp"
#include "quorv_kit/widget_info.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/text_edit.hpp"
#include "toolkit/ui.hpp"
#include "toolkit/widgets.hpp"

namespace quorv_kit {
namespace {

using toolkit::CornerRadius;
using toolkit::FontFamily;
using toolkit::FontId;
using toolkit::Pos2;
using toolkit::Sense;
using toolkit::Stroke;
using toolkit::StrokeKind;
using toolkit::Vec2;

constexpr float FOCUS_SECONDS = 0.14f;

Rect field_square_at(Pos2 center, float side) { return Rect::from_center_size(center, Vec2::splat(side)); }

// The colour's red, green and blue under a new straight alpha.
Color32 with_straight_alpha(Color32 c, std::uint8_t alpha) {
    // The channels are read back unmultiplied, so the colour's old alpha does not darken the
    // result.
    const auto rgba = c.to_srgba_unmultiplied();
    return Color32::from_srgba_unmultiplied(rgba[0], rgba[1], rgba[2], alpha);
}

// A disabled field takes the plain surface in both themes, which also removes the difference
// between dark and light handling.
Color32 field_fill(const Theme& th, bool enabled) {
    if (!enabled) return th.surface;
    return th.dark ? mix_color(th.background, th.surface, 0.34f) : th.surface_raised;
}

// Glow, body, the dark theme's bottom line and the border, into the slot.
void fill_frame_slot(const Painter& painter, const FieldFrameSlot& slot, const Theme& th, Rect rect, std::uint8_t radius,
                     Color32 fill, Stroke border, std::optional<Color32> glow, bool enabled) {
    const CornerRadius r = CornerRadius::same(radius);
    if (glow) {
        // The glow's corners follow the expanded rect. The sum is an int and is capped before the
        // cast, since a radius of 254 would give 256 and wrap to a square corner.
        const std::uint8_t glow_radius = std::uint8_t(std::min(255, radius + 2));
        painter.set(slot.shapes[0], toolkit::rect_stroke(rect.expand(1.5f), CornerRadius::same(glow_radius),
                                                         Stroke{3.0f, *glow}, StrokeKind::Outside));
    }
    painter.set(slot.shapes[1], toolkit::rect_filled(rect, r, fill));
    if (th.dark && enabled) {
        // Half a point up, so the 1-point line lies wholly within the rect. Its ends are pulled in
        // by the radius to stay off the rounded corners.
        const float y = rect.bottom() - 0.5f;
        painter.set(slot.shapes[2], toolkit::shape::LineSegment{{Pos2{rect.left() + radius, y}, Pos2{rect.right() - radius, y}},
                                                                 Stroke{1.0f, Color32::from_white_alpha(12)}});
    }
    // Set in the last shape, because the body would otherwise cover a border drawn inside the
    // rect.
    painter.set(slot.shapes[3], toolkit::rect_stroke(rect, r, border, StrokeKind::Inside));
}

float centred_top(Rect rect, const Galley& g) { return rect.center().y - 0.5f * g->rect.height(); }

}  // namespace

// --- Sizes and widths -------------------------------------------------------------

FieldSizeMetrics field_size_metrics(const Theme& th, ControlSize size) {
    // Each row is height, font size and corner radius. Medium shares its row with any value the
    // switch does not name.
    switch (resolved_size(th, size)) {
        case ControlSize::Small: return {24.0f, 12.0f, 5};
        case ControlSize::Large: return {34.0f, 13.5f, 6};
        case ControlSize::Medium:
        default: return {28.0f, 13.0f, 5};
    }
}

// Resolves a width from the available (a), wanted (w) and minimum (m) widths, where a non-finite a
// or w means no limit or no wish. With a 300, w 260, m 64 the result is 260; with a 50 it is 50,
// as the available room beats the minimum. An available width below 24 counts as 24, so the field
// may then overflow its parent.
float field_width(float a, float w, float m) {
    if (std::isfinite(a)) {
        a = std::max(a, 24.0f);
        if (!std::isfinite(w)) w = a;
    } else if (std::isfinite(w)) {
        // Without a limit the wish sets its own, raised to the minimum: w 40 and m 64 make a 64,
        // and the clamp below returns 64.
        a = std::max(m, w);
    } else {
        w = a = std::max(m, 240.0f);
    }
    // The lower bound is cut to a because std::clamp needs its bounds in order; m 64 with a 50
    // would otherwise be undefined behaviour.
    return std::clamp(w, std::min(m, a), a);
}

float field_width(const Ui& ui, float wanted, float minimum) { return field_width(ui.available_width(), wanted, minimum); }

// --- Field frame ------------------------------------------------------------------

FieldFrameSlot reserve_field_frame(const Painter& painter) {
    // Call this before adding the field's content: shapes added later paint over these.
    FieldFrameSlot slot;
    for (toolkit::ShapeIdx& s : slot.shapes) s = painter.add_noop();
    return slot;
}

// Fills the slot from the field's focus and status, then paints the icon, side texts and check
// mark over it. It needs the response of an editor that has already run, which is why the slot was
// reserved earlier.
void paint_field_frame(const Ui& ui, const FieldFrame& f) {
    const Context& ctx = ui.ctx();
    const Theme& th = f.theme;
    const bool enabled = ui.is_enabled();
    // A field without a response counts as unfocused, and so does a focused one while the window
    // itself lacks focus.
    const bool focused = f.response != nullptr && f.response->has_focus() && toolkit::window_focused(ctx);
    // Runs for status fields too, although their border ignores e, so the stored transition keeps
    // following the focus.
    const float e = transition_value(FOCUS_SECONDS, Easing::EaseOutCubic, ctx, f.id.with("focus"), focused ? 1.0f : 0.0f,
                                     th.reduced_motion, true);
    Color32 u = th.border;
    switch (f.variant) {
        // This tint is only the starting colour of the focus transition; at rest a successful
        // field gets the same neutral border as a plain one.
        case FieldVariant::Success: u = mix_color(th.border, th.success, 0.55f); break;
        case FieldVariant::Warning: u = th.warning; break;
        case FieldVariant::Error: u = th.danger; break;
        default: break;
    }
    const Color32 fill = field_fill(th, enabled);
    const bool status = f.variant == FieldVariant::Warning || f.variant == FieldVariant::Error;
    // The floor of 0.85 makes the glow start at about 32 of 38 instead of fading in from nothing.
    const auto focused_alpha = numeric_core::saturating_byte(std::max(e, 0.85f) * 38.0f);
    Stroke border{1.5f, u};
    std::optional<std::uint8_t> glow_alpha;
    // The branch tests focused and not e, so on losing focus the border returns to its resting
    // look at once, without a fade out.
    if (!status && !focused) {
        border = Stroke{1.0f, mix_color(fill, th.border, th.dark ? 0.45f : 0.55f)};
    } else if (!status) {
        border.color = mix_color(u, th.accent, e);
        glow_alpha = focused_alpha;
    } else {
        // A warning or error glows faintly even at rest, and focus only strengthens it.
        glow_alpha = focused ? focused_alpha : std::uint8_t(17);
    }
    std::optional<Color32> glow;
    if (glow_alpha && enabled) glow = with_straight_alpha(border.color, *glow_alpha);
    fill_frame_slot(ui.painter(), f.slot, th, f.rect, f.corner_radius, fill, border, glow, enabled);

    // Clipping to the field keeps long side texts and icons from spilling over its edge.
    const Painter inside = ui.painter().with_clip_rect(f.rect);
    const float cy = f.rect.center().y;
    if (f.icon != NO_ICON) paint_icon(f.icon, inside, field_square_at({f.rect.left() + 14.0f, cy}, 14.5f), th.text_muted);
    if (f.text && !f.text->text.empty()) {
        paint_text_layout(inside, f.rect.left() + f.metrics.text_inset, centred_top(f.rect, f.text), f.text, th.text_muted);
    }
    if (f.trailing_text && !f.trailing_text->text.empty()) {
        // Right-aligned before the eye or check column, with 8 points to spare, but never left of
        // the editor's end. In a 260-point field without a mark, a 20-point suffix starts at 232,
        // which is also where text_field ends the editor.
        const float x = std::max(f.metrics.trailing_min_x, f.rect.right() - f.metrics.right_inset -
                                                                f.metrics.trailing_icon_width -
                                                                f.trailing_text->rect.width() - 8.0f);
        paint_text_layout(inside, x, centred_top(f.rect, f.trailing_text), f.trailing_text, th.text_muted);
    }
    // The reserved width doubles as the switch for the check mark. The mark spans 5.25 to 18.75
    // points from the right edge, inside the 20 that text_field reserves.
    if (f.metrics.trailing_icon_width > 0.0f) {
        paint_icon(icons::Check, inside, field_square_at({f.rect.right() - 12.0f, cy}, 13.5f), th.success);
    }
}

// --- Secret fields ----------------------------------------------------------------

bool read_revealed(const Context& ctx, Id field_id) {
    // Nothing stored means hidden, so a secret starts out masked.
    return read_flag(ctx, field_id.with("reveal-secret")).value_or(false);
}

// Flips both the caller's variable and the stored flag. text_field calls this after its editor, so
// the icon and tip change at once while the text is masked or unmasked on the next call. The key
// must stay the one read_revealed uses.
Response secret_reveal_toggle(Ui& ui, Rect field, const Theme& th, Id field_id, std::string_view show_text,
                              std::string_view hide_text, bool& revealed) {
    const Context& ctx = ui.ctx();
    // The square covers 3 to 25 points from the field's right edge, within the 26 that text_field
    // keeps free for secrets.
    const Rect rect = field_square_at({field.right() - 14.0f, field.center().y}, 22.0f);
    Response r = ui.interact(rect, field_id.with("eye"), Sense::click_only());
    if (r.clicked() && ui.is_enabled()) {
        revealed = !revealed;
        store_flag(ctx, field_id.with("reveal-secret"), revealed);
    }
    // Chosen after the flip, so the tip names what the next click will do.
    const std::string_view tip = revealed ? hide_text : show_text;
    // Set before the visibility test, so the button is described even when it is not painted.
    icon_button_widget_info(r, ui, tip);
    if (ui.is_rect_visible(rect)) {
        const bool focus_shown = r.has_focus() && toolkit::focus_visible(ctx);
        if (r.hovered || focus_shown) ui.painter().rect_filled(rect, CornerRadius::same(4), th.fill_subtle);
        paint_icon(revealed ? icons::EyeOff : icons::Eye, ui.painter(), field_square_at(rect.center(), 14.5f),
                   r.hovered ? th.text : th.text_muted);
    }
    if (!tip.empty()) r = toolkit::on_hover_text(ui, std::move(r), tip);
    return r;
}

void field_message_line(Ui& ui, float font_size, const Theme& th, FieldVariant variant, std::string_view message,
                        float max_width) {
    // Other variants, or an empty message, return before the row is made and so take no space.
    if (message.empty() || (variant != FieldVariant::Warning && variant != FieldVariant::Error)) return;
    const bool error = variant == FieldVariant::Error;
    const Icon icon = error ? icons::AlertCircle : icons::Warning;
    const Color32 color = error ? th.danger : th.warning;
    ui.horizontal([&](Ui& row) {
        // A non-finite limit leaves the row's own maximum in place.
        if (std::isfinite(max_width)) row.set_max_width(max_width);
        row.set_item_spacing({5.0f, row.item_spacing().y});
        auto [square, response] = row.allocate_exact_size({14.0f, 14.0f}, Sense::hover());
        paint_icon(icon, row.painter(), square.shrink(0.5f), color);
        toolkit::label(row, toolkit::RichText(std::string(message)).with_size(font_size).with_color(color).with_wrap(true));
    });
}

// --- Shortcuts ----------------------------------------------------------------------

namespace {
// Shared by the measuring and the painting function, so that both work with the same glyph widths.
const FontId KEYCAP_FONT{10.5f, FontFamily::monospace()};
}

// Must keep the padding and minimum of paint_shortcut_keycap, so that callers can reserve room
// before painting: a 30-point label gives 42, a 6-point one the minimum of 22.
float shortcut_keycap_width(const Context& ctx, std::string_view label) {
    return std::max(text_width(ctx, label, KEYCAP_FONT) + 12.0f, 22.0f);
}

// Grows leftwards from right_x, so a longer label never moves the right edge. Returns the width it
// used.
float paint_shortcut_keycap(const Painter& painter, const Theme& th, float right_x, float center_y, std::string_view label) {
    const Galley text = layout_single_line(painter.ctx(), label, KEYCAP_FONT);
    const float w = std::max(text->rect.width() + 12.0f, 22.0f);
    const Rect cap = Rect::from_min_max({right_x - w, center_y - 9.5f}, {right_x, center_y + 9.5f});
    Color32 edge, face, outline, highlight;
    if (th.dark) {
        edge = Color32::from_black_alpha(125);
        face = mix_color(th.surface_raised, th.fill_subtle, 0.42f);
        outline = mix_color(th.border, Color32::WHITE, 0.14f);
        highlight = Color32::from_white_alpha(26);
    } else {
        edge = mix_color(th.border, th.text_muted, 0.32f);
        face = th.surface_raised;
        outline = mix_color(th.border, th.text_muted, 0.28f);
        highlight = Color32::from_white_alpha(200);
    }
    const CornerRadius r5 = CornerRadius::same(5);
    Rect face_box = cap;
    // The face ends 1.5 points above the cap, leaving a strip of the edge colour below it as the
    // key's side. The label is centred on the face and not on the cap.
    face_box.max.y -= 1.5f;
    painter.rect_filled(cap, r5, edge);
    painter.rect_filled(face_box, r5, face);
    painter.rect_stroke(face_box, r5, Stroke{1.0f, outline}, StrokeKind::Inside);
    painter.line_segment({cap.left() + 4.0f, cap.top() + 1.0f}, {cap.right() - 4.0f, cap.top() + 1.0f}, Stroke{1.0f, highlight});
    const Pos2 c = face_box.center();
    paint_text_layout(painter, c.x - 0.5f * text->rect.width(), c.y - 0.5f * text->rect.height(), text,
                      mix_color(th.text, th.text_muted, 0.28f));
    return w;
}

// Formats the shortcut, then swaps the key at its end for an arrow or the toolkit's symbol. If the
// key's name were Down, Ctrl+Down would become Ctrl+↓.
std::string shortcut_text(const Context&, const toolkit::KeyboardShortcut& shortcut) {
    const toolkit::Key key = shortcut.logical_key;
    std::string text = toolkit::format_shortcut(shortcut);
    std::string_view wanted;
    switch (key) {
        case toolkit::Key::ArrowDown: wanted = "↓"; break;
        case toolkit::Key::ArrowLeft: wanted = "←"; break;
        case toolkit::Key::ArrowRight: wanted = "→"; break;
        case toolkit::Key::ArrowUp: wanted = "↑"; break;
        default: wanted = toolkit::key_symbol_or_name(key); break;
    }
    const std::string_view name = toolkit::key_name(key);
    if (wanted == name) return text;
    // Only the ending is replaced, so modifiers before the key stay as they are even if they
    // contain the same letters.
    const auto replace_ending = [&](std::string_view ending) {
        if (!std::string_view(text).ends_with(ending)) return false;
        text.replace(text.size() - ending.size(), ending.size(), wanted);
        return true;
    };
    // The formatted text may end in the key's name or already in its symbol, so both are tried.
    // When neither matches, the text is returned unchanged.
    if (!replace_ending(name)) {
        if (const auto symbol = toolkit::key_symbol(key)) replace_ending(*symbol);
    }
    return text;
}

// --- Text field -------------------------------------------------------------------------

Id text_field_id(const Ui& ui, std::uint64_t id_salt) { return ui.id().with_index(id_salt); }

// Splits the height left over by one text row evenly above and below. A height of 28 with a
// 16-point row gives 6; with a 26-point row the half is 1 and the minimum wins, making the editor
// taller than the field.
float centred_editor_margin(const Context& ctx, const FontId& font, float height, float minimum) {
    const float row = ctx.fonts([&](toolkit::Fonts& f) { return f.metrics(font).row_height; });
    return std::max(minimum, 0.5f * (height - row));
}

// Keeps at least 24 points for typing, at the cost of the side parts. In a field from 0 to 64 with
// inset 26, prefix 20 and reserve 28, the start is pulled back from 46 to 40 and the end pushed to
// 64, ignoring the reserve. On the right the larger of reserve and padding counts, not their sum.
Rect field_text_rect(Rect field, float left_inset, float prefix_width, float right_reserve, float padding) {
    const float x0 = std::min(field.left() + left_inset + prefix_width, field.right() - 24.0f);
    const float x1 = std::min(field.right(), std::max(x0 + 24.0f, field.right() - std::max(right_reserve, padding)));
    return Rect::from_min_max({x0, field.top()}, {x1, field.bottom()});
}

// Runs the field in a fixed order: space, frame slot, editor, eye button, frame, message. The
// editor has to come after the slot to paint above it and before the frame is filled, because its
// response decides the focus look.
TextFieldOutput text_field(Ui& ui, const TextField& field) {
    const Theme th = scoped_theme(ui);
    const Context& ctx = ui.ctx();
    // Root of the ids for the text, the reveal flag and the focus transition; a changed salt loses
    // all three.
    const Id id = text_field_id(ui, field.id_salt);
    const FieldSizeMetrics size = field_size_metrics(th, field.size);
    const float height = field.height.value_or(size.height);
    const float font_size = field.font_size.value_or(size.font_size);
    const float padding = field.padding.value_or(10.0f);
    // The minimum of 64 and the floor of 24 in field_width ensure the 24 points that
    // field_text_rect counts on.
    const float width = field_width(ui, field.width.value_or(260.0f), 64.0f);
    const FieldVariant kind = field.status.kind;

    TextFieldOutput out;
    ui.vertical([&](Ui& body) {
        body.set_width(width);
        body.set_item_spacing({4.0f, body.item_spacing().y});
        auto [rect, unused] = body.allocate_exact_size({width, height}, Sense::hover());
        const FieldFrameSlot slot = reserve_field_frame(body.painter());
        bool revealed = field.secret && read_revealed(ctx, id);

        const FontId side_font{12.0f, FontFamily::proportional()};
        const Galley prefix = field.prefix ? layout_single_line(ctx, *field.prefix, side_font) : nullptr;
        const Galley suffix = field.suffix ? layout_single_line(ctx, *field.suffix, side_font) : nullptr;
        const float left_inset = field.leading_icon != NO_ICON ? 26.0f : padding;
        // The mark column of a valid field is kept for an error too, so the text
        // does not jump when a check turns the status over.
        const bool marked = kind == FieldVariant::Success || kind == FieldVariant::Error;
        // The eye takes precedence over the status mark, so they never add up. A secret with a
        // 30-point suffix reserves 26 + 38 = 64; a warning reserves nothing for itself.
        float reserve = field.secret ? 26.0f : marked ? 20.0f : 0.0f;
        if (suffix) reserve += suffix->rect.width() + 8.0f;
        const Rect text_rect = field_text_rect(rect, left_inset, prefix ? prefix->rect.width() + 3.0f : 0.0f, reserve, padding);

        const FontId font = field.monospace ? FontId{font_size - 0.5f, FontFamily::monospace()}
                                            : FontId{font_size, FontFamily::proportional()};
        // Vertical margins centre the text row, so the editor fills the field's height when the
        // row leaves enough room.
        const float margin_y = centred_editor_margin(ctx, font, height, th.comfortable ? 4.0f : 2.0f);
        Ui inner = body.new_child(toolkit::UiBuilder{}
                                      .id_salt("field")
                                      .with_max_rect(text_rect)
                                      .with_layout(toolkit::Layout::left_to_right(toolkit::Align::Center)));
        const Id text_id = id.with("text");
        toolkit::TextEditOutput edit = toolkit::TextEdit::singleline(field.text)
                                           .id(text_id)
                                           .font(font)
                                           .desired_width(text_rect.width())
                                           .margin({0.0f, 0.0f, margin_y, margin_y})
                                           .hint_text(std::string(field.placeholder))
                                           .hint_color(th.text_muted)
                                           .text_color(th.text)
                                           .password(field.secret && !revealed)
                                           .frame(false)
                                           .interactive(body.is_enabled())
                                           .show(inner);

        std::optional<TextInputNote> note;
        // A warning is announced as an error note as well; a status without a message adds no
        // note.
        if ((kind == FieldVariant::Warning || kind == FieldVariant::Error) && !field.status.message.empty()) {
            note = TextInputNote{TextInputNote::Kind::Error, std::string(field.status.message)};
        }
        // Uses the editor's own id, so the description attaches to the widget that takes the
        // focus. The placeholder stands in when there is no label.
        describe_text_input(ctx, text_id, field.label.value_or(field.placeholder), note);

        if (field.secret) secret_reveal_toggle(body, rect, th, id, field.reveal_label, field.hide_label, revealed);

        // When the field is out of view the slot keeps its empty shapes and the focus transition
        // is not advanced.
        if (body.is_rect_visible(rect)) {
            FieldFrame frame;
            frame.variant = kind;
            // These insets mirror the reserve above, so the suffix lands where the editor ends. A
            // successful secret shows no check mark, since the eye occupies that spot.
            frame.metrics = FieldMetrics{
                .text_inset = left_inset,
                .right_inset = field.secret ? 26.0f : 0.0f,
                .trailing_icon_width = kind == FieldVariant::Success && !field.secret ? 20.0f : 0.0f,
                .trailing_min_x = text_rect.right(),
            };
            // Points at the local editor output, so the frame must be painted before this callback
            // returns.
            frame.response = &edit.response;
            frame.id = id;
            frame.rect = rect;
            frame.slot = slot;
            frame.text = prefix;
            frame.trailing_text = suffix;
            frame.theme = th;
            frame.icon = field.leading_icon;
            frame.corner_radius = size.radius;
            paint_field_frame(body, frame);
        }
        field_message_line(body, 11.0f, th, kind, field.status.message, width);
        out = TextFieldOutput{edit.response, edit.submitted, text_rect};
    });
    return out;
}

// --- Search field frame -------------------------------------------------------------------

void paint_search_frame(const Ui& ui, const SearchFrame& s) {
    // Keeps no transition of its own: the caller passes the focus progress, and a non-finite value
    // counts as unfocused.
    const Theme& th = s.theme;
    const bool enabled = ui.is_enabled();
    const float f = std::isfinite(s.focus) ? std::clamp(s.focus, 0.0f, 1.0f) : 0.0f;
    const Color32 fill = field_fill(th, enabled);
    // At zero focus this equals the resting border of paint_field_frame, so both kinds of field
    // look alike when idle.
    const Color32 border = mix_color(mix_color(fill, th.border, th.dark ? 0.45f : 0.55f), th.accent, f);
    std::optional<Color32> halo;
    // Unlike the text field's glow, this one fades in with the focus: 0.5 gives alpha 19. Up to
    // 0.02 it is left out.
    if (f > 0.02f && enabled) halo = with_straight_alpha(border, numeric_core::saturating_byte(38.0f * f));
    fill_frame_slot(ui.painter(), s.slot, th, s.rect, s.corner_radius, fill, Stroke{1.0f + 0.5f * f, border}, halo, enabled);

    const float cy = s.rect.center().y;
    // A disabled ui already fades everything it paints by the theme's one factor.
    if (s.show_icon) {
        paint_icon(icons::Search, ui.painter(), field_square_at({s.rect.left() + 15.0f, cy}, 14.5f),
                   mix_color(th.text_muted, th.accent_strong, f));
    }
    // The keycap sits where typed text would run, so it gives way to text, focus and an input
    // method's composition, and to fields under 96 points wide.
    if (s.hint && !s.hint->empty() && !s.has_text && !s.focused && !s.composing && s.rect.width() >= 96.0f) {
        paint_shortcut_keycap(ui.painter().with_clip_rect(s.rect), th, s.rect.right() - 6.0f, cy, *s.hint);
    }
}

}  // namespace quorv_kit
