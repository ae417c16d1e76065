#pragma once
// The toolkit's textures kept in the renderer's pixel order, each with a
// generation that grows on every upload, so a layer drawn with an older
// version of a texture is recognised as stale.
#include <cstdint>
#include <expected>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "raster_kit/error.hpp"
#include "toolkit/mesh.hpp"

namespace raster_kit {

struct TextureIdHash {
    std::size_t operator()(const toolkit::TextureId& id) const noexcept;
};

struct StoredTexture {
    std::vector<std::uint32_t> texels;  // row-major, stride = width, renderer's byte order
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    float width_f = 0.0f;   // coordinate scale of the samplers
    float height_f = 0.0f;
    toolkit::TextureOptions options;  // as given; magnification and wrap are read
    std::uint32_t first_texel = 0;    // texel (0, 0), the white texel of untextured shapes
    std::int32_t width_m1 = 0;
    std::int32_t height_m1 = 0;
};

using TextureMap = std::unordered_map<toolkit::TextureId, StoredTexture, TextureIdHash>;
// Each texture's generation; an id without one reads as 0.
using GenerationMap = std::unordered_map<toolkit::TextureId, std::uint64_t, TextureIdHash>;
std::uint64_t generation_of(const GenerationMap& generations, const toolkit::TextureId& id);

struct TextureStore {
    TextureMap textures;
    GenerationMap generations;
    std::uint64_t generation_counter = 0;  // the first upload gets 1
    bool swap_red_blue = false;

    const StoredTexture* find(const toolkit::TextureId& id) const;
    // 0 for an id that was never given one.
    std::uint64_t generation(const toolkit::TextureId& id) const;
};

using TextureUpload = std::pair<toolkit::TextureId, toolkit::ImageDelta>;

// Applies the uploads in order. A partial update of an unknown id, or one
// that does not fit inside its texture, is dropped (no generation). A delta
// the toolkit would never send (a pixel count that is not width × height, an
// empty whole image) or one that would wrap the generation counter changes
// nothing and is returned as an error.
std::expected<void, RenderError> apply_texture_delta(TextureStore& store, std::span<const TextureUpload> uploads);
// The same decision without applying anything.
std::expected<void, RenderError> check_texture_delta(const TextureStore& store, std::span<const TextureUpload> uploads);

// Removes each id's texture and then its generation; unknown ids are ignored.
void free_textures(TextureStore& store, std::span<const toolkit::TextureId> ids);

// One texel for a texture coordinate, filtered and wrapped by the texture's
// options. Any float is accepted: NaN and infinite coordinates give some
// texel or a blend of texels, never an out-of-range read.
std::uint32_t sample_texture(const StoredTexture& texture, float u, float v) noexcept;

}  // namespace raster_kit
