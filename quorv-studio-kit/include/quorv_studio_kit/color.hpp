#pragma once
// The two fades of the studio widgets. They are not interchangeable: the
// linear fade scales light (a faded white stays brighter than its opacity
// suggests), the gamma fade scales the stored bytes. A factor that is not a
// number counts as 0; results are clamped to the byte range.

#include "toolkit/color.hpp"

namespace quorv_studio_kit {

using toolkit::Color32;

// colour × k: the four premultiplied channels to linear light, times k, back.
Color32 linear_fade(Color32 colour, float k);
// colour × k (gamma): each stored byte times k, rounded half up.
Color32 gamma_fade(Color32 colour, float k);

}  // namespace quorv_studio_kit
