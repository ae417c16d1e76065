// The output column: the master panel (the Level slider, the OUT and IN
// meters, the gain reduction and peak read-outs) and the chain overview strip.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "brontavale/views/access.hpp"
#include "brontavale/views/controls.hpp"
#include "brontavale/views/palette.hpp"
#include "brontavale/views/panels.hpp"
#include "bv_engine/catalog.hpp"
#include "quorv_kit/access.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/numeric.hpp"
#include "quorv_kit/scopes.hpp"
#include "quorv_studio_kit/meters.hpp"
#include "quorv_studio_kit/signal_chain.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/cursor.hpp"
#include "toolkit/focus.hpp"

namespace brontavale {
namespace {

using quorv_studio_kit::studio_text;
using toolkit::Color32;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::Response;

constexpr float SLIDER_MIN_WIDTH = 96.0f;
constexpr float SLIDER_HEIGHT = 38.0f;
constexpr float TRACK_INSET = 6.0f;
// Keeps the track width above zero, since the slider divides pointer distances by it.
constexpr float TRACK_MIN_WIDTH = 20.0f;
constexpr float FINE_DRAG_SPAN = 0.15f;  // of the span per track width, with Shift
constexpr float PEAK_SILENT_DB = -59.0f;
constexpr float METER_LABEL_WIDTH = 42.0f;
constexpr std::uint8_t NONE_SELECTED_SHOWS = 1;  // the compressor, as the rack page shows it

float clamp_into(float v, float minimum, float maximum) {
    return float(drag_clamp({double(minimum), double(maximum)}, double(v)));
}

float fraction_of(float v, float minimum, float maximum) {
    return float(drag_position({double(minimum), double(maximum)}, double(v)));
}

// The horizontal stretch on which values are placed: fraction 0 is the left end and 1 the right.
// x_at does not clamp, so callers pass fractions already held in range.
struct Track {
    float left, right;
    float width() const { return right - left; }
    float x_at(float fraction) const { return left + fraction * width(); }
};

Track track_of(Rect rect) {
    const float left = rect.min.x + TRACK_INSET;
    // A slider 96 wide at x = 0 gets a track from 6 to 90. The room left at both sides lets the
    // cap sit at an end without leaving the control.
    return {left, std::max(rect.max.x - TRACK_INSET, left + TRACK_MIN_WIDTH)};
}

// The value after this frame's pointer and keys; the old one when none applies.
float slider_gesture(Ui& ui, const LevelSlider& s, const Response& r, Track track) {
    const toolkit::Context& ctx = ui.ctx();
    const float span = s.maximum - s.minimum;
    // Starts from the stored value and lets the later steps win: pointer first, then the
    // double-click reset, then keys. With no gesture it comes back bit for bit, which level_slider
    // relies on to detect a change.
    float value = s.value;
    const bool shift = ctx.input([](const toolkit::InputState& i) { return i.modifiers.shift; });
    // Taking the focus on a click or at the start of a drag is what lets the key branch below act
    // on this slider afterwards.
    if (r.clicked() || r.drag_started()) toolkit::request_focus(ctx, r.id);
    if ((r.clicked() || r.dragged()) && r.interact_pointer_pos) {
        // Shift makes a drag relative: on a track 200 wide, 10 points move the value by 0.05 ·
        // 0.15 = 0.75 % of the span, where a plain drag would cover 5 %. A click with Shift still
        // jumps to the pointer, as it has no distance to scale.
        if (r.dragged() && shift) {
            value = clamp_into(s.value + r.drag_delta.x / track.width() * FINE_DRAG_SPAN * span, s.minimum, s.maximum);
        } else {
            // The pointer's place on the track is the value: on a track from 6 to 90, x = 48 gives
            // 0.5. Positions beyond an end stay at that end, so a drag may leave the control.
            const float t = std::clamp((r.interact_pointer_pos->x - track.left) / track.width(), 0.0f, 1.0f);
            // Exactly the ends at 0 and 1, whatever the rounding of the span.
            value = t <= 0.0f ? s.minimum : t >= 1.0f ? s.maximum : s.minimum + t * span;
        }
    }
    // Comes after the pointer step because a double click is also a click, which would otherwise
    // leave the value under the pointer. A missing or non-finite reset value leaves that step's
    // result in place.
    if (r.double_clicked() && s.reset_value && std::isfinite(*s.reset_value)) {
        value = clamp_into(*s.reset_value, s.minimum, s.maximum);
    }
    if (toolkit::has_focus(ctx, r.id)) {
        quorv_kit::lock_knob_arrow_keys(ctx, r.id);
        if (const auto step = quorv_kit::knob_key_step(ctx)) {
            // The key has been used to change the value, so it must not move the focus to another
            // widget as well.
            toolkit::cancel_focus_move(ctx);
            // A step of 5 or more in size stands for a jump to that end of the range; smaller ones
            // are fractions of the span. The inner clamp makes a step start inside the range: with
            // −10 to 10 and a stored 14, a step of −0.01 gives 9.8, while stepping from 14 would
            // give 13.8 and end at 10 with no visible move.
            if (*step <= -5.0) value = s.minimum;
            else if (*step >= 5.0) value = s.maximum;
            else value = clamp_into(clamp_into(value, s.minimum, s.maximum) + float(*step) * span, s.minimum, s.maximum);
        }
    }
    return value;
}

// Draws without changing the value. The order of the calls is the stacking order: texts, well,
// ticks, default mark, groove, fill, cap and last the focus ring, so the cap covers whatever lies
// under it.
void paint_slider(Ui& ui, const LevelSlider& s, const Response& r, Rect rect, Track track, bool valid) {
    const toolkit::Context& ctx = ui.ctx();
    const quorv_kit::Theme theme = quorv_kit::scoped_theme(ui);
    const toolkit::Painter& p = ui.painter();
    const bool dark = theme.dark;
    const bool active = r.dragged();

    // Text line: the value stays whole, the label gives way.
    const std::string value_text = s.value_text ? s.value_text(s.value) : std::string();
    const auto value = quorv_kit::layout_single_line(ctx, value_text, toolkit::FontId{10.8f, toolkit::FontFamily::proportional()});
    // The label gets what the value leaves, less a gap of 8: in 200 points with a value 50 wide it
    // has 142. The floor of 16 keeps some room for it when the value takes nearly the whole line.
    const float label_room = std::max(rect.width() - value->size().x - 8.0f, 16.0f);
    const quorv_kit::ElidedText label =
        quorv_kit::elide_text(ctx, s.label, toolkit::FontId{11.4f, toolkit::FontFamily::proportional()}, label_room);
    const float text_y = rect.min.y + 7.5f;
    quorv_kit::paint_text_layout(p, rect.min.x, text_y - label.galley->size().y / 2.0f, label.galley, theme.text_muted);
    quorv_kit::paint_text_layout(p, rect.max.x - value->size().x, text_y - value->size().y / 2.0f, value,
                                 active ? theme.accent_strong : theme.text);

    // The well is placed from the bottom edge and the text from the top. In a height of 38 the
    // well runs from 18.5 to 36.5, clear of the text centred on 7.5.
    const float cy = rect.max.y - 10.5f;
    const Rect well = Rect::from_min_max({rect.min.x, cy - 9.0f}, {rect.max.x, cy + 9.0f});
    const Color32 well_fill = dark ? quorv_kit::mix_color(theme.background, theme.surface, 0.22f)
                                   : quorv_kit::mix_color(theme.background, theme.border, 0.28f);
    p.rect(well, toolkit::CornerRadius::same(4), well_fill, {1.0f, theme.border.gamma_multiply(dark ? 0.72f : 0.8f)},
           toolkit::StrokeKind::Inside);

    // Nine ticks at the eighths of the track. Numbers 0, 4 and 8 are the major ones, which puts
    // them at the two ends and the middle.
    for (int i = 0; i <= 8; ++i) {
        const bool major = i % 4 == 0;
        const float x = track.x_at(float(i) / 8.0f);
        const float length = major ? 3.5f : 2.2f;
        const Color32 c = theme.text_muted.gamma_multiply(major ? (dark ? 0.62f : 0.68f) : (dark ? 0.34f : 0.42f));
        const toolkit::Stroke stroke{major ? 1.1f : 0.9f, c};
        p.line_segment({x, well.min.y + 1.5f}, {x, well.min.y + 1.5f + length}, stroke);
        p.line_segment({x, well.max.y - 1.5f}, {x, well.max.y - 1.5f - length}, stroke);
    }
    // Marks where a double click would bring the value. It reaches further into the well than a
    // major tick, so it stays visible when both fall on the same spot.
    if (valid && s.reset_value && std::isfinite(*s.reset_value)) {
        const float x = track.x_at(fraction_of(*s.reset_value, s.minimum, s.maximum));
        const toolkit::Stroke stroke{1.2f, theme.text.gamma_multiply(dark ? 0.48f : 0.45f)};
        p.line_segment({x, well.min.y + 1.2f}, {x, well.min.y + 5.5f}, stroke);
        p.line_segment({x, well.max.y - 1.2f}, {x, well.max.y - 5.5f}, stroke);
    }

    const Rect groove = Rect::from_min_max({track.left, cy - 2.2f}, {track.right, cy + 2.2f});
    p.rect_filled(groove, toolkit::CornerRadius::same(2),
                  dark ? Color32::from_srgba_unmultiplied(0x04, 0x06, 0x0a, 215)
                       : quorv_kit::mix_color(theme.border, theme.text, 0.2f));

    // A stored value that is not finite shows clamped: NaN as 0, infinities at the ends.
    const float value_x = track.x_at(valid ? fraction_of(s.value, s.minimum, s.maximum) : 0.5f);
    const Color32 fill = r.hovered || active ? theme.accent : theme.accent.gamma_multiply(0.85f);
    if (valid) {
        // The fill starts half a point inside the groove, and a stretch of 1.2 points or less is
        // left out, because it would show as a speck beside the cap.
        float from = track.left + 0.5f;
        bool show = value_x - from > 1.2f;
        // A bipolar slider fills from zero towards the value on either side. A value below zero
        // lies left of the start, hence the min and max around the two edges.
        if (s.bipolar) {
            from = track.x_at(fraction_of(0.0f, s.minimum, s.maximum));
            show = std::fabs(value_x - from) > 0.75f;
        }
        if (show) {
            p.rect_filled(Rect::from_min_max({std::min(from, value_x), groove.min.y + 0.5f},
                                             {std::max(from, value_x), groove.max.y - 0.5f}),
                          toolkit::CornerRadius::same(2), fill);
        }
    }
    // The cap is drawn even when the range is not valid; value_x is then the middle of the track,
    // with no fill or default mark beside it.
    quorv_kit::paint_slider_cap(p, theme, Rect::from_min_max({track.left, well.min.y}, {track.right, well.max.y}), cy,
                                value_x, r);
    if (toolkit::has_focus(ctx, r.id)) {
        p.rect_stroke(rect.expand(1.5f), toolkit::CornerRadius::same(6), {1.5f, theme.accent}, toolkit::StrokeKind::Outside);
    }
}

void meter_row(Ui& ui, const ShellView& view) {
    const toolkit::Context& ctx = ui.ctx();
    ui.vertical([&](Ui& col) {
        // Measured once and given to both meters, so OUT and IN end at the same place and their
        // levels can be compared by eye.
        const std::optional<float> length = meter_length(col.available_width());
        // With the item spacing at zero, the 3 points added between the meters are the whole gap.
        col.set_item_spacing({col.item_spacing().x, 0.0f});
        quorv_studio_kit::LevelMeter out = quorv_studio_kit::meter_from_db(view.meters.output_db, view.meters.output_peak_db);
        out.label = std::string(studio_text(ctx, "OUT"));
        out.thickness = 8.0f;
        out.label_width = METER_LABEL_WIDTH;
        out.clip = view.meters.clip_hold;
        // Without a finite width no length is set, and the meter keeps the one it was built with.
        if (length) out.length = *length;
        (void)quorv_studio_kit::level_meter(col, out);
        col.add_space(3.0f);
        // The input has no separate peak reading here, so its level is passed as its peak too. The
        // clip mark is set on the output meter alone.
        quorv_studio_kit::LevelMeter in = quorv_studio_kit::meter_from_db(view.meters.input_db, view.meters.input_db);
        in.label = std::string(studio_text(ctx, "IN"));
        in.thickness = 8.0f;
        in.label_width = METER_LABEL_WIDTH;
        if (length) in.length = *length;
        (void)quorv_studio_kit::level_meter(col, in);
    });
}

}  // namespace

// Runs the gesture first and paints afterwards, so a move shows in the same frame. The slider
// description is const, but its value can still be assigned because it refers to the caller's
// variable; on return that variable holds the new value and changed() tells the caller to use it.
Response level_slider(Ui& ui, const LevelSlider& s) {
    const toolkit::Context& ctx = ui.ctx();
    const bool valid = knob_range_valid(s.minimum, s.maximum);
    // With a bad range or a disabled Ui the control can still be hovered, but it takes no click or
    // drag and its value is left alone.
    const bool interactive = valid && ui.is_enabled();
    // The space is claimed with a plain hover sense, then made interactive under the caller's id,
    // so focus and drags are tied to s.id rather than to the place in the layout.
    const Rect rect = ui.allocate_exact_size({std::max(ui.available_width(), SLIDER_MIN_WIDTH), SLIDER_HEIGHT},
                                             toolkit::Sense::hover())
                          .first;
    Response r = ui.interact(rect, s.id, interactive ? toolkit::Sense::click_and_drag() : toolkit::Sense::hover());
    const Track track = track_of(rect);
    if (interactive) {
        // The bits are compared because a stored NaN is unequal to itself: with != the slider
        // would report a change in every frame without being touched.
        const float next = slider_gesture(ui, s, r, track);
        // −0 and +0 differ here, as any other change of bits.
        if (std::bit_cast<std::uint32_t>(next) != std::bit_cast<std::uint32_t>(s.value)) {
            s.value = next;
            r.mark_changed();
        }
        if (r.hovered || r.dragged()) toolkit::set_cursor_icon(ctx, toolkit::CursorIcon::ResizeHorizontal);
    }
    // Called after the gesture, so it reports the value of this frame. The value is clamped for
    // the report without being written back, and a bad range reports 0.
    master_level_widget_info(r, ctx, ui.is_enabled(), valid, valid ? double(clamp_into(s.value, s.minimum, s.maximum)) : 0.0,
                             s.label);
    // A slider scrolled out of view skips its painting alone; the gesture and the report above
    // have already run.
    if (ui.is_rect_visible(rect)) paint_slider(ui, s, r, rect, track, valid);
    return r;
}

// A reported latency decides before the rack does: 0 gives dBFS even if the rack asks for true
// peak, and any other number gives dBTP. The rack's mode counts only while no latency is reported,
// and with neither the unit is dBFS.
std::string_view peak_unit(const ShellView& view) {
    if (view.reported_latency) return *view.reported_latency != 0 ? "dBTP" : "dBFS";
    const bool true_peak = view.rack != nullptr && view.rack->guard_mode == bv_engine::GUARD_MODE_TRUE_PEAK;
    return true_peak ? "dBTP" : "dBFS";
}

// The comparison is negated so that NaN, which fails it, takes the dash as well. The limit itself
// is silent: −59.0 shows the dash and −58.9 a number.
std::string peak_readout_text(const quorv_kit::Catalog& catalog, float peak_db, std::string_view unit) {
    // Silence, and a reading that is not a number, show as a dash.
    if (!(peak_db > PEAK_SILENT_DB)) return "—";
    return quorv_studio_kit::format_unit_value(catalog, quorv_kit::format_number(peak_db, {1, unit, true, nullptr}));
}

// Negative and non-finite readings show as 0 dB, so the read-out never claims a reduction below
// nothing.
std::string gain_reduction_text(const quorv_kit::Catalog& catalog, float gain_reduction_db) {
    const float shown = std::isfinite(gain_reduction_db) ? std::max(gain_reduction_db, 0.0f) : 0.0f;
    return quorv_studio_kit::format_unit_value(catalog, quorv_kit::format_number(shown, {1, "dB", false, nullptr}));
}

std::string master_level_text(const quorv_kit::Catalog& catalog, float level_db) {
    return quorv_studio_kit::format_unit_value(catalog, quorv_kit::format_number(level_db, {1, "dB", true, nullptr}));
}

// The label column comes off first: 300 gives 258. The result is held between 64 and 640, so a
// width of 90, which leaves 48, still gives 64. A width that is not finite gives no length at all.
std::optional<float> meter_length(float available_width) {
    if (!std::isfinite(available_width)) return std::nullopt;
    return std::max(std::clamp(available_width - METER_LABEL_WIDTH, 64.0f, 640.0f), 40.0f);
}

void master_level_panel(Ui& ui, const ShellView& view, const ViewState&, ActionList& actions) {
    const toolkit::Context& ctx = ui.ctx();
    const quorv_kit::Catalog catalog = quorv_studio_kit::studio_catalog(ctx);
    ui.vertical([&](Ui& col) {
        // Spacing is zeroed so that the explicit gaps below decide the vertical distances.
        col.set_item_spacing({col.item_spacing().x, 0.0f});
        // The slider writes into this copy, as the rack is read-only here; the new level reaches
        // it through the queued action. Without a rack the slider stands at 0 dB.
        float level = view.rack != nullptr ? view.rack->master_level_db : 0.0f;
        const LevelSlider slider{
            .value = level,
            .label = studio_text(ctx, "Level"),
            .value_text = [&](float v) { return master_level_text(catalog, v); },
            .minimum = MASTER_LEVEL_MIN_DB,
            .maximum = MASTER_LEVEL_MAX_DB,
            .reset_value = 0.0f,
            .bipolar = true,
            .id = col.make_persistent_id("master-level"),
        };
        const Response r = level_slider(col, slider);
        // The order matters when one frame starts, changes or stops a drag: the level must fall
        // between begin and end. A click or a key press without a drag queues the level by itself,
        // outside any gesture.
        if (r.drag_started()) push_action(actions, UiAction::begin_gesture(GestureTarget::master_level()));
        if (r.changed()) push_action(actions, UiAction::set_master_level(level));
        if (r.drag_stopped()) push_action(actions, UiAction::end_gesture(GestureTarget::master_level()));
        col.add_space(6.0f);
        meter_row(col, view);
        col.add_space(6.0f);
        quorv_studio_kit::readout_pair(col, studio_text(ctx, "Gain reduction"),
                                       gain_reduction_text(catalog, view.meters.gain_reduction_db),
                                       studio_text(ctx, "Peak"),
                                       peak_readout_text(catalog, view.meters.output_peak_db, peak_unit(view)),
                                       view.meters.clip_hold);
    });
}

// Builds one node per chain entry, lets the kit draw the strip, then turns its response into
// actions. The rack is never edited here, so the order and the switches on screen change once the
// view brings an updated rack.
void signal_chain_strip(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions) {
    if (view.rack == nullptr) return;
    const toolkit::Context& ctx = ui.ctx();
    const bv_engine::RackState& rack = *view.rack;
    const std::uint8_t selected = state.focused_module == NO_MODULE ? NONE_SELECTED_SHOWS : state.focused_module;
    toolkit::InlineVector<quorv_studio_kit::SignalChainNode, bv_engine::MAX_CHAIN> nodes;
    for (const bv_engine::ModuleKind k : rack.chain.entries()) {
        const bv_engine::ModuleSpec& spec = bv_engine::module_spec(k);
        // The kind's index serves as the node id, so an id in the response leads straight back to
        // the module wherever it stands in the chain.
        const std::uint8_t kind = bv_engine::kind_index(k);
        quorv_studio_kit::SignalChainNode node;
        node.label = studio_text(ctx, quorv_studio_kit::StaticKey::of_static(spec.name));
        node.summary = studio_text(ctx, quorv_studio_kit::StaticKey::of_static(spec.description));
        node.id = kind;
        node.color = parse_hex_color(spec.accent);
        // A module that is off keeps its place in the strip and is only marked as such.
        node.enabled = rack.modules[kind].enabled;
        node.selected = kind == selected;
        nodes.push_back(node);
    }
    quorv_studio_kit::SignalChainOptions options;
    options.input_color = Color32::from_rgb(0x2d, 0xd4, 0xbf);
    options.output_color = Color32::from_rgb(0xf5, 0x9e, 0x0b);
    options.id = toolkit::Id::from_text("quorv-signal-chain").with("bv-flow");
    options.input_label = std::string(studio_text(ctx, "BASS IN"));
    options.output_label = std::string(studio_text(ctx, "MASTER OUT"));
    options.pulse_period = 0.85f;
    options.node_height = 22.0f;
    // The same height as an active node, so switching a module off does not make the strip jump.
    options.bypassed_node_height = 22.0f;
    // The pulses stand for sound passing through, so they stop when audio is off, when the chain
    // is bypassed or while an audio message is present.
    options.animate = view.audio_running && !view.bypass && !view.audio_message;
    options.reorderable = true;
    options.double_pulse = true;
    options.show_selection_details = true;
    const quorv_studio_kit::SignalChainResponse response = quorv_studio_kit::signal_chain(ui, options, {nodes.data(), nodes.size()});

    // Checks the id before narrowing it: 256 cast to eight bits would become 0 and act on the
    // wrong module. Ids out of range are dropped without an action.
    const auto module = [](std::uint64_t id) -> std::optional<std::uint8_t> {
        if (id >= bv_engine::MODULE_KIND_COUNT) return std::nullopt;
        return std::uint8_t(id);
    };
    if (response.clicked) {
        if (const auto kind = module(*response.clicked)) {
            // The focus change is queued, while the request to reveal the module is written to the
            // view state at once.
            push_action(actions, UiAction::focus_module(*kind));
            state.reveal_module = *kind;
        }
    }
    if (response.toggled) {
        if (const auto kind = module(*response.toggled)) {
            // Sends the opposite of the state in the rack, as the response tells which node was
            // toggled but not its new setting.
            push_action(actions, UiAction::set_module_enabled(!rack.modules[*kind].enabled, bv_engine::ModuleKind(*kind)));
        }
    }
    if (response.moved) {
        if (const auto kind = module(response.moved->first)) {
            push_action(actions, UiAction::move_module(response.moved->second, bv_engine::ModuleKind(*kind)));
        }
    }
}

void output_column(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions, Color32 divider) {
    ui.vertical([&](Ui& col) {
        col.set_width(ui.available_width());
        if (view.bypass) {
            // Set before anything is drawn, so the master panel, the divider and the strip all
            // fade together. The factor is worked out for the theme in use, and one that is not
            // finite means no fading.
            const float dim = muted_mix_factor(quorv_kit::scoped_theme(col)).factor;
            col.multiply_opacity(std::isfinite(dim) ? std::clamp(dim, 0.0f, 1.0f) : 1.0f);
        }
        master_level_panel(col, view, state, actions);
        col.add_space(8.0f);
        // The divider takes a row one point high and is drawn through its middle, so a row from
        // 100 to 101 has its line at 100.5.
        const auto [strip, response] = col.allocate_exact_size({col.available_width(), 1.0f}, toolkit::Sense::hover());
        (void)response;
        col.painter().line_segment({strip.min.x, strip.center().y}, {strip.max.x, strip.center().y},
                                   {1.0f, divider.gamma_multiply(0.7f)});
        col.add_space(8.0f);
        signal_chain_strip(col, view, state, actions);
    });
}

}  // namespace brontavale
