#pragma once
// The kit's drop-down: a closed field showing the chosen option (or a
// prompt) with a chevron, and a popup list below it that can carry a search
// box filtering the options as the user types. Rows show icons, a second
// line of description, disabled options faded and a check mark on the chosen
// one; pointer or keyboard drive it (the arrows move a highlight, Enter or a
// click chooses). The popup opens where it fits, below the field or above it,
// and is never taller than the window; the list scrolls.
//
// Ids from the widget id (ui id + id_salt): the popup (+ "popup"), the hover
// amount (+ "hover"), the search box (+ "search"), the list's scroll area
// (+ "options-scroll"). UI thread only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorv_kit/control_size.hpp"
#include "quorv_kit/icons.hpp"
#include "toolkit/response.hpp"

namespace toolkit {
class Ui;
}

namespace quorv_kit {

struct SelectOption {
    std::optional<std::string_view> description;  // a second line, searched too
    std::string_view label;
    Icon icon = NO_ICON;
    bool enabled = true;  // disabled: faded, not clickable, skipped by the keys
};

struct Select {
    std::optional<float> width;        // of the field; 180 when absent
    std::optional<float> popup_width;  // max(field width, 220) when absent
    std::uint64_t id_salt = 0;
    std::optional<std::string_view> prompt;  // catalog "select.prompt" when absent
    std::string* query = nullptr;            // set: the popup has a search box editing it
    std::string_view search_placeholder;
    std::optional<std::string_view> empty_text;   // catalog "select.empty" when absent
    std::optional<std::string_view> clear_label;  // catalog "search.clear" when absent
    ControlSize size = ControlSize::Auto;
    Icon icon = NO_ICON;  // shown when the chosen option has none, or nothing is chosen
};

// The closed field is sized as the text fields. Its response, changed in the frame the selection changed.
// A selection past the list shows the prompt and stays until the user chooses.
toolkit::Response select_widget(toolkit::Ui& ui, const Select& select, std::optional<std::size_t>& selection,
                                std::span<const SelectOption> options);
// The same over a plain index, passed clamped to the last option (nothing
// with an empty list); a changed selection is written back.
toolkit::Response select_field(toolkit::Ui& ui, const Select& select, std::size_t& index,
                               std::span<const SelectOption> options);

// --- The popup's parts ------------------------------------------------------------

// The options matching the query, as indices into `options` in list order:
// white space trimmed, lower-cased, found in the label or else the description.
void filter_select_options(std::string_view query, std::span<const SelectOption> options, std::vector<std::size_t>& out);

struct SelectPopupOutcome {
    bool changed = false;  // the selection changed
    bool close = false;    // the popup closes this frame
    bool scroll = false;   // bring the highlighted row into view
    bool chosen = false;   // Enter took the highlighted row
};
// The popup's keys over the enabled ones of the filtered options: Enter
// chooses a shown enabled highlight, or takes the first, and closes; else
// ArrowDown or ArrowUp move the highlight (wrapping), from none to the first
// or the last. Nothing, and no key taken, when no filtered option is enabled.
SelectPopupOutcome select_popup_keys(const toolkit::Context& ctx, std::span<const std::size_t> filtered,
                                     std::span<const SelectOption> options, std::optional<std::size_t>& highlight);

// What the popup's list needs from the widget.
struct SelectPopupList {
    float popup_width = 220.0f;
    std::uint64_t search_salt = 0;  // the search field's id salt
    std::string* query = nullptr;
    std::string_view search_placeholder;
    std::string_view clear_label;
    std::string_view empty_text;
    bool focus_search = false;  // the popup opened this frame
};
// The popup's content: the search row, the keys, then the rows in a scroll
// area at most 256 points high, or the empty text.
SelectPopupOutcome select_popup_list(toolkit::Ui& ui, const SelectPopupList& list, std::span<const SelectOption> options,
                                     std::optional<std::size_t>& selection);
// As select_popup_list with the clear label and the empty text taken from
// the select, else from the kit catalog in the active language.
SelectPopupOutcome select_popup_body(toolkit::Ui& ui, const Select& select, float popup_width, bool opened,
                                     std::uint64_t search_salt, std::span<const SelectOption> options,
                                     std::optional<std::size_t>& selection);

// The rows of the filtered options, 2 points apart; a click on an enabled row
// chooses it (a change unless it was chosen already) and closes. The
// highlighted row is drawn as the focused one.
SelectPopupOutcome select_option_rows(toolkit::Ui& ui, std::span<const std::size_t> filtered,
                                      std::span<const SelectOption> options, std::optional<std::size_t>& selection,
                                      bool scroll_to_highlight, std::optional<std::size_t> highlight = std::nullopt);

}  // namespace quorv_kit
