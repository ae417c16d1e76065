#pragma once
// The application's colour rules over the kit's theme: module accent texts
// read as colours, readable ink on a background, and the weight that mutes
// text as far as the dark palette's reference mix does.

#include <string_view>

#include "quorv_kit/theme.hpp"
#include "toolkit/color.hpp"

namespace brontavale {

// A module catalog colour ("#38bdf8" or "38bdf8"), opaque; any other text
// gives #2dd4bf, so a bad catalog entry still draws in a visible colour.
toolkit::Color32 parse_hex_color(std::string_view text);

// `ink` when it reaches a contrast ratio of 4.5 on `background`; otherwise
// an opaque ink moved towards black (light backgrounds) or white in 15 %
// steps until it does or stops changing.
toolkit::Color32 contrast_text_color(toolkit::Color32 ink, toolkit::Color32 background);

struct MutedMix {
    float factor = 1.0f;
    float ratio = 1.0f;  // the reference mix's contrast on its surface
};
// The smallest weight from 0.4 in steps of 0.02 (at most 1) at which the
// theme's muted text mixed into its surface stands out from that surface as
// #9ca2b2 mixed at 0.4 into #15171e does from #15171e.
MutedMix muted_mix_factor(const quorv_kit::Theme& theme);

}  // namespace brontavale
