#pragma once
// The voice being edited: the rack heard, the second rack of the A/B pair,
// the rack as last loaded or saved, and an undo history for each slot. Every
// unit is a whole RackState.
#include "brontavale/state/history.hpp"
#include "bv_engine/rack.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brontavale {

enum class VoiceOrigin : std::uint8_t { FactoryVoice = 0, UserVoice = 1, UnsavedRack = 2 };

inline constexpr std::string_view UNSAVED_RACK_NAME = "Unsaved rack";

// One voice the browser offers. The lower-case name is made with the index
// (build_voice_index), so the browser's filter does not fold every name in
// every frame; it is derived from the name and takes no part in equality.
struct VoiceListEntry {
    std::string name;
    bool is_user = false;
    std::string lower_name{};
    bool operator==(const VoiceListEntry& o) const { return name == o.name && is_user == o.is_user; }
};

struct VoiceSession {
    // Each slot keeps its own history; a swap exchanges them with the racks,
    // so undo always walks back the rack on screen.
    HistoryStack history;        // the current slot's
    HistoryStack other_history;  // the other slot's
    std::vector<VoiceListEntry> voice_index;
    std::string voice_name;
    bv_engine::RackState current = bv_engine::RackState::default_rack();
    bv_engine::RackState other = current;
    bv_engine::RackState saved = current;
    // The rack as last loaded. The other slot still holding it has nothing
    // of its own to lose: the voice it came from is still in its bank, or
    // has just been saved over on purpose.
    bv_engine::RackState loaded = current;
    std::uint8_t active_slot = 0;  // 0 slot A is current, 1 slot B
    VoiceOrigin origin = VoiceOrigin::UnsavedRack;
    // Counts loads, so a dispatcher pass can tell that the voice it was
    // editing has been replaced.
    std::uint64_t load_count = 0;
};

// Makes the rack the voice: both slots, the saved and the loaded rack hold it, slot A is
// current and both histories start afresh with it.
void load_into_session(VoiceSession& session, const bv_engine::RackState& rack, std::string name,
                       VoiceOrigin origin);

// Pushes the current rack with the key unless it equals the rack before the
// pass; true when it differed.
bool history_commit(VoiceSession& session, const bv_engine::RackState& before, EditKey key, Instant now);

// The voice shows unsaved edits: an unsaved rack, or the current slot differs
// from the saved rack. The title's mark and the Save button go by this.
bool session_is_dirty(const VoiceSession& session);

// Leaving the voice would lose edits: session_is_dirty, or the other slot
// holds a rack that is neither saved nor as loaded. Quitting, loading and
// importing ask by this.
bool session_would_lose_edits(const VoiceSession& session);

// The voice file of the voice being edited is gone: the racks stay.
void mark_session_unsaved(VoiceSession& session);

// "A" for slot 0, "B" for slot 1.
std::string_view slot_letter(std::uint8_t slot) noexcept;

// The factory voices in table order, then the bank's voices in listing order.
std::vector<VoiceListEntry> build_voice_index(std::span<const std::string> bank_names);

}  // namespace brontavale
