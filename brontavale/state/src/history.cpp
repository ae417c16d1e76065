#include "brontavale/state/history.hpp"

namespace brontavale {

void history_push(HistoryStack& history, const bv_engine::RackState& rack, EditKey key, Instant now) {
    if (!history.undo.empty() && history.undo.back() == rack) return;

    // A clock that reads earlier than the last push is taken as a continued
    // edit, not a new one. Two entries are needed so that the base entry
    // (the rack as loaded) is never overwritten.
    const bool coalesce = key.kind != EditKeyKind::Other && history.last_push_time && key == history.last_key &&
                          (now - *history.last_push_time < COALESCE_WINDOW || now < *history.last_push_time) &&
                          history.redo.empty() && history.undo.size() >= 2;
    if (coalesce) {
        history.undo.back() = rack;
    } else {
        history.undo.push_back(rack);
        if (history.undo.size() > HISTORY_LIMIT) history.undo.erase(history.undo.begin());
        history.redo.clear();
    }
    history.last_key = key;
    if (key.kind != EditKeyKind::Other) {
        history.last_push_time = now;
    } else {
        history.last_push_time.reset();
    }
}

std::optional<bv_engine::RackState> history_undo(HistoryStack& history) {
    if (history.undo.size() < 2) return std::nullopt;
    history.redo.push_back(history.undo.back());
    history.undo.pop_back();
    // The next edit starts an entry of its own.
    history.last_push_time.reset();
    return history.undo.back();
}

std::optional<bv_engine::RackState> history_redo(HistoryStack& history) {
    if (history.redo.empty()) return std::nullopt;
    history.undo.push_back(history.redo.back());
    history.redo.pop_back();
    return history.undo.back();
}

}  // namespace brontavale
