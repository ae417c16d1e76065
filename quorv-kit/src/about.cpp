/*
 * Draws an About panel, its footer of links and buttons, and small parts for information sheets,
 * and composes the diagnostics text a user can copy. system_info_text builds that text first, then
 * lays out the panel and passes it down to copy_button, which puts it in the toolkit's platform
 * output on a click. Web addresses leave the same way through text_link. Copy feedback and hover
 * motion are looked up in the context under ids derived from the caller's, so those must stay the
 * same from frame to frame. Several layouts measure their labels first and choose an arrangement
 * from the sums.
 */
#include "quorv_kit/about.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "numeric_core/numeric.hpp"
#include "platform/ascii_case.hpp"
#include "platform/system_info.hpp"
#include "quorv_kit/animation.hpp"
#include "quorv_kit/buttons.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/dialog_motion.hpp"
#include "quorv_kit/dialog_texts.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/text.hpp"
#include "quorv_kit/widget_info.hpp"
#include "toolkit/focus.hpp"
#include "toolkit/web_address.hpp"
#include "toolkit/widgets.hpp"

#ifndef QUORV_KIT_PRODUCT_SLUG
// The build may define any of these four itself. Slug and homepage form a pair:
// product_homepage_address gives the homepage only for exactly this slug, so replace them
// together.
#define QUORV_KIT_PRODUCT_SLUG "brontavale"
#endif
#ifndef QUORV_KIT_PRODUCT_HOMEPAGE
#define QUORV_KIT_PRODUCT_HOMEPAGE "https://varnok.software/brontavale"
#endif
#ifndef QUORV_KIT_MAKER_SITE
#define QUORV_KIT_MAKER_SITE "https://varnok.software"
#endif
#ifndef QUORV_KIT_PRIVACY_PAGE
#define QUORV_KIT_PRIVACY_PAGE "https://varnok.software/privacy"
#endif

namespace quorv_kit {
namespace {

using toolkit::Align;
using toolkit::ContextState;
using toolkit::CornerRadius;
using toolkit::FontFamily;
using toolkit::FontId;
using toolkit::Layout;
using toolkit::Pos2;
using toolkit::Rect;
using toolkit::RichText;
using toolkit::Sense;
using toolkit::Stroke;
using toolkit::StrokeKind;
using toolkit::Vec2;

// Carries its own spaces because it joins words inside one string; the footer's middle_dot has
// none and relies on the row's item spacing.
constexpr std::string_view MIDDLE_DOT = " \u00b7 ";

// An opaque colour has the same channels premultiplied or not, so it can be rebuilt with the new
// alpha. A translucent one is scaled instead: `alpha` is then a share of the opacity it already
// has, so 46 multiplies it by about 0.18.
Color32 with_alpha(Color32 c, std::uint8_t alpha) {
    if (c.a() == 255) return Color32::from_srgba_unmultiplied(c.r(), c.g(), c.b(), alpha);
    return c.gamma_multiply(float(alpha) / 255.0f);
}

void about_label(Ui& ui, std::string_view text, float size, Color32 color, bool wrap = false, bool strong = false) {
    RichText t = RichText(std::string(text)).with_size(size).with_family(FontFamily::proportional()).with_color(color).with_wrap(wrap);
    t.strong = strong;
    toolkit::label(ui, std::move(t));
}

void append_row(std::string& out, const AboutRow& row) {
    out.append(row.label).append(": ").append(row.value).push_back('\n');
}

// --- About panel ------------------------------------------------------------------

void about_version_line(Ui& ui, const Theme& th, float padding, std::string_view version, std::string_view build) {
    // The row is 22 high like the pill. Horizontal item spacing is zeroed so that `padding` and
    // the 8-point gap are the only room between items, as the caller's width sum assumes; the
    // toolkit's spacing would push the pair off centre.
    ui.allocate_ui_with_layout({ui.available_width(), 22.0f}, Layout::left_to_right(Align::Center), [&](Ui& row) {
        row.set_item_spacing({0.0f, row.item_spacing().y});
        // Snaps the padding to 1/32 of a point: 10.03 becomes 321/32 = 10.03125.
        row.add_space(std::round(padding * 32.0f) / 32.0f);
        tone_pill(row, th, TonePill{version, NO_ICON, Tone::Info, false, 0.0f});
        if (build.empty()) return;
        row.add_space(8.0f);
        toolkit::label(row, RichText(std::string(build)).with_size(11.5f).with_family(FontFamily::monospace()).with_color(th.text_muted).with_wrap(false));
    });
}

// A wrapping text capped at `width`, centred as a block.
void about_capped_text(Ui& ui, float width, std::string_view text, float size, Color32 color) {
    // The scope keeps the narrower maximum width from reaching the widgets drawn after this text.
    ui.scope([&](Ui& capped) {
        capped.set_max_width(width);
        about_label(capped, text, size, color, true);
    });
}

bool about_copy_row(Ui& ui, Id id, std::string_view text) {
    const DialogTexts texts = dialog_texts(ui.ctx());
    return ui.vertical_centered([&](Ui& col) {
                 return copy_button(col, id.with("copy-info"), texts[DialogText::CopyInfo], texts[DialogText::Copied], text);
             });
}

// `text` is what the copy button copies, while `build` is only shown. Returns true in the frame
// the copy button was clicked.
bool about_panel_body(Ui& ui, const Theme& th, const AboutInfo& info, std::string_view build, std::string_view text) {
    // With no vertical item spacing, the add_space calls below are the whole vertical rhythm of
    // the panel.
    ui.set_item_spacing({ui.item_spacing().x, 0.0f});
    ui.add_space(6.0f);
    icon_tile(ui, th, info.emblem, 66.0f, Tone::Info);
    ui.add_space(14.0f);
    about_label(ui, info.product, 22.0f, th.text, false, true);
    ui.add_space(8.0f);

    const std::string version = "v" + std::string(info.version);
    const float version_width = label_width(ui, version, 11.0f);
    const float build_width = text_width(ui.ctx(), build, FontId{11.5f, FontFamily::monospace()});
    // Repeats tone_pill_size for a pill with neither icon nor dot, so a change there must be made
    // here and in the else branch too. A version text 34 wide and a build text 180 wide give 50 +
    // 8 + 180 = 238; with 300 available the padding is 31 on each side.
    const float pair_width = std::max(version_width + 16.0f, 28.0f) + 8.0f + build_width;
    if (pair_width <= ui.available_width()) {
        const float padding = std::max((ui.available_width() - pair_width) * 0.5f, 0.0f);
        about_version_line(ui, th, padding, version, build);
    } else {
        // Too long for one line (long build labels, as in Russian): the build line
        // wraps under the version, centred, so it never pushes the panel wider.
        about_version_line(ui, th, std::max((ui.available_width() - std::max(version_width + 16.0f, 28.0f)) * 0.5f, 0.0f),
                           version, "");
        ui.add_space(4.0f);
        ui.scope([&](Ui& capped) {
            capped.set_max_width(ui.available_width());
            toolkit::label(capped, RichText(std::string(build))
                                       .with_size(11.5f)
                                       .with_family(FontFamily::monospace())
                                       .with_color(th.text_muted)
                                       .with_wrap(true));
        });
    }

    // Leaves 24 points free beside the text, but the cap stops shrinking at 180: 300 available
    // gives 276, and anything under 204 gives 180.
    const float cap = std::max(ui.available_width() - 24.0f, 180.0f);
    if (info.description && !info.description->empty()) {
        ui.add_space(10.0f);
        about_capped_text(ui, cap, *info.description, 12.5f, th.text_muted);
    }
    if (info.note) {
        ui.add_space(8.0f);
        about_capped_text(ui, cap, *info.note, 12.0f, mix_color(th.text, th.text_muted, 0.22f));
    }
    ui.add_space(12.0f);
    return about_copy_row(ui, info.copy_id, text);
}

// --- Footer -----------------------------------------------------------------------

void middle_dot(Ui& ui, Color32 color) { about_label(ui, "\u00b7", 11.0f, color); }

// A dot goes before each link, not after it, so leaving out the web link (no address or no label)
// leaves no stray dot behind. The two ids under `salt` keep the links' hover motions apart.
void link_group(Ui& ui, const AboutTexts& texts, std::string_view homepage, Id salt, const LinkStyle& style,
                const Theme& th) {
    ui.horizontal_wrapped([&](Ui& row) {
        row.set_item_spacing({6.0f, 6.0f});
        about_label(row, texts.lead, 11.0f, th.text_muted);
        if (!homepage.empty() && !texts.web_link.empty()) {
            middle_dot(row, th.text_muted);
            text_link(row, style, salt.with("link-web"), texts.web_link, homepage);
        }
        middle_dot(row, th.text_muted);
        text_link(row, style, salt.with("link-priv"), texts.privacy_link, privacy_page_address());
    });
}

// Shared by drawing and measuring: product_homepage_link takes its row height from this same look.
KitButton footer_button_look(std::string_view label, Icon icon) {
    KitButton b;
    b.label = label;
    b.leading_icon = icon;
    b.variant = ButtonVariant::Ghost;
    b.size = ControlSize::Small;
    return b;
}

// Writes `result` only on a click and never clears it, so the caller sets the starting value
// before each frame.
void footer_button(Ui& ui, std::string_view label, Icon icon, std::uint8_t value, std::uint8_t& result) {
    if (kit_button(ui, footer_button_look(label, icon)).clicked()) result = value;
}

}  // namespace

// --- Diagnostics text -------------------------------------------------------------

const std::string& platform_text() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and the machine name is asked for once.
    static const std::string text = "Linux" + std::string(MIDDLE_DOT) + platform::machine_name();
    return text;
}

// Takes the platform as an argument, so the result depends on nothing but its inputs. Each line
// ends in a newline, the last included: product "App", version "1.2" and a first row "Build" /
// "Beta" begin "App v1.2", then "Build: Beta", then the platform row, the extra rows in their
// order and the optional last row.
std::string compose_system_info(const AboutInfo& info, const AboutLabels& labels, std::string_view platform) {
    std::string out;
    out.append(info.product).append(" v").append(info.version).push_back('\n');
    append_row(out, labels.first);
    append_row(out, {labels.platform_label, platform});
    for (const AboutRow& row : info.extra_rows) append_row(out, row);
    if (info.last_row) append_row(out, *info.last_row);
    return out;
}

std::string compose_system_info(const AboutInfo& info, const AboutLabels& labels) {
    return compose_system_info(info, labels, platform_text());
}

bool system_info_text(Ui& ui, const Theme& th, const AboutInfo& info, const AboutLabels& labels) {
    const std::string text = compose_system_info(info, labels);
    // The fallback wording is for the shown line only. `text` was composed above from the labels
    // as given, so an empty first value stays empty in what is copied.
    const std::string_view build_label =
        labels.first.value.empty() ? dialog_texts(ui.ctx())[DialogText::OfficialDirectRelease] : labels.first.value;
    const std::string build = std::string(build_label) + std::string(MIDDLE_DOT) + platform_text();
    return ui.vertical_centered([&](Ui& col) { return about_panel_body(col, th, info, build, text); });
}

// --- Copy button ------------------------------------------------------------------

bool copy_button(Ui& ui, Id id, std::string_view label, std::string_view copied_label, std::string_view text) {
    // The feedback state is read before the button is drawn and its clock is started after a
    // click, so the copied label and check icon appear from the next call on, not in the click's
    // own frame.
    const toolkit::Context& ctx = ui.ctx();
    const bool copied = copy_feedback_active(ctx, id);
    KitButton b;
    b.label = copied ? copied_label : label;
    b.leading_icon = copied ? icons::Check : icons::Copy;
    const Response response = kit_button(ui, b);
    // Tests visibility with the ring at its full 10-point reach, so a button just outside the clip
    // still shows the part of its ring that is inside.
    if (const std::optional<float> f = pulse_active(ctx, id); f && ui.is_rect_visible(response.rect.expand(10.0f))) {
        // Quadratic ease-out: the ring moves fast at first and fades as it grows. At f = 0.5, e is
        // 0.75, so the ring stands 7.5 points out with alpha 0.25 * 140 = 35.
        const float e = 1.0f - (1.0f - *f) * (1.0f - *f);
        const Theme th = scoped_theme(ui);
        ui.painter().rect_stroke(response.rect.expand(e * 10.0f), CornerRadius::same(8),
                                 Stroke{1.5f, with_alpha(th.success, numeric_core::saturating_byte((1.0f - e) * 140.0f))}, StrokeKind::Middle);
    }
    if (!response.clicked()) return false;
    ctx.write([&](ContextState& s) { s.platform_output.copied_text = std::string(text); });
    start_effect_clock(ctx, id);
    return true;
}

// --- Pills and rules --------------------------------------------------------------

toolkit::Vec2 tone_pill_size(const Ui& ui, const TonePill& pill) {
    // Must add up to what tone_pill advances while drawing: 8 points of padding at each side, 16
    // for an icon (12 and a 4 gap), 13 for a pulsing dot (29 is 16 + 13). A 30-point text with
    // both needs 30 + 16 + 29 = 75; it is drawn from 37 to 67, leaving 8 at the right.
    const float w = label_width(ui, pill.text, 11.0f) + (pill.icon != NO_ICON ? 16.0f : 0.0f) + (pill.pulsing ? 29.0f : 16.0f);
    return {std::max(w, 28.0f), 22.0f};
}

Response tone_pill(Ui& ui, const Theme& th, const TonePill& pill) {
    const Color32 c = tone_color(th, pill.tone);
    // Room is allocated before the visibility test, so a pill scrolled out of view still takes its
    // place and the layout does not shift.
    auto [rect, response] = ui.allocate_exact_size(tone_pill_size(ui, pill), Sense::hover());
    if (!ui.is_rect_visible(rect)) return response;
    const toolkit::Painter& painter = ui.painter();
    painter.rect_filled(rect, CornerRadius::same(5), mix_color(th.surface, c, th.dark ? 0.15f : 0.09f));
    painter.rect_stroke(rect, CornerRadius::same(5), Stroke{1.0f, with_alpha(c, th.dark ? 62 : 46)}, StrokeKind::Inside);
    float x = rect.left() + 8.0f;
    const float y = rect.center().y;
    if (pill.pulsing) {
        // One full wave per unit of phase, so running from 0 to 1 and starting over shows no jump.
        // Phase 0 gives d = 0, a halo of radius 3 and strength 0.45 * 84; phase 0.5 gives d = 1,
        // radius 4.4 and strength 84.
        const float d = 0.5f - 0.5f * std::cos(2.0f * 3.14159265358979f * pill.phase);
        painter.circle_filled({x + 3.5f, y}, 1.4f * d + 3.0f, with_alpha(c, numeric_core::saturating_byte((0.55f * d + 0.45f) * 84.0f)));
        painter.circle_filled({x + 3.5f, y}, 2.3f, c);
        x += 13.0f;
    }
    if (pill.icon != NO_ICON) {
        paint_icon(pill.icon, painter, Rect::from_center_size({x + 6.0f, y}, {12.0f, 12.0f}), c);
        x += 16.0f;
    }
    const Galley text = layout_single_line(ui.ctx(), pill.text, FontId{11.0f, FontFamily::proportional()});
    paint_text_layout(painter, x, y - text->rect.height() * 0.5f, text, th.text);
    return response;
}

void divider_rule(Ui& ui, const Theme& th) {
    const Rect rect = ui.allocate_space({std::max(ui.available_width(), 1.0f), 1.0f});
    if (ui.is_rect_visible(rect)) ui.painter().rect_filled(rect, CornerRadius{}, th.border);
}

// --- Information sheet ------------------------------------------------------------

void info_sheet_header(Ui& ui, const Theme& th, const InfoHeader& header, float text_width) {
    // Takes 42 for the tile, 14 for the gap and then `text_width`, so the caller needs 56 points
    // beyond the text. The column is set to that width even for a short title, and its height
    // grows with the wrapped lines.
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({14.0f, row.item_spacing().y});
        icon_tile(row, th, header.icon, 42.0f, header.tone);
        row.allocate_ui_with_layout({text_width, 0.0f}, Layout::top_down(), [&](Ui& col) {
            col.set_width(text_width);
            col.set_item_spacing({col.item_spacing().x, 5.0f});
            about_label(col, header.title, 16.5f, th.text, true, true);
            if (!header.body.empty()) about_label(col, header.body, 12.5f, th.text_muted, true);
        });
    });
}

Icon file_kind_icon(std::string_view name) {
    struct Kind {
        std::array<std::string_view, 6> endings;
        Icon icon;
    };
    static constexpr std::array<Kind, 4> KINDS{{
        {{".wav", ".mp3", ".flac", ".m4a", ".ogg", ".aiff"}, 57},
        {{".mid", ".midi", ".mxl", ".musicxml"}, 115},
        {{".json", ".pcap", ".pcapng"}, 56},
        {{".pdf", ".md", ".txt"}, 54},
    }};
    for (const Kind& kind : KINDS) {
        for (std::string_view ending : kind.endings) {
            // Shorter lists leave empty entries in the six-place array. They must be skipped,
            // since any name ends with an empty string and the second row would then claim every
            // name the first did not. ASCII case is ignored, so "Take.WAV" gives 57.
            if (!ending.empty() && platform::ends_with_ignoring_ascii_case(name, ending)) return kind.icon;
        }
    }
    return 197;
}

// --- Links and the About footer ---------------------------------------------------

Response text_link(Ui& ui, const LinkStyle& style, Id state_id, std::string_view label, std::string_view address) {
    // The link describes itself and advances its hover motion before the visibility test, so both
    // go on while it is scrolled out of view. At least 18 points of height are allocated, which
    // gives small text a taller click area; the text is centred in it.
    const toolkit::Context& ctx = ui.ctx();
    const Galley text = layout_single_line(ctx, label, FontId{11.0f, FontFamily::proportional()});
    const Vec2 size{text->rect.width(), std::max(text->rect.height(), 18.0f)};
    auto [rect, response] = ui.allocate_exact_size(size, Sense::click_only());
    text_link_widget_info(response, ui, label);
    if (response.hovered) ctx.write([](ContextState& s) { s.platform_output.cursor_icon = toolkit::CursorIcon::PointingHand; });
    // Keyboard focus lights the link as hovering does, but only while the toolkit says focus
    // should be shown.
    const bool lit = response.hovered || (response.has_focus() && toolkit::focus_visible(ctx));
    const float amount = hover_motion(ctx, state_id, lit);
    const Color32 colour = mix_color(style.normal, style.hover, amount);
    if (ui.is_rect_visible(rect)) {
        const float top = rect.center().y - text->rect.height() * 0.5f;
        paint_text_layout(ui.painter(), rect.left(), top, text, colour);
        // The underline fades in with the motion, and the threshold drops its faintest stage. An
        // amount of 0.4 gives alpha 70, a full 1 gives 175.
        if (amount > 0.05f) {
            const std::uint8_t alpha = numeric_core::saturating_byte(amount * 175.0f);
            const float y = top + text->rect.height();
            if (alpha > 0) {
                ui.painter().line_segment({rect.left(), y}, {rect.left() + text->rect.width(), y},
                                          Stroke{1.0f, alpha == 255 ? colour : with_alpha(colour, alpha)});
            }
        }
    }
    // An address that is not a web address opens nothing, though the returned response still
    // reports the click.
    if (response.clicked() && toolkit::is_web_address(address)) {
        ctx.write([&](ContextState& s) { s.platform_output.open_url = std::string(address); });
    }
    return response;
}

// Exact, case-sensitive match; other slugs give nullopt, which product_homepage_link turns into
// the maker's site.
std::optional<std::string_view> product_homepage_address(std::string_view slug) {
    if (slug == QUORV_KIT_PRODUCT_SLUG) return std::string_view(QUORV_KIT_PRODUCT_HOMEPAGE);
    return std::nullopt;
}
std::string_view maker_site_address() { return QUORV_KIT_MAKER_SITE; }
std::string_view privacy_page_address() { return QUORV_KIT_PRIVACY_PAGE; }

void product_homepage_link(Ui& ui, const AboutSettings& settings, const AboutTexts& texts, Id salt,
                           const LinkStyle& style, std::uint8_t& result) {
    const Theme th = scoped_theme(ui);
    const std::string_view homepage = product_homepage_address(settings.product_slug).value_or(maker_site_address());
    // Estimates the width of link_group on one line: 18 stands for a dot and the 6-point gaps
    // around it. Each button below counts as its label plus 40, with 6 between two.
    float links = label_width(ui, texts.lead, 11.0f) + 18.0f + label_width(ui, texts.privacy_link, 11.0f);
    if (!texts.web_link.empty()) links += label_width(ui, texts.web_link, 11.0f) + 18.0f;
    float buttons = 0.0f;
    if (settings.button_a) buttons += label_width(ui, texts.button_a, 12.0f) + 40.0f;
    if (settings.button_b) buttons += label_width(ui, texts.button_b, 12.0f) + 40.0f;
    if (settings.button_a && settings.button_b) buttons += 6.0f;
    const bool any_button = settings.button_a || settings.button_b;

    // Stacks the footer when links, buttons and a 16-point gap exceed the room: links of 230 and
    // buttons of 90 and 110 need 230 + 206 + 16 = 452, so 440 stacks and 460 stays on one line.
    // Without buttons this is skipped, as link_group wraps by itself.
    if (any_button && links + buttons + 16.0f > ui.available_width()) {
        ui.vertical([&](Ui& col) {
            col.set_item_spacing({col.item_spacing().x, 6.0f});
            col.horizontal_wrapped([&](Ui& row) {
                if (settings.button_b) footer_button(row, texts.button_b, icons::Keyboard, 3, result);
                if (settings.button_a) footer_button(row, texts.button_a, 54, 2, result);
            });
            link_group(col, texts, homepage, salt, style, th);
        });
        return;
    }
    ui.horizontal([&](Ui& row) {
        if (!any_button) {
            link_group(row, texts, homepage, salt, style, th);
            return;
        }
        // The 12 spare points absorb error in the estimate, so the links do not wrap in a row that
        // was found wide enough.
        row.allocate_ui_with_layout({std::min(links + 12.0f, row.available_width()), 18.0f}, Layout::left_to_right(Align::Center),
                                    [&](Ui& group) { link_group(group, texts, homepage, salt, style, th); });
        const float height = std::max(kit_button_size(row, footer_button_look(texts.button_a, 54)).y, 18.0f);
        // Filled from the right edge, so the button added first ends up rightmost. Adding button_a
        // before button_b therefore shows them in the same reading order as the stacked layout,
        // which adds them the other way round.
        row.allocate_ui_with_layout({row.available_width(), height}, Layout::right_to_left(Align::Center), [&](Ui& right) {
            right.set_item_spacing({6.0f, right.item_spacing().y});
            if (settings.button_a) footer_button(right, texts.button_a, 54, 2, result);
            if (settings.button_b) footer_button(right, texts.button_b, icons::Keyboard, 3, result);
        });
    });
}

}  // namespace quorv_kit
