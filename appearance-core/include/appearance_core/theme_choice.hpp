#pragma once
// The application's appearance request, four bytes passed by value. Apart from
// the theme so that the settings file can name it without the toolkit.

#include <cstdint>

namespace quorv_kit {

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

}  // namespace quorv_kit
