#pragma once
// The desktop's scale where the window system leaves it to the program: X11
// reports window sizes in pixels and no scale of its own, so a window sized
// in points is multiplied by what desktop toolkits there read (the "Xft.dpi"
// resource, over 96), unless the user names one for programs in the
// environment (GDK_SCALE, QT_SCALE_FACTOR). Pure text in, number out, so
// tested without a display.

#include <optional>
#include <string_view>

namespace toolkit::shell {

// The scale a window ends up with, whatever its source said: a typo such as
// "Xft.dpi: 9600" must not open a window larger than any screen.
inline constexpr float MIN_DESKTOP_SCALE = 0.5f;
inline constexpr float MAX_DESKTOP_SCALE = 4.0f;

// The value of "Xft.dpi" in the text of a root window's RESOURCE_MANAGER
// property (one "name:\tvalue" per line, as xrdb writes it); none when it is
// absent or not a positive finite number.
std::optional<float> xft_dpi(std::string_view resources);

// The scale from the resource's dpi and the two variables' texts (null or
// empty when unset). A variable set to a positive number wins over the
// resource, GDK_SCALE before QT_SCALE_FACTOR; without either the resource
// gives dpi / 96; without anything, 1. Clamped to the limits above.
float desktop_scale(std::optional<float> dpi, const char* gdk_scale, const char* qt_scale_factor);

}  // namespace toolkit::shell
