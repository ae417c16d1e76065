// The rack page: toolbar row, the cards in chain order inside a scroll area,
// and reordering by dragging a card's grip.
#include <algorithm>
#include <cmath>

#include "brontavale/views/controls.hpp"
#include "brontavale/views/palette.hpp"
#include "brontavale/views/panels.hpp"
#include "brontavale/views/rack.hpp"
#include "brontavale/views/records.hpp"
#include "quorv_kit/input.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/rows.hpp"
#include "quorv_kit/scopes.hpp"
#include "quorv_studio_kit/signal_chain.hpp"
#include "quorv_studio_kit/state.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/containers.hpp"
#include "toolkit/scroll_area.hpp"

namespace brontavale {
namespace {

using toolkit::Color32;
using toolkit::Id;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::Ui;

// Marks that no drag is stored. The drag source otherwise holds a kind index, so this value must
// stay outside the range of those.
constexpr std::uint8_t NO_DRAG = 16;
constexpr quorv_kit::Icon EMPTY_CHAIN_STYLE = 100;

}  // namespace

// The drag source's id is derived from this one wherever it is stored, read or cleared, so it has
// to be the same on each call.
Id rack_page_id() {
    static constexpr Id ID = Id::from_text("brontavale-rack-page");
    return ID;
}

// Finds the first card whose middle lies below the pointer and aims for the gap above it. The
// slots must run from top to bottom in chain order. The index is the position the card will have
// once it has been taken out and put back, and valid tells whether that differs from where it is
// now.
DropTarget drop_target(std::span<const CardSlot> slots, std::uint64_t dragged, float pointer_y) {
    DropTarget t;
    const std::uint64_t n = slots.size();
    if (n == 0) {
        t.index = dragged;
        return t;
    }
    t.left_x = slots.front().rect.left();
    t.right_x = slots.front().rect.right();
    for (std::uint64_t i = 0; i < n; ++i) {
        const Rect r = slots[i].rect;
        if (pointer_y < 0.5f * (r.top() + r.bottom())) {
            // Taking the card out moves the later ones up by one. With card 0 dragged to the gap
            // above card 2 the index is 1; with card 3 dragged above card 1 it stays 1.
            t.index = dragged < i ? i - 1 : i;
            // The gaps directly above and below the dragged card both leave it where it is.
            t.valid = i != dragged && i != dragged + 1;
            // Half of the 5 points that rack_card_list puts between cards, so the line runs
            // through the middle of the gap.
            t.y = r.top() - 2.5f;
            return t;
        }
    }
    // The pointer is at or below the middle of the last card, so the target is the end of the
    // chain, which changes nothing if the dragged card is already last.
    t.index = n - 1;
    t.valid = dragged != n - 1;
    t.y = slots.back().rect.bottom() + 2.5f;
    return t;
}

float rack_card_opacity(const quorv_kit::Theme& theme, bool bypass) { return bypass ? muted_mix_factor(theme).factor : 1.0f; }

// The rate in the view state comes first, then that of the running session, then that of the draft
// settings. The floor of 8000 also covers the case where none of them is there, so callers never
// get 0.
std::uint32_t card_sample_rate(const ShellView& view, const ViewState& view_state) {
    std::uint32_t rate = 0;
    if (view_state.sample_rate) rate = *view_state.sample_rate;
    else if (view.audio_running && view.running_session != nullptr) rate = view.running_session->settings.sample_rate;
    else if (view.audio_draft != nullptr) rate = view.audio_draft->sample_rate;
    return std::max<std::uint32_t>(rate, 8000);
}

// A pending audio message is enough to make the rack count as not live, even while audio is
// running.
bool rack_live(const ShellView& view) { return !view.bypass && view.audio_running && !view.audio_message; }

// Drawn on the tooltip layer, so it lies above the cards and is not cut off by the scroll area. It
// sits 12 points to the right of the pointer and so does not cover the spot being aimed at.
void rack_drag_ghost(const toolkit::Context& ctx, ModuleKind kind, Pos2 pointer) {
    const Id id = Id::from_text("rack-drag-ghost");
    const Rect rect = Rect::from_min_size({pointer.x + 12.0f, pointer.y - 14.0f}, {136.0f, 26.0f});
    Ui ghost(ctx, id, toolkit::LayerId{toolkit::Order::Tooltip, id}, rect);
    const quorv_kit::Theme theme = quorv_kit::scoped_theme(ghost);
    const bv_engine::ModuleSpec& spec = bv_engine::module_spec(kind);
    const Color32 accent = parse_hex_color(spec.accent);
    const toolkit::Painter& painter = ghost.painter();
    painter.rect(rect, toolkit::CornerRadius::same(7), theme.surface_raised, toolkit::Stroke{1.5f, accent},
                 toolkit::StrokeKind::Inside);
    painter.circle_filled({rect.left() + 12.0f, rect.center().y}, 3.5f, accent);
    const toolkit::FontId font{12.0f, toolkit::FontFamily::proportional()};
    // The name gets what remains beside the dot: 136 - 8 - 22 = 106 points.
    const quorv_kit::ElidedText name = quorv_kit::elide_text(
        ctx, quorv_studio_kit::studio_text(ctx, quorv_studio_kit::StaticKey::of_static(spec.name)), font, rect.right() - 8.0f - (rect.left() + 22.0f));
    quorv_kit::paint_text_layout(painter.with_clip_rect(rect), rect.left() + 22.0f, rect.center().y - 0.5f * name.galley->size().y,
                                 name.galley, theme.text);
}

// Draws the cards and returns their rectangles in chain order, which drop_target relies on.
// view.rack must be non-null. Drawer changes made here show on the next pass, as each card has
// been drawn by then.
CardSlots rack_card_list(Ui& ui, const ShellView& view, ViewState& view_state, float card_opacity, bool live,
                         ActionList& actions) {
    const toolkit::Context& ctx = ui.ctx();
    // The finite test comes first because clamping would let a NaN through to the painter.
    if (std::isfinite(card_opacity)) ui.multiply_opacity(std::clamp(card_opacity, 0.0f, 1.0f));
    const bv_engine::RackState& rack = *view.rack;
    const auto chain = rack.chain.entries();
    CardSlots slots;
    if (chain.empty()) {
        quorv_kit::compact_tab_strip(ui, quorv_studio_kit::studio_text(ctx, "Bass chain is empty"),
                                     quorv_studio_kit::studio_text(ctx, "Use + Add FX above to insert bass pedals, tube preamps, and space."),
                                     EMPTY_CHAIN_STYLE, 0);
    }
    const std::uint32_t rate = card_sample_rate(view, view_state);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const ModuleKind k = chain[i];
        const std::uint8_t kind = bv_engine::kind_index(k);
        const bv_engine::ModuleSlot& slot = rack.modules[kind];
        // Slots and drawers are indexed by module kind, not by chain position, so a card keeps its
        // settings and open state when it is moved.
        std::uint8_t& drawer = view_state.module_drawers[kind];
        ModuleCardInput in;
        in.kind = k;
        in.spec = &bv_engine::module_spec(k);
        in.slot = &slot;
        // Until the user opens or closes the card, its drawer follows the power switch; after that
        // the stored choice decides.
        in.expanded = drawer == DRAWER_FOLLOWS_ENABLED ? slot.enabled : drawer != DRAWER_COLLAPSED;
        // With nothing focused the compressor stands for the selection.
        in.selected = view_state.focused_module == NO_MODULE ? k == ModuleKind::Comp : kind == view_state.focused_module;
        in.meters = view.meters;
        in.sample_rate = rate;
        in.live = live;
        // The salt comes from the module's kind, so widget ids inside the card do not shift when
        // its position changes.
        const ModuleCardResult card = ui.scope_builder(toolkit::UiBuilder{}.id_salt(module_card_id(k).value), [&](Ui& scope) {
            return module_card(scope, in, actions, module_detail);
        }).inner;
        // Flips what was on screen and stores it outright. Closing the card of an enabled module
        // that was following its switch sets DRAWER_COLLAPSED, and the switch no longer opens it.
        if (card.expand_toggled) drawer = in.expanded ? DRAWER_COLLAPSED : DRAWER_EXPANDED;
        // If the button has already been let go, storing a source would start a drag whose release
        // has passed.
        if (card.grip.drag_started() && quorv_kit::is_pointer_button_held(ctx, toolkit::PointerButton::Primary)) {
            store_rack_drag_source(ctx, rack_drag_source_id(rack_page_id()), kind);
            ctx.request_repaint();
        }
        // Recorded after drawing because the rectangle is known only then. Each chain entry adds
        // one slot, so slot numbers and chain positions match.
        slots.push_back({i, kind, card.rect});
        if (kind == view_state.reveal_module) {
            drawer = DRAWER_EXPANDED;
            // A card already in full view is left where it is, so the page does not jump without
            // need.
            if (!ui.clip_rect().contains_rect(card.rect)) toolkit::scroll_to_rect(ui, card.rect, toolkit::Align::Center);
            view_state.reveal_module = NO_MODULE;
        }
        ui.add_space(5.0f);
    }
    // A request for a module that is not in the chain has nothing to reveal.
    if (view_state.reveal_module != NO_MODULE) view_state.reveal_module = NO_MODULE;
    return slots;
}

constexpr float INLINE_PANEL_INSET = 10.0f;

// The list has to be drawn before the drag is handled: it may store a new drag source, and it
// supplies the rectangles that the drop target is worked out from.
void rack_page_body(Ui& ui, const ShellView& view, ViewState& view_state, bool inline_panels, bool live,
                    ActionList& actions) {
    const toolkit::Context& ctx = ui.ctx();
    // Without a master column beside the rack, its panels lead the page.
    if (inline_panels && !view.embedded) {
        const auto heading = [&](quorv_studio_kit::StaticKey title, quorv_studio_kit::StaticKey caption) {
            quorv_kit::CaptionRow row;
            row.title = quorv_studio_kit::studio_text(ctx, title);
            row.description = quorv_studio_kit::studio_text(ctx, caption);
            quorv_kit::caption_row(ui, row);
            ui.add_space(6.0f);
        };
        // Clear of the scroll bar, which floats over the page's right edge.
        toolkit::Frame clear;
        clear.inner_margin = {0.0f, INLINE_PANEL_INSET, 0.0f, 0.0f};
        heading("Output", "Metered after the rack");
        clear.show(ui, [&](Ui& panel) { master_level_panel(panel, view, view_state, actions); });
        ui.add_space(10.0f);
        heading("Input", "Tuner reads the bass before the rack");
        clear.show(ui, [&](Ui& panel) { tuner_panel(panel, view.tuner, view.input_available && !view.audio_message); });
        ui.add_space(10.0f);
    }
    const float opacity = rack_card_opacity(quorv_kit::scoped_theme(ui), view.bypass);
    const std::optional<Pos2> pointer = quorv_studio_kit::pointer_latest_pos(ctx);
    // The scope confines the bypass fading to the cards, so the drop line painted afterwards keeps
    // its full strength.
    const CardSlots slots =
        ui.scope([&](Ui& list) { return rack_card_list(list, view, view_state, opacity, live, actions); }).inner;

    const Id drag_id = rack_drag_source_id(rack_page_id());
    const std::uint8_t drag = read_rack_drag_source(ctx, drag_id);
    if (drag == NO_DRAG) return;
    // The dragged module may have left the chain in the meantime. Then there is no target or
    // ghost, and the release simply ends the drag.
    const auto position = view.rack->chain.index_of(ModuleKind(drag));
    std::optional<DropTarget> target;
    if (position && pointer) {
        target = drop_target({slots.data(), slots.size()}, *position, pointer->y);
        if (target->valid) {
            ui.painter().line_segment({target->left_x, target->y}, {target->right_x, target->y},
                                      toolkit::Stroke{2.5f, Color32::from_rgb(0x2d, 0xd4, 0xbf)});
        }
        rack_drag_ghost(ctx, ModuleKind(drag), *pointer);
    }
    if (quorv_studio_kit::pointer_released(ctx)) {
        // Sent even when the target is not valid, since its index is then the place the card
        // already holds. The source is cleared in either case, so the drag cannot outlive the
        // release.
        if (target) push_action(actions, UiAction::move_module(target->index, ModuleKind(drag)));
        clear_rack_drag_source(ctx, drag_id);
    }
}

// The toolbar is drawn outside the scroll area and therefore stays put while the cards scroll.
void rack_drag_area(Ui& ui, const ShellView& view, ViewState& view_state, bool inline_panels, ActionList& actions) {
    const toolkit::Context& ctx = ui.ctx();
    rack_toolbar(ui, view, view_state, actions);
    ui.add_space(6.0f);
    const bool live = rack_live(view);

    const Id drag_id = rack_drag_source_id(rack_page_id());
    // Checked before the page body runs, so an abandoned drag draws no ghost and drops nothing in
    // this frame. A drag still going asks for another frame, so that the ghost keeps up with the
    // pointer.
    if (read_rack_drag_source(ctx, drag_id) != NO_DRAG) {
        // Escape, or a release the window never saw, ends the drag where it is.
        if (quorv_studio_kit::drag_is_stale(ctx)) clear_rack_drag_source(ctx, drag_id);
        else ctx.request_repaint();
    }
    toolkit::ScrollArea::vertical().id_salt("rack-page").show(ui, [&](Ui& content) {
        // Claims the full width, so the scroll content does not shrink to fit narrower cards.
        content.set_min_width(content.available_width());
        rack_page_body(content, view, view_state, inline_panels, live, actions);
    });
}

}  // namespace brontavale
