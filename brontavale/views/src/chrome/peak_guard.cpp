/*
 * Draws the limiter's button on the deck and the popover card behind it. Each frame,
 * peak_guard_inputs turns the shell's rack and audio data into a small set of values, and
 * peak_guard_panel draws the button and card from them. The card's own state lives in the
 * context's temporary store: it is read at the start of the panel, changed by the button, the
 * popover and the knobs, and written back at the end. Changes to the limiter itself leave only as
 * queued actions.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "brontavale/views/chrome.hpp"
#include "brontavale/views/popovers.hpp"
#include "quorv_kit/buttons.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/segmented.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/toggle.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/widgets.hpp"

namespace brontavale {
namespace {

using quorv_studio_kit::studio_text;

constexpr quorv_kit::Icon GUARD_ICON = 100;
constexpr float GUARD_POPOVER_WIDTH = 302.0f;
// The same lookahead twice: the double goes into the milliseconds shown, the integer is compared
// with the latency the host reports. Change both together, or the card would wait for a latency
// that does not match its own text.
constexpr double LOOKAHEAD_SAMPLES = 384.0;
constexpr std::uint32_t LOOKAHEAD_SAMPLES_U = 384;
// Floor for the divisor of the latency sum. With no known sample rate the rate stays 0, and the
// floor turns that into 384 * 1000 / 8000 = 48 ms instead of a division by zero.
constexpr float MIN_RATE = 8000.0f;

// Falls back to a default state when nothing is stored yet, as on the first frame.
PeakGuardPanelState read_state(const Context& ctx) {
    return ctx.data([](const toolkit::IdTypeMap& d) {
        return d.get_temp<PeakGuardPanelState>(peak_guard_panel_id()).value_or(PeakGuardPanelState{});
    });
}

void write_state(const Context& ctx, const PeakGuardPanelState& state) {
    ctx.data_mut([&](toolkit::IdTypeMap& d) { d.insert_temp(peak_guard_panel_id(), state); });
}

void panel_body(Ui& ui, const PeakGuardInputs& in, const ShellView& view, PeakGuardPanelState& state,
                ActionList& actions) {
    ui.set_width(std::max(GUARD_POPOVER_WIDTH - 24.0f, 80.0f));
    // The switch edits a local copy, since the inputs are const. The new value reaches the rack
    // only through the queued action.
    bool limiter = in.limiter;
    if (quorv_kit::toggle_switch(ui, {studio_text(ui.ctx(), "Peak Guard"), limiter}).changed()) {
        push_action(actions, UiAction::set_limiter(limiter));
    }
    const std::array<quorv_kit::Segment, 2> modes{{{studio_text(ui.ctx(), "Live monitoring")},
                                                   {studio_text(ui.ctx(), "True peak")}}};
    // Segment 1 is true peak, and any other mode shows as segment 0. The action below maps the
    // index back the same way, so the order of the labels above must match.
    std::size_t selected = in.guard_mode == bv_engine::GUARD_MODE_TRUE_PEAK ? 1 : 0;
    quorv_kit::SegmentedControl control;
    control.width = ui.available_width();
    control.id_salt = toolkit::Id::from_text("mode").value;
    if (quorv_kit::segmented_control(ui, control, selected, modes).changed()) {
        push_action(actions, UiAction::set_guard_mode(selected == 1 ? bv_engine::GUARD_MODE_TRUE_PEAK
                                                                    : bv_engine::GUARD_MODE_LIVE));
    }
    toolkit::label(ui, toolkit::RichText(peak_guard_latency_line(ui.ctx(), in)).with_color(ui.visuals().weak_text()));
    ui.add_space(4.0f);
    peak_guard_knobs(ui, view, state, actions);
}

}  // namespace

toolkit::Id peak_guard_panel_id() {
    static constexpr toolkit::Id ID = toolkit::Id::from_text("rack-peak-guard");
    return ID;
}

PeakGuardInputs peak_guard_inputs(const ShellView& view, const ViewState& state, bool compact) {
    PeakGuardInputs in;
    in.compact = compact;
    if (view.rack != nullptr) {
        in.limiter = view.rack->limiter;
        in.guard_mode = view.rack->guard_mode;
    }
    const bool true_peak = in.guard_mode == bv_engine::GUARD_MODE_TRUE_PEAK;
    // The rate in the view state wins, then the running session's, then the draft's. The first one
    // present is used even if its value is low; the floor is applied afterwards.
    float rate = 0.0f;
    if (state.sample_rate) rate = float(*state.sample_rate);
    else if (view.running_session != nullptr) rate = float(view.running_session->sample_rate);
    else if (view.audio_draft != nullptr) rate = float(view.audio_draft->sample_rate);
    rate = std::max(rate, MIN_RATE);
    // At 48000 Hz this gives 384 * 1000 / 48000 = 8 ms. Live monitoring has no lookahead, so it
    // shows 0.
    in.latency_ms = true_peak ? float(LOOKAHEAD_SAMPLES * 1000.0 / rate) : 0.0f;
    // The host still runs with the other mode's latency until it takes the new one.
    in.latency_pending = view.reported_latency && *view.reported_latency != (true_peak ? LOOKAHEAD_SAMPLES_U : 0u);
    return in;
}

std::string peak_guard_latency_line(const Context& ctx, const PeakGuardInputs& in) {
    // Checked first, because while the host has yet to follow a mode change neither of the texts
    // below describes what it is running with.
    if (in.latency_pending) return std::string(studio_text(ctx, "Awaiting host latency update"));
    if (in.guard_mode != bv_engine::GUARD_MODE_TRUE_PEAK) {
        return std::string(studio_text(ctx, "Zero-latency sample-peak protection"));
    }
    char digits[32];
    // Two decimals whatever the locale, so 8 ms becomes "8.00". The unit is joined in English
    // first and format_unit_value then works on the whole string.
    const auto written = std::to_chars(digits, digits + sizeof digits, double(in.latency_ms), std::chars_format::fixed, 2);
    const std::string english = std::string(digits, written.ptr) + " ms";
    const quorv_kit::Catalog catalog = quorv_studio_kit::studio_catalog(ctx);
    const std::string time = quorv_studio_kit::format_unit_value(catalog, english);
    const std::array<quorv_kit::NamedValue, 1> values{{{"time", time}}};
    return quorv_kit::format_catalog_text(studio_text(ctx, "Lookahead {time}"), values);
}

void peak_guard_panel(Ui& ui, const PeakGuardInputs& in, const ShellView& view, ActionList& actions) {
    const Context& ctx = ui.ctx();
    PeakGuardPanelState state = read_state(ctx);
    const std::string_view label = studio_text(ctx, "Peak Guard");
    const std::optional<quorv_kit::Tone> dot = in.limiter ? std::optional(quorv_kit::Tone::Success) : std::nullopt;
    const toolkit::Response button = deck_button(ui, {label, GUARD_ICON, dot, state.open, in.compact});
    // Flipped before the popover is drawn, so a click opens or closes the card in the same frame.
    if (button.clicked()) state.open = !state.open;

    PopoverOptions options;
    options.id = peak_guard_panel_id().with("popover-card");
    options.anchor = button.rect;
    options.width = GUARD_POPOVER_WIDTH;
    (void)peak_guard_popover(options, ctx, state.open, [&](Ui& body) { panel_body(body, in, view, state, actions); });

    // A knob drag cut off by the card closing still ends.
    if (!state.open && state.held) {
        push_action(actions, UiAction::end_gesture(GestureTarget::guard_field(state.held_field)));
        state.held = false;
    }
    // Comes last so that the button, the popover's own closing and the cleared hold are all kept.
    // The whole state is replaced, so a write to the same slot earlier in this function would be
    // lost.
    write_state(ctx, state);
}

}  // namespace brontavale
