#pragma once
// The kit's decision dialogs on a dialog sheet: the unsaved-work decision
// (save, discard, cancel), the About sheet, and the typed confirmation of
// one consequential action, with the phrase match that enables it. Each is
// called every frame while it is to be shown and returns the user's choice
// once, also when it was made in a pass the toolkit throws away.
//
// UI thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "quorv_kit/dialog_content.hpp"
#include "quorv_kit/dialogs.hpp"
#include "quorv_kit/text.hpp"
#include "quorv_kit/typed_phrase.hpp"
#include "quorv_kit/tone.hpp"
#include "toolkit/context.hpp"

namespace quorv_kit {

using toolkit::Context;
using toolkit::Id;

// --- Decision dialog --------------------------------------------------------------

struct DecisionRequest {
    DecisionSubject reason{};
    Id id{};
    std::optional<std::string_view> detail_a{};  // shown in a card under the message
    std::optional<std::string_view> detail_b{};
    std::optional<std::string_view> primary_label{};
    std::optional<std::string_view> discard_label{};
    std::optional<std::string_view> cancel_label{};
    bool has_primary = true;  // a save choice exists
    bool save_as = false;     // the save choice asks for a new name
    bool busy = false;        // saving: nothing can be chosen
};

// Decision (with the footer): 0 none, 1 primary, 2 discard, 3 cancel.
// Enter and the save shortcut choose the primary choice when there is one;
// without it Enter cancels, never discards. Escape, an outside click and the
// close button cancel. While busy nothing is chosen; with a popup open Enter
// chooses nothing.
Decision confirm_dialog(const DecisionRequest& request, const Context& ctx);

// --- About sheet ------------------------------------------------------------------

// A requested width counts when it is a finite number (at least 240), else 520.
float about_sheet_width(std::optional<float> requested);

struct AboutRequest {
    Id id{};
    std::optional<float> width{};
};
// The content reports two flags (a, b); the footer writes a choice byte.
using AboutContent = ContentRef<std::pair<bool, bool>>;
using AboutFooter = ContentRef<std::uint8_t>;

// 5 when the content's a flag is set, else 4 for its b flag, else the
// footer's choice, else 1 when the sheet was dismissed, else 0.
std::uint8_t about_sheet_content(const AboutRequest& request, const Context& ctx, AboutContent content,
                                 AboutFooter footer);
template <class F, class G>
std::uint8_t about_sheet(const AboutRequest& request, const Context& ctx, F&& content, G&& footer) {
    return about_sheet_content(request, ctx, AboutContent(content), AboutFooter(footer));
}

// --- Typed confirmation -----------------------------------------------------------

struct ConfirmRequest {
    std::optional<std::string_view> title{};
    std::optional<std::string_view> detail{};
    std::optional<std::string_view> confirm_label{};
    std::optional<std::string_view> cancel_label{};
    std::optional<std::string_view> phrase{};  // none: no typing required
    std::string_view message{};
    Id id{};
    std::uint8_t kind = 0;  // 0..4 a custom confirmation of that tone; 5 delete, 6 replace, 7 reset, 8 clear
    bool enter_cancels = false;
};

enum class TypedDecision : std::uint8_t { None = 0, Confirm = 1, Cancel = 2 };

// Enter confirms once the phrase is typed exactly (with enter_cancels it
// cancels); before that it shakes the sheet and chooses nothing. The typed
// text starts empty and the field focused at every showing.
TypedDecision confirm_dialog_typed(const ConfirmRequest& request, const Context& ctx,
                                   std::optional<std::string_view> status = std::nullopt);

// --- Pictures ---------------------------------------------------------------------

// The dialogs' panels drawn settled into the ui's region as they would stand
// on a screen `screen`, for galleries: the typed one with `typed` in its
// field. Nothing is decided, stored or focused.
void confirm_dialog_typed_preview(Ui& ui, const ConfirmRequest& request, std::string_view typed, Rect screen);
void confirm_dialog_preview(Ui& ui, const DecisionRequest& request, Rect screen);

}  // namespace quorv_kit
