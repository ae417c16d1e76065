#pragma once
// The one place where a user-interface action edits the rack. The program's
// dispatcher and the plug-in editor both apply rack edits here, with what
// they do to the views (focus, drawers, reveal) and to the A/B pair, and then
// pass the change on their own way: the program records it in the undo
// history and publishes the rack to the audio side; the plug-in turns it into
// host edits.
#include "brontavale/state/actions.hpp"
#include "brontavale/state/app_state.hpp"
#include "bv_engine/rack.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace brontavale {

// What an edit changed, by what has to carry it on.
enum class RackChange : std::uint8_t {
    None,
    // Values host parameters carry (switches, controls, master, guard); they
    // may be the values the rack had.
    Values,
    Chain,           // the chain order, with the switch of a module that joined or left it
    SwitchedOn,      // `module`, already in the chain, switched on by an insert
    GuardMode,       // no parameter carries the guard's mode
    ModuleDefaults,  // every control of `module` is back at its default
    WholeRack,       // the default rack
    SlotsSwapped,    // the other slot is heard now and the letter flipped
    SlotCopied,      // the other slot holds a copy of the rack heard
};

struct RackEdit {
    RackChange change = RackChange::None;
    bv_engine::ModuleKind module{};  // of ModuleDefaults and SwitchedOn
    std::string notice;              // an information notice to show; empty for none
};

// The rack heard and the A/B slot beside it, which each front end keeps its own way.
struct RackSlots {
    bv_engine::RackState& heard;
    bv_engine::RackState& other;
    std::uint8_t& active;  // 0 slot A is heard, 1 slot B
};

template <class P>
concept RackEditAction =
    ui_action::OneOf<P, ui_action::FocusModule, ui_action::SetModuleEnabled, ui_action::InsertModule,
                     ui_action::RemoveModule, ui_action::MoveModule, ui_action::SwapModules, ui_action::SetControl,
                     ui_action::ResetModule, ui_action::ResetRack, ui_action::SetMasterLevel, ui_action::SetLimiter,
                     ui_action::SetGuardMode, ui_action::SetGuardControl, ui_action::SwapCompareSlots,
                     ui_action::CopyToOtherSlot>;

// Applies one rack edit. Values are stored as the action gives them where
// the rack's own clamp does not apply (the master level): the caller makes
// the rack valid (RackState::sanitize) before anything reads it. A module
// kind past the catalog changes nothing.
template <RackEditAction P>
RackEdit apply_rack_edit(RackSlots rack, ViewState& view, const P& action);

// The same for a whole action; none when the action edits no rack.
std::optional<RackEdit> apply_rack_edit(RackSlots rack, ViewState& view, const UiAction& action);

// "Comparing Slot A" and "Copied Slot A → Slot B", with the letter heard.
std::string comparing_slot_notice(std::uint8_t active);
std::string copied_slot_notice(std::uint8_t active);

}  // namespace brontavale
