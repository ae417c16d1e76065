#include "brontavale/plugin/editor_state.hpp"
#include "brontavale/plugin/embedded_editor.hpp"
#include "bv_storage/data_dir.hpp"

namespace brontavale::plugin {

void install_embedded_editor() {
    remember_stored_theme_choice(bv_storage::data_home());
    (void)install_editor_factory(new_editor_state);
    (void)install_editor_paths(EditorPaths{open_child_editor, open_surface_editor});
}

}  // namespace brontavale::plugin
