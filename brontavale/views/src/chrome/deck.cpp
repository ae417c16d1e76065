/*
 * Draws the deck, a panel along the top with one row: voice stepper, save button and A/B pair at
 * the start, peak guard, tuner and demo at the end. deck_panel lays out a centred strip, then
 * deck_row reads its width once and hands it to the controls that depend on it. The controls here
 * read a const ShellView and queue a UiAction when clicked, so the row keeps showing the old voice
 * and slot for the rest of the frame. An embedded view has no tuner or demo.
 */
#include <algorithm>
#include <optional>
#include <array>
#include <cmath>
#include <string>

#include "brontavale/views/chrome.hpp"
#include "brontavale/views/palette.hpp"
#include "bv_engine/voice_files.hpp"
#include "quorv_kit/buttons.hpp"
#include "quorv_kit/icons.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/rows.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "quorv_studio_kit/tuner_button.hpp"
#include "toolkit/accessibility.hpp"
#include "toolkit/containers.hpp"
#include "toolkit/cursor.hpp"
#include "toolkit/painter.hpp"
#include "toolkit/style.hpp"
#include "toolkit/widgets.hpp"

namespace brontavale {
namespace {

using quorv_kit::Theme;
using toolkit::Color32;
using toolkit::Rect;
using toolkit::Response;
using quorv_studio_kit::studio_text;

constexpr std::string_view DECK_ID = "brontavale-deck";
constexpr float DECK_MARGIN_X = 12.0f;
constexpr float SEPARATOR_FADE = 0.8f;
constexpr float DECK_ROW_HEIGHT = 26.0f;  // a 24-point control in its framed group
constexpr Color32 UNSAVED_COLOUR = Color32::from_rgb(0xf5, 0x9e, 0x0b);
// Both limits are compared with the row's width inside the deck's side margins, not the window's.
// At 700 points peak_guard_inputs is already told the row is narrow while Save keeps its full
// form; at 639 Save is compact too, and exactly 640 is still full.
constexpr float SAVE_FULL_FROM = 640.0f;
constexpr float GUARD_FULL_FROM = 720.0f;

constexpr quorv_kit::Icon PREVIOUS_ICON = 2;
constexpr quorv_kit::Icon NEXT_ICON = 3;
constexpr quorv_kit::Icon DEMO_ICON = 104;
constexpr quorv_kit::Icon STOP_ICON = 106;
constexpr quorv_kit::Icon TUNER_ICON = 126;

constexpr std::array<std::string_view, 12> NOTE_NAMES{"C", "C♯", "D", "D♯", "E", "F", "F♯", "G", "G♯", "A", "A♯", "B"};

// The stepper's and the compare pair's frame.
toolkit::Frame group_frame(const Theme& theme, Color32 stroke) {
    toolkit::Frame f;
    f.fill = theme.background;
    f.stroke = {1.0f, stroke};
    f.corner_radius = toolkit::CornerRadius::same(6);
    // Left and right, then top and bottom. One point above and one below a 24-point control make
    // the 26 of DECK_ROW_HEIGHT; change one and the other has to follow.
    f.inner_margin = {2.0f, 2.0f, 1.0f, 1.0f};
    return f;
}

// Finds the loaded voice in the bank listing, for voice_stepper to step from. The name alone is
// not enough: is_user has to agree too, so a user voice is not mistaken for a factory one of the
// same name. An unlisted name gives nullopt, which step_voice turns into a start at one end.
std::optional<std::size_t> current_index(const ShellView& view) {
    const bool user = view.voice_origin == VoiceOrigin::UserVoice;
    for (std::size_t i = 0; i < view.bank_listing.size(); ++i) {
        const VoiceListEntry& e = view.bank_listing[i];
        if (e.name == view.voice_name && e.is_user == user) return i;
    }
    return std::nullopt;
}

// Draws the name between the arrows, cut to fit, with the full one on hover. If visible_voice_name
// has no answer, the stored name is shown. The local visible owns the text that shown points into,
// so it must live until the hover call.
void voice_name_field(Ui& ui, const ShellView& view, float row_width) {
    const Theme theme = quorv_kit::scoped_theme(ui);
    // Takes 15% of the row within limits: a row of 900 points gives 135, one of 700 gives 112
    // rather than 105, and one of 1200 gives 166 rather than 180.
    const float width = std::clamp(row_width * 0.15f, 112.0f, 166.0f);
    auto [rect, response] = ui.allocate_exact_size({width, 24.0f}, toolkit::Sense::hover());
    const std::optional<std::string> visible = bv_engine::visible_voice_name(view.voice_name);
    const std::string_view shown = visible ? std::string_view(*visible) : std::string_view(view.voice_name);
    if (ui.is_rect_visible(rect)) {
        const toolkit::FontId font{11.4f, toolkit::FontFamily::proportional()};
        // Ten points go to the side margins and 11 more to the unsaved dot. At the smallest width
        // of 112 that leaves 102 for a saved voice and 91 for an edited one, which ends the text
        // short of the dot.
        const float room = std::max(width - 10.0f - (view.unsaved ? 11.0f : 0.0f), 24.0f);
        const quorv_kit::ElidedText name = quorv_kit::elide_text(ui.ctx(), shown, font, room);
        const float y = rect.center().y - name.galley->size().y / 2.0f;
        quorv_kit::paint_text_layout(ui.painter().with_clip_rect(rect.intersect(ui.clip_rect())), rect.min.x + 5.0f, y,
                                     name.galley, theme.text);
        if (view.unsaved) ui.painter().circle_filled({rect.max.x - 9.0f, rect.center().y}, 2.8f, UNSAVED_COLOUR);
    }
    if (!view.voice_name.empty()) toolkit::on_hover_text(ui, std::move(response), shown);
}

// Frames the arrows and the name as one control, its border in the unsaved colour while there are
// unsaved edits. Clicks are acted on after all three parts are laid out; an empty listing disables
// the arrows.
void voice_stepper(Ui& row, const ShellView& view, ActionList& actions, float row_width) {
    const Theme theme = quorv_kit::scoped_theme(row);
    const Color32 stroke = view.unsaved ? UNSAVED_COLOUR.gamma_multiply(0.72f) : theme.border;
    group_frame(theme, stroke).show(row, [&](Ui& group) {
        group.horizontal([&](Ui& inner) {
            inner.set_item_spacing({1.0f, inner.item_spacing().y});
            const bool any = !view.bank_listing.empty();
            const auto arrow = [&](quorv_studio_kit::StaticKey label, quorv_kit::Icon icon) {
                bool clicked = false;
                inner.add_enabled_ui(any, [&](Ui& enabled) {
                    clicked = quorv_kit::hover_button(enabled, {studio_text(inner.ctx(), label), icon, std::nullopt,
                                                                quorv_kit::ButtonVariant::Ghost,
                                                                quorv_kit::HoverButtonSize::Small, false})
                                  .clicked();
                });
                return clicked && any;
            };
            const bool previous = arrow("Previous voice", PREVIOUS_ICON);
            voice_name_field(inner, view, row_width);
            const bool next = arrow("Next voice", NEXT_ICON);
            if (previous || next) {
                // next doubles as the direction, so a click on the previous arrow passes false.
                // The entry's own origin picks the bank, so a step can cross between factory and
                // user voices.
                if (const auto entry = step_voice(view.bank_listing, current_index(view), next)) {
                    push_action(actions, UiAction::load_voice(entry->name, entry->is_user ? bv_engine::BankKind::User
                                                                                          : bv_engine::BankKind::Factory));
                }
            }
        });
    });
}

void save_button(Ui& row, const ShellView& view, ActionList& actions, float row_width, bool chinese) {
    const std::string_view label = chinese ? "保存" : "Save";
    const std::string_view tip = chinese ? "将当前贝斯音色保存到共享音色库" : "Save current bass voice to shared preset bank";
    const std::optional<quorv_kit::Tone> dot =
        view.unsaved ? std::optional(quorv_kit::Tone::Warning) : std::nullopt;
    Response r = deck_button(row, {label, quorv_kit::icons::Save, dot, false, row_width < SAVE_FULL_FROM});
    r = toolkit::on_hover_text_with(row, std::move(r), [&] { return std::string(tip); });
    if (r.clicked()) push_action(actions, UiAction::of(UiActionKind::OpenSaveSheet));
}

// A left click starts or stops the demo, a right click moves to the next groove. The button is
// enabled while audio runs without a message; a message that is present but empty does not disable
// it.
void demo_button(Ui& row, const ShellView& view, ActionList& actions, bool chinese) {
    const bool playing = view.demo_riff_playing;
    const bool idle_reason = view.audio_message && !view.audio_message->empty();
    quorv_kit::KitButton b;
    b.label = studio_text(row.ctx(), playing ? quorv_studio_kit::StaticKey("Stop") : quorv_studio_kit::StaticKey("Demo"));
    b.leading_icon = playing ? STOP_ICON : DEMO_ICON;
    b.variant = playing ? quorv_kit::ButtonVariant::Secondary : quorv_kit::ButtonVariant::Ghost;
    b.selected = playing;
    b.size = quorv_kit::ControlSize::Small;
    b.min_width = 70.0f;
    // Three grooves are there to hear: a right click moves on to the next
    // one, and starts it when the demo is off.
    const std::uint8_t riff = view.demo_riff_index <= 2 ? view.demo_riff_index : 0;
    const auto tip = [&] {
        const std::string groove = std::to_string(riff + 1);
        std::string text = chinese ? "通过当前效果链试听棚录贝斯 DI 干声" : "Audition a studio bass DI groove through the live rack";
        text += chinese ? "\n右键：下一段律动（第 " + groove + " 段，共 3 段）" : "\nRight-click: next groove (" + groove + " of 3)";
        return text;
    };
    Response r;
    row.add_enabled_ui(view.audio_running && !idle_reason, [&](Ui& ui) {
        r = toolkit::on_hover_text_with(ui, quorv_kit::kit_button(ui, b), tip);
    });
    if (r.clicked()) push_action(actions, UiAction::of(UiActionKind::ToggleDemoRiff));
    if (r.secondary_clicked()) {
        // Wraps within the three grooves: 0 goes to 1, and 2 back to 0. The choice is queued ahead
        // of the toggle, so that actions taken in order start a silent demo on the new groove. A
        // playing demo gets no toggle, which would stop it.
        push_action(actions, UiAction::select_demo_riff(static_cast<std::uint8_t>((riff + 1) % 3)));
        if (!playing) push_action(actions, UiAction::of(UiActionKind::ToggleDemoRiff));
    }
}

void tuner_button(Ui& row, const ShellView& view, const ViewState& state, ActionList& actions, bool chinese) {
    const bv_engine::TunerReading& reading = view.tuner;
    std::string note;
    if (reading.present) note = midi_note_name(reading.note);
    quorv_studio_kit::TunerButton t;
    t.label = studio_text(row.ctx(), "Tuner");
    if (reading.present) t.note = note;
    t.hover_text = chinese ? "打开贝斯调音器" : "Open bass instrument tuner";
    t.tolerance = 6.0f;
    t.active = state.tuner_open;
    // No reading gives the automatic state, and cents is then not looked at. Otherwise 3 cents or
    // less either way is in tune: -3.0 still counts, 3.1 does not.
    t.tune_state = !reading.present                  ? quorv_studio_kit::TUNE_AUTOMATIC
                   : std::fabs(reading.cents) <= 3.0f ? quorv_studio_kit::TUNE_IN_TUNE
                                                      : quorv_studio_kit::TUNE_OFF_PITCH;
    t.size = 1;
    t.icon = TUNER_ICON;
    // A label longer than the button's 108 points widens it (to at most 160)
    // instead of giving way, measured with a note so that a reading coming
    // and going moves nothing.
    quorv_studio_kit::TunerButton widest = t;
    widest.note = "C\u266F4";
    const float font_size = quorv_studio_kit::tuner_button_size(quorv_kit::scoped_theme(row), t.size).font_size;
    const float text = quorv_kit::layout_single_line(row.ctx(), quorv_studio_kit::tuner_button_text(widest),
                                                     toolkit::FontId{font_size, toolkit::FontFamily::proportional()})
                           ->size()
                           .x;
    // The sum is rounded up to a whole point before the limits apply: 118.3 gives 119, 90 gives
    // 108 and 170 gives 160.
    t.width = std::clamp(std::ceil(quorv_studio_kit::tuner_text_offset(t.icon) + text + 8.0f), 108.0f, 160.0f);
    if (quorv_studio_kit::tuner_hover_display(row, t).clicked()) {
        push_action(actions, UiAction::set_tuner_open(!state.tuner_open));
    }
}

// Slot buttons and the copy button of the compare pair.
void ab_switcher(Ui& row, const ShellView& view, ActionList& actions) {
    const Theme theme = quorv_kit::scoped_theme(row);
    struct Slot {
        std::string_view letter;
        quorv_studio_kit::StaticKey tooltip;
        Color32 colour;
    };
    static constexpr std::array<Slot, 2> SLOTS{{{"A", "Switch to Slot A", Color32::from_rgb(0x2d, 0xd4, 0xbf)},
                                                {"B", "Switch to Slot B", Color32::from_rgb(0xf5, 0x9e, 0x0b)}}};
    // Any value but 1 counts as slot A, so the highlight, the arrow text and the copy tooltip
    // below all follow one two-way choice.
    const std::uint8_t active = view.active_slot == 1 ? 1 : 0;
    group_frame(theme, theme.border).show(row, [&](Ui& group) {
        group.horizontal([&](Ui& ui) {
            ui.set_item_spacing({1.0f, ui.item_spacing().y});
            const toolkit::FontId letter_font{11.0f, toolkit::FontFamily::proportional()};
            for (std::uint8_t i = 0; i < 2; ++i) {
                auto [rect, r] = ui.allocate_exact_size({24.0f, 24.0f}, toolkit::Sense::click_only());
                const bool is_active = i == active;
                if (ui.is_rect_visible(rect)) {
                    const toolkit::Painter& p = ui.painter();
                    if (is_active) {
                        const Color32 edge = SLOTS[i].colour.linear_multiply(theme.dark ? 0.6f : 0.5f);
                        p.rect(rect, toolkit::CornerRadius::same(5), theme.surface_raised, {1.0f, edge},
                               toolkit::StrokeKind::Inside);
                    } else if (r.hovered) {
                        p.rect_filled(rect, toolkit::CornerRadius::same(5), theme.fill_subtle);
                    }
                    const auto g = quorv_kit::layout_single_line(ui.ctx(), SLOTS[i].letter, letter_font);
                    quorv_kit::paint_text_layout(p, rect.center().x - g->size().x / 2, rect.center().y - g->size().y / 2, g,
                                                 is_active ? theme.text : theme.text_muted);
                }
                if (r.hovered) toolkit::set_cursor_icon(ui.ctx(), toolkit::CursorIcon::PointingHand);
                const std::string_view tip = studio_text(ui.ctx(), SLOTS[i].tooltip);
                if (toolkit::accessibility_enabled(ui.ctx())) {
                    toolkit::widget_info(ui.ctx(), r,
                                         toolkit::WidgetInfo::selected_state(toolkit::WidgetType::Button, true, is_active, std::string(tip)));
                }
                r = toolkit::on_hover_text_with(ui, std::move(r), [&] { return std::string(tip); });
                // The action names no slot. With two slots, a click on the inactive one means a
                // swap; a click on the active one is ignored, or it would switch away from the
                // slot just pressed.
                if (r.clicked() && !is_active) push_action(actions, UiAction::of(UiActionKind::SwapCompareSlots));
            }
            auto [divider, d] = ui.allocate_exact_size({4.0f, 14.0f}, toolkit::Sense::hover());
            ui.painter().line_segment({divider.center().x, divider.min.y}, {divider.center().x, divider.max.y},
                                      {1.0f, theme.border.linear_multiply(0.8f)});

            auto [rect, r] = ui.allocate_exact_size({34.0f, 24.0f}, toolkit::Sense::click_only());
            if (ui.is_rect_visible(rect)) {
                if (r.hovered) ui.painter().rect_filled(rect, toolkit::CornerRadius::same(5), theme.fill_subtle);
                // CopyToOtherSlot carries no direction either, so the arrow and the tooltip are
                // both worked out from active, the slot being copied from.
                const auto g = quorv_kit::layout_single_line(ui.ctx(), active == 0 ? "A→B" : "B→A",
                                                             toolkit::FontId{9.8f, toolkit::FontFamily::proportional()});
                quorv_kit::paint_text_layout(ui.painter(), rect.center().x - g->size().x / 2,
                                             rect.center().y - g->size().y / 2, g, r.hovered ? theme.text : theme.text_muted);
            }
            if (r.hovered) toolkit::set_cursor_icon(ui.ctx(), toolkit::CursorIcon::PointingHand);
            const std::string_view tip = active == 0 ? studio_text(ui.ctx(), "Copy Slot A into Slot B")
                                                     : studio_text(ui.ctx(), "Copy Slot B into Slot A");
            if (toolkit::accessibility_enabled(ui.ctx())) {
                toolkit::widget_info(ui.ctx(), r, toolkit::WidgetInfo::labeled(toolkit::WidgetType::Button, true, std::string(tip)));
            }
            r = toolkit::on_hover_text_with(ui, std::move(r), [&] { return std::string(tip); });
            if (r.clicked()) push_action(actions, UiAction::of(UiActionKind::CopyToOtherSlot));
        });
    });
}

}  // namespace

// The compact form returns early and reserves no room for a dot. The full form does, by measuring
// a copy of the button that has one.
toolkit::Response deck_button(Ui& ui, const DeckButton& button) {
    if (button.compact) {
        return quorv_kit::hover_button(ui, {button.label, button.icon, button.dot, quorv_kit::ButtonVariant::Ghost,
                                            quorv_kit::HoverButtonSize::Small, button.selected});
    }
    quorv_kit::KitButton b;
    b.label = button.label;
    b.leading_icon = button.icon;
    b.tone_dot = button.dot;
    b.variant = quorv_kit::ButtonVariant::Ghost;
    b.size = quorv_kit::ControlSize::Small;
    b.selected = button.selected;
    // The dot comes and goes (unsaved edits, the limiter): its room is kept,
    // so the controls beside the button stay under the pointer.
    quorv_kit::KitButton dotted = b;
    dotted.tone_dot = quorv_kit::Tone::Warning;
    b.min_width = quorv_kit::kit_button_size(ui, dotted).x;
    return quorv_kit::kit_button(ui, b);
}

// Names a MIDI note with its octave, counting 60 as C4. Division gives the octave and the
// remainder the letter: 23 is 1 remainder 11, so B0. The subtraction is done in int, so notes 0 to
// 11 get octave -1.
std::string midi_note_name(std::uint8_t note) {
    return std::string(NOTE_NAMES[note % 12]) + std::to_string(int(note / 12) - 1);
}

// Finds the neighbour of the current voice, going round at both ends. An empty listing has to
// return first, because the size is used as a divisor below.
std::optional<VoiceListEntry> step_voice(std::span<const VoiceListEntry> listing, std::optional<std::size_t> current,
                                         bool forwards) {
    if (listing.empty()) return std::nullopt;
    const std::size_t n = listing.size();
    // With no place to step from, or an index past the end, forwards starts at the first entry and
    // backwards at the last.
    if (!current || *current >= n) return listing[forwards ? 0 : n - 1];
    // With five entries, forwards from 4 gives 5 % 5 = 0 and backwards from 0 gives (0 + 5 - 1) %
    // 5 = 4. Adding n before taking 1 away keeps the unsigned index from wrapping below zero.
    return listing[forwards ? (*current + 1) % n : (*current + n - 1) % n];
}

void deck_row(Ui& row, const ShellView& view, ViewState& state, ActionList& actions) {
    // Read before anything is added, because the free width shrinks as controls are laid out and
    // would no longer be the row's.
    const float width = row.available_width();
    const bool chinese = ui_is_chinese(row.ctx());
    voice_stepper(row, view, actions, width);
    save_button(row, view, actions, width, chinese);
    quorv_kit::vertical_divider(row);
    ab_switcher(row, view, actions);
    // Laid out from the right, so the code order is the reverse of what is seen: demo stands at
    // the far end, then the tuner, and the guard nearest the middle. In an embedded view the guard
    // takes the far end itself.
    row.scope_with_layout(toolkit::Layout::right_to_left(toolkit::Align::Center), [&](Ui& end) {
        end.set_item_spacing({4.0f, end.item_spacing().y});
        if (!view.embedded) {
            demo_button(end, view, actions, chinese);
            quorv_kit::vertical_divider(end);
            tuner_button(end, view, state, actions, chinese);
            quorv_kit::vertical_divider(end);
        }
        peak_guard_panel(end, peak_guard_inputs(view, state, width < GUARD_FULL_FROM), view, actions);
    });
}

void deck_panel(const Context& ctx, const ShellView& view, ViewState& state, ActionList& actions) {
    const Theme theme = quorv_kit::context_theme(ctx);
    toolkit::Frame frame;
    frame.inner_margin = {DECK_MARGIN_X, DECK_MARGIN_X, 0.0f, 0.0f};
    frame.fill = theme.surface;
    const auto shown = toolkit::Panel::top(toolkit::Id::from_text(DECK_ID))
                           .exact_height(DECK_HEIGHT)
                           .frame(frame)
                           .show(ctx, [&](Ui& ui) {
                               // A strip as high as the framed groups, centred, so
                               // every item of the row shares one centre line.
                               const Rect room = ui.max_rect();
                               const Rect strip = Rect::from_center_size(room.center(), {room.width(), DECK_ROW_HEIGHT});
                               Ui row = ui.new_child(toolkit::UiBuilder{}.id_salt("row").with_max_rect(strip).with_layout(
                                   toolkit::Layout::left_to_right(toolkit::Align::Center)));
                               row.set_item_spacing({5.0f, row.item_spacing().y});
                               deck_row(row, view, state, actions);
                           });
    const Rect r = shown.response.rect;
    const toolkit::Painter painter = toolkit::layer_painter(ctx, shown.response.layer_id);
    // The panel's own separator, as the toolkit's panels draw it, then the inset rule.
    const toolkit::Stroke panel_line = toolkit::current_style(ctx)->visuals.widgets.noninteractive.bg_stroke;
    painter.line_segment({r.min.x, r.max.y - 0.5f}, {r.max.x, r.max.y - 0.5f}, panel_line);
    // Half a point up puts a one-point line wholly inside the panel. This rule stops 12 points
    // short at both ends and lies over the full-width line, so it has to be drawn second.
    painter.line_segment({r.min.x + DECK_MARGIN_X, r.max.y - 0.5f}, {r.max.x - DECK_MARGIN_X, r.max.y - 0.5f},
                         {1.0f, theme.border.gamma_multiply(SEPARATOR_FADE)});
}

}  // namespace brontavale
