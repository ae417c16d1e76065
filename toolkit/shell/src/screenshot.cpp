/*
 * Checks that a pixel buffer matches its size, encodes it as PNG in memory and hands the bytes to
 * the atomic file writer, returning a failure of any step as text.
 */
#include "screenshot.hpp"

#include "platform/files.hpp"

// The implementation, static, comes from the build for this file only.
#include <stb_image_write.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace toolkit::shell {

std::expected<void, std::string> write_png(const std::string& path, std::array<int, 2> size,
                                           const std::vector<std::uint8_t>& rgba) {
    // Widened before multiplying, so a large size can't overflow int: 2 by 3 pixels need exactly
    // 24 bytes.
    if (size[0] <= 0 || size[1] <= 0 || rgba.size() != std::size_t(size[0]) * std::size_t(size[1]) * 4) {
        return std::unexpected("the picture has no pixels");
    }
    int length = 0;
    // Owns the encoder's buffer, so it is freed on each return below.
    const std::unique_ptr<unsigned char, decltype(&std::free)> png(
        stbi_write_png_to_mem(rgba.data(), size[0] * 4, size[0], size[1], 4, &length), &std::free);
    if (!png || length <= 0) return std::unexpected("the picture could not be encoded");
    const auto written = platform::write_file_atomically(
        path, std::string_view(reinterpret_cast<const char*>(png.get()), std::size_t(length)));
    if (!written) return std::unexpected(written.error().text());
    return {};
}

}  // namespace toolkit::shell
