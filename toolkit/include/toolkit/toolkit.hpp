#pragma once
// The toolkit's public surface in one include, by section.

// Values: colours, geometry, ids and the per-widget store.
#include "toolkit/color.hpp"
#include "toolkit/geometry.hpp"
#include "toolkit/id.hpp"
#include "toolkit/id_type_map.hpp"

// Input: raw events from the shell, per-frame input and pointer state.
#include "toolkit/input.hpp"
#include "toolkit/input_state.hpp"
#include "toolkit/pointer.hpp"
#include "toolkit/shortcut.hpp"

// The context, frames and passes, and what a frame hands out.
#include "toolkit/context.hpp"
#include "toolkit/cursor.hpp"
#include "toolkit/output.hpp"
#include "toolkit/viewport.hpp"

// Widgets: regions with layout, and interaction responses.
#include "toolkit/response.hpp"
#include "toolkit/ui.hpp"

// Memory between frames: focus, floating areas and layers, popups and menus.
#include "toolkit/area.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/memory.hpp"
#include "toolkit/popup.hpp"
#include "toolkit/menu_bar.hpp"

// Containers and widgets; their look.
#include "toolkit/containers.hpp"
#include "toolkit/scroll_area.hpp"
#include "toolkit/style.hpp"
#include "toolkit/text_edit.hpp"
#include "toolkit/widgets.hpp"

// Accessibility tree and widget events.
#include "toolkit/accessibility.hpp"

// Painting: layers, shapes, painters and tessellation into meshes.
#include "toolkit/layers.hpp"
#include "toolkit/mesh.hpp"
#include "toolkit/painter.hpp"
#include "toolkit/shape.hpp"
#include "toolkit/tessellator.hpp"

// Text: faces and families, the glyph atlas and laid-out text.
#include "toolkit/fonts.hpp"
#include "toolkit/text.hpp"
#include "toolkit/text_rows.hpp"
#include "toolkit/texture_atlas.hpp"
