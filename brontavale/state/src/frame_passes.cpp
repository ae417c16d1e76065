/*
 * Gathers the passes of one frame into a single result. The first pass takes the committed view,
 * discarded passes only add their actions, and the pass that is kept puts the view back and
 * releases the merged actions.
 */
#include "brontavale/state/frame_passes.hpp"

#include <utility>

namespace brontavale {

ViewState& begin_pass(PendingFrame& frame, ViewState& committed) {
    if (!frame.filled) {
        frame.view = std::exchange(committed, ViewState{});
        frame.actions = {};
        frame.filled = true;
    }
    return frame.view;
}

std::optional<ActionList> end_pass(PendingFrame& frame, ActionList&& pass_actions, bool discarded,
                                   ViewState& committed) {
    merge_actions(frame.actions, std::move(pass_actions));
    if (discarded) return std::nullopt;
    committed = std::move(frame.view);
    frame.view = {};
    frame.filled = false;
    return std::exchange(frame.actions, ActionList{});
}

}  // namespace brontavale
