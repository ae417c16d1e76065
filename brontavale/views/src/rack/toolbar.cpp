// The rack page's toolbar row: global bypass, Add FX with its popover list,
// reset, expand or collapse all, and the chain count at the right end.
#include <algorithm>
#include <array>
#include <string>

#include "brontavale/views/chrome.hpp"
#include "brontavale/views/palette.hpp"
#include "brontavale/views/popovers.hpp"
#include "brontavale/views/rack.hpp"
#include "brontavale/views/records.hpp"
#include "quorv_kit/buttons.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_studio_kit/icon_row.hpp"
#include "quorv_studio_kit/signal_chain.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/scroll_area.hpp"
#include "toolkit/widgets.hpp"

namespace brontavale {
namespace {

using quorv_kit::ButtonVariant;
using quorv_kit::ControlSize;
using quorv_kit::HoverButtonSize;
using quorv_studio_kit::StaticKey;
using quorv_studio_kit::studio_text;
using toolkit::Id;
using toolkit::Ui;

constexpr float TOOLBAR_ROW_HEIGHT = 24.0f;
constexpr float ITEM_GAP = 4.0f;
constexpr float ADD_FX_POPOVER_WIDTH = 228.0f;
constexpr quorv_kit::Icon ADD_ICON = 74;
constexpr quorv_kit::Icon ALL_LOADED_ICON = 131;
constexpr quorv_kit::Icon RESET_ICON = 77;
constexpr quorv_kit::Icon COLLAPSE_ICON = 4;
constexpr quorv_kit::Icon EXPAND_ICON = 5;

// The module icons of the add-effect list, by kind.
constexpr std::array<quorv_kit::Icon, bv_engine::MODULE_KIND_COUNT> MODULE_ICONS = {
    145, 183, 228, 103, 126, 217, 122, 197, 207, 177, 228, 183, 103, 183, 207, 217};

Id add_fx_popover_id() { return Id::from_text("brontavale-add-fx-popover"); }
// The open flag has an id separate from the popover's own; add_fx_button reads it at the start of
// a frame and writes it back at the end.
Id add_fx_open_flag_id() { return add_fx_open_id(Id::from_text("brontavale-rack-toolbar")); }

toolkit::Response toolbar_hover_button(Ui& ui, std::string_view label, quorv_kit::Icon icon) {
    return quorv_kit::hover_button(ui, {label, icon, std::nullopt, ButtonVariant::Ghost, HoverButtonSize::Small, false});
}

// Shows the bypass state it is given and queues a toggle on a click. It does not change the state
// itself, so the label and dot follow once a later frame passes in the new value.
void bypass_button(Ui& row, bool bypass, ActionList& actions) {
    quorv_kit::KitButton b;
    b.label = studio_text(row.ctx(), bypass ? StaticKey("Bypassed") : StaticKey("Bypass"));
    b.tone_dot = bypass ? quorv_kit::Tone::Warning : quorv_kit::Tone::Success;
    b.variant = ButtonVariant::Ghost;
    b.size = ControlSize::Small;
    toolkit::Response r = quorv_kit::kit_button(row, b);
    r = toolkit::on_hover_text(row, std::move(r), studio_text(row.ctx(), "Hear the dry bass DI without the rack"));
    if (r.clicked()) push_action(actions, UiAction::of(UiActionKind::ToggleBypass));
}

// Runs the button and its list from one stored flag: read it, let a click flip it, draw the
// popover, close it after a pick, then store it.
void add_fx_button(Ui& row, std::span<const ModuleKind> addable, ActionList& actions) {
    const toolkit::Context& ctx = row.ctx();
    const Id open_id = add_fx_open_flag_id();
    bool open = read_popover_open(ctx, open_id);
    quorv_kit::KitButton b;
    b.label = studio_text(ctx, "Add FX");
    b.leading_icon = ADD_ICON;
    b.variant = ButtonVariant::Ghost;
    b.size = ControlSize::Small;
    // Set before the button is drawn, so after a click the highlight follows on the next frame,
    // while the popover call below already gets the flipped value.
    b.selected = open;
    toolkit::Response r = quorv_kit::kit_button(row, b);
    if (r.clicked()) open = !open;
    // The tip would lie over the open list's first row.
    if (!open) {
        r = toolkit::on_hover_text(row, std::move(r),
                                   studio_text(ctx, "Insert a bass effect into the signal chain"));
    }

    // Starts as no choice; add_fx_list writes to it only when a row is clicked. The range check
    // below then tells a real pick from none.
    std::uint8_t chosen = NO_MODULE;
    add_fx_popover({add_fx_popover_id(), r.rect, ADD_FX_POPOVER_WIDTH, PopoverPlacement::Below}, ctx, open,
                   [&](Ui& list) { add_fx_list(list, addable, chosen); });
    if (chosen < bv_engine::MODULE_KIND_COUNT) {
        // The cast undoes the kind_index that add_fx_list stored, so the enum values and their
        // indices must stay the same numbers.
        push_action(actions, UiAction::insert_module(ModuleKind(chosen)));
        open = false;
    }
    // Stored last, once the click, the popover call and a pick have been handled; storing earlier
    // would leave the list open after a pick.
    store_popover_open(ctx, open_id, open);
}

// Takes the place of Add FX when there is nothing left to add. The button is drawn disabled, which
// is why its tip goes through the disabled hover call.
void all_loaded_button(Ui& row) {
    const toolkit::Context& ctx = row.ctx();
    const std::string count = std::to_string(bv_engine::MODULE_KIND_COUNT);
    const quorv_kit::NamedValue values[] = {{"count", count}};
    // The text is looked up with its placeholder still in it and the number is filled in
    // afterwards, so one catalog entry serves whatever the count is.
    const std::string label = quorv_kit::format_catalog_text(studio_text(ctx, "All {count} loaded"), values);
    const toolkit::Response r = quorv_studio_kit::enabled_hover_button(
        row, false, {label, ALL_LOADED_ICON, std::nullopt, ButtonVariant::Ghost, HoverButtonSize::Small, false});
    toolkit::on_disabled_hover_text(row, r, studio_text(ctx, "Every bass effect is loaded in the chain"));
}

// One open drawer is enough to make this a collapse button. With three cards and one open, the
// first click closes that one and the next click opens all three.
void drawers_button(Ui& row, const bv_engine::RackState& rack, ViewState& state) {
    const bool any_open = any_drawer_open(rack, state.module_drawers);
    const toolkit::Context& ctx = row.ctx();
    const std::string_view label =
        studio_text(ctx, any_open ? StaticKey("Collapse all module drawers") : StaticKey("Expand all module drawers"));
    if (toolbar_hover_button(row, label, any_open ? COLLAPSE_ICON : EXPAND_ICON).clicked()) {
        // A view setting: written at once, never an undo step.
        state.module_drawers.fill(any_open ? DRAWER_COLLAPSED : DRAWER_EXPANDED);
    }
}

}  // namespace

// Lists the kinds missing from the chain, in kind order rather than chain order. With kinds 0 and
// 2 loaded, the list begins 1, 3, 4. An empty result makes the toolbar show the disabled button
// instead of the list.
AddableModules addable_modules(const bv_engine::RackState& rack) {
    AddableModules out;
    const auto chain = rack.chain.entries();
    for (std::uint8_t k = 0; k < bv_engine::MODULE_KIND_COUNT; ++k) {
        if (std::find(chain.begin(), chain.end(), ModuleKind(k)) == chain.end()) out.push_back(ModuleKind(k));
    }
    return out;
}

// Looks only at modules in the chain, so a drawer left expanded for a module that is not loaded
// does not count.
bool any_drawer_open(const bv_engine::RackState& rack,
                     const std::array<std::uint8_t, bv_engine::MODULE_KIND_COUNT>& drawers) {
    for (const ModuleKind k : rack.chain.entries()) {
        const std::size_t i = bv_engine::kind_index(k);
        // Guards the drawer lookup below against a kind index past the array's end; such a kind
        // counts as closed.
        if (i >= drawers.size()) continue;
        // A drawer that follows its module is open exactly while the module is enabled; an
        // explicit expanded or collapsed state ignores the enabled flag.
        if (drawers[i] == DRAWER_EXPANDED || (drawers[i] == DRAWER_FOLLOWS_ENABLED && rack.modules[i].enabled)) {
            return true;
        }
    }
    return false;
}

quorv_kit::Icon module_list_icon(ModuleKind kind) {
    const std::size_t i = bv_engine::kind_index(kind);
    // A kind outside the table gets no icon instead of a read past its end.
    return i < MODULE_ICONS.size() ? MODULE_ICONS[i] : quorv_kit::NO_ICON;
}

// Draws one row for each addable kind and reports a click through chosen. Without a click chosen
// is left untouched, so the caller has to set it to no choice beforehand.
void add_fx_list(Ui& ui, std::span<const ModuleKind> addable, std::uint8_t& chosen) {
    const toolkit::Context& ctx = ui.ctx();
    ui.set_min_width(std::max(ui.available_width(), 80.0f));
    ui.set_item_spacing({ui.item_spacing().x, 2.0f});
    toolkit::ScrollArea::vertical()
        .id_salt("brontavale-add-fx-scroll")
        .max_height(340.0f)
        .min_scrolled_size({64.0f, 64.0f})
        .show(ui, [&](Ui& list) {
            // The spacing is set again here because the rows are laid out by the scroll area's own
            // Ui, not the outer one.
            list.set_item_spacing({list.item_spacing().x, 2.0f});
            for (const ModuleKind kind : addable) {
                const bv_engine::ModuleSpec& spec = bv_engine::module_spec(kind);
                const std::string_view name = studio_text(ctx, StaticKey::of_static(spec.name));
                const std::string_view about = studio_text(ctx, StaticKey::of_static(spec.description));
                if (quorv_studio_kit::icon_row(list, module_list_icon(kind), parse_hex_color(spec.accent), name, true,
                                               about)
                        .clicked()) {
                    chosen = std::uint8_t(bv_engine::kind_index(kind));
                }
            }
        });
}

// Draws the row from the rack state in view and queues bypass, insert and reset as actions for the
// caller to apply. The drawers button is the exception and writes to state directly. The view's
// rack pointer is dereferenced at once, so it must not be null.
void rack_toolbar(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions) {
    const bv_engine::RackState& rack = *view.rack;
    const auto chain = rack.chain.entries();
    // Counts enabled modules in the chain only. With five loaded and two switched off, the summary
    // gets 3 active of 5.
    std::uint32_t active = 0;
    for (const ModuleKind k : chain) {
        if (rack.modules[bv_engine::kind_index(k)].enabled) ++active;
    }
    const AddableModules addable = addable_modules(rack);
    ui.allocate_ui_with_layout({ui.available_width(), TOOLBAR_ROW_HEIGHT}, toolkit::Layout::left_to_right(toolkit::Align::Center),
                               [&](Ui& row) {
                                   row.set_min_height(TOOLBAR_ROW_HEIGHT);
                                   row.set_item_spacing({ITEM_GAP, row.item_spacing().y});
                                   if (!view.embedded) bypass_button(row, view.bypass, actions);
                                   if (!addable.empty()) add_fx_button(row, addable, actions);
                                   else all_loaded_button(row);
                                   if (toolbar_hover_button(row, studio_text(row.ctx(), "Reset rig to Studio DI"),
                                                            RESET_ICON)
                                           .clicked()) {
                                       push_action(actions, UiAction::of(UiActionKind::ResetRack));
                                   }
                                   drawers_button(row, rack, state);
                                   // Comes last so that the buttons take their room from the left
                                   // first and the summary is aligned to the right end of what
                                   // remains.
                                   row.scope_with_layout(toolkit::Layout::right_to_left(toolkit::Align::Center), [&](Ui& end) {
                                       quorv_studio_kit::chain_summary_text(end, active, std::uint32_t(chain.size()));
                                   });
                               });
}

}  // namespace brontavale
