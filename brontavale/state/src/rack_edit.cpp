/*
 * Applies rack edits to the rack being heard, the compare slot and the view. A payload goes
 * through apply_rack_edit to the matching operator of Applier, which checks its module and
 * indexes, makes the change and returns a RackEdit saying what kind of change it was. Recording
 * history and sending the rack to audio are left to the caller, which goes by that result.
 */
#include "brontavale/state/rack_edit.hpp"

#include "brontavale/state/voice_session.hpp"
#include "fx_core/output_controls.hpp"

#include <algorithm>
#include <utility>

namespace brontavale {
namespace {

using bv_engine::ModuleKind;
using bv_engine::RackState;
using namespace ui_action;

std::uint8_t kind_byte(ModuleKind kind) noexcept { return static_cast<std::uint8_t>(kind); }

// Slot 0 gives 1, and any other value gives 0, so the result is a valid slot even for a bad input.
std::uint8_t other_slot(std::uint8_t active) noexcept { return active == 0 ? 1 : 0; }

void set_drawer(ViewState& view, ModuleKind kind, std::uint8_t state) {
    view.module_drawers[bv_engine::kind_index(kind)] = state;
}

RackEdit edit_of(RackChange change, ModuleKind module = {}, std::string notice = {}) {
    return {change, module, std::move(notice)};
}

RackEdit changed_if(bool changed, RackChange change) { return edit_of(changed ? change : RackChange::None); }

// RackSlots refers to the caller's racks and active slot, so the const operators can still change
// them and a copied RackSlots still writes to the originals.
struct Applier {
    RackSlots slots;
    ViewState& view;

    RackState& rack() const { return slots.heard; }

    RackEdit operator()(const FocusModule& a) const {
        // An invalid module clears the focus instead of being ignored as in the edits below. Focus
        // belongs to the view, so the rack is reported as unchanged.
        view.focused_module = bv_engine::is_valid_kind(ModuleKind(a.module)) ? a.module : NO_MODULE;
        return {};
    }

    RackEdit operator()(const SetModuleEnabled& a) const {
        if (!bv_engine::is_valid_kind(a.module)) return {};
        rack().modules[bv_engine::kind_index(a.module)].enabled = a.enabled;
        if (a.enabled) set_drawer(view, a.module, DRAWER_FOLLOWS_ENABLED);
        return edit_of(RackChange::Values);
    }

    RackEdit operator()(const InsertModule& a) const {
        if (!bv_engine::is_valid_kind(a.module)) return {};
        // Read before insert_module, which may switch the module on; afterwards the two cases at
        // the end could not be told apart.
        const bool was_on = rack().modules[bv_engine::kind_index(a.module)].enabled;
        const bool chain_changed = rack().insert_module(a.module);
        view.focused_module = kind_byte(a.module);
        set_drawer(view, a.module, DRAWER_EXPANDED);
        // Focus, drawer and reveal are set even if the module was already there and on, so
        // inserting it again still brings it into view.
        view.reveal_module = kind_byte(a.module);
        if (chain_changed) return edit_of(RackChange::Chain);
        // A module already in the chain is only switched on.
        return was_on ? RackEdit{} : edit_of(RackChange::SwitchedOn, a.module);
    }

    RackEdit operator()(const RemoveModule& a) const {
        if (!bv_engine::is_valid_kind(a.module)) return {};
        const bool removed = rack().chain.remove(a.module);
        if (removed) rack().modules[bv_engine::kind_index(a.module)].enabled = false;
        // Off now, so the drawer shows closed; an insert opens it again.
        set_drawer(view, a.module, DRAWER_FOLLOWS_ENABLED);
        if (view.focused_module == kind_byte(a.module)) {
            const auto chain = rack().chain.entries();
            // Read after the removal, so the focus moves to the first module still in the chain,
            // or to none when the chain is empty.
            view.focused_module = chain.empty() ? NO_MODULE : kind_byte(chain.front());
        }
        return changed_if(removed, RackChange::Chain);
    }

    RackEdit operator()(const MoveModule& a) const {
        if (!bv_engine::is_valid_kind(a.module)) return {};
        // Limited while still 64 bits wide, so a huge position cannot be cut down to a small one
        // where size_t is narrower. A position of 1000000 becomes MAX_CHAIN.
        const auto position = static_cast<std::size_t>(std::min<std::uint64_t>(a.position, bv_engine::MAX_CHAIN));
        const bool moved = rack().chain.move_to(a.module, position);
        view.focused_module = kind_byte(a.module);
        return changed_if(moved, RackChange::Chain);
    }

    RackEdit operator()(const SwapModules& a) const {
        if (!bv_engine::is_valid_kind(a.module) || !bv_engine::is_valid_kind(a.other)) return {};
        const bool swapped = rack().chain.swap(a.module, a.other);
        view.focused_module = kind_byte(a.module);
        return changed_if(swapped, RackChange::Chain);
    }

    RackEdit operator()(const SetControl& a) const {
        if (!bv_engine::is_valid_kind(a.module)) return {};
        const bv_engine::ModuleSpec& spec = bv_engine::module_spec(a.module);
        // The limit is this module's own number of controls; with 4 controls, index 4 is already
        // refused.
        if (a.control >= spec.controls.size()) return {};
        rack().modules[bv_engine::kind_index(a.module)].values[a.control] = spec.controls[a.control].clamp(a.value);
        // Reported as a change even if the clamped value equals the old one. The dispatcher leaves
        // it to the history to tell whether the rack differs.
        return edit_of(RackChange::Values);
    }

    RackEdit operator()(const ResetModule& a) const {
        if (!bv_engine::is_valid_kind(a.module)) return {};
        const bv_engine::ModuleSpec& spec = bv_engine::module_spec(a.module);
        auto& values = rack().modules[bv_engine::kind_index(a.module)].values;
        // Covers the whole value array, not only the controls in use. With 4 controls and 8
        // values, 0 to 3 get their defaults and 4 to 7 become zero, so racks that are otherwise
        // equal do not differ in unused values.
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = i < spec.controls.size() ? spec.controls[i].default_value : 0.0f;
        }
        return edit_of(RackChange::ModuleDefaults, a.module);
    }

    RackEdit operator()(const ResetRack&) const {
        rack() = RackState::default_rack();
        return edit_of(RackChange::WholeRack);
    }

    RackEdit operator()(const SetMasterLevel& a) const {
        rack().master_level_db = a.db;
        return edit_of(RackChange::Values);
    }

    RackEdit operator()(const SetLimiter& a) const {
        rack().limiter = a.on;
        return edit_of(RackChange::Values);
    }

    RackEdit operator()(const SetGuardMode& a) const {
        // What the rack's sanitize makes of a mode it does not know.
        const std::uint8_t mode =
            a.mode == bv_engine::GUARD_MODE_TRUE_PEAK ? bv_engine::GUARD_MODE_TRUE_PEAK : bv_engine::GUARD_MODE_LIVE;
        const bool changed = rack().guard_mode != mode;
        rack().guard_mode = mode;
        return changed_if(changed, RackChange::GuardMode);
    }

    RackEdit operator()(const SetGuardControl& a) const {
        // Checked before the cast, so only a known field reaches fx_core. The test relies on
        // AutoRelease being the last enumerator; one added after it would be refused here.
        if (a.field > static_cast<std::uint8_t>(fx_core::OutputControl::AutoRelease)) return {};
        const auto field = static_cast<fx_core::OutputControl>(a.field);
        fx_core::set_output_control(rack().guard, field, fx_core::output_control_from_position(field, a.position));
        return edit_of(RackChange::Values);
    }

    RackEdit operator()(const SwapCompareSlots&) const {
        std::swap(slots.heard, slots.other);
        // Changed before the notice is made, so the text names the slot now heard. From slot 0 the
        // active slot becomes 1, and the notice carries the letter of slot 1.
        slots.active = other_slot(slots.active);
        return edit_of(RackChange::SlotsSwapped, {}, comparing_slot_notice(slots.active));
    }

    RackEdit operator()(const CopyToOtherSlot&) const {
        // The copy is of a valid rack: within a pass the rack may still hold
        // values that the end of the pass clamps.
        rack().sanitize();
        slots.other = rack();
        return edit_of(RackChange::SlotCopied, {}, copied_slot_notice(slots.active));
    }
};

}  // namespace

template <RackEditAction P>
RackEdit apply_rack_edit(RackSlots rack, ViewState& view, const P& action) {
    return Applier{rack, view}(action);
}

// For callers that hold an action of unknown kind. An empty result means that it is not a rack
// edit and nothing was touched, which differs from a RackEdit with no change.
std::optional<RackEdit> apply_rack_edit(RackSlots rack, ViewState& view, const UiAction& action) {
    return std::visit(
        [&]<class P>(const P& payload) -> std::optional<RackEdit> {
            if constexpr (RackEditAction<P>) {
                return apply_rack_edit(rack, view, payload);
            } else {
                return std::nullopt;
            }
        },
        action.payload);
}

// The template body lives in this source file, so other files can link only to the versions
// instantiated here. A new rack edit action needs a line of its own in this list.
template RackEdit apply_rack_edit(RackSlots, ViewState&, const FocusModule&);
template RackEdit apply_rack_edit(RackSlots, ViewState&, const SetModuleEnabled&);
template RackEdit apply_rack_edit(RackSlots, ViewState&, const InsertModule&);
template RackEdit apply_rack_edit(RackSlots, ViewState&, const RemoveModule&);
template RackEdit apply_rack_edit(RackSlots, ViewState&, const MoveModule&);
template RackEdit apply_rack_edit(RackSlots, ViewState&, const SwapModules&);
template RackEdit apply_rack_edit(RackSlots, ViewState&, const SetControl&);
template RackEdit apply_rack_edit(RackSlots, ViewState&, const ResetModule&);
template RackEdit apply_rack_edit(RackSlots, ViewState&, const ResetRack&);
template RackEdit apply_rack_edit(RackSlots, ViewState&, const SetMasterLevel&);
template RackEdit apply_rack_edit(RackSlots, ViewState&, const SetLimiter&);
template RackEdit apply_rack_edit(RackSlots, ViewState&, const SetGuardMode&);
template RackEdit apply_rack_edit(RackSlots, ViewState&, const SetGuardControl&);
template RackEdit apply_rack_edit(RackSlots, ViewState&, const SwapCompareSlots&);
template RackEdit apply_rack_edit(RackSlots, ViewState&, const CopyToOtherSlot&);

std::string comparing_slot_notice(std::uint8_t active) {
    return "Comparing Slot " + std::string(slot_letter(active));
}

// Takes the active slot, which is the source of the copy; the target is worked out from it.
std::string copied_slot_notice(std::uint8_t active) {
    return "Copied Slot " + std::string(slot_letter(active)) + " → Slot " + std::string(slot_letter(other_slot(active)));
}

}  // namespace brontavale
