// The module card: a rounded frame tinted by the module's accent around its
// header row, status line and, while expanded, its body.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "brontavale/views/palette.hpp"
#include "brontavale/views/rack.hpp"
#include "brontavale/views/records.hpp"
#include "quorv_kit/animation.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/containers.hpp"

namespace brontavale {
namespace {

using bv_engine::ModuleSlot;
using toolkit::Color32;
using toolkit::Id;
using toolkit::Rect;
using toolkit::Ui;

// A key the module does not have reads as 0, which the status checks below take as off.
float card_value_of(ModuleKind kind, const ModuleSlot& slot, std::string_view key) {
    const auto i = bv_engine::module_spec(kind).control_index(key);
    return i ? slot.values[*i] : 0.0f;
}

// The English text doubles as the catalogue key; its translation is shortened to the width left in
// the card, and the line takes its height from the shortened layout.
void status_line(Ui& ui, std::string_view english, Color32 colour) {
    const toolkit::Context& ctx = ui.ctx();
    const toolkit::FontId font{11.0f, toolkit::FontFamily::proportional()};
    const std::string_view text = quorv_studio_kit::studio_text(ctx, quorv_studio_kit::StaticKey::of_static(english));
    const float width = ui.available_width();
    const quorv_kit::ElidedText shown = quorv_kit::elide_text(ctx, text, font, width);
    // The space is claimed before the visibility test, so a card scrolled out of view keeps the
    // same height and only the painting is skipped.
    const Rect rect = ui.allocate_exact_size({width, shown.galley->size().y}, toolkit::Sense::hover()).first;
    if (ui.is_rect_visible(rect)) quorv_kit::paint_text_layout(ui.painter(), rect.left(), rect.top(), shown.galley, colour);
}

}  // namespace

// The constant parts hashed once, at build time: ids are asked for many times a frame.
Id module_card_id(ModuleKind kind) {
    static constexpr Id BASE = Id::from_text("bv-module-card");
    return BASE.with_index(bv_engine::kind_index(kind));
}

// Separate from module_card_id on purpose: this id keys the hover flag and its animation, while
// the card id keys the expand animation and the ids of the knobs.
Id module_card_tile_id(ModuleKind kind) {
    static constexpr Id BASE = Id::from_text("quorv-rack-card").with("bv-card");
    return BASE.with_index(bv_engine::kind_index(kind));
}

// Gives the English key of the line under the header, or nothing when the card needs none. A
// module that is off never has a status, whatever its listen or monitor control still holds.
std::optional<std::string_view> card_status_text(ModuleKind kind, const ModuleSlot& slot, bool expanded) {
    if (!slot.enabled) return std::nullopt;
    switch (kind) {
        case ModuleKind::DynamicEq:
            if (card_value_of(kind, slot, "listen") >= 0.5f) return "Sidechain monitor on";
            return std::nullopt;
        case ModuleKind::Expander:
            // Expanded, the sidechain section's own title says it.
            if (!expanded && card_value_of(kind, slot, "listen") >= 0.5f) return "Sidechain monitor on";
            return std::nullopt;
        case ModuleKind::StereoImage: {
            // The monitor control holds the number of a choice, hence the exact comparisons: 1 and
            // 2 each have a text, and any other value shows no line.
            const float monitor = card_value_of(kind, slot, "monitor");
            if (monitor == 1.0f) return "Mid Solo · Centered";
            if (monitor == 2.0f) return "Side Solo · Centered";
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

// Opacity of the body for an expand progress from 0 to 1. Progress below 0.45 counts as 0.45, so
// the body starts at 0.45 * 0.55 + 0.45 = 0.6975 instead of invisible, and reaches 1 when fully
// open.
float card_body_fade(float expand) { return std::fmax(expand, 0.45f) * 0.55f + 0.45f; }

// Selection outranks being enabled, and hover counts only for a card that is neither: such a card
// goes from the plain border at hover 0 to 22% accent at hover 1.
Color32 card_stroke_color(const quorv_kit::Theme& theme, Color32 accent, bool enabled, bool selected, float hover) {
    float t = 0.0f;
    if (selected) t = theme.dark ? 0.36f : 0.42f;
    else if (enabled) t = theme.dark ? 0.16f : 0.2f;
    else t = hover * 0.22f;
    return quorv_kit::mix_color(theme.border, accent, t);
}

ModuleCardResult module_card(Ui& ui, const ModuleCardInput& in, ActionList& actions, CardBody body) {
    const toolkit::Context& ctx = ui.ctx();
    const quorv_kit::Theme theme = quorv_kit::scoped_theme(ui);
    const bv_engine::ModuleSpec& spec = *in.spec;
    const ModuleSlot& slot = *in.slot;
    const Color32 accent = parse_hex_color(spec.accent);
    const Id card = module_card_id(in.kind);
    // The animation only drives the body's opacity. Whether the body is drawn at all follows
    // in.expanded, so closing removes it at once and the fade is seen on opening.
    const float expand = quorv_kit::transition_value(0.16f, quorv_kit::Easing::EaseOutCubic, ctx, card.with("expand"),
                                                     in.expanded ? 1.0f : 0.0f, theme.reduced_motion, false);

    // The frame's hover animation follows last frame's pointer.
    const Id hover_id = card_hover_id(module_card_tile_id(in.kind));
    // The flag is read here because the stroke is needed before the frame is laid out; this
    // frame's pointer is stored at the end of the function for the next one.
    const float hover = quorv_kit::transition_value(0.1f, quorv_kit::Easing::EaseOutCubic, ctx,
                                                    module_card_tile_id(in.kind), read_card_hover(ctx, hover_id) ? 1.0f : 0.0f,
                                                    theme.reduced_motion, false);
    toolkit::Frame frame;
    frame.inner_margin = toolkit::Margin{11.0f, 11.0f, 8.0f, 8.0f};
    // The condition groups as (enabled or expanded), so a module that is off still gets the raised
    // fill while it is open.
    frame.fill = slot.enabled || in.expanded ? theme.surface_raised : theme.surface;
    frame.stroke = toolkit::Stroke{1.0f, card_stroke_color(theme, accent, slot.enabled, in.selected, hover)};
    frame.corner_radius = toolkit::CornerRadius::same(10);

    const std::string_view effect = quorv_studio_kit::studio_text(ctx, quorv_studio_kit::StaticKey::of_static(spec.name));
    ModuleCardResult result;
    const auto shown = frame.show(ui, [&](Ui& content) {
        content.set_min_width(content.available_width());
        CardHeaderEnv env;
        env.text = theme.text;
        env.muted = theme.text_muted;
        env.subtle_fill = theme.fill_subtle;
        env.danger = theme.danger;
        env.kind = in.kind;
        env.slot = &slot;
        env.live = in.live;
        env.module_colour = accent;
        const std::array<quorv_kit::NamedValue, 1> values{{{"effect", effect}}};
        // One string per thread for every card's label: it is read only while the header is drawn.
        thread_local std::string switch_label;
        // The translated effect name is put into the translated pattern, so an effect shown as
        // "Chorus" gives "Chorus power" in English.
        quorv_kit::format_catalog_text_into(switch_label, quorv_studio_kit::studio_text(ctx, "{effect} power"), values);
        env.switch_label = switch_label;
        env.actions = &actions;
        env.expanded = in.expanded;
        env.effect = effect;
        env.description = quorv_studio_kit::studio_text(ctx, quorv_studio_kit::StaticKey::of_static(spec.description));
        // The header row writes its grip and click back into env, so both can be copied to the
        // result only after this call.
        content.horizontal([&](Ui& row) { card_header_row(env, row); });
        if (env.grip) result.grip = *env.grip;
        result.expand_toggled = env.header_clicked;

        if (const auto status = card_status_text(in.kind, slot, in.expanded)) {
            status_line(content, *status, contrast_text_color(theme.warning, theme.surface));
        }
        if (in.expanded) {
            content.add_space(6.0f);
            // The body draws into a child of its own so that the opacity touches neither the
            // header nor the status line. The child is allocated after drawing, when its size is
            // known, and so counts in the card's height.
            Ui inside = content.new_child(toolkit::UiBuilder{}.with_layout(toolkit::Layout::top_down()));
            inside.multiply_opacity(card_body_fade(expand));
            if (body) body(inside, in, actions);
            content.allocate_child(inside);
        }
        // The content's rectangle grown by the frame's margins is the card's outer rectangle; it
        // serves as the result's rect and places the highlight below.
        return toolkit::expand_by(content.min_rect(), frame.inner_margin);
    });
    result.card = shown.response;
    result.rect = shown.inner;

    const Rect painted = shown.inner;
    constexpr float INSET = 10.0f;  // max(corner radius, 8)
    // The highlight is inset 10 at each end to clear the rounded corners, and a card 24 wide or
    // less goes without it, since under 4 of line would remain.
    if (ui.is_rect_visible(painted) && painted.width() > 2.0f * INSET + 4.0f) {
        const std::uint8_t alpha = !theme.dark ? 125 : slot.enabled ? 16 : 9;
        ui.painter().line_segment({painted.left() + INSET, painted.top() + 1.0f}, {painted.right() - INSET, painted.top() + 1.0f},
                                  toolkit::Stroke{1.0f, Color32::from_white_alpha(alpha)});
    }
    // Stored after the frame is shown, as only then is it known whether the pointer is over the
    // card.
    store_card_hover(ctx, hover_id, shown.response.contains_pointer);
    return result;
}

}  // namespace brontavale
