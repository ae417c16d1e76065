#pragma once
// The CPU renderer as the shell's software renderer, for programs that offer
// it beside OpenGL.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "toolkit/output.hpp"

namespace raster_kit {

// Renders each frame into the shell's pixels; a dropped frame is reported on
// stderr under `program`. The shell zeroes the pixels on a resize and paints
// its opaque clear colour before each frame, as the renderer expects.
std::function<void(const toolkit::FullOutput&, std::span<std::uint32_t>, std::size_t, std::size_t)> shell_renderer(
    std::string program);

}  // namespace raster_kit
