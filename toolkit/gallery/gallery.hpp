#pragma once
// The gallery window as a library: the program shows it in the shell; tests
// and benchmarks run its frames headless.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "pages.hpp"
#include "toolkit/toolkit.hpp"

namespace gallery {

// (pages.hpp: the page names.)

// The whole window: title bar, page tabs, the selected page, status row.
void draw_gallery(const toolkit::Context& ctx, bool borderless);
void select_page(const toolkit::Context& ctx, std::size_t page);
std::optional<std::size_t> page_index(std::string_view name);
// The system's default faces, as the program uses them.
std::expected<void, std::string> load_fonts(const toolkit::Context& ctx);

// One frame of the window at `size` points, without a shell.
toolkit::FullOutput headless_frame(toolkit::Context& ctx, toolkit::Vec2 size, float pixels_per_point,
                                   double time, std::optional<toolkit::Pos2> pointer = std::nullopt);
// The same for another window's drawing (the other galleries).
toolkit::FullOutput headless_frame_of(toolkit::Context& ctx, toolkit::Vec2 size, float pixels_per_point, double time,
                                      std::optional<toolkit::Pos2> pointer, void (*draw)(const toolkit::Context&));

}  // namespace gallery
