#pragma once
// Paints FullOutput primitives with OpenGL 3.3 core: premultiplied blending,
// one scissor rect per clip, managed textures updated whole or in part. The
// shell's renderer; also the CPU renderer's comparison peer, drawing into a
// framebuffer object of a context without a window.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "toolkit/mesh.hpp"
#include "toolkit/output.hpp"

namespace toolkit::shell {

struct GlFunctions;

class GlRenderer {
public:
    using ProcLoader = void* (*)(const char* name);

    // Needs a current GL 3.3 core context; an empty error string means ready.
    static std::unique_ptr<GlRenderer> create(ProcLoader loader, std::string& error);
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    void set_textures(const TexturesDelta& delta);
    void free_textures(const TexturesDelta& delta);
    // Clears to `clear` and draws the primitives into a framebuffer of `size_px`.
    void paint(std::array<int, 2> size_px, float pixels_per_point, Color32 clear,
               std::span<const ClippedPrimitive> primitives);
    // The bound read framebuffer (the back buffer of a window) as straight
    // RGBA rows, top row first, alpha forced opaque.
    std::vector<std::uint8_t> read_pixels(std::array<int, 2> size_px) const;

private:
    GlRenderer();
    bool init(ProcLoader loader, std::string& error);
    void set_texture(TextureId id, const ImageDelta& delta);
    void setup_state(std::array<int, 2> size_px, float pixels_per_point);

    std::unique_ptr<GlFunctions> gl_;
    unsigned program_ = 0;
    unsigned vao_ = 0;
    unsigned vbo_ = 0;
    unsigned ebo_ = 0;
    int u_screen_size_ = -1;
    int u_sampler_ = -1;
    struct Texture {
        unsigned name = 0;
        std::array<std::size_t, 2> size{0, 0};
    };
    std::map<std::pair<int, std::uint64_t>, Texture> textures_;
};

}  // namespace toolkit::shell
