#pragma once
// The kit's on/off switch: a rounded track with a knob that slides right when
// on, and an optional label after it. The caller owns the value; the switch
// flips it on a click or a keyboard activation and says so in the response.
// It keeps only two eased values (under its id + "checked" and + "hover").
#include <string_view>

#include "quorv_kit/control_size.hpp"
#include "toolkit/response.hpp"

namespace toolkit {
class Ui;
}

namespace quorv_kit {

struct ToggleSwitch {
    std::string_view label;  // may be empty
    bool& checked;
    ControlSize size = ControlSize::Auto;
    // Draw the label after the track; otherwise it becomes the hover tooltip.
    bool show_label = true;
};

// Sized as the text fields (Small 24 high with a 12-point label, Medium 28 /
// 13, Large 34 / 13.5); 38 points wide without a drawn label, else the label's width + 49. The
// response is marked changed in the frame the value flipped; a switch
// scrolled out of view still flips and describes itself, painting nothing.
toolkit::Response toggle_switch(toolkit::Ui& ui, ToggleSwitch toggle);

}  // namespace quorv_kit
