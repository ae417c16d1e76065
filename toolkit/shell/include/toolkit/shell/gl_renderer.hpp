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
    // Where the kept picture lives: in a framebuffer object of the
    // renderer's own (shown by present_kept), or in the framebuffer bound for
    // drawing, which must hold what the last paint_kept left there (a back
    // buffer that is never swapped): drawn into, nothing is copied.
    enum class KeptIn { Own, Target };
    // Draws the primitives into the kept picture of the frame: only the tiles
    // where they differ from the last frame's are cleared to `clear` and
    // drawn again, and the pixels come out as paint's would. False when no
    // pixel can have changed. The framebuffer bound for drawing stays bound.
    bool paint_kept(std::array<int, 2> size_px, float pixels_per_point, Color32 clear,
                    std::span<const ClippedPrimitive> primitives, KeptIn where = KeptIn::Own);
    // Copies the renderer's own kept picture into the framebuffer bound for
    // drawing: all of it, or only the rectangles the last paint_kept drew
    // again (for a target that still holds the picture before them).
    void present_kept(bool whole = true);
    // Those rectangles, in pixels with the origin at the top left: x0, y0, x1, y1.
    std::span<const std::array<int, 4>> kept_dirty() const;
    std::uint64_t kept_dirty_tiles() const;
    // Whether the context draws in software (llvmpipe, softpipe), where
    // every pixel copied to the window costs the processor.
    bool software() const noexcept { return software_; }
    // The bound read framebuffer (the back buffer of a window) as straight
    // RGBA rows, top row first, alpha forced opaque.
    std::vector<std::uint8_t> read_pixels(std::array<int, 2> size_px) const;

private:
    GlRenderer();
    bool init(ProcLoader loader, std::string& error);
    void set_texture(TextureId id, const ImageDelta& delta);
    void setup_state(std::array<int, 2> size_px, float pixels_per_point);
    void set_screen_size(std::array<float, 2> size);

    struct Kept;
    // `slot`: the primitive's place in a kept frame, whose triangles' boxes
    // are kept there (none for a whole frame).
    void queue_primitive(const ClippedPrimitive& prim, std::array<int, 2> size_px, float pixels_per_point,
                         std::span<const std::array<int, 4>> areas, std::size_t slot = NO_SLOT);
    static constexpr std::size_t NO_SLOT = ~std::size_t{0};
    // The batch's vertices and indices handed over.
    void upload_batch();
    void flush_batch(std::array<int, 2> size_px);
    // The dirty rectangles filled with `clear`, unblended, as the batch's first draw.
    void queue_background(std::array<int, 2> size_px, float pixels_per_point, Color32 clear);
    // Rectangles filled, unblended, with `color` (texture 0), or with the
    // kept picture's texels one to one.
    void draw_rects(std::array<int, 2> size_px, std::span<const std::array<int, 4>> areas, unsigned texture,
                    Color32 color);

    std::unique_ptr<GlFunctions> gl_;
    std::unique_ptr<Kept> kept_;
    bool software_ = false;
    unsigned program_ = 0;
    unsigned flat_program_ = 0;  // colour only
    unsigned vao_ = 0;
    unsigned vbo_ = 0;
    unsigned ebo_ = 0;
    int u_screen_size_ = -1;
    int u_sampler_ = -1;
    int u_flat_screen_size_ = -1;
    std::array<float, 2> screen_size_{-1.0f, -1.0f};  // in the programs' uniforms
    struct Texture {
        unsigned name = 0;
        std::array<std::size_t, 2> size{0, 0};
        bool white_corner = false;  // texel (0, 0) is opaque white
        bool clamped = false;
    };
    std::map<std::pair<int, std::uint64_t>, Texture> textures_;
};

}  // namespace toolkit::shell
