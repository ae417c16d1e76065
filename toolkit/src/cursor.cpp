/*
 * Stores the cursor icon in the platform output, where the last call wins.
 */
#include "toolkit/cursor.hpp"

namespace toolkit {

void set_cursor_icon(const Context& ctx, CursorIcon icon) {
    ctx.write([&](ContextState& s) { s.platform_output.cursor_icon = icon; });
}

}  // namespace toolkit
