// Page "fields": text fields by status (valid, error, disabled, secret hidden
// and shown, with prefix and suffix), the search field empty with its hint,
// typed and focused, key caps; settings rows, dividers, empty states, card
// frames, the tinted caption card, a framed card header and a caption row;
// on the light and the dark theme side by side.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "kit_gallery.hpp"
#include "quorv_kit/cards.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/fields.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/rows.hpp"
#include "quorv_kit/scopes.hpp"
#include "quorv_kit/search_field.hpp"
#include "quorv_kit/state.hpp"
#include "quorv_kit/theme.hpp"

namespace fields_page {

using namespace toolkit;
namespace qk = quorv_kit;

namespace {

constexpr float COLUMN = 268.0f;

// The texts the fields edit, one set per theme column.
struct Texts {
    std::string valid = "Deep Round Bass";
    std::string taken = "Factory Clean";
    std::string off = "Read-only voice";
    std::string hidden = "hunter2";
    std::string shown = "hunter2";
    std::string gain = "-3.5";
    std::string empty;
    std::string typed = "octave";
};
std::array<Texts, 2> texts;

void caption(Ui& ui, std::string_view text) {
    const qk::Theme th = qk::scoped_theme(ui);
    ui.add_space(4.0f);
    label(ui, RichText(std::string(text)).with_size(11.0f).with_color(th.text_muted));
}

std::string_view kit_text(const Ui& ui, std::string_view key) {
    return qk::kit_catalog_lookup(qk::active_language(ui.ctx()), key);
}


void text_fields(Ui& ui, Texts& t) {
    caption(ui, "text fields: valid, error, disabled, secret hidden and shown, prefix and suffix");
    const std::string_view show = kit_text(ui, "password.show");
    const std::string_view hide = kit_text(ui, "password.hide");
    qk::text_field(ui, {.status = {qk::FieldVariant::Success, ""}, .id_salt = 1, .text = t.valid, .placeholder = "Voice name"});
    qk::text_field(ui, {.status = {qk::FieldVariant::Error, "A voice with this name exists"},
                        .id_salt = 2,
                        .text = t.taken,
                        .placeholder = "Voice name"});
    ui.add_enabled_ui(false, [&](Ui& off) {
        qk::text_field(off, {.id_salt = 3, .text = t.off, .placeholder = "Voice name"});
    });
    qk::text_field(ui, {.id_salt = 4, .text = t.hidden, .placeholder = "Token", .reveal_label = show, .hide_label = hide, .secret = true});
    // Shown: the reveal flag stands as if the eye had been clicked.
    qk::store_flag(ui.ctx(), qk::text_field_id(ui, 5).with("reveal-secret"), true);
    qk::text_field(ui, {.status = {qk::FieldVariant::Warning, "Shown on screen"},
                        .id_salt = 5,
                        .text = t.shown,
                        .placeholder = "Token",
                        .reveal_label = show,
                        .hide_label = hide,
                        .secret = true,
                        .monospace = true});
    qk::text_field(ui, {.width = 200.0f,
                        .id_salt = 6,
                        .text = t.gain,
                        .placeholder = "0",
                        .prefix = "Gain",
                        .suffix = "dB",
                        .size = qk::ControlSize::Large,
                        .leading_icon = qk::icons::SlidersHorizontal});
}

void search_fields(Ui& ui, Texts& t) {
    const qk::Theme th = qk::scoped_theme(ui);
    caption(ui, "search field: empty with a hint, typed, focused");
    Modifiers ctrl;
    ctrl.ctrl = true;
    const std::string hint = qk::shortcut_text(ui.ctx(), {ctrl, Key::K});
    const std::string_view placeholder = kit_text(ui, "search.placeholder");
    const std::string_view clear = kit_text(ui, "search.clear");
    qk::search_field(ui, {.width = COLUMN, .id_salt = 10, .query = t.empty, .placeholder = placeholder, .clear_label = clear,
                          .trailing_hint = hint});
    qk::search_field(ui, {.width = COLUMN, .id_salt = 11, .query = t.typed, .placeholder = placeholder, .clear_label = clear});
    // Focused, painted: one field per window can hold focus.
    const qk::FieldSizeMetrics size = qk::field_size_metrics(th, qk::ControlSize::Auto);
    auto [rect, response] = ui.allocate_exact_size({COLUMN, size.height}, Sense::hover());
    qk::SearchFrame frame;
    frame.rect = rect;
    frame.theme = th;
    frame.has_text = true;
    frame.focused = true;
    frame.focus = 1.0f;
    frame.slot = qk::reserve_field_frame(ui.painter());
    qk::paint_search_frame(ui, frame);
    const qk::Galley typed = qk::layout_single_line(ui.ctx(), "bass", {size.font_size, FontFamily::proportional()});
    const float x = rect.left() + 32.0f;
    const float y = rect.center().y - 0.5f * typed->rect.height();
    qk::paint_text_layout(ui.painter(), x, y, typed, th.text);
    const float caret = x + typed->rect.width() + 1.0f;
    ui.painter().line_segment({caret, y}, {caret, y + typed->rect.height()}, Stroke{1.5f, th.accent_strong});

    caption(ui, "key caps");
    auto [caps, r] = ui.allocate_exact_size({COLUMN, 22.0f}, Sense::hover());
    Modifiers shift;
    shift.shift = true;
    float right = caps.right();
    for (const std::string& s : {qk::shortcut_text(ui.ctx(), {ctrl, Key::ArrowLeft}), qk::shortcut_text(ui.ctx(), {shift, Key::ArrowUp}),
                                 qk::shortcut_text(ui.ctx(), {ctrl, Key::Comma}), std::string(kit_text(ui, "keyboard.escape"))}) {
        right -= qk::paint_shortcut_keycap(ui.painter(), th, right, caps.center().y, s) + 8.0f;
    }
}

void rows_and_states(Ui& ui) {
    const qk::Theme th = qk::scoped_theme(ui);
    caption(ui, "settings rows and separators");
    qk::settings_row(ui, th, qk::icons::Sun, kit_text(ui, "appearance.light"), "Follows the desktop until you choose", COLUMN);
    qk::horizontal_separator(ui);
    qk::settings_row(ui, th, qk::NO_ICON, kit_text(ui, "language.label"), "", COLUMN);
    qk::horizontal_separator(ui);
    ui.horizontal([&](Ui& row) {
        label(row, RichText("Gate").with_size(12.0f).with_color(th.text));
        qk::vertical_divider(row);
        label(row, RichText("Drive").with_size(12.0f).with_color(th.text));
        qk::vertical_divider(row);
        label(row, RichText("Octave").with_size(12.0f).with_color(th.text));
    });

    caption(ui, "empty state, compact");
    qk::empty_state(ui, {.title = "No effects yet", .description = "Add an effect to start the chain.",
                         .icon = qk::icons::Layers, .compact = true});
}

void cards(Ui& ui) {
    const qk::Theme th = qk::scoped_theme(ui);
    caption(ui, "cards: plain, file, tinted caption");
    qk::card_frame_b(ui, th, qk::box_content([th](Ui& inner) {
                         qk::card_body(inner, qk::box_content([th](Ui& body) {
                                           label(body, RichText("Generic card content").with_size(12.5f).with_color(th.text));
                                       }));
                     }));
    ui.add_space(4.0f);
    qk::card_frame_a(ui, th, qk::box_content([th](Ui& inner) {
                         qk::file_card_body(inner, {.name = "Deep Round Bass with a very long name.bvpreset.json",
                                                    .trailing = "12 KB",
                                                    .caption = "Exported today",
                                                    .icon = qk::icons::Music,
                                                    .icon_color = th.text_muted,
                                                    .name_color = th.text,
                                                    .caption_color = th.text_muted});
                     }));
    ui.add_space(4.0f);
    qk::tone_caption_card(ui, th, qk::Tone::Warning, "DELETE Deep Round Bass");
}

void headers(Ui& ui) {
    const qk::Theme th = qk::scoped_theme(ui);
    caption(ui, "framed card header, caption row");
    qk::framed_card_show(ui, th, COLUMN,
                         {.tone = qk::Tone::Info, .title = "Save voice", .subtitle = "Into the user bank", .closable = true,
                          .close_label = kit_text(ui, "window.close")});
    ui.add_space(4.0f);
    qk::caption_row(ui, {.eyebrow = "Rack", .description = "Sixteen modules in your order", .title = "Signal chain",
                         .icon = qk::icons::Layers, .divider = true});
}

void column_pair(Ui& ui, Texts& t) {
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({16.0f, 4.0f});
        row.vertical([&](Ui& left) {
            left.set_width(COLUMN);
            left.set_item_spacing({8.0f, 5.0f});
            text_fields(left, t);
            search_fields(left, t);
            caption(left, "empty state");
            qk::empty_state(left, {.title = "Bass chain is empty", .description = "Add an effect from the rack's menu.",
                                   .icon = qk::icons::Layers});
        });
        row.vertical([&](Ui& right) {
            right.set_width(COLUMN);
            right.set_item_spacing({8.0f, 5.0f});
            rows_and_states(right);
            cards(right);
            headers(right);
        });
    });
}

void draw(Ui& ui) {
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({10.0f, 0.0f});
        kit_gallery::on_theme(row, qk::light_theme(), [&](Ui& inner) { column_pair(inner, texts[0]); }, 2.0f * COLUMN + 16.0f);
        kit_gallery::on_theme(row, qk::dark_theme(), [&](Ui& inner) { column_pair(inner, texts[1]); }, 2.0f * COLUMN + 16.0f);
    });
}

const kit_gallery::PageRegistration page{{"fields", 50, draw}};

}  // namespace

}  // namespace fields_page
