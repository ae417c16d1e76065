// The body of an expanded module card and the rules that grey out controls
// whose effect another control has switched off.
#include <algorithm>
#include <optional>

#include "brontavale/views/controls.hpp"
#include "brontavale/views/palette.hpp"
#include "brontavale/views/screens.hpp"
#include "quorv_kit/theme.hpp"

namespace brontavale {
namespace {

using bv_engine::ModuleSlot;
using bv_engine::ModuleSpec;
using toolkit::Ui;

// The value sits at the index the spec gives the key. An unknown key gives nullopt, and so does a
// slot holding fewer values than the spec has controls, so neither case reads past the end of the
// values.
std::optional<float> detail_value_of(const ModuleSpec& spec, const ModuleSlot& slot, std::string_view key) {
    const auto i = spec.control_index(key);
    if (!i || *i >= slot.values.size()) return std::nullopt;
    return slot.values[*i];
}

bool one_of(std::string_view key, std::initializer_list<std::string_view> keys) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

// Works from the slot's present values alone and changes nothing. A disabled module makes its
// controls inactive whatever their values; in an enabled one, a key that no rule names falls
// through to true.
bool control_active(const ModuleSpec& spec, const ModuleSlot& slot, std::string_view key) {
    if (!slot.enabled) return false;
    // "Raised": the control exists and stands above 0.
    const auto up = [&](std::string_view k) {
        // A missing control counts as not raised, as does one at exactly 0 or a NaN.
        const auto v = detail_value_of(spec, slot, k);
        return v && *v > 0.0f;
    };
    switch (spec.kind) {
        case ModuleKind::Octave:
            // Either voice is enough: down_one at 0 with down_two at 0.3 keeps both keys active.
            if (one_of(key, {"sub_cut", "sub_color"})) return up("down_one") || up("down_two");
            if (key == "up_color") return up("up");
            return true;
        case ModuleKind::Chorus:
            if (one_of(key, {"wave", "phase", "drift"})) return up("depth") && up("excursion");
            return true;
        case ModuleKind::Envelope:
            // The test is inverted here: raising listen switches these controls off.
            if (one_of(key, {"q", "trim", "blend", "morph", "protect"})) return !up("listen");
            if (one_of(key, {"attack", "release", "contour", "rms_mix", "direction", "sensitivity", "stereo_link"})) {
                return up("span");
            }
            // Both are needed because rms_mix itself depends on span; with span at 0, a raised
            // rms_mix does not keep rms_time active.
            if (key == "rms_time") return up("span") && up("rms_mix");
            return true;
        case ModuleKind::Comp:
            if (key == "rms_time") return up("rms_mix");
            if (key == "stereo_link") return up("channels");
            return true;
        case ModuleKind::DynamicEq:
            if (key == "rms_time") return up("rms_mix");
            return true;
        case ModuleKind::Expander: {
            if (key == "rms_time") return up("rms_mix");
            if (key == "mix") return !up("listen");
            if (key == "peak_decay") {
                const auto mix = detail_value_of(spec, slot, "rms_mix");
                // Off at the top end rather than at 0: a mix of 0.9 keeps peak_decay active and
                // 1.0 does not. A spec without rms_mix leaves it inactive.
                return mix && *mix < 1.0f;
            }
            return true;
        }
        case ModuleKind::AcousticRoom: {
            if (key == "mod_rate") return up("mod_depth") && up("balance");
            if (one_of(key, {"mod_depth", "diffusion", "tail_width"})) return up("balance");
            if (key == "early_width") {
                // Only an all-late mix leaves the early reflections out.
                const auto balance = detail_value_of(spec, slot, "balance");
                // Unlike the rms_mix test above, a missing balance leaves the control active.
                return !balance || *balance != 1.0f;
            }
            if (key == "duck_release") return up("duck_db");
            return true;
        }
        case ModuleKind::StereoImage: {
            if (key == "bass_slope") return up("bass_freq");
            if (key == "shelf_freq") {
                const auto gain = detail_value_of(spec, slot, "shelf_gain");
                // Negative gain counts as well, which up() would miss: -3 and 3 both keep the
                // frequency active.
                return gain && *gain != 0.0f;
            }
            return true;
        }
        default: return true;
    }
}

// The narrowest width at which module_detail puts the screen beside the grids. At 500 wide an
// Octave card stacks them, while a Chorus card, with its limit of 420, sets them side by side.
float detail_width_threshold(ModuleKind kind) {
    switch (kind) {
        case ModuleKind::Octave:
        case ModuleKind::Envelope:
        case ModuleKind::DynamicEq:
        case ModuleKind::Expander: return 576.0f;
        default: return 420.0f;
    }
}

// Both in.spec and in.slot must be non-null, as they are dereferenced unchecked. The environment
// keeps pointers to them and is used within this call.
void module_detail(Ui& ui, const ModuleCardInput& in, ActionList& actions) {
    const ModuleSpec& spec = *in.spec;
    const ModuleSlot& slot = *in.slot;
    ControlGridEnv env;
    env.kind = in.kind;
    env.spec = &spec;
    env.slot = &slot;
    env.accent = parse_hex_color(spec.accent);
    env.theme = quorv_kit::scoped_theme(ui);
    const DetailPlan plan = module_detail_plan(spec, slot);
    const auto kind_byte = std::uint8_t(bv_engine::kind_index(in.kind));

    // Shared by both layouts, so the grids come in the same order whether they sit below the
    // screen or beside it.
    const auto main_grids = [&](Ui& column) {
        column.set_item_spacing({4.0f, 4.0f});
        for (const auto& grid : plan.main_grids) control_grid(column, env, grid, actions);
    };
    if (ui.available_width() < detail_width_threshold(in.kind)) {
        module_screen(ui, kind_byte, slot, env.accent, in.meters, in.live, env.theme.reduced_motion, 74.0f,
                      in.sample_rate);
        ui.add_space(4.0f);
        ui.scope(main_grids);
    } else {
        ui.horizontal([&](Ui& row) {
            row.set_item_spacing({12.0f, row.item_spacing().y});
            // The box pins the screen to 184 × 84 so that the grids get the rest of the row; the
            // stacked form uses a height of 74 instead.
            row.allocate_ui_with_layout({184.0f, 84.0f}, toolkit::Layout::top_down(), [&](Ui& box) {
                module_screen(box, kind_byte, slot, env.accent, in.meters, in.live, env.theme.reduced_motion, 84.0f,
                              in.sample_rate);
            });
            // Without a layout of their own the grids would follow the row and run sideways.
            row.scope_with_layout(toolkit::Layout::top_down(), main_grids);
        });
    }

    // Leaves before the spacing is added, so a card without sections gets no blank strip at its
    // foot.
    if (plan.before_sections.empty() && plan.sections.empty()) return;
    ui.add_space(4.0f);
    for (const ControlRange& range : plan.before_sections) control_grid(ui, env, range, actions);
    // Section ranges are drawn through the same environment and action list as the main grids, so
    // controls there behave alike.
    module_detail_sections(ui, in.kind, plan, [&](Ui& body, ControlRange range) { control_grid(body, env, range, actions); });
}

}  // namespace brontavale
