#pragma once
// The toolkit may discard a drawing pass and redo it. The frame's view state
// and the actions queued so far are carried into the redone pass, and the
// actions of all its passes are applied once, after the pass that is kept:
// a click is never lost to a redone pass, nor applied twice.
#include "brontavale/state/actions.hpp"
#include "brontavale/state/app_state.hpp"

#include <optional>

namespace brontavale {

struct PendingFrame {
    ViewState view;
    ActionList actions;
    bool filled = false;
};

// Before drawing a pass: on a frame's first pass the committed view state
// moves into the slot (the committed one goes back to its defaults). The
// views draw with the slot's view state and change it.
ViewState& begin_pass(PendingFrame& frame, ViewState& committed);

// After drawing a pass: its actions join the earlier ones. A discarded pass
// keeps everything for the next; a kept pass empties the slot, commits its
// view state and gives the actions to apply.
std::optional<ActionList> end_pass(PendingFrame& frame, ActionList&& pass_actions, bool discarded,
                                   ViewState& committed);

}  // namespace brontavale
