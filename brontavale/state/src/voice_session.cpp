/*
 * Fills a voice session from one rack and tells later whether edits would be lost. Loading gives
 * both compare slots, both histories and the saved and loaded baselines the same rack, so the
 * dirty checks have something to compare the live slots with.
 */
#include "brontavale/state/voice_session.hpp"

#include "bv_engine/presets.hpp"
#include "brontavale/storage/voice_bank.hpp"

#include <utility>

namespace brontavale {

void load_into_session(VoiceSession& session, const bv_engine::RackState& rack, std::string name,
                       VoiceOrigin origin) {
    session.current = rack;
    session.other = rack;
    session.saved = rack;
    session.loaded = rack;
    session.active_slot = 0;
    session.history = HistoryStack(rack);
    session.other_history = HistoryStack(rack);
    session.voice_name = std::move(name);
    session.origin = origin;
    ++session.load_count;
}

// Call this after the edit, with the rack as it was ahead of it; an edit that changed nothing adds
// no history step.
bool history_commit(VoiceSession& session, const bv_engine::RackState& before, EditKey key, Instant now) {
    if (session.current == before) return false;
    history_push(session.history, session.current, key, now);
    return true;
}

bool session_is_dirty(const VoiceSession& session) {
    return session.origin == VoiceOrigin::UnsavedRack || !(session.current == session.saved);
}

bool session_would_lose_edits(const VoiceSession& session) {
    // The hidden slot counts only when it matches neither baseline: one still holding the rack as
    // loaded has no edits to lose, even if saved has since moved on.
    return session_is_dirty(session) || (!(session.other == session.saved) && !(session.other == session.loaded));
}

void mark_session_unsaved(VoiceSession& session) {
    session.voice_name = std::string(UNSAVED_RACK_NAME);
    session.origin = VoiceOrigin::UnsavedRack;
}

std::string_view slot_letter(std::uint8_t slot) noexcept { return slot == 0 ? "A" : "B"; }

std::vector<VoiceListEntry> build_voice_index(std::span<const std::string> bank_names) {
    std::vector<VoiceListEntry> index;
    const auto factory = bv_engine::factory_voice_names();
    index.reserve(factory.size() + bank_names.size());
    // Factory names come first, and a name in both banks gets two entries.
    for (const std::string_view name : factory) index.push_back({std::string(name), false, brontavale::storage::lower_case(name)});
    for (const std::string& name : bank_names) index.push_back({name, true, brontavale::storage::lower_case(name)});
    return index;
}

}  // namespace brontavale
