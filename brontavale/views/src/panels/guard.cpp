// The four Peak Guard fields: their knob positions, value texts and the
// gestures their knobs queue, laid out two per row in the deck's popover.
#include <algorithm>
#include <string>

#include "brontavale/views/controls.hpp"
#include "brontavale/views/panels.hpp"
#include "fx_core/output_controls.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_studio_kit/texts.hpp"

namespace brontavale {
namespace {

using fx_core::OutputControl;

constexpr float KNOB_DIAMETER = 48.0f;
constexpr float ROW_GAP = 4.0f;

// The switch has no default, so a value outside the four named controls falls through to the final
// 0.
float rack_value(const bv_engine::RackState& rack, OutputControl control) {
    switch (control) {
        case OutputControl::Ceiling: return rack.guard.ceiling_db;
        case OutputControl::Release: return rack.guard.release_ms;
        case OutputControl::Hold: return rack.guard.hold_ms;
        case OutputControl::AutoRelease: return rack.guard.auto_release_pct;
    }
    return 0.0f;
}

// An id past the end becomes the last field, so the result can index the spec table. The cast
// relies on the ids following the order of the enum.
OutputControl control_of(std::uint8_t id) { return OutputControl(std::min<std::uint8_t>(id, GUARD_FIELD_COUNT - 1)); }

}  // namespace

// Both the current and the default value go through the same mapping, because the knob works in
// positions and not in dB, milliseconds or percent.
PeakGuardField peak_guard_field(const bv_engine::RackState& rack, std::uint8_t id) {
    const OutputControl control = control_of(id);
    const fx_core::OutputControlSpec& spec = fx_core::OUTPUT_CONTROL_SPECS[std::size_t(control)];
    return {spec.label, fx_core::output_control_to_position(control, rack_value(rack, control)),
            fx_core::output_control_to_position(control, spec.default_value)};
}

std::array<PeakGuardField, GUARD_FIELD_COUNT> peak_guard_fields(const bv_engine::RackState& rack) {
    std::array<PeakGuardField, GUARD_FIELD_COUNT> fields;
    for (std::uint8_t id = 0; id < GUARD_FIELD_COUNT; ++id) fields[id] = peak_guard_field(rack, id);
    return fields;
}

// Converts the position back to the control's own unit before formatting, so the text can follow a
// position that the rack does not hold yet.
std::string peak_guard_value_text(const quorv_kit::Catalog& catalog, std::uint8_t id, float position, bool true_peak) {
    const OutputControl control = control_of(id);
    const float value = fx_core::output_control_from_position(control, position);
    return quorv_studio_kit::format_unit_value(catalog, fx_core::format_output_control(control, value, true_peak));
}

toolkit::Response peak_guard_knob(Ui& ui, const PeakGuardField& field, std::uint8_t id, bool true_peak,
                                  PeakGuardPanelState& held, ActionList& actions) {
    const toolkit::Context& ctx = ui.ctx();
    const quorv_kit::Catalog catalog = quorv_studio_kit::studio_catalog(ctx);
    // A local copy, so the field is never written; a new position leaves this function as a queued
    // action.
    float position = field.position;
    KnobConfig config{.value = position};
    config.default_value = field.default_position;
    config.label = quorv_studio_kit::studio_text(ctx, quorv_studio_kit::StaticKey::of_static(field.label));
    config.label_width = ui.available_width();
    // The field index is part of the id, which keeps the four knobs apart under the one panel id.
    config.id = peak_guard_panel_id().with_index(id);
    config.diameter = KNOB_DIAMETER;
    // Captures locals by reference, so this callback must not be used after the function returns.
    config.value_text = [&](float p) { return peak_guard_value_text(catalog, id, p, true_peak); };
    const toolkit::Response r = knob(ui, config);

    const GestureTarget target = GestureTarget::guard_field(id);
    // A drag opens a gesture when the primary button is down, and held remembers which field
    // opened it. A drag that starts otherwise opens none, yet its changes are still queued by the
    // branch below.
    if (r.drag_started() && quorv_kit::is_pointer_button_held(ctx, toolkit::PointerButton::Primary)) {
        held.held = true;
        held.held_field = id;
        push_action(actions, UiAction::begin_gesture(target));
        // The position follows the begin action at once, even if the drag has not moved it yet.
        push_action(actions, UiAction::set_guard_control(position, id));
    } else if (r.changed()) {
        push_action(actions, UiAction::set_guard_control(position, id));
    }
    // Not an else branch: one frame can both change and release the knob, and the value must be
    // queued before the gesture ends. The field check stops another knob from closing a gesture it
    // did not open.
    if (r.drag_stopped() && held.held && held.held_field == id) {
        push_action(actions, UiAction::end_gesture(target));
        held.held = false;
    }
    return r;
}

void peak_guard_knobs(Ui& ui, const ShellView& view, PeakGuardPanelState& held, ActionList& actions) {
    // Without a rack there are no values to show, so nothing is laid out.
    if (view.rack == nullptr) return;
    const bool true_peak = view.rack->guard_mode == bv_engine::GUARD_MODE_TRUE_PEAK;
    const std::array<PeakGuardField, GUARD_FIELD_COUNT> fields = peak_guard_fields(*view.rack);
    for (std::uint8_t row = 0; row < 2; ++row) {
        ui.horizontal([&](Ui& line) {
            const float spacing = line.item_spacing().x;
            // Half of what is left after the gap: 200 wide with a spacing of 8 gives two columns
            // of 96. The floor of 0 covers a line narrower than its own spacing.
            const float column = std::max((line.available_width() - spacing) / 2.0f, 0.0f);
            for (std::uint8_t c = 0; c < 2; ++c) {
                // Fields fill the rows from left to right, so row 1, column 0 is field 2.
                const std::uint8_t id = std::uint8_t(2 * row + c);
                line.allocate_ui_with_layout({column, 0.0f}, toolkit::Layout::top_down(toolkit::Align::Center), [&](Ui& cell) {
                    cell.set_width(column);
                    (void)peak_guard_knob(cell, fields[id], id, true_peak, held, actions);
                });
            }
        });
        ui.add_space(ROW_GAP);
    }
}

}  // namespace brontavale
