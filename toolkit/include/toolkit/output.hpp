#pragma once
// What a frame hands to the shell and the renderers.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/mesh.hpp"
#include "toolkit/viewport.hpp"

namespace toolkit {

enum class CursorIcon : std::uint8_t {
    Default, None, PointingHand, Text, Crosshair, Move, NotAllowed, Grab, Grabbing, Wait,
    ResizeHorizontal, ResizeVertical, ResizeNeSw, ResizeNwSe,
    ResizeEast, ResizeSouthEast, ResizeSouth, ResizeSouthWest, ResizeWest, ResizeNorthWest, ResizeNorth,
    ResizeNorthEast, ResizeColumn, ResizeRow,
};

// Where a focused text editor wants the input method's candidate window.
struct ImeOutput {
    Rect rect;         // the editor, points
    Rect cursor_rect;  // the text cursor, points
    friend bool operator==(const ImeOutput&, const ImeOutput&) = default;
};

struct PlatformOutput {
    CursorIcon cursor_icon = CursorIcon::Default;
    std::string copied_text;
    std::optional<std::string> open_url;
    std::vector<ViewportCommand> viewport_commands;  // in the order sent
    std::optional<ImeOutput> ime;  // none: no editor has focus
};

struct FullOutput {
    PlatformOutput platform_output;
    TexturesDelta textures_delta;
    std::vector<ClippedPrimitive> primitives;  // paint order
    float pixels_per_point = 1.0f;
    double repaint_delay = std::numeric_limits<double>::infinity();  // seconds; infinity = idle
    std::vector<std::string> discard_reasons;
};

}  // namespace toolkit
