#pragma once
// The shell renderer's shaders, shared with the benchmark of what a software
// rasteriser charges for them.

namespace toolkit::shell::gl_shaders {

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

// For triangles that only sample a texture's opaque white corner texel:
// times exactly 1.0 the colour is the same, and a software rasteriser
// spends most of a fragment's time on the filtered fetch.
constexpr const char* FLAT_FRAGMENT_SHADER = R"(#version 330 core
in vec4 v_color;
out vec4 f_color;
void main() {
    f_color = v_color;
}
)";

}  // namespace toolkit::shell::gl_shaders
