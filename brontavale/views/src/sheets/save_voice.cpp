// The save-voice sheet: where the current voice comes from, a summary of
// it, the name to save it under, and for a user voice its deletion.
#include <algorithm>
#include <string>

#include "brontavale/views/app_modals.hpp"
#include "brontavale/views/chrome.hpp"
#include "brontavale/views/sheets.hpp"
#include "bv_engine/voice_files.hpp"
#include "platform/ascii_case.hpp"
#include "quorv_kit/buttons.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/dialogs.hpp"
#include "quorv_kit/fields.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/numeric.hpp"
#include "quorv_kit/scopes.hpp"
#include "quorv_kit/text.hpp"
#include "quorv_kit/text_fit.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_studio_kit/color.hpp"
#include "toolkit/containers.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/widgets.hpp"

namespace brontavale {
namespace {

using toolkit::Ui;

// Draws the sheet in which the current voice is saved or deleted. save_voice_sheet is the way in:
// it runs save_voice_body inside a modal, which stacks the summary card, the name row, a note when
// the typed name is also a factory voice's, and a delete button for a user voice. The typed name
// lives in ViewState and is edited there directly, while saving, deleting and closing are pushed
// to the ActionList for the dispatcher to carry out. The name row runs before the note, so the
// note follows what was typed in the same pass.
constexpr float NAME_SIZE = 15.5f;
constexpr float NAME_ROW_HEIGHT = 24.0f;
// Width held back for the "edited" chip beside the name; voice_summary subtracts it only when that
// chip is drawn.
constexpr float CHIP_ROOM = 64.0f;
constexpr float SAVE_BUTTON_ROOM = 128.0f;
constexpr float NAME_FIELD_MIN = 160.0f;
constexpr quorv_kit::Icon SAVE_DELETE_ICON = 81;

std::string pick_text(bool chinese, std::string_view en, std::string_view zh) { return std::string(chinese ? zh : en); }

// The voice's name, cut with an ellipsis where it does not fit its room.
void summary_name(Ui& ui, std::string_view name, float width) {
    const toolkit::FontId font{NAME_SIZE, toolkit::FontFamily::proportional()};
    const quorv_kit::ElidedLine line = quorv_kit::elide_label_keep_tail(ui.ctx(), name, {}, font, width);
    ui.allocate_ui_with_layout({width, NAME_ROW_HEIGHT}, toolkit::Layout::left_to_right(toolkit::Align::Center),
                               [&](Ui& cell) {
                                   // The cell keeps its full width even for a short name, so the
                                   // chip after it does not move with the length of the name.
                                   cell.set_min_width(width);
                                   cell.set_min_height(NAME_ROW_HEIGHT);
                                   // Wrapping is off because the text has already been cut to the
                                   // width; a wrapped second line would break the fixed row
                                   // height.
                                   toolkit::Response r = toolkit::label(
                                       cell, toolkit::RichText(line.galley->text).with_size(NAME_SIZE).with_wrap(false));
                                   // The tooltip carries the full name, and only a cut name needs
                                   // one.
                                   if (line.elided) toolkit::on_hover_text(cell, std::move(r), name);
                               });
}

}  // namespace

// The count walks the chain, not the slots, so a module that is enabled but not chained does not
// count. The total is the number of module kinds, not the length of the chain: five chained
// modules with two switched off give 3 active.
std::string summary_modules_text(const bv_engine::RackState& rack, bool chinese) {
    std::uint32_t active = 0;
    for (const bv_engine::ModuleKind k : rack.chain.entries()) {
        const std::size_t i = bv_engine::kind_index(k);
        // The index is checked against the slot array before the slot is read.
        if (i < rack.modules.size() && rack.modules[i].enabled) ++active;
    }
    const std::string a = std::to_string(active);
    const std::string total = std::to_string(bv_engine::MODULE_KIND_COUNT);
    return chinese ? "已启用 " + a + " / " + total : a + " of " + total + " active";
}

// The sign is decided on the formatted text, so it agrees with the digits shown. With
// always_signed set, zero gets a plus as well; text that starts with a minus is returned as it is.
std::string summary_master_text(float level_db, bool always_signed) {
    const std::string text = quorv_kit::format_number(double(level_db), {1, "dB", false, nullptr});
    if (!always_signed || text.starts_with('-')) return text;
    std::string with_sign(1, '+');
    with_sign += text;
    return with_sign;
}

// Rows depend on what the caller fills in: a null rack leaves out both the module and the master
// row, and an unset custom_voices leaves out its row.
void voice_summary(Ui& ui, const VoiceSummary& summary) {
    ui.set_item_spacing({ui.item_spacing().x, 8.0f});
    ui.horizontal([&](Ui& row) {
        const float room = row.available_width();
        // A row 300 wide leaves 236 for the name of an edited voice and the full 300 otherwise.
        // The floor of 80 keeps the name readable in a narrow row: at 120 the rest would be 56, so
        // the name takes 80.
        summary_name(row, summary.name, std::max(summary.edited ? room - CHIP_ROOM : room, 80.0f));
        if (summary.edited) {
            quorv_kit::Chip chip;
            chip.label = summary.chinese ? "已修改" : "edited";
            chip.selected = true;
            chip.read_only = true;
            quorv_kit::removable_chip(row, chip);
        }
    });
    const toolkit::Color32 value_colour = quorv_kit::scoped_theme(ui).text;
    if (summary.rack != nullptr) {
        quorv_kit::label_value_row(ui, summary.chinese ? "模块" : "Modules",
                                   summary_modules_text(*summary.rack, summary.chinese), value_colour, false);
        quorv_kit::label_value_row(ui, summary.chinese ? "总输出" : "Master",
                                   summary_master_text(summary.rack->master_level_db, summary.signed_master),
                                   value_colour, false);
    }
    if (summary.custom_voices) {
        quorv_kit::label_value_row(ui, summary.chinese ? "自定义音色" : "Custom voices", *summary.custom_voices,
                                   value_colour, false);
    }
}

// The same white space the dispatcher trims from a typed name.
std::string_view trimmed_draft(std::string_view draft) { return bv_engine::trim_white_space(draft); }

// Finds the first factory voice with the typed name, ignoring ASCII case, so "deep funk" finds
// "Deep Funk". Letters outside ASCII have to match exactly. The result is a copy of the entry, not
// a pointer into the index.
std::optional<VoiceListEntry> matching_factory_voice(std::span<const VoiceListEntry> index, std::string_view draft) {
    const std::string_view name = trimmed_draft(draft);
    // A blank draft names nothing, so the note stays away until something is typed.
    if (name.empty()) return std::nullopt;
    for (const VoiceListEntry& entry : index) {
        if (!entry.is_user && platform::equal_ignoring_ascii_case(entry.name, name)) return entry;
    }
    return std::nullopt;
}

// A typed name comes first: " Deep " gives a save as "Deep", even while a user voice is loaded.
// With a blank draft a user voice is saved under its own name, provided it has one. In the
// remaining cases the button is disabled and carries no action.
SaveButtonForm save_button_form(std::string_view draft, VoiceOrigin origin, std::string_view voice_name, bool chinese) {
    const std::string_view name = trimmed_draft(draft);
    const std::string_view save_voice = chinese ? "保存音色" : "Save voice";
    if (!name.empty()) return {save_voice, true, UiAction::save_voice_as(std::string(name))};
    if (origin == VoiceOrigin::UserVoice) {
        const bool enabled = !voice_name.empty();
        return {chinese ? "保存" : "Save", enabled,
                enabled ? std::optional(UiAction::of(UiActionKind::SaveVoice)) : std::nullopt};
    }
    return {save_voice, false, std::nullopt};
}

// Handles focus, the field and the button in that order, since each step relies on the one before:
// focus needs the field's id, and the button needs the text the field has just changed.
void save_voice_name_row(Ui& ui, ViewState& state, const ShellView& view, ActionList& actions) {
    const bool chinese = ui_is_chinese(ui.ctx());
    ui.horizontal([&](Ui& row) {
        const toolkit::Context& ctx = row.ctx();
        const std::uint64_t salt = toolkit::Id::from_text("preset-name").value;
        // This has to be the id the field gives its inner editor, so it is built from the same row
        // and the same salt that are passed to text_field below. Changing one without the other
        // would send the focus request to nothing.
        const toolkit::Id editor = quorv_kit::text_field_id(row, salt).with("text");
        if (state.focus_voice_name) {
            toolkit::request_focus(ctx, editor);
            // The request is meant for one pass; left set, it would pull the focus back to the
            // field on each frame.
            state.focus_voice_name = false;
        }
        // Edited in place, so a redone pass shows what was typed; the action
        // makes it the application's.
        const std::string before = state.voice_name_draft;
        std::string& draft = state.voice_name_draft;
        // A row of 400 with a spacing of 8 gives the field 400 - 128 - 8 = 264. At 250 the rest
        // would be 114, so the field takes its minimum of 160.
        const float width = std::max(row.available_width() - SAVE_BUTTON_ROOM - row.item_spacing().x, NAME_FIELD_MIN);
        const std::string placeholder = pick_text(chinese, "Name this voice…", "输入音色名称…");
        const std::string label = pick_text(chinese, "Voice name", "音色名称");
        quorv_kit::TextField field{.width = width, .id_salt = salt, .text = draft, .placeholder = placeholder};
        field.label = label;
        const quorv_kit::TextFieldOutput out = quorv_kit::text_field(row, field);
        // Only raised here, not cleared, since other text fields report through the same flag.
        if (out.response.has_focus()) state.text_field_focused = true;
        // Compared with the copy taken before the field ran, so an action goes out only in a pass
        // where the text changed.
        if (draft != before) push_action(actions, UiAction::set_voice_name_draft(draft));
        // Submitting from the field needs a name; with a blank draft it does nothing, even where
        // the button offers to save the user voice in place.
        if (out.submitted && !trimmed_draft(draft).empty()) {
            push_action(actions, UiAction::save_voice_as(std::string(trimmed_draft(draft))));
        }

        // Worked out after the field has run, so the label and the enabled state match the text as
        // it stands now.
        const SaveButtonForm form = save_button_form(draft, view.voice_origin, view.voice_name, chinese);
        row.add_enabled_ui(form.enabled, [&](Ui& cell) {
            quorv_kit::KitButton b;
            b.label = form.label;
            b.variant = quorv_kit::ButtonVariant::Primary;
            // Asks for the reserved width, but for no more than the row has left, and never for a
            // negative one.
            b.min_width = std::min(SAVE_BUTTON_ROOM, std::max(cell.available_width(), 0.0f));
            if (quorv_kit::kit_button(cell, b).clicked() && form.action) push_action(actions, *form.action);
        });
    });
}

void save_voice_body(Ui& ui, const ShellView& view, bool chinese, ViewState& state, ActionList& actions) {
    const quorv_kit::Theme theme = quorv_kit::scoped_theme(ui);
    toolkit::Frame card;
    // In the dark theme the card is mixed towards the background to set it off from the sheet; the
    // light theme uses the surface colour as it is.
    card.fill = theme.dark ? quorv_kit::mix_color(theme.surface, theme.background, 0.28f) : theme.surface;
    card.stroke = {1.0f, quorv_studio_kit::linear_fade(theme.border, theme.dark ? 0.80f : 0.92f)};
    card.inner_margin = {14.0f, 14.0f, 11.0f, 11.0f};
    card.corner_radius = toolkit::CornerRadius::same(10);
    card.show(ui, [&](Ui& inner) {
        inner.set_width(inner.available_width());
        // The card asks for a signed master level and passes no custom voice count, so that row
        // does not appear here.
        voice_summary(inner, {view.voice_name, view.unsaved, view.rack, chinese, true, std::nullopt});
    });
    ui.add_space(6.0f);
    save_voice_name_row(ui, state, view, actions);

    // The draft is read again here, after the name row may have changed it.
    if (const auto factory = matching_factory_voice(view.bank_listing, state.voice_name_draft)) {
        ui.add_space(6.0f);
        const std::string note = quorv_kit::replace_placeholder(
            chinese ? "“{name}”是原厂音色 — 您的保存将新建为我的音色，原厂音色保持只读。"
                    : "{name} is a factory voice — your save is a second voice under Yours, and the factory one stays "
                      "read-only.",
            "name", factory->name);
        // Chinese text has no spaces to wrap at, so break marks are put in before it is laid out
        // with wrapping on.
        toolkit::label(ui, toolkit::RichText(chinese ? quorv_kit::mark_word_breaks(note) : note)
                               .with_size(11.0f)
                               .with_color(ui.visuals().weak_text())
                               .with_wrap(true));
    }

    // A factory voice or an unsaved rack has nothing of the user's to delete.
    if (view.voice_origin == VoiceOrigin::UserVoice) {
        ui.add_space(4.0f);
        quorv_kit::KitButton b;
        b.label = chinese ? "删除当前音色" : "Delete this voice";
        b.leading_icon = SAVE_DELETE_ICON;
        b.variant = quorv_kit::ButtonVariant::Ghost;
        b.size = quorv_kit::ControlSize::Auto;
        b.tone_dot = quorv_kit::Tone::Danger;
        if (quorv_kit::kit_button(ui, b).clicked()) {
            // The close goes in ahead of the question, so that the confirmation does not have to
            // share the screen with this sheet.
            push_action(actions, UiAction::set_save_sheet_open(false));
            // Names the loaded voice, not the draft, which may hold a different name by now.
            push_action(actions, UiAction::ask_delete_voice(std::string(view.voice_name)));
        }
    }
}

void save_voice_sheet(const toolkit::Context& ctx, const ShellView& view, ViewState& state, ActionList& actions) {
    if (!state.save_sheet_open) return;
    const bool chinese = ui_is_chinese(ctx);
    const auto content = [&](Ui& ui) { save_voice_body(ui, view, chinese, state, actions); };
    // Closing the modal does not touch save_sheet_open here; the flag is left for the dispatcher
    // to change through the action.
    if (quorv_kit::show_modal(save_voice_modal_options(view.voice_origin, chinese), ctx, content).closed) {
        push_action(actions, UiAction::set_save_sheet_open(false));
    }
}

}  // namespace brontavale
