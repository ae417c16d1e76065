// Control grids: a group of a module's controls packed into rows of knob and
// choice cells, wide choices on lines of their own; and the cells, which turn
// knob gestures into the rack's control actions.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "brontavale/views/controls.hpp"
#include "brontavale/views/palette.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/style.hpp"

namespace brontavale {
namespace {

using bv_engine::ControlKind;
using bv_engine::ControlSpec;
using bv_engine::ModuleSlot;
using bv_engine::ModuleSpec;
using quorv_studio_kit::StaticKey;
using toolkit::Ui;

// The knob's caption: its size, and what its text column gives up of the cell.
constexpr float KNOB_CAPTION_SIZE = 11.0f;
constexpr float KNOB_CAPTION_INSET = 4.0f;

// One equal-tempered semitone: Track Low stays at least this far under Track High.
constexpr float SEMITONE = 1.0594631f;

// Whole-pixel width of one of n cells once less has been taken off for the gaps: 320 with 12 off
// for four cells gives 308 / 4 = 77.
float floor_div(float w, float less, float n) { return std::floor((w - less) / n); }
// Mind the argument order, with the value between its limits. The upper limit is applied last.
float bounded(float lo, float x, float hi) { return std::min(hi, std::max(lo, x)); }

// While the module is on, its controls take its accent; readable on the
// card's surfaces in the light theme.
quorv_kit::Theme accent_theme(const quorv_kit::Theme& plain, toolkit::Color32 accent) {
    // Only the accent colours change; everything else is carried over from the plain theme, so
    // text and surfaces look the same whether the module is on or off.
    quorv_kit::Theme t = plain;
    t.accent = plain.dark ? accent : contrast_text_color(accent, plain.surface_raised);
    t.accent_strong = contrast_text_color(accent, plain.surface);
    t.on_accent = t.accent_strong;
    return t;
}

template <class F>
void in_theme(Ui& ui, const quorv_kit::Theme& theme, F&& content) {
    // The style is a copy, so the theme's visuals reach only the child scope. The builder must get
    // its handle before the tag call, which moves the local one away.
    auto style = toolkit::shared_style_copy(ui.style());
    quorv_kit::apply_theme_visuals(theme, *style);
    toolkit::UiBuilder builder;
    builder.style = style;
    quorv_kit::tag_scoped_theme(builder, theme, std::move(style));
    ui.scope_builder(std::move(builder), [&](Ui& child) { content(child); });
}

// These kinds lay each row in a child as wide as the grid, with its cells centred vertically; the
// others use a plain horizontal row.
bool rows_in_full_width_child(ModuleKind kind) {
    return kind == ModuleKind::Octave || kind == ModuleKind::Envelope || kind == ModuleKind::AcousticRoom ||
           kind == ModuleKind::StereoImage;
}

// The cell's knob is labelled on two lines where its captions run long.
bool two_line_label(ModuleKind kind, float available) {
    // draw_grid asks this with the planned cell width and control_cell with the width it really
    // gets. The two answers have to agree, or room would be measured for a one-line label that is
    // then wrapped.
    if (kind == ModuleKind::StereoImage) return true;
    const bool narrow_kinds = kind == ModuleKind::Octave || kind == ModuleKind::Envelope || kind == ModuleKind::AcousticRoom;
    // Octave and Envelope cells are capped at 92 and so fall under the limit. An AcousticRoom cell
    // can pass it: a quarter cell reaches 118 once the grid is 484 wide, as (484 - 12) / 4 = 118.
    return narrow_kinds && available < 118.0f;
}

// Range controls become knobs and every other kind a selector. Whether the control is active is
// worked out here once and handed on, and it decides if the cell can be used and which help it
// shows.
void draw_cell(Ui& ui, const ControlGridEnv& env, std::size_t index, ActionList& actions) {
    const ControlSpec& control = env.spec->controls[index];
    const bool active = control_active(*env.spec, *env.slot, control.key);
    if (control.kind == ControlKind::Range) {
        control_cell(ui, env, index, active, actions);
    } else {
        choice_cell(ui, env, index, active, actions);
    }
}

void draw_grid(Ui& ui, const ControlGridEnv& env, std::span<const std::size_t> indices, ActionList& actions) {
    if (indices.empty()) return;
    const float w = ui.available_width();
    // A knob's label takes the room it needs (two-line labels wrap instead).
    std::array<float, bv_engine::MAX_CONTROLS> label_room{};
    // The first control's cell width decides for the whole group, as it does in
    // control_grid_layout. With two-line labels the array stays at zero, which asks for no extra
    // room.
    if (!two_line_label(env.kind, grid_cell_width(env.kind, env.spec->controls[indices.front()].key, w))) {
        const toolkit::FontId font{KNOB_CAPTION_SIZE, toolkit::FontFamily::proportional()};
        for (const std::size_t i : indices) {
            const ControlSpec& control = env.spec->controls[i];
            if (control.kind != ControlKind::Range || i >= label_room.size()) continue;
            const std::string_view label = quorv_studio_kit::studio_text(ui.ctx(), StaticKey::of_static(control_label(env.kind, control)));
            // Measured on the translated label, the same text and size the caption uses, and
            // rounded up so that a fraction of a pixel does not cut it short.
            label_room[i] = std::ceil(quorv_kit::layout_single_line(ui.ctx(), label, font)->size().x) + KNOB_CAPTION_INSET;
        }
    }
    const GridLayout layout = control_grid_layout(*env.spec, indices, w, label_room);
    ui.scope([&](Ui& grid) {
        // The gap of 4 between cells is the same 4 that control_grid_layout adds when it fills a
        // row. Change one without the other and rows overflow or break too early. Vertical spacing
        // is zero because the gaps between rows are added by hand.
        grid.set_item_spacing({4.0f, 0.0f});
        for (std::size_t r = 0; r < layout.rows.size(); ++r) {
            if (r > 0) grid.add_space(4.0f);
            const auto row = [&](Ui& line) {
                line.set_item_spacing({4.0f, 0.0f});
                for (const std::size_t i : layout.rows[r]) {
                    const float width = layout.widths[i];
                    line.allocate_ui_with_layout({width, CONTROL_CELL_HEIGHT}, toolkit::Layout::top_down(toolkit::Align::Center),
                                                 [&](Ui& box) {
                                                     // Minimum and maximum are both pinned to the planned
                                                     // width, since control_cell reads the available
                                                     // width back to size its caption and to choose one
                                                     // or two lines.
                                                     box.set_min_width(width);
                                                     box.set_max_width(width);
                                                     box.set_min_height(CONTROL_CELL_HEIGHT);
                                                     draw_cell(box, env, i, actions);
                                                 });
                }
            };
            if (rows_in_full_width_child(env.kind)) {
                grid.allocate_ui_with_layout({grid.available_width(), CONTROL_CELL_HEIGHT},
                                             toolkit::Layout::left_to_right(toolkit::Align::Center), [&](Ui& line) {
                                                 line.set_min_width(line.available_width());
                                                 row(line);
                                             });
            } else {
                grid.horizontal(row);
            }
        }
        // Wide choices come below all the rows, in their own order, wherever they stood among the
        // indices.
        for (const std::size_t i : layout.wide) {
            grid.add_space(3.0f);
            grid.horizontal([&](Ui& line) {
                line.set_min_width(line.available_width());
                line.scope_with_layout(toolkit::Layout::top_down(), [&](Ui& cell) { draw_cell(cell, env, i, actions); });
            });
        }
    });
}

void grid_in_scope(Ui& ui, const ControlGridEnv& env, std::span<const std::size_t> indices, ActionList& actions) {
    if (indices.empty()) return;
    // A module that is off is drawn with the theme already in the ui, so its controls lose the
    // accent while staying in the same places.
    if (env.slot->enabled) {
        in_theme(ui, accent_theme(env.theme, env.accent), [&](Ui& themed) { draw_grid(themed, env, indices, actions); });
    } else {
        draw_grid(ui, env, indices, actions);
    }
}

}  // namespace

// Width of a knob cell in a grid w wide. The key is that of the group's first control, so
// reordering a group can change the size of all its cells.
float grid_cell_width(ModuleKind kind, std::string_view key, float w) {
    // Four cells with three gaps of 4 between them: 320 wide gives 77, while 400 gives 97 and is
    // capped at 92. Below 300 the minimum of 72 holds and the cells wrap onto further rows.
    const auto quarter = [&] { return bounded(72.0f, floor_div(w, 12.0f, 4.0f), 92.0f); };
    // Here 124 is taken off before dividing by three: a grid 360 wide gives 236 / 3, rounded down
    // to 78.
    const auto third = [&] { return bounded(72.0f, floor_div(w, 124.0f, 3.0f), 92.0f); };
    switch (kind) {
        case ModuleKind::Octave: return quarter();
        case ModuleKind::Envelope:
            // A group led by this key fits five cells with four gaps: 356 wide gives (356 - 16) /
            // 5 = 68, which the lower minimum of 64 lets through.
            if (key == "sensitivity") return bounded(64.0f, floor_div(w, 16.0f, 5.0f), 92.0f);
            return quarter();
        case ModuleKind::DynamicEq: return key == "rms_mix" ? third() : 92.0f;
        case ModuleKind::Expander:
            if (key == "key_hp" || key == "peak_decay") return third();
            if (key == "threshold" || key == "hysteresis") return quarter();
            return 92.0f;
        case ModuleKind::AcousticRoom:
            if (key == "mix") return 92.0f;
            return bounded(72.0f, floor_div(w, 12.0f, 4.0f), 126.0f);
        case ModuleKind::StereoImage: return bounded(72.0f, floor_div(w, 4.0f, 2.0f), 118.0f);
        default: return 72.0f;
    }
}

// The kind is tested first, so a knob always takes the grid's cell width, even under a key listed
// below. Those fixed widths are for selectors, with 112 for any key not named.
float control_width(const ControlSpec& control, float cell_width) {
    if (control.kind == ControlKind::Range) return cell_width;
    if (control.key == "routing") return 208.0f;
    if (control.key == "monitor") return 218.0f;
    if (control.key == "bass_slope") return 168.0f;
    if (control.key == "range") return 192.0f;
    return 112.0f;
}

// Decides which selectors leave the rows for a line of their own below. Three or more labels are
// enough, except for routing and monitor, which stay in the rows at their fixed widths; engine is
// wide however few labels it has, and so are two of the Envelope's.
bool is_wide_choice(ModuleKind kind, const ControlSpec& control) {
    if (control.kind != ControlKind::Choice) return false;
    if (control.key == "engine") return true;
    if (kind == ModuleKind::Envelope && (control.key == "listen" || control.key == "direction")) return true;
    return control.labels.size() >= 3 && control.key != "routing" && control.key != "monitor";
}

// Plans the grid without drawing: rows holds control indices in order, widths is looked up by
// control index and not by position in the row, and wide lists the selectors that go below. An
// empty group gives an empty layout.
GridLayout control_grid_layout(const ModuleSpec& spec, std::span<const std::size_t> indices, float w,
                               std::span<const float> label_room) {
    GridLayout layout;
    if (indices.empty()) return layout;
    layout.cell_width = grid_cell_width(spec.kind, spec.controls[indices.front()].key, w);
    const float room = std::max(layout.cell_width, w);
    // Rows fill greedily. With cells of 92 in a grid 320 wide the row grows 92, 188, 284; a fourth
    // cell would make 380, so it starts the next row.
    float row_width = 0.0f;
    bool after_own_line = false;
    for (const std::size_t i : indices) {
        const ControlSpec& control = spec.controls[i];
        if (is_wide_choice(spec.kind, control)) {
            layout.wide.push_back(i);
            // A wide choice leaves the row state untouched, so the controls on either side of it
            // can still share a row.
            continue;
        }
        float width = control_width(control, layout.cell_width);
        if (control.kind == ControlKind::Range && i < label_room.size()) {
            // A long caption may widen its own cell up to the larger of the knob maximum and the
            // grid's cell width. It never makes the cell narrower, and a label room of 0 changes
            // nothing.
            width = std::max(width, std::min(label_room[i], std::max(KNOB_CELL_MAX_WIDTH, layout.cell_width)));
        }
        if (i < layout.widths.size()) layout.widths[i] = width;
        // The delay's routing selector always stands on a line of its own.
        const bool own_line = control.key == "routing";
        // after_own_line carries the break over to the next control in the rows; without it a knob
        // could join the routing selector's line whenever there was room left.
        const bool breaks = own_line || after_own_line || row_width + 4.0f + width > room;
        // The empty test has to come first, because back() needs an existing row. The first
        // control thus opens a row even when it is wider than the room.
        if (layout.rows.empty() || (!layout.rows.back().empty() && breaks)) {
            layout.rows.emplace_back();
            row_width = 0.0f;
        }
        // The first cell of a row has no gap before it, so only later cells add the 4.
        row_width = layout.rows.back().empty() ? width : row_width + 4.0f + width;
        layout.rows.back().push_back(i);
        after_own_line = own_line;
    }
    return layout;
}

void control_grid(Ui& ui, const ControlGridEnv& env, ControlRange range, ActionList& actions) {
    // The range may reach past the module's controls: its end is cut to their count, and a start
    // at or beyond that gives an empty group, which draws nothing.
    const std::size_t end = std::min(range.end, env.spec->controls.size());
    std::array<std::size_t, bv_engine::MAX_CONTROLS> indices{};
    std::size_t n = 0;
    for (std::size_t i = range.start; i < end && n < indices.size(); ++i) indices[n++] = i;
    grid_in_scope(ui, env, std::span<const std::size_t>(indices.data(), n), actions);
}

void control_grid(Ui& ui, const ControlGridEnv& env, std::span<const std::size_t> indices, ActionList& actions) {
    grid_in_scope(ui, env, indices, actions);
}

void control_grid_keys(Ui& ui, const ControlGridEnv& env, std::span<const std::string_view> keys, ActionList& actions) {
    std::array<std::size_t, bv_engine::MAX_CONTROLS> indices{};
    std::size_t n = 0;
    // The grid follows the order of the keys, not of the spec. A key the module does not have is
    // skipped without leaving a hole, so one list can name controls that only some modules have.
    for (const std::string_view key : keys) {
        if (const auto i = env.spec->control_index(key); i && n < indices.size()) indices[n++] = *i;
    }
    grid_in_scope(ui, env, std::span<const std::size_t>(indices.data(), n), actions);
}

// Highest value the knob may take at the moment. It is the control's own maximum except for the
// Octave's lower tracking limit, which follows the upper one: with that at 880 the bound is 880 /
// 1.0594631, about 830.6.
float control_upper_bound(const ModuleSpec& spec, const ModuleSlot& slot, std::size_t index) {
    const ControlSpec& control = spec.controls[index];
    float upper = control.maximum;
    if (spec.kind == ModuleKind::Octave && control.key == "track_low") {
        // A high limit that is missing or not finite is ignored, which leaves the control's plain
        // maximum in force.
        if (const auto high = spec.control_index("track_high"); high && std::isfinite(slot.values[*high])) {
            upper = std::min(upper, slot.values[*high] / SEMITONE);
        }
    }
    return upper;
}

// The English caption, used as the catalogue key. draw_grid measures it and control_cell draws it,
// so both must ask here for the room to fit the text. The first two renames and "program" hold for
// any kind, the one for "range" only for Comp.
std::string_view control_label(ModuleKind kind, const ControlSpec& control) {
    if (control.key == "key_hp") return "Low Cut";
    if (control.key == "key_lp") return "High Cut";
    if (kind == ModuleKind::Comp && control.key == "range") return "GR Limit";
    if (control.key == "program") return "Program";
    return control.label;
}

// The English key of a control's help text, or nothing, in which case the knob gets an empty help.
// Most modules explain a control only while it is active.
std::optional<std::string_view> control_help(ModuleKind kind, std::string_view key, bool active) {
    switch (kind) {
        case ModuleKind::Chorus:
            if (!active) return std::nullopt;
            if (key == "base") return "Base delay is the shortest delay among the voices.";
            if (key == "excursion") return "Depth scales the full delay excursion set here.";
            if (key == "lowcut" || key == "highcut") return "A cutoff of 0 Hz bypasses this wet filter.";
            return std::nullopt;
        case ModuleKind::Delay:
            if (active && key == "offset") return "Negative delays the left repeat. Positive delays the right.";
            return std::nullopt;
        case ModuleKind::Envelope:
            if (!active) return std::nullopt;
            if (key == "morph") return "Low-pass at −100%, band-pass at 0%, high-pass at +100%.";
            if (key == "protect") return "Keeps the dry bass below this cutoff. Set 0 Hz to disable.";
            if (key == "contour") return "Shapes how quickly the cutoff moves through the middle of the sweep.";
            if (key == "sensitivity") return "Sets the input level that brings the filter halfway through its sweep.";
            return std::nullopt;
        case ModuleKind::Comp:
            if (!active) return std::nullopt;
            if (key == "program") return "Sustained gain reduction increases recovery time.";
            if (key == "knee_scale") return "100% uses the standard knee. 0% makes it hard.";
            return std::nullopt;
        case ModuleKind::Octave:
            if (active && key == "track_low") return "At least one semitone below the upper tracking limit.";
            return std::nullopt;
        // The stereo image and the acoustic room explain their controls in
        // either state, some with a hint of what brings them back.
        case ModuleKind::StereoImage:
            if (key == "bass_freq") return "Reduces the side signal below this cutoff. Set 0 Hz to disable.";
            if (!active && key == "shelf_freq") return "Turn Side Shelf Gain up or down to enable the frequency.";
            return std::nullopt;
        case ModuleKind::AcousticRoom:
            // The release has a text in both states: what it does while active, and which control
            // wakes it while not.
            if (key != "duck_release") return std::nullopt;
            return active ? "Time for the reverb to recover as the input fades."
                          : "Raise ducking depth to hear the wet return recover.";
        default: return std::nullopt;
    }
}

toolkit::Id knob_widget_id(ModuleKind kind, std::size_t index) {
    // The kind is in the id twice, through the card and through the offset of 64 per kind: kind 2,
    // control 5 gives 2 * 64 + 5 = 133. The offsets of two kinds stay apart as long as control
    // indices are below 64.
    return module_card_id(kind).with("knob").with_index(index + bv_engine::kind_index(kind) * 64);
}

// Turns one frame's knob response into actions. The value must already be in the control's own
// units, not a position on a log scale.
void queue_knob_actions(const toolkit::Response& knob, ModuleKind kind, std::size_t index, float value,
                        ActionList& actions) {
    const GestureTarget target = GestureTarget::module_control(kind, index);
    // The order matters when a drag starts, changes and stops within one frame: the new value then
    // still falls between the begin and the end of its gesture. A change made without a drag is
    // queued as a bare set.
    if (knob.drag_started()) push_action(actions, UiAction::begin_gesture(target));
    if (knob.changed()) push_action(actions, UiAction::set_control(index, value, kind));
    if (knob.drag_stopped()) push_action(actions, UiAction::end_gesture(target));
}

toolkit::Response control_cell(Ui& ui, const ControlGridEnv& env, std::size_t index, bool active, ActionList& actions) {
    const toolkit::Context& ctx = ui.ctx();
    const ControlSpec& control = env.spec->controls[index];
    const float upper = control_upper_bound(*env.spec, *env.slot, index);
    // The stored value can lie above the bound, for instance after the upper tracking limit was
    // lowered. It is cut only for display here; the slot changes only through an action, once the
    // knob reports a change. The default is cut in the same way.
    const float value = std::min(env.slot->values[index], upper);
    const float fallback = std::min(control.default_value, upper);

    // Log controls run the knob on positions and the others on plain values. The default and both
    // ends of the range below are converted alike, since mixing the two scales would put the
    // pointer in the wrong place.
    float shown = control.log ? control.to_position(value) : value;
    const quorv_kit::Catalog catalog = quorv_studio_kit::studio_catalog(ctx);
    const float available = ui.available_width();
    KnobConfig config{.value = shown};
    config.default_value = control.log ? control.to_position(fallback) : fallback;
    config.label_width = available;
    config.label = quorv_studio_kit::studio_text(ctx, StaticKey::of_static(control_label(env.kind, control)));
    config.minimum = control.log ? 0.0f : control.minimum;
    // The bound is converted as well, so on a log control the knob's travel ends at the position
    // of the upper bound, not at the end of the full scale.
    config.maximum = control.log ? control.to_position(upper) : upper;
    config.id = knob_widget_id(env.kind, index);
    config.diameter = 38.0f;
    config.bipolar = control.bipolar;
    config.two_line_label = two_line_label(env.kind, available);
    // The knob passes its own scale, so a log position is turned back into a value before it is
    // formatted. The lambda holds references to locals and must not outlive this call.
    config.value_text = [&control, &catalog](float v) {
        return quorv_studio_kit::format_unit_value(catalog, control.value_text(control.log ? control.from_position(v) : v));
    };

    std::string_view help;
    if (const auto text = control_help(env.kind, control.key, active)) {
        help = quorv_studio_kit::studio_text(ctx, StaticKey::of_static(*text));
    }

    toolkit::Response response;
    // The response is declared outside because the knob runs inside the enabled scope, while the
    // actions and the caller need its result afterwards.
    ui.add_enabled_ui(active, [&](Ui& cell) { response = knob(cell, config, help); });
    // The variable the knob was set up with is read again after drawing and taken back from
    // position to value, so the action carries real units.
    queue_knob_actions(response, env.kind, index, control.log ? control.from_position(shown) : shown, actions);
    return response;
}

void choice_cell(Ui& ui, const ControlGridEnv& env, std::size_t index, bool active, ActionList& actions) {
    const ControlSpec& control = env.spec->controls[index];
    // Routing is tested first, so its 8 of space holds for any kind; other selectors get 6 in the
    // stereo image and none elsewhere. The value goes on as stored, without the upper bound that
    // knobs apply.
    if (control.key == "routing") ui.add_space(8.0f);
    else if (env.kind == ModuleKind::StereoImage) ui.add_space(6.0f);
    choice_selector(ui, env.kind, index, control, env.slot->values[index], active, actions);
}

}  // namespace brontavale
