#include "brontavale/state/voice_session.hpp"
#include "brontavale/state/rack_edit.hpp"
#include "bv_engine/presets.hpp"

#include <gtest/gtest.h>

namespace brontavale::voice_session_test {
namespace {

using bv_engine::ModuleKind;
using bv_engine::RackState;

// The compare swap as the program makes it: the racks through the rack
// applier, the histories with them.
void swap_compare_slots(VoiceSession& s) {
    ViewState view;
    apply_rack_edit({s.current, s.other, s.active_slot}, view, ui_action::SwapCompareSlots{});
    std::swap(s.history, s.other_history);
}

TEST(VoiceSession, DirtyTests) {
    VoiceSession s;
    EXPECT_TRUE(session_is_dirty(s));  // an unsaved rack
    load_into_session(s, RackState::default_rack(), "Studio DI", VoiceOrigin::FactoryVoice);
    EXPECT_FALSE(session_is_dirty(s));
    EXPECT_FALSE(session_would_lose_edits(s));

    // All 25 values of a slot count, even past the module's controls.
    s.current.modules[bv_engine::kind_index(ModuleKind::Gate)].values[24] = 1.0f;
    EXPECT_TRUE(session_is_dirty(s));

    // With slot B active, B is what is compared for the title.
    swap_compare_slots(s);
    EXPECT_EQ(s.active_slot, 1);
    EXPECT_FALSE(session_is_dirty(s));
    EXPECT_TRUE(session_would_lose_edits(s));

    mark_session_unsaved(s);
    EXPECT_EQ(s.voice_name, "Unsaved rack");
    EXPECT_TRUE(session_is_dirty(s));
}

// The other slot asks to be kept only for a rack of its own: still the
// voice as loaded, it loses nothing once the current slot is saved.
TEST(VoiceSession, TheOtherSlotAsLoadedHasNothingToLose) {
    VoiceSession s;
    load_into_session(s, RackState::default_rack(), "Studio DI", VoiceOrigin::FactoryVoice);
    s.current.master_level_db = -6.0f;
    s.saved = s.current;  // as a save leaves it
    s.origin = VoiceOrigin::UserVoice;
    EXPECT_FALSE(session_would_lose_edits(s));

    // Edited in the other slot too: those edits would be lost.
    swap_compare_slots(s);
    s.current.master_level_db = -9.0f;
    swap_compare_slots(s);
    EXPECT_FALSE(session_is_dirty(s));
    EXPECT_TRUE(session_would_lose_edits(s));
}

TEST(VoiceSession, VoiceIndexListsFactoryVoicesFirst) {
    const std::vector<std::string> bank = {"alpha", "Beta"};
    const auto index = build_voice_index(bank);
    ASSERT_EQ(index.size(), bv_engine::FACTORY_VOICE_COUNT + 2);
    EXPECT_EQ(index.front(), (VoiceListEntry{std::string(bv_engine::factory_voice_names()[0]), false}));
    EXPECT_EQ(index[bv_engine::FACTORY_VOICE_COUNT], (VoiceListEntry{"alpha", true}));
    EXPECT_EQ(index.back(), (VoiceListEntry{"Beta", true}));
}

}  // namespace
}  // namespace brontavale::voice_session_test
