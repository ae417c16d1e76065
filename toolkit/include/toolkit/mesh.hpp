#pragma once
// Triangle meshes and texture updates: what the GPU and CPU renderers consume.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "toolkit/color.hpp"
#include "toolkit/geometry.hpp"

namespace toolkit {

struct TextureId {
    enum class Kind : std::uint8_t { Managed, User };
    Kind kind = Kind::Managed;
    std::uint64_t value = 0;  // managed 0 is the font/white texture

    static constexpr TextureId managed(std::uint64_t v) { return {Kind::Managed, v}; }
    static constexpr TextureId user(std::uint64_t v) { return {Kind::User, v}; }
    friend constexpr bool operator==(const TextureId&, const TextureId&) = default;
};

// The uv of a white texel in the managed texture 0: untextured shapes sample it.
inline constexpr Pos2 WHITE_UV{0.0f, 0.0f};

struct Vertex {
    Pos2 pos;  // points
    Pos2 uv;   // normalised texture coordinates
    Color32 color;  // premultiplied
};

struct Mesh {
    std::vector<std::uint32_t> indices;  // triangles, three per
    std::vector<Vertex> vertices;
    TextureId texture_id;

    bool is_empty() const { return indices.empty() && vertices.empty(); }
    void clear() {
        indices.clear();
        vertices.clear();
    }
    void colored_vertex(Pos2 pos, Color32 color) { vertices.push_back({pos, WHITE_UV, color}); }
    void add_triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        indices.push_back(a);
        indices.push_back(b);
        indices.push_back(c);
    }
    void add_colored_rect(Rect rect, Color32 color);
    // Appends another mesh of the same texture, rebasing its indices.
    void append(const Mesh& other);
    // Indices all within range and a whole number of triangles.
    bool is_valid() const;
};

struct PaintCallbackInfo {
    Rect viewport;  // points
    Rect clip_rect;
    float pixels_per_point = 1.0f;
};

struct PaintCallback {
    Rect rect;
    std::function<void(const PaintCallbackInfo&)> callback;
};

struct ClippedPrimitive {
    Rect clip_rect;  // points
    std::variant<Mesh, PaintCallback> primitive;
};

enum class TextureFilter : std::uint8_t { Nearest, Linear };
enum class TextureWrapMode : std::uint8_t { ClampToEdge, Repeat, MirroredRepeat };

struct TextureOptions {
    TextureFilter magnification = TextureFilter::Linear;
    TextureFilter minification = TextureFilter::Linear;
    TextureWrapMode wrap_mode = TextureWrapMode::ClampToEdge;
    friend constexpr bool operator==(const TextureOptions&, const TextureOptions&) = default;
};

struct ColorImage {
    std::array<std::size_t, 2> size{0, 0};  // width, height
    std::vector<Color32> pixels;            // premultiplied, row-major
};

struct ImageDelta {
    ColorImage image;
    TextureOptions options;
    std::optional<std::array<std::size_t, 2>> pos;  // set: a partial update at this corner
};

struct TexturesDelta {
    std::vector<std::pair<TextureId, ImageDelta>> set;
    std::vector<TextureId> free;

    bool is_empty() const { return set.empty() && free.empty(); }
};

}  // namespace toolkit
