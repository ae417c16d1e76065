#pragma once
// Information rows: label/value facts in a rounded inset frame with thin
// dividers between them, a file-system path shown shortened beside a button,
// and the message text block (icon, title, subtitle) with the measure that
// picks its layout. Nothing is stored but the rows' hover fades.
//
// UI thread only.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorv_kit/icons.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/response.hpp"
#include "toolkit/ui.hpp"

namespace quorv_kit {

using toolkit::Id;
using toolkit::Response;
using toolkit::Ui;

// --- Facts ------------------------------------------------------------------------

struct Fact {
    std::string_view label{};
    std::string_view value{};
    bool monospace = false;  // identifiers and paths
};

// One row, at least 160 x 28 points: the muted label at the left, the value
// right-aligned and cut with "…" to the room left of it (the full value then
// becomes the hover text), a subtle fill fading in while hovered.
Response fact_row(Ui& ui, const Theme& theme, Id id, const Fact& fact);
// A 1-point line across the row's middle, 12 points in from both sides.
void fact_divider(Ui& ui, const Theme& theme);

// "~" and the rest when the path lies inside `home` ("/" ends home's name
// there: /home/ana/voices with home /home/ana gives ~/voices); any other path,
// home itself, another user's home and an empty home leave it unchanged. A
// trailing "/" of home is ignored.
std::string shorten_home_path(std::string_view path, std::string_view home);
// The same against the current user's $HOME.
std::string display_path(std::string_view path);

// A path value: a kit button, and beside it a caption line over the
// shortened path (whose full text is the hover text).
struct PathFact {
    std::string_view caption{};
    std::string_view path{};
    std::string_view button_label{};
    Icon button_icon = NO_ICON;
};
// The path row in its inset-style frame; true when the button was clicked.
bool path_fact_value(Ui& ui, const Theme& theme, const PathFact& path);

// The facts and the optional path an inset frame lists.
struct FactList {
    Id id{};
    std::span<const Fact> facts{};
    std::optional<PathFact> path{};
};
// Nothing (false) for a list with neither facts nor a path; otherwise the
// rounded frame around the list (dividers between rows, one more before the
// path) and the path button's click.
bool inset_frame_show(Ui& ui, const Theme& theme, const FactList& list);
// The list itself, at least 180 points wide: what the frame holds.
bool fact_list_body(Ui& ui, const Theme& theme, const FactList& list);

// --- Message text -----------------------------------------------------------------

struct Message {
    std::string_view title{};
    std::optional<std::string_view> subtitle{};
    std::optional<std::string_view> action_label{};  // offers an action button
    std::optional<std::string_view> extra{};         // a second text, in a slot of its own
    Icon icon = icons::Info;
    Color32 icon_color{};
};

struct MessagePlan {
    float width = 0.0f;
    float gap = 10.0f;
    float margin = 20.0f;
    float extra_slot = 0.0f;    // 30 with an extra text
    float action_width = 0.0f;  // max(label at 12 points + 22, 76); 0 without an action
    bool one_row = true;        // the action fits beside the texts
    bool wide = true;           // the wide form (icon, texts and action side by side)
};
MessagePlan message_plan(const Ui& ui, float available_width, const Message& message);

// The icon (18 x 18) with the title at 13 points and the subtitle at 12.
void message_text(Ui& ui, const Message& message, const Theme& theme, Color32 subtitle_color);
// The wide form: texts, the extra text and (on one row) the action side by
// side; true when the action was clicked.
bool message_wide_row(Ui& ui, const Message& message, const Theme& theme, const MessagePlan& plan,
                      Color32 subtitle_color);
// Inside a bordered message frame: the plan's form, and the action on a row
// of its own below when it does not fit beside the texts. True when the
// action was clicked.
bool message_body(Ui& ui, const Message& message, const Theme& theme, Color32 subtitle_color);

}  // namespace quorv_kit
