/*
 * Gives the bundle's entry point its editor by installing the embedded one.
 */
#include "brontavale/plugin/editor/embedded_editor.hpp"

void bundle_editor_setup() { brontavale::plugin::install_embedded_editor(); }
