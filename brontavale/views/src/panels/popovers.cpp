/*
 * Both popovers pass their options, open flag and content unchanged to show_popover and return its
 * result, so a change to how popovers open or close belongs there.
 */
#include "brontavale/views/popovers.hpp"

namespace brontavale {

std::optional<toolkit::Rect> peak_guard_popover(const PopoverOptions& options, const Context& ctx, bool& open,
                                                toolkit::FunctionRef<void(Ui&)> content) {
    return show_popover(ctx, options, open, content);
}

std::optional<toolkit::Rect> add_fx_popover(const PopoverOptions& options, const Context& ctx, bool& open,
                                            toolkit::FunctionRef<void(Ui&)> content) {
    return show_popover(ctx, options, open, content);
}

}  // namespace brontavale
