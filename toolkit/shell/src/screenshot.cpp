#include "screenshot.hpp"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace toolkit::shell {

bool write_png(const std::string& path, std::array<int, 2> size, const std::vector<std::uint8_t>& rgba) {
    if (size[0] <= 0 || size[1] <= 0 || rgba.size() != std::size_t(size[0]) * std::size_t(size[1]) * 4) return false;
    return stbi_write_png(path.c_str(), size[0], size[1], 4, rgba.data(), size[0] * 4) != 0;
}

}  // namespace toolkit::shell
