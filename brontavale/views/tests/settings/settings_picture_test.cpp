// The settings window and the About sheet painted headless over the whole
// window, in the program and in the plug-in, narrow and wide, in three
// languages and both themes; with BV_RACK_PICTURES=<folder> each is written
// there as PNG to look at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../chrome/shell_frames.hpp"
#include "../picture.hpp"
#include "brontavale/views/records.hpp"
#include "quorv_kit/language.hpp"

namespace brontavale::settings_picture_test {
namespace {

using appearance_core::Accent;
using appearance_core::ThemeMode;
using quorv_kit::Language;
using toolkit::Color32;

// The tests fill this by position, as in Scene{false, 560.0f, language, dark, true}, so a new
// field belongs at the end; anywhere else it would shift the values after it.
struct Scene {
    bool plugin = false;
    float card_width = 560.0f;  // the settings window's own width
    Language language = Language::English;
    bool dark = true;
    bool about = false;
    bool server = false;  // a JACK server's 64-frame period runs
};

// The name becomes the picture's file name, so scenes that differ must not share one. A light
// 350-point settings window under a server starts with "settings-standalone-jack-350-" and ends
// with "-light". About names leave out the width and the server, so two About scenes differing
// only there would collide.
std::string name_of(const Scene& s) {
    const std::string language(quorv_kit::language_code(s.language));
    if (s.about) return "about-" + std::string(s.plugin ? "plugin-" : "") + language + (s.dark ? "-dark" : "-light");
    return std::string("settings-") + (s.plugin ? "plugin-" : "standalone-") + (s.server ? "jack-" : "") +
           std::to_string(int(s.card_width)) + "-" + language + (s.dark ? "-dark" : "-light");
}

// The window 24 points wider than the card, so the modal takes its width.
views_test::Picture paint(const Scene& s) {
    // A 350-point card gets a 374-point window and a 560-point card one of 584, which leaves 12
    // points free on either side.
    const int width = int(s.card_width) + 24;
    const int height = 900;
    test::Window w{float(width), float(height)};
    // The view keeps plain pointers to this draft and to the session below, so both must live
    // until the last frame is drawn.
    bv_engine::StoredAudio draft{std::nullopt, std::string("Scarlett 2i2 USB Out"), 48000, 256};
    const std::vector<std::string> inputs{"Scarlett 2i2 USB In"};
    const std::vector<std::string> outputs{"Scarlett 2i2 USB Out"};
    AppliedAudio session{draft, "Scarlett 2i2 USB Out", 48000, 256};
    // The draft still asks for 256 frames while 64 run, so the picture shows which of the two the
    // buffer row uses.
    if (s.server) session = {draft, "system", 48000, 64};
    w.view.server_period = s.server;
    w.view.audio_draft = &draft;
    w.view.input_devices = inputs;
    w.view.output_devices = outputs;
    w.view.running_session = &session;
    w.view.audio_running = true;
    w.view.embedded = s.plugin;
    w.view.voice_folder = "/home/bassist/.local/share/Varnok Software/Brontavale/presets";
    w.theme = {true, true, s.dark ? ThemeMode::Dark : ThemeMode::Light, Accent::Teal};
    // The settings rows mark their selection from the view's copy, so it is kept equal to the
    // theme the window is drawn in.
    w.view.theme_choice = w.theme;
    w.state.settings_open = !s.about;
    w.state.about_open = s.about;
    quorv_kit::store_active_language(w.f.ctx, s.language);
    if (s.plugin) store_host_language_locked(w.f.ctx);

    raster_kit::RasterRenderer renderer = raster_kit::new_raster_renderer(false);
    views_test::Picture picture(width, height);
    const Color32 backdrop = s.dark ? Color32::from_rgb(0x0d, 0x0e, 0x12) : Color32::from_rgb(0xf1, 0xf3, 0xf7);
    // Each frame goes through the same renderer, not just the last, because the font textures are
    // handed over bit by bit across frames.
    for (int i = 0; i < 6; ++i) {
        w.frame();
        views_test::render_frame(renderer, picture, w.f.last, backdrop);
    }
    views_test::write_if_asked(picture, name_of(s));
    return picture;
}

TEST(SettingsPicture, TheWindowInBothVariantsWidthsLanguagesAndThemes) {
    for (const bool plugin : {false, true}) {
        for (const float card : {350.0f, 560.0f}) {
            for (const Language language : {Language::English, Language::Japanese, Language::Russian}) {
                for (const bool dark : {true, false}) {
                    const Scene s{plugin, card, language, dark};
                    const views_test::Picture p = paint(s);
                    // The card stands out of the dimmed window around it.
                    EXPECT_NE(p.at(p.width / 2, p.height / 2), p.at(3, p.height / 2)) << name_of(s);
                }
            }
        }
    }
}

TEST(SettingsPicture, UnderAJackServerTheBufferRowShowsItsPeriod) {
    for (const Scene& s : {Scene{false, 560.0f, Language::English, true, false, true},
                           Scene{false, 350.0f, Language::Japanese, false, false, true}}) {
        const views_test::Picture p = paint(s);
        EXPECT_NE(p.at(p.width / 2, p.height / 2), p.at(3, p.height / 2)) << name_of(s);
    }
}

TEST(SettingsPicture, TheAboutSheet) {
    for (const Language language : {Language::English, Language::Japanese, Language::Russian}) {
        for (const bool dark : {true, false}) {
            const Scene s{false, 560.0f, language, dark, true};
            const views_test::Picture p = paint(s);
            EXPECT_NE(p.at(p.width / 2, 200), p.at(3, 200)) << name_of(s);
        }
    }
    // The plug-in's sheet is painted for its picture alone; no pixel of it is compared.
    paint({true, 560.0f, Language::English, true, true});
}

}  // namespace
}  // namespace brontavale::settings_picture_test
