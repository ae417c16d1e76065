// The module card's header row: grip, power switch, title area, reset and
// remove, and what each of them tells assistive technology.
#include <algorithm>
#include <array>
#include <string>

#include "brontavale/views/rack.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/icons.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/widget_info.hpp"
#include "quorv_studio_kit/color.hpp"
#include "quorv_studio_kit/icon_row.hpp"
#include "quorv_studio_kit/stomp_switch.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/cursor.hpp"
#include "toolkit/widgets.hpp"

namespace brontavale {
namespace {

using quorv_studio_kit::linear_fade;
using toolkit::Color32;
using toolkit::CornerRadius;
using toolkit::Rect;
using toolkit::Response;
using toolkit::Sense;
using toolkit::Ui;

// A catalog template with "{effect}" filled in, in the active language.
std::string effect_text(const toolkit::Context& ctx, quorv_studio_kit::StaticKey key, std::string_view effect) {
    // The placeholder is filled after the template has been looked up, so a translation can put
    // the effect's name wherever its grammar needs it.
    const std::array<quorv_kit::NamedValue, 1> values{{{"effect", effect}}};
    return quorv_kit::format_catalog_text(quorv_studio_kit::studio_text(ctx, key), values);
}

// The reset and remove buttons: a 20 × 22 square with its glyph.
Response icon_button(Ui& ui, toolkit::Id id, quorv_kit::Icon icon, Color32 hover_colour, Color32 idle_colour) {
    // The space is claimed with hover sense, and the click is then attached under the caller's id.
    // The button's identity thus comes from its card and not from its place in the layout.
    const Rect rect = ui.allocate_exact_size({20.0f, 22.0f}, Sense::hover()).first;
    Response r = ui.interact(rect, id, Sense::click_only());
    // Painting is skipped when the button is out of view, but the response is still returned for
    // the caller to use.
    if (ui.is_rect_visible(rect)) {
        const toolkit::Painter& painter = ui.painter();
        if (r.hovered) painter.rect_filled(rect, CornerRadius::same(5), linear_fade(hover_colour, 0.18f));
        quorv_kit::paint_icon(icon, painter, rect.shrink(4.5f), r.hovered ? hover_colour : idle_colour);
    }
    return r;
}

// Name, subtitle and chevron inside the title area.
void module_card_title(Ui& ui, Rect area, const CardHeaderEnv& env) {
    if (!ui.is_rect_visible(area)) return;
    const toolkit::Context& ctx = ui.ctx();
    // The name is laid out at full length without elision, so this clip is what stops a long one
    // from painting outside the title area.
    const toolkit::Painter painter = ui.painter().with_clip_rect(area);
    const toolkit::FontId name_font{13.0f, toolkit::FontFamily::proportional()};
    const toolkit::FontId sub_font{11.0f, toolkit::FontFamily::proportional()};
    const Rect chevron = Rect::from_min_size({area.right() - 15.0f, area.center().y - 7.5f}, {15.0f, 15.0f});
    const quorv_kit::Galley name = quorv_kit::layout_single_line(ctx, env.effect, name_font);
    float x = area.left();
    quorv_kit::paint_text_layout(painter, x, area.center().y - 0.5f * name->size().y, name, env.text);
    x += name->size().x + 6.0f;

    std::string_view subtitle = env.description;
    if (!env.slot->enabled) {
        // The subtitle is a view, so the joined text has to outlive this block. The view holds
        // until the next bypassed card on the same thread rewrites the buffer.
        thread_local std::string bypassed;  // storage kept for the next card
        bypassed.assign(quorv_studio_kit::studio_text(ctx, "Bypassed")).append(" · ").append(env.description);
        subtitle = bypassed;
    }
    // With an area 200 wide starting at 0, the chevron begins at 185; a name 80 wide moves x to
    // 86, leaving 185 - 4 - 86 = 95 for the subtitle. A long name can bring this to 0 or below,
    // and the subtitle is then left out.
    const float room = chevron.left() - 4.0f - x;
    if (room > 0.0f) {
        const quorv_kit::ElidedText sub = quorv_kit::elide_text(ctx, subtitle, sub_font, room);
        quorv_kit::paint_text_layout(painter, x, area.center().y - 0.5f * sub.galley->size().y, sub.galley, env.muted);
    }
    quorv_kit::paint_icon(env.expanded ? quorv_kit::icons::ChevronUp : quorv_kit::icons::ChevronDown, painter, chevron.shrink(1.0f),
                          env.muted);
}

}  // namespace

// Keeps back 46 for the two 20-wide buttons and the 6 between them, and 6 more for the gap before
// the first. An available width of 300 gives 248; at 122 or less the floor of 70 applies.
float card_title_width(float available) { return std::max(available - 46.0f - 6.0f, 70.0f); }

// The label names what a click will do, not the present state, so an expanded card is announced
// with the collapse text. The early return saves formatting a string when accessibility is off.
void expand_effect_widget_info(const Response& response, const Ui& ui, bool expanded, std::string_view effect) {
    const toolkit::Context& ctx = ui.ctx();
    if (!toolkit::accessibility_enabled(ctx)) return;
    quorv_kit::icon_button_widget_info(response, ui,
                                       effect_text(ctx, expanded ? quorv_studio_kit::StaticKey("{effect} collapse") : quorv_studio_kit::StaticKey("{effect} expand"), effect));
}

// Announces a shorter text than the hover tip that card_header_row attaches to the same button.
void reset_effect_widget_info(const Response& response, const Ui& ui, std::string_view effect) {
    const toolkit::Context& ctx = ui.ctx();
    if (!toolkit::accessibility_enabled(ctx)) return;
    quorv_kit::icon_button_widget_info(response, ui, effect_text(ctx, "Reset {effect}", effect));
}

void remove_effect_widget_info(const Response& response, const Ui& ui, std::string_view effect) {
    const toolkit::Context& ctx = ui.ctx();
    if (!toolkit::accessibility_enabled(ctx)) return;
    quorv_kit::icon_button_widget_info(response, ui, effect_text(ctx, "Remove {effect}", effect));
}

void card_header_row(CardHeaderEnv& env, Ui& ui) {
    const toolkit::Context& ctx = ui.ctx();
    const toolkit::Id card = module_card_id(env.kind);
    ActionList& actions = *env.actions;
    ui.set_item_spacing({6.0f, ui.item_spacing().y});

    // Grip: the rack page starts and follows the drag from its response.
    {
        const Rect rect = ui.allocate_exact_size({12.0f, 24.0f}, Sense::hover()).first;
        // The id is built from the module's kind, so a drag stays tied to its card even if the
        // card's position in the chain changes.
        Response grip = ui.interact(rect, card.with("grip"), Sense::click_and_drag());
        // A press counts before the pointer has moved, so the grip reacts at once and not just
        // when the drag begins.
        const bool dragged = grip.dragged() || grip.is_pointer_button_down_on;
        if (ui.is_rect_visible(rect)) {
            quorv_studio_kit::paint_grip_dots(ui.painter(), rect,
                                              grip.hovered || dragged ? env.text : linear_fade(env.muted, 0.7f));
        }
        if (grip.hovered) toolkit::set_cursor_icon(ctx, toolkit::CursorIcon::Grab);
        // Set after the hover cursor, because a held grip is usually hovered too and the closed
        // hand should win.
        if (dragged) toolkit::set_cursor_icon(ctx, toolkit::CursorIcon::Grabbing);
        grip = toolkit::on_hover_text_with(ui, grip, [&] {
            return std::string(quorv_studio_kit::studio_text(ctx, "Drag to reorder effect in bass signal chain"));
        });
        // Stored after the hover text has been attached, since that call returns the response to
        // keep.
        env.grip.reset();
        env.grip = grip;
    }

    // Power switch.
    {
        quorv_studio_kit::StatusLed led;
        led.color = env.module_colour;
        // The kind index makes the id distinct for each module kind while the fixed text before it
        // is shared.
        led.id = toolkit::Id::from_text("quorv-stomp-switch").with("bv-stomp").with_index(bv_engine::kind_index(env.kind)).value;
        led.label = env.switch_label;
        led.lit = env.slot->enabled;
        led.armed = env.live;
        led.pulse = env.pulse;
        if (quorv_studio_kit::status_led(ui, led).clicked()) {
            // Asks for the opposite of the state just drawn. The slot is not changed here; the
            // request goes into the action list, followed by one that moves the focus to the same
            // module.
            push_action(actions, UiAction::set_module_enabled(!env.slot->enabled, env.kind));
            push_action(actions, UiAction::focus_module(bv_engine::kind_index(env.kind)));
        }
    }

    // Title area: selects the module and opens or closes the card.
    const Rect title_rect = ui.allocate_exact_size({card_title_width(ui.available_width()), 24.0f}, Sense::hover()).first;
    const Response title = ui.interact(title_rect, card.with("title"), Sense::click_only());
    expand_effect_widget_info(title, ui, env.expanded, env.effect);
    if (title.hovered) {
        if (ui.is_rect_visible(title_rect)) {
            // Filled before the title is painted, so the text and chevron lie on top of the
            // highlight.
            ui.painter().rect_filled(title_rect, CornerRadius::same(6), linear_fade(env.subtle_fill, 0.55f));
        }
        toolkit::set_cursor_icon(ctx, toolkit::CursorIcon::PointingHand);
    }
    // The text is inset by 6 on both sides, while the click area and highlight keep the full
    // rectangle.
    module_card_title(ui, Rect::from_min_max({title_rect.left() + 6.0f, title_rect.top()},
                                             {title_rect.right() - 6.0f, title_rect.bottom()}),
                      env);

    Response reset = icon_button(ui, card.with("reset"), quorv_kit::icons::Undo, env.module_colour, linear_fade(env.muted, 0.75f));
    reset_effect_widget_info(reset, ui, env.effect);
    reset = toolkit::on_hover_text_with(ui, reset, [&] { return effect_text(ctx, "Reset {effect} controls to defaults", env.effect); });
    if (reset.clicked()) push_action(actions, UiAction::reset_module(env.kind));

    // The danger colour appears on hover; at rest the glyph is as muted as its neighbours.
    Response remove = icon_button(ui, card.with("remove"), quorv_kit::icons::Close, env.danger, linear_fade(env.muted, 0.8f));
    remove_effect_widget_info(remove, ui, env.effect);
    remove = toolkit::on_hover_text_with(ui, remove, [&] { return effect_text(ctx, "Remove {effect} from chain", env.effect); });
    if (remove.clicked()) push_action(actions, UiAction::remove_module(env.kind));

    // The click is merely flagged here and the card's open state is left alone. The focus request
    // goes out whether the card is about to open or close, so a click on the title also selects
    // the module.
    if (title.clicked()) {
        env.header_clicked = true;
        push_action(actions, UiAction::focus_module(bv_engine::kind_index(env.kind)));
    }
}

}  // namespace brontavale
