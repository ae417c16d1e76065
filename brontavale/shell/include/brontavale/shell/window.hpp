#pragma once
// The main window as the program asks the shell for it, and its icon.
#include <memory>
#include <string_view>

#include "toolkit/color.hpp"
#include "toolkit/mesh.hpp"
#include "toolkit/shell/shell.hpp"

namespace brontavale {

inline constexpr std::string_view WINDOW_TITLE = "Brontavale";
inline constexpr std::string_view APP_ID = "com.varnoksoftware.brontavale";
inline constexpr float WINDOW_WIDTH = 1180.0f;
inline constexpr float WINDOW_HEIGHT = 760.0f;
inline constexpr float WINDOW_MIN_WIDTH = 940.0f;
inline constexpr float WINDOW_MIN_HEIGHT = 620.0f;
// The toolkit state is written this often (and at exit).
inline constexpr double UI_STATE_SAVE_SECONDS = 30.0;

// rgb(12, 12, 12) at alpha 180, premultiplied as every toolkit colour is.
toolkit::Color32 window_clear_color();

// The embedded 256 x 256 icon decoded; none when it cannot be decoded (the
// window then opens without one).
std::shared_ptr<const toolkit::ColorImage> decode_window_icon();

// Borderless (the program draws its own title bar, buttons and edges),
// opaque, 1180 x 760 with a minimum of 940 x 620, drawn by the shell's
// OpenGL renderer (which asks for no depth, stencil or multisample buffers).
toolkit::shell::Options window_options(std::shared_ptr<const toolkit::ColorImage> icon);

}  // namespace brontavale
