#pragma once
// The segmented control: a few mutually exclusive options side by side in a
// rounded track, the chosen one under a raised pill. Segments can be disabled
// one by one. A click selects; while a segment has keyboard focus the
// horizontal arrows (wrapping), Home and End step over the enabled segments.
// The caller owns the selected index; an index past the list selects nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "quorv_kit/control_size.hpp"
#include "quorv_kit/icons.hpp"
#include "toolkit/response.hpp"

namespace toolkit {
class Ui;
}

namespace quorv_kit {

struct SegmentedControl {
    std::optional<float> width;  // none: the natural width
    std::uint64_t id_salt = 0;   // with the ui's id: the control id
    // False: a pointer click gives up keyboard focus instead of taking it, so
    // no focus ring shows after mouse use.
    bool focus_on_click = true;
    ControlSize size = ControlSize::Auto;
};

struct Segment {
    std::string_view label;
    Icon icon = NO_ICON;
    bool enabled = true;
};

struct SegmentMetrics {
    float height = 28.0f;
    float font_size = 12.5f;
    std::uint8_t track_radius = 6;
    std::uint8_t pill_radius = 4;
};
// Small 24 / 12, Medium 28 / 12.5, Large 34 / 12.5 (radii 7 and 5); Auto by density.
SegmentMetrics segment_metrics(const Theme& theme, ControlSize size);

// The whole control's response; changed in the frame the selection changed.
// Segment i is identified by control id + "segments" + ("seg", i).
toolkit::Response segmented_control(toolkit::Ui& ui, const SegmentedControl& control, std::size_t& selected,
                                    std::span<const Segment> segments);

// A segment's click- and focus-sensing area under segments id + ("seg",
// index); a disabled segment still reports hover but cannot be clicked or focused.
toolkit::Response segment_hit_area(const toolkit::Ui& ui, bool enabled, toolkit::Rect rect, toolkit::Id segments_id,
                                   std::size_t index);

}  // namespace quorv_kit
