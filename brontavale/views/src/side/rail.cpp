// The modules rail: a tile for each of the sixteen module kinds, whether or
// not it is in the chain. A click focuses a chained module or inserts one; a
// double click switches a chained module on or off.
#include <algorithm>
#include <array>
#include <string>

#include "brontavale/views/access.hpp"
#include "brontavale/views/palette.hpp"
#include "brontavale/views/rack.hpp"
#include "brontavale/views/screens.hpp"
#include "brontavale/views/side.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/icons.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_studio_kit/color.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/cursor.hpp"
#include "toolkit/id_type_map.hpp"
#include "toolkit/scroll_area.hpp"
#include "toolkit/widgets.hpp"

namespace brontavale {
namespace {

using bv_engine::ModuleKind;
using quorv_kit::mix_color;
using quorv_kit::Theme;
using quorv_studio_kit::linear_fade;
using quorv_studio_kit::StaticKey;
using quorv_studio_kit::studio_text;
using toolkit::Color32;
using toolkit::Pos2;
using toolkit::Rect;

// Lays out the module kinds as a grid two tiles wide and turns clicks into actions. For each tile,
// tile_facts reads from the rack whether the module is chained, enabled and focused, and those
// facts decide its look, its marker, the colour of its name, its tooltip and what a click does.
// The rack itself is not changed here; the dispatcher does that from the actions. One value kept
// in the toolkit's temporary store links passes together: it remembers a module inserted by a
// click, so that the second click of a double click does not switch it off again.
constexpr Color32 RAIL_TEAL = Color32::from_rgb(0x2d, 0xd4, 0xbf);
constexpr float TILE_GAP = 6.0f;
constexpr float TILE_MIN_WIDTH = 74.0f;
constexpr float TILE_HEIGHT = 58.0f;
constexpr quorv_kit::Icon INSERT_ICON = quorv_kit::icons::Plus;

// The lamp, or the insert glyph of a module outside the chain.
void paint_marker(const toolkit::Painter& painter, Pos2 at, const Theme& theme, Color32 accent, TileFacts facts,
                  bool hovered) {
    // A lit lamp is a faint disc with a solid one on top; a chained module that is off gets a
    // single small grey dot.
    if (facts.in_chain && facts.enabled) {
        painter.circle_filled(at, 4.6f, linear_fade(accent, 0.28f));
        painter.circle_filled(at, 2.4f, accent);
    } else if (facts.in_chain) {
        painter.circle_filled(at, 2.1f, linear_fade(theme.text_muted, 0.45f));
    } else {
        quorv_kit::paint_icon(INSERT_ICON, painter, Rect::from_center_size(at, {9.0f, 9.0f}),
                              hovered ? RAIL_TEAL : theme.text_muted);
    }
}

Color32 name_colour(const Theme& theme, TileFacts facts) {
    // A focused tile gets the full text colour even when its module is off or not in the chain.
    if ((facts.in_chain && facts.enabled) || facts.focused) return theme.text;
    if (facts.in_chain) return mix_color(theme.text, theme.text_muted, 0.58f);
    return theme.text_muted;
}

}  // namespace

// Made from the kind, so a tile keeps its id when modules are inserted or the chain is put in
// another order.
toolkit::Id module_tile_id(ModuleKind kind) {
    return toolkit::Id::from_text("brontavale-rail-tile").with_index(bv_engine::kind_index(kind));
}

// Gathers the three facts the rest of the tile is drawn from. enabled comes from the slot, which
// exists for unchained kinds too, so it means something only together with in_chain.
TileFacts tile_facts(const bv_engine::RackState& rack, ModuleKind kind, std::uint8_t focused_module) {
    TileFacts f;
    const auto chain = rack.chain.entries();  // never more than 16 entries
    f.in_chain = std::find(chain.begin(), chain.end(), kind) != chain.end();
    f.enabled = rack.modules[bv_engine::kind_index(kind)].enabled;
    // With no module focused, the Comp tile is marked as the focused one. Otherwise the kind's
    // index has to equal focused_module.
    f.focused = focused_module == NO_MODULE ? kind == ModuleKind::Comp : bv_engine::kind_index(kind) == focused_module;
    return f;
}

// The first case that fits wins, so the order carries meaning: focus comes before enabled, and a
// chained, focused module shows the accent even when it is off. Hovering changes the look only of
// tiles that are neither focused in the chain nor enabled in it.
TileLook tile_look(const Theme& theme, Color32 accent, TileFacts facts, bool hovered) {
    TileLook look;
    // Applies outside the chain as well, where the heavier line is the only part of the look that
    // shows the focus.
    look.stroke_width = facts.focused ? 1.4f : 1.0f;
    if (facts.in_chain && facts.focused) {
        look.fill = mix_color(theme.surface_raised, accent, theme.dark ? 0.16f : 0.10f);
        look.stroke = accent;
    } else if (facts.in_chain && facts.enabled) {
        look.fill = theme.surface_raised;
        look.stroke = linear_fade(accent, 0.55f);
    } else if (facts.in_chain && hovered) {
        look.fill = linear_fade(theme.fill_subtle, 0.75f);
        look.stroke = mix_color(theme.border, accent, 0.42f);
    } else if (facts.in_chain) {
        look.fill = mix_color(theme.background, theme.surface, 0.55f);
        look.stroke = linear_fade(theme.border, 0.80f);
    } else if (hovered) {
        look.fill = linear_fade(theme.fill_subtle, 0.55f);
        // Teal, not the module's accent, matches the hovered insert glyph.
        look.stroke = linear_fade(RAIL_TEAL, 0.70f);
    } else {
        look.fill = linear_fade(theme.background, 0.85f);
        look.stroke = linear_fade(theme.border, 0.55f);
    }
    return look;
}

// The tile whose last single click inserted its module (NO_MODULE for none).
struct RailInsertedByClick {
    std::uint8_t kind = NO_MODULE;
};
// One id for the whole rail, so there is one remembered value, and a single click on another tile
// replaces it.
const toolkit::Id RAIL_INSERTED_ID = toolkit::Id::from_text("modules-rail-inserted-by-click");

std::uint8_t read_inserted_by_click(const toolkit::Context& ctx) {
    return ctx.data([](const toolkit::IdTypeMap& d) {
        // Nothing is stored before the first click, and the default then reads as NO_MODULE.
        return d.get_temp<RailInsertedByClick>(RAIL_INSERTED_ID).value_or(RailInsertedByClick{}).kind;
    });
}

void store_inserted_by_click(const toolkit::Context& ctx, std::uint8_t kind) {
    ctx.data_mut([&](toolkit::IdTypeMap& d) { d.insert_temp(RAIL_INSERTED_ID, RailInsertedByClick{kind}); });
}

// Draws one tile and handles its clicks. view.rack is read without a test, so the caller has to
// make sure it is not null, as modules_rail does.
void module_tile(Ui& ui, ModuleKind kind, const ShellView& view, ViewState& state, float width, float height,
                 const Theme& theme, bool dark, ActionList& actions) {
    const toolkit::Context& ctx = ui.ctx();
    const bv_engine::ModuleSpec& spec = bv_engine::module_spec(kind);
    const bv_engine::ModuleSlot& slot = view.rack->modules[bv_engine::kind_index(kind)];
    // Taken once, before any action is pushed, so the look, the clicks and the tooltip of this
    // pass all judge by the same state.
    const TileFacts facts = tile_facts(*view.rack, kind, state.focused_module);
    const Color32 accent = parse_hex_color(spec.accent);
    const std::string_view name = studio_text(ctx, StaticKey::of_static(spec.name));

    const Rect rect = ui.allocate_space({width, height});
    toolkit::Response r = ui.interact(rect, module_tile_id(kind), toolkit::Sense::click_only());
    rail_item_widget_info(r, ctx, facts.focused, name);

    if (ui.is_rect_visible(rect)) {
        // Clipped to the tile, so a long name or the small screen cannot paint over its neighbour.
        const toolkit::Painter painter = ui.painter().with_clip_rect(rect.intersect(ui.clip_rect()));
        const TileLook look = tile_look(theme, accent, facts, r.hovered);
        painter.rect(rect, toolkit::CornerRadius::same(8), look.fill, toolkit::Stroke{look.stroke_width, look.stroke},
                     toolkit::StrokeKind::Inside);
        paint_marker(painter, {rect.right() - 10.0f, rect.top() + 10.0f}, theme, accent, facts, r.hovered);
        const toolkit::FontId font{10.5f, toolkit::FontFamily::proportional()};
        // The 7 on the left is the inset and the 18 on the right keeps the name off the marker,
        // whose disc reaches 14.6 in from the edge. A tile 97 wide leaves 72.
        const float room = std::max((rect.right() - 18.0f) - (rect.left() + 7.0f), 24.0f);
        const quorv_kit::ElidedText shown = quorv_kit::elide_text(ctx, name, font, room);
        quorv_kit::paint_text_layout(painter, rect.left() + 7.0f, rect.top() + 10.0f - 0.5f * shown.galley->size().y,
                                     shown.galley, name_colour(theme, facts));
        // The screen takes what is left under the name: 97 by 58 gives an area of 87 by 33.
        module_rail_screen(painter, Rect::from_min_max({rect.left() + 5.0f, rect.top() + 20.0f},
                                                       {rect.right() - 5.0f, rect.bottom() - 5.0f}),
                           kind, slot, accent, dark, card_sample_rate(view, state));
    }

    if (r.clicked()) {
        if (facts.in_chain) {
            // Focusing goes through the dispatcher, while the request to bring the module into
            // view is set directly in the view state.
            push_action(actions, UiAction::focus_module(bv_engine::kind_index(kind)));
            state.reveal_module = bv_engine::kind_index(kind);
        } else {
            push_action(actions, UiAction::insert_module(kind));
        }
    }
    // The first click of a double click may have inserted the module, which
    // the second then sees in the chain: that double click only inserts.
    const std::uint8_t inserted = read_inserted_by_click(ctx);
    // For an unchained module the first click inserts it and stores its index; the second finds it
    // chained, but the stored index matches and nothing is switched. In a later double click the
    // first click stores NO_MODULE, so the second one does switch the module.
    if (r.double_clicked() && facts.in_chain && inserted != bv_engine::kind_index(kind)) {
        push_action(actions, UiAction::set_module_enabled(!facts.enabled, kind));
    }
    // Written the same in a pass that is redone, so the redone pass decides alike.
    if (r.clicked() && !r.double_clicked()) {
        // A double click leaves the value alone, since it is the click before it that has to be
        // remembered.
        store_inserted_by_click(ctx, facts.in_chain ? NO_MODULE : bv_engine::kind_index(kind));
    }
    if (r.hovered) {
        toolkit::set_cursor_icon(ctx, toolkit::CursorIcon::PointingHand);
        // The tip follows what a click would do: insert for an unchained module, otherwise focus,
        // with the double click named by its effect on the current state.
        const StaticKey tip = !facts.in_chain ? StaticKey("{summary} — Click to insert into chain")
                              : facts.enabled ? StaticKey("{summary} — Click to focus · Double-click to bypass")
                                              : StaticKey("{summary} — Click to focus · Double-click to enable");
        const std::string_view summary = studio_text(ctx, StaticKey::of_static(spec.description));
        const std::array<quorv_kit::NamedValue, 1> values{{{"summary", summary}}};
        // The template is translated first and the translated description put in afterwards, so a
        // translation can place the summary where its grammar needs it.
        r = toolkit::on_hover_text(ui, r, quorv_kit::format_catalog_text(studio_text(ctx, tip), values));
    }
}

void modules_rail(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions) {
    if (view.rack == nullptr) return;  // a view built without a rack has no modules to show
    const Theme theme = quorv_kit::scoped_theme(ui);
    toolkit::ScrollArea::vertical()
        .id_salt("modules-rail-scroll")
        .min_scrolled_size({64.0f, 64.0f})
        .show(ui, [&](Ui& list) {
            // Two tiles and one gap fill the list: 200 gives (200 - 6) / 2 = 97. At 140 the result
            // would be 67, so the tiles take 74 and the row becomes wider than the list.
            const float width = std::max((list.available_width() - TILE_GAP) / 2.0f, TILE_MIN_WIDTH);
            for (std::uint8_t k = 0; k < bv_engine::MODULE_KIND_COUNT; k += 2) {
                list.horizontal([&](Ui& row) {
                    row.set_item_spacing({TILE_GAP, row.item_spacing().y});
                    // Takes two kinds without checking for the end, so MODULE_KIND_COUNT has to be
                    // even; with an odd count the last row would ask for a kind that does not
                    // exist.
                    for (std::uint8_t i = k; i < k + 2; ++i) {
                        module_tile(row, ModuleKind(i), view, state, width, TILE_HEIGHT, theme, theme.dark, actions);
                    }
                });
                list.add_space(TILE_GAP);
            }
        });
}

}  // namespace brontavale
