// Page "about": the About panel (diagnostics block with a working copy
// button, fact list and path row, explanatory note, footer links) on the
// light and the dark theme; tone pills, file cards and messages; the
// decision dialog and the typed confirmation with a prefix, a mismatch and
// the exact phrase typed, each on a small screen of its own.
#include <array>
#include <memory>
#include <string>

#include "kit_gallery.hpp"
#include "platform/folders.hpp"
#include "quorv_kit/about.hpp"
#include "quorv_kit/cards.hpp"
#include "quorv_kit/confirm.hpp"
#include "quorv_kit/dialog_texts.hpp"
#include "quorv_kit/info.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/tone.hpp"

namespace about_page {

using namespace toolkit;
namespace qk = quorv_kit;

namespace {

constexpr float COLUMN = 372.0f;

void caption(Ui& ui, const char* text) {
    const qk::Theme th = qk::scoped_theme(ui);
    label(ui, RichText(text).with_size(11.0f).with_color(th.text_muted).with_wrap(false));
}

// A ui over `rect` with the theme's style and scoped-theme tag, on the theme's background.
template <class F>
void on_theme_at(Ui& ui, const qk::Theme& theme, Rect rect, F&& content) {
    auto style = std::make_shared<Style>(copy_style(ui.style()));
    qk::apply_theme_visuals(theme, *style);
    UiBuilder builder;
    qk::tag_scoped_theme(builder, theme, style);
    builder.style = style;
    builder.max_rect = rect;
    builder.layout = Layout::top_down();
    ui.painter().rect_filled(rect, CornerRadius::same(8), theme.background);
    Ui inner = ui.new_child(std::move(builder));
    inner.set_clip_rect(rect.intersect(ui.clip_rect()));
    content(inner);
}

// The content on the theme's background, with the theme's style and its scoped-theme tag.
template <class F>
void on_theme(Ui& ui, const qk::Theme& theme, float width, F&& content) {
    kit_gallery::themed_scope(ui, theme, [&](Ui& scoped) {
        Frame frame;
        frame.fill = theme.background;
        frame.inner_margin = Margin::symmetric(12.0f, 10.0f);
        frame.corner_radius = CornerRadius::same(8);
        frame.show(scoped, [&](Ui& inner) {
            inner.set_width(width - 24.0f);
            content(inner, theme);
        });
    });
}

qk::Theme with_motion_of(qk::Theme theme, const Ui& ui) {
    theme.reduced_motion = qk::scoped_theme(ui).reduced_motion;
    return theme;
}

// The application's About panel: the block, a rule, the facts with the data
// folder, a rule and the note, then the footer line.
void about_panel(Ui& ui, const qk::Theme& th, Id id) {
    const qk::DialogTexts texts = qk::dialog_texts(ui.ctx());
    ui.set_item_spacing({8.0f, 10.0f});
    qk::AboutInfo info;
    info.product = "Brontavale";
    info.version = "1.4.0";
    info.description = "Split-band bass effects rack";
    info.copy_id = id;
    static constexpr std::array<qk::AboutRow, 1> extra{{{"Audio", "48000 Hz \u00b7 256 frames"}}};
    info.extra_rows = extra;
    info.emblem = qk::icons::Waveform;
    const qk::AboutLabels labels{{texts[qk::DialogText::Build], texts[qk::DialogText::OfficialDirectRelease]},
                                 texts[qk::DialogText::Platform]};
    qk::system_info_text(ui, th, info, labels);
    qk::divider_rule(ui, th);
    const qk::Fact facts[] = {
        {texts[qk::DialogText::Version], "1.4.0 (2026-12-01)"},
        {texts[qk::DialogText::Build], "4f1c2a9e7b3d5c8a1f0e6b2d9c4a7e5f3b1d8c6a", true},
        {texts[qk::DialogText::Platform], qk::platform_text()},
    };
    // Under the user's home, so it shows shortened whoever runs the gallery.
    static const std::string voices = (platform::home_dir() / ".local/share/brontavale/voices").string();
    const qk::PathFact path{"Voices", voices, texts[qk::DialogText::OpenFolder], 50};
    qk::inset_frame_show(ui, th, {id.with("facts"), facts, path});
    qk::divider_rule(ui, th);
    label(ui, RichText("Voices and settings are shared by the program and the plug-in.").with_size(12.0f).with_color(th.text_muted));
    std::uint8_t result = 0;
    qk::product_homepage_link(ui, {"brontavale"},
                              {texts[qk::DialogText::MakerNotice], texts[qk::DialogText::Website],
                               texts[qk::DialogText::PrivacyPolicy], texts[qk::DialogText::Notices],
                               texts[qk::DialogText::Shortcuts]},
                              id.with("footer"), {th.accent_strong, th.text}, result);
}

void pills(Ui& ui, const qk::Theme& th) {
    caption(ui, "Tone pills");
    ui.horizontal_wrapped([&](Ui& row) {
        row.set_item_spacing({6.0f, 6.0f});
        constexpr std::array<qk::Tone, 5> tones{qk::Tone::Neutral, qk::Tone::Info, qk::Tone::Success, qk::Tone::Warning,
                                                qk::Tone::Danger};
        constexpr std::array<const char*, 5> names{"Idle", "Info", "Connected", "Clipping", "No device"};
        for (std::size_t i = 0; i < tones.size(); ++i) qk::tone_pill(row, th, {names[i], qk::NO_ICON, tones[i]});
        qk::tone_pill(row, th, {"Live", qk::NO_ICON, qk::Tone::Success, true, 0.5f});
        qk::tone_pill(row, th, {"48 kHz", qk::icons::Waveform, qk::Tone::Info});
        qk::tone_pill(row, th, {"i"});
    });
}

void file_cards(Ui& ui, const qk::Theme& th) {
    caption(ui, "File cards");
    for (const char* name : {"Deep Sub.bvpreset.json", "riff-take-03-with-a-long-name.wav"}) {
        const qk::FileCard card{name, "12 KB", std::string_view("Saved 2 minutes ago"), qk::file_kind_icon(name),
                                th.text_muted, th.text, th.text_muted};
        qk::card_frame_a(ui, th, qk::box_content([card](Ui& inner) { qk::file_card_body(inner, card); }));
    }
}

void file_kinds(Ui& ui, const qk::Theme& th) {
    caption(ui, "File kinds");
    ui.horizontal_wrapped([&](Ui& row) {
        row.set_item_spacing({10.0f, 6.0f});
        for (const char* name : {"riff.wav", "line.mid", "bass.json", "notes.pdf", "image.png"}) {
            row.horizontal([&](Ui& item) {
                item.set_item_spacing({4.0f, 0.0f});
                auto [square, response] = item.allocate_exact_size({14.0f, 14.0f}, Sense::hover());
                qk::paint_icon(qk::file_kind_icon(name), item.painter(), square, th.text_muted);
                label(item, RichText(name).with_size(11.5f).with_color(th.text).with_wrap(false));
            });
        }
    });
}

void messages(Ui& ui, const qk::Theme& th) {
    caption(ui, "Messages");
    for (float width : {340.0f, 230.0f}) {
        Frame frame;
        frame.inner_margin = {13.0f, 13.0f, 10.0f, 10.0f};
        frame.corner_radius = CornerRadius::same(9);
        frame.fill = th.surface;
        frame.stroke = Stroke{1.0f, th.border};
        ui.scope([&](Ui& narrow) {
            narrow.set_max_width(width);
            frame.show(narrow, [&](Ui& inner) {
                const qk::Message m{"Input device lost", std::string_view("The rack is muted"), std::string_view("Retry"),
                                    std::nullopt, qk::icons::AlertCircle, th.danger};
                qk::message_body(inner, m, th, th.text_muted);
            });
        });
    }
}

// The dialogs, each drawn on a screen of its own `size` big.
void dialogs(Ui& ui) {
    const auto screen = [&](const qk::Theme& theme, float width, auto&& picture) {
        auto [rect, response] = ui.allocate_exact_size({width, 450.0f}, Sense::hover());
        on_theme_at(ui, theme, rect, [&](Ui& inner) { picture(inner, rect); });
    };
    const qk::Theme light = with_motion_of(qk::light_theme(), ui);
    const qk::Theme dark = with_motion_of(qk::dark_theme(), ui);
    qk::ConfirmRequest request;
    request.phrase = "DELETE";
    request.detail = "Deep Sub (user voice)";
    request.message = "The voice is removed from the bank.";
    request.kind = 5;
    const std::array<std::pair<const char*, const qk::Theme*>, 3> states{{{"DEL", &light}, {"DELX", &dark}, {"DELETE", &light}}};
    for (std::size_t i = 0; i < states.size(); ++i) {
        request.id = Id::from_text("gallery-typed").with_index(i);
        screen(*states[i].second, 246.0f, [&](Ui& inner, Rect rect) { qk::confirm_dialog_typed_preview(inner, request, states[i].first, rect); });
    }
    qk::DecisionRequest quit{qk::decision::Closing{"Brontavale"}, Id::from_text("gallery-quit")};
    quit.detail_a = "Deep Sub";
    quit.detail_b = "3 modules changed";
    screen(dark, 390.0f, [&](Ui& inner, Rect rect) { qk::confirm_dialog_preview(inner, quit, rect); });
}

void draw(Ui& ui) {
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({10.0f, 10.0f});
        dialogs(row);
    });
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({10.0f, 10.0f});
        for (bool dark : {false, true}) {
            row.vertical([&](Ui& col) {
                const qk::Theme theme = with_motion_of(dark ? qk::dark_theme() : qk::light_theme(), col);
                on_theme(col, theme, COLUMN, [&](Ui& inner, const qk::Theme& th) {
                    about_panel(inner, th, Id::from_text(dark ? "gallery-about-dark" : "gallery-about-light"));
                });
            });
        }
        row.vertical([&](Ui& col) {
            col.set_item_spacing({8.0f, 8.0f});
            for (bool dark : {false, true}) {
                const qk::Theme theme = with_motion_of(dark ? qk::dark_theme() : qk::light_theme(), col);
                on_theme(col, theme, 380.0f, [&](Ui& inner, const qk::Theme& th) {
                    inner.set_item_spacing({8.0f, 8.0f});
                    pills(inner, th);
                    if (dark) {
                        file_kinds(inner, th);
                    } else {
                        file_cards(inner, th);
                        messages(inner, th);
                    }
                });
            }
        });
    });
}

const kit_gallery::PageRegistration registration{{"about", 90, draw}};

}  // namespace

}  // namespace about_page
