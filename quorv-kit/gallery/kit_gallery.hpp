#pragma once
// The kit gallery as a library: every facility of the component kit, a page
// per facility. The program shows it in the shell; tests and benchmarks run
// its frames headless.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorv_kit/theme_choice.hpp"
#include "toolkit/toolkit.hpp"

namespace kit_gallery {

// Draws a page into the room under the tabs (a vertical scroll area).
using PageFn = void (*)(toolkit::Ui& ui);

struct Page {
    std::string_view name;
    int order = 0;  // tab order, lowest first
    PageFn draw = nullptr;
    bool borderless = false;  // shown first, the window has no system decorations
};

// A page file registers itself with a static PageRegistration, so adding a
// page is adding its file.
struct PageRegistration {
    explicit PageRegistration(Page page);
};

// All pages in tab order.
std::span<const Page> pages();
std::optional<std::size_t> page_index(std::string_view name);
void select_page(const toolkit::Context& ctx, std::size_t page);

// The appearance the gallery installs each frame (its own chrome included);
// by default the system's, comfortable, blue.
quorv_kit::ThemeChoice appearance(const toolkit::Context& ctx);
void set_appearance(const toolkit::Context& ctx, quorv_kit::ThemeChoice choice);

// The whole window, in the installed theme: page tabs, then the selected page.
void draw_kit_gallery(const toolkit::Context& ctx);
std::expected<void, std::string> load_fonts(const toolkit::Context& ctx);

// One frame of the window at `size` points, without a shell.
toolkit::FullOutput headless_frame(toolkit::Context& ctx, toolkit::Vec2 size, float pixels_per_point, double time,
                                   std::optional<toolkit::Pos2> pointer = std::nullopt);

}  // namespace kit_gallery
