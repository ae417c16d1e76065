#pragma once
// The gallery's pages as the screenshot tests shoot them: where the pointer
// rests on each (a hover shows a tooltip) and the grey of its background.

#include <array>
#include <cstdint>
#include <string_view>

namespace gallery_shots {

struct Page {
    const char* name;
    const char* pointer;      // "X,Y"
    std::uint8_t background;  // grey of the page background at the bottom
    std::array<std::uint8_t, 3> rgb() const {
        if (std::string_view(name) == "shapes") return {24, 26, 31};
        return {background, background, background};
    }
};

// The pointer rests on "Hover me" on the shapes page and on the instant
// tooltip's button on the containers page.
inline constexpr std::array<Page, 9> PAGES{{{"shapes", "160,462", 0},
                                            {"focus", "600,500", 27},
                                            {"layouts", "600,560", 27},
                                            {"containers", "378,230", 27},
                                            {"popups", "600,500", 27},
                                            {"scroll", "600,500", 27},
                                            {"text", "600,500", 27},
                                            {"style", "600,20", 27},
                                            {"window", "600,500", 27}}};

}  // namespace gallery_shots
