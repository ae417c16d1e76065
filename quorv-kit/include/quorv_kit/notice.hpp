#pragma once
// Inline notices and the content of toast cards: a tone icon, a title and
// body, and at the right an optional action button and a dismiss cross. A
// notice reports clicks through flags in its outcome, a toast card by
// appending to the stack's event list. Nothing is stored between frames.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorv_kit/icons.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/tone.hpp"
#include "toolkit/response.hpp"

namespace toolkit {
class Ui;
}

namespace quorv_kit {

// --- Notice banner ----------------------------------------------------------------

struct NoticeBanner {
    std::optional<std::string_view> action_label;  // offers an action button
    std::optional<std::string_view> hover_text;     // the tooltip, when not empty
    std::string_view title;
    std::string_view body;  // shown when not empty
    std::string_view dismiss_label;  // the dismiss cross's tooltip
    std::uint64_t id_salt = 0;       // with the enclosing ui's id, the notice's id
    Icon icon = NO_ICON;             // none: the tone's icon
    Tone tone = Tone::Neutral;
    bool dismissible = false;
};

struct NoticeOutcome {
    toolkit::Response response;  // of the notice frame
    bool action_pressed = false;  // this frame only
    bool dismissed = false;       // this frame only
};

// How a notice of this width lays its parts out.
struct NoticeMetrics {
    float total_width = 0.0f;
    float item_gap = 0.0f;
    float icon_slot_width = 0.0f;  // 0: no icon column
    float dismiss_width = 0.0f;
    float action_width = 0.0f;
    bool has_action = false;  // the action sits on the text row (else on a row below)
};
// Action max(label width at 12 points + 22, 76), dismiss area 30; the action
// stays on the text row while the text keeps at least 170 points, and the
// icon column shows while the content is 88 points wider than the fixed parts.
NoticeMetrics notice_metrics(const toolkit::Ui& ui, const NoticeBanner& notice, float total_width);

NoticeOutcome notice_banner(toolkit::Ui& ui, const NoticeBanner& notice);

// --- Toast content ----------------------------------------------------------------

struct Toast {
    std::string title;
    std::string message;  // may hold several lines
    std::optional<std::string> action_label;
    std::uint64_t id = 0;  // stable, non-zero
    Tone tone = Tone::Neutral;
    bool dismissible = false;
};

enum class ToastEventKind : std::uint64_t { Action = 0, Dismiss = 1 };

struct ToastEvent {
    ToastEventKind kind = ToastEventKind::Action;
    std::size_t index = 0;  // of the toast in the list the stack was given
    friend bool operator==(const ToastEvent&, const ToastEvent&) = default;
};

// The message's lines: split at "\n", a "\r" before it dropped, empty lines skipped.
std::vector<std::string_view> toast_message_lines(std::string_view message);
// The same lines handed to `f` one by one, with no list made.
template <class F>
void for_each_toast_message_line(std::string_view message, F&& f) {
    while (!message.empty()) {
        const std::size_t end = message.find('\n');
        std::string_view line = message.substr(0, end);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) f(line);
        if (end == std::string_view::npos) break;
        message.remove_prefix(end + 1);
    }
}

// The inner row of a toast card `toast_width` wide (the row is 24 narrower):
// the tinted icon badge, the title, message and action, and the dismiss cross.
void toast_row(toolkit::Ui& ui, const Toast& toast, std::size_t index, std::string_view dismiss_label,
               float toast_width, std::vector<ToastEvent>& events);

}  // namespace quorv_kit
