#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace toolkit::shell {

// Straight RGBA rows, top first.
bool write_png(const std::string& path, std::array<int, 2> size, const std::vector<std::uint8_t>& rgba);

}  // namespace toolkit::shell
