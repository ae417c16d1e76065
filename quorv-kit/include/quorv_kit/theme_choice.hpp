#pragma once
// The appearance request under the kit's names; the record itself lives below
// the kit so that the settings storage can name it too.
#include "appearance_core/theme_choice.hpp"

namespace quorv_kit {

using appearance_core::Accent;
using appearance_core::ThemeChoice;
using appearance_core::ThemeMode;

}  // namespace quorv_kit
