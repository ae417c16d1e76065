#pragma once
// Triangle meshes and texture updates: what the GPU and CPU renderers consume.

#include <array>
#include <cstddef>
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

struct Mesh;

// Names what one mesh's lists hold, so that whoever kept a copy of an earlier
// frame's mesh can tell this one is untouched without comparing them. A
// fresh name is unlike every name before it. Only a move carries a name (a
// copy's lists are other lists); a name holds only while the mesh keeps the
// very buffers and lengths it was given with; the mesh's own writers drop
// it. Writing a named mesh's elements in place through its lists is the one
// change it cannot see: whoever does that drops the name first (`reset`).
class MeshStamp {
public:
    MeshStamp() = default;
    MeshStamp(const MeshStamp&) noexcept {}
    MeshStamp(MeshStamp&& other) noexcept : MeshStamp(other.value_) { other.reset(); }
    MeshStamp& operator=(const MeshStamp& other) noexcept {
        if (this != &other) reset();
        return *this;
    }
    MeshStamp& operator=(MeshStamp&& other) noexcept {
        if (this != &other) {
            value_ = other.value_;
            other.reset();
        }
        return *this;
    }

    // A fresh name for what `mesh` holds now.
    static MeshStamp fresh(const Mesh& mesh);
    // The name, while it holds for `mesh`; 0 when it does not (or there is none).
    std::uint64_t of(const Mesh& mesh) const;
    void reset() noexcept { value_.id = 0; }

private:
    struct Value {
        std::uint64_t id = 0;
        const void* vertices = nullptr;
        const void* indices = nullptr;
        std::size_t vertex_count = 0, index_count = 0;
    };
    explicit MeshStamp(const Value& value) noexcept : value_(value) {}
    Value value_;
};

struct Mesh {
    std::vector<std::uint32_t> indices;  // triangles, three per
    std::vector<Vertex> vertices;
    TextureId texture_id;
    MeshStamp stamp;

    bool is_empty() const { return indices.empty() && vertices.empty(); }
    void clear() {
        stamp.reset();
        indices.clear();
        vertices.clear();
    }
    void colored_vertex(Pos2 pos, Color32 color) {
        stamp.reset();
        vertices.push_back({pos, WHITE_UV, color});
    }
    void add_triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        stamp.reset();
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
