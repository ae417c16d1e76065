/*
 * Decodes the PNG icon built into the program and assembles the options the shell opens its window
 * with. The two steps meet only in the caller, which passes the decoded image to the options
 * builder. A failed decode gives a null pointer, so a caller can tell it from an image.
 */
#include "brontavale/shell/window.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

namespace brontavale {

extern const std::uint8_t WINDOW_ICON_PNG[];
extern const std::size_t WINDOW_ICON_PNG_SIZE;

toolkit::Color32 window_clear_color() { return toolkit::Color32::from_srgba_unmultiplied(12, 12, 12, 180); }

std::shared_ptr<const toolkit::ColorImage> decode_window_icon() {
    int width = 0, height = 0, channels = 0;
    // Asking for 4 channels makes stb expand any PNG to RGBA bytes; `channels` still receives the
    // file's own count and is not used.
    stbi_uc* pixels = stbi_load_from_memory(WINDOW_ICON_PNG, static_cast<int>(WINDOW_ICON_PNG_SIZE), &width, &height,
                                            &channels, 4);
    if (pixels == nullptr) return nullptr;
    auto image = std::make_shared<toolkit::ColorImage>();
    image->size = {static_cast<std::size_t>(width), static_cast<std::size_t>(height)};
    image->pixels.reserve(image->size[0] * image->size[1]);
    for (std::size_t i = 0; i < image->size[0] * image->size[1]; ++i) {
        // Four bytes per pixel: pixel 2 starts at byte 8.
        const stbi_uc* p = pixels + i * 4;
        image->pixels.push_back(toolkit::Color32::from_srgba_unmultiplied(p[0], p[1], p[2], p[3]));
    }
    // The pixels were copied above, so stb's buffer can go.
    stbi_image_free(pixels);
    return image;
}

// Takes the icon by value and moves it into the viewport.
toolkit::shell::Options window_options(std::shared_ptr<const toolkit::ColorImage> icon) {
    toolkit::shell::Options options;
    options.viewport = toolkit::ViewportBuilder{}
                           .with_title(std::string(WINDOW_TITLE))
                           .with_app_id(std::string(APP_ID))
                           .with_decorations(false)
                           .with_transparent(false)
                           .with_inner_size({WINDOW_WIDTH, WINDOW_HEIGHT})
                           .with_min_inner_size({WINDOW_MIN_WIDTH, WINDOW_MIN_HEIGHT})
                           .with_icon(std::move(icon));
    options.clear_color = window_clear_color();
    options.autosave_interval_seconds = UI_STATE_SAVE_SECONDS;
    return options;
}

}  // namespace brontavale
