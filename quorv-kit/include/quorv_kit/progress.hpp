#pragma once
// The progress bar: an optional header line (a label on the left, a value
// text or the percentage on the right) over a rounded track whose fill, in a
// tone colour, glides to each new value, glows softly and carries a moving
// sheen while it catches up. Busy bars sweep a 30 % segment across instead.
// Kept between frames: the shown fraction (bar id + "fill") and the two
// loop phases (bar id + "busy", + "sheen").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorv_kit/language.hpp"
#include "quorv_kit/tone.hpp"
#include "toolkit/response.hpp"

namespace toolkit {
class Ui;
}

namespace quorv_kit {

struct ProgressBar {
    std::optional<std::string_view> label;
    std::optional<std::string_view> value_text;  // shown instead of the percentage
    std::uint64_t id_salt = 0;                   // with the ui's id: the bar id
    float fraction = 0.0f;                       // nominally 0..1; not a number counts as 0
    float height = 6.0f;                         // of the track; not a number or negative counts as 0
    Tone tone = Tone::Info;                      // neutral text_muted, info accent, then the status colours
    bool busy = false;
    bool show_percent = true;
};

// The header's right-hand text: the value text, else (percentage shown, not
// busy) round(fraction * 100) in the language's percent form, else none.
std::optional<std::string> progress_value_text(const ProgressBar& bar, Language language);

// Lays the bar out in a child scope (5 points between header and track) and
// returns the track's response (hover only); describes it as a progress indicator.
toolkit::Response progress_bar(toolkit::Ui& ui, const ProgressBar& bar);

}  // namespace quorv_kit
