#pragma once
// The pointer's look for this frame: the last widget to ask wins.

#include "toolkit/context.hpp"
#include "toolkit/output.hpp"

namespace toolkit {

void set_cursor_icon(const Context& ctx, CursorIcon icon);

}  // namespace toolkit
