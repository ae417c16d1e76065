/*
 * Draws the update dialog from the state, version and texts passed in, and keeps nothing between
 * calls. update_dialog chooses the modal's header from the state and then has the modal run a body
 * and a footer. Clicks start no work here: they are collected as UpdateAction values and returned
 * with a close flag for the caller to apply. The helpers at the top measure text first and reserve
 * room, so that icons, labels and badges share a row without overlapping.
 */
#include "update_kit/update_dialog.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "quorv_kit/buttons.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/notice.hpp"
#include "quorv_kit/progress.hpp"
#include "quorv_kit/text.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/toggle.hpp"
#include "quorv_kit/tone.hpp"
#include "toolkit/containers.hpp"
#include "toolkit/widgets.hpp"

namespace update_kit {
namespace {

using quorv_kit::Icon;
using quorv_kit::Theme;
using quorv_kit::Tone;
using toolkit::Align;
using toolkit::Layout;
using toolkit::Ui;
using toolkit::Vec2;
namespace us = update_state;

constexpr Icon ICON_ARROW = quorv_kit::icons::ArrowRight;       // 10
constexpr Icon ICON_FOLDER = 50;                                // family A
constexpr Icon ICON_DOWNLOAD = 61;                              // family A
constexpr Icon ICON_REFRESH = quorv_kit::icons::Refresh;        // 93
constexpr Icon ICON_ALERT = quorv_kit::icons::AlertCircle;      // 134
constexpr Icon ICON_CHECK = quorv_kit::icons::CheckCircle;      // 139
constexpr Icon ICON_CLOCK = quorv_kit::icons::Clock;            // 197
constexpr Icon ICON_CLOUD = quorv_kit::icons::CloudDownload;    // 209

constexpr float BADGE_PADDING = 14.0f;  // the badge's 7 points each side
constexpr float BADGE_TEXT = 11.0f;

toolkit::FontId body_font(float size) { return {size, toolkit::FontFamily::proportional()}; }
// Strong text is the emphasis face the kit's heading style names.
toolkit::FontId strong_font(const Ui& ui, float size) {
    toolkit::FontId f = ui.style()->font(toolkit::TextStyle::Heading);
    f.size = size;
    return f;
}

// One line of text cut with the kit's ellipsis to `max_width`, vertically
// centred in a slot `height` high.
void fitted_text(Ui& ui, std::string_view text, const toolkit::FontId& font, toolkit::Color32 colour, float max_width,
                 float height) {
    // Callers subtract icon and badge widths from their room, so in a narrow window the result can
    // fall below zero; it is clamped here.
    const quorv_kit::ElidedText fitted = quorv_kit::elide_text(ui.ctx(), text, font, std::max(0.0f, max_width));
    const Vec2 size = fitted.galley->size();
    // Reserves the width of the text as cut, not max_width, so the next item follows it directly.
    // Text taller than the slot makes the slot grow.
    const auto [rect, response] = ui.allocate_exact_size({size.x, std::max(height, size.y)}, toolkit::Sense::hover());
    // The full text is offered on hover only when part of it was cut away.
    if (fitted.elided) (void)toolkit::on_hover_text(ui, response, std::string(text));
    if (ui.is_rect_visible(rect)) {
        // Half the text height above the centre: in a slot 28 high, text 16 high starts 14 - 8 = 6
        // points down.
        quorv_kit::paint_text_layout(ui.painter(), rect.min.x, rect.center().y - 0.5f * size.y, fitted.galley, colour);
    }
}

// The sample has a capital and a descender, so the height does not hang on which letters a label
// happens to contain.
float text_height(const Ui& ui, const toolkit::FontId& font) {
    return quorv_kit::layout_single_line(ui.ctx(), "Ag", font)->size().y;
}

// Reserves a slot as high as the row and centres the square icon in it: a 15-point icon in a
// 28-point row leaves 6.5 points above and below.
void icon(Ui& ui, Icon id, float size, toolkit::Color32 colour, float height) {
    const auto [rect, response] = ui.allocate_exact_size({size, std::max(size, height)}, toolkit::Sense::hover());
    const toolkit::Rect square = toolkit::Rect::from_center_size(rect.center(), {size, size});
    if (ui.is_rect_visible(rect)) quorv_kit::paint_icon(id, ui.painter(), square, colour);
}

// Worked out before the badge is drawn, because split_row needs the width in advance. The text
// size and padding must agree with what the kit's badge uses, or the room set aside will not fit.
float badge_width(const Ui& ui, std::string_view text) { return quorv_kit::label_width(ui, text, BADGE_TEXT) + BADGE_PADDING; }

// A full-width row `height` high: `left` lays out left to right with the
// room `right_width` leaves, then `right` right to left in the rest, both
// vertically centred.
template <class L, class R>
void split_row(Ui& ui, float height, float spacing, float right_width, L&& left, R&& right) {
    const float width = ui.available_width();
    ui.allocate_ui_with_layout({width, height}, Layout::left_to_right(Align::Center), [&](Ui& row) {
        row.set_item_spacing({spacing, 0.0f});
        // With 300 points available, 60 for the right side and a spacing of 10, the left side is
        // told it has 230. It gets this as a number and must cut its own text to fit.
        left(row, std::max(0.0f, width - right_width - spacing));
        // Takes whatever width is left and fills it from the right, so the right part keeps to the
        // edge even when the left part is short.
        row.allocate_ui_with_layout({row.available_width(), height}, Layout::right_to_left(Align::Center), [&](Ui& end) {
            end.set_item_spacing({spacing, 0.0f});
            right(end);
        });
    });
}

// The framed panel several states draw in.
template <class F>
void panel(Ui& ui, const Theme& theme, F&& content) {
    toolkit::Frame frame;
    frame.fill = theme.dark ? theme.surface : theme.background;
    frame.stroke = toolkit::Stroke{1.0f, theme.border};
    frame.corner_radius = toolkit::CornerRadius::same(10);
    frame.inner_margin = toolkit::Margin{14.0f, 14.0f, 13.0f, 13.0f};
    frame.show(ui, [&](Ui& inner) {
        // Stretches the frame to the full width; without this it would shrink to narrow content.
        inner.set_min_width(inner.available_width());
        content(inner);
    });
}

void notice(Ui& ui, std::string_view salt, std::string_view title, std::string_view body, Tone tone) {
    quorv_kit::NoticeBanner banner;
    banner.title = title;
    banner.body = body;
    banner.dismiss_label = "Dismiss";
    // Callers pass a different salt for each banner, which keeps their ids apart even when two
    // share a title.
    banner.id_salt = toolkit::Id::from_text(salt).value;
    banner.tone = tone;
    (void)quorv_kit::notice_banner(ui, banner);
}

// Draws a progress bar in one of two ways: callers with unknown progress pass busy with a fraction
// of 0 and no value text, while the download passes its real fraction and amounts.
void bar(Ui& ui, std::string_view salt, std::string_view label, std::optional<std::string_view> value, float fraction,
         float height, bool busy) {
    quorv_kit::ProgressBar b;
    b.label = label;
    b.value_text = value;
    b.id_salt = toolkit::Id::from_text(salt).value;
    b.fraction = fraction;
    b.height = height;
    b.tone = Tone::Info;
    b.busy = busy;
    (void)quorv_kit::progress_bar(ui, b);
}

// Writes one decimal place, with a point whatever the locale. The buffer is ample for the megabyte
// figures: the largest 64-bit byte count gives 18446744073709.6, which is 16 characters. If the
// conversion failed, nothing would be appended.
void append_decimal(std::string& out, double value) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
    if (ec == std::errc{}) out.append(buf, end);
}

// The fraction of a download: none received of nothing is empty; more than
// the total is full.
float download_fraction(std::uint64_t received, std::uint64_t total) {
    // Avoids dividing zero by zero, which would give a fraction that is not a number.
    if (total == 0) return 0.0f;
    // 50 of 200 bytes gives 0.25, while 250 of 200 is held at 1. The division is done in double,
    // since a float would round large byte counts first.
    return static_cast<float>(std::min(1.0, static_cast<double>(received) / static_cast<double>(total)));
}

// Shows a check mark and a label on the left and the running version as a badge on the right.
void draw_up_to_date(Ui& ui, const Theme& theme, std::string_view app_version, const UpdateTexts& texts) {
    const std::string version = version_text(app_version);
    const toolkit::FontId font = strong_font(ui, 13.5f);
    // The row is at least as high as its 17-point icon and grows with a larger font; icon and
    // label both use this height, so their centres line up.
    const float height = std::max(17.0f, text_height(ui, font));
    split_row(ui, height, 10.0f, badge_width(ui, version),
              [&](Ui& row, float room) {
                  icon(row, ICON_CHECK, 17.0f, theme.success, height);
                  // What is left after the icon's 17 points and the 10-point gap that follows it.
                  fitted_text(row, texts.up_to_date_label, font, theme.text, room - 17.0f - 10.0f, height);
              },
              [&](Ui& end) { (void)quorv_kit::badge(end, {version, Tone::Success}); });
}

// Draws two rows: the label with the download size, then the step from the running version to the
// offered one.
void draw_available(Ui& ui, const Theme& theme, std::string_view app_version, const us::Available& a,
                    const UpdateTexts& texts) {
    const toolkit::FontId font = strong_font(ui, 13.5f);
    const std::string size = megabytes_text(a.download.size);
    const float height = text_height(ui, font);
    ui.set_item_spacing({8.0f, 10.0f});
    // The size is measured at 11.5 points, the font size it is drawn with below; change both
    // together, or the label will get the wrong room.
    split_row(ui, height, 8.0f, quorv_kit::label_width(ui, size, 11.5f),
              [&](Ui& row, float room) { fitted_text(row, texts.new_version_label, font, theme.text, room, height); },
              [&](Ui& end) { fitted_text(end, size, body_font(11.5f), theme.text_muted, end.available_width(), height); });
    // Reads from left to right, for instance v1.4.0, an arrow, v1.5.0, with the offered version in
    // the stronger tone.
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({8.0f, 0.0f});
        (void)quorv_kit::badge(row, {version_text(app_version), Tone::Neutral});
        icon(row, ICON_ARROW, 13.0f, theme.text_muted, text_height(row, body_font(BADGE_TEXT)) + 6.0f);
        (void)quorv_kit::badge(row, {version_text(a.download.version), Tone::Info});
    });
}

// An error here comes from a failed hand-off or a failed attempt to show the installer. It is
// drawn above the panel and does not replace it, so the installer stays within reach.
void draw_downloaded(Ui& ui, const Theme& theme, const us::Downloaded& d, const UpdateTexts& texts,
                     std::vector<UpdateAction>& actions) {
    if (d.error) {
        notice(ui, "uk-ready-err", texts.incomplete_notice, *d.error, Tone::Danger);
        ui.add_space(0.0f);
    }
    panel(ui, theme, [&](Ui& inner) {
        inner.set_item_spacing({10.0f, 10.0f});
        const toolkit::FontId font = strong_font(inner, 13.5f);
        const std::string version = version_text(d.download.version);
        const std::string size = megabytes_text(d.download.size);
        const float height = std::max(17.0f, text_height(inner, font));
        split_row(inner, height, 10.0f, quorv_kit::label_width(inner, size, 11.5f),
                  [&](Ui& row, float room) {
                      icon(row, ICON_CHECK, 17.0f, theme.success, height);
                      // The badge has first claim on the room and the label is cut to what
                      // remains: with 300 points and a 60-point badge, 300 - 17 - 10 - 60 - 10
                      // leaves 203.
                      const float label_room = room - 17.0f - 10.0f - badge_width(row, version) - 10.0f;
                      fitted_text(row, texts.new_version_label, font, theme.text, label_room, height);
                      (void)quorv_kit::badge(row, {version, Tone::Success});
                  },
                  [&](Ui& end) { fitted_text(end, size, body_font(11.5f), theme.text_muted, end.available_width(), height); });
        quorv_kit::KitButton show;
        show.label = texts.show_installer_button;
        show.leading_icon = ICON_FOLDER;
        show.variant = quorv_kit::ButtonVariant::Ghost;
        show.size = quorv_kit::ControlSize::Small;
        // Passes the installer's path along; show_installer in the controller uses it to tell
        // whether a late error still concerns the installer on offer.
        if (quorv_kit::kit_button(inner, show).clicked()) actions.emplace_back(std::in_place_type<update_action::ShowInstaller>, d.installer);
    });
}

struct HeaderLook {
    Icon icon;
    Tone tone;
};

// Picks the header's icon and tone by the position of the state in the UpdateState variant. The
// rows must follow the order of its alternatives, so reordering the variant means reordering the
// table.
HeaderLook header_look(const UpdateState& state) {
    static constexpr HeaderLook LOOKS[] = {
        {ICON_CLOUD, Tone::Info},    {ICON_CLOUD, Tone::Info},    {ICON_CHECK, Tone::Success}, {ICON_DOWNLOAD, Tone::Info},
        {ICON_DOWNLOAD, Tone::Info}, {ICON_DOWNLOAD, Tone::Info}, {ICON_DOWNLOAD, Tone::Info}, {ICON_CHECK, Tone::Success},
        {ICON_ALERT, Tone::Danger},  {ICON_ALERT, Tone::Warning},
    };
    // Catches a state added without a row, but not two rows in the wrong order.
    static_assert(std::size(LOOKS) == std::variant_size_v<UpdateState>);
    return LOOKS[state.index()];
}

}  // namespace

std::string version_text(std::string_view version) { return "v" + std::string(version); }

// Uses decimal megabytes, so 52,428,800 bytes reads "52.4 MB". The text must end in a space and
// the two-letter unit, because the download bar cuts off exactly three characters.
std::string megabytes_text(std::uint64_t bytes) {
    std::string out;
    append_decimal(out, static_cast<double>(bytes) / 1'000'000.0);
    out += " MB";
    return out;
}

// Draws the part of the body that depends on the state. Idle has no branch and draws nothing, and
// a new state without a branch would likewise compile and stay blank. Of all the branches, only
// Downloaded can add an action.
void draw_update_state(Ui& ui, std::string_view app_version, const UpdateState& state, const UpdateTexts& texts,
                       std::vector<UpdateAction>& actions) {
    const Theme theme = quorv_kit::scoped_theme(ui);
    std::visit(
        [&]<class S>(const S& s) {
            if constexpr (std::is_same_v<S, us::Checking>) {
                // A check has no measurable progress, so the bar is drawn busy, without a fraction
                // or a value.
                panel(ui, theme, [&](Ui& p) { bar(p, "uk-checking-bar", texts.checking_label, std::nullopt, 0.0f, 6.0f, true); });
            } else if constexpr (std::is_same_v<S, us::UpToDate>) {
                panel(ui, theme, [&](Ui& p) { draw_up_to_date(p, theme, app_version, texts); });
            } else if constexpr (std::is_same_v<S, us::Available>) {
                panel(ui, theme, [&](Ui& p) { draw_available(p, theme, app_version, s, texts); });
            } else if constexpr (std::is_same_v<S, us::Downloading>) {
                std::string value = megabytes_text(s.received);
                // Turns "12.3 MB" into "12.3", so the whole value reads "12.3 / 52.4 MB".
                value.resize(value.size() - 3);  // the unit once, after the total
                value += " / " + megabytes_text(s.total);
                panel(ui, theme, [&](Ui& p) {
                    bar(p, "uk-download-bar", texts.downloading_label, value, download_fraction(s.received, s.total), 7.0f, false);
                });
            } else if constexpr (std::is_same_v<S, us::Downloaded>) {
                draw_downloaded(ui, theme, s, texts, actions);
            } else if constexpr (std::is_same_v<S, us::Installing>) {
                panel(ui, theme, [&](Ui& p) { bar(p, "uk-installing-bar", texts.preparing_label, std::nullopt, 0.0f, 6.0f, true); });
            } else if constexpr (std::is_same_v<S, us::AwaitingRestart>) {
                notice(ui, "uk-done-callout", texts.ready_notice, {}, Tone::Success);
            } else if constexpr (std::is_same_v<S, us::Failed>) {
                notice(ui, "uk-error-callout", texts.incomplete_notice, s.text, Tone::Danger);
            } else if constexpr (std::is_same_v<S, us::Incomplete>) {
                notice(ui, "uk-incomplete-callout", texts.incomplete_notice, {}, Tone::Warning);
            }
        },
        state);
}

// Gathers what the modal needs for its frame. Only the icon and tone follow the state; the title
// and width stay the same, so the dialog keeps its width as an update proceeds.
quorv_kit::ModalOptions update_modal_options(toolkit::Id id, std::string_view subtitle, std::string_view close_label,
                                             const UpdateState& state, const UpdateTexts& texts) {
    const HeaderLook look = header_look(state);
    quorv_kit::ModalOptions o;
    o.id = id;
    o.title = texts.title;
    o.subtitle = subtitle;
    o.close_label = close_label;
    o.width = UPDATE_DIALOG_WIDTH;
    o.icon = look.icon;
    o.tone = look.tone;
    return o;
}

// Draws the state's panel or notice, a separating line and then the row with the automatic-check
// switch, which is present in every state.
void update_dialog_body(Ui& ui, std::string_view app_version, bool automatic, const UpdateState& state,
                        const UpdateTexts& texts, std::vector<UpdateAction>& actions) {
    const Theme theme = quorv_kit::scoped_theme(ui);
    ui.set_item_spacing({ui.item_spacing().x, 14.0f});
    // Idle has nothing to show above the switch, so the separator is left out as well.
    if (!std::holds_alternative<us::Idle>(state)) {
        draw_update_state(ui, app_version, state, texts, actions);
        // Reserves a strip one point high across the full width, so the line takes part in the
        // layout and gets the same spacing as its neighbours.
        const auto [rect, response] = ui.allocate_exact_size({ui.available_width(), 1.0f}, toolkit::Sense::hover());
        ui.painter().line_segment({rect.min.x, rect.center().y}, {rect.max.x, rect.center().y}, {1.0f, theme.border});
    }
    constexpr float ROW = 28.0f;
    constexpr float TOGGLE_WIDTH = 38.0f;  // the kit's switch without a drawn label
    split_row(ui, ROW, 10.0f, TOGGLE_WIDTH,
              [&](Ui& row, float room) {
                  icon(row, ICON_CLOCK, 15.0f, theme.accent_strong, ROW);
                  fitted_text(row, texts.auto_check_label, body_font(13.0f), theme.text, room - 15.0f - 10.0f, ROW);
              },
              [&](Ui& end) {
                  // A local copy: a click leaves this function only as an action. The controller
                  // notes the wish and passes it back in as automatic on a later frame, so the
                  // switch does not jump back while the preferences are written.
                  bool value = automatic;
                  const toolkit::Response r =
                      quorv_kit::toggle_switch(end, quorv_kit::ToggleSwitch{texts.auto_check_label, value,
                                                                            quorv_kit::ControlSize::Auto, false});
                  if (r.changed()) actions.emplace_back(std::in_place_type<update_action::ToggleAutomatic>, value);
              });
}

// Draws the footer buttons and returns whether the close button was clicked; the main button's
// click goes into actions instead. The main button depends on the state: check, download or
// install.
bool update_dialog_footer(Ui& ui, std::string_view close_label, const UpdateState& state, const UpdateTexts& texts,
                          std::vector<UpdateAction>& actions) {
    bool close = false;
    // Laid out from the right, so the main button, added first, sits at the edge and the close
    // button to its left.
    ui.allocate_ui_with_layout({ui.available_width(), 0.0f}, Layout::right_to_left(Align::Center), [&](Ui& row) {
        row.set_item_spacing({8.0f, 0.0f});
        quorv_kit::KitButton primary;
        primary.variant = quorv_kit::ButtonVariant::Primary;
        primary.size = quorv_kit::ControlSize::Medium;
        // Stays empty while checking, downloading, installing or awaiting a restart; the footer
        // then holds the close button alone.
        std::optional<UpdateAction> chosen;
        if (std::holds_alternative<us::Idle>(state) || std::holds_alternative<us::UpToDate>(state) ||
            std::holds_alternative<us::Failed>(state) || std::holds_alternative<us::Incomplete>(state)) {
            primary.label = texts.check_button;
            primary.leading_icon = ICON_REFRESH;
            chosen = update_action::Check{};
        } else if (const auto* a = std::get_if<us::Available>(&state)) {
            primary.label = texts.download_button;
            primary.leading_icon = ICON_DOWNLOAD;
            chosen = update_action::Download{a->download};
        } else if (const auto* d = std::get_if<us::Downloaded>(&state)) {
            primary.label = texts.install_button;
            primary.leading_icon = ICON_DOWNLOAD;
            // Carries the download together with the installer's path, as install_job needs the
            // version for the pending record and both for the hand-off.
            chosen = update_action::Install{d->download, d->installer};
        }
        // The test of chosen comes first, so without an action the main button is not even drawn.
        if (chosen && quorv_kit::kit_button(row, primary).clicked()) actions.push_back(std::move(*chosen));
        quorv_kit::KitButton closing;
        closing.label = close_label;
        closing.variant = quorv_kit::ButtonVariant::Secondary;
        closing.size = quorv_kit::ControlSize::Medium;
        close = quorv_kit::kit_button(row, closing).clicked();
    });
    return close;
}

// Draws the modal for one frame and returns what the user did in it. The state is read but not
// changed, so the effect of a click shows once the caller has applied the action.
UpdateDialogResult update_dialog(const toolkit::Context& ctx, toolkit::Id id, std::string_view app_version,
                                 bool automatic, const UpdateState& state, const UpdateTexts& texts) {
    const std::string subtitle = version_text(app_version);
    const std::string_view close_label = quorv_kit::kit_catalog_lookup(quorv_kit::active_language(ctx), "window.close");
    const quorv_kit::ModalOptions options = update_modal_options(id, subtitle, close_label, state, texts);
    UpdateDialogResult result;
    // Body actions first, footer actions after, whatever order the modal runs them in.
    std::vector<UpdateAction> footer_actions;
    bool footer_close = false;
    // The callbacks write into the locals above by reference, so those must be declared before
    // this call and read after it.
    const quorv_kit::ModalOutcome outcome = quorv_kit::show_modal(
        options, ctx, [&](Ui& body) { update_dialog_body(body, app_version, automatic, state, texts, result.actions); },
        [&](Ui& footer) { footer_close = update_dialog_footer(footer, close_label, state, texts, footer_actions); });
    result.actions.insert(result.actions.end(), std::make_move_iterator(footer_actions.begin()),
                          std::make_move_iterator(footer_actions.end()));
    // The dialog can be closed by the modal itself or by the footer's button; the caller sees no
    // difference.
    result.close = outcome.closed || footer_close;
    return result;
}

}  // namespace update_kit
