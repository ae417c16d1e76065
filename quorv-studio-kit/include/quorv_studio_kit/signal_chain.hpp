#pragma once
// The signal-chain strip: the rack's processing order as a vertical flow of an
// input pill, one row ("node") per module, an output pill and short
// connectors between them. A node's dot toggles its module between enabled
// and bypassed, a click on its body selects it, a double click toggles it, and
// with reordering on it can be dragged to another place (a marker shows where
// it lands, a floating pill follows the pointer). Animated connectors carry
// travelling dots.
//
// The strip changes nothing itself: it reports the gesture and the caller
// queues the actions. Between frames it keeps only the dragged node's id,
// under the strip id + "drag"; the drag ends at the first primary release,
// on a bare Escape (consumed), or when the button went up unseen.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "toolkit/color.hpp"
#include "toolkit/id.hpp"
#include "toolkit/response.hpp"
#include "toolkit/ui.hpp"

namespace quorv_studio_kit {

using toolkit::Color32;

struct SignalChainOptions {
    std::optional<Color32> input_color;   // input pill, first connector, drop marker; none: the accent
    std::optional<Color32> output_color;  // output pill; none: the accent
    toolkit::Id id;                       // combined with the enclosing area's id
    std::optional<std::string> input_label;   // none: "INPUT"
    std::optional<std::string> output_label;  // none: "OUTPUT"
    std::optional<std::string> empty_label;   // none: "Empty chain"
    float pulse_period = 0.85f;        // seconds per cycle of the travelling dots
    float node_height = 22.0f;         // an enabled node's row
    float bypassed_node_height = 22.0f;
    bool animate = false;        // travelling dots on the connectors
    bool reorderable = false;    // nodes can be dragged
    bool double_pulse = false;   // two dots per connector, half a cycle apart
    bool show_selection_details = false;  // the selected node's label and summary below
};

// One module of the chain; the strip borrows the texts for the call.
struct SignalChainNode {
    std::string_view label;    // shown in the row, already translated
    std::string_view summary;  // for the hover text and the selection details
    std::uint64_t id = 0;      // reported back as it is
    Color32 color;
    bool enabled = true;  // false: bypassed
    bool selected = false;
};

struct SignalChainResponse {
    std::optional<std::uint64_t> clicked;  // the body was activated
    std::optional<std::uint64_t> toggled;  // the dot was activated or the body double-clicked
    // A node dropped elsewhere: its id and the index it should occupy once moved.
    std::optional<std::pair<std::uint64_t, std::size_t>> moved;
};

// The strip over the available width of the ui; once per frame.
SignalChainResponse signal_chain(toolkit::Ui& ui, const SignalChainOptions& options,
                                 std::span<const SignalChainNode> nodes);

// "{active} of {total} active", or "{active}/{total}" in less than 110 points.
toolkit::Response chain_summary_text(toolkit::Ui& ui, std::uint32_t active, std::uint32_t total);

}  // namespace quorv_studio_kit
