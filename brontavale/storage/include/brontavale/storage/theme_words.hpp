#pragma once
// The theme choice as the settings file spells it: the appearance words
// "system", "light", "dark" and the accent words "blue", "teal", "amber",
// "graphite".
#include "bv_engine/settings_records.hpp"
#include "appearance_core/theme_choice.hpp"

#include <string_view>

namespace brontavale::storage {

// The appearance request is the one record of the settings' appearance.
using appearance_core::Accent;
using appearance_core::ThemeChoice;
using appearance_core::ThemeMode;

std::string_view theme_mode_word(ThemeMode mode);
std::string_view accent_word(Accent accent);

// Comfortable, motion on; a missing or unknown word gives dark and amber, so a
// fresh installation starts dark with the amber accent.
ThemeChoice theme_choice_from_appearance(const bv_engine::StoredAppearance& appearance);

// Stores the mode and accent words; density and reduced motion are not kept.
void apply_theme_to_settings(bv_engine::StoredSettings& settings, const ThemeChoice& choice);

}  // namespace brontavale::storage
