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

struct PlatformOutput {
    CursorIcon cursor_icon = CursorIcon::Default;
    std::string copied_text;
    std::optional<std::string> open_url;
    std::vector<ViewportCommand> viewport_commands;  // in the order sent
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
