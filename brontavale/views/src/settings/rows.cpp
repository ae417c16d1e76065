// The settings window's rows: the row layout, the audio rows, the appearance
// and language rows, the version row and the plug-in's host row.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "brontavale/views/settings.hpp"
#include "bv_engine/acceptance.hpp"
#include "quorv_kit/buttons.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/text_fit.hpp"
#include "quorv_kit/rows.hpp"
#include "quorv_kit/segmented.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/containers.hpp"
#include "toolkit/widgets.hpp"

namespace brontavale {
namespace {

using quorv_kit::Catalog;
using quorv_kit::catalog_lookup;
using toolkit::Align;
using toolkit::Layout;
using toolkit::Ui;

// Draws the settings rows and reports edits. Rows go through settings_row, which places the
// control beside or below its label according to the width. A picked value is normally pushed as a
// UiAction and the shown value stays as it was passed in; the language row instead sets the
// language on the toolkit context. The choice functions turn stored values into control indices
// with a fallback for values not in the list, and the rows use the same tables to turn a picked
// index back into a value. The delay and rate helpers feed both the buffer description and the
// audio summary.
constexpr float SIDE_BY_SIDE_WITH_DESCRIPTION = 440.0f;
// A row without a description can stay side by side in less room. At a width of 360 it does, while
// a row with a description is stacked.
constexpr float SIDE_BY_SIDE_WITHOUT = 300.0f;
constexpr float CONTROL_MAX_WIDTH = 300.0f;
constexpr float LABEL_GAP = 12.0f;
constexpr float LABEL_MIN_WIDTH = 120.0f;
constexpr float STACK_GAP = 8.0f;
constexpr float STACKED_CONTROL_HEIGHT = 32.0f;
constexpr float MIN_ROW_HEIGHT = 28.0f;
// Floor for the language select, applied even when the control has less room than this.
constexpr float LANGUAGE_SELECT_MIN = 72.0f;
constexpr float CONTROL_TEXT_SIZE = 12.0f;
// What the kit's segment painter keeps around a label, and its track's inset.
constexpr float SEGMENT_INSET = 8.0f;
// Added only for segments that carry an icon.
constexpr float SEGMENT_ICON_ADVANCE = 21.0f;
constexpr float SEGMENT_TRACK_INSET = 4.0f;

// Turns a fixed text into a numeric id. Controls need different texts to get different ids.
std::uint64_t salt(std::string_view text) { return toolkit::Id::from_text(text).value; }

// Looks in the kit's own catalog for the active language, by key, while catalog_lookup reads the
// studio's texts.
std::string_view kit_text(const Catalog& studio, std::string_view key) {
    return quorv_kit::kit_catalog_lookup(studio.active, key);
}

// A number with one decimal, as the unit formatting expects it ("5.3 ms").
std::string one_decimal(double value, std::string_view unit) {
    char buffer[48];
    // Rounds to one decimal, so 5.333 becomes "5.3". The size argument keeps the write inside the
    // buffer.
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return std::string(buffer) + std::string(unit);
}

std::string hz_text(const Catalog& studio, std::uint32_t hz) {
    // The plain form is the number and " Hz", for example "48000 Hz", and the studio kit then
    // formats it for the catalog.
    return quorv_studio_kit::format_unit_value(studio, std::to_string(hz) + " Hz");
}

double latency_ms(std::uint32_t frames, std::uint32_t rate) {
    // 256 frames at 48000 give 256 * 1000 / 48000, about 5.33 ms. A rate of 0 is counted as 1, so
    // there is no division by zero.
    return double(frames) * 1000.0 / double(std::max<std::uint32_t>(rate, 1));
}

// The 12-point text some rows hold instead of a control.
void control_text(Ui& ui, std::string_view text) {
    // The empty RichText carries only the style; the words come from the separate text argument.
    toolkit::label(ui, text, toolkit::RichText("").with_size(CONTROL_TEXT_SIZE).with_wrap(false));
}

// Takes the room that is left, but no more than 300.
float control_width(const Ui& ui) { return std::min(ui.available_width(), CONTROL_MAX_WIDTH); }

// Shared by the input and output rows. List entry 0 means the system default and entry i means
// devices[i - 1], the same numbering device_choice uses.
void device_row(Ui& ui, const Catalog& studio, std::string_view label, std::string_view id_salt,
                quorv_studio_kit::StaticKey default_label, std::span<const std::string> devices,
                const std::optional<std::string>& requested, bool input, ActionList& actions) {
    settings_row(ui, label, {}, false, [&](Ui& control) {
        thread_local std::vector<quorv_kit::SelectOption> options;  // this thread's rows' list, kept
        // The input and output rows share this list on a thread, so it must be emptied before it
        // is filled. Clearing keeps the storage for the next row or frame.
        options.clear();
        options.reserve(devices.size() + 1);
        // Must stay first, because index 0 is read back as no named device.
        options.push_back({catalog_lookup(studio, "Follow the OS"), catalog_lookup(studio, default_label.text())});
        for (const std::string& name : devices) options.push_back({std::nullopt, name});
        quorv_kit::Select select;
        select.width = control_width(control);
        select.id_salt = salt(id_salt);
        select.prompt = catalog_lookup(studio, "System default");
        std::size_t chosen = device_choice(devices, requested);
        // Keeps the index from before the select runs, since select_field may overwrite chosen.
        const std::size_t shown = chosen;
        // Picking the entry that is already shown queues nothing.
        if (quorv_kit::select_field(control, select, chosen, options).changed() && chosen != shown) {
            std::optional<std::string> name;
            // With devices {"A", "B"}, index 2 gives devices[1], which is "B". Index 0 leaves name
            // empty, which requests the system default.
            if (chosen > 0 && chosen <= devices.size()) name = devices[chosen - 1];
            push_action(actions, input ? UiAction::set_input_device(std::move(name))
                                       : UiAction::set_output_device(std::move(name)));
        }
    });
}

// The least room each segment needs to show its label uncut (its text, the
// painter's 8-point inset and an icon's advance).
template <std::size_t N>
std::array<float, N> segment_needs(const Ui& ui, const std::array<quorv_kit::Segment, N>& segments) {
    const quorv_kit::SegmentMetrics m = quorv_kit::segment_metrics(quorv_kit::scoped_theme(ui), quorv_kit::ControlSize::Auto);
    const toolkit::FontId font{m.font_size, toolkit::FontFamily::proportional()};
    std::array<float, N> needs{};
    for (std::size_t i = 0; i < N; ++i) {
        // A label 40 wide needs 40 + 8 = 48, or 69 with an icon.
        needs[i] = quorv_kit::text_width(ui.ctx(), segments[i].label, font) + SEGMENT_INSET +
                   (segments[i].icon != quorv_kit::NO_ICON ? SEGMENT_ICON_ADVANCE : 0.0f);
    }
    return needs;
}

// True when the labels can be shown uncut in the given width. Callers use it before drawing, to
// stack the row or shorten the texts.
template <std::size_t N>
bool segments_fit(const Ui& ui, const std::array<quorv_kit::Segment, N>& segments, float width) {
    const auto needs = segment_needs(ui, segments);
    // The track takes its inset first, so a control 300 wide has 296 for its segments.
    return quorv_kit::fits_in_row(needs, 0.0f, width - SEGMENT_TRACK_INSET);
}

// A segmented control `width` wide (the room when none); the picked index
// when it changed.
template <std::size_t N>
std::optional<std::size_t> segments_across(Ui& ui, std::string_view id_salt, std::size_t selected,
                                           const std::array<quorv_kit::Segment, N>& segments,
                                           std::optional<float> width = std::nullopt) {
    quorv_kit::SegmentedControl control;
    // Without a width the control fills the room, as the sample rate and buffer rows want.
    control.width = width.value_or(ui.available_width());
    control.id_salt = salt(id_salt);
    std::size_t picked = selected;
    // An empty result covers both no click and a click on the selected segment, so callers can
    // treat a value as a real change.
    if (quorv_kit::segmented_control(ui, control, picked, segments).changed() && picked != selected) return picked;
    return std::nullopt;
}

// A row of one segmented control at min(width, 300): beside its label when
// its labels fit there uncut, else below it.
template <std::size_t N>
std::optional<std::size_t> segment_row(Ui& ui, std::string_view label, std::string_view id_salt, std::size_t selected,
                                       const std::array<quorv_kit::Segment, N>& segments) {
    const float width = ui.available_width();
    const SettingsRowLayout layout = settings_row_layout(width, false);
    // At a width of 500 the label share is 240, which leaves min(500 - 240 - 12, 300) = 248.
    // settings_row can only narrow the label from this share, so the control gets at least the
    // room measured here.
    const float beside = std::min(width - layout.label_width - LABEL_GAP, CONTROL_MAX_WIDTH);
    // Only forces stacking. When the labels fit, settings_row may still stack because the whole
    // row is too narrow.
    const bool stack = !segments_fit(ui, segments, beside);
    std::optional<std::size_t> picked;
    // The callback runs inside this call, so picked is filled before the function returns.
    settings_row(ui, label, {}, stack, [&](Ui& control) {
        picked = segments_across(control, id_salt, selected, segments, control_width(control));
    });
    return picked;
}

}  // namespace

// --- Choice tables ---------------------------------------------------------------------

std::size_t sample_rate_choice(std::uint32_t hz) {
    // A rate missing from the table selects index 1, so the control always has a valid segment to
    // mark. The stored rate itself is not changed.
    const auto* at = std::find(SAMPLE_RATE_CHOICES.begin(), SAMPLE_RATE_CHOICES.end(), hz);
    return at == SAMPLE_RATE_CHOICES.end() ? 1 : std::size_t(at - SAMPLE_RATE_CHOICES.begin());
}

std::size_t buffer_choice(std::uint32_t frames) {
    const auto* at = std::find(BUFFER_CHOICES.begin(), BUFFER_CHOICES.end(), frames);
    // A size missing from the table selects index 2. latency_settings_row checks the table first,
    // so an unlisted server size does not end up here.
    return at == BUFFER_CHOICES.end() ? 2 : std::size_t(at - BUFFER_CHOICES.begin());
}

std::size_t accent_choice(appearance_core::Accent accent) {
    const auto* at = std::find(ACCENT_CHOICES.begin(), ACCENT_CHOICES.end(), accent);
    // An accent missing from the table shows as the first one.
    return at == ACCENT_CHOICES.end() ? 0 : std::size_t(at - ACCENT_CHOICES.begin());
}

// Gives the select's index: 0 for the system default, otherwise the position plus one. With
// devices {"A", "B"} a request for "B" gives 2.
std::size_t device_choice(std::span<const std::string> devices, const std::optional<std::string>& requested) {
    if (!requested) return 0;
    const auto at = std::find(devices.begin(), devices.end(), *requested);
    // A requested device that is not in the list is shown as entry 0; the request is left alone.
    // When names repeat, the first match is taken.
    return at == devices.end() ? 0 : std::size_t(at - devices.begin()) + 1;
}

// --- Texts ------------------------------------------------------------------------------

namespace {

// Written over `out`, whose storage is reused.
void delay_at_rate_into(std::string& out, const Catalog& studio, std::string_view text, std::uint32_t frames,
                        std::uint32_t rate) {
    // Delay and rate are formatted as units first and then inserted by name, so a translation may
    // reorder them.
    const std::string delay =
        quorv_studio_kit::format_unit_value(studio, one_decimal(latency_ms(frames, rate), " ms"));
    const std::string hz = hz_text(studio, rate);
    const quorv_kit::NamedValue values[] = {{"delay", delay}, {"rate", hz}};
    quorv_kit::format_catalog_text_into(out, catalog_lookup(studio, text), values);
}

// The English sentence is also the text passed to the catalog lookup, so rewording it changes
// which entry is found. The placeholder names must match those in delay_at_rate_into.
constexpr std::string_view BUFFER_DESCRIPTION = "{delay} at {rate}.";
constexpr std::string_view SERVER_BUFFER_DESCRIPTION = "Set by the audio server: {delay} at {rate}.";

}  // namespace

// Returns a new string. The buffer row calls delay_at_rate_into directly to reuse its own storage.
std::string buffer_description(const Catalog& studio, std::uint32_t frames, std::uint32_t rate) {
    std::string out;
    delay_at_rate_into(out, studio, BUFFER_DESCRIPTION, frames, rate);
    return out;
}

std::string server_buffer_description(const Catalog& studio, std::uint32_t frames, std::uint32_t rate) {
    std::string out;
    delay_at_rate_into(out, studio, SERVER_BUFFER_DESCRIPTION, frames, rate);
    return out;
}

std::optional<std::string> audio_summary_text(const Catalog& studio, const bv_engine::StoredAudio& requested,
                                              const AppliedAudio* session) {
    // No session means no summary, and audio_summary_line then draws no box.
    if (session == nullptr) return std::nullopt;
    // While the session's settings differ from the request, its device and numbers do not answer
    // that request, so a progress text stands in for them.
    if (!(session->settings == requested)) return std::string(catalog_lookup(studio, "Applying device settings…"));
    const std::string frames_value = std::to_string(session->buffer_frames);
    const quorv_kit::NamedValue frames[] = {{"value", frames_value}};
    // Builds device, rate, frames and delay in a fixed order. For 256 frames at 48000 the parts
    // are "48000 Hz", "256 frames" and "5.3 ms" before translation and unit formatting.
    std::string text = session->device_name;
    text += " · ";
    text += hz_text(studio, session->sample_rate);
    text += " · ";
    text += quorv_kit::format_catalog_text(catalog_lookup(studio, "{value} frames"), frames);
    text += " (";
    text += quorv_studio_kit::format_unit_value(
        studio, one_decimal(latency_ms(session->buffer_frames, session->sample_rate), " ms"));
    text += ")";
    return text;
}

// --- Row layout ---------------------------------------------------------------------------

SettingsRowLayout settings_row_layout(float width, bool has_description) {
    SettingsRowLayout layout;
    layout.side_by_side = width >= (has_description ? SIDE_BY_SIDE_WITH_DESCRIPTION : SIDE_BY_SIDE_WITHOUT);
    // The label gets 48 percent of the width but at least 120: 500 gives 240, while 200 gives 96
    // and is raised to 120. The floor takes over below a width of 250.
    layout.label_width = std::max(0.48f * std::max(width, 120.0f), 120.0f);
    return layout;
}

// Lays out label, optional description and control. The control callback runs once, in whichever
// branch is taken, and only during this call. An empty description lowers the width needed for
// side by side; always_stack overrides that test.
void settings_row(Ui& ui, std::string_view label_text, std::string_view description_text, bool always_stack,
                  toolkit::FunctionRef<void(Ui&)> control) {
    // Wrapped Japanese and Chinese break between words, not inside them.
    std::string marked_label, marked_description;  // used only by CJK texts
    // The marked strings belong to this function, because the returned views may point into them
    // and are used until the row is drawn.
    const std::string_view label = quorv_kit::mark_word_breaks_in(label_text, marked_label);
    const std::string_view description = quorv_kit::mark_word_breaks_in(description_text, marked_description);
    const quorv_kit::Theme theme = quorv_kit::scoped_theme(ui);
    const float width = ui.available_width();
    SettingsRowLayout layout = settings_row_layout(width, !description.empty());
    // A short label leaves its column's spare room to the control, so a value
    // is not cut beside empty space; a long one keeps its share and wraps.
    const toolkit::Context& ctx = ui.ctx();
    // The widest of label and description, measured as single lines, decides how much of the label
    // column is needed.
    float wanted = quorv_kit::text_width(ctx, label, toolkit::FontId{13.0f, toolkit::FontFamily::proportional()});
    if (!description.empty()) {
        wanted = std::max(wanted, quorv_kit::text_width(ctx, description, toolkit::FontId{11.0f, toolkit::FontFamily::proportional()}));
    }
    // At a width of 500 the share is 240: a text 90.3 wide gives 93 and is raised to 120, one of
    // 180.2 gives 183, and one of 400 is held at 240 and wraps. The inner min keeps the lower
    // bound from passing the upper one, which std::clamp requires. Rounding up and adding 2 leaves
    // slack, so a text that just fits does not wrap.
    layout.label_width = std::clamp(std::ceil(wanted) + 2.0f, std::min(LABEL_MIN_WIDTH, layout.label_width), layout.label_width);
    if (layout.side_by_side && !always_stack) {
        // Measured with the final label width, since narrowing the column can add wrapped lines.
        const float label_height =
            quorv_kit::settings_row_height(ui, theme, quorv_kit::NO_ICON, label, description, layout.label_width);
        // The tallest of the minimum, the label block and an interactive control sets the height,
        // so wrapped text makes the row grow.
        const float height = std::max({MIN_ROW_HEIGHT, label_height, ui.spacing().interact_size.y});
        ui.allocate_ui_with_layout({width, height}, Layout::left_to_right(Align::Center), [&](Ui& row) {
            row.set_min_height(height);
            quorv_kit::settings_row(row, theme, quorv_kit::NO_ICON, label, description, layout.label_width);
            // Item spacing is subtracted so the total gap is LABEL_GAP; with a spacing of 8 only 4
            // is added.
            row.add_space(LABEL_GAP - row.item_spacing().x);
            // Right to left puts the control against the right edge. A callback that adds several
            // widgets would get the first one rightmost.
            row.scope_with_layout(Layout::right_to_left(Align::Center), [&](Ui& right) { control(right); });
        });
        // Without this return the stacked branch would draw the label and control a second time.
        return;
    }
    ui.vertical([&](Ui& column) {
        // Vertical spacing is zeroed so that STACK_GAP alone separates label and control.
        column.set_item_spacing({column.item_spacing().x, 0.0f});
        // The label has a line of its own here, so it takes the full width and not the label
        // column's share.
        quorv_kit::settings_row(column, theme, quorv_kit::NO_ICON, label, description, width);
        column.add_space(STACK_GAP);
        column.allocate_ui_with_layout({width, STACKED_CONTROL_HEIGHT}, Layout::left_to_right(Align::Center),
                                       [&](Ui& row) {
                                           row.set_min_height(STACKED_CONTROL_HEIGHT);
                                           control(row);
                                       });
    });
}

// --- Rows -------------------------------------------------------------------------------------

void input_device_row(Ui& ui, const Catalog& studio, const AudioRowsInput& audio, ActionList& actions) {
    // audio.requested is dereferenced without a test here and in the other audio rows, so it must
    // point to settings. settings_page_input supplies defaults when there is no draft.
    device_row(ui, studio, catalog_lookup(studio, "Input"), "audio-input", "System default input", audio.inputs,
               audio.requested->input, true, actions);
}

void output_device_row(Ui& ui, const Catalog& studio, const AudioRowsInput& audio, ActionList& actions) {
    // The false argument makes device_row queue the output action.
    device_row(ui, studio, catalog_lookup(studio, "Output"), "audio-output", "System default output", audio.outputs,
               audio.requested->output, false, actions);
}

void sample_rate_row(Ui& ui, const Catalog& studio, const AudioRowsInput& audio, ActionList& actions) {
    // Stacking is forced, so the segments get the full width of the row.
    settings_row(ui, catalog_lookup(studio, "Sample rate"), catalog_lookup(studio, "Audio interface clock."), true,
                 [&](Ui& control) {
                     std::array<std::string, SAMPLE_RATE_CHOICES.size()> texts;
                     std::array<quorv_kit::Segment, SAMPLE_RATE_CHOICES.size()> segments;
                     for (std::size_t i = 0; i < texts.size(); ++i) {
                         texts[i] = hz_text(studio, SAMPLE_RATE_CHOICES[i]);
                         segments[i].label = texts[i];
                     }
                     // The number is what a person reads: the unit gives way first.
                     if (!segments_fit(control, segments, control.available_width())) {
                         for (std::size_t i = 0; i < texts.size(); ++i) {
                             // Each label is assigned again right after its text, because
                             // replacing a string can move its characters.
                             texts[i] = std::to_string(SAMPLE_RATE_CHOICES[i]);
                             segments[i].label = texts[i];
                         }
                     }
                     const auto picked =
                         segments_across(control, "audio-rate", sample_rate_choice(audio.requested->sample_rate), segments);
                     // The index comes from segments built over this same table, so it can be used
                     // on the table directly.
                     if (picked) push_action(actions, UiAction::set_sample_rate(SAMPLE_RATE_CHOICES[*picked]));
                 });
}

void latency_settings_row(Ui& ui, const Catalog& studio, const AudioRowsInput& audio, ActionList& actions) {
    // Starts from the requested size; a running session replaces it only in the server case below.
    std::uint32_t shown = audio.requested->buffer_frames;
    thread_local std::string description;  // this thread's frames' text, kept
    // When the server sets the period, the text reports the session's frames and rate, which are
    // the ones in effect. Otherwise it describes the request.
    if (audio.server_period && audio.session != nullptr) {
        delay_at_rate_into(description, studio, SERVER_BUFFER_DESCRIPTION, audio.session->buffer_frames,
                           audio.session->sample_rate);
        // Only a listed size may replace the shown one. An unlisted size would make buffer_choice
        // fall back to index 2 and mark a segment unrelated to either value.
        if (std::find(BUFFER_CHOICES.begin(), BUFFER_CHOICES.end(), audio.session->buffer_frames) != BUFFER_CHOICES.end()) {
            shown = audio.session->buffer_frames;
        }
    } else {
        delay_at_rate_into(description, studio, BUFFER_DESCRIPTION, audio.requested->buffer_frames,
                           audio.requested->sample_rate);
    }
    settings_row(ui, catalog_lookup(studio, "Buffer"), description, true, [&](Ui& control) {
        std::array<std::string, BUFFER_CHOICES.size()> texts;
        std::array<quorv_kit::Segment, BUFFER_CHOICES.size()> segments;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            texts[i] = std::to_string(BUFFER_CHOICES[i]);
            segments[i].label = texts[i];
        }
        const auto picked = segments_across(control, "audio-buffer", buffer_choice(shown), segments);
        // A pick is queued in both cases, including when the server's size is the one shown.
        if (picked) push_action(actions, UiAction::set_buffer_frames(BUFFER_CHOICES[*picked]));
    });
}

void audio_summary_line(Ui& ui, const Catalog& studio, const AudioRowsInput& audio) {
    const std::optional<std::string> text = audio_summary_text(studio, *audio.requested, audio.session);
    if (!text) return;
    const quorv_kit::Theme theme = quorv_kit::scoped_theme(ui);
    toolkit::Frame box;
    box.fill = theme.background;
    box.corner_radius = toolkit::CornerRadius::same(7);
    box.inner_margin = {10.0f, 10.0f, 6.0f, 6.0f};
    box.show(ui, [&](Ui& inner) {
        // The 20 is the left and right margin of 10 each, so a box in 300 of room has 280 for
        // text. The max keeps a very narrow window from giving a negative width.
        inner.set_width(std::max(ui.available_width() - 20.0f, 0.0f));
        std::string marked;  // used only by CJK texts
        toolkit::label(inner, quorv_kit::mark_word_breaks_in(*text, marked),
                       toolkit::RichText("").with_size(CONTROL_TEXT_SIZE).with_color(theme.text_muted));
    });
}

void appearance_settings_rows(Ui& ui, const Catalog& studio, ThemeChoice current, ActionList& actions) {
    // Both segment rows edit this copy, and the comparison at the end sends at most one action for
    // the frame.
    ThemeChoice chosen = current;
    // The order must follow the values of ThemeMode, since the mode is cast to an index and a
    // picked index is cast back.
    const std::array<quorv_kit::Segment, 3> modes{{
        {kit_text(studio, "appearance.system"), quorv_kit::icons::Monitor},
        {kit_text(studio, "appearance.light"), quorv_kit::icons::Sun},
        {kit_text(studio, "appearance.dark"), quorv_kit::icons::Moon},
    }};
    // Limits a larger mode value to the last segment, so the index stays inside the array.
    const std::size_t mode = std::min<std::size_t>(std::size_t(current.mode), 2);
    if (const auto picked = segment_row(ui, catalog_lookup(studio, "Theme"), "theme-appearance", mode, modes)) {
        chosen.mode = appearance_core::ThemeMode(*picked);
    }
    quorv_kit::horizontal_separator(ui);
    // These labels must keep the order of ACCENT_CHOICES, because a picked position is looked up
    // in that table.
    const std::array<quorv_kit::Segment, 4> accents{{
        {catalog_lookup(studio, "Teal")},
        {catalog_lookup(studio, "Blue")},
        {catalog_lookup(studio, "Amber")},
        {catalog_lookup(studio, "Graphite")},
    }};
    if (const auto picked =
            segment_row(ui, catalog_lookup(studio, "Accent"), "theme-accent", accent_choice(current.accent), accents)) {
        chosen.accent = ACCENT_CHOICES[*picked];
    }
    // Only mode and accent change here; density and reduced motion ride along.
    if (chosen.mode != current.mode || chosen.accent != current.accent) {
        push_action(actions, UiAction::set_theme(chosen));
    }
}

std::array<quorv_kit::SelectOption, quorv_kit::LANGUAGE_COUNT> language_options() {
    // The order must match the Language enum, since language_settings_row casts the list index to
    // a Language. Names are written in their own language and do not pass through the catalog.
    static constexpr std::array<std::string_view, quorv_kit::LANGUAGE_COUNT> names{
        "English", "简体中文", "繁體中文", "日本語", "한국어", "Deutsch", "Français", "Español", "Português", "Русский"};
    std::array<quorv_kit::SelectOption, quorv_kit::LANGUAGE_COUNT> options{};
    for (std::size_t i = 0; i < names.size(); ++i) options[i].label = names[i];
    return options;
}

void language_settings_row(Ui& ui, const Catalog& studio, bool host_locked) {
    const std::string_view label = kit_text(studio, "language.label");
    // When the host owns the language the row shows a plain text, so there is no select that could
    // change it.
    if (host_locked) {
        settings_row(ui, label, catalog_lookup(studio, "Synchronized with the host software."), false,
                     [&](Ui& control) { control_text(control, catalog_lookup(studio, "Follows host app")); });
        return;
    }
    settings_row(ui, label, {}, false, [&](Ui& control) {
        const auto options = language_options();
        quorv_kit::Select select;
        // The floor wins over the available room: with 50 left, the select is still 72 wide.
        select.width = std::max(control_width(control), LANGUAGE_SELECT_MIN);
        select.id_salt = salt("settings-language");
        const quorv_kit::Language active = quorv_kit::active_language(control.ctx());
        // With no active language, entry 0 is shown, which is English in language_options.
        const std::size_t shown = active == quorv_kit::Language::None ? 0 : std::size_t(active);
        std::optional<std::size_t> chosen = shown;
        // The select works on an optional, so an empty result has to be excluded before it is
        // read. The range test then protects the cast to Language.
        if (quorv_kit::select_widget(control, select, chosen, options).changed() && chosen && *chosen != shown &&
            *chosen < quorv_kit::LANGUAGE_COUNT) {
            // Applied straight to the context, which is why this row takes no action list.
            quorv_kit::set_language(control.ctx(), quorv_kit::Language(*chosen));
        }
    });
}

void settings_row_version(Ui& ui, const Catalog& studio, ActionList& actions) {
    const std::string version(bv_engine::PROGRAM_VERSION);
    const quorv_kit::NamedValue values[] = {{"version", version}};
    // The version is inserted by name into the kit's own text, so its position is up to the
    // translation.
    const std::string label = quorv_kit::format_catalog_text(kit_text(studio, "about.version"), values);
    settings_row(ui, label, {}, false, [&](Ui& control) {
        quorv_kit::KitButton button;
        button.label = catalog_lookup(studio, "About this build");
        // One click queues two actions, closing the settings first and opening the sheet second.
        if (quorv_kit::kit_button(control, button).clicked()) {
            // The settings give way to the sheet.
            push_action(actions, UiAction::set_settings_open(false));
            push_action(actions, UiAction::set_about_open(true));
        }
    });
}

// Takes the place of the device, rate and buffer rows in the plug-in. It only shows text, so it
// needs no action list.
void settings_row_host_audio(Ui& ui, const Catalog& studio) {
    settings_row(ui, catalog_lookup(studio, "Audio engine"),
                 catalog_lookup(studio, "Managed by the host application. Device, sample rate and buffer size follow the host."),
                 false, [&](Ui& control) { control_text(control, catalog_lookup(studio, "Host-managed")); });
}

}  // namespace brontavale
