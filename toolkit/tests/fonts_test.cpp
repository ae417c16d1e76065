/*
 * Checks the path from a font file to glyphs on screen: reading the bytes, packing glyph images
 * into a texture atlas, looking glyphs up by size and axes, decoding and wrapping text, and
 * painting it through a context. The atlas hands out its changes through take_delta, and a delta
 * once taken is not reported again, so the tests take it at chosen points to see what the next
 * step adds. Layouts are cached as shared galleys, and comparing their pointers tells a reused
 * layout from a new one. Tests that need the Inter font skip themselves when it is not installed.
 */
#include "toolkit/fonts.hpp"
#include "toolkit/painter.hpp"
#include "toolkit/text.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace fonts_test {

using namespace toolkit;

namespace {

constexpr const char* INTER = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";

// Gives empty definitions if the file cannot be read. Inter is the sole face in the family, so
// what the tests measure comes from one font with no fallback behind it.
FontDefinitions inter_only(std::vector<VariationAxis> axes = {}) {
    FontDefinitions defs;
    auto data = font_data_from_file(INTER);
    if (!data) return defs;
    data->axes = std::move(axes);
    defs.font_data.emplace("Inter", std::move(*data));
    defs.families[FontFamily::proportional()] = {"Inter"};
    return defs;
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper function it
// would leave the test body running.
#define REQUIRE_INTER() \
    if (!std::filesystem::exists(INTER)) GTEST_SKIP() << "fonts-inter-variable is not installed"

}  // namespace

TEST(FontData, AFileIsReadWholeAndAnEmptyOrMissingOneIsUnreadable) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("fonts-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string bytes(70'001, '\0');
    // The factor 7 alone would repeat every 256 bytes; the second term shifts the pattern, so a
    // block that is missing, doubled or out of place shows in the comparison. Byte 1 is 7, and
    // byte 251 is 1757 + 1 = 1758, which is 222 modulo 256.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 251);
    std::ofstream(dir / "face.ttf", std::ios::binary) << bytes;
    std::ofstream(dir / "empty.ttf", std::ios::binary).flush();

    const auto read = font_data_from_file((dir / "face.ttf").string());
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(std::equal(read->bytes->begin(), read->bytes->end(), bytes.begin(), bytes.end(),
                           [](std::uint8_t a, char b) { return a == std::uint8_t(b); }));
    for (const char* name : {"empty.ttf", "missing.ttf", ""}) {
        // For a name without characters the directory itself is opened, so a path that exists but
        // is no regular file has to be refused too.
        const auto failed = font_data_from_file(name[0] != '\0' ? (dir / name).string() : dir.string());
        ASSERT_FALSE(failed.has_value()) << name;
        EXPECT_EQ(failed.error(), FontError::FileUnreadable) << name;
    }
    std::filesystem::remove_all(dir);
}

TEST(TextureAtlas, PacksWithoutOverlapAndReportsPartialUpdates) {
    TextureAtlas atlas(64, 1024);
    // Taking the full upload here matters for later: left pending, it would make the delta after
    // the write below cover the whole image instead of the 3 by 2 part.
    ASSERT_TRUE(atlas.take_delta().has_value());  // first upload: everything
    EXPECT_EQ(atlas.image().pixels[0], Color32::WHITE);
    EXPECT_FALSE(atlas.take_delta());

    const std::uint8_t cov[6] = {10, 20, 30, 40, 50, 60};
    const auto pos = atlas.allocate(3, 2);
    ASSERT_TRUE(pos);
    atlas.write_coverage(*pos, 3, 2, cov, 3);
    const auto partial = atlas.take_delta();
    ASSERT_TRUE(partial && partial->pos);
    EXPECT_EQ(*partial->pos, *pos);
    EXPECT_EQ(partial->image.size, (std::array<std::size_t, 2>{3, 2}));
    // Pixel 4 of an image 3 wide is row 1, column 1, and the coverage byte at that place is 50.
    EXPECT_EQ(partial->image.pixels[4], Color32::from_white_alpha(50));

    // Fill well past the first height: regions stay disjoint and growth re-uploads all.
    std::vector<std::array<std::size_t, 4>> rects{{(*pos)[0], (*pos)[1], 3, 2}};
    const std::size_t h0 = atlas.size()[1];
    // At 10 wide, no more than 6 regions fit side by side in 64, so 40 of them need at least 7
    // rows, or 49 pixels of height.
    for (int i = 0; i < 40; ++i) {
        const auto p = atlas.allocate(10, 7);
        ASSERT_TRUE(p);
        for (const auto& r : rects) {
            const bool apart = (*p)[0] >= r[0] + r[2] || r[0] >= (*p)[0] + 10 || (*p)[1] >= r[1] + r[3] || r[1] >= (*p)[1] + 7;
            ASSERT_TRUE(apart);
        }
        rects.push_back({(*p)[0], (*p)[1], 10, 7});
        ASSERT_LE((*p)[1] + 7, atlas.size()[1]);
    }
    EXPECT_GT(atlas.size()[1], h0);
    const auto full = atlas.take_delta();
    ASSERT_TRUE(full);
    EXPECT_FALSE(full->pos);
    EXPECT_EQ(full->image.size, atlas.size());
    EXPECT_FALSE(atlas.allocate(65, 1));  // wider than the atlas
}

TEST(Fonts, GlyphsAreCachedPerPhysicalSizeAndAxes) {
    REQUIRE_INTER();
    auto fonts = Fonts::create(inter_only(), 1.0f);
    ASSERT_TRUE(fonts);
    const FontId body{14.0f, FontFamily::proportional()};
    const GlyphInfo a = fonts->glyph(body, 'H');
    EXPECT_GT(a.advance, 5.0f);
    EXPECT_GT(a.atlas_size[0], 0u);
    // Drops the update for the first H, so that the take_delta after the second lookup reports
    // only what that lookup added.
    fonts->atlas().take_delta();
    const GlyphInfo again = fonts->glyph(body, 'H');
    EXPECT_EQ(again.atlas_pos, a.atlas_pos);
    EXPECT_FALSE(fonts->atlas().take_delta());  // nothing new rasterised

    fonts->set_pixels_per_point(2.0f);
    const GlyphInfo sharp = fonts->glyph(body, 'H');
    EXPECT_NE(sharp.atlas_pos, a.atlas_pos);
    // 14 points are 14 pixels at scale 1 and 28 at scale 2, so the image doubles in height, give
    // or take rounding, while the advance stays because it is measured in points.
    EXPECT_NEAR(float(sharp.atlas_size[1]), 2.0f * float(a.atlas_size[1]), 2.0f);
    EXPECT_NEAR(sharp.advance, a.advance, 0.5f);  // in points, about the same

    const GlyphInfo space = fonts->glyph(body, ' ');
    EXPECT_EQ(space.atlas_size[0], 0u);
    EXPECT_GT(space.advance, 0.0f);

    auto bold = Fonts::create(inter_only({{VariationAxis::make_tag("wght"), 900.0f}}), 1.0f);
    ASSERT_TRUE(bold);
    EXPECT_GT(bold->glyph(body, 'H').advance, a.advance);
}

TEST(Fonts, SmallTextSnapsToWholeRowsAndKeepsWholePixelAdvances) {
    REQUIRE_INTER();
    auto fonts = Fonts::create(inter_only(), 1.0f);
    ASSERT_TRUE(fonts);
    for (const float size : {11.0f, 12.0f, 13.0f}) {
        SCOPED_TRACE(size);
        const GlyphInfo h = fonts->glyph({size, FontFamily::proportional()}, 'H');
        EXPECT_EQ(h.advance, std::round(h.advance));
        // The crossbar lies on one row, not smeared over two half-grey ones;
        // the empty counters stay empty.
        const auto& image = fonts->atlas().image();
        const auto at = [&](std::size_t x, std::size_t y) {
            return image.pixels[(h.atlas_pos[1] + y) * image.size[0] + h.atlas_pos[0] + x].a();
        };
        // The middle column of an H meets nothing but the crossbar. A bar spread evenly over two
        // rows would reach only about 128 in each, short of 200, and a smeared counter would keep
        // the minimum above 0.
        const std::size_t mid = h.atlas_size[0] / 2;
        std::uint8_t darkest = 0, lightest = 255;
        for (std::size_t y = 0; y < h.atlas_size[1]; ++y) {
            darkest = std::max(darkest, at(mid, y));
            lightest = std::min(lightest, at(mid, y));
        }
        EXPECT_GE(darkest, 200);
        EXPECT_EQ(lightest, 0);
    }
}

TEST(Fonts, FamiliesFallBackInOrder) {
    REQUIRE_INTER();
    FontDefinitions defs = FontDefinitions::system_default();
    if (!defs.font_data.contains("DejaVuSans")) GTEST_SKIP() << "no fallback face installed";
    auto fonts = Fonts::create(std::move(defs), 1.0f);
    ASSERT_TRUE(fonts);
    const FontId body{14.0f, FontFamily::proportional()};
    const GlyphInfo latin = fonts->glyph(body, 'A');
    const GlyphInfo snowman = fonts->glyph(body, U'\u2603');  // not in Inter
    EXPECT_NE(snowman.face, latin.face);
    EXPECT_NE(snowman.glyph_index, 0u);
    EXPECT_EQ(fonts->face_name(latin.face), "Inter");
    EXPECT_EQ(fonts->face_name(snowman.face), "DejaVuSans");
    EXPECT_EQ(fonts->face_name(1000), "");
    // An unknown named family uses the proportional one.
    EXPECT_EQ(fonts->glyph({14.0f, FontFamily::named("nope")}, 'A').face, latin.face);
    EXPECT_FALSE(Fonts::create(FontDefinitions{{{"bad", FontData::from_bytes({1, 2, 3})}}, {}}, 1.0f));
}

TEST(Text, DecodesUtf8) {
    struct Case {
        std::string bytes;
        std::u32string expected;
    };
    // Each malformed sequence here becomes a single replacement character, however many bytes it
    // has. The last literal is split in two because the hex escape would otherwise take the b as
    // another digit.
    const Case cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB8", U"a\u00E9\u20AC\U0001F3B8"},
        {"\xC0\xAF", U"\uFFFD"},            // overlong
        {"\xED\xA0\x80", U"\uFFFD"},        // surrogate
        {"\xE2\x82", U"\uFFFD"},            // truncated
        {"\xFF" "b", U"\uFFFDb"},
    };
    for (const Case& c : cases) {
        std::u32string out;
        // The loop has no step of its own: decode_utf8 moves i forward, and has to do so on
        // malformed bytes as well or the loop would never end.
        for (std::size_t i = 0; i < c.bytes.size();) out += decode_utf8(c.bytes, i);
        EXPECT_EQ(out, c.expected) << c.bytes;
    }
}

TEST(Text, LayoutRowsAndWrapping) {
    REQUIRE_INTER();
    auto fonts = Fonts::create(inter_only(), 1.0f);
    ASSERT_TRUE(fonts);
    const FontId body{14.0f, FontFamily::proportional()};
    const auto one = layout_text(*fonts, "aaa bbb", body, Color32::WHITE);
    ASSERT_EQ(one->rows.size(), 1u);
    const float full_width = one->size().x;
    EXPECT_GT(one->row_height, 14.0f);

    const auto lines = layout_text(*fonts, "aaa\nbbb\n", body, Color32::WHITE);
    ASSERT_EQ(lines->rows.size(), 3u);
    EXPECT_FLOAT_EQ(lines->rows[1].rect.top(), lines->row_height);
    EXPECT_FLOAT_EQ(lines->size().y, 3.0f * lines->row_height);

    // The limit is the width of "aaa bbb" plus 1, so two words fit and the third does not. The
    // space at the break is not carried over: the second row begins with c at position 0.
    const auto wrapped = layout_text(*fonts, "aaa bbb ccc", body, Color32::WHITE, full_width + 1.0f);
    ASSERT_EQ(wrapped->rows.size(), 2u);
    EXPECT_EQ(wrapped->rows[1].glyphs.front().c, U'c');
    EXPECT_LT(wrapped->rows[1].glyphs.front().pen_x, 0.01f);
    EXPECT_LE(wrapped->size().x, full_width + 1.0f + 1e-3f);

    // A word wider than the row breaks where it overflows.
    const auto narrow = layout_text(*fonts, "wwwwwwww", body, Color32::WHITE, 30.0f);
    EXPECT_GT(narrow->rows.size(), 1u);
    for (const Row& r : narrow->rows) EXPECT_FALSE(r.glyphs.empty());
}

TEST(Text, ContextPaintsGlyphsAndSendsAtlasUpdates) {
    REQUIRE_INTER();
    Context ctx;
    ASSERT_TRUE(ctx.set_fonts(inter_only()));
    RawInput raw;
    raw.screen_rect = Rect::from_min_size({0, 0}, {200, 100});
    auto paint = [&](std::string text) {
        return ctx.run(raw, [&](const Context& c) {
            const auto g = c.layout_text(std::move(text), {14.0f, FontFamily::proportional()}, Color32::WHITE);
            // The galley is laid out in white, yet the vertices must carry the colour given here.
            // The fractional start of 10.3 gives the check for whole pixels below something to
            // prove.
            layer_painter(c, LayerId::background()).galley({10.3f, 20.0f}, g, Color32::from_rgb(255, 0, 0));
        });
    };
    const FullOutput first = paint("Hi");
    ASSERT_EQ(first.textures_delta.set.size(), 1u);
    EXPECT_EQ(first.textures_delta.set[0].first, TextureId::managed(0));
    EXPECT_FALSE(first.textures_delta.set[0].second.pos);  // whole atlas at first
    ASSERT_EQ(first.primitives.size(), 1u);
    const Mesh& m = std::get<Mesh>(first.primitives[0].primitive);
    ASSERT_EQ(m.vertices.size(), 8u);  // two quads
    for (const Vertex& v : m.vertices) {
        EXPECT_EQ(v.color, Color32::from_rgb(255, 0, 0));
        EXPECT_TRUE(v.uv.x >= 0.0f && v.uv.x <= 1.0f && v.uv.y >= 0.0f && v.uv.y <= 1.0f);
        EXPECT_NE(v.uv, WHITE_UV);
        EXPECT_EQ(v.pos.x, std::round(v.pos.x));  // snapped to pixels
    }
    EXPECT_TRUE(paint("Hi").textures_delta.is_empty());
    // The same text in consecutive frames is the same galley; a frame without it drops it.
    std::shared_ptr<const Galley> g1, g2;
    auto grab = [&](std::shared_ptr<const Galley>& out) {
        ctx.run(raw, [&](const Context& c) { out = c.layout_text("cached", {14.0f, FontFamily::proportional()}, Color32::WHITE); });
    };
    grab(g1);
    grab(g2);
    EXPECT_EQ(g1, g2);
    ctx.run(raw, [](const Context&) {});
    grab(g2);
    // g1 still owns the old galley, so its address cannot have been reused and unequal pointers
    // prove a new layout.
    EXPECT_NE(g1, g2);
    EXPECT_EQ(g1->text, g2->text);
    // Of these letters only t is new to the atlas: "Hi" brought H and i, and "cached" contains no
    // t. Adding a t to either text would leave no update to find here.
    const FullOutput more = paint("Hit");
    ASSERT_EQ(more.textures_delta.set.size(), 1u);
    EXPECT_TRUE(more.textures_delta.set[0].second.pos);  // only the new glyph
}

// Hundreds of texts, then frames that keep only some: every kept one stays
// the same galley and every dropped one is laid out afresh, however the
// cache's slots were filled and emptied.
TEST(Text, CachedTextsSurviveOtherTextsBeingDropped) {
    REQUIRE_INTER();
    Context ctx;
    ASSERT_TRUE(ctx.set_fonts(inter_only()));
    RawInput raw;
    raw.screen_rect = Rect::from_min_size({0, 0}, {200, 100});
    constexpr int TEXTS = 600;
    const FontId font{12.0f, FontFamily::proportional()};
    // The first vector keeps each original galley alive, so a fresh one cannot land at an old
    // address, and comparing pointers at the end reliably tells kept texts from redone ones.
    std::vector<std::shared_ptr<const Galley>> first(TEXTS), again(TEXTS);
    // Laid out first to last, asked for again last to first: a kept text is
    // looked up before the dropped ones laid out ahead of it could fill their
    // old places again.
    const auto frame = [&](std::vector<std::shared_ptr<const Galley>>& out, auto keep, bool backwards = false) {
        ctx.run(raw, [&](const Context& c) {
            for (int k = 0; k < TEXTS; ++k) {
                const int i = backwards ? TEXTS - 1 - k : k;
                if (keep(i)) out[std::size_t(i)] = c.layout_text("t" + std::to_string(i), font, Color32::WHITE);
            }
        });
    };
    const auto cached = [&] { return ctx.read([](const ContextState& s) { return s.galley_cache.len(); }); };
    frame(first, [](int) { return true; });
    EXPECT_EQ(cached(), std::size_t(TEXTS));
    // Leaves out 1, 4, 7 and so on up to 598, which is 200 of the 600 texts, so the cache must be
    // down to 400 once that frame is over.
    const auto kept = [](int i) { return i % 3 != 1; };
    frame(again, kept);
    EXPECT_EQ(cached(), std::size_t(TEXTS - TEXTS / 3));
    frame(again, [](int) { return true; }, true);
    for (int i = 0; i < TEXTS; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(again[std::size_t(i)]->text, "t" + std::to_string(i));
        EXPECT_EQ(again[std::size_t(i)] == first[std::size_t(i)], kept(i));
    }
    EXPECT_EQ(cached(), std::size_t(TEXTS));
}

}  // namespace fonts_test

#undef REQUIRE_INTER
