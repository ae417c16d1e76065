#pragma once
// Undo and redo over whole racks. A continued edit of one control (a knob
// drag) folds into one entry while its steps follow each other within 0.9 s.
#include "bv_engine/rack.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace brontavale {

using Instant = std::chrono::steady_clock::time_point;

inline constexpr std::size_t HISTORY_LIMIT = 64;
inline constexpr std::chrono::nanoseconds COALESCE_WINDOW{900'000'000};

enum class EditKeyKind : std::uint8_t { Control, MasterLevel, GuardField, Other };

// What a pass edited, for coalescing. Unused fields stay 0, so two keys
// match exactly when they are equal.
struct EditKey {
    EditKeyKind kind = EditKeyKind::Other;
    std::uint8_t module = 0;
    std::uint64_t index = 0;  // control index, or guard field

    static EditKey control(std::uint8_t module, std::uint64_t index) noexcept {
        return {EditKeyKind::Control, module, index};
    }
    static EditKey master_level() noexcept { return {EditKeyKind::MasterLevel}; }
    static EditKey guard_field(std::uint8_t field) noexcept { return {EditKeyKind::GuardField, 0, field}; }
    static EditKey other() noexcept { return {}; }

    bool operator==(const EditKey&) const = default;
};

struct HistoryStack {
    std::vector<bv_engine::RackState> undo;  // the top is the rack shown; never empty
    std::vector<bv_engine::RackState> redo;  // the last entry is the next redo
    EditKey last_key;
    std::optional<Instant> last_push_time;  // none: the next push starts a new entry

    HistoryStack() : HistoryStack(bv_engine::RackState::default_rack()) {}
    explicit HistoryStack(const bv_engine::RackState& rack) : undo{rack} {}

    bool can_undo() const noexcept { return undo.size() >= 2; }
    bool can_redo() const noexcept { return !redo.empty(); }
};

// Records a rack read at `now`: nothing when it equals the top; folded into
// the top when it continues the last push; else a new entry (the oldest
// dropped past 64) that empties the redo list.
void history_push(HistoryStack& history, const bv_engine::RackState& rack, EditKey key, Instant now);

// The rack to show after one undo or redo, or none.
std::optional<bv_engine::RackState> history_undo(HistoryStack& history);
std::optional<bv_engine::RackState> history_redo(HistoryStack& history);

}  // namespace brontavale
