#include "toolkit/shell/gl_renderer.hpp"

#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace toolkit::shell {

// Entry points loaded through the window system: libGL's own exports are not
// guaranteed to reach a core-profile context.
#define TOOLKIT_GL_FUNCTIONS(X)                                                                                  \
    X(PFNGLGETSTRINGPROC, GetString) X(PFNGLGETERRORPROC, GetError) X(PFNGLVIEWPORTPROC, Viewport)              \
    X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLCLEARPROC, Clear) X(PFNGLENABLEPROC, Enable)                     \
    X(PFNGLDISABLEPROC, Disable) X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                              \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation) X(PFNGLSCISSORPROC, Scissor) X(PFNGLDRAWELEMENTSPROC, DrawElements) \
    X(PFNGLREADPIXELSPROC, ReadPixels) X(PFNGLREADBUFFERPROC, ReadBuffer) X(PFNGLPIXELSTOREIPROC, PixelStorei)  \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                                        \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                   \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays) X(PFNGLGENBUFFERSPROC, GenBuffers)                       \
    X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData) X(PFNGLDELETEBUFFERSPROC, DeleteBuffers) \
    X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource)                              \
    X(PFNGLCOMPILESHADERPROC, CompileShader) X(PFNGLGETSHADERIVPROC, GetShaderiv)                              \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) X(PFNGLDELETESHADERPROC, DeleteShader)                      \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram) X(PFNGLATTACHSHADERPROC, AttachShader)                            \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation) X(PFNGLLINKPROGRAMPROC, LinkProgram)                    \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv) X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                    \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram) X(PFNGLUSEPROGRAMPROC, UseProgram)                                \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation) X(PFNGLUNIFORM2FPROC, Uniform2f)                        \
    X(PFNGLUNIFORM1IPROC, Uniform1i) X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)              \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) X(PFNGLGENTEXTURESPROC, GenTextures)                  \
    X(PFNGLBINDTEXTUREPROC, BindTexture) X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                    \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D) X(PFNGLTEXPARAMETERIPROC, TexParameteri)                          \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures) X(PFNGLACTIVETEXTUREPROC, ActiveTexture)

struct GlFunctions {
#define TOOLKIT_GL_FIELD(type, name) type name = nullptr;
    TOOLKIT_GL_FUNCTIONS(TOOLKIT_GL_FIELD)
#undef TOOLKIT_GL_FIELD
};

namespace {

constexpr const char* VERTEX_SHADER = R"(#version 330 core
uniform vec2 u_screen_size;
in vec2 a_pos;
in vec2 a_uv;
in vec4 a_color;
out vec2 v_uv;
out vec4 v_color;
void main() {
    gl_Position = vec4(2.0 * a_pos.x / u_screen_size.x - 1.0, 1.0 - 2.0 * a_pos.y / u_screen_size.y, 0.0, 1.0);
    v_uv = a_uv;
    v_color = a_color;
}
)";

// Vertex colours and texels are both premultiplied sRGB; the framebuffer is
// not sRGB, so blending happens on the stored values as the CPU renderer does.
constexpr const char* FRAGMENT_SHADER = R"(#version 330 core
uniform sampler2D u_sampler;
in vec2 v_uv;
in vec4 v_color;
out vec4 f_color;
void main() {
    f_color = v_color * texture(u_sampler, v_uv);
}
)";

static_assert(sizeof(Vertex) == 20, "the vertex layout below assumes packed pos, uv and colour");

GLint gl_filter(TextureFilter f) { return f == TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR; }
GLint gl_wrap(TextureWrapMode w) {
    switch (w) {
        case TextureWrapMode::ClampToEdge: return GL_CLAMP_TO_EDGE;
        case TextureWrapMode::Repeat: return GL_REPEAT;
        case TextureWrapMode::MirroredRepeat: return GL_MIRRORED_REPEAT;
    }
    return GL_CLAMP_TO_EDGE;
}

std::pair<int, std::uint64_t> texture_key(TextureId id) { return {int(id.kind), id.value}; }

}  // namespace

GlRenderer::GlRenderer() : gl_(std::make_unique<GlFunctions>()) {}

std::unique_ptr<GlRenderer> GlRenderer::create(ProcLoader loader, std::string& error) {
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    if (!r->init(loader, error)) return nullptr;
    return r;
}

bool GlRenderer::init(ProcLoader loader, std::string& error) {
#define TOOLKIT_GL_LOAD(type, name)                                       \
    gl_->name = reinterpret_cast<type>(loader("gl" #name));               \
    if (gl_->name == nullptr) {                                           \
        error = "OpenGL function gl" #name " is missing";                 \
        return false;                                                     \
    }
    TOOLKIT_GL_FUNCTIONS(TOOLKIT_GL_LOAD)
#undef TOOLKIT_GL_LOAD
    const GlFunctions& gl = *gl_;

    auto compile = [&](GLenum kind, const char* source) -> GLuint {
        const GLuint s = gl.CreateShader(kind);
        gl.ShaderSource(s, 1, &source, nullptr);
        gl.CompileShader(s);
        GLint ok = 0;
        gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (ok == 0) {
            char log[1024] = {};
            gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
            error = std::string("shader did not compile: ") + log;
            gl.DeleteShader(s);
            return 0;
        }
        return s;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, VERTEX_SHADER);
    if (vs == 0) return false;
    const GLuint fs = compile(GL_FRAGMENT_SHADER, FRAGMENT_SHADER);
    if (fs == 0) {
        gl.DeleteShader(vs);
        return false;
    }
    program_ = gl.CreateProgram();
    gl.AttachShader(program_, vs);
    gl.AttachShader(program_, fs);
    gl.BindAttribLocation(program_, 0, "a_pos");
    gl.BindAttribLocation(program_, 1, "a_uv");
    gl.BindAttribLocation(program_, 2, "a_color");
    gl.LinkProgram(program_);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint linked = 0;
    gl.GetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        char log[1024] = {};
        gl.GetProgramInfoLog(program_, sizeof log, nullptr, log);
        error = std::string("shader program did not link: ") + log;
        return false;
    }
    u_screen_size_ = gl.GetUniformLocation(program_, "u_screen_size");
    u_sampler_ = gl.GetUniformLocation(program_, "u_sampler");

    gl.GenVertexArrays(1, &vao_);
    gl.GenBuffers(1, &vbo_);
    gl.GenBuffers(1, &ebo_);
    gl.BindVertexArray(vao_);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    const auto stride = GLsizei(sizeof(Vertex));
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, pos)));
    gl.EnableVertexAttribArray(1);
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, uv)));
    gl.EnableVertexAttribArray(2);
    gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                           reinterpret_cast<const void*>(offsetof(Vertex, color)));
    gl.BindVertexArray(0);
    if (gl.GetError() != GL_NO_ERROR) {
        error = "OpenGL reported an error while setting up";
        return false;
    }
    return true;
}

GlRenderer::~GlRenderer() {
    if (!gl_ || gl_->DeleteProgram == nullptr) return;
    const GlFunctions& gl = *gl_;
    for (auto& [key, t] : textures_) gl.DeleteTextures(1, &t.name);
    if (ebo_ != 0) gl.DeleteBuffers(1, &ebo_);
    if (vbo_ != 0) gl.DeleteBuffers(1, &vbo_);
    if (vao_ != 0) gl.DeleteVertexArrays(1, &vao_);
    if (program_ != 0) gl.DeleteProgram(program_);
}

void GlRenderer::set_textures(const TexturesDelta& delta) {
    for (const auto& [id, image] : delta.set) set_texture(id, image);
}

void GlRenderer::free_textures(const TexturesDelta& delta) {
    for (const TextureId& id : delta.free) {
        const auto it = textures_.find(texture_key(id));
        if (it == textures_.end()) continue;
        gl_->DeleteTextures(1, &it->second.name);
        textures_.erase(it);
    }
}

void GlRenderer::set_texture(TextureId id, const ImageDelta& delta) {
    const GlFunctions& gl = *gl_;
    const auto [w, h] = delta.image.size;
    if (delta.image.pixels.size() != w * h) return;  // malformed delta: nothing sensible to upload
    auto it = textures_.find(texture_key(id));
    if (delta.pos) {
        // A partial update of a texture that does not exist (or is too small) has nowhere to go.
        if (it == textures_.end()) return;
        const auto [x, y] = *delta.pos;
        if (x + w > it->second.size[0] || y + h > it->second.size[1]) return;
        gl.BindTexture(GL_TEXTURE_2D, it->second.name);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, GLint(x), GLint(y), GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE,
                         delta.image.pixels.data());
    } else {
        if (it == textures_.end()) {
            Texture t;
            gl.GenTextures(1, &t.name);
            it = textures_.emplace(texture_key(id), t).first;
        }
        it->second.size = delta.image.size;
        gl.BindTexture(GL_TEXTURE_2D, it->second.name);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      delta.image.pixels.data());
    }
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, gl_filter(delta.options.magnification));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, gl_filter(delta.options.minification));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, gl_wrap(delta.options.wrap_mode));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, gl_wrap(delta.options.wrap_mode));
}

void GlRenderer::setup_state(std::array<int, 2> size_px, float pixels_per_point) {
    const GlFunctions& gl = *gl_;
    gl.Viewport(0, 0, size_px[0], size_px[1]);
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    // Premultiplied colour: the source is already scaled by its alpha.
    gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_DEPTH_TEST);
    gl.Enable(GL_SCISSOR_TEST);
    gl.UseProgram(program_);
    gl.Uniform2f(u_screen_size_, float(size_px[0]) / pixels_per_point, float(size_px[1]) / pixels_per_point);
    gl.Uniform1i(u_sampler_, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindVertexArray(vao_);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
}

void GlRenderer::paint(std::array<int, 2> size_px, float pixels_per_point, Color32 clear,
                       std::span<const ClippedPrimitive> primitives) {
    const GlFunctions& gl = *gl_;
    if (!(pixels_per_point > 0.0f)) pixels_per_point = 1.0f;
    gl.Disable(GL_SCISSOR_TEST);
    gl.Viewport(0, 0, size_px[0], size_px[1]);
    gl.ClearColor(float(clear.r()) / 255.0f, float(clear.g()) / 255.0f, float(clear.b()) / 255.0f,
                  float(clear.a()) / 255.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    setup_state(size_px, pixels_per_point);

    for (const ClippedPrimitive& prim : primitives) {
        // Clip rect in points -> whole pixels, GL's origin at the bottom left.
        const Rect c = prim.clip_rect;
        const float x0 = std::clamp(std::round(c.min.x * pixels_per_point), 0.0f, float(size_px[0]));
        const float y0 = std::clamp(std::round(c.min.y * pixels_per_point), 0.0f, float(size_px[1]));
        const float x1 = std::clamp(std::round(c.max.x * pixels_per_point), x0, float(size_px[0]));
        const float y1 = std::clamp(std::round(c.max.y * pixels_per_point), y0, float(size_px[1]));
        if (!(x1 > x0) || !(y1 > y0)) continue;
        gl.Scissor(GLint(x0), GLint(float(size_px[1]) - y1), GLsizei(x1 - x0), GLsizei(y1 - y0));

        if (const Mesh* mesh = std::get_if<Mesh>(&prim.primitive)) {
            if (mesh->indices.empty()) continue;
            const auto it = textures_.find(texture_key(mesh->texture_id));
            if (it == textures_.end()) continue;  // not uploaded (or already freed)
            gl.BindTexture(GL_TEXTURE_2D, it->second.name);
            gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh->vertices.size() * sizeof(Vertex)), mesh->vertices.data(),
                          GL_STREAM_DRAW);
            gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh->indices.size() * sizeof(std::uint32_t)),
                          mesh->indices.data(), GL_STREAM_DRAW);
            gl.DrawElements(GL_TRIANGLES, GLsizei(mesh->indices.size()), GL_UNSIGNED_INT, nullptr);
        } else if (const auto* cb = std::get_if<PaintCallback>(&prim.primitive)) {
            if (cb->callback) {
                cb->callback(PaintCallbackInfo{cb->rect, prim.clip_rect, pixels_per_point});
                // The callback may have changed any state.
                setup_state(size_px, pixels_per_point);
            }
        }
    }
    gl.Disable(GL_SCISSOR_TEST);
}

std::vector<std::uint8_t> GlRenderer::read_pixels(std::array<int, 2> size_px) const {
    const GlFunctions& gl = *gl_;
    const auto w = std::size_t(std::max(size_px[0], 0));
    const auto h = std::size_t(std::max(size_px[1], 0));
    std::vector<std::uint8_t> raw(w * h * 4);
    if (raw.empty()) return raw;
    GLint framebuffer = 0;
    gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
    if (framebuffer == 0) gl.ReadBuffer(GL_BACK);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    std::vector<std::uint8_t> out(raw.size());
    const std::size_t row = w * 4;
    for (std::size_t y = 0; y < h; ++y) std::memcpy(&out[y * row], &raw[(h - 1 - y) * row], row);
    // The window is opaque whatever alpha the blending left behind.
    for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    return out;
}

}  // namespace toolkit::shell
