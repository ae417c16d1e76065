#include "toolkit/text_edit.hpp"

#include <algorithm>
#include <cmath>

#include "toolkit/focus.hpp"

namespace toolkit {
namespace {

struct EditBuffer {
    std::u32string text;
    std::vector<float> widths;  // advance per character, points
    float row_height = 0.0f;
};

std::u32string to_u32(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) out += decode_utf8(s, i);
    return out;
}

std::string to_utf8(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) append_utf8(out, c);
    return out;
}

bool is_word_char(char32_t c) {
    if (c >= 0x80) return c != 0xA0 && c != 0x3000;  // letters of other scripts; no-break and ideographic spaces split
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_';
}

// The run of word characters (or of other characters) around `at`.
CCursorRange word_around(const std::u32string& text, std::size_t at) {
    if (text.empty()) return CCursorRange::one(0);
    std::size_t probe = std::min(at, text.size() - 1);
    // At the end of a word, the word to the left is the one meant.
    if (at > 0 && (at == text.size() || !is_word_char(text[at])) && is_word_char(text[at - 1])) probe = at - 1;
    const bool word = is_word_char(text[probe]);
    std::size_t a = probe, b = probe + 1;
    while (a > 0 && is_word_char(text[a - 1]) == word) --a;
    while (b < text.size() && is_word_char(text[b]) == word) ++b;
    return {b, a};
}

}  // namespace
}  // namespace toolkit

// stb_textedit over a code-point buffer, one row.
#define STB_TEXTEDIT_CHARTYPE char32_t
#define STB_TEXTEDIT_STRING toolkit::EditBuffer
#define STB_TEXTEDIT_STRINGLEN(obj) int((obj)->text.size())
#define STB_TEXTEDIT_GETCHAR(obj, i) ((obj)->text[std::size_t(i)])
#define STB_TEXTEDIT_NEWLINE U'\n'
#define STB_TEXTEDIT_GETWIDTH(obj, n, i) ((obj)->widths.size() > std::size_t(i) ? (obj)->widths[std::size_t(i)] : 0.0f)
#define STB_TEXTEDIT_KEYTOTEXT(k) ((k) < 0x200000 ? int(k) : -1)
#define STB_TEXTEDIT_IS_SPACE(ch) ((ch) == U' ' || (ch) == U'\t')
#define STB_TEXTEDIT_K_SHIFT 0x40000000
#define STB_TEXTEDIT_K_LEFT 0x200001
#define STB_TEXTEDIT_K_RIGHT 0x200002
#define STB_TEXTEDIT_K_UP 0x200003
#define STB_TEXTEDIT_K_DOWN 0x200004
#define STB_TEXTEDIT_K_LINESTART 0x200005
#define STB_TEXTEDIT_K_LINEEND 0x200006
#define STB_TEXTEDIT_K_TEXTSTART 0x200007
#define STB_TEXTEDIT_K_TEXTEND 0x200008
#define STB_TEXTEDIT_K_DELETE 0x200009
#define STB_TEXTEDIT_K_BACKSPACE 0x20000A
#define STB_TEXTEDIT_K_UNDO 0x20000B
#define STB_TEXTEDIT_K_REDO 0x20000C
#define STB_TEXTEDIT_K_WORDLEFT 0x20000D
#define STB_TEXTEDIT_K_WORDRIGHT 0x20000E
#define STB_TEXTEDIT_K_PGUP 0x20000F
#define STB_TEXTEDIT_K_PGDOWN 0x200010
#include "stb_textedit.h"  // declarations: the row type the callbacks fill

namespace {
void stb_layout_row(StbTexteditRow* row, toolkit::EditBuffer* b, int start) {
    row->x0 = 0.0f;
    float w = 0.0f;
    for (std::size_t i = std::size_t(start); i < b->text.size(); ++i) w += i < b->widths.size() ? b->widths[i] : 0.0f;
    row->x1 = w;
    row->baseline_y_delta = b->row_height;
    row->ymin = 0.0f;
    row->ymax = b->row_height;
    row->num_chars = int(b->text.size()) - start;
}
int stb_delete(toolkit::EditBuffer* b, int pos, int n) {
    b->text.erase(std::size_t(pos), std::size_t(n));
    return 1;
}
int stb_insert(toolkit::EditBuffer* b, int pos, const char32_t* chars, int n) {
    b->text.insert(std::size_t(pos), chars, std::size_t(n));
    return 1;
}
}  // namespace

#define STB_TEXTEDIT_LAYOUTROW(r, obj, n) stb_layout_row(r, obj, n)
#define STB_TEXTEDIT_DELETECHARS(obj, i, n) stb_delete(obj, i, n)
#define STB_TEXTEDIT_INSERTCHARS(obj, i, c, n) stb_insert(obj, i, c, n)
#define STB_TEXTEDIT_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include "stb_textedit.h"  // NOLINT: second inclusion for the implementation
#pragma GCC diagnostic pop

namespace toolkit {

std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        decode_utf8(s, i);
        ++n;
    }
    return n;
}

std::optional<TextEditState> TextEditState::load(const Context& ctx, Id id) {
    return ctx.data([&](const IdTypeMap& d) { return d.get_temp<TextEditState>(id); });
}

void TextEditState::store(const Context& ctx, Id id) const {
    ctx.data_mut([&](IdTypeMap& d) { d.insert_temp<TextEditState>(id, *this); });
}

namespace {

// The row under edit, stb_textedit's state over it and the cursor in the
// toolkit's form; `to_stb` and `from_stb` hand the cursor between the two.
struct Editing {
    const Context& ctx;
    FontId font;
    bool password = false;
    EditBuffer buf;
    STB_TexteditState stb{};
    CCursorRange cursor;

    // Advances as drawn: a hidden password measures its bullets.
    void measure() {
        std::vector<float> w;
        ctx.fonts([&](Fonts& f) {
            for (char32_t c : buf.text) w.push_back(f.glyph(font, password ? U'\u2022' : c).advance);
        });
        buf.widths = std::move(w);
    }
    void to_stb() {
        stb.cursor = int(cursor.primary);
        stb.select_start = int(cursor.secondary);
        stb.select_end = int(cursor.primary);
        if (cursor.is_empty()) stb.select_start = stb.select_end = 0;
    }
    void from_stb() {
        const std::size_t n = buf.text.size();
        cursor.primary = std::min(std::size_t(std::max(stb.cursor, 0)), n);
        cursor.secondary =
            stb.select_start == stb.select_end
                ? cursor.primary
                : std::min(std::size_t(std::max(stb.select_start == stb.cursor ? stb.select_end : stb.select_start, 0)), n);
    }
};

// What this frame's input did beyond the text itself.
struct EditOutcome {
    bool submitted = false;
    std::optional<std::pair<CCursorRange, std::string>> restore;  // undo or redo
    std::string copied;
};

// The stored cursor, held inside the text as it is now.
Editing start_editing(const Context& ctx, const FontId& font, bool password, std::string_view text, float row_height,
                      const TextEditState& state) {
    Editing e{ctx, font, password, {}, {}, {}};
    e.buf.text = to_u32(text);
    e.buf.row_height = row_height;
    e.measure();
    const std::size_t n = e.buf.text.size();
    e.cursor = state.cursor.value_or(CCursorRange::one(n));
    e.cursor.primary = std::min(e.cursor.primary, n);
    e.cursor.secondary = std::min(e.cursor.secondary, n);
    stb_textedit_initialize_state(&e.stb, 1);
    e.to_stb();
    return e;
}

void follow_pointer(Editing& e, const Response& response, const Rect& text_rect) {
    // A press and its release can arrive in one frame: the click still places the cursor.
    if ((response.is_pointer_button_down_on || response.clicked()) && response.interact_pointer_pos) {
        // Place the cursor under the pointer (a drag extends the selection).
        const float x = response.interact_pointer_pos->x - text_rect.min.x;
        if (response.drag_started() || !response.dragged()) stb_textedit_click(&e.buf, &e.stb, x, 0.0f);
        else stb_textedit_drag(&e.buf, &e.stb, x, 0.0f);
        e.from_stb();
    }
    if (response.double_clicked() || response.triple_clicked()) {
        // Double click selects the word under the pointer, triple click the whole
        // line; a hidden password has no words to show, so it selects all.
        if (response.triple_clicked() || e.password) e.cursor = {e.buf.text.size(), 0};
        else e.cursor = word_around(e.buf.text, e.cursor.primary);
        e.to_stb();
    }
}

// Undo (Ctrl+Z) or redo (Ctrl+Y, Ctrl+Shift+Z): the text and cursor of the
// step taken, the current ones kept for the way back.
void undo_or_redo(Editing& e, TextEditState& state, bool redo, EditOutcome& out) {
    e.from_stb();
    auto& from = redo ? state.undoer.redos : state.undoer.undos;
    auto& to = redo ? state.undoer.undos : state.undoer.redos;
    if (from.empty()) return;
    to.emplace_back(e.cursor, to_utf8(e.buf.text));
    out.restore = std::move(from.back());
    from.pop_back();
    e.buf.text = to_u32(out.restore->second);
    e.measure();
    e.cursor = out.restore->first;
    e.to_stb();
}

void press_key(Editing& e, TextEditState& state, const event::KeyEvent& k, Id id, Response& response, EditOutcome& out) {
    const bool cmd = k.modifiers.command || k.modifiers.ctrl || k.modifiers.mac_cmd;
    const int shift = k.modifiers.shift ? STB_TEXTEDIT_K_SHIFT : 0;
    const auto key = [&](int code) { stb_textedit_key(&e.buf, &e.stb, code); };
    switch (k.key) {
        case Key::ArrowLeft: key((cmd ? STB_TEXTEDIT_K_WORDLEFT : STB_TEXTEDIT_K_LEFT) | shift); break;
        case Key::ArrowRight: key((cmd ? STB_TEXTEDIT_K_WORDRIGHT : STB_TEXTEDIT_K_RIGHT) | shift); break;
        case Key::Home: key(STB_TEXTEDIT_K_LINESTART | shift); break;
        case Key::End: key(STB_TEXTEDIT_K_LINEEND | shift); break;
        case Key::Backspace: key(STB_TEXTEDIT_K_BACKSPACE); break;
        case Key::Delete: key(STB_TEXTEDIT_K_DELETE); break;
        case Key::A:
            if (cmd) {
                e.stb.select_start = 0;
                e.stb.select_end = e.stb.cursor = int(e.buf.text.size());
            }
            break;
        case Key::Z:
        case Key::Y:
            if (cmd) undo_or_redo(e, state, k.key == Key::Y || k.modifiers.shift, out);
            break;
        case Key::Enter:
        case Key::Escape:
            out.submitted = out.submitted || k.key == Key::Enter;
            surrender_focus(e.ctx, id);
            // The caller learns it from this frame's response.
            response.has_focus_flag = false;
            response.lost_focus_flag = true;
            break;
        default: break;
    }
}

void compose(Editing& e, TextEditState& state, const event::Ime& ime) {
    switch (ime.kind) {
        case ImeKind::Enabled: break;
        case ImeKind::Preedit:
            if (ime.text.empty()) state.ime_preedit.reset();
            else state.ime_preedit = ime.text;
            break;
        case ImeKind::Commit: {
            state.ime_preedit.reset();
            const std::u32string chars = to_u32(ime.text);
            if (!chars.empty()) stb_textedit_paste(&e.buf, &e.stb, chars.data(), int(chars.size()));
            break;
        }
        case ImeKind::Disabled: state.ime_preedit.reset(); break;
    }
}

// One line only: control characters are dropped from typed and pasted text.
std::u32string printable(std::string_view text) {
    std::u32string chars;
    for (char32_t c : to_u32(text)) {
        if (c >= 0x20 && c != 0x7F) chars += c;
    }
    return chars;
}

// This frame's events, in order, on the focused editor.
EditOutcome apply_events(Editing& e, TextEditState& state, Id id, Response& response) {
    EditOutcome out;
    const std::vector<Event> events = e.ctx.input([](const InputState& i) { return i.events; });
    for (const Event& ev : events) {
        if (const auto* t = std::get_if<event::Text>(&ev)) {
            for (char32_t c : printable(t->text)) stb_textedit_key(&e.buf, &e.stb, int(c));
        } else if (const auto* k = std::get_if<event::KeyEvent>(&ev)) {
            if (!k->pressed) continue;
            press_key(e, state, *k, id, response, out);
        } else if (std::holds_alternative<event::Copy>(ev) || std::holds_alternative<event::Cut>(ev)) {
            e.from_stb();
            if (!e.cursor.is_empty() && !e.password) {
                out.copied = to_utf8(e.buf.text.substr(e.cursor.min(), e.cursor.max() - e.cursor.min()));
                if (std::holds_alternative<event::Cut>(ev)) stb_textedit_cut(&e.buf, &e.stb);
            }
        } else if (const auto* p = std::get_if<event::Paste>(&ev)) {
            const std::u32string chars = printable(p->text);
            if (!chars.empty()) stb_textedit_paste(&e.buf, &e.stb, chars.data(), int(chars.size()));
        } else if (const auto* ime = std::get_if<event::Ime>(&ev)) {
            compose(e, state, *ime);
        }
        e.measure();
    }
    e.from_stb();
    return out;
}

// Whether the cursor shows in this frame: it blinks from the last edit or
// move on, starting visible, and asks for the frame of its next change.
bool cursor_visible(const Context& ctx, const Style& style, Id id, bool moved) {
    const double now = ctx.input([](const InputState& i) { return i.time; });
    const Id blink_id = id.with("cursor_blink");
    const TextCursorStyle& tc = style.visuals.text_cursor;
    const double since = ctx.data_mut([&](IdTypeMap& d) {
        const std::optional<double> t0 = d.get_temp<double>(blink_id);
        if (moved || !t0) d.insert_temp<double>(blink_id, now);
        return moved || !t0 ? 0.0 : now - *t0;
    });
    const double period = double(tc.on_duration) + double(tc.off_duration);
    if (!tc.blink || !(period > 0.0) || !(tc.on_duration > 0.0f)) return true;
    const double phase = std::fmod(since, period);
    const bool shown = phase < double(tc.on_duration);
    ctx.request_repaint_after(shown ? double(tc.on_duration) - phase : period - phase);
    return shown;
}

// The selection, the composition in progress and the cursor of the focused
// editor; the candidate window is placed at the cursor.
void paint_cursor(const Painter& painter, const Visuals& v, const Editing& e, const TextEditState& state,
                  const Rect& rect, const Rect& text_rect, Color32 color, bool cursor_shown) {
    const float row_height = e.buf.row_height;
    float xa = text_rect.min.x, xb = text_rect.min.x;
    for (std::size_t i = 0; i < e.buf.text.size() && i < e.buf.widths.size(); ++i) {
        if (i < e.cursor.min()) xa += e.buf.widths[i];
        if (i < e.cursor.max()) xb += e.buf.widths[i];
    }
    if (!e.cursor.is_empty()) {
        painter.rect_filled(Rect::from_min_max({xa, text_rect.min.y}, {xb, text_rect.min.y + row_height}), {},
                            v.selection.bg_fill.gamma_multiply(0.5f));
    }
    const float xc = e.cursor.primary == e.cursor.min() ? xa : xb;
    if (state.ime_preedit) painter.galley({xc, text_rect.min.y}, e.ctx.layout_text(*state.ime_preedit, e.font, color));
    if (cursor_shown) painter.line_segment({xc, text_rect.min.y}, {xc, text_rect.min.y + row_height}, v.text_cursor.stroke);
    const ImeOutput ime{rect, Rect::from_min_max({xc, text_rect.min.y}, {xc + 1.0f, text_rect.min.y + row_height})};
    e.ctx.write([&](ContextState& s) { s.platform_output.ime = ime; });
}

// How the editor looks, as its builder set it.
struct EditLook {
    bool frame;
    const std::string& hint;
    std::optional<Color32> hint_color;
    std::optional<Color32> text_color;
};

// The frame, the text (or the hint while it is empty) and, when focused, the cursor.
void paint_text_edit(Ui& ui, const Visuals& v, const EditLook& look, const Editing& e, const TextEditState& state,
                     const Rect& rect, const Rect& text_rect, bool focused, bool cursor_shown) {
    if (look.frame) {
        const Stroke stroke = focused ? v.selection.stroke : v.widgets.inactive.bg_stroke;
        ui.painter().rect(rect, v.widgets.inactive.corner_radius, v.text_edit_bg(), stroke, StrokeKind::Inside);
    }
    const Painter painter = ui.painter().with_clip_rect(rect);
    const std::u32string shown = e.password ? std::u32string(e.buf.text.size(), U'\u2022') : e.buf.text;
    const Color32 color = look.text_color.value_or(v.text_color());
    if (shown.empty() && !state.ime_preedit) {
        painter.galley(text_rect.min, e.ctx.layout_text(look.hint, e.font, look.hint_color.value_or(v.weak_text())));
    } else {
        painter.galley(text_rect.min, e.ctx.layout_text(to_utf8(shown), e.font, color));
    }
    if (focused) paint_cursor(painter, v, e, state, rect, text_rect, color, cursor_shown);
}

}  // namespace

TextEditOutput TextEdit::show(Ui& ui) {
    const Context& ctx = ui.ctx();
    const Style& style = *ui.style();
    const Id id = id_.value_or(salt_ ? ui.make_persistent_id(*salt_) : ui.next_auto_id());
    const FontId font = font_.value_or(style.font(TextStyle::Body));
    TextEditState state = TextEditState::load(ctx, id).value_or(TextEditState{});

    const float row_height = ctx.fonts([&](Fonts& f) { return f.metrics(font).row_height; });
    const float width = std::min(desired_width_.value_or(style.spacing.text_edit_width), std::max(0.0f, ui.available_width()));
    const Vec2 size{std::max(width, margin_.sum().x), std::max(row_height + margin_.sum().y, style.spacing.interact_size.y)};
    const Sense sense = interactive_ ? Sense::click_and_drag() : Sense::hover();
    auto [rect, response] = ui.allocate_exact_size(size, sense);
    // allocate_exact_size used the next automatic id; the editor answers to its own.
    if (response.id != id) {
        response = ui.interact(rect, id, sense);
    }
    const Rect text_rect = shrink_by(rect, margin_);

    Editing e = start_editing(ctx, font, password_, *text_, row_height, state);
    const std::u32string before_text = e.buf.text;
    const CCursorRange before_cursor = e.cursor;
    const bool enabled = interactive_ && ui.is_enabled();
    const bool focused = enabled && response.has_focus();
    if (enabled) follow_pointer(e, response, text_rect);
    EditOutcome outcome;
    if (focused) {
        // Keeps arrows and Escape; Tab still moves focus.
        set_focus_lock_filter(ctx, id, FocusFilter{false, true, true, true});
        outcome = apply_events(e, state, id, response);
        if (!outcome.copied.empty()) ctx.write([&](ContextState& s) { s.platform_output.copied_text = outcome.copied; });
    } else {
        state.ime_preedit.reset();
    }

    const bool edited = e.buf.text != before_text;
    if (edited) {
        // An undo or redo already moved the history; an edit records where it started.
        if (!outcome.restore) state.undoer.push(before_cursor, to_utf8(before_text));
        *text_ = to_utf8(e.buf.text);
        response.mark_changed();
    }
    bool cursor_shown = true;
    if (response.has_focus()) {
        const bool moved = !state.cursor || *state.cursor != e.cursor || edited || response.gained_focus();
        cursor_shown = cursor_visible(ctx, style, id, moved);
    }
    state.cursor = e.cursor;
    state.store(ctx, id);

    if (ui.is_rect_visible(rect)) {
        paint_text_edit(ui, style.visuals, {frame_, hint_, hint_color_, text_color_}, e, state, rect, text_rect,
                        response.has_focus(), cursor_shown);
    }
    return {response, state, text_rect, outcome.submitted};
}

}  // namespace toolkit
