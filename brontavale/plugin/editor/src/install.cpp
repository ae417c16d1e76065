/*
 * Passes the data directory on for the stored theme choice, then registers the editor's state
 * factory and its child and surface openers.
 */
#include "brontavale/plugin/editor/editor_state.hpp"
#include "brontavale/plugin/editor/embedded_editor.hpp"
#include "brontavale/storage/data_dir.hpp"

namespace brontavale::plugin {

void install_embedded_editor() {
    remember_stored_theme_choice(brontavale::storage::data_home());
    (void)install_editor_factory(new_editor_state);
    (void)install_editor_paths(EditorPaths{open_child_editor, open_surface_editor});
}

}  // namespace brontavale::plugin
