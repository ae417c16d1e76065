// What llvmpipe charges for the small scissored draws of a kept frame:
// each iteration is one frame into a 1180 × 760 target (draws issued, then
// glFinish, so the rasterising is in it), and the slope over the argument
// is the price of one more draw, triangle, pixel or state change. Process
// CPU time: run it pinned to one processor, as llvmpipe then rasterises on
// the calling thread.
#include <benchmark/benchmark.h>

#include <GL/glcorearb.h>

#include <array>
#include <cstdint>
#include <vector>

#include "gl_peer.hpp"
#include "gl_shaders.hpp"

namespace {

using toolkit::shell::gl_shaders::FLAT_FRAGMENT_SHADER;
using toolkit::shell::gl_shaders::FRAGMENT_SHADER;
using toolkit::shell::gl_shaders::VERTEX_SHADER;

// One list drives both the fields of Gl and their loading in Rig::init, so a function added here
// gets its pointer and its lookup together. Names go without the gl prefix, which the loader puts
// back.
#define COST_GL_FUNCTIONS(X)                                                                                     \
    X(PFNGLVIEWPORTPROC, Viewport) X(PFNGLENABLEPROC, Enable) X(PFNGLDISABLEPROC, Disable)                       \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate) X(PFNGLSCISSORPROC, Scissor)                                \
    X(PFNGLDRAWELEMENTSPROC, DrawElements) X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                          \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray) X(PFNGLGENBUFFERSPROC, GenBuffers)                              \
    X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData)                                        \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData) X(PFNGLCREATESHADERPROC, CreateShader)                              \
    X(PFNGLSHADERSOURCEPROC, ShaderSource) X(PFNGLCOMPILESHADERPROC, CompileShader)                              \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram) X(PFNGLATTACHSHADERPROC, AttachShader)                              \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation) X(PFNGLLINKPROGRAMPROC, LinkProgram)                      \
    X(PFNGLUSEPROGRAMPROC, UseProgram) X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                        \
    X(PFNGLUNIFORM2FPROC, Uniform2f) X(PFNGLUNIFORM1IPROC, Uniform1i)                                            \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) \
    X(PFNGLGENTEXTURESPROC, GenTextures) X(PFNGLBINDTEXTUREPROC, BindTexture) X(PFNGLTEXIMAGE2DPROC, TexImage2D)  \
    X(PFNGLSCISSORARRAYVPROC, ScissorArrayv) X(PFNGLTEXPARAMETERIPROC, TexParameteri) X(PFNGLACTIVETEXTUREPROC, ActiveTexture) X(PFNGLFINISHPROC, Finish)

// The pointers stay null until Rig::init has created the peer and looked them up; no call may go
// through them before that.
struct Gl {
#define COST_GL_FIELD(type, name) type name = nullptr;
    COST_GL_FUNCTIONS(COST_GL_FIELD)
#undef COST_GL_FIELD
};

constexpr int WIDTH = 1180, HEIGHT = 760;

// A clip rectangle a vertex carries, tested per fragment: the way a frame's
// rectangles could share one draw instead of one scissor each.
constexpr const char* CLIP_VERTEX = R"(#version 330 core
uniform vec2 u_screen_size;
in vec2 a_pos;
in vec2 a_uv;
in vec4 a_color;
in vec4 a_clip;
out vec4 v_color;
flat out vec4 v_clip;
void main() {
    gl_Position = vec4(2.0 * a_pos.x / u_screen_size.x - 1.0, 1.0 - 2.0 * a_pos.y / u_screen_size.y, 0.0, 1.0);
    v_color = a_color;
    v_clip = a_clip;
}
)";
// The scissor rectangle chosen per vertex from an array of them.
constexpr const char* SLOT_VERTEX = R"(#version 330 core
#extension GL_ARB_shader_viewport_layer_array : require
uniform vec2 u_screen_size;
in vec2 a_pos;
in vec2 a_uv;
in vec4 a_color;
in float a_slot;
out vec4 v_color;
void main() {
    gl_Position = vec4(2.0 * a_pos.x / u_screen_size.x - 1.0, 1.0 - 2.0 * a_pos.y / u_screen_size.y, 0.0, 1.0);
    v_color = a_color;
    gl_ViewportIndex = int(a_slot);
}
)";
// gl_FragCoord counts rows from the bottom while the clip rectangle counts from the top, hence the
// flip: at a height of 760 the top row's centre, 759.5, becomes 0.5. The rectangle is left, top,
// right, bottom, with the right and bottom edges excluded.
constexpr const char* CLIP_FLAT = R"(#version 330 core
uniform vec2 u_screen_size;
in vec4 v_color;
flat in vec4 v_clip;
out vec4 f_color;
void main() {
    vec2 p = vec2(gl_FragCoord.x, u_screen_size.y - gl_FragCoord.y);
    if (p.x < v_clip.x || p.y < v_clip.y || p.x >= v_clip.z || p.y >= v_clip.w) discard;
    f_color = v_color;
}
)";

// The attribute offsets in Rig::init are written as plain numbers and depend on this order:
// position at byte 0, texture coordinates at 8, colour at 16, 20 bytes in all.
struct V {
    float x, y, u, v;
    std::uint32_t color;
};
// Its first 20 bytes match V, so both share the first three attribute offsets; clip follows at
// byte 20 and makes the stride 36. The clip program reads all four floats, the slot program just
// clip[0].
struct ClipV {
    float x, y, u, v;
    std::uint32_t color;
    float clip[4];
};

// Read as bytes on a little-endian machine this is red 0x10, green 0x20, blue 0x40, alpha 0x80. No
// channel exceeds alpha, as premultiplied colour requires.
constexpr std::uint32_t HALF = 0x80402010u;  // premultiplied, half covered

// Each benchmark builds its own Rig, so state changed by one, such as blending switched off, is
// set up afresh by init for the next. init must have returned true before anything else here is
// used.
struct Rig {
    std::unique_ptr<raster_peer::GlPeer> peer;
    Gl gl;
    GLuint flat = 0, textured = 0, clip = 0, slot = 0;
    GLuint vao = 0, clip_vao = 0, slot_vao = 0, vbo = 0, ebo = 0, texture[2] = {0, 0};

    // Compiles and links one program and leaves it in use, since the uniform calls act on the
    // current program. Callers therefore have to choose their program again afterwards, as init
    // does at its end.
    GLuint program(const char* vs_source, const char* fs_source, bool clip_attribute) {
        const auto compile = [&](GLenum kind, const char* source) {
            const GLuint s = gl.CreateShader(kind);
            gl.ShaderSource(s, 1, &source, nullptr);
            gl.CompileShader(s);
            return s;
        };
        const GLuint p = gl.CreateProgram();
        gl.AttachShader(p, compile(GL_VERTEX_SHADER, vs_source));
        gl.AttachShader(p, compile(GL_FRAGMENT_SHADER, fs_source));
        // Locations take effect only at link time, so they are bound before LinkProgram. Fixing
        // them to the same numbers in all programs lets flat and textured share one vertex array.
        gl.BindAttribLocation(p, 0, "a_pos");
        gl.BindAttribLocation(p, 1, "a_uv");
        gl.BindAttribLocation(p, 2, "a_color");
        if (clip_attribute) {
            // Both names can take location 3 because each shader declares only one of them;
            // binding a name that a shader lacks is no error.
            gl.BindAttribLocation(p, 3, "a_clip");
            gl.BindAttribLocation(p, 3, "a_slot");
        }
        gl.LinkProgram(p);
        gl.UseProgram(p);
        gl.Uniform2f(gl.GetUniformLocation(p, "u_screen_size"), float(WIDTH), float(HEIGHT));
        // A program without an active sampler gives location -1 and is left alone; the others read
        // texture unit 0, the unit init makes active.
        if (const GLint s = gl.GetUniformLocation(p, "u_sampler"); s >= 0) gl.Uniform1i(s, 0);
        return p;
    }

    // On failure the error is already recorded in the benchmark state, so callers need only
    // return. On success the flat program, the plain vertex array, blending and a full-frame
    // scissor are current, and each benchmark changes only what it measures.
    bool init(benchmark::State& state) {
        auto p = raster_peer::GlPeer::create();
        if (!p) {
            state.SkipWithError(p.error().c_str());
            return false;
        }
        peer = std::move(*p);
        peer->draw(WIDTH, HEIGHT, 1.0f, 0xff1b1b1bu, {});  // binds the peer's target
// For the entry Finish this expands to gl.Finish = the address found for "glFinish", cast to its
// function type.
#define COST_GL_LOAD(type, name) gl.name = reinterpret_cast<type>(raster_peer::GlPeer::proc_address("gl" #name));
        COST_GL_FUNCTIONS(COST_GL_LOAD)
#undef COST_GL_LOAD
        flat = program(VERTEX_SHADER, FLAT_FRAGMENT_SHADER, false);
        textured = program(VERTEX_SHADER, FRAGMENT_SHADER, false);
        clip = program(CLIP_VERTEX, CLIP_FLAT, true);
        slot = program(SLOT_VERTEX, FLAT_FRAGMENT_SHADER, true);
        gl.GenBuffers(1, &vbo);
        gl.GenBuffers(1, &ebo);
        // A vertex array records the element buffer binding and, for each attribute, the array
        // buffer bound when its pointer is set. So both buffers are bound after the vertex array
        // and before the pointers. All three layouts read the same two buffers, each with its own
        // stride.
        const auto layout = [&](GLuint& vao, GLsizei stride, GLint clip_size) {
            gl.GenVertexArrays(1, &vao);
            gl.BindVertexArray(vao);
            gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
            gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
            gl.EnableVertexAttribArray(0);
            gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
            gl.EnableVertexAttribArray(1);
            gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(8));
            gl.EnableVertexAttribArray(2);
            // Four bytes normalised to 0..1, so an alpha of 0x80 reaches the shader as 128 / 255,
            // about 0.502.
            gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(16));
            if (clip_size > 0) {
                gl.EnableVertexAttribArray(3);
                gl.VertexAttribPointer(3, clip_size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(20));
            }
        };
        layout(clip_vao, sizeof(ClipV), 4);
        layout(slot_vao, sizeof(ClipV), 1);  // the slot in clip[0]
        // Laid out last so that it stays bound: benchmarks using V vertices need not bind
        // anything, those using ClipV must bind their own array first.
        layout(vao, sizeof(V), 0);
        std::vector<std::uint32_t> texels(64 * 64);
        // Multiplying the index scatters the colours, so neighbouring texels differ and linear
        // filtering has something to blend. The top byte is forced to 0xff, which makes each texel
        // opaque.
        for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = std::uint32_t(i * 2654435761u) | 0xff000000u;
        gl.ActiveTexture(GL_TEXTURE0);
        for (GLuint& t : texture) {
            gl.GenTextures(1, &t);
            gl.BindTexture(GL_TEXTURE_2D, t);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            // The default minifying filter expects mipmaps; with only level 0 uploaded the texture
            // would be incomplete and would not sample its texels.
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        // Where viewport arrays are supported, Viewport and Enable(GL_SCISSOR_TEST) apply to all
        // indices. The slot program relies on this: whichever index a vertex picks, the position
        // mapping is the same and only the scissor rectangle differs.
        gl.Viewport(0, 0, WIDTH, HEIGHT);
        gl.Enable(GL_BLEND);
        // Source-over for premultiplied colour: the source is added as it is and the target is
        // scaled by 1 - source alpha. Alpha becomes source * (1 - target) + target, so it stays
        // within 1.
        gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE);
        gl.Enable(GL_SCISSOR_TEST);
        gl.Scissor(0, 0, WIDTH, HEIGHT);
        gl.UseProgram(flat);
        return true;
    }

    // Replaces the whole contents of both buffers. Vertex must be the type the bound vertex array
    // was laid out for, as the stride comes from there, and the indices go to the element buffer
    // of that array.
    template <class Vertex>
    void upload(const std::vector<Vertex>& v, const std::vector<std::uint32_t>& i) {
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(Vertex)), v.data(), GL_STREAM_DRAW);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(i.size() * 4), i.data(), GL_STREAM_DRAW);
    }
    // first counts indices, but with an element buffer bound GL takes a byte offset: first = 6
    // becomes byte 24, the start of the second quad.
    void draw(std::size_t first, std::size_t count) {
        gl.DrawElements(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_INT, reinterpret_cast<const void*>(first * 4));
    }
};

// Spread over the frame as a kept frame's dirty rectangles are.
std::array<float, 2> spot(int i) { return {float(40 + (i * 97) % 1080), float(30 + (i * 53) % 700)}; }

// Corners go in as top left, top right, bottom left, bottom right, and the two triangles share the
// diagonal between the middle two. Indices start from the vertices already present: the second
// quad gets 4, 5, 6, 6, 5, 7. Quad i thus owns indices 6i to 6i + 5, which the callers use to draw
// it alone.
void quad(std::vector<V>& v, std::vector<std::uint32_t>& idx, float x, float y, float w, float h,
          std::uint32_t color = HALF) {
    const auto b = std::uint32_t(v.size());
    v.push_back({x, y, 0.1f, 0.1f, color});
    v.push_back({x + w, y, 0.9f, 0.1f, color});
    v.push_back({x, y + h, 0.1f, 0.9f, color});
    v.push_back({x + w, y + h, 0.9f, 0.9f, color});
    idx.insert(idx.end(), {b, b + 1, b + 2, b + 2, b + 1, b + 3});
}

// Nothing drawn: what a frame's flush costs by itself.
void BM_EmptyFrame(benchmark::State& state) {
    Rig r;
    if (!r.init(state)) return;
    for (auto _ : state) r.gl.Finish();
}

// n draws of one 16 × 16 quad each, nothing else changing between them.
void BM_Draws(benchmark::State& state) {
    Rig r;
    if (!r.init(state)) return;
    std::vector<V> v;
    std::vector<std::uint32_t> idx;
    const auto n = int(state.range(0));
    for (int i = 0; i < n; ++i) quad(v, idx, spot(i)[0], spot(i)[1], 16, 16);
    for (auto _ : state) {
        r.upload(v, idx);
        // The buffers are filled once per frame for all n quads, so what grows with n is mainly
        // the draw calls and the pixels of their quads.
        for (int i = 0; i < n; ++i) r.draw(std::size_t(i) * 6, 6);
        r.gl.Finish();
    }
}

// One draw of n triangles: small slivers over a 16 × 16 area (about 8
// pixels each), or the same placed outside the scissor (no pixel at all).
void triangles(benchmark::State& state, bool outside, bool textured) {
    Rig r;
    if (!r.init(state)) return;
    std::vector<V> v;
    std::vector<std::uint32_t> idx;
    const auto n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
        // The corners repeat on a 13 by 11 grid, so large counts pile up on the same pixels
        // instead of spreading out. Inside, the triangles end by x = 316 and y = 314.5, within the
        // 20 × 20 scissor; outside, they start at y = 400, well below it.
        const float x = 300.0f + float(i % 13), y = 300.0f + float(i % 11) + (outside ? 100.0f : 0.0f);
        const auto b = std::uint32_t(v.size());
        v.push_back({x, y, 0.1f, 0.1f, HALF});
        v.push_back({x + 4.0f, y + 0.5f, 0.3f, 0.1f, HALF});
        v.push_back({x + 1.0f, y + 4.5f, 0.1f, 0.3f, HALF});
        idx.insert(idx.end(), {b, b + 1, b + 2});
    }
    if (textured) {
        r.gl.UseProgram(r.textured);
        r.gl.BindTexture(GL_TEXTURE_2D, r.texture[0]);
    }
    // GL measures the scissor from the bottom edge: a lower edge of 760 - 320 = 440 and a height
    // of 20 select rows 300 to 320 counted from the top.
    r.gl.Scissor(300, HEIGHT - 320, 20, 20);
    for (auto _ : state) {
        r.upload(v, idx);
        r.draw(0, idx.size());
        r.gl.Finish();
    }
}
void BM_TrianglesInside(benchmark::State& state) { triangles(state, false, false); }
void BM_TrianglesInsideTextured(benchmark::State& state) { triangles(state, false, true); }
void BM_TrianglesOutsideScissor(benchmark::State& state) { triangles(state, true, false); }

// 512 triangles of one size (legs of n / 4 pixels) in one draw, spread over a
// 64 × 64 area: the part of a triangle's price that goes with its pixels.
// Legs under a pixel, placed between pixel centres, cover none.
void BM_TriangleSize(benchmark::State& state) {
    Rig r;
    if (!r.init(state)) return;
    // Arguments are quarter pixels: 1 gives legs of 0.25, 8 gives 2 and 64 gives 16.
    const float leg = float(state.range(0)) / 4.0f;
    std::vector<V> v;
    std::vector<std::uint32_t> idx;
    for (int i = 0; i < 512; ++i) {
        // The offset of 0.55 puts the right-angled corner just past a pixel centre at 0.5. The
        // next centre inwards is 0.95 away on both axes, a sum of 1.9: legs of 1 do not reach it,
        // legs of 2 cover just that one.
        const float x = 300.0f + float((i * 7) % 60) + 0.55f, y = 300.0f + float((i * 5) % 60) + 0.55f;
        const auto b = std::uint32_t(v.size());
        v.push_back({x, y, 0.1f, 0.1f, HALF});
        v.push_back({x + leg, y, 0.3f, 0.1f, HALF});
        v.push_back({x, y + leg, 0.1f, 0.3f, HALF});
        idx.insert(idx.end(), {b, b + 1, b + 2});
    }
    for (auto _ : state) {
        r.upload(v, idx);
        r.draw(0, idx.size());
        r.gl.Finish();
    }
}

// One quad of n × 64 pixels, flat or sampling a linear-filtered texture, or
// clipped per fragment by a rectangle the vertices carry.
enum class Fill { Flat, Opaque, Textured, ClipDiscard };
// The clipped variant has a path of its own because it needs ClipV vertices, their vertex array
// and their program; the other three differ only in colour, blending or program.
void pixels(benchmark::State& state, Fill fill) {
    Rig r;
    if (!r.init(state)) return;
    const auto rows = float(state.range(0));
    std::vector<std::uint32_t> idx;
    if (fill == Fill::ClipDiscard) {
        std::vector<V> plain;
        quad(plain, idx, 100, 100, 64, rows);
        std::vector<ClipV> v;
        // The clip rectangle is the whole frame, so no fragment is discarded: the result is the
        // price of the test on pixels that are kept.
        for (const V& p : plain) v.push_back({p.x, p.y, p.u, p.v, p.color, {0, 0, float(WIDTH), float(HEIGHT)}});
        r.gl.BindVertexArray(r.clip_vao);
        r.gl.UseProgram(r.clip);
        for (auto _ : state) {
            r.upload(v, idx);
            r.draw(0, idx.size());
            r.gl.Finish();
        }
        r.gl.BindVertexArray(r.vao);
        return;
    }
    std::vector<V> v;
    // The opaque colour has alpha 0xff, so drawing it unblended gives the picture that blending
    // would have given.
    quad(v, idx, 100, 100, 64, rows, fill == Fill::Opaque ? 0xff402010u : HALF);
    if (fill == Fill::Opaque) r.gl.Disable(GL_BLEND);
    if (fill == Fill::Textured) {
        r.gl.UseProgram(r.textured);
        r.gl.BindTexture(GL_TEXTURE_2D, r.texture[0]);
    }
    for (auto _ : state) {
        r.upload(v, idx);
        r.draw(0, idx.size());
        r.gl.Finish();
    }
}
void BM_PixelsFlat(benchmark::State& state) { pixels(state, Fill::Flat); }
void BM_PixelsOpaqueUnblended(benchmark::State& state) { pixels(state, Fill::Opaque); }
void BM_PixelsTextured(benchmark::State& state) { pixels(state, Fill::Textured); }
void BM_PixelsClipDiscard(benchmark::State& state) { pixels(state, Fill::ClipDiscard); }

// 24 draws of a 16 × 16 quad, with one kind of state change before each.
enum class Change { None, Scissor, Program, Texture, Blend, BufferData, BufferSubData };
// Change::None is the baseline: the difference between another variant and it, divided by 24, is
// the price of one such change with its effect on the draw after it.
void changes(benchmark::State& state, Change change) {
    Rig r;
    if (!r.init(state)) return;
    constexpr int N = 24;
    std::vector<V> v;
    std::vector<std::uint32_t> idx;
    for (int i = 0; i < N; ++i) quad(v, idx, spot(i)[0], spot(i)[1], 16, 16);
    // The textured program is current for all variants, so the baseline samples too. In the
    // Program variant odd draws use the flat shader, which makes that half of the draws cheaper as
    // well.
    r.gl.UseProgram(r.textured);
    r.gl.BindTexture(GL_TEXTURE_2D, r.texture[0]);
    // BufferSubData can only write into storage that exists, so the buffers are allocated at full
    // size once, before the timing. The indices uploaded here serve all frames.
    if (change == Change::BufferSubData) r.upload(v, idx);
    for (auto _ : state) {
        if (change != Change::BufferData && change != Change::BufferSubData) r.upload(v, idx);
        for (int i = 0; i < N; ++i) {
            std::size_t first = std::size_t(i) * 6;
            switch (change) {
                case Change::None: break;
                case Change::Scissor: {
                    const auto [x, y] = spot(i);
                    // The rectangle fits its quad exactly: spot(0) is (40, 30), so its lower edge
                    // counted from the bottom is 760 - 30 - 16 = 714.
                    r.gl.Scissor(GLint(x), HEIGHT - GLint(y) - 16, 16, 16);
                    break;
                }
                case Change::Program: r.gl.UseProgram(i % 2 ? r.flat : r.textured); break;
                // With an even number of draws the last one leaves texture 1 bound, so the first
                // draw of the next frame is a real change too. The same holds for the program and
                // blend variants.
                case Change::Texture: r.gl.BindTexture(GL_TEXTURE_2D, r.texture[i % 2]); break;
                case Change::Blend:
                    if (i % 2) r.gl.Disable(GL_BLEND);
                    else r.gl.Enable(GL_BLEND);
                    break;
                case Change::BufferData: {
                    // The quad's own vertices and indices handed over just before its draw.
                    const std::vector<V> one(v.begin() + i * 4, v.begin() + i * 4 + 4);
                    // The buffer now holds just these four vertices, so the indices start at 0
                    // again and the draw has to start at index 0.
                    const std::vector<std::uint32_t> six{0, 1, 2, 2, 1, 3};
                    r.upload(one, six);
                    first = 0;
                    break;
                }
                case Change::BufferSubData:
                    // A quad is 4 vertices of 20 bytes, so quad 3 is written at byte 240. The size
                    // stays the same and the shared indices remain valid.
                    r.gl.BufferSubData(GL_ARRAY_BUFFER, GLintptr(i) * 4 * GLintptr(sizeof(V)), 4 * sizeof(V), &v[std::size_t(i) * 4]);
                    break;
            }
            r.draw(first, 6);
        }
        r.gl.Finish();
    }
}
// The same 24 quads in two draws, each cut to its own scissor rectangle,
// chosen per vertex from an array set once (16 at a time). Cheaper here; on
// a kept frame of the shell it cost more per triangle than it saved.
void BM_ChangeScissorBySlot(benchmark::State& state) {
    Rig r;
    if (!r.init(state)) return;
    // 16 is the smallest number of viewports, and so of scissor rectangles, that GL guarantees; 24
    // quads therefore need two rounds, of 16 and 8.
    constexpr int N = 24, SLOTS = 16;
    std::vector<V> plain;
    std::vector<std::uint32_t> idx;
    std::vector<GLint> boxes;
    for (int i = 0; i < N; ++i) {
        const auto [x, y] = spot(i);
        quad(plain, idx, x, y, 16, 16);
        boxes.insert(boxes.end(), {GLint(x), HEIGHT - GLint(y) - 16, 16, 16});
    }
    std::vector<ClipV> v;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const V& p = plain[i];
        // i / 4 is the quad a vertex belongs to, and its remainder by 16 the slot: vertex 67
        // belongs to quad 16 and uses slot 0 in the second round.
        v.push_back({p.x, p.y, p.u, p.v, p.color, {float(i / 4 % SLOTS), 0, 0, 0}});
    }
    r.gl.BindVertexArray(r.slot_vao);
    r.gl.UseProgram(r.slot);
    for (auto _ : state) {
        r.upload(v, idx);
        // Slots are reused, so the array is set again between the draws. The first draw takes
        // indices 0 to 95 with boxes 0 to 15; the second starts at index 96 with the last 8 boxes,
        // which begin 64 integers into the list.
        r.gl.ScissorArrayv(0, SLOTS, boxes.data());
        r.draw(0, SLOTS * 6);
        r.gl.ScissorArrayv(0, N - SLOTS, boxes.data() + SLOTS * 4);
        r.draw(SLOTS * 6, (N - SLOTS) * 6);
        r.gl.Finish();
    }
    r.gl.BindVertexArray(r.vao);
}

void BM_ChangeNone(benchmark::State& state) { changes(state, Change::None); }
void BM_ChangeScissor(benchmark::State& state) { changes(state, Change::Scissor); }
void BM_ChangeProgram(benchmark::State& state) { changes(state, Change::Program); }
void BM_ChangeTexture(benchmark::State& state) { changes(state, Change::Texture); }
void BM_ChangeBlend(benchmark::State& state) { changes(state, Change::Blend); }
void BM_ChangeBufferData(benchmark::State& state) { changes(state, Change::BufferData); }
void BM_ChangeBufferSubData(benchmark::State& state) { changes(state, Change::BufferSubData); }

// MeasureProcessCPUTime counts the CPU time of all threads of the process, so rasterising done on
// llvmpipe's worker threads is included. The macro ends in the registered benchmark, which lets
// ->Arg be chained on.
#define COST_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()
COST_BENCH(BM_EmptyFrame);
// The slope between arguments removes the fixed cost of a frame: the time at 32 minus the time at
// 8, divided by 24, is the price of one draw.
COST_BENCH(BM_Draws)->Arg(1)->Arg(8)->Arg(32);
COST_BENCH(BM_TrianglesInside)->Arg(1)->Arg(256)->Arg(2048);
COST_BENCH(BM_TrianglesInsideTextured)->Arg(1)->Arg(256)->Arg(2048);
COST_BENCH(BM_TrianglesOutsideScissor)->Arg(1)->Arg(256)->Arg(2048);
COST_BENCH(BM_TriangleSize)->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Arg(64);
// The argument is the height of a quad 64 pixels wide, so these are 1024, 8192 and 32768 pixels.
COST_BENCH(BM_PixelsFlat)->Arg(16)->Arg(128)->Arg(512);
COST_BENCH(BM_PixelsOpaqueUnblended)->Arg(16)->Arg(128)->Arg(512);
COST_BENCH(BM_PixelsTextured)->Arg(16)->Arg(128)->Arg(512);
COST_BENCH(BM_PixelsClipDiscard)->Arg(16)->Arg(128)->Arg(512);
COST_BENCH(BM_ChangeNone);
COST_BENCH(BM_ChangeScissor);
COST_BENCH(BM_ChangeProgram);
COST_BENCH(BM_ChangeTexture);
COST_BENCH(BM_ChangeScissorBySlot);
COST_BENCH(BM_ChangeBlend);
COST_BENCH(BM_ChangeBufferData);
COST_BENCH(BM_ChangeBufferSubData);

}  // namespace

BENCHMARK_MAIN();
