/*
 * Keeps textures by id, changes them by whole or partial uploads and reads them back at float
 * coordinates. An upload batch is first planned against the store without touching it, then
 * applied in the same order, so an error in a late upload leaves earlier ones unapplied too.
 * Applied uploads draw a new number from one counter shared by the ids, which lets a reader notice
 * that a texture changed. Sampling relies on the sizes, limits and first texel that the upload
 * code stores beside the pixels.
 */
#include "raster_kit/texture.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <emmintrin.h>
#include <cstring>
#include <limits>
#include <optional>

#include "numeric_core/numeric.hpp"
#include "raster_kit/color.hpp"

namespace raster_kit {
namespace {

static_assert(sizeof(toolkit::Color32) == 4 && std::endian::native == std::endian::little,
              "toolkit colours are copied straight into packed pixels");

using toolkit::TextureFilter;
using toolkit::TextureWrapMode;

// Pixels of the image into packed texels, with bytes 0 and 2 exchanged when asked.
void copy_pixels(std::uint32_t* out, const toolkit::Color32* in, std::size_t count, bool swap) {
    std::memcpy(out, in, count * sizeof(std::uint32_t));
    if (!swap) return;
    for (std::size_t i = 0; i < count; ++i) out[i] = swap_red_blue(out[i]);
}

// The width and height an id will have when an upload reaches it: a whole
// upload earlier in the same delta counts.
using Sizes = std::vector<std::pair<toolkit::TextureId, std::array<std::size_t, 2>>>;

std::optional<std::array<std::size_t, 2>> size_at(const TextureStore& store, const Sizes& pending,
                                                  const toolkit::TextureId& id) {
    // The search runs from the newest entry back, so when one delta uploads an id whole twice, a
    // later patch is measured against the second size.
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        if (it->first == id) return it->second;
    }
    if (const StoredTexture* t = store.find(id)) return std::array<std::size_t, 2>{t->width, t->height};
    return std::nullopt;
}

bool partial_fits(std::array<std::size_t, 2> pos, std::array<std::size_t, 2> size, std::array<std::size_t, 2> into) {
    // Comparing against into - pos avoids the overflow that pos + size could have, and testing pos
    // <= into first keeps the unsigned subtraction from wrapping. With into 8, pos 6 and size 4, 4
    // <= 2 fails and the patch is refused.
    return pos[0] <= into[0] && size[0] <= into[0] - pos[0] && pos[1] <= into[1] && size[1] <= into[1] - pos[1];
}

// Requires a position and a patch that partial_fits accepted, since nothing here checks the bounds
// again.
void write_partial(StoredTexture& t, const toolkit::ImageDelta& d, bool swap) {
    const auto [w, h] = d.image.size;
    const auto [x, y] = *d.pos;
    for (std::size_t r = 0; r < h; ++r) {
        // The source rows are packed w apart and the target rows t.width apart. In a texture 8
        // wide, a patch at x 2, y 3 writes its row 1 from index (3 + 1) * 8 + 2 = 34.
        copy_pixels(t.texels.data() + (y + r) * t.width + x, d.image.pixels.data() + r * w, w, swap);
    }
    // The patch may have covered texel 0, so the cached copy is read again; the shortcut in
    // sample_texture would otherwise return the old colour.
    t.first_texel = t.texels[0];
    t.options = d.options;
}

// The image must have at least one pixel, because texel 0 is read and 1 is subtracted from both
// sides; plan_uploads refuses empty whole images before this runs.
StoredTexture whole_texture(const toolkit::ImageDelta& d, bool swap) {
    const auto [w, h] = d.image.size;
    StoredTexture t;
    t.texels.resize(w * h);
    copy_pixels(t.texels.data(), d.image.pixels.data(), w * h, swap);
    t.width = w;
    t.height = h;
    t.width_f = static_cast<float>(w);
    t.height_f = static_cast<float>(h);
    t.options = d.options;
    t.first_texel = t.texels[0];
    t.width_m1 = numeric_core::saturating_cast<std::int32_t>(static_cast<double>(w - 1));
    t.height_m1 = numeric_core::saturating_cast<std::int32_t>(static_cast<double>(h - 1));
    return t;
}

// Texture coordinate wrapped into [0, 1] (NaN stays NaN and is caught later).
float wrap_unit(float c, TextureWrapMode mode) {
    switch (mode) {
        case TextureWrapMode::ClampToEdge: return c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
        case TextureWrapMode::Repeat: {
            // fmod keeps the sign of its input, so -0.25 stays -0.25 and needs the added 1 to
            // become 0.75.
            const float r = std::fmod(c, 1.0f);
            return r < 0.0f ? r + 1.0f : r;
        }
        case TextureWrapMode::MirroredRepeat: {
            // The pattern repeats every 2 and its second half runs backwards: 1.25 gives 2 - 1.25
            // = 0.75, and -0.25 becomes 1.75 and then 0.25.
            float r = std::fmod(c, 2.0f);
            if (r < 0.0f) r += 2.0f;
            return r > 1.0f ? 2.0f - r : r;
        }
    }
    return c;
}

// An integer texel coordinate wrapped into [0, size).
std::int64_t wrap_index(std::int64_t i, std::int64_t size, TextureWrapMode mode) {
    switch (mode) {
        case TextureWrapMode::Repeat: return numeric_core::floor_mod(i, size);
        case TextureWrapMode::MirroredRepeat: {
            const std::int64_t r = numeric_core::floor_mod(i, 2 * size);
            // Indices past the edge count back from it, with the edge texel repeated. For size 4,
            // index 5 gives min(5, 2) = 2, and index -1 becomes 7 and gives min(7, 0) = 0.
            return std::min(r, 2 * size - 1 - r);
        }
        case TextureWrapMode::ClampToEdge: break;
    }
    return std::clamp<std::int64_t>(i, 0, size - 1);
}

}  // namespace

// The kind is folded in before mixing, so equal values of different kinds do not start from the
// same word.
std::size_t TextureIdHash::operator()(const toolkit::TextureId& id) const noexcept {
    // splitmix64 finaliser over value and kind.
    std::uint64_t x = id.value ^ (static_cast<std::uint64_t>(id.kind) << 63 | static_cast<std::uint64_t>(id.kind));
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return static_cast<std::size_t>(x ^ (x >> 31));
}

const StoredTexture* TextureStore::find(const toolkit::TextureId& id) const {
    const auto it = textures.find(id);
    return it == textures.end() ? nullptr : &it->second;
}

// Zero means that no generation is recorded. It cannot be confused with a recorded one, because
// apply_texture_delta increments the counter before storing it.
std::uint64_t generation_of(const GenerationMap& generations, const toolkit::TextureId& id) {
    const auto it = generations.find(id);
    return it == generations.end() ? 0 : it->second;
}

std::uint64_t TextureStore::generation(const toolkit::TextureId& id) const {
    return generation_of(generations, id);
}

namespace {

// Which uploads take effect, decided before anything changes so that a
// refused delta leaves the store as it was.
std::expected<std::vector<bool>, RenderError> plan_uploads(const TextureStore& store,
                                                           std::span<const TextureUpload> uploads) {
    std::vector<bool> applies(uploads.size(), false);
    Sizes pending;
    std::uint64_t counter = store.generation_counter;
    for (std::size_t i = 0; i < uploads.size(); ++i) {
        const auto& [id, d] = uploads[i];
        // The division in the check below catches a product that wrapped: 2^33 by 2^31 multiplies
        // to 0 in 64 bits and would match an empty pixel list, but 0 / 2^33 is not 2^31.
        const std::uint64_t expected = std::uint64_t(d.image.size[0]) * std::uint64_t(d.image.size[1]);
        if (expected != d.image.pixels.size() ||
            (d.image.size[0] != 0 && expected / d.image.size[0] != d.image.size[1])) {
            return std::unexpected(RenderError::length_mismatch(expected, d.image.pixels.size()));
        }
        if (d.pos) {
            const auto into = size_at(store, pending, id);
            // A patch for an id without a texture, or one reaching past its edges, is skipped and
            // does not fail the delta.
            applies[i] = into && partial_fits(*d.pos, d.image.size, *into);
        } else {
            if (d.image.pixels.empty()) return std::unexpected(RenderError{RenderErrorKind::EmptyImage});
            // Recorded so that a later patch in this delta is measured against the new size, not
            // the one still in the store.
            pending.emplace_back(id, d.image.size);
            applies[i] = true;
        }
        if (applies[i]) {
            // The local counter advances just as the store's will when the plan is applied, so
            // running out is found before the first write.
            if (counter == std::numeric_limits<std::uint64_t>::max()) {
                return std::unexpected(RenderError{RenderErrorKind::GenerationsExhausted});
            }
            ++counter;
        }
    }
    return applies;
}

}  // namespace

std::expected<void, RenderError> check_texture_delta(const TextureStore& store, std::span<const TextureUpload> uploads) {
    const auto applies = plan_uploads(store, uploads);
    if (!applies) return std::unexpected(applies.error());
    return {};
}

std::expected<void, RenderError> apply_texture_delta(TextureStore& store, std::span<const TextureUpload> uploads) {
    const auto applies = plan_uploads(store, uploads);
    if (!applies) return std::unexpected(applies.error());
    for (std::size_t i = 0; i < uploads.size(); ++i) {
        if (!(*applies)[i]) continue;
        const auto& [id, d] = uploads[i];
        // at() finds its entry: the plan accepts a patch only if the id is in the store or was
        // uploaded whole earlier in this delta, and uploads are applied in that order.
        if (d.pos) write_partial(store.textures.at(id), d, store.swap_red_blue);
        else store.textures.insert_or_assign(id, whole_texture(d, store.swap_red_blue));
        store.generations.insert_or_assign(id, ++store.generation_counter);
    }
    return {};
}

// The generation counter is left alone, so an id that is freed and uploaded again gets a number it
// has not had before.
void free_textures(TextureStore& store, std::span<const toolkit::TextureId> ids) {
    for (const toolkit::TextureId& id : ids) {
        store.textures.erase(id);
        store.generations.erase(id);
    }
}

std::uint32_t sample_texture(const StoredTexture& t, float u, float v) noexcept {
    const TextureWrapMode wrap = t.options.wrap_mode;
    const bool linear = t.options.magnification == TextureFilter::Linear;
    // At the origin the nearest filter picks texel 0, and linear filtering under clamping or
    // mirroring folds index -1 back onto it. Linear with Repeat is excluded because there index -1
    // is the far edge, which has to be blended in.
    if (u == 0.0f && v == 0.0f && !(wrap == TextureWrapMode::Repeat && linear)) return t.first_texel;
    const float px = wrap_unit(u, wrap) * t.width_f;
    const float py = wrap_unit(v, wrap) * t.height_f;
    const auto at = [&](std::int64_t x, std::int64_t y) { return t.texels[std::size_t(y) * t.width + std::size_t(x)]; };

    if (!linear) {
        // A coordinate of exactly 1 lands one past the end: with width 16, px is 16 and is clamped
        // to 15.
        const std::int32_t x = std::clamp(numeric_core::saturating_cast<std::int32_t>(px), 0, t.width_m1);
        const std::int32_t y = std::clamp(numeric_core::saturating_cast<std::int32_t>(py), 0, t.height_m1);
        return at(x, y);
    }

    // Texel centres lie at half positions, so the shift makes whole numbers mean centres. A px of
    // 3.0 gives sx 2.5, halfway between texels 2 and 3.
    const float sx = px - 0.5f;
    const float sy = py - 0.5f;
    const std::int32_t ix = numeric_core::saturating_cast<std::int32_t>(std::floor(sx));
    const std::int32_t iy = numeric_core::saturating_cast<std::int32_t>(std::floor(sy));
    const auto w = static_cast<std::int64_t>(t.width);
    const auto h = static_cast<std::int64_t>(t.height);
    // The neighbour's index is formed in 64 bits because ix may be saturated at the 32-bit
    // maximum, where adding 1 would overflow.
    const std::int64_t x0 = wrap_index(ix, w, wrap), x1 = wrap_index(std::int64_t(ix) + 1, w, wrap);
    const std::int64_t y0 = wrap_index(iy, h, wrap), y1 = wrap_index(std::int64_t(iy) + 1, h, wrap);
    const float fx = sx - static_cast<float>(ix);
    const float fy = sy - static_cast<float>(iy);
    if (fx == 0.0f && fy == 0.0f) return at(x0, y0);

    // The four channels side by side in the lanes of one vector (SSE2, which
    // every x86-64 processor has): the same float operations in the same
    // order as channel by channel, one division per texel instead of four.
    const auto unit = [&](std::int64_t x, std::int64_t y) {
        const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(at(x, y)));
        const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), _mm_setzero_si128());
        return _mm_div_ps(_mm_cvtepi32_ps(lanes), _mm_set1_ps(255.0f));
    };
    const __m128 wx = _mm_set1_ps(fx), wy = _mm_set1_ps(fy);
    const __m128 vx = _mm_set1_ps(1.0f - fx), vy = _mm_set1_ps(1.0f - fy);
    // The four weights add up to 1. With fx 0.25 and fy 0.5 they are 0.375, 0.125, 0.375 and
    // 0.125, in the order of these lines.
    __m128 mixed = _mm_mul_ps(_mm_mul_ps(unit(x0, y0), vx), vy);
    mixed = _mm_add_ps(mixed, _mm_mul_ps(_mm_mul_ps(unit(x1, y0), wx), vy));
    mixed = _mm_add_ps(mixed, _mm_mul_ps(_mm_mul_ps(unit(x0, y1), vx), wy));
    mixed = _mm_add_ps(mixed, _mm_mul_ps(_mm_mul_ps(unit(x1, y1), wx), wy));
    // Clamped to 0..1 (a NaN gives 0 either way), × 255 + 0.5, truncated:
    // in 0.5 .. 255.5, so the conversion is in range.
    const __m128 clamped = _mm_min_ps(_mm_max_ps(mixed, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128i bytes = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    // The values are at most 255, so the two saturating packs only narrow them, and the low 32
    // bits hold the four bytes in their original order.
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(bytes, bytes), _mm_setzero_si128());
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(packed));
}

}  // namespace raster_kit
