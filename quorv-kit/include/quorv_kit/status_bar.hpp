#pragma once
// The main window's bottom bar: a 29-point strip with a status message on the
// left, marked by its tone, and a short muted read-out on the right. Every
// text stays on one line and is cut with "…" where it does not fit; the
// message's tooltip shows it whole when it was cut, and always with the
// detail when there is one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorv_kit/theme.hpp"
#include "quorv_kit/tone.hpp"
#include "toolkit/containers.hpp"
#include "toolkit/response.hpp"
#include "toolkit/ui.hpp"

namespace quorv_kit {

struct StatusBarRow {
    std::optional<std::string> detail;   // added to the message's tooltip on a line of its own
    std::optional<std::string> readout;  // the right text
    std::string message;
    std::vector<std::string> readout_items;  // joined with " · " when there is no readout
    std::uint64_t id_salt = 0;                // the panel's id, never 0
    Tone tone = Tone::Neutral;
};

inline constexpr float STATUS_BAR_HEIGHT = 29.0f;

// The right text: the readout, else the items joined with " · ".
std::string status_readout_text(const StatusBarRow& row);

// The strip's frame: the surface, inner margins 14 left and 12 right, no
// stroke, square corners.
toolkit::Frame status_bar_panel_frame(const Theme& theme);

// The window's bottom panel, 29 points high, holding the row, with a
// separating line in `border` along its top edge.
toolkit::Response status_bar_frame(toolkit::Ui& ui, const StatusBarRow& row);

// Fills all of the ui's room with the row; described as a label with the message.
toolkit::Response status_bar_row(toolkit::Ui& ui, const StatusBarRow& row, const Theme& theme);

}  // namespace quorv_kit
