#pragma once
// Mesa's software OpenGL (llvmpipe) drawing toolkit primitives with the
// shell's OpenGL renderer (premultiplied blending, ONE and
// ONE_MINUS_SRC_ALPHA for colour) into an RGBA8 framebuffer object, without
// a window: the independent peer the CPU renderer is compared and timed
// against. Tests and benchmarks only.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "toolkit/shell/gl_renderer.hpp"

namespace raster_peer {

struct GlFunctions;

class GlPeer {
public:
    // A surfaceless EGL display and an OpenGL 3.3 core context, current on
    // this thread. Software rendering is asked for unless the environment
    // already says otherwise.
    static std::expected<std::unique_ptr<GlPeer>, std::string> create();
    ~GlPeer();
    GlPeer(const GlPeer&) = delete;
    GlPeer& operator=(const GlPeer&) = delete;

    std::string renderer() const;  // GL_RENDERER
    // An OpenGL entry point of the peer's context, for benchmarks that
    // issue their own draws.
    static void* proc_address(const char* name);

    void set_textures(const toolkit::TexturesDelta& delta) { gl_renderer_->set_textures(delta); }
    void free_textures(const toolkit::TexturesDelta& delta) { gl_renderer_->free_textures(delta); }
    // Clears a width × height target to the opaque background, draws the
    // primitives and waits for the drawing to finish.
    void draw(std::size_t width, std::size_t height, float pixels_per_point, std::uint32_t background,
              std::span<const toolkit::ClippedPrimitive> primitives);
    // The same through the renderer's kept picture: only where the
    // primitives differ from the last kept drawing's is drawn again, then the
    // picture is copied into the target when anything changed (the answer):
    // only the changed rectangles when the target still holds the last kept
    // picture (no draw since), else all of it.
    bool draw_kept(std::size_t width, std::size_t height, float pixels_per_point, std::uint32_t background,
                   std::span<const toolkit::ClippedPrimitive> primitives, bool target_kept);
    // The same with the target itself as the kept picture, as the shell's
    // never-swapped back buffer is: nothing is copied.
    bool draw_in_place(std::size_t width, std::size_t height, float pixels_per_point, std::uint32_t background,
                       std::span<const toolkit::ClippedPrimitive> primitives);
    // The last drawing, packed like the CPU renderer's pixels, rows top first.
    std::vector<std::uint32_t> read_pixels() const;

private:
    GlPeer();
    bool init(std::string& error);
    void bind_target(std::size_t width, std::size_t height);

    void* display_ = nullptr;
    void* context_ = nullptr;
    std::unique_ptr<GlFunctions> gl_;
    std::unique_ptr<toolkit::shell::GlRenderer> gl_renderer_;
    unsigned framebuffer_ = 0, colour_ = 0;
    std::size_t width_ = 0, height_ = 0;
};

}  // namespace raster_peer
