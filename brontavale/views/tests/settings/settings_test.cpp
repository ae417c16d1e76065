// The settings window's rows and the About sheet, driven through the whole
// window: what each row shows for the requested settings and what a pick queues.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../chrome/shell_frames.hpp"
#include "brontavale/views/records.hpp"
#include "brontavale/views/settings.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_studio_kit/texts.hpp"

namespace brontavale::settings_test {
namespace {

using appearance_core::Accent;
using appearance_core::ThemeMode;
using quorv_kit::Language;
using toolkit::AccessNode;

// The choices are positions in the rows: 44100 Hz is 0, 48000 Hz is 1 and 192000 Hz is 4, while 64
// frames are 0, 256 are 2 and 1024 are 4. In a device list position 0 is the system default, so a
// device stands one place after its own index: "Onboard", at index 1, gives 2. A device that is
// gone falls back to 0.
TEST(SettingsChoices, UnlistedValuesFallBackWithoutQueuing) {
    struct Case {
        const char* what;
        std::size_t got;
        std::size_t want;
    };
    const std::vector<std::string> devices{"Scarlett 2i2", "Onboard"};
    const Case cases[] = {
        {"32000 Hz shows 48000", sample_rate_choice(32000), 1},
        {"44100 Hz", sample_rate_choice(44100), 0},
        {"192000 Hz", sample_rate_choice(192000), 4},
        {"100 frames shows 256", buffer_choice(100), 2},
        {"64 frames", buffer_choice(64), 0},
        {"1024 frames", buffer_choice(1024), 4},
        {"no device requested", device_choice(devices, std::nullopt), 0},
        {"a vanished device", device_choice(devices, std::string("USB Bass DI")), 0},
        {"a listed device", device_choice(devices, std::string("Onboard")), 2},
        {"teal leads the accents", accent_choice(Accent::Teal), 0},
        {"blue", accent_choice(Accent::Blue), 1},
        {"graphite", accent_choice(Accent::Graphite), 3},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// The delay is frames times 1000 divided by the rate: 256 at 48000 Hz give 5.33, written as 5.3.
TEST(SettingsTexts, BufferDelayAndSessionSummary) {
    const quorv_kit::Catalog en = quorv_studio_kit::studio_catalog(Language::English);
    EXPECT_EQ(buffer_description(en, 256, 48000), "5.3 ms at 48000 Hz.");
    // A rate of zero divides as if it were 1, so 64 frames give 64000.0 ms instead of infinity,
    // while the text still names 0 Hz.
    EXPECT_EQ(buffer_description(en, 64, 0), "64000.0 ms at 0 Hz.");
    // The decimal comma comes from the unit formatting.
    EXPECT_NE(buffer_description(quorv_studio_kit::studio_catalog(Language::Russian), 256, 48000).find("5,3"),
              std::string::npos);

    const bv_engine::StoredAudio requested{std::nullopt, std::nullopt, 48000, 256};
    // No session means no text at all rather than an empty one, so the caller can leave the line
    // out.
    EXPECT_FALSE(audio_summary_text(en, requested, nullptr).has_value());
    // The session carries the settings it was started from beside the figures it really runs with.
    // Those settings equal the request here, so the summary prints the running figures: 128 frames
    // at 44100 Hz take 2.9 ms.
    AppliedAudio session{requested, "system:playback", 44100, 128};
    // The session's own figures, which may differ from what was asked.
    EXPECT_EQ(audio_summary_text(en, requested, &session), "system:playback · 44100 Hz · 128 frames (2.9 ms)");
    // Once the session's settings differ from the request, here 512 against 256 frames, the change
    // counts as pending and the figures give way to the notice.
    session.settings.buffer_frames = 512;
    EXPECT_EQ(audio_summary_text(en, requested, &session), "Applying device settings…");
    session.settings = requested;
    // The summary treats a zero rate as the buffer row does: 128 frames come out as 128000.0 ms.
    session.sample_rate = 0;
    EXPECT_EQ(audio_summary_text(en, requested, &session), "system:playback · 0 Hz · 128 frames (128000.0 ms)");
}

// The label takes 48 percent of the width but at least 120 points: 350 gives 168, while 100 would
// give 48 and is raised to 120. A row with a description needs 440 points to keep its control
// beside the label, a plain one only 300; the cases sit on both sides of each limit.
TEST(SettingsRowLayout, ADescribedRowStacksAt350WhileAPlainOneStaysBeside) {
    struct Case {
        float width;
        bool description;
        bool side_by_side;
        float label_width;
    };
    const Case cases[] = {
        {350.0f, true, false, 168.0f}, {350.0f, false, true, 168.0f}, {439.5f, true, false, 210.96f},
        {440.0f, true, true, 211.2f},  {299.0f, false, false, 143.52f}, {300.0f, false, true, 144.0f},
        {100.0f, false, false, 120.0f},
    };
    for (const Case& c : cases) {
        const SettingsRowLayout got = settings_row_layout(c.width, c.description);
        EXPECT_EQ(got.side_by_side, c.side_by_side) << c.width << " " << c.description;
        EXPECT_FLOAT_EQ(got.label_width, c.label_width) << c.width;
    }
}

// Checks the same choice on real rows: at 350 points "Theme", without a description, keeps its
// control beside it and "Buffer", with one, puts it underneath.
TEST(SettingsRowLayout, RowsGivenThreeHundredFiftyPointsPlaceTheirControls) {
    toolkit::test::Frames f;
    toolkit::Rect beside, below, label;
    f.frame([&](const toolkit::Context& ctx) {
        toolkit::Ui root = toolkit::Ui::root(ctx);
        toolkit::Ui column = root.new_child(
            toolkit::UiBuilder{}.with_max_rect(toolkit::Rect::from_min_size({0, 0}, {350, 400})));
        settings_row(column, "Theme", {}, false, [&](toolkit::Ui& c) {
            beside = c.allocate_exact_size({100, 20}, toolkit::Sense::hover()).first;
        });
        // Read between the two rows, the cursor gives the upper edge of the second one, from which
        // its label block is measured.
        const float top = column.cursor().y;
        settings_row(column, "Buffer", "5.3 ms at 48000 Hz.", false, [&](toolkit::Ui& c) {
            below = c.allocate_exact_size({100, 20}, toolkit::Sense::hover()).first;
        });
        // The label block is taken as everything from the top of the second row down to its
        // control.
        label = toolkit::Rect::from_min_max({0, top}, {350, below.min.y});
    });
    // Beside: right-aligned in the same row. Stacked: under the label block.
    EXPECT_FLOAT_EQ(beside.max.x, 350.0f);
    // The first control must end before the second row starts, so it didn't slip below its own
    // label.
    EXPECT_LT(beside.max.y, label.min.y);
    EXPECT_FLOAT_EQ(below.min.x, 0.0f);
    // More than 8 points between the row's top and its control show that the label text really
    // takes up space there.
    EXPECT_GT(below.min.y, label.min.y + 8.0f);
}

// Labels are compared by position, so the order of the languages is part of the check. No context
// is passed in: the names stay the same whatever language the window uses.
TEST(LanguageOptions, EveryLanguageByItsOwnName) {
    const auto options = language_options();
    const std::string_view names[] = {"English", "简体中文", "繁體中文", "日本語", "한국어",
                                      "Deutsch", "Français", "Español", "Português", "Русский"};
    for (std::size_t i = 0; i < options.size(); ++i) {
        EXPECT_EQ(options[i].label, names[i]);
        EXPECT_FALSE(options[i].description.has_value());
        EXPECT_EQ(options[i].icon, quorv_kit::NO_ICON);
        EXPECT_TRUE(options[i].enabled);
    }
}

// The window with the settings open over it.
struct Settings : test::Window {
    // The view points at this member, so a test can change the draft in place and the next frame
    // shows it. For the same reason a Settings must stay where it was built: the pointer in a copy
    // would still lead to the first object's draft.
    bv_engine::StoredAudio draft{std::nullopt, std::nullopt, 48000, 256};
    std::vector<std::string> inputs{"Scarlett 2i2 In"};
    std::vector<std::string> outputs{"Scarlett 2i2 Out"};

    explicit Settings(float width = 1180.0f, float height = 760.0f) : Window(width, height) {
        state.settings_open = true;
        view.audio_draft = &draft;
        view.input_devices = inputs;
        view.output_devices = outputs;
    }
    // Looks through the accessibility nodes of the last frame for an exactly equal label and
    // returns a copy of the first one found. Use it when a widget's state matters, such as whether
    // a segment is selected; shows() asks only for painted text. A frame must have been drawn
    // before.
    std::optional<AccessNode> node(std::string_view label) const {
        for (const auto& [id, n] : toolkit::accessibility_output(f.ctx).nodes) {
            if (n.label == label) return n;
        }
        return std::nullopt;
    }
    // Once the window's entrance is over.
    std::vector<UiAction> click(std::string_view label) { return click_labelled(label, 20); }
    bool shows(std::string_view text) const { return painted(text).has_value(); }
};

TEST(SettingsWindow, RequestedValuesOutsideTheTablesSelectTheFallbacksAndQueueNothing) {
    Settings s;
    // None of these can be shown as they are: the input isn't listed, and neither 32000 Hz nor 100
    // frames has a segment.
    s.draft = {std::string("USB Bass DI"), std::nullopt, 32000, 100};
    s.frames(20);
    // Falling back is a matter of display only. An action queued here would overwrite the user's
    // stored request merely because the window was opened.
    EXPECT_TRUE(s.actions.empty());
    const auto rate = s.node("48000 Hz");
    const auto buffer = s.node("256");
    // Both nodes are dereferenced next, so the test has to stop if one is absent.
    ASSERT_TRUE(rate && buffer);
    EXPECT_EQ(rate->selected, std::optional(true));
    EXPECT_EQ(buffer->selected, std::optional(true));
    EXPECT_EQ(s.node("44100 Hz")->selected, std::optional(false));
    // The vanished input shows the system default; both selects show it.
    EXPECT_TRUE(s.node("System default input").has_value());
    EXPECT_TRUE(s.node("System default output").has_value());
    EXPECT_TRUE(s.shows("Audio interface, clock, buffer latency and appearance"));
}

// The draft asks for 48000 Hz and 256 frames, which makes those two segments the selected ones;
// clicking them must leave the queue empty.
TEST(SettingsWindow, SegmentPicksQueueTheirValueAndTheSelectedOneNothing) {
    struct Case {
        const char* label;
        std::optional<UiAction> queued;
    };
    const Case cases[] = {
        {"44100 Hz", UiAction::set_sample_rate(44100)},
        {"192000 Hz", UiAction::set_sample_rate(192000)},
        {"48000 Hz", std::nullopt},
        {"1024", UiAction::set_buffer_frames(1024)},
        {"256", std::nullopt},
    };
    for (const Case& c : cases) {
        // A new window for each case keeps one click's actions out of the next comparison.
        Settings s;
        const std::vector<UiAction> got = s.click(c.label);
        // Whole lists are compared, so a second action beside the expected one fails too.
        EXPECT_EQ(got, c.queued ? std::vector{*c.queued} : std::vector<UiAction>{}) << c.label;
    }
}

TEST(SettingsWindow, TheBufferRowFollowsTheRequestAndTheSummaryTheSession) {
    Settings s;
    // This must come before the session copies the draft. A session still holding 256 frames would
    // differ from the request and show the notice instead of its figures.
    s.draft.buffer_frames = 512;
    AppliedAudio session{s.draft, "system", 44100, 128};
    s.view.running_session = &session;
    s.view.audio_running = true;
    s.frames(20);
    // The row goes by the request, 512 frames at 48000 Hz, or 10.7 ms, although the session runs
    // 128 frames at 44100 Hz.
    EXPECT_TRUE(s.shows("10.7 ms at 48000 Hz."));
    EXPECT_TRUE(s.shows("system · 44100 Hz · 128 frames (2.9 ms)"));
    // Now the session's settings say 96000 Hz and the draft 48000, so a change is pending.
    session.settings.sample_rate = 96000;
    s.frames(2);
    EXPECT_TRUE(s.shows("Applying device settings…"));
    // Without a session there is no summary at all.
    s.view.audio_running = false;
    // The view still points at the session; clearing audio_running is enough to remove the
    // summary.
    s.frames(2);
    EXPECT_FALSE(s.shows("Applying device settings…"));
}

// Under an audio server the row shows the period that runs; the user's own
// choice stays in the draft for the devices where it is the program's.
TEST(SettingsWindow, UnderAnAudioServerTheBufferRowShowsTheServersPeriod) {
    Settings s;
    AppliedAudio session{s.draft, "system", 48000, 64};
    s.view.running_session = &session;
    s.view.audio_running = true;
    s.view.server_period = true;
    s.frames(20);
    // The delay comes from the running 64 frames, 1.3 ms at 48000 Hz, not from the 256 in the
    // draft.
    EXPECT_TRUE(s.shows("Set by the audio server: 1.3 ms at 48000 Hz."));
    EXPECT_FALSE(s.shows("5.3 ms at 48000 Hz."));
    EXPECT_EQ(s.node("64")->selected, std::optional(true));
    EXPECT_EQ(s.node("256")->selected, std::optional(false));
    // Showing the server's period must not write it into the draft, or the user's choice would be
    // lost for other devices.
    EXPECT_EQ(s.draft.buffer_frames, 256u);

    // A period outside the choices leaves the user's selected.
    session.buffer_frames = 32;
    s.frames(2);
    // The text follows the real period even without a segment for it: 32 frames take 0.67 ms,
    // shown as 0.7.
    EXPECT_TRUE(s.shows("Set by the audio server: 0.7 ms at 48000 Hz."));
    EXPECT_EQ(s.node("256")->selected, std::optional(true));

    // Without a session the request is what the row shows.
    s.view.audio_running = false;
    s.frames(2);
    // The server flag is still set here, but it has no effect on the row while nothing runs.
    EXPECT_TRUE(s.shows("5.3 ms at 48000 Hz."));
}

// A theme action replaces the whole choice, so a pick must carry along what it didn't touch. The
// first two members are given different values, false and true, so that swapping or resetting them
// would show.
TEST(SettingsWindow, SetThemeCarriesDensityAndReducedMotion) {
    const ThemeChoice current{false, true, ThemeMode::Dark, Accent::Amber};
    struct Case {
        const char* label;
        std::optional<ThemeChoice> queued;
    };
    const Case cases[] = {
        {"Light", ThemeChoice{false, true, ThemeMode::Light, Accent::Amber}},
        {"System", ThemeChoice{false, true, ThemeMode::System, Accent::Amber}},
        {"Teal", ThemeChoice{false, true, ThemeMode::Dark, Accent::Teal}},
        {"Dark", std::nullopt},
        {"Amber", std::nullopt},
    };
    for (const Case& c : cases) {
        Settings s;
        s.view.theme_choice = current;
        const std::vector<UiAction> got = s.click(c.label);
        EXPECT_EQ(got, c.queued ? std::vector{UiAction::set_theme(*c.queued)} : std::vector<UiAction>{}) << c.label;
    }
}

// The order matters in the comparison: the settings are closed first, then the sheet is opened.
// Escape queues the closing alone.
TEST(SettingsWindow, AboutThisBuildGivesWayToTheSheetAndCloseClosesOnly) {
    Settings about;
    EXPECT_EQ(about.click("About this build"),
              (std::vector{UiAction::set_settings_open(false), UiAction::set_about_open(true)}));
    Settings close;
    close.frames(20);
    close.f.key(toolkit::Key::Escape);
    close.frame();
    EXPECT_EQ(close.actions.actions, std::vector{UiAction::set_settings_open(false)});
}

TEST(SettingsWindow, ADevicePickQueuesItsNameAndTheDefaultNone) {
    Settings s;
    // With this input in the draft the closed select bears the device's name, so that is the label
    // to click to open it.
    s.draft.input = "Scarlett 2i2 In";
    s.click("Scarlett 2i2 In");
    // The list of options has to be laid out before one of its rows can be found.
    s.frames(3);
    const auto row = s.labelled("System default input");
    ASSERT_TRUE(row.has_value());
    s.f.click(row->center());
    s.frame();
    // The default is stored as no name at all, never as the text of its row, which changes with
    // the language.
    EXPECT_EQ(s.actions.actions, std::vector{UiAction::set_input_device(std::nullopt)});

    Settings out;
    out.click("System default output");
    out.frames(3);
    const auto device = out.labelled("Scarlett 2i2 Out");
    ASSERT_TRUE(device.has_value());
    out.f.click(device->center());
    out.frame();
    EXPECT_EQ(out.actions.actions, std::vector{UiAction::set_output_device(std::string("Scarlett 2i2 Out"))});
}

// The language doesn't pass through the action queue like the other rows. It is stored in the
// toolkit's context, so the test reads it back from there: once as the active language and once as
// the code "ja" kept as the selection.
TEST(SettingsWindow, ChoosingALanguageStoresItForTheToolkitToKeep) {
    Settings s;
    EXPECT_TRUE(s.click("English").empty());
    s.frames(3);
    const auto japanese = s.labelled("日本語");
    ASSERT_TRUE(japanese.has_value());
    s.f.click(japanese->center());
    s.frame();
    EXPECT_TRUE(s.actions.empty());
    EXPECT_EQ(quorv_kit::active_language(s.f.ctx), Language::Japanese);
    EXPECT_EQ(quorv_kit::read_language_selection(s.f.ctx), std::optional<std::string>("ja"));
    s.frames(3);
    // The new language shows in the same open window within a few frames, without reopening it.
    EXPECT_TRUE(s.shows("設定"));
}

TEST(SettingsWindow, ThePlugInShowsTheHostsAudioAndItsLanguageLock) {
    Settings s;
    s.view.embedded = true;
    // The lock lives in the context and not in the view, and must be stored before the frames that
    // are to show it.
    store_host_language_locked(s.f.ctx);
    s.frames(20);
    EXPECT_TRUE(s.shows("Audio engine"));
    EXPECT_TRUE(s.shows("Host-managed"));
    EXPECT_TRUE(s.shows("Follows host app"));
    EXPECT_TRUE(s.shows("Synchronized with the host software."));
    EXPECT_TRUE(s.shows("Window appearance, accent and build info"));
    // The host owns the audio device, so the rows for choosing one are left out.
    EXPECT_FALSE(s.shows("Sample rate"));
    EXPECT_FALSE(s.node("English").has_value()) << "no language picker while the host locks it";

    // Being embedded doesn't lock the language by itself; without the stored lock the plug-in
    // keeps its picker.
    Settings unlocked;
    unlocked.view.embedded = true;
    unlocked.frames(20);
    EXPECT_TRUE(unlocked.node("English").has_value());
    EXPECT_FALSE(unlocked.shows("Follows host app"));
}

// --- About sheet -------------------------------------------------------------------

TEST(AboutSheet, OnlyClosedAndTheFolderActionQueue) {
    // Of the outcomes 0 to 5 only 1, which closes the sheet, and 4, which opens the folder, queue
    // something. The others must stay silent.
    for (std::uint8_t outcome = 0; outcome <= 5; ++outcome) {
        ActionList actions;
        act_on_about_outcome(outcome, actions);
        const std::vector<UiAction> want = outcome == 1   ? std::vector{UiAction::set_about_open(false)}
                                           : outcome == 4 ? std::vector{UiAction::of(UiActionKind::OpenVoiceFolder)}
                                                          : std::vector<UiAction>{};
        EXPECT_EQ(actions.actions, want) << int(outcome);
    }
}

TEST(AboutSheet, TheRecordNamesEditionCountAndFolder) {
    const quorv_kit::Catalog en = quorv_studio_kit::studio_catalog(Language::English);
    const AboutRecord program = about_record(en, "/home/ana/.local/share/brontavale/presets", false);
    EXPECT_EQ(program.count_line, "16 reorderable effects.");
    EXPECT_EQ(program.edition, "Standalone + VST3");
    EXPECT_EQ(program.voice_folder, std::optional<std::string_view>("/home/ana/.local/share/brontavale/presets"));
    // An empty path becomes no folder at all, which lets the sheet drop the whole row.
    const AboutRecord plugin = about_record(en, "", true);
    EXPECT_EQ(plugin.edition, "VST3 / AU");
    EXPECT_FALSE(plugin.voice_folder.has_value());
}

struct About : test::Window {
    About() {
        state.about_open = true;
        // A folder must be named for its row to appear; the path is only shown and need not exist
        // for these tests.
        view.voice_folder = "/tmp/brontavale-about/presets";
    }
};

TEST(AboutSheet, TheFolderButtonOpensTheVoiceFolderAndEscapeCloses) {
    About folder;
    folder.frames(20);
    EXPECT_TRUE(folder.painted("Split-band bass effects rack").has_value());
    EXPECT_TRUE(folder.painted("16 reorderable effects.").has_value());
    const auto button = folder.labelled("Open Folder");
    ASSERT_TRUE(button.has_value());
    folder.f.click(button->center());
    folder.frame();
    // Only the folder action is queued, so the sheet stays open behind it.
    EXPECT_EQ(folder.actions.actions, std::vector{UiAction::of(UiActionKind::OpenVoiceFolder)});

    About escape;
    escape.frames(20);
    escape.f.key(toolkit::Key::Escape);
    escape.frame();
    EXPECT_EQ(escape.actions.actions, std::vector{UiAction::set_about_open(false)});
}

TEST(AboutSheet, WithoutAKnownFolderThereIsNoFolderRowAndEmbeddedItSaysVst3) {
    About sheet;
    sheet.view.voice_folder = "";
    sheet.view.embedded = true;
    sheet.frames(20);
    // Both the button and the row's heading must be gone, since either one left alone would point
    // at nothing.
    EXPECT_FALSE(sheet.labelled("Open Folder").has_value());
    EXPECT_FALSE(sheet.painted("Preset folder").has_value());
    // The edition leads the build line.
    const bool edition = std::any_of(sheet.texts.begin(), sheet.texts.end(),
                                     [](const auto& t) { return t.first.starts_with("VST3 / AU"); });
    // The line goes on after the edition, so only its beginning is compared.
    EXPECT_TRUE(edition);
}

}  // namespace
}  // namespace brontavale::settings_test
