/*
 * Checks a texture store and its sampler through their public calls. Deltas built from small
 * hand-made images go through apply_texture_delta, and the tests then read back packed texels,
 * options and generation numbers. A single counter in the store hands out generations for every
 * id, so the expected numbers depend on the order of all earlier uploads in the same test. The
 * sampling tests build a 3x2 texture by the same upload path and compare sample_texture with a
 * chosen texel or with a bilinear result worked out in double precision.
 */
#include "raster_kit/texture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "raster_kit/color.hpp"

namespace raster_kit::texture_test {
namespace {

using toolkit::Color32;
using toolkit::ImageDelta;
using toolkit::TextureFilter;
using toolkit::TextureId;
using toolkit::TextureOptions;
using toolkit::TextureWrapMode;

const TextureId A = TextureId::managed(0);
const TextureId B = TextureId::user(7);

Color32 px(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return Color32::from_rgba_premultiplied(r, g, b, a);
}

// Without pos the image is a whole upload; with pos it is a partial update whose top left corner
// lands at that {column, row}. The pixel count is not checked against w * h here, which lets the
// refusal test build a mismatched image.
ImageDelta image(std::size_t w, std::size_t h, std::vector<Color32> pixels, TextureOptions options = {},
                 std::optional<std::array<std::size_t, 2>> pos = std::nullopt) {
    return ImageDelta{{{w, h}, std::move(pixels)}, options, pos};
}

// Gives the form in which an unswapped store keeps a texel, so expected values can be compared
// with texels directly.
std::uint32_t packed(Color32 c) { return c.to_u32(); }

TEST(TextureStore, APartialUpdateReplacesItsTexelsAndTakesANewGeneration) {
    TextureStore store;
    const Color32 p0 = px(1, 2, 3, 4), p1 = px(5, 6, 7, 8), q = px(9, 9, 9, 9);
    const TextureUpload whole[] = {{A, image(2, 1, {p0, p1})}};
    ASSERT_TRUE(apply_texture_delta(store, whole));
    EXPECT_EQ(store.generation(A), 1u);

    TextureOptions nearest;
    nearest.magnification = TextureFilter::Nearest;
    // Position {1, 0} covers only the second texel, so first_texel must stay p0. The options
    // travel with the partial update too, and Nearest replaces the defaults set by the whole
    // upload.
    const TextureUpload part[] = {{A, image(1, 1, {q}, nearest, std::array<std::size_t, 2>{1, 0})}};
    ASSERT_TRUE(apply_texture_delta(store, part));
    const StoredTexture& t = *store.find(A);
    EXPECT_EQ(t.texels, (std::vector<std::uint32_t>{packed(p0), packed(q)}));
    EXPECT_EQ(store.generation(A), 2u);
    EXPECT_EQ(t.first_texel, packed(p0));
    EXPECT_EQ(t.options, nearest);

    // At (0, 0) the first texel follows.
    const TextureUpload corner[] = {{A, image(1, 1, {q}, {}, std::array<std::size_t, 2>{0, 0})}};
    ASSERT_TRUE(apply_texture_delta(store, corner));
    EXPECT_EQ(store.find(A)->first_texel, packed(q));
    EXPECT_EQ(store.generation(A), 3u);
}

// Updates that have nowhere to go are dropped without a generation.
TEST(TextureStore, PartialUpdatesOfUnknownIdsOrOutsideTheTextureAreIgnored) {
    TextureStore store;
    const TextureUpload drops[] = {
        {B, image(1, 1, {px(1, 1, 1, 1)}, {}, std::array<std::size_t, 2>{0, 0})},  // never uploaded
    };
    ASSERT_TRUE(apply_texture_delta(store, drops));
    EXPECT_EQ(store.find(B), nullptr);
    // The counter itself is read here, to show that a dropped update uses up no number.
    EXPECT_EQ(store.generation_counter, 0u);

    const TextureUpload whole[] = {{A, image(2, 2, {px(1, 0, 0, 1), px(2, 0, 0, 2), px(3, 0, 0, 3), px(4, 0, 0, 4)})}};
    ASSERT_TRUE(apply_texture_delta(store, whole));
    const std::vector<std::uint32_t> before = store.find(A)->texels;
    // A 2x1 strip fits the 2x2 texture only at column 0 of rows 0 and 1. {2, 0} starts past the
    // right edge, {1, 1} ends at column 3, and {0, 2} lies below the last row. With the largest
    // size_t as column, adding the width 2 wraps round to 1, so a plain "x + w <= width" test
    // would let it through.
    for (const auto pos : {std::array<std::size_t, 2>{2, 0}, {1, 1}, {0, 2}, {std::size_t(-1), 0}}) {
        const TextureUpload outside[] = {{A, image(2, 1, {px(9, 9, 9, 9), px(9, 9, 9, 9)}, {}, pos)}};
        ASSERT_TRUE(apply_texture_delta(store, outside));
    }
    EXPECT_EQ(store.find(A)->texels, before);
    EXPECT_EQ(store.generation_counter, 1u);

    // A whole upload earlier in the same delta makes the id known.
    const TextureUpload same_frame[] = {{B, image(1, 2, {px(1, 1, 1, 1), px(2, 2, 2, 2)})},
                                        {B, image(1, 1, {px(3, 3, 3, 3)}, {}, std::array<std::size_t, 2>{0, 1})}};
    ASSERT_TRUE(apply_texture_delta(store, same_frame));
    EXPECT_EQ(store.find(B)->texels, (std::vector<std::uint32_t>{packed(px(1, 1, 1, 1)), packed(px(3, 3, 3, 3))}));
    // A took generation 1, so B's whole upload takes 2 and its partial update takes 3.
    EXPECT_EQ(store.generation(B), 3u);
}

TEST(TextureStore, TheRedBlueSwapAppliesToWholeAndPartialUploads) {
    TextureStore store;
    store.swap_red_blue = true;
    const TextureUpload whole[] = {{A, image(2, 1, {px(10, 20, 30, 40), px(1, 2, 3, 4)})}};
    ASSERT_TRUE(apply_texture_delta(store, whole));
    // Red and blue trade places while green and alpha stay: (10, 20, 30, 40) is stored as (30, 20,
    // 10, 40). The cached first_texel has to follow the same order as texels.
    EXPECT_EQ(store.find(A)->texels[0], pack_pixel(30, 20, 10, 40));
    EXPECT_EQ(store.find(A)->first_texel, pack_pixel(30, 20, 10, 40));
    const TextureUpload part[] = {{A, image(1, 1, {px(50, 60, 70, 80)}, {}, std::array<std::size_t, 2>{1, 0})}};
    ASSERT_TRUE(apply_texture_delta(store, part));
    EXPECT_EQ(store.find(A)->texels[1], pack_pixel(70, 60, 50, 80));
}

TEST(TextureStore, AWholeReuploadReplacesTexelsAndOptionsAndFreeingRemovesBoth) {
    TextureStore store;
    const TextureUpload first[] = {{A, image(1, 1, {px(1, 1, 1, 1)})}, {B, image(1, 1, {px(2, 2, 2, 2)})}};
    ASSERT_TRUE(apply_texture_delta(store, first));
    TextureOptions repeat;
    repeat.wrap_mode = TextureWrapMode::Repeat;
    const TextureUpload again[] = {{A, image(2, 1, {px(3, 3, 3, 3), px(4, 4, 4, 4)}, repeat)}};
    ASSERT_TRUE(apply_texture_delta(store, again));
    EXPECT_EQ(store.find(A)->width, 2u);
    EXPECT_EQ(store.find(A)->options, repeat);
    // The first delta gave 1 to A and 2 to B, so the reupload of A gets 3.
    EXPECT_EQ(store.generation(A), 3u);

    // The second id was never uploaded; freeing it must leave the other entries alone.
    const TextureId ids[] = {A, TextureId::user(99)};
    free_textures(store, ids);
    EXPECT_EQ(store.find(A), nullptr);
    EXPECT_EQ(store.generation(A), 0u);
    EXPECT_NE(store.find(B), nullptr);
    // A freed id that comes back gets a larger generation than it ever had.
    ASSERT_TRUE(apply_texture_delta(store, first));
    // Freeing does not turn the counter back, so a generation remembered from before the free
    // can't match the new texture.
    EXPECT_EQ(store.generation(A), 4u);
}

// What the toolkit never sends is refused as a whole, with the text of the
// broken assertion, and the store stays as it was.
TEST(TextureStore, RefusedDeltasLeaveTheStoreUnchanged) {
    struct Case {
        std::vector<TextureUpload> uploads;
        // Both the value the counter starts from and the value it must still have after the
        // refusal.
        std::uint64_t counter;
        const char* text;
    };
    const auto good = TextureUpload{B, image(1, 1, {px(5, 5, 5, 5)})};
    // Each delta begins with a valid upload of B, so applying entries one by one before checking
    // them all would leave B behind. The 2x2 image needs 4 pixels and has 1. The 0x0 image has
    // matching counts, 0 and 0, but no first texel to read. In the last case one generation is
    // left for two uploads.
    const std::vector<Case> cases = {
        {{good, {A, image(2, 2, {px(1, 1, 1, 1)})}}, 0, "assertion `left == right` failed\n  left: 4\n right: 1"},
        {{good, {A, image(0, 0, {})}}, 0, "index out of bounds: the len is 0 but the index is 0"},
        {{good, good}, std::numeric_limits<std::uint64_t>::max() - 1, "texture generations exhausted"},
    };
    for (const Case& c : cases) {
        TextureStore store;
        store.generation_counter = c.counter;
        const auto result = apply_texture_delta(store, c.uploads);
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error().text(), c.text);
        EXPECT_TRUE(store.textures.empty());
        EXPECT_EQ(store.generation_counter, c.counter);
    }
    // The last generation itself can still be given.
    TextureStore store;
    store.generation_counter = std::numeric_limits<std::uint64_t>::max() - 1;
    const TextureUpload one[] = {good};
    EXPECT_TRUE(apply_texture_delta(store, one));
    EXPECT_EQ(store.generation(B), std::numeric_limits<std::uint64_t>::max());
}

// Fills the texture so that its texels all differ, which lets a test tell from the value which one
// was read. Red runs 40, 90, 140, 190, 240 and then wraps from 290 to 34, while blue holds the
// index itself.
StoredTexture texture(std::size_t w, std::size_t h, TextureFilter filter, TextureWrapMode wrap) {
    TextureStore store;
    std::vector<Color32> pixels;
    for (std::size_t i = 0; i < w * h; ++i) {
        const auto v = std::uint8_t(40 + 50 * i);
        pixels.push_back(px(v, std::uint8_t(255 - v), std::uint8_t(i), 255));
    }
    TextureOptions options;
    options.magnification = filter;
    options.wrap_mode = wrap;
    const TextureUpload up[] = {{A, image(w, h, pixels, options)}};
    // The fatal ASSERT macros need a function returning void, so this one uses EXPECT.
    EXPECT_TRUE(apply_texture_delta(store, up));
    return *store.find(A);
}

TEST(SampleTexture, NearestPicksTheTexelUnderTheWrappedCoordinate) {
    struct Case {
        TextureWrapMode wrap;
        float u, v;
        // The texel expected, found at row * 3 + column in the row-major texels.
        std::size_t column, row;
    };
    using W = TextureWrapMode;
    const Case cases[] = {
        {W::ClampToEdge, 1.0f, 1.0f, 2, 1},   // the last texel, not one past it
        {W::ClampToEdge, -5.0f, 0.9f, 0, 1},
        {W::ClampToEdge, 0.34f, 0.2f, 1, 0},
        {W::Repeat, 1.25f, 0.75f, 0, 1},
        {W::Repeat, -0.25f, -0.75f, 2, 0},    // -0.25 wraps to 0.75
        {W::MirroredRepeat, 1.25f, 0.25f, 2, 0},  // 1.25 mirrors to 0.75
        {W::MirroredRepeat, -0.2f, 2.75f, 0, 1},  // -0.2 → 1.8 → 0.2; 2.75 → 0.75
    };
    for (const Case& c : cases) {
        const StoredTexture t = texture(3, 2, TextureFilter::Nearest, c.wrap);
        EXPECT_EQ(sample_texture(t, c.u, c.v), t.texels[c.row * 3 + c.column]) << c.u << ", " << c.v;
    }
}

// (0, 0) is the white texel of untextured shapes: taken as it is, except
// where repeat with linear filtering would blend it with the far corner.
TEST(SampleTexture, TheOriginGivesTheFirstTexelUnlessRepeatBlendsIt) {
    for (const auto wrap : {TextureWrapMode::ClampToEdge, TextureWrapMode::Repeat, TextureWrapMode::MirroredRepeat}) {
        for (const auto filter : {TextureFilter::Nearest, TextureFilter::Linear}) {
            const StoredTexture t = texture(3, 2, filter, wrap);
            const bool blends = wrap == TextureWrapMode::Repeat && filter == TextureFilter::Linear;
            // The comparison works both ways: a blend must also differ from the first texel. With
            // repeat, (0, 0) lies half a texel before the first centre on both axes, so the four
            // corners weigh the same and red becomes (40 + 140 + 190 + 34) / 4 = 101 instead of
            // 40.
            EXPECT_EQ(sample_texture(t, 0.0f, 0.0f) == t.first_texel, !blends);
        }
    }
}

TEST(SampleTexture, LinearFilteringMatchesTheBilinearReference) {
    const StoredTexture t = texture(3, 2, TextureFilter::Linear, TextureWrapMode::ClampToEdge);
    for (int i = 0; i <= 30; ++i) {
        for (int j = 0; j <= 20; ++j) {
            const float u = float(i) / 30.0f, v = float(j) / 20.0f;
            if (u == 0.0f && v == 0.0f) continue;
            // Texel centres lie at half steps, hence the 0.5. For u = 0.4, x is 0.7, which mixes
            // 30% of column 0 with 70% of column 1. The clamp makes the outer half texel flat.
            const double x = std::clamp(double(u) * 3 - 0.5, 0.0, 2.0), y = std::clamp(double(v) * 2 - 0.5, 0.0, 1.0);
            const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
            // At the last column or row the neighbour is the texel itself, which keeps the index
            // inside the texture; its weight is 0 there.
            const int x1 = std::min(x0 + 1, 2), y1 = std::min(y0 + 1, 1);
            const double fx = x - x0, fy = y - y0;
            const std::uint32_t got = sample_texture(t, u, v);
            for (int k = 0; k < 4; ++k) {
                const auto b = [&](int c, int r) { return double(pixel_byte(t.texels[r * 3 + c], k)); };
                const double want = b(x0, y0) * (1 - fx) * (1 - fy) + b(x1, y0) * fx * (1 - fy) +
                                    b(x0, y1) * (1 - fx) * fy + b(x1, y1) * fx * fy;
                // Half a unit covers rounding to a whole byte, and the small extra covers float
                // error against the double reference.
                EXPECT_NEAR(double(pixel_byte(got, k)), want, 0.5 + 1e-3) << u << ", " << v << " byte " << k;
            }
        }
    }
}

// Under the float-cast sanitizer these must not convert an out-of-range float.
TEST(SampleTexture, NonFiniteCoordinatesReadInsideTheTexture) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 1e10 is finite but too large for a 32-bit integer, and 3e38 overflows to infinity once
    // multiplied by the width 3 in float. The ordinary 0.5 pairs each bad value with a good one on
    // the other axis.
    const float values[] = {nan, inf, -inf, 3e38f, -3e38f, 1e10f, 0.5f};
    for (const auto wrap : {TextureWrapMode::ClampToEdge, TextureWrapMode::Repeat, TextureWrapMode::MirroredRepeat}) {
        const StoredTexture nearest = texture(3, 2, TextureFilter::Nearest, wrap);
        const StoredTexture linear = texture(3, 2, TextureFilter::Linear, wrap);
        const std::set<std::uint32_t> texels(nearest.texels.begin(), nearest.texels.end());
        for (const float u : values) {
            for (const float v : values) {
                EXPECT_TRUE(texels.count(sample_texture(nearest, u, v))) << u << ", " << v;
                (void)sample_texture(linear, u, v);
            }
        }
    }
}

}  // namespace
}  // namespace raster_kit::texture_test
