#pragma once
// The meshes mesh_buffer hands out, kept per thread.

namespace toolkit::detail {

// A new pass searches from the first: it then takes the meshes the passes
// before took for the same shapes, however many more the list holds.
void rewind_mesh_buffers();

}  // namespace toolkit::detail
