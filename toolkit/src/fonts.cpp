#include "toolkit/fonts.hpp"
#include "toolkit/id.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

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
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(FontError::FileUnreadable);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return std::unexpected(FontError::FileUnreadable);
    return FontData::from_bytes(std::move(bytes));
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
        if (!data) continue;
        defs.font_data.emplace(c.name, std::move(*data));
        defs.families[c.family].push_back(c.name);
    }
    // Each family falls back on the other's faces for missing characters.
    auto& prop = defs.families[FontFamily::proportional()];
    auto& mono = defs.families[FontFamily::monospace()];
    const std::vector<std::string> prop_copy = prop;
    for (const auto& n : mono) prop.push_back(n);
    for (const auto& n : prop_copy) mono.push_back(n);
    return defs;
}

struct Fonts::Impl {
    FT_Library library = nullptr;
    struct Face {
        std::string name;
        FontData data;
        FT_Face face = nullptr;
        FT_UInt size_key = 0;  // 26.6 pixel size currently set
    };
    std::vector<Face> faces;
    std::map<FontFamily, std::vector<std::uint32_t>> families;
    struct Key {
        std::uint32_t face;
        std::uint32_t size_26_6;
        char32_t c;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            return std::size_t(detail::mix((std::uint64_t(k.face) << 32 | k.size_26_6) ^ (std::uint64_t(k.c) << 40)));
        }
    };
    std::unordered_map<Key, GlyphInfo, KeyHash> glyphs;
    GlyphInfo blank;

    ~Impl() {
        for (Face& f : faces) {
            if (f.face != nullptr) FT_Done_Face(f.face);
        }
        if (library != nullptr) FT_Done_FreeType(library);
    }

    // Pixel size of `font` on face f, in 26.6 fixed point.
    std::uint32_t size_key(const Face& f, float size_points, float ppp) const {
        const float px = size_points * f.data.tweak.scale * ppp;
        return std::uint32_t(std::clamp(std::lround(px * 64.0f), 64L, 64L * 1024));
    }
    void set_size(Face& f, std::uint32_t key) {
        if (f.size_key == key) return;
        FT_Set_Char_Size(f.face, 0, FT_F26Dot6(key), 72, 72);
        f.size_key = key;
    }
    const std::vector<std::uint32_t>& family(const FontFamily& fam) const {
        static const std::vector<std::uint32_t> none;
        const auto it = families.find(fam);
        if (it != families.end() && !it->second.empty()) return it->second;
        const auto prop = families.find(FontFamily::proportional());
        return prop != families.end() ? prop->second : none;
    }
};

Fonts::Fonts(std::unique_ptr<Impl> impl, float ppp) : impl_(std::move(impl)), pixels_per_point_(ppp) {}
Fonts::~Fonts() = default;
Fonts::Fonts(Fonts&&) noexcept = default;
Fonts& Fonts::operator=(Fonts&&) noexcept = default;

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
                    coords[i] = mm->axis[i].def;
                    for (const VariationAxis& a : data.axes) {
                        if (mm->axis[i].tag == a.tag) coords[i] = FT_Fixed(std::lround(a.value * 65536.0f));
                    }
                }
                FT_Set_Var_Design_Coordinates(face.face, FT_UInt(coords.size()), coords.data());
                FT_Done_MM_Var(impl->library, mm);
            }
        }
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
    const Impl::Key cache_key{face_index, key, glyph_index == 0 ? char32_t(0xFFFFFFFF) : c};
    if (const auto it = impl_->glyphs.find(cache_key); it != impl_->glyphs.end()) return it->second;

    GlyphInfo info;
    info.face = face_index;
    info.glyph_index = glyph_index;
    impl_->set_size(face, key);
    if (FT_Load_Glyph(face.face, glyph_index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0 &&
        FT_Render_Glyph(face.face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_GlyphSlot slot = face.face->glyph;
        const float ppp = pixels_per_point_;
        info.advance = float(slot->advance.x) / 64.0f / ppp;
        const FT_Bitmap& bm = slot->bitmap;
        const float y_shift = font.size * face.data.tweak.y_offset_factor;
        info.offset = {float(slot->bitmap_left) / ppp, -float(slot->bitmap_top) / ppp + y_shift};
        if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            if (const auto pos = atlas_.allocate(bm.width, bm.rows)) {
                atlas_.write_coverage(*pos, bm.width, bm.rows, bm.buffer, bm.pitch);
                info.atlas_pos = *pos;
                info.atlas_size = {bm.width, bm.rows};
                info.size = {float(bm.width) / ppp, float(bm.rows) / ppp};
            }
        }
    }
    return impl_->glyphs.emplace(cache_key, info).first->second;
}

FontMetrics Fonts::metrics(const FontId& font) {
    const auto& family = impl_->family(font.family);
    if (family.empty()) return {font.size, font.size};
    Impl::Face& face = impl_->faces[family.front()];
    impl_->set_size(face, impl_->size_key(face, font.size, pixels_per_point_));
    const FT_Size_Metrics& m = face.face->size->metrics;
    return {float(m.ascender) / 64.0f / pixels_per_point_, float(m.height) / 64.0f / pixels_per_point_};
}

float Fonts::kerning(const FontId& font, const GlyphInfo& left, const GlyphInfo& right) {
    if (left.face != right.face || left.face >= impl_->faces.size()) return 0.0f;
    Impl::Face& face = impl_->faces[left.face];
    if (!FT_HAS_KERNING(face.face)) return 0.0f;
    impl_->set_size(face, impl_->size_key(face, font.size, pixels_per_point_));
    FT_Vector k{};
    if (FT_Get_Kerning(face.face, left.glyph_index, right.glyph_index, FT_KERNING_DEFAULT, &k) != 0) return 0.0f;
    return float(k.x) / 64.0f / pixels_per_point_;
}

}  // namespace toolkit
