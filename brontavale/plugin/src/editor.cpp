/*
 * Keeps the process-wide editor factory and paths, each fixed by its first successful install, and
 * checks a host's frame-surface descriptor before handing back a copy.
 */
#include "brontavale/plugin/editor.hpp"

#include <atomic>
#include <cstring>
#include <mutex>

namespace brontavale::plugin {
namespace {

std::atomic<EditorFactory> factory_cell{nullptr};

std::mutex paths_mutex;
bool paths_filled = false;
EditorPaths paths_cell;

}  // namespace

bool install_editor_factory(EditorFactory factory) noexcept {
    // The exchange succeeds only from null, so a second install returns false and the first
    // factory stays.
    EditorFactory empty = nullptr;
    return factory && factory_cell.compare_exchange_strong(empty, factory);
}

EditorFactory editor_factory() noexcept { return factory_cell.load(); }

bool install_editor_paths(const EditorPaths& paths) noexcept {
    std::lock_guard lock(paths_mutex);
    if (paths_filled) return false;
    paths_cell = paths;
    paths_filled = true;
    return true;
}

EditorPaths editor_paths() noexcept {
    std::lock_guard lock(paths_mutex);
    // Returned by copy under the lock; default-initialised until an install succeeds.
    return paths_cell;
}

std::optional<FrameSurfaceDescriptor> check_surface_descriptor(const void* pointer) noexcept {
    if (!pointer) return std::nullopt;
    // Host memory of no known alignment: read as bytes, only the first 48.
    FrameSurfaceDescriptor d;
    std::memcpy(&d, pointer, sizeof d);
    // A descriptor that declares a larger size still passes.
    if (d.version != 1 || d.size < sizeof d) return std::nullopt;
    if (!d.present || !d.read_input || !d.wait || !d.set_cursor) return std::nullopt;
    return d;
}

}  // namespace brontavale::plugin
