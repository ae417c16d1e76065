/*
 * Opens an OpenGL context without a window through EGL, has the shell's renderer draw toolkit
 * primitives into a framebuffer object, and hands the pixels back as 32-bit words. A peer comes
 * from create, which runs init once. After that, each draw variant binds and sizes the target with
 * bind_target, lets the renderer paint and waits for the GPU work to finish. The size of the
 * latest draw is kept in the peer, and read_pixels relies on it. The GL calls act on whichever
 * context is current, so the peer's own must be current on the calling thread.
 */
#include "gl_peer.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <cstdlib>
#include <cstring>

namespace raster_peer {

// What the peer needs beyond the shell's renderer: its own framebuffer.
#define PEER_GL_FUNCTIONS(X)                                                                                   \
    X(PFNGLGETSTRINGPROC, GetString) X(PFNGLFINISHPROC, Finish) X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)  \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer) X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)           \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers) X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)             \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage) X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers) \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)

// The function list is expanded twice: here into null pointers, and in init into the lookups that
// fill them.
struct GlFunctions {
#define PEER_GL_FIELD(type, name) type name = nullptr;
    PEER_GL_FUNCTIONS(PEER_GL_FIELD)
#undef PEER_GL_FIELD
};

GlPeer::GlPeer() : gl_(std::make_unique<GlFunctions>()) {}

std::expected<std::unique_ptr<GlPeer>, std::string> GlPeer::create() {
    // The final 0 keeps a value already in the environment. This has to run before EGL picks a
    // driver in init.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    std::unique_ptr<GlPeer> peer(new GlPeer());
    std::string error;
    if (!peer->init(error)) return std::unexpected(error);
    return peer;
}

bool GlPeer::init(std::string& error) {
    const auto get_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_display == nullptr) {
        error = "EGL has no eglGetPlatformDisplayEXT";
        return false;
    }
    EGLDisplay dpy = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) {
        error = "no surfaceless EGL display";
        return false;
    }
    // Stored only once initialised, so the destructor terminates the display if a later step
    // fails.
    display_ = dpy;
    // EGL starts out with OpenGL ES bound, and eglCreateContext makes a context for the bound API.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = "EGL cannot bind OpenGL";
        return false;
    }
    // Without a surface type EGL would look for configurations that support windows.
    const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    // Finding no match still counts as success in EGL, hence the separate test of the count.
    if (!eglChooseConfig(dpy, config_attribs, &config, 1, &configs) || configs == 0) {
        error = "no EGL configuration for OpenGL";
        return false;
    }
    const EGLint context_attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, context_attribs);
    if (ctx == EGL_NO_CONTEXT) {
        error = "no OpenGL 3.3 core context";
        return false;
    }
    // Stored before it is made current, so that a failure there still gets it destroyed.
    context_ = ctx;
    if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
        error = "the context cannot be made current without a surface";
        return false;
    }
#define PEER_GL_LOAD(type, name)                                       \
    gl_->name = reinterpret_cast<type>(eglGetProcAddress("gl" #name)); \
    if (gl_->name == nullptr) {                                        \
        error = "OpenGL function gl" #name " is missing";              \
        return false;                                                  \
    }
    PEER_GL_FUNCTIONS(PEER_GL_LOAD)
#undef PEER_GL_LOAD
    gl_renderer_ = toolkit::shell::GlRenderer::create(
        [](const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }, error);
    if (!gl_renderer_) return false;
    // Only names are made here; bind_target gives the renderbuffer its storage once a size is
    // known.
    gl_->GenFramebuffers(1, &framebuffer_);
    gl_->GenRenderbuffers(1, &colour_);
    return true;
}

GlPeer::~GlPeer() {
    if (gl_->DeleteFramebuffers != nullptr) {
        gl_->DeleteRenderbuffers(1, &colour_);
        gl_->DeleteFramebuffers(1, &framebuffer_);
    }
    // As a member it would otherwise be destroyed after this body, when its context is already
    // gone.
    gl_renderer_.reset();
    if (display_ != nullptr) {
        // A context that is still current is not really destroyed until it is released.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != nullptr) eglDestroyContext(display_, context_);
        eglTerminate(display_);
    }
}

std::string GlPeer::renderer() const {
    const auto* s = reinterpret_cast<const char*>(gl_->GetString(GL_RENDERER));
    // Constructing a std::string from a null pointer is undefined.
    return s != nullptr ? s : "";
}

void* GlPeer::proc_address(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

void GlPeer::bind_target(std::size_t width, std::size_t height) {
    const GlFunctions& gl = *gl_;
    // The stored size starts at 0 × 0, so the first real draw allocates; a second draw at 256 ×
    // 256 only binds. New storage has undefined contents, so nothing drawn earlier survives a
    // change of size.
    if (width != width_ || height != height_) {
        gl.BindRenderbuffer(GL_RENDERBUFFER, colour_);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GLsizei(width), GLsizei(height));
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        width_ = width;
        height_ = height;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

void GlPeer::draw(std::size_t width, std::size_t height, float ppp, std::uint32_t background,
                  std::span<const toolkit::ClippedPrimitive> primitives) {
    bind_target(width, height);
    gl_renderer_->paint({int(width), int(height)}, ppp, toolkit::Color32::from_u32(background), primitives);
    gl_->Finish();
}

bool GlPeer::draw_kept(std::size_t width, std::size_t height, float ppp, std::uint32_t background,
                       std::span<const toolkit::ClippedPrimitive> primitives, bool target_kept) {
    bind_target(width, height);
    const bool changed =
        gl_renderer_->paint_kept({int(width), int(height)}, ppp, toolkit::Color32::from_u32(background), primitives);
    // An unchanged frame is still copied whole when the target holds something else, though the
    // answer is then false. Pass target_kept as false after a plain draw or a change of size.
    if (changed || !target_kept) gl_renderer_->present_kept(!target_kept);
    gl_->Finish();
    return changed;
}

bool GlPeer::draw_in_place(std::size_t width, std::size_t height, float ppp, std::uint32_t background,
                           std::span<const toolkit::ClippedPrimitive> primitives) {
    bind_target(width, height);
    // The framebuffer bound above is itself the kept picture, so no present_kept follows.
    const bool changed = gl_renderer_->paint_kept({int(width), int(height)}, ppp, toolkit::Color32::from_u32(background),
                                                  primitives, toolkit::shell::GlRenderer::KeptIn::Target);
    gl_->Finish();
    return changed;
}

std::vector<std::uint32_t> GlPeer::read_pixels() const {
    const std::vector<std::uint8_t> rgba = gl_renderer_->read_pixels({int(width_), int(height_)});
    std::vector<std::uint32_t> out(width_ * height_);
    // Red, green, blue and alpha bytes are copied as they lie, so on a little-endian machine red
    // is the lowest byte: 1e 28 32 ff reads as 0xff32281e. The smaller size bounds the copy, and
    // pixels beyond a short result stay 0.
    std::memcpy(out.data(), rgba.data(), std::min(rgba.size(), out.size() * 4));
    return out;
}

}  // namespace raster_peer
