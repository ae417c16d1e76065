#pragma once
// The toolbars' two popovers: the Peak Guard panel from the deck and the Add
// FX list from the rack toolbar, each the shared floating card (show_popover)
// next to the button that opened it.
#include <optional>

#include "brontavale/views/chrome.hpp"
#include "toolkit/function_ref.hpp"
#include "toolkit/context.hpp"
#include "toolkit/ui.hpp"

namespace brontavale {

// Each shows `content` in the card while `open`, places it in the safe rect
// by the height it measured last frame (180 before the first), and clears
// `open` on Escape or a press outside the card and the anchor. The card's
// screen rect when it was shown, nothing when `open` was clear.
std::optional<toolkit::Rect> peak_guard_popover(const PopoverOptions& options, const Context& ctx, bool& open,
                                                toolkit::FunctionRef<void(Ui&)> content);
std::optional<toolkit::Rect> add_fx_popover(const PopoverOptions& options, const Context& ctx, bool& open,
                                            toolkit::FunctionRef<void(Ui&)> content);

}  // namespace brontavale
