// The window's chrome and layout through scripted frames of draw_shell: the
// title bar's buttons and gestures, the audio toasts, the split panes' limits
// and which columns a width shows.
#include "brontavale/views/chrome.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quorv_kit/cjk_font.hpp"
#include "fullest_window.hpp"
#include "quorv_kit/language.hpp"
#include "shell_frames.hpp"
#include "test_support/alloc_counter.hpp"

namespace brontavale::chrome_test {
namespace {

using namespace test;

TEST(ShellChrome, TheCloseButtonQueuesOnlyRequestQuit) {
    Window w;
    w.frames(2);
    const auto close = w.labelled("Close");
    ASSERT_TRUE(close.has_value());
    w.f.click(close->center());
    w.frame();
    EXPECT_EQ(w.kinds(), (std::vector<UiActionKind>{UiActionKind::RequestQuit}));
    EXPECT_FALSE(w.sent(vc::Close{}));

    // Embedded the bar has no window buttons at all.
    Window hosted;
    hosted.view.embedded = true;
    hosted.frames(2);
    EXPECT_FALSE(hosted.labelled("Close").has_value());
    EXPECT_FALSE(hosted.labelled("Minimize").has_value());
}

TEST(ShellChrome, TheEmptyTitleBarMaximisesOnDoubleClickAndMovesTheWindowOnDrag) {
    const Pos2 empty{600.0f, TITLE_BAR_HEIGHT / 2.0f};
    Window w;
    w.frames(2);
    w.double_click(empty);
    EXPECT_TRUE(w.sent(vc::Maximized{true}));

    Window moved;
    moved.frames(2);
    EXPECT_TRUE(moved.drag_moves_window(empty));
    EXPECT_TRUE(moved.actions.empty());

    // Hosted in another program's window the same gestures do nothing.
    Window hosted;
    hosted.view.embedded = true;
    hosted.frames(2);
    hosted.double_click(empty);
    EXPECT_FALSE(hosted.sent(vc::Maximized{true}));
    EXPECT_FALSE(hosted.drag_moves_window(empty));
}

TEST(ShellChrome, TheCaptionTakesThePointerBeforeTheWindow) {
    Window w;
    w.frames(2);
    const auto caption = w.painted("Brontavale");
    ASSERT_TRUE(caption.has_value());
    w.double_click(caption->center());
    EXPECT_FALSE(w.sent(vc::Maximized{true}));
    EXPECT_FALSE(w.drag_moves_window(caption->center()));
}

TEST(ShellChrome, AudioToastsFollowTheIdleReasonAndTheSettingsWindow) {
    struct Case {
        const char* name;
        std::optional<std::string_view> reason;
        bool settings_open, chinese;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"running", std::nullopt, false, false, {}},
        {"empty reason", "", false, false, {}},
        {"idle", "No output device", false, false, {"Audio is not available", "Audio device"}},
        {"settings open", "No output device", true, false, {"Audio is not available"}},
        {"Chinese", "No output device", false, true, {"音频设备不可用", "音频设备"}},
    };
    for (const Case& c : cases) {
        const std::vector<quorv_kit::Toast> toasts = audio_toast_list(c.reason, c.settings_open, c.chinese);
        std::vector<std::string> titles;
        for (const auto& t : toasts) titles.push_back(t.title);
        EXPECT_EQ(titles, c.titles) << c.name;
        if (toasts.empty()) continue;
        EXPECT_EQ(toasts[0].message, "No output device") << c.name;  // untranslated
        EXPECT_EQ(toasts[0].tone, quorv_kit::Tone::Danger) << c.name;
        EXPECT_EQ(toasts[0].action_label, c.chinese ? "重启音频" : "Restart audio") << c.name;
        if (toasts.size() == 2) {
            EXPECT_EQ(toasts[1].tone, quorv_kit::Tone::Warning) << c.name;
            EXPECT_EQ(toasts[1].action_label, c.chinese ? "打开设置" : "Open settings") << c.name;
            EXPECT_TRUE(toasts[1].message.empty()) << c.name;
        }
    }
}

TEST(ShellChrome, ToastButtonsQueueTheRestartAndTheSettings) {
    struct Case {
        const char* label;
        std::vector<UiAction> queued;
    };
    const Case cases[] = {
        {"Restart audio", {UiAction::of(UiActionKind::ApplyAudioSettings)}},
        {"Open settings", {UiAction::set_settings_open(true)}},
        {"Dismiss", {}},
    };
    for (const Case& c : cases) {
        Window w;
        w.idle_reason = "Audio is not running. Choose a device, or try to open it again.";
        w.frames(3);
        const auto button = w.labelled(c.label);
        ASSERT_TRUE(button.has_value()) << c.label;
        w.f.click(button->center());
        w.frame();
        EXPECT_EQ(w.actions.actions, c.queued) << c.label;
    }
}

// A start-up warning leads the status line in the active language; the
// tooltip line says where the file went, and why, and the status follows.
TEST(ShellChrome, TheStartUpWarningLeadsTheStatusLine) {
    toolkit::Context ctx;
    ShellView view;
    view.status_text = "Ready";
    view.routing_text = "-60 dB out";
    quorv_kit::StatusBarRow row = status_bar_row_of(ctx, view);
    EXPECT_EQ(row.message, "Ready");
    EXPECT_FALSE(row.detail.has_value());

    view.startup_warning = StartupWarning{true, "bad JSON"};
    row = status_bar_row_of(ctx, view);
    EXPECT_EQ(row.message, "Settings could not be read; started from defaults · Ready");
    EXPECT_EQ(row.detail, "The old file is kept as settings.rejected.json. (bad JSON)");
    view.startup_warning = StartupWarning{false, "bad JSON"};
    EXPECT_EQ(status_bar_row_of(ctx, view).detail,
              "The file is left as it is; changes will not be saved this time. (bad JSON)");

    quorv_kit::set_language(ctx, quorv_kit::Language::Russian);
    view.startup_warning = StartupWarning{true, "bad JSON"};
    row = status_bar_row_of(ctx, view);
    EXPECT_EQ(row.message, "Не удалось прочитать настройки; запуск с настройками по умолчанию · Ready");
    EXPECT_EQ(row.detail, "Старый файл сохранён как settings.rejected.json. (bad JSON)");
    EXPECT_EQ(row.readout, "-60 dB out");
}

TEST(ShellLayout, ColumnsByWindowWidth) {
    struct Case {
        float width;
        bool embedded;
        BodyColumns columns;
    };
    const Case cases[] = {
        {899, false, {true, false}}, {900, false, {true, true}},  {600, false, {true, false}},
        {759, true, {false, false}}, {760, true, {true, false}},  {1019, true, {true, false}},
        {1020, true, {true, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(body_columns(c.width, c.embedded), c.columns) << c.width << (c.embedded ? " embedded" : "");
    }
}

TEST(ShellLayout, DividersStopAtTheColumnMinimums) {
    constexpr float WIDTH = 1180.0f;
    constexpr float HANDLE = 8.0f;
    const float y = BODY_TOP + 200.0f;
    Window w(WIDTH);
    w.frames(2);
    EXPECT_EQ(w.state.side_panel_width, 232.0f);
    EXPECT_EQ(w.state.master_column_width, 236.0f);

    // The side panel: at least 180, and at least 420 left for the rest.
    w.drag({232.0f + HANDLE / 2, y}, {2.0f, y});
    EXPECT_EQ(w.state.side_panel_width, 180.0f);
    w.drag({180.0f + HANDLE / 2, y}, {WIDTH - 2.0f, y});
    EXPECT_EQ(w.state.side_panel_width, WIDTH - HANDLE - 420.0f);

    // The master column: at least 190, and at least 320 left for the rack.
    w.drag({WIDTH - 420.0f - HANDLE / 2, y}, {2.0f, y});
    ASSERT_EQ(w.state.side_panel_width, 180.0f);
    const float right_extent = WIDTH - 180.0f - HANDLE;
    const float handle_x = WIDTH - 236.0f - HANDLE / 2;
    w.drag({handle_x, y}, {WIDTH - 2.0f, y});
    EXPECT_EQ(w.state.master_column_width, 190.0f);
    w.drag({WIDTH - 190.0f - HANDLE / 2, y}, {190.0f, y});
    EXPECT_EQ(w.state.master_column_width, right_extent - HANDLE - 320.0f);
}

TEST(ShellLayout, ANarrowBodyGivesTheSidePanelItsShareAndItCannotBeDragged) {
    constexpr float WIDTH = 400.0f;  // less than 180 + 420 + the handle
    const float share = (WIDTH - 8.0f) * 180.0f / 600.0f;
    const float y = BODY_TOP + 100.0f;
    Window w(WIDTH, 620.0f);
    w.frames(2);
    for (const float to : {WIDTH - 10.0f, 5.0f}) {
        w.drag({share + 4.0f, y}, {to, y});
        const std::vector<Rect> handles = w.handles();
        ASSERT_EQ(handles.size(), 1u);  // no master column this narrow
        EXPECT_FLOAT_EQ(handles[0].min.x, share) << to;
    }
    // The chosen width is kept for a wider window.
    EXPECT_EQ(w.state.side_panel_width, 232.0f);
}

TEST(ShellLayout, TheTextFieldFlagIsClearedEveryFrame) {
    Window w;
    w.state.text_field_focused = true;
    w.frame();
    EXPECT_FALSE(w.state.text_field_focused);
}

// The whole window at its fullest: every module in the chain with its card
// expanded, both audio toasts, with and without the settings window over
// them. Once the first frames have filled the kept storage (fonts
// rasterised, the modal faded in), a frame that changes nothing takes
// nothing from the heap, and still draws the same triangles.
TEST(ShellFrame, ARepeatedFrameOfTheWholeWindowAllocatesNothing) {
    (void)quorv_kit::cjk_font_data();  // the fonts of a program whose CJK search has ended
    for (const bool settings_open : {true, false}) {
        const FullestWindow w(settings_open);
        toolkit::test::Frames f;
        f.screen = Rect::from_min_size({0, 0}, {1280, 800});
        install_app_theme(f.ctx, w.theme);
        std::size_t vertices = 0;
        const auto frame = [&] { vertices = f.recycled_frame([&](const toolkit::Context& c) { (void)w.draw(c); }); };
        for (int i = 0; i < 30; ++i) frame();
        const std::size_t drawn = vertices;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(test_support::allocations_in(frame), 0u) << "settings open: " << settings_open << ", frame " << i;
            EXPECT_EQ(vertices, drawn) << "settings open: " << settings_open;
        }
        EXPECT_GT(drawn, 0u);
    }
}

TEST(ShellChrome, TheTunerWindowClosesThroughAnActionAndNeverShowsEmbedded) {
    Window w;
    w.state.tuner_open = true;
    w.frames(3);
    EXPECT_TRUE(w.painted("Tuner").has_value());
    w.f.key(toolkit::Key::Escape);
    w.frame();
    EXPECT_EQ(w.actions.actions, (std::vector<UiAction>{UiAction::set_tuner_open(false)}));

    Window hosted;
    hosted.view.embedded = true;
    hosted.state.tuner_open = true;
    hosted.frames(3);
    EXPECT_FALSE(hosted.painted("Tuner").has_value());
}

}  // namespace
}  // namespace brontavale::chrome_test
