// Page "text": the kit's fonts and one-line text helpers: Inter at its three
// weights, CJK in the body, button and heading styles, every interface
// language in its own script, elided texts at several widths and "C♯" drawn
// by the fallback face.
#include <string>

#include "kit_gallery.hpp"
#include "quorv_kit/fonts.hpp"
#include "quorv_kit/line_layout.hpp"

namespace text_page {

using namespace toolkit;

namespace {

const FontFamily BUTTON = FontFamily::named(std::string(quorv_kit::FAMILY_BUTTON));
const FontFamily EMPHASIS = FontFamily::named(std::string(quorv_kit::FAMILY_EMPHASIS));

// The ten interface languages, each named in its own script.
constexpr const char* LANGUAGES =
    "English · 简体中文 · 繁體中文 · 日本語 · 한국어 · Deutsch · Français · Español · Português · Русский";
constexpr const char* ELIDED = "Split-band bass effects rack · 分频贝斯效果器机架";
constexpr float ELIDE_WIDTHS[] = {420, 260, 150, 80, 30, 10};

// Marks the lines so the screenshot test can find them.
const Color32 MARK = Color32::from_rgb(0xd9, 0x3a, 0x2e);

void heading(Ui& ui, const char* text) {
    ui.add_space(6);
    label(ui, RichText(text).with_style(TextStyle::Heading));
}

// A caption in a column of its own, then the content.
template <class F>
void captioned(Ui& ui, const char* caption, F&& content) {
    ui.horizontal([&](Ui& row) {
        auto [rect, response] = row.allocate_exact_size({190, 18}, Sense::hover());
        (void)response;
        quorv_kit::paint_text_layout(row.painter(), rect.min.x, rect.min.y + 3,
                                     quorv_kit::layout_single_line(row.ctx(), caption, {11.0f, FontFamily::proportional()}),
                                     row.style()->visuals.weak_text());
        content(row);
    });
}

void sample(Ui& ui, const char* caption, const char* text, const FontId& font) {
    captioned(ui, caption, [&](Ui& row) { label(row, RichText(text).with_size(font.size).with_family(font.family).with_wrap(false)); });
}

void styled(Ui& ui, const char* caption, TextStyle style) {
    captioned(ui, caption, [&](Ui& row) { label(row, RichText(LANGUAGES).with_style(style).with_wrap(false)); });
}

// The elided text over a bar as wide as its room.
void elided(Ui& ui, float width) {
    const FontId font{14.0f, FontFamily::proportional()};
    const auto result = quorv_kit::elide_text(ui.ctx(), ELIDED, font, width);
    auto [rect, response] = ui.allocate_exact_size({440, result.galley->rect.height() + 8}, Sense::hover());
    (void)response;
    const Painter& painter = ui.painter();
    painter.rect_filled(Rect::from_min_size({rect.min.x, rect.max.y - 3}, {width, 3}), CornerRadius::same(0), MARK);
    quorv_kit::paint_text_layout(painter, rect.min.x, rect.min.y, result.galley, ui.style()->visuals.text_color());
    const std::string note = std::to_string(int(width)) + " pt" + (result.elided ? ", cut" : "");
    quorv_kit::paint_text_layout(painter, rect.min.x + 450, rect.min.y,
                                 quorv_kit::layout_single_line(ui.ctx(), note, {11.0f, FontFamily::proportional()}),
                                 ui.style()->visuals.weak_text());
}

void draw(Ui& ui) {
    heading(ui, "Inter at three weights");
    sample(ui, "regular 400", "Split-band bass rack · Gate Drive Octave 0123456789", {18, FontFamily::proportional()});
    sample(ui, "button 500", "Split-band bass rack · Gate Drive Octave 0123456789", {18, BUTTON});
    sample(ui, "emphasis 600", "Split-band bass rack · Gate Drive Octave 0123456789", {18, EMPHASIS});

    heading(ui, "Every language, in the body, button and heading styles");
    styled(ui, "body", TextStyle::Body);
    styled(ui, "button", TextStyle::Button);
    styled(ui, "heading", TextStyle::Heading);
    sample(ui, "关 in quorv-button", "关闭 · 保存音色 · 調音器 · チューナー · 튜너", {16, BUTTON});

    heading(ui, "Elided to the bar's width");
    for (const float width : ELIDE_WIDTHS) elided(ui, width);

    heading(ui, "Fallback and monospace faces");
    sample(ui, "fallback (DejaVu Sans)", "C♯ minor · F♯ · B♭ · drop C♯ tuning", {18, FontFamily::proportional()});
    sample(ui, "monospace", "DejaVu Sans Mono 0123456789 C♯ -12.5 dB", {14, FontFamily::monospace()});
}

const kit_gallery::PageRegistration page{{"text", 20, draw}};

}  // namespace

}  // namespace text_page
