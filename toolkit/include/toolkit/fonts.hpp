#pragma once
// Font faces, families and the glyph cache (FreeType), rasterised into the atlas.

#include <compare>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "toolkit/geometry.hpp"
#include "toolkit/texture_atlas.hpp"

namespace toolkit {

struct VariationAxis {
    std::uint32_t tag = 0;  // e.g. 'wght'
    float value = 0.0f;

    static constexpr std::uint32_t make_tag(const char (&t)[5]) {
        return std::uint32_t(std::uint8_t(t[0])) << 24 | std::uint32_t(std::uint8_t(t[1])) << 16 |
               std::uint32_t(std::uint8_t(t[2])) << 8 | std::uint32_t(std::uint8_t(t[3]));
    }
};

struct FontTweak {
    float scale = 1.0f;           // of the requested size
    float y_offset_factor = 0.0f;  // shift down by this fraction of the size
};

struct FontData {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::uint32_t index = 0;  // face within a collection
    std::vector<VariationAxis> axes;
    FontTweak tweak;

    static FontData from_bytes(std::vector<std::uint8_t> bytes) {
        return FontData{std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), 0, {}, {}};
    }
};

enum class FontError : std::uint8_t { FileUnreadable, FaceInvalid, FreeTypeInit };
std::string_view text(FontError e);

std::expected<FontData, FontError> font_data_from_file(const std::string& path);

struct FontFamily {
    enum class Kind : std::uint8_t { Proportional, Monospace, Named };
    Kind kind = Kind::Proportional;
    std::string name;  // Named only

    static FontFamily proportional() { return {Kind::Proportional, {}}; }
    static FontFamily monospace() { return {Kind::Monospace, {}}; }
    static FontFamily named(std::string n) { return {Kind::Named, std::move(n)}; }
    friend auto operator<=>(const FontFamily&, const FontFamily&) = default;
};

struct FontDefinitions {
    std::map<std::string, FontData> font_data;
    // Ordered fallback lists of font_data names.
    std::map<FontFamily, std::vector<std::string>> families;

    // Inter for proportional text and DejaVu Sans Mono for monospace, where installed.
    static FontDefinitions system_default();
};

struct FontId {
    float size = 14.0f;  // points
    FontFamily family;
    friend auto operator<=>(const FontId&, const FontId&) = default;
};

struct GlyphInfo {
    // Texels in the atlas; empty for blank glyphs such as space.
    std::array<std::size_t, 2> atlas_pos{0, 0};
    std::array<std::size_t, 2> atlas_size{0, 0};
    Vec2 offset;  // points, from the pen position on the baseline to the bitmap's top-left
    Vec2 size;    // points
    float advance = 0.0f;  // points
    std::uint32_t glyph_index = 0;
    std::uint32_t face = 0;  // index into the loaded faces
};

struct FontMetrics {
    float ascent = 0.0f;      // points above the baseline
    float row_height = 0.0f;  // points from one baseline to the next
};

class Fonts {
public:
    static std::expected<Fonts, FontError> create(FontDefinitions definitions, float pixels_per_point);
    ~Fonts();
    Fonts(Fonts&&) noexcept;
    Fonts& operator=(Fonts&&) noexcept;

    float pixels_per_point() const { return pixels_per_point_; }
    // Cached glyphs are keyed by physical size, so a new scale simply misses the cache.
    void set_pixels_per_point(float ppp) { pixels_per_point_ = ppp > 0.0f ? ppp : 1.0f; }

    // The glyph of the first face in the family's list that has the character;
    // none of them having it gives the first face's missing-glyph box.
    const GlyphInfo& glyph(const FontId& font, char32_t c);
    FontMetrics metrics(const FontId& font);
    // Pair adjustment in points from the face's kerning (GPOS or the legacy
    // table, through the shaper); 0 across faces or without kerning.
    float kerning(const FontId& font, const GlyphInfo& left, const GlyphInfo& right);
    // The definitions' name of a loaded face (GlyphInfo::face); empty for none.
    std::string_view face_name(std::uint32_t face) const;

    TextureAtlas& atlas() { return atlas_; }
    const TextureAtlas& atlas() const { return atlas_; }

private:
    struct Impl;
    Fonts(std::unique_ptr<Impl> impl, float ppp);
    std::int32_t pair_adjustment(std::uint32_t face, std::uint32_t left_glyph, std::uint32_t right_glyph);

    std::unique_ptr<Impl> impl_;
    TextureAtlas atlas_;
    float pixels_per_point_ = 1.0f;
};

}  // namespace toolkit
