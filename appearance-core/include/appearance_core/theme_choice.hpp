#pragma once
// The application's appearance request, four bytes passed by value. Below
// both the kit (which turns it into a theme) and the settings storage (which
// spells it as words), so storage names it without knowing the UI.

#include <cstdint>

namespace appearance_core {

enum class ThemeMode : std::uint8_t { System = 0, Light = 1, Dark = 2 };
// Exactly four accents; the byte is never outside 0..3.
enum class Accent : std::uint8_t { Blue = 0, Teal = 1, Amber = 2, Graphite = 3 };

struct ThemeChoice {
    bool comfortable = true;  // false: compact density
    bool reduced_motion = false;
    ThemeMode mode = ThemeMode::System;
    Accent accent = Accent::Blue;
    friend bool operator==(const ThemeChoice&, const ThemeChoice&) = default;
};

}  // namespace appearance_core
