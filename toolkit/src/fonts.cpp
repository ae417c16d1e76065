/*
 * Loads font faces, renders glyphs into a texture atlas and answers questions on metrics and
 * kerning in points. Fonts::create opens each face in both FreeType and HarfBuzz and turns family
 * names into lists of face indices. After that, glyph picks a face for a character, renders it
 * once and caches the result, and kerning works on the glyphs it returned, because glyph also
 * records the characters that shaping needs. Sizes are handled inside as physical pixels in 26.6
 * fixed point and divided by the pixel scale on the way out. Lookups change caches and the faces'
 * current size, so calls must not overlap.
 */
#include "toolkit/fonts.hpp"
#include "toolkit/id.hpp"
#include "platform/files.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include <hb.h>

namespace toolkit {

std::string_view text(FontError e) {
    switch (e) {
        case FontError::FileUnreadable: return "font file could not be read";
        case FontError::FaceInvalid: return "font data is not a usable face";
        case FontError::FreeTypeInit: return "FreeType could not be started";
    }
    return "font error";
}

std::expected<FontData, FontError> font_data_from_file(const std::string& path) {
    // One read of the size the file has (a start reads faces of close to a
    // megabyte each); the cap is far above any face a system ships.
    constexpr std::size_t FONT_FILE_CAP = std::size_t(256) << 20;
    const auto read = platform::read_regular_file(path, FONT_FILE_CAP);
    // An empty file counts as unreadable. Whether the bytes form a font is not checked until
    // Fonts::create opens them.
    if (!read || read->empty()) return std::unexpected(FontError::FileUnreadable);
    return FontData::from_bytes(std::vector<std::uint8_t>(read->begin(), read->end()));
}

FontDefinitions FontDefinitions::system_default() {
    FontDefinitions defs;
    struct Candidate {
        const char* name;
        const char* path;
        FontFamily family;
    };
    const Candidate candidates[] = {
        {"Inter", "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf", FontFamily::proportional()},
        {"DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", FontFamily::proportional()},
        {"DejaVuSansMono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", FontFamily::monospace()},
    };
    for (const Candidate& c : candidates) {
        auto data = font_data_from_file(c.path);
        // A face that is not installed is skipped, so the result may hold fewer faces or none, in
        // which case glyph returns a blank.
        if (!data) continue;
        defs.font_data.emplace(c.name, std::move(*data));
        defs.families[c.family].push_back(c.name);
    }
    // Each family falls back on the other's faces for missing characters.
    auto& prop = defs.families[FontFamily::proportional()];
    auto& mono = defs.families[FontFamily::monospace()];
    // Taken before prop grows, or mono would get its own names back. With all three faces found,
    // prop becomes Inter, DejaVuSans, DejaVuSansMono and mono becomes DejaVuSansMono, Inter,
    // DejaVuSans.
    const std::vector<std::string> prop_copy = prop;
    for (const auto& n : mono) prop.push_back(n);
    for (const auto& n : prop_copy) mono.push_back(n);
    return defs;
}

struct Fonts::Impl {
    FT_Library library = nullptr;
    struct Face {
        std::string name;
        // FreeType and HarfBuzz read these bytes in place without copying them, so they must stay
        // alive and unchanged as long as both handles below.
        FontData data;
        FT_Face face = nullptr;
        FT_UInt size_key = 0;  // 26.6 pixel size currently set
        // The same bytes for HarfBuzz, unscaled (font units), with the same axes.
        hb_font_t* hb_font = nullptr;
        float units_per_em = 1000.0f;
    };
    std::vector<Face> faces;
    std::map<FontFamily, std::vector<std::uint32_t>> families;
    // One rendered glyph per face, pixel size and character; the size is part of the key because
    // bitmaps and hinting differ from size to size.
    struct Key {
        std::uint32_t face;
        std::uint32_t size_26_6;
        char32_t c;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            // The shifted fields may overlap, which costs at most a shared bucket, since
            // operator== decides on a match.
            return std::size_t(detail::mix((std::uint64_t(k.face) << 32 | k.size_26_6) ^ (std::uint64_t(k.c) << 40)));
        }
    };
    std::unordered_map<Key, GlyphInfo, KeyHash> glyphs;
    GlyphInfo blank;
    // Shaping works on characters, so remember which one each glyph came from.
    std::unordered_map<std::uint64_t, char32_t> char_of_glyph;  // (face << 32 | glyph) -> character
    // Pair adjustments in font units, by (face, left glyph, right glyph); size-independent.
    std::unordered_map<std::uint64_t, std::int32_t> pair_kerning;
    hb_buffer_t* hb_buffer = nullptr;

    // Also cleans up when create returns early, hence the null checks. Faces must be closed before
    // the library, as FT_Done_FreeType destroys whatever faces are left and their handles would
    // dangle.
    ~Impl() {
        if (hb_buffer != nullptr) hb_buffer_destroy(hb_buffer);
        for (Face& f : faces) {
            if (f.hb_font != nullptr) hb_font_destroy(f.hb_font);
            if (f.face != nullptr) FT_Done_Face(f.face);
        }
        if (library != nullptr) FT_Done_FreeType(library);
    }

    // Pixel size of `font` on face f, in 26.6 fixed point.
    std::uint32_t size_key(const Face& f, float size_points, float ppp) const {
        const float px = size_points * f.data.tweak.scale * ppp;
        // A 14 point font at tweak scale 1 and 1.5 pixels per point is 21 pixels, giving a key of
        // 1344. The clamp keeps sizes between 1 and 1024 pixels, so a key is never 0, the value
        // that marks a face with no size set.
        return std::uint32_t(std::clamp(std::lround(px * 64.0f), 64L, 64L * 1024));
    }
    // The size is state of the FreeType face, shared by all font sizes that use it, so this must
    // run before loading glyphs or reading metrics.
    void set_size(Face& f, std::uint32_t key) {
        if (f.size_key == key) return;
        // At 72 dpi one point equals one pixel, so the key passes through as a pixel size.
        FT_Set_Char_Size(f.face, 0, FT_F26Dot6(key), 72, 72);
        f.size_key = key;
    }
    const std::vector<std::uint32_t>& family(const FontFamily& fam) const {
        static const std::vector<std::uint32_t> none;
        const auto it = families.find(fam);
        if (it != families.end() && !it->second.empty()) return it->second;
        // An unknown or empty family falls back on the proportional one; the list returned can
        // still be empty, and callers check for that.
        const auto prop = families.find(FontFamily::proportional());
        return prop != families.end() ? prop->second : none;
    }
};

namespace {

// A HarfBuzz font over the face's bytes (which outlive it), scaled to font units.
hb_font_t* make_hb_font(const FontData& data) {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.bytes->data()),
                                     unsigned(data.bytes->size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, data.index);
    // Only this function's reference is dropped: the face keeps the blob alive, and the font in
    // turn keeps the face alive.
    hb_blob_destroy(blob);
    hb_font_t* font = hb_font_create(face);
    hb_face_destroy(face);
    const int upem = int(hb_face_get_upem(hb_font_get_face(font)));
    // With the scale equal to the units per em, HarfBuzz reports positions in font units, which
    // lets one cached kerning value serve all sizes.
    hb_font_set_scale(font, upem, upem);
    if (!data.axes.empty()) {
        std::vector<hb_variation_t> vars;
        for (const VariationAxis& a : data.axes) vars.push_back({hb_tag_t(a.tag), a.value});
        hb_font_set_variations(font, vars.data(), unsigned(vars.size()));
    }
    return font;
}

// Coverage is blended in sRGB, where a half-covered pixel of light text on a
// dark ground reads far darker than half: small text thins to a grey smear.
// Raising coverage to 1 / 1.45 puts back most of what the blend takes from
// light-on-dark text while dark-on-light text (which that blend already
// thickens) gains only a little weight. Full and empty pixels stay.
constexpr double COVERAGE_GAMMA = 1.45;

// Computed once, on first use. A coverage of 64, for example, becomes 98.
const std::array<std::uint8_t, 256>& coverage_curve() {
    static const std::array<std::uint8_t, 256> curve = [] {
        std::array<std::uint8_t, 256> c{};
        for (std::size_t i = 0; i < c.size(); ++i) {
            c[i] = std::uint8_t(std::lround(255.0 * std::pow(double(i) / 255.0, 1.0 / COVERAGE_GAMMA)));
        }
        return c;
    }();
    return curve;
}

}  // namespace

Fonts::Fonts(std::unique_ptr<Impl> impl, float ppp) : impl_(std::move(impl)), pixels_per_point_(ppp) {}
Fonts::~Fonts() = default;
Fonts::Fonts(Fonts&&) noexcept = default;
Fonts& Fonts::operator=(Fonts&&) noexcept = default;

// One unusable face fails the whole call, whereas a family entry naming an unknown font is just
// left out. A pixel scale that is not above zero is replaced by 1.
std::expected<Fonts, FontError> Fonts::create(FontDefinitions definitions, float pixels_per_point) {
    auto impl = std::make_unique<Impl>();
    if (FT_Init_FreeType(&impl->library) != 0) return std::unexpected(FontError::FreeTypeInit);
    std::map<std::string, std::uint32_t> by_name;
    for (auto& [name, data] : definitions.font_data) {
        if (!data.bytes || data.bytes->empty()) return std::unexpected(FontError::FaceInvalid);
        Impl::Face face{name, data, nullptr, 0};
        if (FT_New_Memory_Face(impl->library, data.bytes->data(), FT_Long(data.bytes->size()), FT_Long(data.index),
                               &face.face) != 0) {
            return std::unexpected(FontError::FaceInvalid);
        }
        if (!data.axes.empty() && FT_HAS_MULTIPLE_MASTERS(face.face)) {
            FT_MM_Var* mm = nullptr;
            if (FT_Get_MM_Var(face.face, &mm) == 0) {
                std::vector<FT_Fixed> coords(mm->num_axis);
                for (FT_UInt i = 0; i < mm->num_axis; ++i) {
                    // FreeType expects a value for each axis in the face's own order, so axes
                    // nobody asked for are given their default.
                    coords[i] = mm->axis[i].def;
                    for (const VariationAxis& a : data.axes) {
                        // Converts to 16.16 fixed point: an axis value of 450 becomes 29491200.
                        if (mm->axis[i].tag == a.tag) coords[i] = FT_Fixed(std::lround(a.value * 65536.0f));
                    }
                }
                FT_Set_Var_Design_Coordinates(face.face, FT_UInt(coords.size()), coords.data());
                FT_Done_MM_Var(impl->library, mm);
            }
        }
        face.hb_font = make_hb_font(data);
        if (face.face->units_per_EM > 0) face.units_per_em = float(face.face->units_per_EM);
        // Must come before the push_back, while the size is still the index the new face will get.
        by_name[name] = std::uint32_t(impl->faces.size());
        impl->faces.push_back(std::move(face));
    }
    for (const auto& [family, names] : definitions.families) {
        auto& list = impl->families[family];
        for (const auto& n : names) {
            const auto it = by_name.find(n);
            if (it != by_name.end()) list.push_back(it->second);
        }
    }
    return Fonts(std::move(impl), pixels_per_point > 0.0f ? pixels_per_point : 1.0f);
}

// The first face in the family that has the character wins. If none has it, the family's first
// face supplies glyph 0, its missing-character shape.
const GlyphInfo& Fonts::glyph(const FontId& font, char32_t c) {
    const auto& family = impl_->family(font.family);
    if (family.empty()) return impl_->blank;
    std::uint32_t face_index = family.front();
    FT_UInt glyph_index = 0;
    for (std::uint32_t f : family) {
        glyph_index = FT_Get_Char_Index(impl_->faces[f].face, FT_ULong(c));
        if (glyph_index != 0) {
            face_index = f;
            break;
        }
    }
    Impl::Face& face = impl_->faces[face_index];
    const std::uint32_t key = impl_->size_key(face, font.size, pixels_per_point_);
    // Missing characters share one entry per face and size, so the same placeholder is not
    // rendered and stored again for each of them.
    const Impl::Key cache_key{face_index, key, glyph_index == 0 ? char32_t(0xFFFFFFFF) : c};
    if (const auto it = impl_->glyphs.find(cache_key); it != impl_->glyphs.end()) return it->second;

    GlyphInfo info;
    info.face = face_index;
    info.glyph_index = glyph_index;
    // If several characters map to one glyph, emplace keeps the first one seen.
    if (glyph_index != 0) impl_->char_of_glyph.emplace(std::uint64_t(face_index) << 32 | glyph_index, c);
    impl_->set_size(face, key);
    // Light hinting: edges snap to whole rows only, so horizontal strokes stay
    // crisp at small sizes while shapes and advances keep their widths.
    if (FT_Load_Glyph(face.face, glyph_index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0 &&
        FT_Render_Glyph(face.face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_GlyphSlot slot = face.face->glyph;
        const float ppp = pixels_per_point_;
        info.advance = float(slot->advance.x) / 64.0f / ppp;
        const FT_Bitmap& bm = slot->bitmap;
        const float y_shift = font.size * face.data.tweak.y_offset_factor;
        // FreeType measures bitmap_top upwards from the baseline while y grows downwards here,
        // hence the minus sign.
        info.offset = {float(slot->bitmap_left) / ppp, -float(slot->bitmap_top) / ppp + y_shift};
        // A glyph without pixels, such as a space, skips the atlas but keeps its advance.
        if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            const auto& curve = coverage_curve();
            for (unsigned y = 0; y < bm.rows; ++y) {
                std::uint8_t* row = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
                // Changes FreeType's own buffer in place, so it has to happen before the copy into
                // the atlas; the next glyph loaded into the slot replaces it.
                for (unsigned x = 0; x < bm.width; ++x) row[x] = curve[row[x]];
            }
            if (const auto pos = atlas_.allocate(bm.width, bm.rows)) {
                atlas_.write_coverage(*pos, bm.width, bm.rows, bm.buffer, bm.pitch);
                info.atlas_pos = *pos;
                info.atlas_size = {bm.width, bm.rows};
                info.size = {float(bm.width) / ppp, float(bm.rows) / ppp};
            }
        }
    }
    // A glyph that failed to load is cached as well and not tried again. The reference outlives
    // later insertions, since unordered_map does not move its elements, but not a clearing of the
    // cache.
    return impl_->glyphs.emplace(cache_key, info).first->second;
}

// Uses the family's first face alone, so characters drawn from fallback faces do not change the
// line height. Without any face, both values are the font size.
FontMetrics Fonts::metrics(const FontId& font) {
    const auto& family = impl_->family(font.family);
    if (family.empty()) return {font.size, font.size};
    Impl::Face& face = impl_->faces[family.front()];
    impl_->set_size(face, impl_->size_key(face, font.size, pixels_per_point_));
    const FT_Size_Metrics& m = face.face->size->metrics;
    return {float(m.ascender) / 64.0f / pixels_per_point_, float(m.height) / 64.0f / pixels_per_point_};
}

float Fonts::kerning(const FontId& font, const GlyphInfo& left, const GlyphInfo& right) {
    // Pairs from different faces have no common kerning data, and glyph 0 stands for no particular
    // character.
    if (left.face != right.face || left.face >= impl_->faces.size() || left.glyph_index == 0 ||
        right.glyph_index == 0) {
        return 0.0f;
    }
    Impl::Face& face = impl_->faces[left.face];
    if (face.hb_font == nullptr) return 0.0f;
    const std::uint64_t key =
        detail::mix(std::uint64_t(left.face) << 48 ^ std::uint64_t(left.glyph_index) << 24 ^ right.glyph_index);
    auto it = impl_->pair_kerning.find(key);
    // Zero results are stored too, so a pair without kerning is shaped only once.
    if (it == impl_->pair_kerning.end()) {
        it = impl_->pair_kerning.emplace(key, pair_adjustment(left.face, left.glyph_index, right.glyph_index)).first;
    }
    if (it->second == 0) return 0.0f;
    // Font units -> physical pixels at this size -> points (the glyphs' advances are in the same space).
    const float px = float(impl_->size_key(face, font.size, pixels_per_point_)) / 64.0f;
    // An adjustment of -100 units at 16 pixels with 2000 units per em is -0.8 pixels, or -0.4
    // points at 2 pixels per point.
    return float(it->second) * px / face.units_per_em / pixels_per_point_;
}

// An index out of range gives an empty view; otherwise the view refers to the name stored with the
// face and must not outlive it.
std::string_view Fonts::face_name(std::uint32_t face) const {
    return face < impl_->faces.size() ? std::string_view(impl_->faces[face].name) : std::string_view();
}

std::int32_t Fonts::pair_adjustment(std::uint32_t face_index, std::uint32_t left_glyph, std::uint32_t right_glyph) {
    // Modern faces (Inter among them) keep kerning in GPOS, which only a shaper
    // reads: shape the pair and compare the first advance with its nominal one.
    const auto& chars = impl_->char_of_glyph;
    const auto l = chars.find(std::uint64_t(face_index) << 32 | left_glyph);
    const auto r = chars.find(std::uint64_t(face_index) << 32 | right_glyph);
    // Only glyphs that went through glyph have a known character to shape.
    if (l == chars.end() || r == chars.end()) return 0;
    hb_font_t* font = impl_->faces[face_index].hb_font;
    if (impl_->hb_buffer == nullptr) impl_->hb_buffer = hb_buffer_create();
    hb_buffer_t* buf = impl_->hb_buffer;
    hb_buffer_reset(buf);
    const std::uint32_t text[2] = {std::uint32_t(l->second), std::uint32_t(r->second)};
    hb_buffer_add_utf32(buf, text, 2, 0, 2);
    // Set before the guess, which fills in only what is still unset; a right-to-left script would
    // otherwise swap the pair's order.
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buf);
    // Kerning only: substitutions would change the glyphs the layout already placed.
    static const hb_feature_t features[] = {
        {HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u}, {HB_TAG('c', 'l', 'i', 'g'), 0, 0, ~0u},
        {HB_TAG('c', 'a', 'l', 't'), 0, 0, ~0u}, {HB_TAG('r', 'l', 'i', 'g'), 0, 0, ~0u},
    };
    hb_shape(font, buf, features, unsigned(std::size(features)));
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    // If shaping merged or replaced a glyph, the advance belongs to something else than the pair
    // asked for, so no adjustment is taken from it.
    if (count != 2 || info[0].codepoint != left_glyph || info[1].codepoint != right_glyph) return 0;
    // A nominal advance of 1200 shaped to 1150 gives -50, which moves the right glyph closer.
    return pos[0].x_advance - hb_font_get_glyph_h_advance(font, left_glyph);
}

}  // namespace toolkit
