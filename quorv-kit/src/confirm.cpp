/*
 * Shows the sheets that ask for a decision, ask for a phrase to be typed, or present about
 * information, and reports what the user chose. The three live entry points build sheet options
 * from the request, pass show_sheet a body and a footer callback, then reduce clicks and closing
 * to one result, with Enter also counted in the two confirmations. That result goes through a
 * state helper keyed by the request's id, and the helper's return value is what the caller gets.
 * Typed text and the focus flag live in the context between passes, so begin_showing has to run
 * before they are read. The previews draw the same bodies and footers through sheet_surface and
 * drop the clicks.
 */
#include "quorv_kit/confirm.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "quorv_kit/about.hpp"
#include "quorv_kit/animation.hpp"
#include "quorv_kit/cards.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/dialog_motion.hpp"
#include "quorv_kit/fields.hpp"
#include "quorv_kit/access.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/state.hpp"
#include "quorv_kit/text_fit.hpp"
#include "toolkit/popup.hpp"
#include "toolkit/widgets.hpp"

namespace quorv_kit {
namespace {

using toolkit::Align;
using toolkit::CornerRadius;
using toolkit::FontFamily;
using toolkit::FontId;
using toolkit::Layout;
using toolkit::Rect;
using toolkit::RichText;
using toolkit::Sense;

// Copies the text into the RichText, so the view has to stay valid only for the call.
void wrapped(Ui& ui, std::string_view text, float size, Color32 color, bool strong = false) {
    RichText t = RichText(std::string(text)).with_size(size).with_family(FontFamily::proportional()).with_color(color).with_wrap(true);
    t.strong = strong;
    toolkit::label(ui, std::move(t));
}

// The spacing the sheet's body starts with is the style's.
void restore_body(Ui& ui) {
    ui.set_item_spacing(ui.spacing().item_spacing);
    ui.set_width(ui.available_width());
}

// --- Decision dialog --------------------------------------------------------------

void decision_body(Ui& ui, const Theme& th, const DialogTexts& texts, const DecisionTexts& dt,
                   const DecisionRequest& request) {
    restore_body(ui);
    InfoSheet sheet;
    sheet.header = {icons::Warning, Tone::Warning, dt.title, dt.message};
    // One detail is enough to bring up the file block, and the other is handed on even when it is
    // absent. With neither, the sheet has just its header and, while busy, the note.
    if (request.detail_a || request.detail_b) {
        sheet.file = InfoFile{request.detail_a, texts[DialogText::Unsaved], request.detail_b};
    }
    if (request.busy) sheet.note = InfoNote{texts[DialogText::SavingChanges], true};
    info_sheet_body(ui, th, sheet);
}

// While the request is busy, the close button, an outside click and Escape are switched off
// together, just as decision_footer_row disables its buttons and confirm_dialog skips the keys. A
// new way to close the dialog needs the same condition, or it could be dismissed in the middle of
// a save.
SheetOptions decision_options(const DecisionRequest& request, const DecisionTexts& dt) {
    SheetOptions options;
    options.tone = Tone::Warning;
    options.show_close = !request.busy;
    options.id = request.id;
    options.close_label = dt.cancel;
    options.width = 496.0f;
    options.close_on_outside_click = !request.busy;
    options.close_on_escape = !request.busy;
    return options;
}

// --- Typed confirmation -----------------------------------------------------------

// When the dialog was last shown (its pass); a showing after a pass without
// it is a new one. Kept whatever the motion setting.
struct TypedConfirmShown {
    std::uint64_t pass = 0;
};

// Keys derived from the request's id, so confirmations with different ids keep their text, focus
// flag and last pass apart. The salts have to differ from each other as well, since they all start
// from the same id.
struct TypedIds {
    Id typed, focused, field, match, shown;
    explicit TypedIds(Id id)
        : typed(id.with("dk-confirm-typed")),
          focused(id.with("dk-confirm-focused")),
          field(id.with("confirm-typed")),
          match(id.with("dk-confirm-match")),
          shown(id.with("dk-confirm-shown")) {}
};

// A new showing starts with an empty field that takes focus again.
void begin_showing(const Context& ctx, const TypedIds& ids) {
    const std::uint64_t pass = current_pass_number(ctx);
    // The slot is rewritten on each call, so it holds the latest pass in which the dialog was
    // shown. If that was pass 10, a call in pass 11 gives 11 < 11 and continues the showing, while
    // a call in pass 12 gives 11 < 12 and starts a new one. A second call within pass 10 also
    // continues.
    const bool fresh = update_record<TypedConfirmShown>(ctx, ids.shown, [&](std::optional<TypedConfirmShown>& slot) {
        const bool again = !slot || slot->pass + 1 < pass;
        slot = TypedConfirmShown{pass};
        return again;
    });
    // The focus flag has to go along with the text, because typed_phrase_field focuses its field
    // only while that flag is unset.
    if (fresh) clear_decision_state(ctx, ids.typed, ids.focused);
}

// The tone's colour as the dialog's counters and bar use it.
Color32 dialog_tone_color(const Theme& th, Tone tone) { return tone == Tone::Neutral ? th.accent_strong : tone_color(th, tone); }

// The order matters: an exact match is tested before a mismatch, and the tone's colour appears
// only once some leading part of the phrase is right. match_bar picks its fill in the same order,
// so a change here belongs there too.
Color32 match_color(const Theme& th, Tone tone, const TypedMatch& m) {
    if (m.exact) return th.success;
    if (m.mismatch) return th.danger;
    return m.prefix > 0 ? dialog_tone_color(th, tone) : th.text_muted;
}

// typed_phrase_row measures this same string in the same 11 point monospace font to reserve its
// width. Changing the format or the font in one place only would let the prompt and the count
// overlap or drift apart.
void typed_count_text(Ui& ui, std::size_t typed, std::size_t required, Color32 color) {
    const std::string text = std::to_string(typed) + " / " + std::to_string(required);
    toolkit::label(ui, RichText(text).with_size(11.0f).with_family(FontFamily::monospace()).with_color(color).with_wrap(false));
}

// The count keeps its place at the right; the prompt takes the room left of
// it, wrapping onto more lines rather than losing its phrase to an ellipsis.
void typed_phrase_row(Ui& ui, std::string_view prompt, const Theme& th, Tone tone, const TypedMatch& m) {
    const float width = std::max(ui.available_width(), 60.0f);
    const FontId font{12.0f, FontFamily::proportional()};
    const std::string count = std::to_string(m.typed) + " / " + std::to_string(m.phrase);
    const float count_width = text_width(ui.ctx(), count, FontId{11.0f, FontFamily::monospace()});
    // With a width of 300, a count 40 wide and a spacing of 8, the prompt gets 252. In a very
    // narrow sheet the floor of 16 keeps the wrap width positive, even though the two may then no
    // longer fit side by side.
    const float room = std::max(width - count_width - ui.item_spacing().x, 16.0f);
    // The prompt is laid out before the row is allocated, because its wrapped height decides how
    // tall the row must be.
    const Galley text = ui.ctx().layout_text(mark_word_breaks(prompt), font, Color32::WHITE, room);
    const float height = std::max(18.0f, text->rect.height());
    ui.allocate_ui_with_layout({width, height}, Layout::right_to_left(Align::Min), [&](Ui& row) {
        row.set_width(width);
        row.set_min_height(height);
        // The count is added first because the layout runs from right to left, which puts it at
        // the right edge. The prompt is then placed by hand from the row's left edge.
        typed_count_text(row, m.typed, m.phrase, match_color(th, tone, m));
        const Rect rect = Rect::from_min_size({row.max_rect().left(), row.max_rect().top()}, {text->rect.width(), height});
        row.allocate_rect(rect, Sense::hover());
        // A single line is centred in the row, so text 15 high in a row of 18 starts 1.5 below the
        // top. Several lines start at the top.
        const float top = text->rows.size() > 1 ? rect.top() : rect.center().y - text->rect.height() * 0.5f;
        paint_text_layout(row.painter(), rect.left(), top, text, mix_color(th.text, th.text_muted, 0.14f));
    });
}

void match_bar(Ui& ui, const Theme& th, Tone tone, const TypedMatch& m, Id smooth_id) {
    const Rect row = ui.allocate_space({std::max(ui.available_width(), 60.0f), 4.0f});
    // The smoothed value is advanced before the visibility check, so the bar keeps up with the
    // typing even while it is scrolled out of view. The clamp keeps the fill within the track.
    const float fraction = std::clamp(smooth_motion(ui.ctx(), smooth_id, typed_match_fraction(m), 20.0f), 0.0f, 1.0f);
    // The space is already allocated here, so leaving early does not change the layout of what
    // follows.
    if (!ui.is_rect_visible(row)) return;
    const Rect track = Rect::from_center_size(row.center(), {row.width(), 3.0f});
    ui.painter().rect_filled(track, CornerRadius::same(1), mix_color(th.surface, th.border, th.dark ? 0.42f : 0.54f));
    const float fill = fraction * track.width();
    // A fill of half a point or less is not drawn: on a track 200 wide, a fraction of 0.002 gives
    // 0.4 and leaves the track bare.
    if (fill > 0.5f) {
        const Color32 c = m.exact ? th.success : m.mismatch ? th.danger : dialog_tone_color(th, tone);
        ui.painter().rect_filled(Rect::from_min_size(track.min, {fill, track.height()}), CornerRadius::same(1), c);
    }
}

// The result of drawing the field once. lost_focus travels up through the body callback and the
// sheet's value to confirm_dialog_typed, which pairs it with Enter.
struct PhraseOutcome {
    bool exact = false;
    bool lost_focus = false;
};

PhraseOutcome typed_phrase_field(Ui& ui, const Theme& th, const DialogTexts& texts, Tone tone, std::string_view phrase,
                                 const TypedIds& ids, std::string& typed) {
    const std::string prompt = replace_placeholder(texts[DialogText::TypeToConfirm], "token", phrase);
    // This match is taken before the field handles input, so the count and the field's status show
    // the text as it stood at the start of the pass.
    TypedMatch m = match_typed_phrase(phrase, typed);
    typed_phrase_row(ui, prompt, th, tone, m);
    ui.add_space(5.0f);
    TextField field{.text = typed};
    field.status.kind = m.exact ? FieldVariant::Success : m.mismatch ? FieldVariant::Error : FieldVariant::Normal;
    field.id_salt = ids.field.value;
    field.placeholder = phrase;
    field.label = prompt;
    field.reveal_label = "Show secret";
    field.hide_label = "Hide secret";
    field.monospace = true;
    field.size = ControlSize::Medium;
    field.width = std::max(ui.available_width(), 64.0f);
    const TextFieldOutput out = text_field(ui, field);
    // Focus is requested once per showing. Without the stored flag the field would pull focus back
    // on each pass, and the user could not move to the buttons.
    if (!read_flag(ui.ctx(), ids.focused).value_or(false)) {
        focus_widget_id(ui.ctx(), out.response.id);
        store_flag(ui.ctx(), ids.focused, true);
    }
    // Matched again because the field may have edited the text. The bar and the returned result
    // therefore follow a keystroke in the same pass, while the count above catches up on the next
    // one.
    m = match_typed_phrase(phrase, typed);
    ui.add_space(5.0f);
    match_bar(ui, th, tone, m, ids.match);
    return {m.exact, out.response.lost_focus()};
}

void confirm_heading_row(Ui& ui, const Theme& th, const ConfirmKind& kind, std::string_view title) {
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({14.0f, row.item_spacing().y});
        icon_tile(row, th, kind.heading_icon, 42.0f, kind.tone);
        // Keeps 32 points free at the right of the title, so 400 available gives a title width of
        // 368. The floor of 80 stops the title from collapsing in a narrow sheet.
        const float width = std::max(row.available_width() - 32.0f, 80.0f);
        row.allocate_ui_with_layout({width, 0.0f}, Layout::top_down(), [&](Ui& col) {
            col.set_width(width);
            col.add_space(9.0f);
            wrapped(col, title, 16.5f, th.text, true);
        });
    });
    ui.add_space(12.0f);
}

}  // namespace

// --- Decision dialog --------------------------------------------------------------

Decision confirm_dialog(const DecisionRequest& request, const Context& ctx) {
    const DialogTexts texts = dialog_texts(ctx);
    const DecisionTexts dt = decision_text_args(texts, request.reason, request.has_primary, request.save_as,
                                                request.primary_label, request.discard_label, request.cancel_label);
    // Read before the sheet is drawn, as drawing may change which popups are open. If one was
    // open, Enter and the save shortcut are not taken as an answer to the dialog.
    const bool popup_was_open = toolkit::any_popup_open(ctx);
    const Theme th = context_theme(ctx);

    const SheetOptions options = decision_options(request, dt);
    Decision result = Decision::None;
    const DecisionLabels labels{dt.primary, dt.secondary, dt.cancel};
    const auto shown = show_sheet(
        options, ctx, [&](Ui& ui) { decision_body(ui, th, texts, dt, request); },
        [&](Ui& ui) { decision_footer_row(ui, ui.available_width(), request.busy, labels, request.has_primary, result); });

    // A clicked button takes precedence over keys and closing, which are looked at only when the
    // footer left the result at None. A busy request looks at neither.
    if (result == Decision::None && !request.busy) {
        if (popup_was_open) {
            if (shown.closed) result = Decision::Cancel;
        } else if (request.has_primary) {
            // Either key means the primary choice, and closing counts as Cancel only if neither
            // was pressed. Enter is not queried at all when the save shortcut was taken.
            if (take_save_shortcut(ctx) || take_enter_press(ctx)) result = Decision::Primary;
            else if (shown.closed) result = Decision::Cancel;
        } else if (take_enter_press(ctx) || shown.closed) {
            result = Decision::Cancel;  // never discard on Enter
        }
    }
    // The helper is called on each pass, even with None, and its answer is returned rather than
    // the local result.
    return Decision(decision_state(ctx, request.id, std::uint8_t(result)));
}

// --- About sheet ------------------------------------------------------------------

float about_sheet_width(std::optional<float> requested) {
    // A missing, infinite or NaN width becomes 520. A finite one is only raised to the minimum, so
    // 100 gives 240 and 900 stays 900.
    if (!requested || !std::isfinite(*requested)) return 520.0f;
    return std::max(*requested, 240.0f);
}

std::uint8_t about_sheet_content(const AboutRequest& request, const Context& ctx, AboutContent content,
                                 AboutFooter footer) {
    SheetOptions options;
    options.tone = Tone::Info;
    options.show_close = true;
    options.id = request.id;
    options.close_label = dialog_texts(ctx)[DialogText::Close];
    options.width = about_sheet_width(request.width);
    std::uint8_t choice = 0;
    const auto shown = show_sheet(
        options, ctx, [&](Ui& ui) { return content(ui); }, [&](Ui& ui) { choice = footer(ui); });
    const auto [a, b] = shown.value;
    // When several things happen in one pass, the first test that holds decides: the content's two
    // flags, then the footer's choice, then closing. A footer choice of 3 in a pass that also
    // closes the sheet gives 3, and 0 means that nothing was chosen.
    const std::uint8_t result = a ? 5 : b ? 4 : choice != 0 ? choice : shown.closed ? 1 : 0;
    return decision_state_app(ctx, request.id, result);
}

// --- Typed confirmation -----------------------------------------------------------

namespace {

// What one showing of a typed confirmation draws with.
struct TypedView {
    // Held by reference, and the title beside it is a view, so a TypedView must not outlive the
    // request it was built from.
    const ConfirmRequest& request;
    DialogTexts texts;
    ConfirmKind kind;
    std::string_view title;
    Theme theme;
    TypedIds ids;
    SheetOptions options;
    DialogFooter footer;
};

// Gathers what the live dialog and its preview share, so that they look alike. Labels given in the
// request replace those from the text table, and the cancel label also names the close button.
TypedView typed_view(const ConfirmRequest& request, const Context& ctx, const Theme& th,
                     std::optional<std::string_view> status) {
    const DialogTexts texts = dialog_texts(ctx);
    const ConfirmKind kind = confirm_kind(request.kind);
    const std::string_view cancel_label = request.cancel_label.value_or(texts[DialogText::Cancel]);
    SheetOptions options;
    options.tone = kind.tone;
    options.show_close = true;
    options.id = request.id;
    options.close_label = cancel_label;
    // Must be the id that confirm_dialog_typed passes to start_shake, or a refused Enter would not
    // shake this sheet.
    options.shake_id = request.id;
    options.width = 472.0f;
    // The confirm button starts out enabled here. The live dialog and the preview each copy this
    // footer and set confirm_enabled from the match just before drawing it.
    const DialogFooter footer{status,
                              th.text_muted,
                              request.confirm_label.value_or(texts[kind.confirm]),
                              kind.tone == Tone::Danger ? ButtonVariant::Danger : ButtonVariant::Primary,
                              true,
                              cancel_label};
    return {request, texts, kind, request.title.value_or(texts[kind.title]), th, TypedIds(request.id), options, footer};
}

bool typed_confirm_column(Ui& ui, const TypedView& v, std::string& typed, bool& matched) {
    const Theme& th = v.theme;
    confirm_heading_row(ui, th, v.kind, v.title);
    // An empty detail is treated like a missing one, so no blank card appears.
    if (v.request.detail && !v.request.detail->empty()) {
        tone_caption_card(ui, th, v.kind.tone, *v.request.detail, v.kind.card_icon);
        ui.add_space(12.0f);
    }
    wrapped(ui, v.request.message, 13.0f, mix_color(th.text, th.text_muted, 0.25f));
    // Without a phrase, matched is left as the caller set it. Callers start it at true in that
    // case, which makes the confirm button usable at once.
    if (!v.request.phrase) return false;
    ui.add_space(14.0f);
    const PhraseOutcome phrase = typed_phrase_field(ui, th, v.texts, v.kind.tone, *v.request.phrase, v.ids, typed);
    matched = phrase.exact;
    return phrase.lost_focus;
}

// The body in the sheet's scroll region; true when the field lost focus.
bool typed_confirm_body(Ui& ui, const TypedView& v, std::string& typed, bool& matched) {
    restore_body(ui);
    return ui.vertical([&](Ui& col) { return typed_confirm_column(col, v, typed, matched); });
}

}  // namespace

TypedDecision confirm_dialog_typed(const ConfirmRequest& request, const Context& ctx,
                                   std::optional<std::string_view> status) {
    const TypedView v = typed_view(request, ctx, context_theme(ctx), status);
    begin_showing(ctx, v.ids);
    // Noted before the sheet runs, because the text field may use up the key itself. It counts
    // later only if the field also lost focus in this pass.
    const bool plain_enter = plain_enter_pressed(ctx);
    std::string typed = read_text_state(ctx, v.ids.typed).value_or(std::string());
    // The footer may be laid out before the body: it starts from the text as stored.
    bool matched = !request.phrase || match_typed_phrase(*request.phrase, typed).exact;

    FooterChoice choice = FooterChoice::None;
    const auto shown = show_sheet(
        v.options, ctx,
        [&](Ui& ui) {
            const bool lost_focus = typed_confirm_body(ui, v, typed, matched);
            // Saving the edited text after the body has run lets the next pass begin with it. A
            // request without a phrase has nothing to keep.
            if (request.phrase) store_text_state(ctx, v.ids.typed, typed);
            return lost_focus;
        },
        [&](Ui& ui) {
            DialogFooter f = v.footer;
            f.confirm_enabled = matched;
            dialog_footer_row(ui, ui.available_width(), f, choice);
        });

    std::uint8_t result = 0;
    const bool enter = take_enter_press(ctx) || (shown.value && plain_enter);
    // Enter acts only if no button was clicked and the sheet is not closing. enter_cancels is
    // tested before the match, so such a request is cancelled even when the phrase is right. An
    // Enter on an incomplete phrase shakes the sheet and leaves the result at 0, which keeps the
    // dialog waiting.
    if (enter && choice == FooterChoice::None && !shown.closed) {
        if (request.enter_cancels) {
            result = 2;
        } else if (matched) {
            result = 1;
        } else {
            start_shake(ctx, request.id);
        }
    } else if (choice != FooterChoice::None) {
        // The cast relies on FooterChoice using the same numbers as the literals here, 1 to
        // confirm and 2 to cancel, and TypedDecision is built from those numbers too.
        result = std::uint8_t(choice);
    } else if (shown.closed) {
        result = 2;
    }
    const std::uint8_t delivered = typed_confirm_state(ctx, request.id, result);
    // Tied to the delivered value rather than the local result, so the text and focus flag stay in
    // place until the caller actually receives an answer.
    if (delivered != 0) clear_decision_state(ctx, v.ids.typed, v.ids.focused);
    return TypedDecision(delivered);
}

// --- Pictures -------------------------------------------------------------------------

void confirm_dialog_typed_preview(Ui& ui, const ConfirmRequest& request, std::string_view typed, Rect screen) {
    // Uses the theme scoped to this Ui, where the live dialog takes the context's.
    const TypedView v = typed_view(request, ui.ctx(), scoped_theme(ui), std::nullopt);
    std::string text(typed);
    bool matched = !request.phrase || match_typed_phrase(*request.phrase, text).exact;
    // Focused once already, so the picture takes no focus.
    store_flag(ui.ctx(), v.ids.focused, true);
    const auto body = [&](Ui& inner) { typed_confirm_body(inner, v, text, matched); };
    const auto footer = [&](Ui& inner) {
        FooterChoice ignored = FooterChoice::None;
        DialogFooter f = v.footer;
        f.confirm_enabled = matched;
        dialog_footer_row(inner, inner.available_width(), f, ignored);
    };
    const DialogContent foot(footer);
    // A default EntranceMotion is also what entrance_motion returns when motion is skipped, so the
    // picture shows the sheet at rest. foot is a named local because sheet_surface takes its
    // address.
    sheet_surface(ui, v.options, v.theme, EntranceMotion{}, screen, sheet_size(screen, v.options), DialogContent(body), &foot);
}

// Draws the decision dialog inside the given rectangle from the same options, body and footer as
// confirm_dialog. No keys are read and decision_state is not called, so a preview gives no answer
// for the request's id.
void confirm_dialog_preview(Ui& ui, const DecisionRequest& request, Rect screen) {
    const Context& ctx = ui.ctx();
    const DialogTexts texts = dialog_texts(ctx);
    const DecisionTexts dt = decision_text_args(texts, request.reason, request.has_primary, request.save_as,
                                                request.primary_label, request.discard_label, request.cancel_label);
    const Theme th = scoped_theme(ui);
    const SheetOptions options = decision_options(request, dt);
    const DecisionLabels labels{dt.primary, dt.secondary, dt.cancel};
    const auto body = [&](Ui& inner) { decision_body(inner, th, texts, dt, request); };
    const auto footer = [&](Ui& inner) {
        Decision ignored = Decision::None;
        decision_footer_row(inner, inner.available_width(), request.busy, labels, request.has_primary, ignored);
    };
    const DialogContent foot(footer);
    sheet_surface(ui, options, th, EntranceMotion{}, screen, sheet_size(screen, options), DialogContent(body), &foot);
}

}  // namespace quorv_kit
