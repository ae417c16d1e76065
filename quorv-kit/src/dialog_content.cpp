/*
 * Draws the parts that dialogs are assembled from: two kinds of footer, the title block, the
 * corner close button and the faded panel. Nothing is remembered between calls. Clicks are written
 * to a reference owned by the caller and it is left alone when there are none, so the caller has
 * to initialise it. Each footer first measures its buttons and then draws either one row or a
 * stack. Groups aligned to the right are filled from the right edge, so their code order is the
 * reverse of what is seen.
 */
#include "quorv_kit/dialog_content.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "quorv_kit/buttons.hpp"
#include "quorv_kit/icons.hpp"
#include "quorv_kit/text_fit.hpp"
#include "toolkit/containers.hpp"
#include "toolkit/widgets.hpp"

namespace quorv_kit {
namespace {

using toolkit::Align;
using toolkit::Layout;

// A least height for the single-row footer; a wrapped status can still make the row taller.
constexpr float FOOTER_ROW_HEIGHT = 28.0f;

bool pressed(const Response& r) { return r.clicked(); }

// Uses the same medium size as the buttons that the footers measure. A different size here would
// make the fit test disagree with what is drawn.
Response medium_button(Ui& ui, std::string_view label, ButtonVariant variant, Icon leading = NO_ICON) {
    KitButton b;
    b.label = label;
    b.variant = variant;
    b.size = ControlSize::Medium;
    b.leading_icon = leading;
    return kit_button(ui, b);
}

// The rightmost button first: the group is laid out from the right edge.
template <class F>
void right_group(Ui& ui, F&& buttons) {
    ui.scope_with_layout(Layout::right_to_left(Align::Center), [&](Ui& group) {
        group.set_item_spacing({8.0f, group.item_spacing().y});
        buttons(group);
    });
}

}  // namespace

void decision_footer_row(Ui& ui, float width, bool busy, const DecisionLabels& labels, bool has_primary,
                         Decision& result) {
    ui.set_width(width);
    // Left to right as the row shows them, the primary one last.
    std::vector<KitButton> buttons;
    // Runs parallel to buttons, so the index of a clicked button also finds its decision. The add
    // helper below pushes to both, which keeps them in step.
    std::vector<Decision> choices;
    const auto add = [&](std::string_view label, ButtonVariant variant, Decision choice, Icon icon = NO_ICON) {
        KitButton b;
        b.label = label;
        b.variant = variant;
        b.size = ControlSize::Medium;
        b.leading_icon = icon;
        buttons.push_back(b);
        choices.push_back(choice);
    };
    if (has_primary) {
        add(labels.discard, ButtonVariant::DangerSoft, Decision::Discard);
        add(labels.cancel, ButtonVariant::Secondary, Decision::Cancel);
        add(labels.primary, ButtonVariant::Primary, Decision::Primary, icons::Save);
    } else {
        add(labels.cancel, ButtonVariant::Secondary, Decision::Cancel);
        add(labels.discard, ButtonVariant::Danger, Decision::Discard);
    }
    ui.add_enabled_ui(!busy, [&](Ui& enabled) {
        enabled.set_width(width);
        // The list is measured with the gap of 8 that right_group uses between its buttons. When
        // the row is too narrow, the same list is drawn as a stack.
        if (!buttons_fit_in_row(enabled, buttons, 8.0f, width)) {
            const int clicked = button_stack(enabled, width, buttons, 8.0f);
            // A negative index means that no button was clicked. With a primary choice, index 2
            // gives Primary; without one, index 1 gives Discard.
            if (clicked >= 0) result = choices[std::size_t(clicked)];
            return;
        }
        enabled.horizontal([&](Ui& row) {
            if (has_primary) {
                // Discard stands alone at the left, away from Primary and Cancel, which share the
                // group at the right. The row reads Discard, Cancel, Primary, the same order as
                // the list used for the stack.
                if (pressed(medium_button(row, labels.discard, ButtonVariant::DangerSoft))) result = Decision::Discard;
                right_group(row, [&](Ui& group) {
                    if (pressed(medium_button(group, labels.primary, ButtonVariant::Primary, icons::Save))) {
                        result = Decision::Primary;
                    }
                    if (pressed(medium_button(group, labels.cancel, ButtonVariant::Secondary))) result = Decision::Cancel;
                });
            } else {
                right_group(row, [&](Ui& group) {
                    // Added first, so Discard ends up at the right edge with Cancel to its left.
                    if (pressed(medium_button(group, labels.discard, ButtonVariant::Danger))) result = Decision::Discard;
                    if (pressed(medium_button(group, labels.cancel, ButtonVariant::Secondary))) result = Decision::Cancel;
                });
            }
        });
    });
}

void dialog_footer_row(Ui& ui, float width, const DialogFooter& footer, FooterChoice& result) {
    ui.set_width(width);
    // Dereferences the status without a test, so it may be called only after checking that there
    // is one.
    const auto status = [&](Ui& left) {
        left.set_width(left.available_width());
        toolkit::label(left, toolkit::RichText(std::string(*footer.status)).with_size(12.0f).with_color(footer.status_color).with_wrap(true));
    };
    KitButton cancel;
    cancel.label = footer.cancel_label;
    cancel.variant = ButtonVariant::Secondary;
    cancel.size = ControlSize::Medium;
    KitButton confirm = cancel;
    confirm.label = footer.confirm_label;
    confirm.variant = footer.confirm_variant;
    // The buttons side by side with room beside them for the status's widest
    // word, or stacked under the status.
    const KitButton pair[2] = {cancel, confirm};
    // Room for the widest word is enough because the status can wrap between words. With a width
    // of 420 and a widest word of 60, 68 is set aside and the buttons must fit in 352. Without a
    // status nothing is set aside.
    const float status_room =
        footer.status ? widest_word_width(ui.ctx(), *footer.status, toolkit::FontId{12.0f, toolkit::FontFamily::proportional()}) + 8.0f
                      : 0.0f;
    if (!buttons_fit_in_row(ui, pair, 8.0f, width - status_room)) {
        ui.vertical([&](Ui& column) {
            column.set_width(width);
            if (footer.status) column.scope_with_layout(Layout::top_down(), status);
            KitButton b = cancel;
            b.full_width = true;
            if (pressed(kit_button(column, b))) result = FooterChoice::Cancel;
            // Only the confirm button follows confirm_enabled. Cancel stays outside this scope, so
            // there is still a way out while the phrase is incomplete.
            column.add_enabled_ui(footer.confirm_enabled, [&](Ui& inner) {
                KitButton c = confirm;
                c.full_width = true;
                if (pressed(kit_button(inner, c))) result = FooterChoice::Confirm;
            });
        });
        return;
    }
    // The buttons are placed first, from the right edge, so that the status
    // on the left wraps in the room they leave instead of running under them.
    ui.scope_with_layout(Layout::right_to_left(Align::Center), [&](Ui& row) {
        row.set_min_height(FOOTER_ROW_HEIGHT);
        row.set_item_spacing({8.0f, row.item_spacing().y});
        row.add_enabled_ui(footer.confirm_enabled, [&](Ui& confirm_ui) {
            if (pressed(medium_button(confirm_ui, footer.confirm_label, footer.confirm_variant))) result = FooterChoice::Confirm;
        });
        if (pressed(medium_button(row, footer.cancel_label, ButtonVariant::Secondary))) result = FooterChoice::Cancel;
        // Leaves only the callback, after the buttons have been placed, and also keeps the status
        // lambda from running without a status.
        if (!footer.status) return;
        row.scope_with_layout(Layout::left_to_right(Align::Center).with_main_wrap(true), status);
    });
}

// The empty RichText values carry just the style, while the words are passed to the label
// separately. The item spacing is cut to 2 so that the title and subtitle read as one block.
void sheet_title_block(Ui& ui, float width, std::string_view title, Color32 title_color,
                       std::optional<std::string_view> subtitle, Color32 subtitle_color) {
    ui.scope_with_layout(Layout::top_down(), [&](Ui& column) {
        column.set_width(width);
        column.set_item_spacing({column.item_spacing().x, 2.0f});
        toolkit::label(column, title, toolkit::RichText("").with_size(15.5f).make_strong().with_color(title_color).with_wrap(true));
        if (subtitle) {
            toolkit::label(column, *subtitle, toolkit::RichText("").with_size(12.0f).with_color(subtitle_color).with_wrap(true));
        }
    });
}

void close_button_body(Ui& ui, std::string_view tooltip, bool& closed) {
    HoverButton b;
    b.label = tooltip;
    b.icon = icons::Close;
    b.size = HoverButtonSize::Medium;
    // Sets the flag but never clears it, so a close already noted by the caller is kept.
    if (hover_button(ui, b).clicked()) closed = true;
}

void apply_layer_opacity(Ui& ui, float opacity) {
    // Multiplies the opacity already in force, so nested fades combine. A value of 1.5 counts as 1
    // and -0.2 as 0, while NaN or infinity leaves the Ui as it was.
    if (std::isfinite(opacity)) ui.multiply_opacity(std::clamp(opacity, 0.0f, 1.0f));
}

void faded_info_header(Ui& ui, float opacity, Rect panel, std::string_view close_label, bool& closed) {
    // A square of 30 points, 10 in from the panel's top and right edges. For a panel with its
    // right edge at 500 and its top at 100, it spans 460 to 490 across and 110 to 140 down.
    const Rect slot = Rect::from_min_max({panel.max.x - 40.0f, panel.min.y + 10.0f}, {panel.max.x - 10.0f, panel.min.y + 40.0f});
    Ui corner = ui.new_child(toolkit::UiBuilder{}.with_max_rect(slot).with_layout(Layout::centered_and_justified(toolkit::Direction::TopDown)));
    // The opacity is applied to the child Ui, so it fades the button and not what the caller draws
    // afterwards in its own Ui.
    apply_layer_opacity(corner, opacity);
    close_button_body(corner, close_label, closed);
}

// Draws the frame inside the faded scope, so that the background and content fade together and the
// opacity ends with the scope. The returned rectangle is the one the frame took up once the
// content had been laid out.
Rect sheet_panel_layer(Ui& ui, float content_opacity, Color32 panel, DialogContent content) {
    return ui.scope([&](Ui& layer) {
        apply_layer_opacity(layer, content_opacity);
        toolkit::Frame frame;
        frame.fill = panel;
        frame.corner_radius = toolkit::CornerRadius::same(12);
        return frame.show(layer, [&](Ui& inner) { content(inner); }).response.rect;
    }).inner;
}

}  // namespace quorv_kit
