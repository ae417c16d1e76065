#include "quorv_studio_kit/color.hpp"

#include "numeric_core/numeric.hpp"

namespace quorv_studio_kit {

// A non-finite factor counts as 0: it would otherwise reach a float-to-byte conversion.
Color32 linear_fade(Color32 colour, float k) { return colour.linear_multiply(numeric_core::finite_or(k, 0.0f)); }

Color32 gamma_fade(Color32 colour, float k) { return colour.gamma_multiply(numeric_core::finite_or(k, 0.0f)); }

}  // namespace quorv_studio_kit
